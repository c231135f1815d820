#include "screen/analysis.h"

#include "core/djsoft.h"
#include "platform/sysutil.h"
#include "screen/viewlog.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

namespace velmora::screen {

namespace {

double wall_clock() { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }

Point layer_keep_off_dock(Point p) {
    const QPointF q = platform::keep_off_dock(p.x, p.y);
    return {static_cast<int>(std::nearbyint(q.x())), static_cast<int>(std::nearbyint(q.y()))};
}

// Whether every deck of `first` is found in `second` (points of one picture) under its letter: its
// point nearer to that deck's point there than to any other deck's.
bool found_again(const std::vector<std::pair<char, Point>> &first, const std::vector<std::pair<char, Point>> &second) {
    auto distance = [](Point a, Point b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); };
    return std::all_of(first.begin(), first.end(), [&](const auto &deck) {
        const auto nearest = std::min_element(second.begin(), second.end(), [&](const auto &a, const auto &b) {
            return distance(a.second, deck.second) < distance(b.second, deck.second);
        });
        return nearest != second.end() && nearest->first == deck.first;
    });
}

} // namespace

void TurnLock::lock() {
    std::unique_lock l(m_mutex);
    const std::uint64_t mine = m_next++;
    m_turn.wait(l, [&] { return m_serving == mine; });
}

void TurnLock::unlock() {
    {
        std::lock_guard l(m_mutex);
        ++m_serving;
    }
    m_turn.notify_all();
}

bool TurnLock::contended() {
    std::lock_guard l(m_mutex);
    return m_next - m_serving > 1;
}

Analyzer::Analyzer(std::shared_ptr<Ocr> ocr, KeepOffDock keep, LookCache::Clock clock, Readers readers)
    : m_ocr(ocr ? std::move(ocr) : std::make_shared<Ocr>()),
      m_keep(keep ? std::move(keep) : KeepOffDock(layer_keep_off_dock)),
      m_cache(clock ? std::move(clock) : LookCache::Clock(wall_clock)),
      m_readers(readers ? std::move(readers) : Readers(layout_reader)) {}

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

std::optional<double> scale_of_labels(const Words &words, double ui) {
    std::vector<int> heights;
    for (const WordBox &w : words)
        if (w.text.size() >= 2 && w.text.size() <= 8 && std::all_of(w.text.begin(), w.text.end(), [](QChar c) {
                return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
            }))
            heights.push_back(w.height);
    if (int(heights.size()) < SCALE_LABELS)
        return std::nullopt;
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    return ui * heights[heights.size() / 2] / LABEL_CAP_H;
}

bool scale_agrees(double measured, double ui) { return measured < ui * SCALE_MARGIN && measured * SCALE_MARGIN > ui; }

bool decks_on_their_sides(const DeckMap &decks, int width, const std::function<bool(Point)> &inside) {
    if (!decks.contains('A') || !decks.contains('B'))
        return false;
    return std::all_of(decks.begin(), decks.end(), [&](const auto &item) {
        const auto &[letter, p] = item;
        const bool left = letter == 'A' || letter == 'C';
        return inside(p) && (2 * p.x < width) == left;
    });
}

