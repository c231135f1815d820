#include "screen/virtualdj/virtualdj_layout.h"

#include "screen/viewlog.h"
#include "screen/virtualdj/virtualdj_words.h"
#include "screen/word_match.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace velmora::screen {

namespace {

// A word's side: "A" when its centre lies left of the middle, else "B".
char side_of(int x, int w, int width) { return x + w / 2.0 < width / 2.0 ? 'A' : 'B'; }

int even(double v) { return static_cast<int>(std::nearbyint(v)); }

QString letters_text(const DeckMap &m) {
    QStringList parts;
    for (const QChar c : m.letters())
        parts << QStringLiteral("'%1'").arg(c);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString at_text(Point p) { return QStringLiteral("(%1, %2)").arg(p.x).arg(p.y); }

// A fill (a tab's, a deck panel's): every channel within this of the colour it starts from. Skins
// draw them flat, and tabs stand beside fills only a few levels apart (a near-black tab on a
// near-black ground), so little more than the rounding of a blended edge.
constexpr int FILL_TOLERANCE = 2;
// A tab's fill holds at most this many pixels (the largest tab of a 2560-pixel window is a third of
// it), and it is at least this wide or high across.
constexpr int TAB_MAX_FILL = 60000;
constexpr int TAB_MIN_ACROSS = 12;
// An upright tab is at least this many times as high as wide (Starter's 58 x 21 units, the PRO
// layout's small decks' 67 x 25); a tab across a deck's top at least three times as wide as high,
// over no more than the width of two decks side by side.
constexpr double TAB_UPRIGHT = 2.2;
constexpr double TAB_ACROSS_MOST = 0.3;
// Two anchors whose points lie closer than these shares of the picture are one deck's (its CUE
// and its SYNC measure the same jog).
constexpr double SAME_DECK_X = 0.1, SAME_DECK_Y = 0.1;

// The picture's pixels as 32-bit words, with a scratch mark per pixel for the fills.
class Fills {
public:
    explicit Fills(const QImage &img)
        : m_img(img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32
                    ? img
                    : img.convertToFormat(QImage::Format_RGB32)),
          key(img.cacheKey()), w(m_img.width()), h(m_img.height()), m_mark(std::size_t(w) * std::size_t(h), 0),
          m_spent(std::size_t(w) * std::size_t(h), 0) {}

    QRgb at(int x, int y) const { return reinterpret_cast<const QRgb *>(m_img.constScanLine(y))[x]; }
    // Whether two colours are one fill's.
    static bool close(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= FILL_TOLERANCE && std::abs(qGreen(a) - qGreen(b)) <= FILL_TOLERANCE &&
               std::abs(qBlue(a) - qBlue(b)) <= FILL_TOLERANCE;
    }
    bool alike(int x0, int y0, int x1, int y1) const { return close(at(x0, y0), at(x1, y1)); }

    // The bounding box of the pixels of `seed`'s colour joined to it, and how many they are;
    // none when they pass `cap` or reach beyond `bounds` (when given), or at once for a seed where
    // such a fill went before in this scan.
    std::optional<std::pair<QRect, int>> fill(QPoint seed, int cap, const QRect &bounds = {}) {
        if (!m_img.rect().contains(seed) || spent(seed))
            return std::nullopt;
        ++m_round;
        if (m_round == 0) { // the marks wrapped round: start them again
            std::fill(m_mark.begin(), m_mark.end(), 0);
            m_done.clear();
            m_round = 1;
        }
        const QRgb c = at(seed.x(), seed.y());
        const int cr = qRed(c), cg = qGreen(c), cb = qBlue(c);
        const auto *pixels = reinterpret_cast<const QRgb *>(m_img.constBits());
        const std::size_t stride = std::size_t(m_img.bytesPerLine()) / sizeof(QRgb);
        auto like = [&](int x, int y) {
            const QRgb v = pixels[std::size_t(y) * stride + std::size_t(x)];
            return v == c || (std::abs(qRed(v) - cr) <= FILL_TOLERANCE && std::abs(qGreen(v) - cg) <= FILL_TOLERANCE &&
                              std::abs(qBlue(v) - cb) <= FILL_TOLERANCE);
        };
        const bool bounded = !bounds.isNull();
        const int bl = bounds.left(), br = bounds.right(), bt = bounds.top(), bb = bounds.bottom();
        // Breadth first: what a fill too large went through is all round its seed, so the seeds
        // near it find it spent.
        m_queue.assign(1, seed);
        m_mark[index(seed.x(), seed.y())] = m_round;
        int n = 0, x0 = seed.x(), x1 = seed.x(), y0 = seed.y(), y1 = seed.y();
        // No tab there: no seed there needs another fill in this scan.
        auto give_up = [&] {
            for (const QPoint &v : m_queue)
                m_spent[index(v.x(), v.y())] = m_scan;
            return std::nullopt;
        };
        for (std::size_t head = 0; head < m_queue.size(); ++head) {
            const QPoint q = m_queue[head];
            if (++n > cap)
                return give_up();
            const int qx = q.x(), qy = q.y();
            x0 = std::min(x0, qx), x1 = std::max(x1, qx), y0 = std::min(y0, qy), y1 = std::max(y1, qy);
            const int next[4][2] = {{qx + 1, qy}, {qx - 1, qy}, {qx, qy + 1}, {qx, qy - 1}};
            for (const auto &o : next) {
                const int ox = o[0], oy = o[1];
                if (ox < 0 || oy < 0 || ox >= w || oy >= h)
                    continue;
                quint16 &mark = m_mark[index(ox, oy)];
                if (mark == m_round || !like(ox, oy))
                    continue;
                if (bounded && (ox < bl || ox > br || oy < bt || oy > bb))
                    return give_up();
                mark = m_round;
                m_queue.emplace_back(ox, oy);
            }
        }
        const QRect box(QPoint(x0, y0), QPoint(x1, y1));
        if (!bounded)
            m_done.push_back({m_round, c, box, n});
        return std::pair{box, n};
    }

    // The same, for a caller that asks nothing more of the fill (ink does not follow): a seed of
    // the same colour inside a fill made before, without bounds, gives that fill's region again,
    // which a fill from it would go over pixel for pixel.
    std::optional<std::pair<QRect, int>> region(QPoint seed, int cap) {
        if (!m_img.rect().contains(seed) || spent(seed))
            return std::nullopt;
        const quint16 round = m_mark[index(seed.x(), seed.y())];
        const QRgb c = at(seed.x(), seed.y());
        for (const Done &d : m_done)
            if (d.round == round && d.colour == c && d.n <= cap)
                return std::pair{d.box, d.n};
        return fill(seed, cap);
    }

    // Whether a fill that gave up went through the point in this scan.
    bool spent(QPoint p) const { return m_spent[index(p.x(), p.y())] == m_scan; }
    // A scan of other seeds, for tabs of another kind: what gave up before may fit them.
    void new_scan() {
        if (++m_scan == 0) {
            std::fill(m_spent.begin(), m_spent.end(), 0);
            m_scan = 1;
        }
    }

    // The box of the pixels inside `box` that the last fill left out: what stands on the fill. The
    // pixels a `rim` wide along its sides do not count: a fill with rounded corners leaves its
    // corners out, and they stand on nothing.
    std::optional<QRect> ink(const QRect &box, int rim = 0) const {
        QRect out;
        for (int y = box.top() + rim; y <= box.bottom() - rim; ++y)
            for (int x = box.left() + rim; x <= box.right() - rim; ++x)
                if (m_mark[index(x, y)] != m_round)
                    out |= QRect(x, y, 1, 1);
        return out.isEmpty() ? std::nullopt : std::optional<QRect>(out);
    }

private:
    std::size_t index(int x, int y) const { return std::size_t(y) * std::size_t(w) + std::size_t(x); }
    QImage m_img;

public:
    const qint64 key; // the picture's
    const int w, h;

private:
    std::vector<quint16> m_mark;
    std::vector<quint16> m_spent;
    std::vector<QPoint> m_queue;
    // The fills made without bounds, by their round, with the colour of their seed.
    struct Done {
        quint16 round;
        QRgb colour;
        QRect box;
        int n;
    };
    std::vector<Done> m_done;
    quint16 m_round = 0, m_scan = 1;

public:
    // The upright strips at the picture's edges (see edge_strips), once found: they depend on the
    // picture alone.
    std::optional<std::vector<std::vector<VdjTab>>> edges;
};

// Whether a fill with the character in it is a deck's tab: solid, long and narrow, the character
// filling a good part of its narrow side; upright at the window's left or right edge, or across a
// deck's width under the window's top, no wider than two decks side by side.
std::optional<VdjTab> tab_of(const QRect &box, int n, const QRect &glyph, int width) {
    const int gh = glyph.height();
    const double area = double(box.width()) * box.height() - double(glyph.width()) * gh;
    if (area <= 0 || n < 0.7 * area || std::min(box.width(), box.height()) < TAB_MIN_ACROSS)
        return std::nullopt;
    const bool edge = box.left() <= 0.03 * width || box.right() >= 0.97 * width;
    if (box.height() >= TAB_UPRIGHT * box.width() && box.width() <= 3.5 * gh && gh >= 0.3 * box.width() && edge)
        return VdjTab{box, glyph, true, {}};
    if (box.width() >= 3 * box.height() && box.height() <= 3 * gh && gh >= 0.3 * box.height() &&
        box.width() >= 0.1 * width && box.width() <= TAB_ACROSS_MOST * width && box.top() > 0)
        return VdjTab{box, glyph, false, {}};
    return std::nullopt;
}

// Whether the fill round a character holds it with room to spare: a seed inside the character (a
// misread box cuts it) fills a counter of a letter, or the character's own strokes.
bool holds(const QRect &box, const QRect &glyph) {
    return box.adjusted(-2, -2, 2, 2).contains(glyph) && box.width() > glyph.width() + 4 &&
           box.height() > glyph.height() + 4;
}

// The rim of a tab's fill its rounded corners may take.
int corners_of(const QRect &box) { return std::max(2, std::min(box.width(), box.height()) / 8); }

// The character standing on a fill that holds it: its ink, as high as a letter and no wider than
// two, clear of the fill's corners.
std::optional<QRect> character_in(const Fills &fills, const QRect &box) {
    const std::optional<QRect> ink = fills.ink(box, corners_of(box));
    if (!ink || ink->height() < 6 || ink->width() > 2 * ink->height() || !holds(box, *ink))
        return std::nullopt;
    return ink;
}

// Whether the last fill, of `n` pixels in `box`, is a strip with nothing on it: a tab whose
// character does not show.
bool bare(const Fills &fills, const QRect &box, int n) {
    return !fills.ink(box, corners_of(box)) && n >= 0.9 * box.width() * box.height();
}

// Each region of one colour that one of the seeds lies in, filled once: a seed inside one of the
// boxes `tried`, or inside the box of a region of its colour filled before, or in one too large,
// starts none. Another colour inside a region's box is filled on its own: the fill inside a tab's
// outline, whose ring's box holds it. `region` is told each one's box and pixel count, with its
// fill still the last.
template <typename Region>
void fill_regions(Fills &fills, const std::vector<QPoint> &seeds, int cap, const QRect &bounds,
                  const std::vector<QRect> &tried, Region region) {
    fills.new_scan();
    std::vector<std::pair<QRect, QRgb>> filled_before;
    for (const QPoint &seed : seeds) {
        if (std::any_of(tried.begin(), tried.end(), [&](const QRect &r) { return r.contains(seed); }))
            continue;
        if (!QRect(0, 0, fills.w, fills.h).contains(seed))
            continue;
        const QRgb c = fills.at(seed.x(), seed.y());
        if (std::any_of(filled_before.begin(), filled_before.end(),
                        [&](const auto &f) { return f.first.contains(seed) && Fills::close(f.second, c); }))
            continue;
        if (const auto filled = fills.fill(seed, cap, bounds)) {
            filled_before.emplace_back(filled->first, c);
            region(filled->first, filled->second);
        }
    }
}

// The tab around a character read in the window, when the fill beside it is one: a tab holds its
// character and nothing else (a bar holding a word, icons or a waveform beside a lone character
// is no tab).
std::optional<VdjTab> tab_around(Fills &fills, const QRect &glyph) {
    const QPoint c = glyph.center();
    const QPoint seeds[] = {
        {glyph.left() - 3, c.y()}, {glyph.right() + 3, c.y()}, {c.x(), glyph.top() - 3}, {c.x(), glyph.bottom() + 3}};
    for (const QPoint &seed : seeds) {
        const auto filled = fills.fill(seed, TAB_MAX_FILL);
        if (!filled || !holds(filled->first, glyph))
            continue;
        // The character as it stands on the fill: the reading's box may cut it (a 4 read as l).
        const std::optional<QRect> ink = character_in(fills, filled->first);
        return ink && ink->intersects(glyph) ? tab_of(filled->first, filled->second, *ink, fills.w) : std::nullopt;
    }
    return std::nullopt;
}

// The tabs beside those found whose characters the window's reading missed: a deck's tabs are
// alike, so the others lie along the same edge of the window, or the other edge (upright ones),
// or along the same row (those across the decks' tops), as wide or as high (within a sixth: a big
// deck's outlined tab and a small deck's plain one). Their characters are the ink inside them; an
// upright one with no ink at all is a tab whose letter does not show.
std::vector<VdjTab> sibling_tabs(Fills &fills, const std::vector<VdjTab> &found) {
    const int W = fills.w, H = fills.h;
    // The bands to look along, each once: the columns of an upright tab and the mirrored ones at
    // the other edge, the rows of a tab across a deck. A tab there keeps the band (its width, or
    // its height), give or take a few pixels; the seeds run along the band's middle. Bands a few
    // pixels apart are looked along each (a big deck's outlined tab and a small deck's plain one).
    struct Band {
        bool upright;
        int lo, hi;
    };
    std::vector<Band> bands;
    auto add = [&](bool upright, int lo, int hi) {
        if (std::none_of(bands.begin(), bands.end(), [&](const Band &b) {
                return b.upright == upright && std::abs(b.lo - lo) <= 1 && std::abs(b.hi - hi) <= 1;
            }))
            bands.push_back({upright, lo, hi});
    };
    for (const VdjTab &t : found) {
        if (t.upright) {
            add(true, t.box.left(), t.box.right());
            add(true, W - 1 - t.box.right(), W - 1 - t.box.left());
        } else {
            add(false, t.box.top(), t.box.bottom());
        }
    }
    std::vector<VdjTab> more;
    for (const Band &band : bands) {
        // A fill another band passed over as too wide or narrow for it may fit this one.
        std::vector<QRect> tried;
        for (const VdjTab &t : found)
            tried.push_back(t.box.adjusted(-2, -2, 2, 2));
        for (const VdjTab &t : more)
            tried.push_back(t.box.adjusted(-2, -2, 2, 2));
        const int size = band.hi - band.lo + 1, mid = (band.lo + band.hi) / 2;
        std::vector<QPoint> seeds;
        for (int k = 0; k < (band.upright ? H : W); k += 6)
            seeds.push_back(band.upright ? QPoint(mid, k) : QPoint(k, mid));
        const QRect bounds = band.upright ? QRect(band.lo - 3, 0, size + 6, H) : QRect(0, band.lo - 3, W, size + 6);
        fill_regions(fills, seeds, (size + 6) * (band.upright ? H : W), bounds, tried, [&](const QRect &box, int n) {
            if (std::abs((band.upright ? box.width() : box.height()) - size) > std::max(3, size / 6))
                return;
            if (const std::optional<QRect> ink = character_in(fills, box)) {
                if (std::optional<VdjTab> sibling = tab_of(box, n, *ink, W);
                    sibling && sibling->upright == band.upright)
                    more.push_back(*sibling);
            } else if (band.upright && bare(fills, box, n) && box.height() >= TAB_UPRIGHT * box.width() &&
                       (box.left() <= 0.03 * W || box.right() >= 0.97 * W)) {
                // A tab like its neighbours whose character does not show: its deck is there,
                // unlettered.
                more.push_back(VdjTab{box, QRect(), true, {}});
            }
        });
    }
    return more;
}

// The rows a deck beside an upright tab takes: from the tab's top down to the next tab on the same
// edge (the deck under it), or to the picture's end. A tab may run along its deck's whole side or
// only by its top (its title row, its overview strip).
std::pair<int, int> rows_of(const VdjTab &t, const std::vector<VdjTab> &tabs, int width, int height) {
    const bool left = t.box.center().x() < width / 2;
    int end = height;
    for (const VdjTab &o : tabs)
        if (&o != &t && o.upright && (o.box.center().x() < width / 2) == left && o.box.top() > t.box.top())
            end = std::min(end, o.box.top());
    return {t.box.top(), end};
}

// Whether the anchor is the tab's deck's: its label and its point lie in the deck's rows beside an
// upright tab, on the window's inner side of it and in its half; under a tab across a deck's top,
// with no other such tab between them.
bool carries(const VdjTab &t, const VdjAnchor &a, const std::vector<VdjTab> &tabs, int width, int height) {
    const QPoint l = a.label.center();
    if (t.upright) {
        const bool left = t.box.center().x() < width / 2;
        // Plain variables: clang before 16 refuses a lambda's capture of a structured binding.
        const std::pair<int, int> rows = rows_of(t, tabs, width, height);
        const int top = rows.first, end = rows.second;
        auto beside = [&](int x, int y) {
            return top <= y && y < end &&
                   (left ? x > t.box.right() && x < width / 2 : x < t.box.left() && x >= width / 2);
        };
        return beside(l.x(), l.y()) && beside(a.p.x, a.p.y);
    }
    auto under = [&](int x, int y) {
        if (x < t.box.left() || x > t.box.right() || y <= t.box.bottom())
            return false;
        return std::none_of(tabs.begin(), tabs.end(), [&](const VdjTab &o) {
            return &o != &t && !o.upright && o.box.left() <= x && x <= o.box.right() && o.box.top() > t.box.bottom() &&
                   o.box.top() < y;
        });
    };
    return under(l.x(), l.y()) && under(a.p.x, a.p.y);
}

// A drop point on the tab's deck when no anchor of it was read (a lit CUE, a small deck): beside
// an upright tab level with its middle, a tenth of the window's width in; under a tab across the
// top.
Point tab_point(const VdjTab &t, int width) {
    if (t.upright) {
        const int in = std::clamp(width / 10, 40, 240);
        const bool left = t.box.center().x() < width / 2;
        return {left ? t.box.right() + in : t.box.left() - in, t.box.center().y()};
    }
    return {t.box.center().x(), t.box.bottom() + std::clamp(3 * t.box.height(), 40, 120)};
}

// The part of a deck that a tab of it shows to be the deck's, from the tab (and the outline a fill
// may have round it, and the gap between tab and deck) to the point `p` the tab gave: the rows of the middle half of an
// upright tab (a tab along a deck's whole side reaches past its transport row), or the columns of the middle half of a
// tab across its top, from under the tab down to the point.
Rect tab_area(const VdjTab &t, Point p) {
    const int frame = std::max(3, std::min(t.box.width(), t.box.height()) / 4);
    if (t.upright) {
        const int quarter = t.box.height() / 4;
        const int top = t.box.center().y() - quarter, bottom = t.box.center().y() + quarter;
        return p.x > t.box.right() ? Rect{t.box.right() + 1 + frame, top, p.x, bottom}
                                   : Rect{p.x, top, t.box.left() - 1 - frame, bottom};
    }
    const int quarter = t.box.width() / 4;
    return {t.box.center().x() - quarter, t.box.bottom() + 1 + frame, t.box.center().x() + quarter, p.y};
}

// The panel a deck stands on, from its anchor: the fill of one colour round the anchor's button
// (just over its label, or over the button the label stands on) that holds the label and the
// point the anchor gives, a panel's worth of it (`box`). The deck takes drops from the panel's top
// down to a little above the button, across the panel's width (`area`). None where no such fill
// is seen.
struct Panel {
    QRect box;
    Rect area;
};
std::optional<Panel> panel_of(Fills &fills, const VdjAnchor &a) {
    const int W = fills.w, H = fills.h;
    const QRect label = a.label;
    const int x = label.center().x();
    if (x < 0 || x >= W || label.top() < 3 || a.p.y < 0 || a.p.y >= H || a.p.x < 0 || a.p.x >= W)
        return std::nullopt;
    // Up from the label: the button it stands on (or the panel itself), then what lies over it.
    const int under = label.top() - 2;
    int over = under;
    while (over > 0 && fills.alike(x, over, x, under))
        --over;
    const int margin = std::max(6, 2 * label.height());
    fills.new_scan();
    for (const int y : {under, over}) {
        const auto filled = fills.region({x, y}, W * H / 4);
        if (!filled)
            continue;
        const QRect &box = filled->first;
        const bool panel = box.contains(label) && box.contains(a.p.x, a.p.y) &&
                           filled->second >= 0.25 * double(box.width()) * box.height() &&
                           box.height() >= 2 * (label.top() - a.p.y);
        if (!panel)
            continue;
        // The rows just over the button may still be its frame, or the gap above the deck's row
        // of buttons: a margin above it stays out.
        const int bottom = (y == under ? label.top() : over) - margin;
        if (bottom <= box.top() || bottom < a.p.y)
            return std::nullopt;
        return Panel{box, Rect{box.left() + 1, box.top() + 1, box.right() - 1, bottom}};
    }
    return std::nullopt;
}

std::optional<Rect> panel_area(Fills &fills, const VdjAnchor &a) {
    const std::optional<Panel> panel = panel_of(fills, a);
    return panel ? std::optional<Rect>(panel->area) : std::nullopt;
}

// The decks the tabs name. A deck is told where its tab's label was read alike twice and no other
// deck's tab carries the same (window_labels), at the point of its anchor in its rows, or beside
// its tab where none was read. Every other deck seen, by a tab or by an anchor under no tab, is said
// to be there unlettered, and withholds no other.
FoundDecks decks_by_tabs(Fills &fills, const QImage &img, std::vector<VdjTab> tabs,
                         const std::vector<VdjAnchor> &anchors, const ReadMore &more) {
    const int W = img.width(), H = img.height();
    std::vector<QRect> parts;
    std::vector<LabelReadings> readings;
    for (const VdjTab &t : tabs) {
        const int pad = std::max(3, t.glyph.height() / 2);
        parts.push_back(t.glyph.isNull() ? QRect() : t.glyph.adjusted(-pad, -pad, pad, pad).intersected(t.box));
        readings.push_back(t.readings);
    }
    // The window's reading of a lone character, among all its words, misreads it now and then (a 1
    // as 4): a tab names its deck only once read again on its own as well, two readings agreeing.
    // Where the window's reading and the label's own disagree, the label is read on its own once
    // more, and those two readings decide.
    std::vector<LabelReadings> again(tabs.size());
    read_labels_again(img, parts, more, again);
    // The labels disputed are read again among the others (a lone character reads badly), whose
    // own readings, settled, stay as they are.
    std::vector<bool> disputed(tabs.size(), false);
    std::vector<LabelReadings> twice = again;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        LabelReadings both = readings[i];
        both.insert(both.end(), again[i].begin(), again[i].end());
        disputed[i] = !again[i].empty() && (contradicted(both) || !agreed(both));
        if (disputed[i])
            twice[i].clear();
    }
    if (std::find(disputed.begin(), disputed.end(), true) != disputed.end())
        read_labels_again(img, parts, more, twice);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (again[i].empty())
            readings[i] = {std::nullopt};
        else if (!disputed[i])
            readings[i].insert(readings[i].end(), again[i].begin(), again[i].end());
        else {
            readings[i] = again[i];
            readings[i].insert(readings[i].end(), twice[i].begin(), twice[i].end());
            if (twice[i].empty())
                readings[i].push_back(std::nullopt);
        }
    }
    const std::vector<std::optional<char>> labels = window_labels(readings);
    FoundDecks out;
    QStringList unread;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const VdjTab &t = tabs[i];
        if (!labels[i]) {
            const QPoint at = (t.glyph.isNull() ? t.box : t.glyph).center();
            unread << at_text({at.x(), at.y()});
            continue;
        }
        const VdjAnchor *anchor = nullptr;
        for (const VdjAnchor &a : anchors) // top-most first
            if (carries(t, a, tabs, W, H) && img.rect().contains(a.p.x, a.p.y)) {
                anchor = &a;
                break;
            }
        const Point q = anchor ? anchor->p : tab_point(t, W);
        if (!img.rect().contains(q.x, q.y))
            continue;
        out.decks.set(*labels[i], q);
        if (const std::optional<Rect> area = anchor ? panel_area(fills, *anchor) : tab_area(t, q))
            out.decks.set_area(*labels[i], *area);
    }
    // A deck's anchor under no tab: a deck whose tab went unseen.
    QStringList loose;
    for (const VdjAnchor &a : anchors) {
        const QPoint l = a.label.center();
        const bool under_some = std::any_of(tabs.begin(), tabs.end(), [&](const VdjTab &t) {
            if (!t.upright)
                return t.box.left() <= l.x() && l.x() <= t.box.right() && l.y() > t.box.bottom();
            const std::pair<int, int> rows = rows_of(t, tabs, W, H);
            return rows.first <= l.y() && l.y() < rows.second && (t.box.center().x() < W / 2) == (l.x() < W / 2);
        });
        if (!under_some && a.p.y >= 0 && a.p.y < H)
            loose << at_text({l.x(), l.y()});
    }
    QStringList why;
    if (!unread.isEmpty())
        why << QStringLiteral("the labels of the deck tabs at %1 could not be read alike twice (readings: %2)")
                   .arg(unread.join(QStringLiteral(", ")), labels_text(labels));
    if (!loose.isEmpty())
        why << QStringLiteral("the decks of the labels at %1 stand under no tab that was found")
                   .arg(loose.join(QStringLiteral(", ")));
    if (!why.isEmpty())
        out.unsure = why.join(QStringLiteral("; "));
    if (more) // not for the part of the window read first, which reads nothing again
        qCInfo(lcVelmora, "virtualdj: %d deck tabs, labels %s, decks %s", int(tabs.size()),
               qUtf8Printable(labels_text(labels)), qUtf8Printable(out.decks.to_string()));
    return out;
}

