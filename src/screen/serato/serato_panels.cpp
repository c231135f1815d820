#include "screen/serato/serato_panels.h"

#include "screen/analysis.h"
#include "screen/deck_labels.h"
#include "screen/serato/serato_pixels.h"
#include "screen/viewlog.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace velmora::screen {

namespace {

// Sizes at the reference scale, wide enough for a window read at a scale up to half or twice its
// own: a title's box is 20 to 40 px high, a deck's column about 27 px wide.
constexpr int BOX_LOW = 10, BOX_HIGH = 90; // a box's height
constexpr int BOX_NARROWEST = 60;          // and its width, at least 2.5 times its height
constexpr int LETTERS_LOW = 5;             // the white letters' height in a box
constexpr int COLUMN_LOW = 8, COLUMN_HIGH = 48;
constexpr int FIGURE_LOW = 6, FIGURE_HIGH = 36;
constexpr int LEAST_BLACK = 150; // a black area of fewer pixels is a letter's hole or a mark

struct BlackBox {
    QRect r;
    int letters = 0;
};

// The black areas of the picture, each by its pixels' label (index + 1) in `labels`, and their
// bounding boxes; areas of fewer than LEAST_BLACK pixels are left out.
std::vector<QRect> black_areas(const SeratoPixels &px, std::vector<std::int32_t> &labels) {
    const int W = px.w, H = px.h;
    labels.assign(std::size_t(W) * std::size_t(H), 0);
    auto at = [W](int x, int y) { return std::size_t(y) * std::size_t(W) + std::size_t(x); };
    std::vector<QRect> areas;
    std::vector<std::pair<int, int>> st;
    std::int32_t next = 0;
    for (int y = 0; y < H; y += 2)
        for (int x = 0; x < W; x += 2) {
            if (labels[at(x, y)] || !px.black(x, y))
                continue;
            const std::int32_t id = ++next;
            labels[at(x, y)] = id;
            const SeratoRegion region = serato_fill(x, y, W * H, st, [&](int nx, int ny) {
                if (nx < 0 || nx >= W || ny < 0 || ny >= H || labels[at(nx, ny)] || !px.black(nx, ny))
                    return false;
                labels[at(nx, ny)] = id;
                return true;
            });
            areas.resize(std::size_t(id));
            if (region.n >= LEAST_BLACK)
                areas[std::size_t(id - 1)] = region.box;
        }
    return areas;
}

// The height of the white letters inside a box (0 without any), and whether coloured pixels (a
// waveform, a picture) fill more than a little of it.
std::pair<int, bool> letters_in(const SeratoPixels &px, const QRect &r) {
    int first = -1, last = -1, whites = 0, colours = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int row = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            row += px.white(x, y);
            colours += px.coloured(x, y);
        }
        if (row) {
            first = first < 0 ? y : first;
            last = y;
        }
        whites += row;
    }
    const bool picture = colours * 30 > r.width() * r.height();
    return {whites >= 12 && first >= 0 ? last - first + 1 : 0, picture};
}

// Whether most of the ring two and three pixels round a box is the panels' grey.
bool in_panel(const SeratoPixels &px, const QRect &r) {
    int grey = 0, all = 0;
    auto look = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= px.w || y >= px.h)
            return;
        ++all;
        grey += px.panel(x, y);
    };
    for (const int d : {2, 3}) {
        for (int x = r.left(); x <= r.right(); x += 2)
            look(x, r.top() - d), look(x, r.bottom() + d);
        for (int y = r.top(); y <= r.bottom(); y += 2)
            look(r.left() - d, y), look(r.right() + d, y);
    }
    return all && grey * 2 >= all;
}

// The boxes of one black area: its runs of rows that cross most of its width (a box joined to the
// deck's column keeps the column's rows out), each as high as a box.
void boxes_of(const SeratoPixels &px, const std::vector<std::int32_t> &labels, std::int32_t id, const QRect &area,
              std::vector<BlackBox> &out) {
    const int W = px.w;
    auto wide = [&](int y, int &lo, int &hi) {
        lo = -1, hi = -1;
        int n = 0;
        const std::int32_t *row = labels.data() + std::size_t(y) * std::size_t(W);
        for (int x = area.left(); x <= area.right(); ++x)
            if (row[x] == id) {
                lo = lo < 0 ? x : lo;
                hi = x;
                ++n;
            }
        return lo >= 0 && (hi - lo + 1) * 10 >= area.width() * 6 && n * 4 >= hi - lo + 1;
    };
    for (int y = area.top(); y <= area.bottom();) {
        int lo = 0, hi = 0;
        if (!wide(y, lo, hi)) {
            ++y;
            continue;
        }
        const int top = y;
        int left = lo, right = hi;
        while (y <= area.bottom() && wide(y, lo, hi)) {
            left = std::min(left, lo), right = std::max(right, hi);
            ++y;
        }
        const QRect r(QPoint(left, top), QPoint(right, y - 1));
        if (r.height() < BOX_LOW || r.height() > BOX_HIGH || r.width() < BOX_NARROWEST ||
            r.width() * 2 < r.height() * 5 || r.width() * 100 > px.w * 48)
            continue;
        const auto [letters, picture] = letters_in(px, r);
        if (letters >= LETTERS_LOW && !picture && in_panel(px, r))
            out.push_back({r, letters});
    }
}

