// Tesseract behind the recogniser's engine interface.
#include "screen/ocr.h"

#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#ifdef VELMORA_HAVE_OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>

namespace velmora::screen {

namespace {

// Each snippet of text is enlarged until its letters stand this high (in pixels, from the top of
// the tallest letter to the bottom of the lowest), and at most MAX_ENLARGE times: Tesseract
// reads letters of 20 to 30 px best, and labels of DJ programs are 6 to 14 px high.
constexpr double TARGET_TEXT_H = 26;
constexpr double MAX_ENLARGE = 4.0;
constexpr double RETRY_BOOST = 1.5;
// Words below this confidence (0 to 100) are noise: panel edges, icons, waveform bits.
constexpr float MIN_CONFIDENCE = 30.0f;

// Strong left-right steps of grey level: the edges of letters.
constexpr int EDGE_STEP = 32;
// Cells of the text search, in pixels. A cell holds text when one of its rows crosses at least
// two edges: a letter's stroke has two sides, the border of a button or a panel only one. A
// border drawn soft, or softened by the rescaling to the reference scale, steps the same way
// twice or more between two calm stretches (no strong step over FLAT pixels), and it goes on
// straight up or down over SIDE rows: it counts once. A letter's side has the stroke, thinner
// than that, on one side of it. Counted as two edges, the sides of light buttons were text of
// their own, and a column of such buttons lined up like the rows of a list and went unread. The
// end of a letter's bar (the T of "EXPORT", an E, an L) after the calm of the bar looks the same
// in its row, but it is only as high as the bar is thick: counted once, the word's last cell was
// lost and its snippet ended at the letter, which then went unread.
constexpr int CELL_W = 6, CELL_H = 3, ROW_EDGES = 2, FLAT = 6, SIDE = 6;
// Text of a user interface is at most this high; taller busy areas are pictures (waveforms).
constexpr int MAX_TEXT_H = 40, MIN_TEXT_H = 5;
constexpr int PAD = 4;      // room kept around each snippet of text
constexpr int SPACING = 24; // around the lines of the mosaic

QString without_space(const QString &s) {
    static const QRegularExpression space(QStringLiteral("[\\x{0009}-\\x{000D}\\x{001C}-\\x{001F}\\x{0020}"
                                                         "\\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
                                                         "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]+"));
    return s.split(space, Qt::SkipEmptyParts).join(QString());
}

// Adds a recognised word; a bracket glued to the word before it ("Preparation(12)", read so when
// the space is narrow) starts a word of its own, its box split by the share of letters.
void add_word(Words &words, WordBox w) {
    const qsizetype open = w.text.indexOf(QLatin1Char('('), 1);
    if (open > 0 && w.text[open - 1].isLetterOrNumber()) {
        const int left = int(w.width * open / w.text.size());
        words.push_back({w.text.left(open), w.x, w.y, left, w.height});
        words.push_back({w.text.mid(open), w.x + left, w.y, w.width - left, w.height});
        return;
    }
    words.push_back(std::move(w));
}

// Frames drawn round labels (a high-contrast skin outlines its buttons in a thin light line on
// black): a frame's upright sides cross each row as a letter's stroke does, so the text search
// joined the label, its frame and the next buttons into one snippet as high as the button, whose
// letters were then enlarged too little to be read, and the frame's sides were read as letters.
// A frame is a thin straight line, lighter or darker than what lies on both sides of it, as long
// as no letter's stroke is (FRAME_LINE or more pixels across), and upright thin lines that run
// from one such line to another (a letter's stem never spans from a rule above it to one below
// it). They are painted over with what lies beside them, in the grey picture the text search
// and the snippets are made from; what the layout readers measure keeps them.
constexpr int FRAME_LINE = 24; // the shortest frame line, in pixels at the reference scale
constexpr int FRAME_THICK = 3; // the thickest
constexpr int FRAME_REACH = 2; // an upright side ends this close to a frame line
void erase_frames(QImage &grey) {
    const int W = grey.width(), H = grey.height();
    if (W < FRAME_LINE || H < 4)
        return;
    const QImage seen = grey; // what is searched; `grey` takes the paint
    const uchar *const bits = seen.constBits();
    const qsizetype stride = seen.bytesPerLine();
    auto at = [&](int x, int y) { return int(bits[y * stride + x]); };
    auto paint = [&](int x, int y, int value) { grey.scanLine(y)[x] = uchar(value); };
    // Whether the band [from, from + t) of values differs from both of its neighbours by a
    // strong step in the same direction.
    auto band = [](auto value, int before, int from, int t, int after) {
        const int a = value(before), b = value(after);
        int lighter = 255, darker = 255;
        for (int i = from; i < from + t; ++i) {
            const int v = value(i);
            lighter = std::min(lighter, v - std::max(a, b));
            darker = std::min(darker, std::min(a, b) - v);
        }
        return lighter >= EDGE_STEP || darker >= EDGE_STEP;
    };
    std::vector<quint8> erased(std::size_t(W) * std::size_t(H), 0);
    auto mark = [&](int x, int y) { erased[std::size_t(y) * std::size_t(W) + std::size_t(x)] = 1; };
    auto was = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < W && y < H && erased[std::size_t(y) * std::size_t(W) + std::size_t(x)];
    };
    struct Run {
        int y, t, from, to; // rows [y, y + t), columns [from, to)
    };
    std::vector<Run> runs;
    // Lines across: runs of FRAME_LINE or more columns where the same band of rows is such a line.
    // A line starts with a strong step from the row above, so most columns are passed at once.
    for (int y = 1; y + 1 < H; ++y) {
        const uchar *above = bits + (y - 1) * stride, *row = bits + y * stride;
        std::array<int, FRAME_THICK + 1> run{};
        bool open = false; // a run is on
        for (int x = 0; x <= W; ++x) {
            if (!open)
                while (x < W && std::abs(int(row[x]) - int(above[x])) < EDGE_STEP)
                    ++x;
            const bool step = x < W && std::abs(int(row[x]) - int(above[x])) >= EDGE_STEP;
            if (!step && !open)
                continue;
            open = false;
            for (int t = 1; t <= FRAME_THICK; ++t) {
                int &n = run[std::size_t(t)];
                if (step && y + t < H && band([&](int yy) { return at(x, yy); }, y - 1, y, t, y + t)) {
                    ++n;
                    open = true;
                    continue;
                }
                if (n >= FRAME_LINE) {
                    runs.push_back({y, t, x - n, x});
                    for (int xx = x - n; xx < x; ++xx)
                        for (int yy = y; yy < y + t; ++yy)
                            if (!was(xx, yy)) {
                                mark(xx, yy);
                                paint(xx, yy, at(xx, y - 1));
                            }
                }
                n = 0;
            }
        }
    }
    if (runs.empty())
        return;
    // Upright sides: thin lines from the end of a line across, down to another line across. The
    // line across stops short of the side (a side's pixels below it are no ground).
    auto side_at = [&](int x, int y, int t) {
        return x >= 1 && x + t < W && !was(x, y) && band([&](int xx) { return at(xx, y); }, x - 1, x, t, x + t);
    };
    for (const Run &r : runs)
        for (int end_x : {r.from, r.to})
            for (int x = end_x - FRAME_THICK - FRAME_REACH; x <= end_x + FRAME_REACH; ++x)
                // The thickest band first: a side softened over two columns is also a thin
                // line in its brighter column alone.
                for (int t = FRAME_THICK; t >= 1; --t) {
                    int y = r.y;
                    while (y < H && !side_at(x, y, t) && y < r.y + r.t + FRAME_REACH)
                        ++y;
                    const int top = y;
                    while (y < H && side_at(x, y, t))
                        ++y;
                    if (y - top < 2 * FRAME_THICK)
                        continue;
                    bool closed = false;
                    for (int d = 0; d <= FRAME_REACH && !closed; ++d)
                        for (int k = -FRAME_REACH; k < t + FRAME_REACH && !closed; ++k)
                            closed = was(x + k, y + d);
                    if (!closed)
                        continue;
                    // The side with the corners it shares with the lines across, painted with
                    // the ground beside it.
                    for (int yy = std::max(0, r.y); yy < std::min(H, y + FRAME_THICK); ++yy) {
                        const int ground = int(grey.constScanLine(yy)[x - 1]);
                        for (int k = 0; k < t; ++k)
                            if (!was(x + k, yy) &&
                                ((yy >= top && yy < y) || std::abs(at(x + k, yy) - ground) >= EDGE_STEP)) {
                                mark(x + k, yy);
                                paint(x + k, yy, ground);
                            }
                    }
                    break;
                }
}

// The picture in grey as the text search and the snippets read it: without frames round labels.
QImage grey_for_text(const QImage &colour) {
    QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);
    erase_frames(grey);
    return grey;
}

