#include "screen/analysis.h"

#include "core/djsoft.h"
#include "platform/sysutil.h"
#include "screen/traktor_layout.h"
#include "screen/viewlog.h"

#include <QDateTime>

#include <chrono>
#include <cmath>

namespace velmora::traktor_view {

namespace {

// The Favorites row's words lie within a few pixels of its Preparation slot's centre: a slot
// this far above the end of an upper part has its whole row in it.
constexpr int PREP_ROW_MARGIN = 16;

double wall_clock() { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }

Point layer_keep_off_dock(Point p) {
    const QPointF q = sysutil::keep_off_dock(p.x, p.y);
    return {static_cast<int>(std::nearbyint(q.x())), static_cast<int>(std::nearbyint(q.y()))};
}

bool is(const djsoft::DJApp &a, const djsoft::DJApp &b) { return a == b; }

QString label_points(const Words &words, QLatin1StringView label, bool prefix = false) {
    QStringList parts;
    for (const WordBox &w : words) {
        const QString up = w.text.toUpper();
        if (prefix ? up.startsWith(label) : up == label)
            parts << QStringLiteral("(%1, %2)").arg(w.x).arg(w.y);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString border_rows(const QImage &img, int x) {
    QStringList rows;
    for (int y = 3; y < img.height() - 3; ++y)
        if (is_line(img, x, y))
            rows << QString::number(y);
    return QLatin1Char('[') + rows.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A full deck's CUE label with no SYNC label above it: the SYNC was too small or too faint for
// the reading of the whole window, where its snippet shared the mosaic with hundreds of others.
// The part of the deck's column above that CUE is read once more on its own, and the SYNC labels
// found there are added.

Words with_missed_syncs(Ocr &ocr, const QImage &text, Words words) {
    auto upper = [](const WordBox &w, const char *label) { return w.text.toUpper() == QLatin1String(label); };
    const int mid = text.width() / 2;
    std::vector<QRect> tried;
    const Words read = words;
    for (const WordBox &cue : read) {
        if (!upper(cue, "CUE"))
            continue;
        const bool left = cue.x < mid;
        const bool has_sync = std::any_of(read.begin(), read.end(), [&](const WordBox &s) {
            return upper(s, "SYNC") && (s.x < mid) == left && s.y < cue.y && cue.y < s.y + CUE_DEPTH;
        });
        if (has_sync)
            continue;
        const int top = std::max(0, cue.y - CUE_DEPTH + 10);
        const QRect area(left ? 0 : mid, top, left ? mid : text.width() - mid, std::max(1, cue.y - top));
        if (std::any_of(tried.begin(), tried.end(), [&](const QRect &r) { return r.intersects(area); }))
            continue;
        tried.push_back(area);
        const QImage part = text.copy(area);
        int added = 0;
        for (const WordBox &w : known_labels(ocr.words(part)))
            if (upper(w, "SYNC")) {
                words.push_back({w.text, area.left() + w.x, area.top() + w.y, w.width, w.height});
                ++added;
            }
        qCInfo(lcVelmora, "traktor view: CUE at (%d, %d) without SYNC, read again: %d found", cue.x, cue.y, added);
    }
    return words;
}

} // namespace

Analyzer::Analyzer(std::shared_ptr<Ocr> ocr, KeepOffDock keep, LookCache::Clock clock)
    : m_ocr(ocr ? std::move(ocr) : std::make_shared<Ocr>()),
      m_keep(keep ? std::move(keep) : KeepOffDock(layer_keep_off_dock)),
      m_cache(clock ? std::move(clock) : LookCache::Clock(wall_clock)),
      m_readers(std::make_shared<const OtherReaders>()) {}

void Analyzer::set_readers(OtherReaders readers) {
    std::lock_guard guard(m_readers_lock);
    m_readers = std::make_shared<const OtherReaders>(std::move(readers));
}

std::pair<QImage, double> Analyzer::to_reference(const QImage &image, double ui) {
    const double f = REF_SCALE / ui;
    QImage pic = image;
    if (std::abs(f - 1.0) > 0.02) {
        const int w = std::max(1, static_cast<int>(std::nearbyint(image.width() * f)));
        const int h = std::max(1, static_cast<int>(std::nearbyint(image.height() * f)));
        pic = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (pic.format() != QImage::Format_RGB32 && pic.format() != QImage::Format_ARGB32)
        pic = pic.convertToFormat(QImage::Format_RGB32);
    return {pic, f};
}

std::optional<LookResult> Analyzer::analyze(const ScreenShot &shot, bool reuse) {
    const Rect rect = shot.rect;
    const double ui = shot.ui_scale.value_or(REF_SCALE);
    const double ppc = shot.px_per_coord.value_or(1.0);
    const auto [pic, f] = to_reference(shot.image, ui);
    QImage smooth;
    auto text_picture = [&smooth](const QImage &image, QSize size) -> const QImage & {
        smooth = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return smooth;
    };

    std::lock_guard guard(m_lock);
    const auto t0 = std::chrono::steady_clock::now();
    auto elapsed_ms = [&] {
        return static_cast<int>(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    };
    auto to_coord = [&](Point p) {
        const Point s{static_cast<int>(std::nearbyint(rect.left + p.x / f / ppc)),
                      static_cast<int>(std::nearbyint(rect.top + p.y / f / ppc))};
        return m_keep(s);
    };
    auto inside = [&](Point p) { return rect.contains(p); };

    const LookKey key{QString(djsoft::current().key), rect, pic.width(), pic.height(), scale_cents(ui)};

    if (reuse && (is(djsoft::current(), djsoft::TRAKTOR) || is(djsoft::current(), djsoft::VIRTUALDJ))) {
        if (auto again = m_cache.reuse(pic, key)) {
            LookResult out;
            for (const auto &[letter, p] : again->found) {
                const Point s = to_coord(p);
                if (inside(s))
                    out.decks.set(letter, s);
            }
            if (again->prep)
                out.prep = to_coord(*again->prep);
            out.rect = rect;
            qCInfo(lcVelmora, "traktor view: same layout, decks=%s prep=%s (%d ms, no text reading)",
                   qUtf8Printable(out.decks.to_string()), qUtf8Printable(point_text(out.prep)), elapsed_ms());
            out.at = wall_clock();
            return out;
        }
    }

    const djsoft::DJApp &program = djsoft::current();
    const bool reading_traktor =
        !is(program, djsoft::REKORDBOX) && !is(program, djsoft::SERATO) && !is(program, djsoft::VIRTUALDJ);
    // Traktor's labels (the decks' transport rows and the Favorites row) lie above its browser:
    // once the Preparation slot is found well inside the upper part of the window, its song
    // list, the bulk of the window's text, is not read.
    // The words are read from a smooth rescaling of the capture: the nearest-neighbour picture
    // the layout readers measure drops or doubles rows of thin letters.
    const QImage &text = std::abs(f - 1.0) > 0.02 ? text_picture(shot.image, pic.size()) : pic;
    Words words = reading_traktor ? known_labels(m_ocr->words_from_top(text,
                                                                           [](const Words &upper, int end) {
                                                                               const auto p = find_prep(upper);
                                                                               return p && p->y + PREP_ROW_MARGIN < end;
                                                                           }))
                                      : m_ocr->words(text);
    if (m_ocr->ok() == false)
        return std::nullopt;
    if (reading_traktor)
        words = with_missed_syncs(*m_ocr, text, std::move(words));

    std::shared_ptr<const OtherReaders> readers;
    {
        std::lock_guard r(m_readers_lock);
        readers = m_readers;
    }
    std::optional<BrowserInfo> browser;
    DeckMap found;
    std::optional<Point> prep;
    if (is(program, djsoft::REKORDBOX)) {
        if (readers->find_rekordbox_browser)
            browser = readers->find_rekordbox_browser(words);
        if (browser && browser->row) {
            browser->selected = readers->rekordbox_row_selected ? readers->rekordbox_row_selected(pic, *browser->row) : false;
            browser->row = to_coord(*browser->row);
        }
        if (readers->find_rekordbox_decks)
            found = readers->find_rekordbox_decks(words, pic.width());
        if (readers->find_rekordbox_taglist)
            prep = readers->find_rekordbox_taglist(words);
    } else if (is(program, djsoft::SERATO)) {
        if (readers->find_serato_decks)
            found = readers->find_serato_decks(pic);
        if (readers->find_serato_prepare)
            prep = readers->find_serato_prepare(pic, words);
    } else if (is(program, djsoft::VIRTUALDJ)) {
        if (readers->vdj_decks)
            found = readers->vdj_decks(pic, words, *m_ocr);
        if (readers->find_vdj_automix)
            prep = readers->find_vdj_automix(words);
    } else {
        prep = find_prep(words);
        const int y_end = prep ? prep->y - 10 : pic.height();
        found = merge(words, find_small_decks(pic, y_end), pic.width());
    }

    const bool printed = is(djsoft::current(), djsoft::TRAKTOR) || is(djsoft::current(), djsoft::VIRTUALDJ);
    m_cache.store(pic, words, printed, key, found, prep);

    LookResult out;
    QStringList bad;
    for (const auto &[letter, p] : found) {
        const Point s = to_coord(p);
        if (inside(s))
            out.decks.set(letter, s);
        else
            bad << QStringLiteral("%1: (%2, %3)").arg(QChar(letter)).arg(s.x).arg(s.y);
    }
    if (!bad.isEmpty())
        qCInfo(lcVelmora, "traktor view: dropped points outside the window %s: {%s}", qUtf8Printable(rect_text(rect)),
               qUtf8Printable(bad.join(QStringLiteral(", "))));
    if (prep)
        out.prep = to_coord(*prep);
    qCInfo(lcVelmora, "traktor view: decks=%s prep=%s (%d ms OCR, %d words, ui %.2f, px/coord %.2f)",
           qUtf8Printable(out.decks.to_string()), qUtf8Printable(point_text(out.prep)), elapsed_ms(),
           int(words.size()), ui, ppc);
    if (is(djsoft::current(), djsoft::TRAKTOR) && !(found.contains('A') && found.contains('B'))) {
        qCInfo(lcVelmora, "traktor view detail: SYNC %s CUE %s",
               qUtf8Printable(label_points(words, QLatin1StringView("SYNC"))),
               qUtf8Printable(label_points(words, QLatin1StringView("CUE"))));
        qCInfo(lcVelmora, "traktor view detail: image %dx%d borders [%s, %s] PREP* %s", pic.width(), pic.height(),
               qUtf8Printable(border_rows(pic, static_cast<int>(pic.width() * 0.17))),
               qUtf8Printable(border_rows(pic, static_cast<int>(pic.width() * 0.77))),
               qUtf8Printable(label_points(words, QLatin1StringView("PREP"), true)));
    }
    out.browser = browser;
    out.rect = rect;
    out.at = wall_clock();
    return out;
}

std::shared_ptr<Analyzer> screen_reader() {
    // Never destroyed: worker threads of the Finder may still run when the program quits.
    static auto *reader = new std::shared_ptr<Analyzer>(std::make_shared<Analyzer>());
    return *reader;
}

std::optional<LookResult> analyze(const ScreenShot &shot, bool reuse) { return screen_reader()->analyze(shot, reuse); }

void forget_last_look() { screen_reader()->forget_last_look(); }

} // namespace velmora::traktor_view