// The white figure in the black column at the deck's outer edge beside a header: the column is the
// outermost run of COLUMN_LOW to COLUMN_HIGH columns between the window's edge and the header
// (within a fifth of the width) black down most of the header's rows and round them; the figure,
// the white there, one mark no taller than a figure.
std::optional<QRect> number_of(const SeratoPixels &px, const QRect &header, bool left) {
    const int W = px.w, H = px.h;
    const int reach = W / 5;
    const int from = left ? std::max(0, header.left() - reach) : header.right() + 1;
    const int to = left ? header.left() - 1 : std::min(W - 1, header.right() + reach);
    const int top = header.top(), bottom = header.bottom();
    if (to - from < COLUMN_LOW)
        return std::nullopt;
    std::vector<bool> column(std::size_t(to - from + 1));
    for (int x = from; x <= to; ++x) {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            n += px.black(x, y);
        column[std::size_t(x - from)] = n * 10 >= (bottom - top + 1) * 6;
    }
    // The runs, outermost first.
    std::vector<std::pair<int, int>> runs;
    for (int x = from; x <= to;) {
        if (!column[std::size_t(x - from)]) {
            ++x;
            continue;
        }
        const int start = x;
        while (x <= to && column[std::size_t(x - from)])
            ++x;
        runs.emplace_back(start, x - 1);
    }
    if (!left)
        std::reverse(runs.begin(), runs.end());
    for (const auto &run : runs) {
        const int a = run.first, b = run.second;
        if (b - a + 1 < COLUMN_LOW || b - a + 1 > COLUMN_HIGH)
            continue;
        // The figure: the first rows beside the header holding white in the column, and those
        // right above and below them that hold white too (it may reach past the header's rows).
        auto white_in = [&](int y, int &l, int &h) {
            bool any = false;
            for (int x = a; x <= b; ++x)
                if (px.white(x, y))
                    l = std::min(l, x), h = std::max(h, x), any = true;
            return any;
        };
        int xl = W, xh = -1, yl = -1, yh = -1;
        for (int y = top; y <= bottom && yl < 0; ++y)
            if (white_in(y, xl, xh))
                yl = yh = y;
        if (yl < 0)
            return std::nullopt;
        while (yh + 1 < H && white_in(yh + 1, xl, xh))
            ++yh;
        while (yl > 0 && white_in(yl - 1, xl, xh))
            --yl;
        if (xh < 0)
            return std::nullopt;
        const int fh = yh - yl + 1, fw = xh - xl + 1;
        if (fh < FIGURE_LOW || fh > FIGURE_HIGH || fw > fh || xl <= a || xh >= b)
            return std::nullopt;
        const int pad = std::min({4, xl - a, b - xh});
        return QRect(QPoint(xl - pad, std::max(0, yl - 4)), QPoint(xh + pad, std::min(H - 1, yh + 4)));
    }
    return std::nullopt;
}

} // namespace