// The way of the step from x to x + 1 in a row of grey: up, down, or none when it is weak.
int way_of(const uchar *line, int x) {
    const int step = int(line[x + 1]) - int(line[x]);
    return step >= EDGE_STEP ? 1 : step <= -EDGE_STEP ? -1 : 0;
}

// The rectangles of the picture that hold text: cells rich in letter edges, joined along rows
// into runs and into blocks, kept when they are as high as a line of text. Each block gets its
// padding, but never into the block above or below it: a label on a button keeps to its button
// even when the next button stands only a few pixels away.
std::vector<QRect> text_regions(const QImage &grey) {
    const int W = grey.width(), H = grey.height();
    const int cols = (W + CELL_W - 1) / CELL_W, rows = (H + CELL_H - 1) / CELL_H;
    std::vector<quint8> text(std::size_t(cols) * rows, 0);
    std::vector<quint8> row_edges(cols, 0);
    for (int y = 0; y < H; ++y) {
        const uchar *line = grey.constScanLine(y);
        std::fill(row_edges.begin(), row_edges.end(), quint8(0));
        auto way_at = [line](int x) { return way_of(line, x); };
        // No strong step from `from` to `to` + 1, inside the row.
        auto calm = [&](int from, int to) {
            if (from < 0 || to + 1 >= W)
                return false;
            for (int x = from; x <= to; ++x)
                if (way_at(x) != 0)
                    return false;
            return true;
        };
        // The steps [from, to] of this row, the same way in the same columns, over SIDE rows
        // running on up and down from it.
        auto upright = [&](int from, int to, int way) {
            int rows = 1;
            for (const int dir : {-1, 1})
                for (int yy = y + dir; yy >= 0 && yy < H && rows < SIDE; yy += dir) {
                    const uchar *other = grey.constScanLine(yy);
                    bool same = true;
                    for (int x = from; x <= to && same; ++x)
                        same = way_of(other, x) == way;
                    if (!same)
                        break;
                    ++rows;
                }
            return rows >= SIDE;
        };
        int ramp = 0;     // the way of the steps one after another up to x
        bool each = true; // each step of that ramp counts
        for (int x = 0; x + 1 < W; ++x) {
            const int way = way_at(x);
            if (way != 0 && way != ramp) {
                int end = x;
                while (end + 2 < W && way_at(end + 1) == way)
                    ++end;
                each = end == x || !(calm(x - FLAT, x - 1) && calm(end + 1, end + FLAT) && upright(x, end, way));
            }
            const bool counts = way != 0 && (way != ramp || each);
            ramp = way;
            if (counts && row_edges[x / CELL_W] < 255)
                ++row_edges[x / CELL_W];
        }
        quint8 *cell_row = text.data() + std::size_t(y / CELL_H) * cols;
        for (int c = 0; c < cols; ++c)
            if (row_edges[c] >= ROW_EDGES)
                cell_row[c] = 1;
    }
    // Close gaps of up to two cells within a row (the space between letters and words).
    for (int r = 0; r < rows; ++r) {
        quint8 *row = text.data() + std::size_t(r) * cols;
        int last = -100;
        for (int c = 0; c < cols; ++c) {
            if (!row[c])
                continue;
            if (c - last > 1 && c - last <= 3)
                std::fill(row + last + 1, row + c, quint8(1));
            last = c;
        }
    }
    // Connected blocks of text cells.
    std::vector<int> label(text.size(), -1);
    std::vector<QRect> blocks;
    std::vector<int> stack;
    for (int start = 0; start < int(text.size()); ++start) {
        if (!text[start] || label[start] >= 0)
            continue;
        int x0 = cols, y0 = rows, x1 = -1, y1 = -1;
        stack.assign(1, start);
        label[start] = start;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int cx = i % cols, cy = i / cols;
            x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
            const int nb[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
            for (const auto &n : nb) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= cols || n[1] >= rows)
                    continue;
                const int j = n[1] * cols + n[0];
                if (text[j] && label[j] < 0) {
                    label[j] = start;
                    stack.push_back(j);
                }
            }
        }
        const QRect r(x0 * CELL_W, y0 * CELL_H, (x1 - x0 + 1) * CELL_W, (y1 - y0 + 1) * CELL_H);
        if (r.height() < MIN_TEXT_H || r.height() > MAX_TEXT_H)
            continue;
        blocks.push_back(r.intersected(grey.rect()));
    }
    // Padding: the full PAD sideways, and up and down at most half the gap to a block above or
    // below that shares columns with it.
    std::vector<QRect> out;
    out.reserve(blocks.size());
    for (const QRect &b : blocks) {
        int up = PAD, down = PAD;
        for (const QRect &o : blocks) {
            if (&o == &b || o.right() + PAD < b.left() - PAD || o.left() - PAD > b.right() + PAD)
                continue;
            if (o.top() > b.bottom())
                down = std::min(down, (o.top() - b.bottom() - 1) / 2);
            else if (o.bottom() < b.top())
                up = std::min(up, (b.top() - o.bottom() - 1) / 2);
        }
        out.push_back(b.adjusted(-PAD, -up, PAD, down).intersected(grey.rect()));
    }
    // Snippets that still overlap are read as one.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < out.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < out.size(); ++j)
                if (out[i].intersects(out[j])) {
                    out[i] = out[i].united(out[j]);
                    out.erase(out.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
    }
    return out;
}

