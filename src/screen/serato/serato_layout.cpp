/*
 * Finds Serato's decks and its open Prepare list by their blue pixels. serato_squares collects the
 * blue buttons at the window's sides, serato_drop turns a button into a drop point, and
 * serato_deck_area measures the panel between the two. serato_decks letters the buttons by the
 * numbers read on them, hands a picture without buttons to the panel reader, and falls back on
 * find_serato_decks, which goes by place, when no number was read. The Prepare search is separate:
 * it starts from the word History and looks for a blue tab above it or to its left. The functions
 * keep no state between calls, so a picture's squares are searched anew on each call.
 */
#include "screen/serato/serato_layout.h"

#include "screen/deck_labels.h"
#include "screen/serato/serato_panels.h"
#include "screen/serato/serato_pixels.h"
#include "screen/serato/serato_words.h"
#include "screen/viewlog.h"
#include "screen/word_match.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace velmora::screen {

namespace {

// Ordered by x first, then y and size, so squares at the same x still have a fixed leftmost and
// rightmost.
struct Square {
    int x_lo, y_lo, w, h;
    auto key() const { return std::tie(x_lo, y_lo, w, h); }
};

} // namespace

// Blue must stand well clear of red: b 200, g 90, r 100 passes, while r 130 leaves a difference of
// 70 and fails. Pure blue fails too, for want of green.
bool serato_blue(int b, int g, int r) { return b > 150 && b - r > 80 && g > 70; }

// Fills start between row 45 and three quarters of the height, but a region may run on below that.
// Starting points lie 3 px apart both ways, close enough to hit a solid square of the sizes asked
// for.
std::vector<QRect> serato_squares(const QImage &img, int least, int most) {
    const SeratoPixels px(img);
    const int W = px.w, H = px.h;
    const int y0 = 45, y1 = static_cast<int>(0.75 * H);
    if (W <= 0 || y1 <= y0)
        return {};
    // A region larger than any square is given up once it is that large.
    const int cap = std::max(4000, 2 * most * most);
    // Marks pixels already taken by a region, so that a later starting point inside it does not
    // report the same square twice.
    std::vector<uchar> seen(std::size_t(W) * std::size_t(H), 0);
    auto at = [W](int x, int y) { return std::size_t(y) * std::size_t(W) + std::size_t(x); };
    std::vector<QRect> squares;
    std::vector<std::pair<int, int>> st;
    for (int y = y0; y < y1; y += 3)
        for (int x = 0; x < W; x += 3) {
            if (seen[at(x, y)] || !px.blue(x, y))
                continue;
            seen[at(x, y)] = 1;
            const SeratoRegion region = serato_fill(x, y, cap, st, [&](int nx, int ny) {
                if (nx < 0 || nx >= W || ny < y0 || ny >= H || seen[at(nx, ny)] || !px.blue(nx, ny))
                    return false;
                // Marked on acceptance, before the neighbours are looked at, so a pixel reached
                // from two sides is counted once in n.
                seen[at(nx, ny)] = 1;
                return true;
            });
            const int n = region.n, xl = region.box.left(), xh = region.box.right(), yl = region.box.top();
            const int yh = region.box.bottom();
            const int w = xh - xl + 1, h = yh - yl + 1;
            // Nearly square: with the usual limits the sides may differ by 38 / 6 = 6 px, so 30 by
            // 36 passes and 30 by 37 does not.
            const bool size = w >= least && w <= most && h >= least && h <= most && std::abs(w - h) <= most / 6;
            // More than half the bounding box must be blue, which drops thin outlines and sparse
            // shapes.
            const bool solid = n > 0.5 * w * h;
            // On a window 1600 px wide the region must start left of x 56 or end right of x 1544.
            const bool edge = xl < 0.035 * W || xh > 0.965 * W;
            if (size && solid && edge)
                squares.push_back(QRect(xl, yl, w, h));
        }
    return squares;
}

std::optional<double> serato_button_scale(const QImage &img) {
    const std::vector<QRect> squares = serato_squares(img, SE_SIDE_LEAST / 2, 2 * SE_SIDE_MOST);
    if (squares.size() < 2)
        return std::nullopt;
    std::vector<int> sides;
    for (const QRect &s : squares)
        sides.push_back(std::max(s.width(), s.height()));
    // The median keeps one odd blue shape from setting the scale. Sides 44, 45 and 70 give 45 / 30
    // = 1.5; of two sides the larger is taken.
    std::nth_element(sides.begin(), sides.begin() + std::ptrdiff_t(sides.size() / 2), sides.end());
    return double(sides[sides.size() / 2]) / SE_SIDE;
}

