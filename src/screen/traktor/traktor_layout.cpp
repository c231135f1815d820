#include "screen/traktor/traktor_layout.h"

#include "screen/deck_labels.h"
#include "screen/traktor/traktor_words.h"
#include "screen/viewlog.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>

namespace velmora::screen {

namespace {

// The analysis hands in 32-bit pictures; anything else goes through QImage::pixel.
inline QRgb px(const QImage &img, int x, int y) {
    switch (img.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: return reinterpret_cast<const QRgb *>(img.constScanLine(y))[x];
    default: return img.pixel(x, y);
    }
}

inline int floor_div(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

std::vector<Point> label_points(const Words &words, QLatin1StringView label) {
    std::vector<Point> out;
    for (const WordBox &w : words)
        if (w.text.toUpper() == label)
            out.push_back({w.x, w.y});
    return out;
}

} // namespace

// ---- Deck labels ------------------------------------------------------------------------------

namespace {
// The letters of a word without the marks recognition adds around it, digits that stand for
// letters read as those letters.
QString letters_of(const QString &text) {
    QString s = text.toUpper();
    while (!s.isEmpty() && !s.front().isLetterOrNumber())
        s.remove(0, 1);
    while (!s.isEmpty() && !s.back().isLetterOrNumber())
        s.chop(1);
    for (QChar &c : s) {
        if (c == QLatin1Char('5') || c == QLatin1Char('$'))
            c = QLatin1Char('S');
        else if (c == QLatin1Char('0'))
            c = QLatin1Char('O');
    }
    return s;
}

bool near_sync(const QString &s) {
    static const QString SYNC = TRAKTOR_ENGLISH.sync;
    if (s == SYNC)
        return true;
    if (s.size() == SYNC.size()) // one letter changed
        return std::inner_product(s.begin(), s.end(), SYNC.begin(), 0, std::plus<>(),
                                  [](QChar a, QChar b) { return a != b ? 1 : 0; }) == 1;
    if (s.size() + 1 == SYNC.size() || s.size() == SYNC.size() + 1) { // one letter lost or added
        const QString &shorter = s.size() < SYNC.size() ? s : SYNC, &longer = s.size() < SYNC.size() ? SYNC : s;
        for (qsizetype i = 0; i < longer.size(); ++i)
            if (QString(longer).remove(i, 1) == shorter)
                return true;
    }
    return false;
}

// CUP stands beside CUE: only the first letter (C read as G or a bracket) or the last (E read
// as F) may change.
bool near_cue(const QString &s) {
    if (s.size() != 3 || s[1] != QLatin1Char('U'))
        return false;
    const bool c = QStringLiteral("CG(").contains(s[0]);
    const bool e = s[2] == QLatin1Char('E') || s[2] == QLatin1Char('F');
    return c && e;
}
} // namespace

Words known_labels(Words words) {
    for (WordBox &w : words) {
        const QString s = letters_of(w.text);
        QString raw = w.text.toUpper(); // "(UE": the bracket stands for the C
        while (!raw.isEmpty() && !raw.back().isLetterOrNumber())
            raw.chop(1);
        if (s.size() >= 3 && s.size() <= 5 && near_sync(s))
            w.text = TRAKTOR_ENGLISH.sync;
        else if (near_cue(s) || near_cue(raw))
            w.text = TRAKTOR_ENGLISH.cue;
    }
    return words;
}

// ---- Preparation slot -------------------------------------------------------------------------

std::optional<Point> find_prep(const Words &words) {
    static const QRegularExpression name(QString(TRAKTOR_ENGLISH.preparation),
                                         QRegularExpression::CaseInsensitiveOption);
    constexpr int row_tolerance = 6;
    constexpr int bracket_gap = 25;

    std::vector<std::size_t> order(words.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return words[a].y < words[b].y; });