// The rows of a snippet inside the frame its label stands in. A button drawn close round its label
// puts the panel above and below it into the snippet; on a light button the dark panel and dark
// letters together outnumber the fill in the letters' columns, and the panel would be taken for
// what the letters stand on. A frame's edge is a step between two rows across most of the
// snippet's width (the tops and bottoms of letters cross only their own columns): the lowest such
// step in the upper third and the highest in the lower third bound the rows the background is
// read from. A snippet without them is read whole.
QRect inside_frame(const QImage &grey, const QRect &r) {
    const int w = r.width(), h = r.height();
    auto edge = [&](int y) {
        const uchar *above = grey.constScanLine(r.top() + y - 1) + r.left();
        const uchar *row = grey.constScanLine(r.top() + y) + r.left();
        int n = 0;
        for (int x = 0; x < w; ++x)
            n += std::abs(int(row[x]) - int(above[x])) >= EDGE_STEP;
        return n * 4 >= w * 3;
    };
    int top = 0, bottom = h;
    for (int y = 1; y <= h / 3; ++y)
        if (edge(y))
            top = y;
    for (int y = h - 1; y >= h - h / 3; --y)
        if (edge(y))
            bottom = y;
    return QRect(r.left(), r.top() + top, w, bottom - top);
}

// The upright strokes of large bold letters in a snippet cut close round them ("I", the stem of
// "T") cover more of their columns than the ground does: the level most of such a column shares is
// the ink, and taken for its background it wipes the letter out. A run of columns no wider than
// the snippet is high, between two sides on the same ground, is such a stroke when its columns
// show that ground above or below, the letters beside it reach its level, and it stands no taller
// than they do (the rows where its sides show letter strokes): it takes the ground of its sides. A
// strip of panel between two buttons shows no button fill, and a piece of a button between its
// edge and a dark letter stands taller than the letters: both keep their own background.
void strokes_to_ground(const QImage &grey, const QRect &r, std::vector<int> &bg, int same, int bg_change,
                       double ink_share) {
    const int w = r.width(), h = r.height();
    auto pixel = [&](int x, int y) { return int(grey.constScanLine(r.top() + y)[r.left() + x]); };
    std::vector<std::pair<int, int>> stretches;
    for (int from = 0; from < w;) {
        int to = from + 1;
        while (to < w && std::abs(bg[std::size_t(to)] - bg[std::size_t(to - 1)]) <= bg_change)
            ++to;
        stretches.emplace_back(from, to);
        from = to;
    }
    // Runs of one or more stretches between two sides of the same ground (anti-aliased edges
    // of a stroke make stretches of their own).
    for (std::size_t i = 0; i + 2 < stretches.size(); ++i) {
        const int from = stretches[i].second, left = bg[std::size_t(from - 1)];
        std::size_t j = i + 2;
        while (j < stretches.size() && stretches[j].first - from <= h &&
               std::abs(bg[std::size_t(stretches[j].first)] - left) > bg_change)
            ++j;
        if (j == stretches.size() || stretches[j].first - from > h)
            continue;
        const int to = stretches[j].first, right = bg[std::size_t(to)];
        const int ground = (left + right) / 2;
        int level = ground;
        for (int x = from; x < to; ++x)
            if (std::abs(bg[std::size_t(x)] - ground) > std::abs(level - ground))
                level = bg[std::size_t(x)];
        const int sign = level > ground ? 1 : -1;
        int showing = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < h; ++y)
                if (std::abs(pixel(x, y) - ground) <= 2 * same) {
                    ++showing;
                    break;
                }
        if (showing * 2 < to - from)
            continue;
        int reach = 0, top = h, bottom = -1;
        for (const auto &[a, b] : {stretches[i], stretches[j]})
            for (int y = 0; y < h; ++y)
                for (int x = a; x < b; ++x) {
                    reach = std::max(reach, (pixel(x, y) - ground) * sign);
                    if (x + 1 < b && std::abs(pixel(x + 1, y) - pixel(x, y)) >= EDGE_STEP)
                        top = std::min(top, y), bottom = std::max(bottom, y);
                }
        if (reach < std::abs(level - ground) * ink_share)
            continue;
        bool taller = false;
        for (int y = 0; y < h && !taller; ++y)
            if (y < top - 1 || y > bottom + 1)
                for (int x = from; x < to && !taller; ++x)
                    taller = (pixel(x, y) - ground) * sign >= std::abs(level - ground) * ink_share;
        if (taller)
            continue;
        for (int x = from; x < to; ++x)
            bg[std::size_t(x)] = left + (right - left) * (x - from + 1) / (to - from + 1);
        i = j - 1;
    }
}