Point serato_drop(const QRect &square, int width) {
    // At width 1600 the step is 240 px: a button at x 10, 30 px wide, drops at x 280, and one at x
    // 1560 drops at x 1320. From 2000 px on, SE_DX is the limit.
    const int dx = std::min(SE_DX, static_cast<int>(0.15 * width));
    const int y = square.y() + square.height() / 2;
    return square.x() < width / 2 ? Point{square.x() + square.width() + dx, y} : Point{square.x() - dx, y};
}

std::optional<Rect> serato_deck_area(const QImage &img, const QRect &square, Point drop,
                                     const std::vector<QRect> &squares) {
    const SeratoPixels px(img);
    // The side is taken from the drop point, so `drop` must lie inward of the square, as
    // serato_drop places it.
    const bool left = drop.x > square.right();
    const int x = square.center().x(), from = square.bottom() + 3;
    if (x < 0 || x >= px.w || from >= px.h || (left ? drop.x >= px.w : drop.x < 0))
        return std::nullopt;
    // The next square down the same edge starts the deck under this one: the panel must end before
    // it.
    int stop = px.h;
    for (const QRect &o : squares)
        if (o.top() > square.bottom() && (o.center().x() < px.w / 2) == left)
            stop = std::min(stop, o.top());
    // Each row is compared with the first one under the square, not with its neighbour, so a slow
    // drift of colour ends the panel as well.
    int y = from;
    while (y < stop && px.alike(x, y, x, from, 1))
        ++y;
    if (y >= stop)
        return std::nullopt;
    // The panel's lower edge runs across the whole deck: what starts there is of one colour from the
    // square to the point (the ground between panels), not a word or a mark under the square.
    const int lo = std::min(square.left(), drop.x), hi = std::max(square.right(), drop.x);
    for (int at = lo; at <= hi; at += 4)
        if (!px.alike(at, y, x, y, 1))
            return std::nullopt;
    // The row before the edge may be blended with what lies under the panel.
    const int bottom = y - 2;
    if (bottom < square.bottom())
        return std::nullopt;
    // Two pixels past the point keep it inside once the area is rounded inwards onto the screen.
    return left ? Rect{square.right() + 1, square.top(), std::min(px.w - 1, drop.x + 2), bottom}
                : Rect{std::max(0, drop.x - 2), square.top(), square.left() - 1, bottom};
}

DeckMap find_serato_decks(const QImage &img) {
    const std::vector<QRect> found = serato_squares(img);
    if (found.empty())
        return {};
    const int W = img.width();
    std::vector<Square> squares;
    for (const QRect &r : found)
        squares.push_back({r.x(), r.y(), r.width(), r.height()});
    // The highest square sets the row; others count as level with it up to 15 px lower, and lower
    // rows get no letter here.
    const int top = std::min_element(squares.begin(), squares.end(), [](const Square &a, const Square &b) {
                        return a.y_lo < b.y_lo;
                    })->y_lo;
    const Square *left = nullptr, *right = nullptr;
    for (const Square &s : squares) {
        if (std::abs(s.y_lo - top) > 15)
            continue;
        if (s.x_lo < W / 2) {
            if (!left || s.key() < left->key())
                left = &s;
        } else if (!right || s.key() > right->key()) {
            right = &s;
        }
    }
    DeckMap out;
    auto place = [&](char letter, const Square &s) {
        const QRect square(s.x_lo, s.y_lo, s.w, s.h);
        const Point p = serato_drop(square, W);
        out.set(letter, p);
        // All found squares are passed, not just the top row, because a deck underneath limits how
        // far this one's area may reach.
        if (const std::optional<Rect> area = serato_deck_area(img, square, p, found))
            out.set_area(letter, *area);
    };
    if (left)
        place('A', *left);
    if (right)
        place('B', *right);
    return out;
}