std::optional<LookResult> Analyzer::analyze(const ScreenShot &shot, const core::djsoft::DJApp &program, bool reuse,
                                            const Progress &progress) {
    const Rect rect = shot.rect;
    double ui = shot.ui_scale.value_or(REF_SCALE);
    const double ppc = shot.px_per_coord.value_or(1.0);
    // Plain variables, not a structured binding: the lambdas below capture them, which clang
    // before 16 refuses for a binding (clang-tidy reads this file with clang 14).
    QImage pic;
    double f = 1.0;
    std::tie(pic, f) = to_reference(shot.image, ui);
    const LayoutReader &reader = m_readers(program);

    std::unique_lock guard(m_lock);
    const auto t0 = std::chrono::steady_clock::now();
    // The recognition passes of this look: those of the looks that went first meanwhile (see
    // `more`) are not its own.
    const int passes_at = m_ocr->passes();
    int passes_of_others = 0;
    auto elapsed_ms = [&] {
        return static_cast<int>(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    };
    auto to_coord = [&](Point p) {
        const Point s{static_cast<int>(std::nearbyint(rect.left + p.x / f / ppc)),
                      static_cast<int>(std::nearbyint(rect.top + p.y / f / ppc))};
        return m_keep(s);
    };
    auto inside = [&](Point p) { return rect.contains(p); };
    // A deck of the picture in `decks` as a screen point, with its area where the reader knows it
    // (only as far as the picture it was read in reaches, and as much of it as the window holds).
    auto place = [&](DeckMap &decks, const DeckMap &read, char letter, Point p) {
        const Point at = to_coord(p);
        decks.set(letter, at);
        const std::optional<Rect> a = read.area(letter);
        if (!a)
            return;
        // Rounded inwards (a line keeps to its point's column or row), within the picture and the
        // window, and holding the point itself (rounded to the nearest pixel).
        auto span = [&](int lo, int hi, int size, int origin, int first, int last) {
            lo = std::max(lo, 0), hi = std::min(hi, size - 1);
            const double l = origin + lo / f / ppc, h = origin + hi / f / ppc;
            const bool line = lo == hi;
            return std::pair(std::max(first, static_cast<int>(line ? std::nearbyint(l) : std::ceil(l))),
                             std::min(last, static_cast<int>(line ? std::nearbyint(h) : std::floor(h))));
        };
        const auto [left, right] = span(a->left, a->right, pic.width(), rect.left, rect.left, rect.right);
        const auto [top, bottom] = span(a->top, a->bottom, pic.height(), rect.top, rect.top, rect.bottom);
        const Rect s{std::min(left, at.x), std::min(top, at.y), std::max(right, at.x), std::max(bottom, at.y)};
        if (s.left <= s.right && s.top <= s.bottom)
            decks.set_area(letter, s);
    };

    LookKey key{QString(program.key), rect, pic.width(), pic.height(), scale_cents(ui)};

    if (reuse && reader.cached()) {
        if (auto again = m_cache.reuse(pic, key)) {
            LookResult out;
            for (const auto &[letter, p] : again->found)
                if (inside(to_coord(p)))
                    place(out.decks, again->found, letter, p);
            if (again->prep)
                out.prep = to_coord(*again->prep);
            out.rect = rect;
            qCInfo(lcVelmora, "traktor view: same layout, decks=%s prep=%s (%d ms, no text reading)",
                   qUtf8Printable(out.decks.to_string()), qUtf8Printable(point_text(out.prep)), elapsed_ms());
            out.at = wall_clock();
            return out;
        }
    }

    // Where no deck is: the lists of the picture and what the reader says (given its preparation
    // point). No deck label counts there and a deck point there is refused: a song named like a
    // deck label is listed there.
    auto no_decks = [&](const QImage &text, const std::optional<Point> &prep) {
        std::vector<QRect> off = list_areas(m_ocr->snippets(text));
        for (const QRect &r : reader.no_decks(pic, prep))
            off.push_back(r);
        return off;
    };

    // The scale the window shows, read at `ui`: its labels' height, else what its reader measures
    // of its marks (`by_labels` says which).
    bool by_labels = true;
    auto scale_shown = [&](const Words &read) {
        const std::optional<double> labels = scale_of_labels(read, ui);
        by_labels = labels.has_value();
        return labels ? labels : reader.scale_of_marks(pic, ui);
    };

    // A further reading first lets the looks that wait for the lock go (the next opening's look
    // must not wait for enlarged re-readings of this one).
    const ReadMore more = [&](const QImage &picture) {
        if (m_lock.contended()) {
            const int before = m_ocr->passes();
            guard.unlock();
            guard.lock();
            passes_of_others += m_ocr->passes() - before;
        }
        return m_ocr->words(picture, reader.text_areas());
    };

    // The words are read from a smooth rescaling of the capture: the nearest-neighbour picture
    // the layout readers measure drops or doubles rows of thin letters. The reader reads the
    // picture from the top; once the part read holds decks A and B, they are handed to `progress`
    // (with nothing read further, no deck point changes later: the decks of a part come from its
    // own labels and panels). Decks read at a guessed scale are never told early.
    QImage text;
    Words words;
    auto read = [&](bool tell) {
        text = std::abs(f - 1.0) > 0.02 ? shot.image.scaled(pic.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        : pic;
        bool told = !progress || !tell;
        const Peek peek = [&](const Words &upper, int end) {
            if (told)
                return;
            const std::optional<Point> prep = reader.find_prep(pic, upper, {});
            const std::vector<QRect> off = no_decks(text, prep);
            DeckMap seen;
            const FoundDecks part_decks = reader.read_decks(pic, upper, prep, {}, off);
            for (const auto &[letter, p] : part_decks.decks)
                if (p.y <= end && !inside_any(off, p) && inside(to_coord(p))) {
                    seen.set(letter, p);
                    if (const std::optional<Rect> a = part_decks.decks.area(letter))
                        seen.set_area(letter, *a);
                }
            // Decks the whole look would withhold are not told either, nor decks beside others
            // whose letters could not be told, nor decks read at a scale the labels' size disputes
            // that the window's own marks do not bear out (the whole look checks those).
            if (!seen.contains('A') || !seen.contains('B') || part_decks.unsure ||
                reader.doubt(outside(upper, off), seen))
                return;
            if (const std::optional<double> labels = scale_shown(upper);
                labels && !scale_agrees(*labels, ui) && reader.bears_out(pic, upper, seen, {}) != true)
                return;
            LookResult part;
            for (const auto &[letter, p] : seen)
                place(part.decks, seen, letter, p);
            told = true;
            part.rect = rect;
            part.at = wall_clock();
            progress(part);
        };
        words = reader.read_words(*m_ocr, text, peek);
    };
    read(true);
    if (m_ocr->ok() == false)
        return std::nullopt;

    // What the reader makes of the words read, in pixels of the picture read: the deck points
    // where no deck is are refused; why decks seen were left out, when the reader could not tell
    // their letters.
    struct Reading {
        std::optional<BrowserInfo> browser;
        std::optional<Point> prep;
        std::vector<QRect> off;
        DeckMap found, refused;
        std::optional<QString> unsure;
    };
    auto interpret = [&] {
        Reading r;
        r.browser = reader.find_browser(pic, words, more);
        r.prep = reader.find_prep(pic, words, more);
        r.off = no_decks(text, r.prep);
        FoundDecks decks = reader.read_decks(pic, words, r.prep, more, r.off);
        r.found = std::move(decks.decks);
        r.unsure = std::move(decks.unsure);
        for (const auto &[letter, p] : DeckMap(r.found))
            if (inside_any(r.off, p)) {
                r.refused.set(letter, p);
                r.found.erase(letter);
            }
        return r;
    };
    Reading got = interpret();

    // The scale the shot tells is the window's, and what it reads stands: the labels' height
    // differs from skin to skin, so a scale taken from it (in quarters, as interface scales come),
    // or from the window's marks where no label tells it (a program zoomed on its own), never
    // decides which deck is which. Where it disputes the told one, the window is read again
    // at it: as a second try where the told scale read no deck, kept only with decks A and B each
    // inside the window on its own side of it, as the window's own marks have them; as a check
    // where it read decks that the window's marks do not bear out (a Traktor deck's letter comes
    // from the decks above it, measured at the scale read), which withholds them unless the
    // second reading finds the same decks there without a doubt. A window read at a wrong scale
    // gives its decks wrong points, one deck's point inside another's panel, or wrong letters.
    const double told_ui = ui;
    std::optional<QString> guess_doubt;
    const std::optional<double> labels = scale_shown(words);
    if (labels && !scale_agrees(*labels, ui) &&
        (got.found.empty() || reader.bears_out(pic, words, got.found, more) != true)) {
        const double measured = std::clamp(std::nearbyint(*labels * 4) / 4, 0.5, 4.0);
        const bool second_try = got.found.empty();
        const QString gives =
            by_labels ? QStringLiteral("the labels' size gives") : QStringLiteral("the window's marks give");
        qCInfo(lcVelmora, "traktor view: the %s say the interface scale is %.2f, not %.2f; %s",
               by_labels ? "labels" : "window's marks", measured, ui,
               second_try ? "no deck read; reading again at theirs" : "reading again to check the decks read");
        const auto at_told = std::tuple(pic, f, key, text, words);
        const DeckMap told_decks = got.found;
        // The decks of a reading in pixels of the capture, for comparing readings at two scales.
        auto in_capture = [](const DeckMap &decks, double factor) {
            std::vector<std::pair<char, Point>> out;
            for (const auto &[letter, p] : decks)
                out.emplace_back(letter, Point{static_cast<int>(std::nearbyint(p.x / factor)),
                                               static_cast<int>(std::nearbyint(p.y / factor))});
            return out;
        };
        const auto told_points = in_capture(told_decks, f);
        ui = measured;
        std::tie(pic, f) = to_reference(shot.image, ui);
        key = LookKey{QString(program.key), rect, pic.width(), pic.height(), scale_cents(ui)};
        read(false);
        Reading again = interpret();
        const std::optional<QString> again_doubt = reader.doubt(outside(words, again.off), again.found);
        if (second_try) {
            if (!again_doubt && reader.bears_out(pic, words, again.found, more) != false &&
                decks_on_their_sides(again.found, pic.width(), [&](Point p) { return inside(to_coord(p)); })) {
                got = std::move(again);
            } else if (!again.found.empty()) {
                guess_doubt = QStringLiteral("the decks read at the interface scale %1 that %2 (the window's is "
                                             "%3), %4, are not borne out by the window")
                                  .arg(ui, 0, 'f', 2)
                                  .arg(gives)
                                  .arg(told_ui, 0, 'f', 2)
                                  .arg(again.found.to_string());
            }
        } else if (again_doubt || !found_again(told_points, in_capture(again.found, f))) {
            guess_doubt = QStringLiteral("the decks read at the window's interface scale %1, %2, are not those read "
                                         "at the scale %3 that %4, %5%6")
                              .arg(told_ui, 0, 'f', 2)
                              .arg(told_decks.to_string())
                              .arg(ui, 0, 'f', 2)
                              .arg(gives)
                              .arg(again.found.to_string(),
                                   again_doubt ? QStringLiteral(" (") + *again_doubt + QLatin1Char(')') : QString());
        }
        if (got.found.empty() || !second_try) {
            ui = told_ui;
            std::tie(pic, f, key, text, words) = at_told;
        }
    }

    std::optional<BrowserInfo> browser = std::move(got.browser);
    if (browser && browser->row)
        browser->row = to_coord(*browser->row);
    const std::optional<Point> prep = got.prep;
    const std::vector<QRect> &off = got.off;
    DeckMap found = std::move(got.found);
    LookResult out;
    out.unsure = std::move(got.unsure);
    if (out.unsure)
        qCInfo(lcVelmora, "traktor view: decks seen whose letters could not be told: %s", qUtf8Printable(*out.unsure));
    for (const auto &[letter, p] : got.refused)
        out.refused.set(letter, to_coord(p));
    if (!out.refused.empty())
        qCInfo(lcVelmora, "traktor view: refused deck points where no deck is (a list, the browser): %s",
               qUtf8Printable(out.refused.to_string()));
    out.doubt = guess_doubt ? guess_doubt : reader.doubt(outside(words, off), found);
    if (out.doubt) {
        qCInfo(lcVelmora, "traktor view: decks withheld: %s", qUtf8Printable(*out.doubt));
        found = DeckMap();
        m_cache.forget();
    } else if (out.unsure) {
        // A look answered from the cache would not say why the other decks are missing.
        m_cache.forget();
    } else {
        m_cache.store(pic, words, reader.cached(), key, found, prep);
    }

    QStringList bad;
    for (const auto &[letter, p] : found) {
        const Point s = to_coord(p);
        if (inside(s))
            place(out.decks, found, letter, p);
        else
            bad << QStringLiteral("%1: (%2, %3)").arg(QChar(letter)).arg(s.x).arg(s.y);
    }
    if (!bad.isEmpty())
        qCInfo(lcVelmora, "traktor view: dropped points outside the window %s: {%s}", qUtf8Printable(rect_text(rect)),
               qUtf8Printable(bad.join(QStringLiteral(", "))));
    if (prep)
        out.prep = to_coord(*prep);
    out.passes = m_ocr->passes() - passes_at - passes_of_others;
    qCInfo(lcVelmora,
           "traktor view: decks=%s prep=%s (%d ms OCR, %d words, ui %.2f, px/coord %.2f, %d recognition passes)",
           qUtf8Printable(out.decks.to_string()), qUtf8Printable(point_text(out.prep)), elapsed_ms(), int(words.size()),
           ui, ppc, out.passes);
    reader.explain(pic, words, found);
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

std::optional<LookResult> analyze(const ScreenShot &shot, const core::djsoft::DJApp &program, bool reuse) {
    return screen_reader()->analyze(shot, program, reuse);
}

void forget_last_look() { screen_reader()->forget_last_look(); }

} // namespace velmora::screen