// One snippet made dark-on-light on its own terms. Its background is read column by column, as
// the grey level most of the column's pixels share (letters cover less of a column than what
// they stand on; the strokes that cover more take the ground beside them, see strokes_to_ground),
// then smoothed along the row: the panel, or the button the label stands on, so that a light
// button beside a dark panel in one snippet leaves both behind. Where the background
// stays alike, the letters are the pixels furthest from it, lighter or darker, whichever reaches
// further; background and letters are stretched to white and black, and anything beyond the
// background on the other side turns white. Returns the snippet and the height of its letters in
// pixels, and whether its letters are coloured: then they are bits of a waveform or a picture,
// since the labels of a DJ program are grey on whatever fill.
struct Normalized {
    QImage image;
    int text_h = 0;
    bool coloured = false;
};
Normalized normalized(const QImage &grey, const QImage &colour, const QRect &r) {
    const int w = r.width(), h = r.height();
    constexpr int SAME = 6;       // grey levels this close count as one background
    constexpr int BG_CHANGE = 24; // a step of the background this large starts another stretch
    constexpr int COLOURED = 48;  // channels this far apart make a coloured pixel
    constexpr double INK_SHARE = 0.6;
    const QRect inner = inside_frame(grey, r);
    std::vector<int> column(static_cast<std::size_t>(inner.height())), mode(static_cast<std::size_t>(w)),
        bg(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < inner.height(); ++y)
            column[std::size_t(y)] = grey.constScanLine(inner.top() + y)[r.left() + x];
        std::sort(column.begin(), column.end());
        int best = 0, at = column[0];
        for (std::size_t i = 0, j = 0; i < column.size(); ++i) {
            while (column[i] - column[j] > 2 * SAME)
                ++j;
            if (int(i - j + 1) > best) {
                best = int(i - j + 1);
                at = column[(i + j) / 2];
            }
        }
        mode[std::size_t(x)] = at;
    }
    for (int x = 0; x < w; ++x) {
        std::array<int, 5> near{};
        int n = 0;
        // At most five values: sorted in place as they come (std::sort over them trips GCC's
        // bounds warning at -O3).
        for (int k = std::max(0, x - 2); k <= std::min(w - 1, x + 2); ++k) {
            int at = n++;
            for (; at > 0 && near[std::size_t(at - 1)] > mode[std::size_t(k)]; --at)
                near[std::size_t(at)] = near[std::size_t(at - 1)];
            near[std::size_t(at)] = mode[std::size_t(k)];
        }
        bg[std::size_t(x)] = near[std::size_t(n / 2)];
    }
    strokes_to_ground(grey, inner, bg, SAME, BG_CHANGE, INK_SHARE);
    QImage out(r.size(), QImage::Format_Grayscale8);
    std::vector<int> ink_rows(std::size_t(h), 0);
    int inked = 0, coloured_ink = 0, plain = 0, coloured_plain = 0;
    for (int from = 0; from < w;) {
        int to = from + 1;
        while (to < w && std::abs(bg[std::size_t(to)] - bg[std::size_t(to - 1)]) <= BG_CHANGE)
            ++to;
        // The stretch [from, to): how far its pixels reach above and below their background,
        // inside the frame the label stands in. What lies round the frame is no letter: the dark
        // panel round a lit button would outreach its light letters and pass for the ink.
        int above = 0, below = 0;
        for (int y = inner.top() - r.top(); y <= inner.bottom() - r.top(); ++y) {
            const uchar *src = grey.constScanLine(r.top() + y) + r.left();
            for (int x = from; x < to; ++x) {
                const int d = int(src[x]) - bg[std::size_t(x)];
                above = std::max(above, d);
                below = std::max(below, -d);
            }
        }
        const bool light = above >= below;
        // Thin strokes of small letters never reach the full contrast: they are full ink from
        // INK_SHARE of it on.
        const int full = light ? above : below;
        const int range = std::max(16, int(full * INK_SHARE));
        std::vector<int> stretch_ink(std::size_t(h), 0);
        for (int y = 0; y < h; ++y) {
            const uchar *src = grey.constScanLine(r.top() + y) + r.left();
            uchar *dst = out.scanLine(y);
            for (int x = from; x < to; ++x) {
                const int d = int(src[x]) - bg[std::size_t(x)];
                const int t = std::clamp((light ? d : -d) * 255 / range, 0, 255);
                dst[x] = uchar(255 - t);
                if (t >= 128)
                    ++stretch_ink[std::size_t(y)];
                const bool strong = (light ? d : -d) * 10 >= full * 8; // the strongest ink tells its colour
                if (strong || std::abs(d) <= SAME) {
                    const QRgb c = reinterpret_cast<const QRgb *>(colour.constScanLine(r.top() + y))[r.left() + x];
                    const bool coloured =
                        std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > COLOURED;
                    (strong ? inked : plain) += 1;
                    (strong ? coloured_ink : coloured_plain) += coloured ? 1 : 0;
                }
            }
        }
        // Rows at the top and the bottom inked nearly across are the edges of what the label
        // stands on (a panel darker than a light button), not letters.
        auto clear = [&](int y) {
            const int n = stretch_ink[std::size_t(y)];
            if (n && n * 10 < (to - from) * 7)
                return false;
            std::memset(out.scanLine(y) + from, 255, std::size_t(to - from));
            stretch_ink[std::size_t(y)] = 0;
            return true;
        };
        for (int y = 0; y < h && clear(y); ++y) {
        }
        for (int y = h - 1; y >= 0 && clear(y); --y) {
        }
        for (int y = 0; y < h; ++y)
            ink_rows[std::size_t(y)] += stretch_ink[std::size_t(y)];
        from = to;
    }
    // Likewise columns at the left and the right inked nearly down: the sides of a button.
    auto column_ink = [&](int x) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            n += out.constScanLine(y)[x] < 128;
        return n;
    };
    auto clear_column = [&](int x) {
        const int n = column_ink(x);
        if (n && n * 10 < h * 7)
            return false;
        for (int y = 0; y < h; ++y) {
            uchar &v = out.scanLine(y)[x];
            if (v < 128)
                --ink_rows[std::size_t(y)];
            v = 255;
        }
        return true;
    };
    for (int x = 0; x < w && clear_column(x); ++x) {
    }
    for (int x = w - 1; x >= 0 && clear_column(x); --x) {
    }
    int first = -1, last = -1;
    for (int y = 0; y < h; ++y)
        if (ink_rows[std::size_t(y)] > 0) {
            first = first < 0 ? y : first;
            last = y;
        }
    // Coloured letters on a grey ground are a picture; on a coloured ground (a lit button) the
    // letters' edges take the ground's colour.
    const bool picture = coloured_ink * 2 > inked && coloured_plain * 2 <= plain;
    return {out, first < 0 ? h : last - first + 1, picture};
}

