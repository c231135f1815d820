#include "screen/layout_reader.h"

#include "screen/rekordbox/rekordbox_reader.h"
#include "screen/serato/serato_reader.h"
#include "screen/traktor/traktor_reader.h"
#include "screen/virtualdj/virtualdj_reader.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace velmora::screen {

const LayoutReader &layout_reader(const core::djsoft::DJApp &program) {
    static const TraktorReader traktor;
    static const RekordboxReader rekordbox;
    static const SeratoReader serato;
    static const VirtualDjReader virtualdj;
    if (program == core::djsoft::REKORDBOX)
        return rekordbox;
    if (program == core::djsoft::SERATO)
        return serato;
    if (program == core::djsoft::VIRTUALDJ)
        return virtualdj;
    return traktor;
}

namespace {

// Snippet boxes are found on a grid of 3-pixel cells and padded: the rows of one list differ in
// edge and pitch by about a cell, and in height by their letters' descenders as well.
constexpr int ALIGN = 3;      // largest difference of the aligned edges
constexpr int CELL_OFF = 6;   // a row a cell further in or out (see for_each_list_run)
constexpr int PITCH = 4;      // largest difference between the pitches of one list
constexpr double REACH = 3.0; // the next row's top lies at most this many row heights lower

bool like_height(const QRect &a, const QRect &b) {
    return std::abs(a.height() - b.height()) <= std::max(2 * ALIGN, std::min(a.height(), b.height()) / 3);
}

// Calls `run` with every run of LIST_ROWS or more snippets that stand one under the other, aligned
// by `edge`, with like heights and an even pitch: the rows of a list's column, top first.
template <typename Edge, typename Run> void for_each_list_run(const std::vector<QRect> &s, Edge edge, Run run) {
    const std::size_t n = s.size();
    // The next row of each snippet: the nearest snippet below it with the same edge and a like
    // height.
    std::vector<int> next(n, -1);
    std::vector<bool> has_above(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        int best = -1;
        for (std::size_t j = 0; j < n; ++j) {
            const int pitch = s[j].top() - s[i].top();
            if (j == i || s[j].top() <= s[i].bottom() - ALIGN || pitch > REACH * s[i].height() ||
                std::abs(edge(s[j]) - edge(s[i])) > ALIGN || !like_height(s[i], s[j]))
                continue;
            if (best < 0 || pitch < s[std::size_t(best)].top() - s[i].top())
                best = int(j);
        }
        next[i] = best;
        if (best >= 0)
            has_above[std::size_t(best)] = true;
    }
    // Along each column, runs of even pitch.
    for (std::size_t head = 0; head < n; ++head) {
        if (has_above[head])
            continue;
        std::vector<std::size_t> chain{head};
        while (next[chain.back()] >= 0 && chain.size() <= n)
            chain.push_back(std::size_t(next[chain.back()]));
        // The rows keep to one pitch by their tops (the capitals of every row reach as high) or
        // by their middles: a row's box is padded up and down by at most half the gap to the
        // next, and the letters below the line of one row narrow the gap, so there the tops step
        // by more than the pitch allows while the middles keep to it.
        auto top = [&](std::size_t i) { return s[i].top(); };
        auto middle = [&](std::size_t i) { return s[i].top() + s[i].bottom(); };
        auto keeps = [&](std::size_t a, std::size_t b, int by_top, int by_middle) {
            return std::abs(top(b) - top(a) - by_top) <= PITCH ||
                   std::abs(middle(b) - middle(a) - by_middle) <= 2 * PITCH;
        };
        // A row whose first letter stands a pixel further in than the rows above and below it
        // ("Tel Aviv" under "Midnight") may start a cell (6 pixels) further in and leave a gap of
        // two rows in the column: it fills the gap when it keeps to the pitch on both sides. The
        // rows that line up make a list on their own count (a deck's column of three buttons
        // under a line of its title is none, whatever the middle button's label).
        auto between = [&](std::size_t a, std::size_t b, int by_top, int by_middle) -> std::optional<std::size_t> {
            for (std::size_t k = 0; k < n; ++k)
                if (std::abs(edge(s[k]) - edge(s[a])) <= CELL_OFF && like_height(s[k], s[a]) &&
                    std::find(chain.begin(), chain.end(), k) == chain.end() && keeps(a, k, by_top, by_middle) &&
                    keeps(k, b, by_top, by_middle))
                    return k;
            return std::nullopt;
        };
        std::vector<bool> filled(chain.size(), false);
        std::size_t from = 0;
        while (from + 1 < chain.size()) {
            const int by_top = top(chain[from + 1]) - top(chain[from]);
            const int by_middle = middle(chain[from + 1]) - middle(chain[from]);
            std::size_t to = from + 1;
            while (to + 1 < chain.size()) {
                if (keeps(chain[to], chain[to + 1], by_top, by_middle)) {
                    ++to;
                } else if (const std::optional<std::size_t> k = between(chain[to], chain[to + 1], by_top, by_middle)) {
                    chain.insert(chain.begin() + std::ptrdiff_t(to) + 1, *k);
                    filled.insert(filled.begin() + std::ptrdiff_t(to) + 1, true);
                } else {
                    break;
                }
            }
            const auto lined_up =
                std::count(filled.begin() + std::ptrdiff_t(from), filled.begin() + std::ptrdiff_t(to) + 1, false);
            if (lined_up >= LIST_ROWS)
                run(std::vector<std::size_t>(chain.begin() + std::ptrdiff_t(from),
                                             chain.begin() + std::ptrdiff_t(to) + 1));
            from = to;
        }
    }
}

template <typename Run> void for_each_list_run(const std::vector<QRect> &s, Run run) {
    for_each_list_run(
        s, [](const QRect &r) { return r.left(); }, run);
    for_each_list_run(
        s, [](const QRect &r) { return r.right(); }, run);
}

} // namespace

