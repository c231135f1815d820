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

// The letters of the decks songs are sent to, and of those a window may show besides.
constexpr char DECK_LETTERS[] = {'A', 'B', 'C', 'D'};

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

bool reads_far_fewer(int words, int snippets) { return snippets >= PLAIN_LEAST && words * PLAIN_SHARE < snippets; }

bool on_its_side(char letter, Point p, int width) { return (2 * p.x < width) == (letter == 'A' || letter == 'C'); }

// One reading of the window at one interface scale, in pixels of its picture: the picture the
// readers measure, the smoother one the words are read from, the words, and what the reader
// makes of them.
struct Analyzer::Reading {
    double ui = REF_SCALE;
    double f = 1.0; // pixels of the picture per pixel of the capture
    QImage pic, text;
    LookKey key;
    Words words;
    std::optional<BrowserInfo> browser;
    std::optional<Point> prep;
    int shown = 0;                 // the snippets of text the window shows
    bool plain = false;            // read again plainly (see reads_far_fewer)
    std::vector<QRect> off;        // where no deck is: the lists and what the reader says
    DeckMap decks;                 // the decks given on their own evidence
    DeckMap refused;               // deck points where no deck is
    std::optional<QString> unsure; // why decks seen were left out, when some were
};

// What one look knows while it runs: the shot, the program's reader, the lock it holds and its
// recognition passes.
struct Analyzer::Look {
    const ScreenShot &shot;
    const core::djsoft::DJApp &program;
    const LayoutReader &reader;
    std::unique_lock<TurnLock> &guard;
    const Progress &progress;
    double ppc = 1.0;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    int passes_at = 0;        // the recogniser's count when the look began
    int passes_of_others = 0; // those of the looks that went first meanwhile
    ReadMore more;