constexpr int INK = 128; // darker than this is a letter stroke in a snippet made dark-on-light

// The look of a snippet made dark-on-light (see text_look), from its letters: the runs of inked
// columns, each a letter or a few touching ones, and for each how high its body reaches above the
// line the letters stand on (their lowest ink, for most of them; going up from a letter's lowest
// ink as long as each row holds ink, so that the dot of an i or a j or a quote does not count). Letters that reach the
// full height and stand on the line are capitals, figures or the tall letters of lower case (b, d, h, k, l, t); a run
// as high as an x (from X_LOW to X_HIGH of the full height) standing on the line or reaching below it is a letter of
// lower case. Words in lower case: a third of the runs or more as high as an x, a letter wider
// than a bar reaching the full height (a bar or a button's edge beside capitals is no tall
// letter), and no word of capitals or figures among them (runs apart by a space, WORD_GAP of the
// full height or more: a label and a figure in one snippet, "SYNC 124.00", are no name).
constexpr double X_LOW = 0.55, X_HIGH = 0.85, BAR = 0.25, WORD_GAP = 0.3;
TextLook look_of(const QImage &piece) {
    const int w = piece.width(), h = piece.height();
    auto ink = [&](int x, int y) { return piece.constScanLine(y)[x] < INK; };
    std::vector<bool> inked(std::size_t(std::max(0, w)), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y))
                inked[std::size_t(x)] = true;
    struct Run {
        int from, to, bottom = -1, top = -1; // columns [from, to)
        char kind = '-';                     // full height: 'T', or 'I' as thin as a bar; 'x' as high as an x
    };
    std::vector<Run> runs;
    for (int x = 0; x < w;) {
        if (!inked[std::size_t(x)]) {
            ++x;
            continue;
        }
        Run r{x, x};
        while (r.to < w && inked[std::size_t(r.to)])
            ++r.to;
        auto row_inked = [&](int y) {
            for (int c = r.from; c < r.to; ++c)
                if (ink(c, y))
                    return true;
            return false;
        };
        r.bottom = h - 1;
        while (r.bottom > 0 && !row_inked(r.bottom))
            --r.bottom;
        r.top = r.bottom;
        while (r.top > 0 && row_inked(r.top - 1))
            --r.top;
        runs.push_back(r);
        x = r.to;
    }
    if (runs.size() < 3)
        return TextLook::Other;
    std::vector<int> bottoms;
    int highest = h, lowest = 0;
    for (const Run &r : runs) {
        bottoms.push_back(r.bottom);
        highest = std::min(highest, r.top), lowest = std::max(lowest, r.bottom);
    }
    std::nth_element(bottoms.begin(), bottoms.begin() + std::ptrdiff_t(bottoms.size() / 2), bottoms.end());
    const int line = bottoms[bottoms.size() / 2];
    const int margin = std::max(1, (lowest - highest + 1) / 10);
    auto on_line = [&](const Run &r) { return std::abs(r.bottom - line) <= margin; };
    auto height = [&](const Run &r) { return line - r.top + 1; };
    int full = 0;
    for (const Run &r : runs)
        if (on_line(r))
            full = std::max(full, height(r));
    if (full < 5)
        return TextLook::Other;
    int x_high = 0, wide_tall = 0;
    for (Run &r : runs) {
        const double share = double(height(r)) / full;
        const int width = r.to - r.from;
        if (on_line(r) && share >= X_HIGH) {
            r.kind = width >= BAR * full ? 'T' : 'I';
            wide_tall += r.kind == 'T';
        } else if (r.bottom >= line - margin && share >= X_LOW) {
            r.kind = 'x';
            ++x_high;
        }
    }
    // The words: runs apart by a space.
    const int space = std::max(2, int(std::ceil(WORD_GAP * full)));
    bool capitals = false;
    for (std::size_t i = 0; i < runs.size();) {
        std::size_t j = i + 1;
        while (j < runs.size() && runs[j].from - runs[j - 1].to < space)
            ++j;
        capitals =
            capitals || (j - i >= 2 && std::all_of(runs.begin() + std::ptrdiff_t(i), runs.begin() + std::ptrdiff_t(j),
                                                   [](const Run &r) { return r.kind == 'T' || r.kind == 'I'; }));
        i = j;
    }
    if (wide_tall > 0 && x_high >= 2 && 3 * x_high >= int(runs.size()) && !capitals)
        return TextLook::LowerCase;
    return TextLook::Other;
}