    for (std::size_t i : order) {
        const WordBox &c = words[i];
        if (!name.match(c.text).hasMatch())
            continue;
        const int right = c.x + c.width;
        const bool bracket = std::any_of(words.begin(), words.end(), [&](const WordBox &v) {
            const int gap = v.x - right;
            return v.text.startsWith(TRAKTOR_ENGLISH.count_open) && std::abs(v.y - c.y) <= row_tolerance && gap >= 0 &&
                   gap < bracket_gap;
        });
        if (bracket)
            continue;
        bool top_bar = false;
        int count = 0, lo = 0, hi = 0;
        for (const WordBox &v : words) {
            if (std::abs(v.y - c.y) > row_tolerance || v.x == c.x)
                continue;
            const QString up = v.text.toUpper();
            if (std::any_of(TRAKTOR_ENGLISH.top_bar.begin(), TRAKTOR_ENGLISH.top_bar.end(),
                            [&](QLatin1StringView t) { return up == t; }))
                top_bar = true;
            lo = count ? std::min(lo, v.x) : v.x;
            hi = count ? std::max(hi, v.x) : v.x;
            ++count;
        }
        if (top_bar)
            continue;
        if (count >= 3 && hi - lo > FAVORITES_SPREAD)
            return Point{c.x + c.width / 2, c.y + c.height / 2};
    }
    return std::nullopt;
}

// ---- Full decks -------------------------------------------------------------------------------

namespace {
bool cue_belongs(Point s, int right, Point c) {
    return s.y < c.y && c.y < s.y + CUE_DEPTH && s.x - CUE_LEFT <= c.x && c.x < right;
}
} // namespace

Point drop_point(Point sync, int right, const std::vector<Point> &cues) {
    const int top = sync.y - DECK_TOP;
    std::optional<int> highest;
    for (Point c : cues)
        if (cue_belongs(sync, right, c))
            highest = highest ? std::min(*highest, c.y) : c.y;
    const int bottom = highest ? *highest - DECK_BOTTOM : sync.y + 2 * DECK_DY + DECK_TOP;
    return {sync.x + DECK_DX, floor_div(top + bottom, 2)};
}

std::optional<int> panel_right(const QImage &img, Point at, int end) {
    // Three rows through the label's own line, where its deck's header holds only buttons and text
    // on the panel: a border crosses them all, a dark stroke of a glyph not. The panel ends at a
    // thin border before the next panel, or where the window's dark ground begins beside it.
    const int rows[] = {at.y + 1, at.y + 4, at.y + 7};
    auto ground_from = [&](int x, int y) {
        const int before = safe_gray(img, x - 1, y);
        if (before < 13 || before > 70)
            return false;
        for (int k = 0; k < 6; ++k) {
            const int g = safe_gray(img, x + k, y);
            if (g < 0 || g > 4)
                return false;
        }
        return true;
    };
    for (int x = std::max(at.x, 0); x < std::min(end, img.width()); ++x)
        if (std::all_of(std::begin(rows), std::end(rows), [&](int y) { return dot(img, x, y, true); }) ||
            std::all_of(std::begin(rows), std::end(rows), [&](int y) { return ground_from(x, y); }))
            return x;
    return std::nullopt;
}

DeckMap merge(const Words &words, const DeckMap &small, int width, const QImage &picture) {
    const int mid = width / 2;
    auto left_col = [&](int x) { return x < mid; };
    auto same = [&](Point a, Point b) { return left_col(a.x) == left_col(b.x); };

    std::vector<Point> syncs = label_points(words, TRAKTOR_ENGLISH.sync);
    std::stable_sort(syncs.begin(), syncs.end(), [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    const std::vector<Point> cues = label_points(words, TRAKTOR_ENGLISH.cue);
    // The panel scan letters a small deck C or D when it saw a deck's panel above it in its
    // column (a full deck, or another small one): that deck is there whether or not its labels
    // were read.
    std::vector<Point> smalls, under_panel;
    for (const auto &[k, p] : small) {
        smalls.push_back(p);
        if (k == 'C' || k == 'D')
            under_panel.push_back(p);
    }

    // A skin that puts SYNC at the right of its deck sends the drop point well past the end of
    // the label's column, onto the next deck or off the window: such a point comes back inside.
    auto in_column = [&](Point p, Point s) {
        const int end = left_col(s.x) ? mid : width;
        return p.x >= end + DECK_EDGE ? Point{end - DECK_EDGE, p.y} : p;
    };
    // The point comes back inside the label's panel, between the label and the panel's right-hand
    // edge: the border the picture shows there, or the window's own edge.
    auto on_panel = [&](Point p, Point s, int right) {
        if (picture.isNull())
            return in_column(p, s);
        const std::optional<int> border = panel_right(picture, s, right + 20);
        const int edge = border.value_or(picture.width());
        if (p.x > edge - DECK_EDGE)
            p.x = std::max(s.x, edge - std::min(DECK_EDGE, (edge - s.x) / 2));
        return border ? p : in_column(p, s);
    };
    struct Span {
        Point s;
        int top, bottom;
    };
    std::vector<Point> decks;
    // A full deck with its CUE row read has an area known to be its own: from its SYNC label down
    // to twice DECK_BOTTOM above that row, at its drop point's column. The band its point is the
    // middle of reaches further, over the deck's top edge, and at a scale read a little off, past
    // its bottom edge; a skin's buttons may stand at either side of the deck, so how far it
    // reaches across is not known.
    std::map<std::pair<int, int>, Rect> bands;
    std::vector<Span> spans;
    for (Point s : syncs) {
        int right = width;
        for (Point o : syncs)
            if (std::abs(o.y - s.y) <= 15 && o.x > s.x)
                right = std::min(right, o.x - 20);
        std::optional<int> highest_cue;
        for (Point c : cues)
            if (cue_belongs(s, right, c))
                highest_cue = highest_cue ? std::min(*highest_cue, c.y) : c.y;
        if (highest_cue) {
            const Point p = on_panel(drop_point(s, right, cues), s, right);
            decks.push_back(p);
            bands.emplace(std::pair(p.x, p.y),
                          Rect{p.x, std::min(s.y, p.y), p.x, std::max(p.y, *highest_cue - 2 * DECK_BOTTOM)});
            spans.push_back({s, s.y - DECK_TOP - 10, *highest_cue + 60});
        } else {
            const bool stands_for = std::any_of(smalls.begin(), smalls.end(),
                                                [&](Point q) { return same(s, q) && std::abs(s.y - q.y) < 60; });
            if (!stands_for)
                decks.push_back(on_panel(drop_point(s, right, cues), s, right));
        }
    }
    auto with_band = [&](DeckMap &out, char letter, Point p) {
        out.set(letter, p);
        if (const auto band = bands.find(std::pair(p.x, p.y)); band != bands.end())
            out.set_area(letter, band->second);
    };
    for (Point q : smalls) {
        const bool inside = std::any_of(spans.begin(), spans.end(), [&](const Span &sp) {
            return same(sp.s, q) && sp.top < q.y && q.y < sp.bottom;
        });
        if (!inside)
            decks.push_back(q);
    }

    // A deck with another deck above it in its column is C or D: a deck found here more than
    // 60 px higher, or the panel the scan saw above a small deck.
    std::vector<Point> by_y = decks;
    std::stable_sort(by_y.begin(), by_y.end(), [](Point a, Point b) { return a.y < b.y; });
    DeckMap out;
    for (Point p : by_y) {
        const bool above =
            std::any_of(decks.begin(), decks.end(), [&](Point q) { return same(p, q) && q.y < p.y - 60; }) ||
            std::find(under_panel.begin(), under_panel.end(), p) != under_panel.end();
        const char letter = left_col(p.x) ? (above ? 'C' : 'A') : (above ? 'D' : 'B');
        if (!out.contains(letter))
            with_band(out, letter, p);
    }
    if (out.contains('A') && out.contains('B')) {
        const Point a = *out.get('A'), b = *out.get('B');
        if (std::abs(a.y - b.y) > 150) {
            if (a.y > b.y) {
                if (!out.contains('C')) {
                    out.erase('A');
                    with_band(out, 'C', a);
                }
            } else if (!out.contains('D')) {
                out.erase('B');
                with_band(out, 'D', b);
            }
        }
    }
    return out;
}

// ---- Deck letters -----------------------------------------------------------------------------

namespace {

// The labels above a deck lettered A or B by its place (for want of a deck found above it) that
// belong to no deck found, "SYNC (x, y)" each: another deck's SYNC or CUE there makes it a lower
// deck whose upper neighbour was missed, so its letter is unknown. A deck's own labels lie from
// less than its drop band's reach above its drop point down to its transport row, less than
// CUE_DEPTH below it.
QStringList foreign_labels_above(const Words &words, const DeckMap &placed, Point p) {
    constexpr int OWN_REACH = DECK_TOP + 10;
    auto owned = [&](const WordBox &w) {
        return std::any_of(placed.begin(), placed.end(), [&](const auto &deck) {
            const Point q = deck.second;
            return q.y - OWN_REACH <= w.y && w.y < q.y + CUE_DEPTH;
        });
    };
    QStringList above;
    for (const WordBox &w : words) {
        const QString up = w.text.toUpper();
        if ((up != TRAKTOR_ENGLISH.sync && up != TRAKTOR_ENGLISH.cue) || w.y >= p.y - OWN_REACH || owned(w))
            continue;
        const QString at = QStringLiteral("%1 (%2, %3)").arg(up).arg(w.x).arg(w.y);
        if (!above.contains(at))
            above << at;
    }
    return above;
}

// A song's key on the deck's header in the wheel notation ("1A", "11B") whose figures were read
// as strokes ("\\A", "|B") stands alone as a letter does: a letter after a stroke is no deck's.
bool after_stroke(const QString &text) { return !text.isEmpty() && QStringLiteral("\\|/!").contains(text.front()); }

} // namespace

FoundDecks letter_by_labels(const QImage &picture, const Words &words, const DeckMap &placed, const ReadMore &more) {
    const int mid = picture.width() / 2;
    std::vector<std::pair<char, Point>> decks(placed.begin(), placed.end());
    // A letter is over a deck when it stands in the deck's column above its point, within reach,
    // on the same panel: no panel's border runs between them.
    auto over = [&](const WordBox &w, Point p) {
        if ((p.x < mid) != (w.x + w.width / 2 < mid) || p.y < w.y + w.height || p.y > w.y + LETTER_REACH)
            return false;
        // Down the deck's own middle: a border spans the panels, whatever stands at their ends.
        const int x = std::clamp(p.x, 0, picture.width() - 1);
        for (int y = w.y + w.height; y < std::min(p.y, picture.height()); ++y)
            if (is_line(picture, x, y))
                return false;
        return true;
    };
    // The lone letters over some deck.
    std::vector<WordBox> lone;
    std::vector<QRect> parts;
    std::vector<LabelReadings> readings;
    for (const WordBox &w : words) {
        const std::optional<DeckLabel> l = label_of(w.text);
        if (!l || l->kind != LabelKind::Letter || after_stroke(w.text))
            continue;
        // Alone: wider apart from the words of its line than the words of a title are (a title
        // beginning with "A").
        const bool alone = std::none_of(words.begin(), words.end(), [&](const WordBox &o) {
            const int gap = std::max(6, w.height * 6 / 5);
            return &o != &w && std::abs(o.y - w.y) < w.height && o.x < w.x + w.width + gap && o.x + o.width > w.x - gap;
        });
        if (!alone || std::none_of(decks.begin(), decks.end(), [&](const auto &d) { return over(w, d.second); }))
            continue;
        const int pad = std::max(3, w.height / 2);
        lone.push_back(w);
        parts.push_back(QRect(w.x, w.y, w.width, w.height).adjusted(-pad, -pad, pad, pad));
        readings.push_back({l});
    }
    const std::vector<bool> plain = read_labels_again(picture, parts, more, readings);
    // Each deck's letter is the nearest over it: a deck higher in the column (an empty one, found
    // or not) has its own further up.
    std::vector<std::optional<std::size_t>> letter_of(decks.size());
    for (std::size_t i = 0; i < decks.size(); ++i)
        for (std::size_t k = 0; k < lone.size(); ++k)
            if (plain[k] && over(lone[k], decks[i].second) && (!letter_of[i] || lone[k].y > lone[*letter_of[i]].y))
                letter_of[i] = k;
    // What each deck's letters say: the letter read alike twice, or a letter another reading names.
    std::vector<std::optional<char>> read(decks.size());
    std::vector<bool> unsure(decks.size(), false);
    for (std::size_t i = 0; i < decks.size(); ++i) {
        if (!letter_of[i])
            continue;
        const LabelReadings &r = readings[*letter_of[i]];
        if (const std::optional<DeckLabel> a = agreed(r, LabelKind::Letter))
            read[i] = a->deck;
        else
            unsure[i] = std::any_of(r.begin(), r.end(), [&](const auto &one) {
                return one && one->kind == LabelKind::Letter && one->deck != decks[i].first;
            });
    }
    const bool places_wrong = std::any_of(read.begin(), read.end(), [&](const std::optional<char> &r) {
        return r && *r != decks[std::size_t(&r - read.data())].first;
    });
    FoundDecks out;
    QStringList left_out;
    for (std::size_t i = 0; i < decks.size(); ++i) {
        const char letter = read[i].value_or(decks[i].first);
        const bool taken = std::any_of(decks.begin(), decks.end(), [&](const auto &o) {
            const std::size_t j = std::size_t(&o - decks.data());
            return j != i && read[j].value_or(o.first) == letter && (read[j] || !read[i]);
        });
        const QStringList above = read[i] || (letter != 'A' && letter != 'B')
                                      ? QStringList()
                                      : foreign_labels_above(words, placed, decks[i].second);
        const QString at =
            QStringLiteral("%1 at (%2, %3)").arg(QChar(decks[i].first)).arg(decks[i].second.x).arg(decks[i].second.y);
        if (unsure[i])
            left_out << at + QStringLiteral(": its letter read as two");
        else if (taken)
            left_out << at + QStringLiteral(": another deck carries its letter");
        else if (!read[i] && places_wrong)
            left_out << at + QStringLiteral(": no letter read, and the letters read show the places wrong");
        else if (!above.isEmpty())
            left_out << at + QStringLiteral(": lettered for want of a deck above it, under other decks' labels (%1)")
                                 .arg(above.join(QStringLiteral(", ")));
        if (unsure[i] || taken || (!read[i] && places_wrong) || !above.isEmpty())
            continue;
        out.decks.set(letter, decks[i].second);
        // The area is the deck's at that point, whichever letter it carries. A letter read on the
        // deck's header lies across the same panel: the area reaches over to its columns too.
        if (std::optional<Rect> area = placed.area(decks[i].first)) {
            if (read[i]) {
                const WordBox &w = lone[*letter_of[i]];
                area->left = std::min(area->left, w.x);
                area->right = std::max(area->right, w.x + w.width - 1);
            }
            out.decks.set_area(letter, *area);
        }
    }
    if (!left_out.isEmpty())
        out.unsure = QStringLiteral("the decks placed as %1").arg(left_out.join(QStringLiteral("; ")));
    if (more && !parts.empty()) {
        QStringList seen;
        for (std::size_t i = 0; i < decks.size(); ++i)
            seen << QStringLiteral("%1 read as %2")
                        .arg(QChar(decks[i].first))
                        .arg(read[i]     ? QString(QChar(*read[i]))
                             : unsure[i] ? QStringLiteral("unsure")
                                         : QStringLiteral("none"));
        qCInfo(lcVelmora, "traktor view: deck letters: %s; decks %s", qUtf8Printable(seen.join(QStringLiteral(", "))),
               qUtf8Printable(out.decks.to_string()));
    }
    return out;
}

// ---- Panel pixel tests ------------------------------------------------------------------------

int gray(const QImage &img, int x, int y) {
    const QRgb v = px(img, x, y);
    const int r = qRed(v), g = qGreen(v), b = qBlue(v);
    return std::max({r, g, b}) - std::min({r, g, b}) < 6 ? r : -1;
}

int safe_gray(const QImage &img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return -1;
    return gray(img, x, y);
}

bool lit(const QImage &img, int x, int y) {
    const QRgb v = px(img, x, y);
    const int hi = std::max({qRed(v), qGreen(v), qBlue(v)});
    return hi >= 30 && hi - std::min({qRed(v), qGreen(v), qBlue(v)}) >= 12;
}

bool thick_dot(const QImage &img, int x, int y, bool vertical) {
    const int dx = vertical ? 1 : 0, dy = vertical ? 0 : 1;
    auto run = [&](int sign) {
        int n = 0;
        while (n < 6) {
            const int g = safe_gray(img, x + sign * dx * (n + 1), y + sign * dy * (n + 1));
            if (g < 0 || g > 4)
                break;
            ++n;
        }
        return n;
    };
    const int a = run(-1), b = run(1);
    const int len = a + b + 1;
    if (len < 3 || len > 5 || a - b < 0 || a - b > 1)
        return false;
    auto plain = [&](int sign, int n) {
        for (int k = n + 2; k <= n + 4; ++k) {
            const int g = safe_gray(img, x + sign * dx * k, y + sign * dy * k);
            if (g < 13 || g > 70)
                return false;
        }
        return true;
    };
    const bool pa = plain(-1, a), pb = plain(1, b);
    if (pa && pb)
        return true;
    if (vertical)
        return false;
    auto lit_side = [&](int sign, int n) {
        for (int k = n + 2; k <= n + 4; ++k) {
            const int yy = y + sign * k;
            if (yy < 0 || yy >= img.height() || x < 0 || x >= img.width() || !lit(img, x, yy))
                return false;
        }
        return true;
    };
    return (pa && lit_side(1, b)) || (lit_side(-1, a) && pb);
}

bool dot(const QImage &img, int x, int y, bool vertical) {
    if (x - 3 < 0 || x + 3 >= img.width() || y - 3 < 0 || y + 3 >= img.height())
        return false;
    if (gray(img, x, y) > 4)
        return false;
    if (thick_dot(img, x, y, vertical))
        return true;
    const int dx = vertical ? 1 : 0, dy = vertical ? 0 : 1;
    if (!(gray(img, x - dx, y - dy) > 4) && !(gray(img, x + dx, y + dy) > 4))
        return false;
    const int g1 = gray(img, x - 3 * dx, y - 3 * dy), g2 = gray(img, x + 3 * dx, y + 3 * dy);
    if (g1 >= 15 && g2 >= 15)
        return true;
    if (vertical)
        return false;
    return (g1 >= 15 && lit(img, x, y + 3)) || (g2 >= 15 && lit(img, x, y - 3));
}

bool is_line(const QImage &img, int x, int y, bool vertical) {
    if (!dot(img, x, y, vertical))
        return false;
    int count = 0;
    for (int d : {-120, -60, 60, 120})
        if (vertical ? dot(img, x, y + d, true) : dot(img, x + d, y, false))
            ++count;
    return count >= 3;
}

// ---- Small decks ------------------------------------------------------------------------------

int side(const QImage &img, int x, int top, int bottom, int step) {
    const int mid = (top + bottom) / 2;
    const int span = std::max(10, (bottom - top) / 2 - 8);
    while (3 <= x && x < img.width() - 3) {
        if (dot(img, x, mid - span, true) && dot(img, x, mid, true) && dot(img, x, mid + span, true))
            return x;
        x += step;
    }
    return x;
}

bool play_box(const QImage &img, int left, int top, int bottom, int right) {
    const int w = img.width(), h = img.height();
    constexpr QRgb key_mask = 0xF0F0F0;
    std::vector<std::pair<QRgb, int>> counts; // in order of first sight
    int samples = 0;
    for (int y = top + (bottom - top) * 55 / 100; y < bottom - 8; y += 2) {
        if (y < 0 || y >= h)
            continue;
        for (int x = left + 22; x < std::min(left + 86, w); x += 2) {
            if (x < 0)
                continue;
            const QRgb key = px(img, x, y) & key_mask;
            auto it = std::find_if(counts.begin(), counts.end(), [&](const auto &c) { return c.first == key; });
            if (it == counts.end())
                counts.emplace_back(key, 1);
            else
                ++it->second;
            ++samples;
        }
    }
    if (samples == 0)
        return false;
    auto dom = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > dom->second)
            dom = it;
    const QRgb key = dom->first;
    if (key == 0x101010 || dom->second < 0.6 * samples)
        return false;

    const int box = static_cast<int>(key & 0xFF);
    int strip = 0, same = 0;
    for (int x : {left + 4, left + 6, left + 8, left + 10}) {
        if (x < 0 || x >= w)
            continue;
        for (int y = top + 8; y < bottom - 8; y += 3) {
            if (y < 0 || y >= h)
                continue;
            ++strip;
            if (static_cast<int>(px(img, x, y) & 0xF0) == box)
                ++same;
        }
    }
    if (strip > 0 && same > 0.5 * strip && box == static_cast<int>((key >> 8) & 0xFF))
        return false;

    int area = 0, dominant = 0;
    for (int y = top + 8; y < bottom - 8; y += 4) {
        if (y < 0 || y >= h)
            continue;
        for (int x = left + 100; x < std::min(right - 8, w); x += 4) {
            if (x < 0)
                continue;
            ++area;
            if ((px(img, x, y) & key_mask) == key)
                ++dominant;
        }
    }
    return area == 0 || dominant < 0.4 * area;
}

DeckMap find_small_decks(const QImage &img, int y_end) {
    const int w = img.width(), h = img.height();
    struct Found {
        int x, y, height, top, bottom, width;
    };
    struct Where {
        int top, bottom, width;
    };
    DeckMap decks;
    std::vector<std::pair<char, Where>> where;
    std::vector<int> unsure;
    const std::array<std::pair<int, QByteArray>, 2> columns{
        {{static_cast<int>(std::floor(0.17 * w)), "AC"}, {static_cast<int>(std::floor(0.77 * w)), "BD"}}};
    auto width_ok = [&](int span) { return 300 < span && span < 0.6 * w; };

    for (const auto &[x, initial] : columns) {
        QByteArray letters = initial;
        std::vector<Found> found;
        std::vector<int> others;
        std::vector<int> lines;
        for (int y = 3; y < std::min(y_end, h - 3); ++y)
            if (is_line(img, x, y))
                lines.push_back(y);

        std::size_t i = 0;
        while (i < lines.size()) {
            const int a = lines[i];
            std::vector<std::size_t> cands;
            for (std::size_t j = i + 1; j < lines.size(); ++j)
                if (lines[j] - a > 40)
                    cands.push_back(j);
            if (!cands.empty() && lines[cands.front()] - a > 260) {
                const int dist = lines[cands.front()] - a;
                if (found.empty() && others.empty() && dist < 600 && !letters.isEmpty())
                    letters.remove(0, 1);
                i = cands.front();
                continue;
            }
            std::optional<std::size_t> confirmed;
            for (std::size_t j : cands) {
                const int b = lines[j];
                if (b - a > 260)
                    break;
                const int top = a + 1, bottom = b - 1;
                const int l = side(img, x, top, bottom, -1), r = side(img, x, top, bottom, 1);
                if (width_ok(r - l) && play_box(img, l, top, bottom, r)) {
                    found.push_back({l + (r - l) * 45 / 100, (top + bottom) / 2, bottom - top, top, bottom, r - l});
                    confirmed = j;
                    break;
                }
            }
            if (confirmed) {
                i = *confirmed;
                continue;
            }
            if (!cands.empty() && found.empty()) {
                const int top = a + 1, bottom = lines[cands.front()] - 1;
                const int l = side(img, x, top, bottom, -1), r = side(img, x, top, bottom, 1);
                if (width_ok(r - l))
                    others.push_back(bottom - top);
            }
            ++i;
        }

        const bool doubt = found.size() > 2 || std::any_of(others.begin(), others.end(), [&](int hgt) {
                               return std::any_of(found.begin(), found.end(),
                                                  [&](const Found &f) { return std::abs(hgt - f.height) <= 6; });
                           });
        if (doubt) {
            qCWarning(lcVelmora, "small decks: unsure in column %d (%d found) — not loading there", x,
                      int(found.size()));
            unsure.push_back(x);
            continue;
        }
        for (std::size_t k = 0; k < found.size() && k < std::size_t(letters.size()); ++k) {
            decks.set(letters[k], {found[k].x, found[k].y});
            where.emplace_back(letters[k], Where{found[k].top, found[k].bottom, found[k].width});
        }
    }

    struct Twin {
        char known, missing;
        int column;
    };
    const Twin twins[] = {{'B', 'A', columns[0].first},
                          {'A', 'B', columns[1].first},
                          {'D', 'C', columns[0].first},
                          {'C', 'D', columns[1].first}};
    for (const Twin &t : twins) {
        auto it = std::find_if(where.begin(), where.end(), [&](const auto &e) { return e.first == t.known; });
        if (it == where.end() || decks.contains(t.missing) ||
            std::find(unsure.begin(), unsure.end(), t.column) != unsure.end())
            continue;
        const Where &k = it->second;
        const int l = side(img, t.column, k.top, k.bottom, -1), r = side(img, t.column, k.top, k.bottom, 1);
        if (std::abs((r - l) - k.width) <= std::max(12.0, 0.03 * k.width) && play_box(img, l, k.top, k.bottom, r)) {
            const Point p{l + (r - l) * 45 / 100, (k.top + k.bottom) / 2};
            decks.set(t.missing, p);
            qCInfo(lcVelmora, "small decks: %c found by its twin %c at (%d, %d)", t.missing, t.known, p.x, p.y);
        }
    }
    return decks;
}

} // namespace velmora::screen