// One deck the anchors of a half show: its anchors, first the one it is measured from, and the
// panel that anchor stands on where one is seen.
struct HalfDeck {
    std::vector<VdjAnchor> anchors;
    std::optional<Panel> panel;
};

// Whether a panel is one deck's on the anchor's half: a deck of a two-deck window keeps to its half
// (the window's ground or a list reaching across both is no deck's panel).
bool on_half(const Panel &panel, const VdjAnchor &a, int width) {
    return panel.box.width() <= 0.55 * width && side_of(panel.box.left(), panel.box.width(), width) == a.side;
}

// The decks the anchors show on each half, a deck a panel: anchors whose points lie close (a deck's
// CUE and its SYNC measure the same jog), or one of whose points lies on the panel the other stands
// on (a deck's jog, its play button and its title row are one deck's), are one deck. Each deck is
// measured from its first anchor standing on a panel of its own, else from its first.
std::vector<std::vector<HalfDeck>> decks_per_half(Fills &fills, const std::vector<VdjAnchor> &anchors) {
    const int W = fills.w, H = fills.h;
    std::vector<std::vector<HalfDeck>> halves(2);
    for (const VdjAnchor &a : anchors) {
        std::optional<Panel> panel = panel_of(fills, a);
        if (panel && !on_half(*panel, a, W))
            panel.reset();
        std::vector<HalfDeck> &half = halves[a.side == 'A' ? 0 : 1];
        const auto same = std::find_if(half.begin(), half.end(), [&](const HalfDeck &d) {
            return std::any_of(d.anchors.begin(), d.anchors.end(), [&](const VdjAnchor &o) {
                const bool near =
                    std::abs(o.p.x - a.p.x) <= SAME_DECK_X * W && std::abs(o.p.y - a.p.y) <= SAME_DECK_Y * H;
                return near || (d.panel && d.panel->box.contains(a.p.x, a.p.y)) ||
                       (panel && panel->box.contains(o.p.x, o.p.y));
            });
        });
        if (same == half.end()) {
            half.push_back({{a}, panel});
        } else if (panel && !same->panel) { // the deck's own anchor: the deck is measured from it
            same->anchors.insert(same->anchors.begin(), a);
            same->panel = panel;
        } else {
            same->anchors.push_back(a);
        }
    }
    return halves;
}

} // namespace