// One word as recognition gave it, or its parts: a run of blank columns inside its box as wide as
// a space (SPACE_SHARE of the word's mean letter width or more; the gaps between the letters of
// a word stay well under it) splits it, each letter going to the part that holds its centre.
// Tesseract joins words whose space is narrow ("KEY SYNC" read as "KEYSYNC", "Tag List" as
// "Taglist"), while the layout readers compare whole words.
constexpr double SPACE_SHARE = 0.4;
struct Piece {
    QString text;
    QRect box; // mosaic pixels
};
std::vector<Piece> pieces(const QImage &mosaic, const tesseract::ResultIterator &word, const QString &text,
                          const QRect &box) {
    const QRect area = box.intersected(mosaic.rect());
    if (area.width() < 3 || area.height() < 3)
        return {{text, box}};
    std::vector<bool> ink(std::size_t(area.width()), false);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *line = mosaic.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x)
            if (line[x] < INK)
                ink[std::size_t(x - area.left())] = true;
    }
    // Middles of the blank runs wide enough to be spaces, between inked columns.
    std::vector<int> cuts;
    const int wide = std::max(2, int(std::ceil(SPACE_SHARE * area.width() / std::max<qsizetype>(1, text.size()))));
    int first_ink = -1, run = 0;
    for (int i = 0; i < area.width(); ++i) {
        if (ink[std::size_t(i)]) {
            if (first_ink >= 0 && run >= wide)
                cuts.push_back(area.left() + i - run / 2 - 1);
            if (first_ink < 0)
                first_ink = i;
            run = 0;
        } else {
            ++run;
        }
    }
    if (cuts.empty())
        return {{text, box}};
    std::vector<Piece> out(cuts.size() + 1);
    tesseract::ResultIterator it(word);
    QString joined;
    do {
        std::unique_ptr<char[]> utf8(it.GetUTF8Text(tesseract::RIL_SYMBOL));
        int l = 0, t = 0, r = 0, b = 0;
        if (!utf8 || !it.BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &r, &b))
            return {{text, box}};
        const QString letter = without_space(QString::fromUtf8(utf8.get()));
        joined += letter;
        const int centre = (l + r) / 2;
        const std::size_t part = std::size_t(std::upper_bound(cuts.begin(), cuts.end(), centre - 1) - cuts.begin());
        out[part].text += letter;
    } while (it.Next(tesseract::RIL_SYMBOL) && !it.IsAtBeginningOf(tesseract::RIL_WORD));
    if (joined != text)
        return {{text, box}};
    // A gap between two figures is the side bearing of a narrow one ("16", "11"), and one after
    // an opening bracket its curve ("(16"), not a space.
    auto joined_gap = [](const QString &left, const QString &right) {
        return !left.isEmpty() && !right.isEmpty() &&
               ((left.back().isDigit() && right.front().isDigit()) || left.back() == QLatin1Char('('));
    };
    for (std::size_t k = cuts.size(); k-- > 0;)
        if (joined_gap(out[k].text, out[k + 1].text)) {
            out[k].text += out[k + 1].text;
            out.erase(out.begin() + std::ptrdiff_t(k) + 1);
            cuts.erase(cuts.begin() + std::ptrdiff_t(k));
        }
    if (cuts.empty())
        return {{text, box}};
    // Each part's box: its inked columns between the cuts, the word's rows.
    for (std::size_t k = 0; k < out.size(); ++k) {
        const int from = k == 0 ? area.left() : cuts[k - 1] + 1, to = k == cuts.size() ? area.right() : cuts[k];
        int lo = to, hi = from;
        for (int x = from; x <= to; ++x)
            if (ink[std::size_t(x - area.left())])
                lo = std::min(lo, x), hi = std::max(hi, x);
        out[k].box = QRect(QPoint(lo, box.top()), QPoint(std::max(lo, hi), box.bottom()));
    }
    std::erase_if(out, [](const Piece &p) { return p.text.isEmpty(); });
    return out.empty() ? std::vector<Piece>{{text, box}} : out;
}

// A snippet made ready to be read: where it lies in the picture, and its picture made
// dark-on-light at the picture's scale.
struct Prepared {
    QRect source;
    QImage piece;
    int text_h = 0;
};

struct Mosaic {
    struct Snippet {
        std::size_t index; // in the list of prepared snippets
        QRect at;          // in the mosaic, enlarged
        double factor;     // enlargement
    };
    QImage image;
    std::vector<Snippet> snippets;
};

// The snippets, each enlarged on its own, one under the other in reading order, each on a line of
// its own: Tesseract brings every line to one letter height before it reads it, so a snippet
// keeps its own size whatever stands beside it, and nothing beside it on the line sways how its
// letters are read or costs reading time. Pictures taller than MOSAIC_HEIGHT are cut into
// several mosaics.
constexpr int MOSAIC_HEIGHT = 12000;
std::vector<Mosaic> pack(const std::vector<Prepared> &ready, const std::vector<std::size_t> &which,
                         double boost = 1.0) {
    std::vector<Mosaic> out;
    std::vector<std::vector<QImage>> pieces;
    int y = 0;
    for (const std::size_t i : which) {
        const Prepared &p = ready[i];
        const double f = std::clamp(boost * TARGET_TEXT_H / std::max(1, p.text_h), 1.0, boost * MAX_ENLARGE);
        const QSize size(std::max(1, int(std::lround(p.source.width() * f))),
                         std::max(1, int(std::lround(p.source.height() * f))));
        if (out.empty() || y + size.height() + SPACING > MOSAIC_HEIGHT) {
            out.emplace_back();
            pieces.emplace_back();
            y = SPACING;
        }
        pieces.back().push_back(f > 1.0 ? p.piece.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        : p.piece);
        out.back().snippets.push_back({i, QRect(QPoint(SPACING, y), pieces.back().back().size()), f});
        y += size.height() + SPACING;
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
        Mosaic &m = out[k];
        int widest = 0;
        for (const Mosaic::Snippet &p : m.snippets)
            widest = std::max(widest, p.at.width());
        m.image = QImage(widest + 2 * SPACING, m.snippets.back().at.bottom() + 1 + SPACING, QImage::Format_Grayscale8);
        m.image.fill(255);
        for (std::size_t i = 0; i < m.snippets.size(); ++i) {
            const QImage &piece = pieces[k][i];
            const QRect &at = m.snippets[i].at;
            for (int yy = 0; yy < piece.height(); ++yy)
                std::memcpy(m.image.scanLine(at.top() + yy) + at.left(), piece.constScanLine(yy),
                            std::size_t(piece.width()));
        }
    }
    return out;
}

// What a snippet made dark-on-light shows, to tell it again: which of its pixels are ink, in a
// box of it (`box`, in the snippet's own pixels). Two snippets of one label cut from two places of
// a window differ in their margins (the text search lays its cells on a grid of its own, so the
// snippets' edges fall elsewhere round the letters): within one picture they are compared by the
// box of their marks (the pixels darker than MARK) alone. Across pictures a snippet is compared
// whole: the words read in another window's snippet stand for this one only where nothing round
// its letters differs either.
constexpr int MARK = 224;
struct Print {
    QRect box; // in the snippet's own pixels; the whole snippet where nothing marks it
    std::vector<uchar> ink;
};
Print print_of(const QImage &piece, bool by_marks) {
    int left = piece.width(), top = piece.height(), right = -1, bottom = -1;
    for (int y = 0; y < piece.height() && by_marks; ++y) {
        const uchar *line = piece.constScanLine(y);
        for (int x = 0; x < piece.width(); ++x)
            if (line[x] < MARK)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
    }
    Print p;
    p.box = right < 0 ? piece.rect() : QRect(QPoint(left, top), QPoint(right, bottom));
    p.ink.resize(std::size_t(p.box.width()) * std::size_t(p.box.height()));
    for (int y = 0; y < p.box.height(); ++y) {
        const uchar *line = piece.constScanLine(p.box.top() + y) + p.box.left();
        for (int x = 0; x < p.box.width(); ++x)
            p.ink[std::size_t(y) * std::size_t(p.box.width()) + std::size_t(x)] = line[x] < 128;
    }
    return p;
}

