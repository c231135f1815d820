/*
 * Starts the engine on the first request for words or snippets and flattens its lines into one
 * list of words. Those requests pass the same gate on m_ok: a negative value runs init(), and
 * anything but 1 afterwards gives an empty answer. The word calls then meet in read(), which calls
 * itself on halves of the picture when most lines came back upside down; snippets() asks the
 * engine directly.
 */
#include "screen/ocr.h"

#include "screen/viewlog.h"

#include <QRect>

namespace velmora::screen {

Ocr::Ocr(EngineFactory factory) : m_factory(std::move(factory)) {}

std::optional<bool> Ocr::ok() const {
    const int v = m_ok.load(std::memory_order_acquire);
    return v < 0 ? std::nullopt : std::optional<bool>(v == 1);
}

std::optional<QString> Ocr::missing() const {
    // m_missing is a plain field, so it is read only once m_ok has left -1; this acquire pairs
    // with the release store in init() and makes the write visible.
    return m_ok.load(std::memory_order_acquire) < 0 ? std::nullopt : m_missing;
}

void Ocr::init() {
    try {
        // An empty factory or a null engine counts as unavailable, with no reason in m_missing.
        m_engine = m_factory ? m_factory() : nullptr;
        m_ok.store(m_engine ? 1 : 0, std::memory_order_release);
    } catch (const OcrStartError &e) {
        // Must be set before the store to m_ok, which publishes it to missing().
        m_missing = e.missing;
        qCCritical(lcVelmora, "OCR init failed: %s", e.what());
        m_ok.store(0, std::memory_order_release);
    } catch (const std::exception &e) {
        qCCritical(lcVelmora, "OCR init failed: %s", e.what());
        m_ok.store(0, std::memory_order_release);
    }
}

Words Ocr::words(const QImage &image) {
    if (m_ok.load(std::memory_order_acquire) < 0)
        init();
    if (m_ok.load(std::memory_order_acquire) != 1)
        return {};
    return read(image, 0);
}

Words Ocr::words_from_top(const QImage &image, const Enough &enough, const Choose &choose) {
    if (m_ok.load(std::memory_order_acquire) < 0)
        init();
    if (m_ok.load(std::memory_order_acquire) != 1)
        return {};
    return read(image, 0, enough, choose);
}

Words Ocr::words(const QImage &image, const Choose &choose) {
    if (m_ok.load(std::memory_order_acquire) < 0)
        init();
    if (m_ok.load(std::memory_order_acquire) != 1)
        return {};
    return read(image, 0, {}, choose);
}

std::vector<QRect> Ocr::snippets(const QImage &image) {
    if (m_ok.load(std::memory_order_acquire) < 0)
        init();
    if (m_ok.load(std::memory_order_acquire) != 1)
        return {};
    return m_engine->snippets(image);
}

// Does not start the engine: one not yet tried has read nothing.
void Ocr::forget() {
    if (m_ok.load(std::memory_order_acquire) == 1)
        m_engine->forget();
}

Words Ocr::read(const QImage &image, int depth, const Enough &enough, const Choose &choose) {
    m_passes.fetch_add(1, std::memory_order_relaxed);
    // `enough` takes precedence and passes `choose` along, even an empty one.
    const Recognition rec = enough   ? m_engine->recognize_from_top(image, enough, choose)
                            : choose ? m_engine->recognize_chosen(image, choose)
                                     : m_engine->recognize(image);
    if (rec.failed) {
        qCWarning(lcVelmora, "OCR failed: %s", qUtf8Printable(rec.error));
        return {};
    }
    const int n = static_cast<int>(rec.lines.size());
    const int f = static_cast<int>(
        std::count_if(rec.lines.begin(), rec.lines.end(), [](const TextLine &l) { return l.upside_down; }));
    Words out;
    // Both limits must be passed: 6 of 12 lines is not a majority, 7 of 12 is.
    if (f > UPSIDE_DOWN_MIN && f > n / 2.0) {
        if (depth >= SPLIT_DEPTH) {
            qCInfo(lcVelmora, "OCR: a part of the picture still read upside down");
            return {};
        }
        const int w = image.width(), h = image.height();
        // Left and right halves first, then upper and lower, so depth 2 holds quarters and one
        // call makes at most 1 + 2 + 4 = 7 passes. The second part takes the odd pixel: a width of
        // 101 gives 50 and 51.
        const QRect parts[2] = {depth == 0 ? QRect(0, 0, w / 2, h) : QRect(0, 0, w, h / 2),
                                depth == 0 ? QRect(w / 2, 0, w - w / 2, h) : QRect(0, h / 2, w, h - h / 2)};
        qCInfo(lcVelmora, "OCR: read upside down (%d of %d lines), reading it in parts", f, n);
        for (const QRect &part : parts) {
            // The chooser sees the snippets of a part where they lie in the whole picture.
            const Choose in_part = !choose ? Choose{} : [&](const QImage &, std::vector<QRect> snippets) {
                for (QRect &r : snippets)
                    r.translate(part.topLeft());
                std::vector<QRect> kept = choose(image, std::move(snippets));
                // Back to the part's own pixels, since the engine was handed only the part.
                for (QRect &r : kept)
                    r.translate(-part.topLeft());
                return kept;
            };
            // `enough` is not passed on, so the parts are read to the bottom. Each level adds its
            // own offset: in a 200 x 100 picture, (10, 5) in the lower right quarter becomes (10,
            // 55), then (110, 55).
            for (WordBox wb : read(image.copy(part), depth + 1, {}, in_part)) {
                wb.x += part.left();
                wb.y += part.top();
                out.push_back(std::move(wb));
            }
        }
        return out;
    }
    for (const TextLine &line : rec.lines)
        out.insert(out.end(), line.words.begin(), line.words.end());
    return out;
}

} // namespace velmora::screen