QRect reread_part(const DeckMap &found, int width, int height) {
    const int margin = width / 10, mid = width / 2;
    const int left = found.contains('A') ? mid - margin : 0;
    const int right = found.contains('B') ? mid + margin : width;
    const int top = std::max(0, static_cast<int>(0.12 * height) - 8);
    const int bottom = static_cast<int>(height * 0.65);
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

std::vector<VdjAnchor> vdj_anchors(const Words &words, int width, int height) {
    struct Mark {
        QString text;
        QRect box;
        char side;
    };
    std::vector<Mark> marks;
    // A label may come in pieces ("I" "N"); each piece and each run of them is tried.
    for (const WordBox &w : with_joined_pieces(words)) {
        for (const QLatin1StringView label :
             {VIRTUALDJ_ENGLISH.cue, VIRTUALDJ_ENGLISH.sync, VIRTUALDJ_ENGLISH.in, VIRTUALDJ_ENGLISH.out})
            if (reads_as(w.text, label, LetterCase::Fold) && w.y > 0.12 * height && w.width > 4) {
                marks.push_back({QString(label), QRect(w.x, w.y, w.width, w.height), side_of(w.x, w.width, width)});
                break;
            }
    }
    std::vector<VdjAnchor> out;
    for (const Mark &m : marks) {
        const int x = m.box.x(), y = m.box.y(), w = m.box.width();
        if (m.text == VIRTUALDJ_ENGLISH.cue) {
            out.push_back({m.box, {even(x + 3.4 * w), even(y - 4.6 * w)}, m.side});
        } else if (m.text == VIRTUALDJ_ENGLISH.sync) {
            const bool confirmed = std::any_of(marks.begin(), marks.end(), [&](const Mark &o) {
                return o.text != VIRTUALDJ_ENGLISH.sync && std::abs(o.box.y() - y) <= 5 && o.side == m.side;
            });
            if (confirmed)
                out.push_back({m.box, {even(x - 1.77 * w), even(y - 3.63 * w)}, m.side});
        }
    }
    std::sort(out.begin(), out.end(), [](const VdjAnchor &a, const VdjAnchor &b) {
        return std::make_tuple(a.label.y(), a.side, a.p.x, a.p.y) < std::make_tuple(b.label.y(), b.side, b.p.x, b.p.y);
    });
    return out;
}

DeckMap find_vdj_decks(const Words &words, int width, int height) {
    DeckMap out;
    for (const VdjAnchor &a : vdj_anchors(words, width, height))
        if (!out.contains(a.side))
            out.set(a.side, a.p);
    return out;
}

namespace {

// The upright strips at the window's left and right edges (in that order), top-most first: solid
// fills a deck high, at most as wide as the edge zone, each with a character inside (`glyph`) or
// nothing at all. A deck's tab whose letter does not show, or was painted over, is such a strip.
const std::vector<std::vector<VdjTab>> &edge_strips(Fills &fills) {
    if (fills.edges)
        return *fills.edges;
    const int W = fills.w, H = fills.h;
    const int zone = std::max(12, int(0.035 * W));
    std::vector<std::vector<VdjTab>> out(2);
    for (const bool left : {true, false}) {
        std::vector<QPoint> seeds;
        for (int dx = 2; dx < zone; dx += 8)
            for (int y = 0; y < H; y += 6)
                seeds.push_back({left ? dx : W - 1 - dx, y});
        std::vector<VdjTab> &strips = out[left ? 0 : 1];
        std::vector<QRect> tried;
        const QRect bounds = left ? QRect(0, 0, zone + 1, H) : QRect(W - 1 - zone, 0, zone + 1, H);
        fill_regions(fills, seeds, zone * H, bounds, tried, [&](const QRect &box, int n) {
            if (box.width() < 10 || box.width() > zone || box.height() < TAB_UPRIGHT * box.width() ||
                (left ? box.left() > zone : box.right() < W - 1 - zone))
                return;
            if (const std::optional<QRect> ink = character_in(fills, box)) {
                if (std::optional<VdjTab> tab = tab_of(box, n, *ink, W); tab && tab->upright)
                    strips.push_back(*tab);
            } else if (bare(fills, box, n)) {
                strips.push_back(VdjTab{box, QRect(), true, {}});
            }
        });
        std::sort(strips.begin(), strips.end(),
                  [](const VdjTab &a, const VdjTab &b) { return a.box.top() < b.box.top(); });
    }
    return fills.edges.emplace(std::move(out));
}

// Whether two strips on one edge are alike, one above the other: the tabs of two decks stacked on
// a half.
bool one_over_other(const VdjTab &a, const VdjTab &b) {
    return &a != &b && std::abs(a.box.width() - b.box.width()) <= 3 && b.box.top() > a.box.bottom();
}

// Upright tabs at the window's edges found by their fills alone, for a window whose reading read
// no character on them: the edge strips with their character, and those without one where another
// stands on the same edge as wide just above or below it (decks stacked on a half, each with its
// tab).
std::vector<VdjTab> edge_tabs(Fills &fills) {
    std::vector<VdjTab> out;
    for (const std::vector<VdjTab> &strips : edge_strips(fills)) {
        const bool stacked = std::any_of(strips.begin(), strips.end(), [&](const VdjTab &a) {
            return std::any_of(strips.begin(), strips.end(), [&](const VdjTab &b) {
                return one_over_other(a, b) && b.box.top() - a.box.bottom() <= 24;
            });
        });
        for (const VdjTab &t : strips)
            if (stacked || !t.glyph.isNull())
                out.push_back(t);
    }
    return out;
}

// A window's tabs all run one way: fills of the other way round a character (fewer of them) are
// something else.
void one_way(std::vector<VdjTab> &tabs) {
    const auto up = std::count_if(tabs.begin(), tabs.end(), [](const VdjTab &t) { return t.upright; });
    const auto across = std::ptrdiff_t(tabs.size()) - up;
    if (up != across)
        std::erase_if(tabs, [&](const VdjTab &t) { return t.upright != (up > across); });
}

// The deck tabs a window shows where none of their characters was read: a strip at its outer
// edge beside a deck of its half (level with the deck's rows, outside it towards the edge), and
// the strips alike above or below it on that edge (a small deck under or over a big one, each with
// its tab).
std::vector<VdjTab> unread_tabs(Fills &fills, const std::vector<std::vector<HalfDeck>> &halves) {
    std::vector<VdjTab> out;
    const std::vector<std::vector<VdjTab>> edges = edge_strips(fills);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const bool left = e == 0;
        const std::vector<VdjTab> &strips = edges[e];
        auto beside = [&](const VdjTab &t) {
            return std::any_of(halves[e].begin(), halves[e].end(), [&](const HalfDeck &d) {
                const VdjAnchor &a = d.anchors.front();
                const int top = d.panel ? d.panel->box.top() : std::min(a.p.y, a.label.top());
                const int bottom = d.panel ? d.panel->box.bottom() : a.label.bottom();
                const int inner = d.panel ? (left ? d.panel->box.left() : d.panel->box.right()) : a.p.x;
                const bool level = t.box.top() <= bottom && t.box.bottom() >= top;
                return level && (left ? inner > t.box.right() : inner < t.box.left());
            });
        };
        for (const VdjTab &t : strips) {
            const bool shown = beside(t) || std::any_of(strips.begin(), strips.end(), [&](const VdjTab &o) {
                                   return (one_over_other(t, o) || one_over_other(o, t)) && beside(o);
                               });
            if (shown)
                out.push_back(t);
        }
    }
    return out;
}

std::vector<VdjTab> tabs_of(Fills &fills, const Words &words, bool beside) {
    std::vector<VdjTab> tabs;
    std::vector<Words> in_tab;
    for (const WordBox &w : words) {
        const QString t = without_marks(w.text);
        if (t.isEmpty() || t.size() > 2 || w.height < 6 || w.width > 2 * w.height)
            continue;
        const QRect glyph(w.x, w.y, std::max(1, w.width), w.height);
        // A second piece of a character already placed in its tab reads into that tab.
        const auto known =
            std::find_if(tabs.begin(), tabs.end(), [&](const VdjTab &o) { return o.box.contains(glyph); });
        if (known != tabs.end()) {
            in_tab[std::size_t(known - tabs.begin())].push_back(w);
            continue;
        }
        if (std::optional<VdjTab> tab = tab_around(fills, glyph)) {
            tabs.push_back(*tab);
            in_tab.push_back({w});
        }
    }
    for (std::size_t i = 0; i < tabs.size(); ++i)
        tabs[i].readings.push_back(label_of(in_tab[i]));
    const bool upright = std::any_of(tabs.begin(), tabs.end(), [](const VdjTab &t) { return t.upright; });
    for (VdjTab &t : upright ? std::vector<VdjTab>{} : edge_tabs(fills))
        tabs.push_back(std::move(t));
    one_way(tabs);
    for (VdjTab &t : beside ? sibling_tabs(fills, tabs) : std::vector<VdjTab>{})
        tabs.push_back(std::move(t));
    one_way(tabs);
    for (VdjTab &t : tabs)
        if (t.readings.empty())
            t.readings.push_back(std::nullopt); // the window's reading read nothing there
    return tabs;
}

// The fills of the picture read last on this thread, kept from the reading of the part of a window
// read first (without `more`) for the reading of the whole window that follows in the same look:
// what they found of the picture (its panels, its edge strips) holds for it, and they start a new
// scan, so nothing the first reading spent counts. The whole window's reading lets them go.
thread_local std::unique_ptr<Fills> kept_fills;
struct FillsOfPicture {
    std::unique_ptr<Fills> fills;
    bool keep;
    FillsOfPicture(const QImage &img, bool keep) : fills(std::move(kept_fills)), keep(keep) {
        if (fills && fills->key == img.cacheKey() && fills->w == img.width() && fills->h == img.height())
            fills->new_scan();
        else
            fills = std::make_unique<Fills>(img);
    }
    ~FillsOfPicture() {
        if (keep)
            kept_fills = std::move(fills);
    }
    FillsOfPicture(const FillsOfPicture &) = delete;
    FillsOfPicture &operator=(const FillsOfPicture &) = delete;
};

} // namespace