// Snippets seen before, by what they show, with what is known of them: the words read in them (in
// pixels from the top left of their print's box; nothing, where nothing was read), or which
// snippet of a picture shows the same. A DJ program's window changes little from one look to the next: its
// labels, lists and headers stand where they stood, and each is read once; and the decks of one
// window carry the same labels, each read once. A snippet counts as one read before when its print
// has a box of the same size and its letters cover the same pixels in it, but for at most ALLOWED
// pixels along their edges (noise of the capture): a letter or figure that differs ("CUE" and
// "CUP", "28" and "29") differs in more pixels than that.
template <typename T> class SeenSnippets {
public:
    std::optional<T> find(const Print &print) const {
        const auto it = m_by_size.find({print.box.width(), print.box.height()});
        if (it == m_by_size.end())
            return std::nullopt;
        for (const Entry &e : it->second)
            if (alike(print.ink, e.ink, print.box.width(), print.box.height()))
                return e.value;
        return std::nullopt;
    }
    void clear() {
        m_by_size.clear();
        m_count = 0;
    }
    void add(const Print &print, T value) {
        if (m_count >= LIMIT)
            clear();
        m_by_size[{print.box.width(), print.box.height()}].push_back({print.ink, std::move(value)});
        ++m_count;
    }

private:
    static constexpr std::size_t LIMIT = 4000;
    static constexpr int ALLOWED = 2;
    struct Entry {
        std::vector<uchar> ink;
        T value;
    };
    static bool alike(const std::vector<uchar> &a, const std::vector<uchar> &b, int w, int h) {
        int differ = 0;
        auto near = [&](const std::vector<uchar> &other, int x, int y, uchar v) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h &&
                        other[std::size_t(ny) * std::size_t(w) + std::size_t(nx)] == v)
                        return true;
                }
            return false;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
                if (a[i] == b[i])
                    continue;
                if (++differ > ALLOWED || !near(b, x, y, a[i]) || !near(a, x, y, b[i]))
                    return false;
            }
        return true;
    }
    std::map<std::pair<int, int>, std::vector<Entry>> m_by_size;
    std::size_t m_count = 0;
};