FoundDecks serato_decks(const QImage &img, const Words &words, const ReadMore &more) {
    const int W = img.width();
    const std::vector<QRect> squares = serato_squares(img);
    // Serato's own skins show no squares: the decks are their panels.
    if (squares.empty())
        return serato_panel_decks(img, more);
    std::vector<LabelReadings> readings;
    for (const QRect &sq : squares) {
        Words inside;
        for (const WordBox &w : words)
            if (sq.contains(QPoint(w.x + w.width / 2, w.y + w.height / 2)))
                inside.push_back(w);
        // One entry per square, empty or not: readings, labels and squares are matched by index
        // from here on.
        readings.push_back({inside.empty() ? std::nullopt : label_of(inside)});
    }
    read_labels_again(img, squares, more, readings);
    const std::vector<std::optional<char>> labels = window_labels(readings);
    // One number read is enough to rule out lettering by place, since a guessed letter could clash
    // with a read one.
    if (std::none_of(labels.begin(), labels.end(), [](const auto &l) { return l.has_value(); })) {
        // No number read: the places letter the decks only where one row of them shows, one
        // deck on each side.
        int left = 0, right = 0;
        for (const QRect &sq : squares)
            ++(sq.x() < W / 2 ? left : right);
        if (left <= 1 && right <= 1)
            return {find_serato_decks(img), std::nullopt};
        return {{}, QStringLiteral("%1 deck squares and no deck number read on them").arg(squares.size())};
    }
    FoundDecks out;
    QStringList unread;
    for (std::size_t i = 0; i < squares.size(); ++i) {
        if (labels[i]) {
            const Point p = serato_drop(squares[i], W);
            out.decks.set(*labels[i], p);
            if (const std::optional<Rect> area = serato_deck_area(img, squares[i], p, squares))
                out.decks.set_area(*labels[i], *area);
        } else
            unread << QStringLiteral("(%1, %2)").arg(squares[i].x()).arg(squares[i].y());
    }
    qCInfo(lcVelmora, "serato: %d deck squares, numbers read %s", int(squares.size()),
           qUtf8Printable(labels_text(labels)));
    if (!unread.isEmpty())
        out.unsure = QStringLiteral("the deck numbers of the squares at %1 could not be read alike twice")
                         .arg(unread.join(QStringLiteral(", ")));
    return out;
}

std::optional<QRect> serato_tab_above(const QImage &img, const QRect &word) {
    const SeratoPixels px(img);
    const int mid = word.center().x();
    if (mid < 0 || mid >= px.w)
        return std::nullopt;
    // The nearest blue row above the word decides: if it belongs to a thin line, the search ends
    // there instead of looking past it.
    for (int cy = std::min(px.h - 1, word.top() - 2); cy >= std::max(0, word.top() - SE_TAB_ABOVE); --cy) {
        if (!px.blue(mid, cy))
            continue;
        int x0 = mid, x1 = mid;
        while (x0 > 0 && px.blue(x0 - 1, cy))
            --x0;
        while (x1 + 1 < px.w && px.blue(x1 + 1, cy))
            ++x1;
        // A tab is as high as a line of text (measured by its edge, clear of its label); a panel's
        // outline is a thin line.
        const int side = std::min(x1, x0 + 2);
        int top = cy;
        while (top > 0 && cy - top < SE_TAB_HIGH && px.blue(side, top - 1))
            --top;
        if (cy - top < SE_TAB_HIGH)
            return std::nullopt;
        // The result is one row high, at the lowest blue row met, so distances below the tab are
        // counted from there.
        return x1 - x0 + 1 >= SE_TAB_RUN ? std::optional<QRect>(QRect(x0, cy, x1 - x0 + 1, 1)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Point> find_serato_prepare(const QImage &img, const Words &words) {
    const SeratoPixels px(img);
    const int W = px.w, H = px.h;
    // History may come in pieces ("Hi" "story") or with a letter misread ("distory").
    for (const WordBox &w : with_joined_pieces(words)) {
        const bool history = begins_as(w.text, SERATO_ENGLISH.history_prefix) ||
                             reads_as(w.text, SERATO_ENGLISH.history, LetterCase::Fold);
        if (!history)
            continue;
        // A run from x 10 to 59 at row 200 gives the point (139, 280). A point outside the picture
        // is dropped and the search to the left is tried.
        if (const std::optional<QRect> tab = serato_tab_above(img, QRect(w.x, w.y, w.width, w.height))) {
            const Point p{tab->right() + SE_TAB_RIGHT, tab->y() + SE_TAB_BELOW};
            if (p.x < W && p.y < H)
                return p;
        }
        if (w.x < W / 2)
            continue;
        // Rows from 8 px above the word to 8 px below are tried, as the tab's blue may not be
        // level with the text.
        for (int cy = std::max(0, w.y - 8); cy < std::min(H, w.y + w.height + 8); cy += 2) {
            int bx = w.x - 6;
            const int stop = std::max(0, w.x - 130);
            while (bx > stop && !(bx < W && px.blue(bx, cy)))
                --bx;
            if (bx <= stop)
                continue;
            int x0 = bx;
            while (x0 > 0 && px.blue(x0 - 1, cy))
                --x0;
            // Counts both ends, so the run must be at least 36 px wide; shorter blue marks are
            // passed over.
            if (bx - x0 < 35)
                continue;
            int y1 = cy;
            const int mid = (x0 + bx) / 2;
            while (y1 + 1 < H && px.blue(mid, y1 + 1))
                ++y1;
            // With less than 60 px of picture under the tab there is no room for the point, and
            // the whole search ends without trying other words.
            if (y1 + 60 >= H)
                return std::nullopt;
            return Point{W / 2, y1 + 60};
        }
    }
    return std::nullopt;
}

} // namespace velmora::screen