std::vector<SeratoPanel> serato_panels(const QImage &img) {
    const SeratoPixels px(img);
    if (px.w < 4 * BOX_NARROWEST || px.h < 2 * BOX_HIGH)
        return {};
    std::vector<std::int32_t> labels;
    const std::vector<QRect> areas = black_areas(px, labels);
    std::vector<BlackBox> boxes;
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (!areas[i].isNull() && areas[i].width() >= BOX_NARROWEST && areas[i].height() >= BOX_LOW)
            boxes_of(px, labels, std::int32_t(i + 1), areas[i], boxes);
    if (boxes.empty())
        return {};
    // Boxes near each other on one half are one deck's: beside one another in a row, or one under
    // the other.
    const int mid = px.w / 2;
    std::vector<std::size_t> group(boxes.size());
    std::iota(group.begin(), group.end(), std::size_t(0));
    auto root = [&](std::size_t i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const QRect &a = boxes[i].r, &b = boxes[j].r;
            if ((a.center().x() < mid) != (b.center().x() < mid))
                continue;
            const int h = std::max(a.height(), b.height());
            if (a.adjusted(-3 * h, -h, 3 * h, h).intersects(b))
                group[root(i)] = root(j);
        }
    std::vector<SeratoPanel> panels;
    std::vector<std::size_t> panel_of(boxes.size(), boxes.size()); // by group root
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        std::size_t &k = panel_of[root(i)];
        if (k == boxes.size()) {
            k = panels.size();
            panels.push_back({boxes[i].r, boxes[i].r, boxes[i].letters, std::nullopt});
            continue;
        }
        SeratoPanel &p = panels[k];
        p.header = p.header.united(boxes[i].r);
        if (boxes[i].r.height() > p.title.height())
            p.title = boxes[i].r, p.letters = boxes[i].letters;
    }
    // The titles' boxes are the tallest of the decks (their letters, the largest, differ in height
    // from song to song): headers of smaller boxes are something else.
    const int tallest = std::max_element(panels.begin(), panels.end(), [](const SeratoPanel &a, const SeratoPanel &b) {
                            return a.title.height() < b.title.height();
                        })->title.height();
    std::erase_if(panels, [&](const SeratoPanel &p) { return p.title.height() * 10 < tallest * 8; });
    for (SeratoPanel &p : panels)
        p.number = number_of(px, p.header, p.title.center().x() < mid);
    std::sort(panels.begin(), panels.end(), [](const SeratoPanel &a, const SeratoPanel &b) {
        return std::pair(a.title.top(), a.title.left()) < std::pair(b.title.top(), b.title.left());
    });
    return panels;
}

FoundDecks serato_panel_letters(const std::vector<SeratoPanel> &panels, const std::vector<std::optional<char>> &letter,
                                int width) {
    const int W = width;
    FoundDecks out;
    auto give = [&](char l, const SeratoPanel &p) {
        out.decks.set(l, {p.title.center().x(), p.title.center().y()});
        out.decks.set_area(l, {p.header.left(), p.header.top(), p.header.right(), p.header.bottom()});
    };
    QStringList left_out;
    // One panel on each half at most: the left is deck 1 (A), the right deck 2 (B), unless a number
    // read says otherwise (then each stands by its own number only).
    int left = 0, right = 0;
    for (const SeratoPanel &p : panels)
        ++(p.title.center().x() < W / 2 ? left : right);
    auto side_of = [&](const SeratoPanel &p) { return p.title.center().x() < W / 2 ? 'A' : 'B'; };
    bool by_sides = left <= 1 && right <= 1;
    for (std::size_t i = 0; i < panels.size(); ++i)
        by_sides = by_sides && (!letter[i] || *letter[i] == side_of(panels[i]));
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const QPoint c = panels[i].title.center();
        if (letter[i] && on_its_side(*letter[i], {c.x(), c.y()}, W))
            give(*letter[i], panels[i]);
        else if (!letter[i] && by_sides)
            give(side_of(panels[i]), panels[i]);
        else
            left_out << QStringLiteral("(%1, %2)%3")
                            .arg(c.x())
                            .arg(c.y())
                            .arg(letter[i] ? QStringLiteral(" read as %1 on the other side").arg(QChar(*letter[i]))
                                           : QString());
    }
    qCInfo(lcVelmora, "serato: %d deck panels without squares, numbers read %s, decks %s", int(panels.size()),
           qUtf8Printable(labels_text(letter)), qUtf8Printable(out.decks.to_string()));
    if (!left_out.isEmpty())
        out.unsure = QStringLiteral("the deck panels at %1 carry no deck number read alike twice")
                         .arg(left_out.join(QStringLiteral(", ")));
    return out;
}

FoundDecks serato_panel_decks(const QImage &img, const ReadMore &more) {
    const std::vector<SeratoPanel> panels = serato_panels(img);
    if (panels.empty())
        return {};
    // The figures are read on their own, enlarged: read among the window's words, a narrow 2 read
    // as a 4.
    std::vector<QRect> parts;
    std::vector<std::size_t> numbered;
    for (std::size_t i = 0; i < panels.size(); ++i)
        if (panels[i].number) {
            parts.push_back(*panels[i].number);
            numbered.push_back(i);
        }
    std::vector<LabelReadings> readings(parts.size());
    read_labels_again(img, parts, more, readings);
    const std::vector<std::optional<char>> labels = window_labels(readings);
    std::vector<std::optional<char>> letter(panels.size());
    for (std::size_t k = 0; k < numbered.size(); ++k)
        letter[numbered[k]] = labels[k];
    return serato_panel_letters(panels, letter, img.width());
}

} // namespace velmora::screen