    int elapsed_ms() const {
        return static_cast<int>(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    bool inside(Point s) const { return shot.rect.contains(s); }
};

Point Analyzer::to_coord(const Look &look, const Reading &r, Point p) const {
    const Rect &rect = look.shot.rect;
    return m_keep({static_cast<int>(std::nearbyint(rect.left + p.x / r.f / look.ppc)),
                   static_cast<int>(std::nearbyint(rect.top + p.y / r.f / look.ppc))});
}

// A deck of a reading in `decks` as a screen point, with its area where the reader knows it (only
// as far as the picture it was read in reaches, and as much of it as the window holds).
void Analyzer::give(DeckMap &decks, const Look &look, const Reading &r, const DeckMap &read, char letter,
                    Point p) const {
    const Point at = to_coord(look, r, p);
    decks.set(letter, at);
    const std::optional<Rect> a = read.area(letter);
    if (!a)
        return;
    // Rounded inwards (a line keeps to its point's column or row), within the picture and the
    // window, and holding the point itself (rounded to the nearest pixel).
    auto span = [&](int lo, int hi, int size, int origin, int first, int last) {
        lo = std::max(lo, 0), hi = std::min(hi, size - 1);
        const double l = origin + lo / r.f / look.ppc, h = origin + hi / r.f / look.ppc;
        const bool line = lo == hi;
        return std::pair(std::max(first, static_cast<int>(line ? std::nearbyint(l) : std::ceil(l))),
                         std::min(last, static_cast<int>(line ? std::nearbyint(h) : std::floor(h))));
    };
    const Rect &rect = look.shot.rect;
    const auto [left, right] = span(a->left, a->right, r.pic.width(), rect.left, rect.left, rect.right);
    const auto [top, bottom] = span(a->top, a->bottom, r.pic.height(), rect.top, rect.top, rect.bottom);
    const Rect s{std::min(left, at.x), std::min(top, at.y), std::max(right, at.x), std::max(bottom, at.y)};
    if (s.left <= s.right && s.top <= s.bottom)
        decks.set_area(letter, s);
}

// Where no deck is: the lists of the picture and what the reader says (given its preparation
// point). No deck label counts there and a deck point there is refused: a song named like a deck
// label is listed there.
std::vector<QRect> Analyzer::no_decks(Look &look, const Reading &r, const std::optional<Point> &prep) {
    std::vector<QRect> off = list_areas(m_ocr->snippets(r.text));
    for (const QRect &q : look.reader.no_decks(r.pic, prep))
        off.push_back(q);
    return off;
}

std::optional<LookResult> Analyzer::analyze(const ScreenShot &shot, const core::djsoft::DJApp &program, bool reuse,
                                            const Progress &progress) {
    Reading told;
    told.ui = shot.ui_scale.value_or(REF_SCALE);
    std::tie(told.pic, told.f) = to_reference(shot.image, told.ui);
    std::unique_lock guard(m_lock);
    Look look{shot, program, m_readers(program), guard, progress, shot.px_per_coord.value_or(1.0)};
    look.passes_at = m_ocr->passes();
    // A further reading first lets the looks that wait for the lock go (the next opening's look
    // must not wait for enlarged re-readings of this one).
    look.more = [this, &look](const QImage &picture) {
        if (m_lock.contended()) {
            const int before = m_ocr->passes();
            look.guard.unlock();
            look.guard.lock();
            look.passes_of_others += m_ocr->passes() - before;
        }
        return m_ocr->words(picture, look.reader.text_areas());
    };
    told.key = LookKey{QString(program.key), shot.rect, told.pic.width(), told.pic.height(), scale_cents(told.ui)};
    if (reuse && look.reader.cached())
        if (std::optional<LookResult> again = from_cache(look, told))
            return again;
    read(look, told, true);
    if (m_ocr->ok() == false)
        return std::nullopt;
    interpret(look, told);
    if (read_plainly(told))
        interpret(look, told);
    const std::optional<Reading> guessed = read_at_guessed_scale(look, told);
    return place(look, told, guessed ? &*guessed : nullptr);
}

// The last look's decks, when the window still shows its layout.
std::optional<LookResult> Analyzer::from_cache(Look &look, const Reading &told) {
    const std::optional<CachedLook> again = m_cache.reuse(told.pic, told.key);
    if (!again)
        return std::nullopt;
    LookResult out;
    for (const auto &[letter, p] : again->found)
        if (look.inside(to_coord(look, told, p)))
            give(out.decks, look, told, again->found, letter, p);
    if (again->prep)
        out.prep = to_coord(look, told, *again->prep);
    out.marks = deck_marks(look.shot, told.f, again->labels, again->found, again->prep, again->labels);
    out.own = own_marks(look.shot, told.f, again->own);
    out.rect = look.shot.rect;
    qCInfo(lcVelmora, "traktor view: same layout, decks=%s prep=%s (%d ms, no text reading)",
           qUtf8Printable(out.decks.to_string()), qUtf8Printable(point_text(out.prep)), look.elapsed_ms());
    out.at = wall_clock();
    return out;
}

// The words of the window at the reading's scale, read from a smooth rescaling of the capture
// (the nearest-neighbour picture the layout readers measure drops or doubles rows of thin
// letters). The reader reads the picture from the top; with `tell`, once the part read holds
// decks A and B, each on its own evidence and no deck of the part left out, they are handed to
// the look's progress (with nothing read further, no deck point changes later: the decks of a
// part come from its own labels and panels).
void Analyzer::read(Look &look, Reading &r, bool tell) {
    r.text = std::abs(r.f - 1.0) > 0.02
                 ? look.shot.image.scaled(r.pic.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 : r.pic;
    bool told = !look.progress || !tell;
    const Peek peek = [&](const Words &upper, int end) {
        if (told)
            return;
        const std::optional<Point> prep = look.reader.find_prep(r.pic, upper, {});
        const std::vector<QRect> off = no_decks(look, r, prep);
        const FoundDecks part = look.reader.read_decks(r.pic, upper, prep, {}, off);
        DeckMap seen;
        for (const auto &[letter, p] : part.decks)
            if (p.y <= end && !inside_any(off, p) && look.inside(to_coord(look, r, p))) {
                seen.set(letter, p);
                if (const std::optional<Rect> a = part.decks.area(letter))
                    seen.set_area(letter, *a);
            }
        if (!seen.contains('A') || !seen.contains('B') || part.unsure)
            return;
        LookResult early;
        for (const auto &[letter, p] : seen)
            give(early.decks, look, r, seen, letter, p);
        // The decks' own labels among the words read so far: a key loading by this part checks
        // them at the drop as by the whole look.
        early.own = own_marks(look.shot, r.f, own_labels(outside(upper, off), seen));
        told = true;
        early.rect = look.shot.rect;
        early.at = wall_clock();
        look.progress(early);
    };
    r.words = look.reader.read_words(*m_ocr, r.text, peek);
    r.shown = int(m_ocr->snippets(r.text).size());
}

// A reading that read far fewer words than the window shows text and gave no deck is read again
// with every snippet of text, the reader's choices aside; the snippets read already cost nothing
// more. A window read well costs nothing.
bool Analyzer::read_plainly(Reading &r) {
    if (!r.decks.empty() || !reads_far_fewer(int(r.words.size()), r.shown))
        return false;
    qCInfo(lcVelmora,
           "traktor view: %d words read where the window shows %d snippets of text, decks %s; reading it "
           "plainly",
           int(r.words.size()), r.shown, qUtf8Printable(r.decks.to_string()));
    r.words = m_ocr->words(r.text);
    r.plain = true;
    return true;
}

// What the reader makes of a reading's words: the track list, the preparation point and the
// decks, each deck on its own evidence; a deck point where no deck is is refused.
void Analyzer::interpret(Look &look, Reading &r) {
    r.browser = look.reader.find_browser(r.pic, r.words, look.more);
    r.prep = look.reader.find_prep(r.pic, r.words, look.more);
    r.off = no_decks(look, r, r.prep);
    FoundDecks found = look.reader.read_decks(r.pic, r.words, r.prep, look.more, r.off);
    r.decks = std::move(found.decks);
    r.unsure = std::move(found.unsure);
    for (const auto &[letter, p] : DeckMap(r.decks))
        if (inside_any(r.off, p)) {
            r.refused.set(letter, p);
            r.decks.erase(letter);
        }
}

// The labels' height differs from skin to skin, so a scale taken from it (in quarters, as
// interface scales come), or from the window's marks where no label tells it (a program zoomed
// on its own), never decides which deck is which: the window is read again at it only where the
// told reading gave no deck, for the decks it may add.
std::optional<Analyzer::Reading> Analyzer::read_at_guessed_scale(Look &look, const Reading &told) {
    if (!told.decks.empty() || !told.refused.empty())
        return std::nullopt;
    std::optional<double> shown = scale_of_labels(told.words, told.ui);
    const bool by_labels = shown.has_value();
    if (!shown)
        shown = look.reader.scale_of_marks(told.pic, told.ui);
    if (!shown || scale_agrees(*shown, told.ui))
        return std::nullopt;
    Reading r;
    r.ui = std::clamp(std::nearbyint(*shown * 4) / 4, 0.5, 4.0);
    qCInfo(lcVelmora,
           "traktor view: the %s say the interface scale is %.2f, not %.2f; no deck read, reading again "
           "at theirs",
           by_labels ? "labels" : "window's marks", r.ui, told.ui);
    std::tie(r.pic, r.f) = to_reference(look.shot.image, r.ui);
    r.key = LookKey{QString(look.program.key), look.shot.rect, r.pic.width(), r.pic.height(), scale_cents(r.ui)};
    read(look, r, false);
    interpret(look, r);
    if (read_plainly(r))
        interpret(look, r);
    return r;
}

// The decks on the screen: the told reading's that lie inside the window, and those of the
// reading at a guessed scale that the told one lacks, inside the window on their own sides.
LookResult Analyzer::place(Look &look, const Reading &told, const Reading *guessed) {
    const Rect &rect = look.shot.rect;
    LookResult out;
    QStringList bad;
    for (const auto &[letter, p] : told.decks) {
        const Point s = to_coord(look, told, p);
        if (look.inside(s))
            give(out.decks, look, told, told.decks, letter, p);
        else
            bad << QStringLiteral("%1: (%2, %3)").arg(QChar(letter)).arg(s.x).arg(s.y);
    }
    if (!bad.isEmpty())
        qCInfo(lcVelmora, "traktor view: dropped points outside the window %s: {%s}", qUtf8Printable(rect_text(rect)),
               qUtf8Printable(bad.join(QStringLiteral(", "))));
    DeckMap added;
    if (guessed)
        for (const auto &[letter, p] : guessed->decks)
            if (!out.decks.contains(letter) && !told.refused.contains(letter) &&
                look.inside(to_coord(look, *guessed, p)) && on_its_side(letter, p, guessed->pic.width())) {
                give(out.decks, look, *guessed, guessed->decks, letter, p);
                added.set(letter, *out.decks.get(letter));
            }
    if (guessed)
        qCInfo(lcVelmora, "traktor view: read at the interface scale %.2f, decks %s; added %s", guessed->ui,
               qUtf8Printable(guessed->decks.to_string()), qUtf8Printable(added.to_string()));
    for (const auto &[letter, p] : told.refused)
        out.refused.set(letter, to_coord(look, told, p));
    if (!out.refused.empty())
        qCInfo(lcVelmora, "traktor view: refused deck points where no deck is (a list, the browser): %s",
               qUtf8Printable(out.refused.to_string()));
    // Each deck not given that a deck seen may be, and why.
    for (const Reading *r : {&told, guessed})
        if (r && r->unsure)
            for (const char letter : DECK_LETTERS)
                if (!out.decks.contains(letter) && !out.refused.contains(letter) && !out.withheld.count(letter))
                    out.withheld[letter] = *r->unsure;
    if (told.unsure)
        qCInfo(lcVelmora, "traktor view: decks seen whose letters could not be told: %s", qUtf8Printable(*told.unsure));
    // A look answered from the cache would not say why decks are missing, nor hold the decks of
    // another reading.
    const std::vector<OwnLabel> own = own_labels(outside(told.words, told.off), told.decks);
    if (out.withheld.empty() && added.empty())
        m_cache.store(told.pic, told.words, look.reader.cached(), told.key, told.decks, told.prep, own);
    else
        m_cache.forget();
    if (told.prep)
        out.prep = to_coord(look, told, *told.prep);
    out.browser = told.browser;
    if (out.browser && out.browser->row)
        out.browser->row = to_coord(look, told, *out.browser->row);
    out.passes = m_ocr->passes() - look.passes_at - look.passes_of_others;
    out.words = int(told.words.size());
    out.snippets = told.shown;
    out.plain = told.plain;
    qCInfo(lcVelmora,
           "traktor view: decks=%s prep=%s (%d ms OCR, %d words, ui %.2f, px/coord %.2f, %d recognition passes)",
           qUtf8Printable(out.decks.to_string()), qUtf8Printable(point_text(out.prep)), look.elapsed_ms(),
           int(told.words.size()), told.ui, look.ppc, out.passes);
    look.reader.explain(told.pic, told.words, told.decks);
    out.marks = deck_marks(look.shot, told.f, mark_boxes(outside(told.words, told.off)), told.decks, told.prep,
                           mark_boxes(told.words));
    out.own = own_marks(look.shot, told.f, own);
    if (guessed && !added.empty()) {
        DeckMap read;
        for (const auto &[letter, p] : guessed->decks)
            if (added.contains(letter))
                read.set(letter, p);
        for (DeckMark &m : deck_marks(look.shot, guessed->f, mark_boxes(outside(guessed->words, guessed->off)), read,
                                      std::nullopt, {}))
            out.marks.push_back(std::move(m));
    }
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