std::vector<VdjTab> find_vdj_tabs(const QImage &img, const Words &words, bool beside) {
    Fills fills(img);
    return tabs_of(fills, words, beside);
}

FoundDecks vdj_decks(const QImage &img, const Words &words, const ReadMore &more, const std::vector<QRect> &off) {
    const int W = img.width(), H = img.height();
    const Words read = outside(words, off);
    std::vector<VdjAnchor> anchors = vdj_anchors(read, W, H);
    const FillsOfPicture of_picture(img, !more);
    Fills &fills = *of_picture.fills;
    if (std::vector<VdjTab> tabs = tabs_of(fills, read, bool(more)); !tabs.empty())
        return decks_by_tabs(fills, img, std::move(tabs), anchors, more);

    DeckMap decks = find_vdj_decks(read, W, H);
    if (!(decks.contains('A') && decks.contains('B')) && more) {
        const QRect part = reread_part(decks, W, H);
        for (const int k : {2, 3}) {
            const std::vector<VdjAnchor> again =
                vdj_anchors(outside(read_part_enlarged(img, part, k, more), off), W, H);
            DeckMap found;
            for (const VdjAnchor &a : again)
                if (!found.contains(a.side))
                    found.set(a.side, a.p);
            qCInfo(lcVelmora, "virtualdj: %dx look found %s (had %s)", k, qUtf8Printable(letters_text(found)),
                   qUtf8Printable(letters_text(decks)));
            for (const VdjAnchor &a : again)
                if (!decks.contains(a.side))
                    anchors.push_back(a);
            for (const auto &[letter, p] : found)
                if (!decks.contains(letter))
                    decks.set(letter, p);
            if (decks.contains('A') && decks.contains('B'))
                break;
        }
    }
    // Halves and heights letter the decks only where the window shows no more than one deck on
    // each half: two decks stacked or side by side on one half are four decks, lettered by their
    // tabs alone.
    const std::vector<std::vector<HalfDeck>> halves = decks_per_half(fills, anchors);
    if (halves[0].size() > 1 || halves[1].size() > 1) {
        QStringList at;
        for (const std::vector<HalfDeck> &half : halves)
            for (const HalfDeck &d : half)
                at << at_text(d.anchors.front().p);
        return {{},
                QStringLiteral("the window shows more decks than one on a half (at %1) and no deck labels were "
                               "found on them")
                    .arg(at.join(QStringLiteral(", ")))};
    }
    // A place letters a deck only in a window that draws no label for its decks: where tabs show
    // and none was read, a song for deck A would go to the big deck C of a four-deck layout.
    if (const std::vector<VdjTab> unread = unread_tabs(fills, halves); !unread.empty()) {
        QStringList at;
        for (const VdjTab &t : unread)
            at << at_text({t.box.center().x(), t.box.center().y()});
        return {{},
                QStringLiteral("the window shows deck tabs (at %1) whose labels could not be read; its decks are "
                               "not lettered by their places")
                    .arg(at.join(QStringLiteral(", ")))};
    }
    // Each deck at the point its anchor gives, reaching over the panel the anchor stands on.
    for (const std::vector<HalfDeck> &half : halves)
        for (const HalfDeck &d : half) {
            const VdjAnchor &a = d.anchors.front();
            decks.set(a.side, a.p);
            if (d.panel)
                decks.set_area(a.side, d.panel->area);
        }
    return {decks, std::nullopt};
}