std::vector<QRect> without_list_rows(std::vector<QRect> snippets, ListEnds keep) {
    std::vector<bool> drop(snippets.size(), false);
    for_each_list_run(snippets, [&](const std::vector<std::size_t> &rows) {
        const std::size_t kept = keep == ListEnds::First ? 0 : rows.size() - 1;
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (k != kept)
                drop[rows[k]] = true;
    });
    std::vector<QRect> out;
    for (std::size_t i = 0; i < snippets.size(); ++i)
        if (!drop[i])
            out.push_back(snippets[i]);
    return out;
}

std::vector<QRect> list_areas(const std::vector<QRect> &snippets) {
    struct Area {
        QRect rect;
        int rows;
    };
    std::vector<Area> areas;
    std::vector<bool> listed(snippets.size(), false);
    for_each_list_run(snippets, [&](const std::vector<std::size_t> &rows) {
        QRect area;
        for (std::size_t k : rows) {
            area |= snippets[k];
            listed[k] = true;
        }
        areas.push_back({area, int(rows.size())});
    });
    // Text of no run between two runs, on the rows they share: a list's columns have only its rows
    // between them, while the readouts stacked on two decks side by side have the decks' titles
    // and buttons between them.
    std::vector<QPoint> loose;
    for (std::size_t i = 0; i < snippets.size(); ++i)
        if (!listed[i])
            loose.push_back(snippets[i].center());
    auto strangers = [&](const QRect &a, const QRect &b) {
        const QRect between(QPoint(std::min(a.left(), b.left()), std::max(a.top(), b.top())),
                            QPoint(std::max(a.right(), b.right()), std::min(a.bottom(), b.bottom())));
        return int(std::count_if(loose.begin(), loose.end(), [&](const QPoint &c) {
            return between.contains(c) && !a.contains(c) && !b.contains(c);
        }));
    };
    // The columns of one list: runs beside each other that share most of their rows, with
    // little else between them (a row out of line, a selected one).
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < areas.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                const QRect &a = areas[i].rect, &b = areas[j].rect;
                const int shared = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
                if (shared * 2 < std::min(a.height(), b.height()) ||
                    strangers(a, b) * 4 > std::min(areas[i].rows, areas[j].rows))
                    continue;
                areas[i] = {a | b, std::max(areas[i].rows, areas[j].rows)};
                areas.erase(areas.begin() + std::ptrdiff_t(j));
                merged = true;
                break;
            }
    }
    std::vector<QRect> out;
    out.reserve(areas.size());
    for (const Area &a : areas)
        out.push_back(a.rect);
    return out;
}