class TesseractEngine final : public OcrEngine {
public:
    TesseractEngine() {
        one_thread();
        // No language correction: labels of DJ programs are not dictionary words, and the
        // dictionaries cost time in every word's search.
        std::vector<std::string> names{"load_system_dawg", "load_freq_dawg",    "load_punc_dawg",
                                       "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg"};
        std::vector<std::string> values(names.size(), "0");
        if (m_api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
            throw OcrStartError("Tesseract could not load its English data", QStringLiteral("no_latin"));
        // The snippets of text are packed into rows of one mosaic: read it as one block.
        m_api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        m_api.SetVariable("debug_file", "/dev/null");
        // The picture is made dark-on-light before it is read; no second, inverted pass.
        m_api.SetVariable("tessedit_do_invert", "0");
    }
    ~TesseractEngine() override { m_api.End(); }

    // Recognition runs on the calling thread alone: Tesseract's own thread team would compete
    // with the DJ program for the processor in the middle of a set, for little gain on a mosaic
    // of short lines. The limit belongs to the thread that sets it, and looks run on several
    // threads (the Finder's worker, the loader's fresh look on the GUI thread, the tag-list
    // script), so every recognition sets it for its own thread.
    static void one_thread() {
#ifdef VELMORA_HAVE_OPENMP
        omp_set_max_active_levels(0);
        omp_set_num_threads(1);
#endif
    }

    Recognition recognize(const QImage &image) override { return recognize_chosen(image, {}); }

    Recognition recognize_chosen(const QImage &image, const Choose &choose) override {
        one_thread();
        Recognition rec;
        if (image.isNull() || image.width() < 2 || image.height() < 2)
            return rec;
        const QImage colour = image.convertToFormat(QImage::Format_RGB32);
        const QImage grey = grey_for_text(colour);
        std::vector<QRect> snippets = regions_of(image, grey);
        read(grey, colour, choose ? choose(colour, std::move(snippets)) : snippets, rec);
        return rec;
    }

    void forget() override { m_known.clear(); }

    std::vector<QRect> snippets(const QImage &image) override {
        if (image.isNull() || image.width() < 2 || image.height() < 2)
            return {};
        if (m_cut && m_cut->first == image.cacheKey())
            return m_cut->second;
        return regions_of(image, grey_for_text(image.convertToFormat(QImage::Format_RGB32)));
    }

    // The snippets whose middle lies above the cut are read first, then, when `enough` declines
    // their words, the others: each snippet is read whole in one of the two readings.
    Recognition recognize_from_top(const QImage &image, const Enough &enough, const Choose &choose) override {
        one_thread();
        Recognition rec;
        if (image.isNull() || image.width() < 2 || image.height() < 2)
            return rec;
        const QImage colour = image.convertToFormat(QImage::Format_RGB32);
        const QImage grey = grey_for_text(colour);
        // The snippets in bands from the top; each band is read whole, and `enough` is asked
        // after every band but the last that brought new words.
        std::vector<std::vector<QRect>> bands(Ocr::TOP_PARTS.size() + 1);
        std::vector<QRect> snippets = regions_of(image, grey);
        if (choose)
            snippets = choose(colour, std::move(snippets));
        for (const QRect &r : snippets) {
            std::size_t band = 0;
            while (band < Ocr::TOP_PARTS.size() && r.center().y() >= int(grey.height() * Ocr::TOP_PARTS[band]))
                ++band;
            bands[band].push_back(r);
        }
        for (std::size_t band = 0; band < bands.size(); ++band) {
            if (bands[band].empty())
                continue;
            if (!read(grey, colour, bands[band], rec))
                return rec;
            if (band == Ocr::TOP_PARTS.size())
                break;
            Words seen;
            for (const TextLine &line : rec.lines)
                seen.insert(seen.end(), line.words.begin(), line.words.end());
            if (enough(seen, int(grey.height() * Ocr::TOP_PARTS[band])))
                return rec;
        }
        return rec;
    }

private:
    // The snippets of text of a picture, remembered for the last picture cut (the analysis asks
    // again for the picture it just had read).
    std::vector<QRect> regions_of(const QImage &image, const QImage &grey) {
        if (!m_cut || m_cut->first != image.cacheKey())
            m_cut.emplace(image.cacheKey(), text_regions(grey));
        return m_cut->second;
    }

    // Reads the given snippets of the picture and adds one line to `rec` for each snippet where
    // something was read, in reading order. Snippets read before are not read again (see
    // SeenSnippets); the others go as one mosaic, and those where nothing was read are read once
    // more, enlarged RETRY_BOOST times further (small letters at the edge of what Tesseract reads
    // come through at the other size). False when the engine failed (and `rec` says so).
    bool read(const QImage &grey, const QImage &colour, const std::vector<QRect> &regions, Recognition &rec) {
        std::vector<QRect> order = regions;
        std::stable_sort(order.begin(), order.end(), [](const QRect &a, const QRect &b) {
            return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
        });
        std::vector<Prepared> ready;
        for (const QRect &r : order) {
            auto [piece, text_h, coloured] = normalized(grey, colour, r);
            if (!coloured)
                ready.push_back({r, std::move(piece), text_h});
        }
        std::vector<Words> found(ready.size());
        // Each snippet whole (for those of other pictures) and by its marks (for those of this one).
        std::vector<Print> wholes, prints;
        wholes.reserve(ready.size());
        prints.reserve(ready.size());
        for (const Prepared &p : ready) {
            wholes.push_back(print_of(p.piece, false));
            prints.push_back(print_of(p.piece, true));
        }
        // Words read for what snippet i shows (in pixels from the top left of the box of its print
        // `by`), where snippet i lies.
        auto place = [&](std::size_t i, const Words &own, const Print &by) {
            const QRect &source = ready[i].source;
            const QPoint at = source.topLeft() + by.box.topLeft();
            for (const WordBox &w : own)
                found[i].push_back({w.text, std::max(source.left(), w.x + at.x()), std::max(source.top(), w.y + at.y()),
                                    w.width, w.height});
        };
        // Snippets read in an earlier picture, and those that show what another of this picture
        // shows (a deck's labels the same as the other deck's), are not read.
        std::vector<std::size_t> todo;
        std::vector<std::pair<std::size_t, std::size_t>> twins; // (snippet, the one read for it)
        SeenSnippets<std::size_t> here;
        for (std::size_t i = 0; i < ready.size(); ++i) {
            if (const std::optional<Words> known = m_known.find(wholes[i])) {
                place(i, *known, wholes[i]);
            } else if (const std::optional<std::size_t> twin = here.find(prints[i])) {
                twins.emplace_back(i, *twin);
            } else {
                here.add(prints[i], i);
                todo.push_back(i);
            }
        }
        for (const Mosaic &mosaic : pack(ready, todo))
            if (!read_once(mosaic, ready, found, rec))
                return false;
        std::vector<std::size_t> unread;
        std::copy_if(todo.begin(), todo.end(), std::back_inserter(unread),
                     [&](std::size_t i) { return found[i].empty(); });
        for (const Mosaic &mosaic : pack(ready, unread, RETRY_BOOST))
            if (!read_once(mosaic, ready, found, rec))
                return false;
        std::map<std::size_t, Words> own_words; // by the box of the snippet's marks
        for (const std::size_t i : todo) {
            Words own = found[i];
            for (WordBox &w : own)
                w.x -= ready[i].source.left(), w.y -= ready[i].source.top();
            m_known.add(wholes[i], own);
            for (WordBox &w : own)
                w.x -= prints[i].box.left(), w.y -= prints[i].box.top();
            own_words[i] = std::move(own);
        }
        for (const auto &[i, read_for] : twins)
            place(i, own_words[read_for], prints[i]);
        for (Words &words : found)
            if (!words.empty())
                rec.lines.push_back({std::move(words), false});
        return true;
    }

    // One mosaic read: the words go to the snippets that hold their centres.
    bool read_once(const Mosaic &mosaic, const std::vector<Prepared> &ready, std::vector<Words> &found,
                   Recognition &rec) {
        if (mosaic.snippets.empty())
            return true;
        const QImage &big = mosaic.image;
        m_api.SetImage(big.constBits(), big.width(), big.height(), 1, static_cast<int>(big.bytesPerLine()));
        m_api.SetSourceResolution(300);
        if (m_api.Recognize(nullptr) != 0) {
            rec.failed = true;
            rec.error = QStringLiteral("recognition failed");
            rec.lines.clear();
            m_api.Clear();
            return false;
        }
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        constexpr auto level = tesseract::RIL_WORD;
        if (it) {
            do {
                if (it->Empty(level) || it->Confidence(level) < MIN_CONFIDENCE)
                    continue;
                std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
                if (!utf8)
                    continue;
                const QString text = without_space(QString::fromUtf8(utf8.get()));
                if (text.isEmpty())
                    continue;
                int l = 0, t = 0, r = 0, b = 0;
                if (!it->BoundingBox(level, &l, &t, &r, &b))
                    continue;
                // Back from the mosaic to the picture: the snippet that holds the word's centre.
                const QPoint centre((l + r) / 2, (t + b) / 2);
                for (const Mosaic::Snippet &snippet : mosaic.snippets) {
                    if (!snippet.at.contains(centre))
                        continue;
                    const QRect &source = ready[snippet.index].source;
                    const double f = snippet.factor;
                    for (const Piece &piece : pieces(big, *it, text, QRect(QPoint(l, t), QPoint(r - 1, b - 1)))) {
                        const QRect &box = piece.box;
                        const int x = source.left() + int(std::floor((box.left() - snippet.at.left()) / f));
                        const int y = source.top() + int(std::floor((box.top() - snippet.at.top()) / f));
                        add_word(found[snippet.index],
                                 {piece.text, std::max(source.left(), x), std::max(source.top(), y),
                                  int(std::lround((box.right() + 1 - box.left()) / f)),
                                  int(std::lround((box.bottom() + 1 - box.top()) / f))});
                    }
                    break;
                }
            } while (it->Next(level));
        }
        m_api.Clear();
        return true;
    }

    tesseract::TessBaseAPI m_api;
    std::optional<std::pair<qint64, std::vector<QRect>>> m_cut;
    SeenSnippets<Words> m_known;
};

} // namespace

std::unique_ptr<OcrEngine> tesseract_engine() { return std::make_unique<TesseractEngine>(); }

TextLook text_look(const QImage &picture, const QRect &snippet) {
    const QRect r = snippet.intersected(picture.rect());
    if (r.width() < 3 || r.height() < 3)
        return TextLook::Other;
    const QImage colour = picture.copy(r).convertToFormat(QImage::Format_RGB32);
    const Normalized n = normalized(grey_for_text(colour), colour, colour.rect());
    return n.coloured ? TextLook::Other : look_of(n.image);
}

} // namespace velmora::screen