std::optional<Point> find_vdj_automix(const Words &words) {
    // The header in capitals, whole, in pieces ("AUTOM" "X") or cut short ("AUTOM").
    const Words joined = with_joined_pieces(words);
    const WordBox *header = nullptr;
    for (const WordBox &w : joined)
        if (reads_as(w.text, VIRTUALDJ_ENGLISH.automix, LetterCase::Exact) && (!header || w.y < header->y))
            header = &w;
    if (!header)
        return std::nullopt;
    const int hx = header->x, hy = header->y;
    std::optional<int> tabs;
    for (const WordBox &w : words) {
        const bool tab = std::any_of(VIRTUALDJ_ENGLISH.tabs.begin(), VIRTUALDJ_ENGLISH.tabs.end(),
                                     [&](QLatin1StringView t) { return reads_as(w.text, t, LetterCase::Exact); });
        if (tab && w.y > hy + 100 && std::abs(w.x - hx) < 400)
            tabs = std::min(tabs.value_or(w.y), w.y);
    }
    return Point{hx + 150, tabs ? *tabs - 35 : hy + 300};
}

std::optional<Point> vdj_automix(const QImage &img, const Words &words, const ReadMore &more) {
    if (std::optional<Point> p = find_vdj_automix(words))
        return p;
    // The panel's other tabs, two or more on one row.
    std::optional<WordBox> tab;
    int tabs = 0;
    for (const WordBox &w : words)
        if (std::any_of(VIRTUALDJ_ENGLISH.tabs.begin(), VIRTUALDJ_ENGLISH.tabs.end(),
                        [&](QLatin1StringView t) { return reads_as(w.text, t, LetterCase::Exact); })) {
            ++tabs;
            if (!tab || w.x < tab->x)
                tab = w;
        }
    if (!more || tabs < 2)
        return std::nullopt;
    // Pieces in capitals of the header, where the header would stand for that tab row.
    const QString header(VIRTUALDJ_ENGLISH.automix);
    std::vector<const WordBox *> pieces;
    for (const WordBox &w : words) {
        const QString letters = without_marks(w.text);
        const bool piece = !letters.isEmpty() && letters.size() < header.size() &&
                           std::all_of(letters.begin(), letters.end(), [](QChar c) { return c.isUpper(); }) &&
                           header.contains(letters);
        if (piece && w.y + 100 < tab->y && std::abs(w.x - tab->x) < 400)
            pieces.push_back(&w);
    }
    // Longer pieces first: a lone letter is more often something else.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const WordBox *a, const WordBox *b) { return a->text.size() > b->text.size(); });
    int tries = 0;
    for (const WordBox *piece : pieces) {
        const WordBox &w = *piece;
        const QRect line(w.x - 8 * w.height, w.y - w.height / 2, 16 * w.height + w.width, 2 * w.height);
        const Words again = with_part_replaced(words, line.intersected(img.rect()), read_part_again(img, line, more));
        if (std::optional<Point> p = find_vdj_automix(again))
            return p;
        if (++tries == 3)
            break;
    }
    return std::nullopt;
}

} // namespace velmora::screen