std::vector<QRect> without_names(const QImage &picture, std::vector<QRect> snippets, const std::vector<QRect> &all,
                                 const NameRule &rule) {
    std::vector<TextLook> looks;
    looks.reserve(snippets.size());
    for (const QRect &r : snippets)
        looks.push_back(text_look(picture, r));
    // Two snippets on one row: their middles within half the lower one's height.
    auto same_row = [](const QRect &a, const QRect &b) {
        return std::abs(a.center().y() - b.center().y()) <= std::max(ALIGN, std::min(a.height(), b.height()) / 2);
    };
    // Whether snippet i, in lower case, has ROW_NAMES others or more in lower case on its row,
    // their left edges spread over more than the rule's `spread`.
    auto in_row = [&](std::size_t i) {
        int others = 0, lo = INT_MAX, hi = INT_MIN;
        for (std::size_t j = 0; j < snippets.size(); ++j)
            if (j != i && looks[j] == TextLook::LowerCase && same_row(snippets[i], snippets[j])) {
                ++others;
                lo = std::min(lo, snippets[j].left()), hi = std::max(hi, snippets[j].left());
            }
        return others >= ROW_NAMES && hi - lo > rule.spread;
    };
    // One rectangle right above another: less than NEAR heights of the snippet `by` between
    // them, with columns in common.
    constexpr double NEAR = 2.5;
    auto above = [](const QRect &upper, const QRect &lower, const QRect &by) {
        const int gap = lower.top() - upper.bottom();
        return gap > 0 && gap < NEAR * by.height() && upper.left() <= lower.right() && lower.left() <= upper.right();
    };
    const std::vector<QRect> lists = rule.by_lists ? list_areas(all) : std::vector<QRect>{};
    auto kept = [&](std::size_t i) {
        if (looks[i] != TextLook::LowerCase || in_row(i))
            return true;
        const QRect &r = snippets[i];
        return std::any_of(lists.begin(), lists.end(),
                           [&](const QRect &l) { return l.contains(r.center()) || above(r, l, r) || above(l, r, r); });
    };
    std::vector<QRect> out;
    for (std::size_t i = 0; i < snippets.size(); ++i)
        if (kept(i))
            out.push_back(snippets[i]);
    return out;
}

Words outside(Words words, const std::vector<QRect> &areas) {
    std::erase_if(words, [&](const WordBox &w) { return inside_any(areas, {w.x + w.width / 2, w.y + w.height / 2}); });
    return words;
}

bool inside_any(const std::vector<QRect> &areas, Point p) {
    return std::any_of(areas.begin(), areas.end(), [&](const QRect &r) { return r.contains(p.x, p.y); });
}

Words read_part_again(const QImage &picture, const QRect &region, const ReadMore &more) {
    const QRect area = region.intersected(picture.rect());
    if (!more || area.width() < 4 || area.height() < 4)
        return {};
    Words again = more(picture.copy(area));
    for (WordBox &w : again)
        w.x += area.x(), w.y += area.y();
    return again;
}

Words read_part_enlarged(const QImage &picture, const QRect &region, int factor, const ReadMore &more) {
    const QRect area = region.intersected(picture.rect());
    if (!more || area.width() < 4 || area.height() < 4 || factor < 1)
        return {};
    const QImage part = picture.copy(area);
    const QImage big = factor == 1 ? part
                                   : part.scaled(part.width() * factor, part.height() * factor, Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation);
    auto down = [factor](int v) { return static_cast<int>(std::floor(double(v) / factor)); };
    Words back;
    for (const WordBox &w : more(big))
        back.push_back({w.text, area.left() + down(w.x), area.top() + down(w.y), down(w.width), down(w.height)});
    return back;
}

std::vector<Words> read_parts_together(const std::vector<QImage> &parts, const ReadMore &more) {
    std::vector<Words> out(parts.size());
    if (!more || parts.empty())
        return out;

    int tallest = 1, widest = 1;
    for (const QImage &p : parts)
        tallest = std::max(tallest, p.height()), widest = std::max(widest, p.width());
    // Each part on a band of its ground (its top-left pixel), a gap of a part's height and more
    // between them, each gap and each indent larger than the last.
    std::vector<QPoint> at;
    int y = tallest;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        at.emplace_back(tallest + 2 * ALIGN * CELL_OFF * int(k), y);
        y += parts[k].height() + tallest + 2 * PITCH * int(k + 1);
    }
    QImage sheet(widest + 2 * tallest + 2 * ALIGN * CELL_OFF * int(parts.size()), y, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    {
        QPainter paint(&sheet);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (parts[k].isNull())
                continue;
            const int top = k == 0 ? 0 : at[k - 1].y() + parts[k - 1].height();
            paint.fillRect(QRect(0, top, sheet.width(), at[k].y() + parts[k].height() - top),
                           QColor(parts[k].pixel(0, 0)));
            paint.drawImage(at[k], parts[k]);
        }
        if (!parts.back().isNull())
            paint.fillRect(QRect(0, at.back().y() + parts.back().height(), sheet.width(), sheet.height()),
                           QColor(parts.back().pixel(0, 0)));
    }
    for (const WordBox &w : more(sheet)) {
        const int mid = w.y + w.height / 2;
        for (std::size_t k = 0; k < parts.size(); ++k)
            if (mid >= at[k].y() && mid < at[k].y() + parts[k].height()) {
                out[k].push_back({w.text, w.x - at[k].x(), w.y - at[k].y(), w.width, w.height});
                break;
            }
    }
    return out;
}

Words with_part_replaced(Words words, const QRect &region, const Words &again) {
    std::erase_if(words,
                  [&](const WordBox &w) { return region.contains(QPoint(w.x + w.width / 2, w.y + w.height / 2)); });
    words.insert(words.end(), again.begin(), again.end());
    return words;
}

} // namespace velmora::screen
