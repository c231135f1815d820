#include "screen/rekordbox/rekordbox_layout.h"

#include "screen/rekordbox/rekordbox_words.h"
#include "screen/word_match.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace velmora::screen {

namespace {

// Words in any letter case, and words printed as given, each up to what recognition confuses.
bool any_case(const WordBox &w, QLatin1StringView word) { return reads_as(w.text, word, LetterCase::Fold); }
bool exactly(const WordBox &w, QLatin1StringView word) { return reads_as(w.text, word, LetterCase::Exact); }
template <std::size_t N> bool one_of(const QString &text, const std::array<QLatin1StringView, N> &words) {
    return std::any_of(words.begin(), words.end(),
                       [&](QLatin1StringView w) { return reads_as(text, w, LetterCase::Exact); });
}

// Word indices ordered by their top edge; equal tops keep the list's order.
std::vector<std::size_t> by_top(const Words &words) {
    std::vector<std::size_t> order(words.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return words[a].y < words[b].y; });
    return order;
}

} // namespace

// ---- Decks ------------------------------------------------------------------------------------

DeckMap find_rekordbox_decks(const Words &words, int width) {
    std::vector<Point> anchors;
    for (const WordBox &k : words) {
        if (!any_case(k, REKORDBOX_ENGLISH.key))
            continue;
        const bool partner = std::any_of(words.begin(), words.end(), [&](const WordBox &s) {
            const int gap = s.x - (k.x + k.width);
            return any_case(s, REKORDBOX_ENGLISH.sync) && std::abs(s.y - k.y) <= 6 && gap > 0 && gap < 40;
        });
        if (partner)
            anchors.push_back({k.x, k.y});
    }
    if (anchors.empty())
        return find_rekordbox_export_players(words, width);

    const int top = std::min_element(anchors.begin(), anchors.end(), [](Point a, Point b) { return a.y < b.y; })->y;
    std::vector<Point> row;
    std::copy_if(anchors.begin(), anchors.end(), std::back_inserter(row),
                 [&](Point a) { return std::abs(a.y - top) <= 15; });
    auto sort_row = [&row] {
        std::stable_sort(row.begin(), row.end(), [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    };
    sort_row();
    const int half = width / 2;
    if (row.size() == 1) {
        // One label read: the other deck's BEAT word, on the other half, stands in for it.
        const Point only = row.front();
        const bool left = only.x < half;
        const int mirror = left ? only.x + half : only.x - half;
        std::optional<Point> best;
        for (const WordBox &b : words) {
            if (!exactly(b, REKORDBOX_ENGLISH.beat) || std::abs(b.y + 5 - only.y) > 15)
                continue;
            const Point c{b.x - RB_BEAT_DX, b.y + 5};
            if ((c.x < half) == left)
                continue;
            if (!best || std::abs(c.x - mirror) < std::abs(best->x - mirror))
                best = c;
        }
        if (best) {
            row.push_back(*best);
            sort_row();
        }
    }
    const auto drop = [](Point a) { return Point{a.x + RB_MAC_DX, a.y + RB_MAC_DY}; };
    if (row.size() >= 2)
        return DeckMap{{'A', drop(row.front())}, {'B', drop(row.back())}};
    return DeckMap{{row.front().x < half ? 'A' : 'B', drop(row.front())}};
}

DeckMap find_rekordbox_export_players(const Words &words, int width) {
    const auto mode = std::find_if(words.begin(), words.end(), [](const WordBox &w) {
        return any_case(w, REKORDBOX_ENGLISH.export_mode) && w.x < 200 && w.y < 150;
    });
    if (mode == words.end())
        return {};
    const int ey = mode->y;
    int browser = 1000000;
    for (const WordBox &w : words)
        if (one_of(w.text, REKORDBOX_ENGLISH.browser_header) && w.y > ey)
            browser = std::min(browser, w.y);
    if (browser - ey < 90)
        return {}; // FULL BROWSER: no player
    const int px = static_cast<int>(width * 0.45);
    DeckMap out{{'A', {px, ey + 85}}};
    std::vector<int> memory, master;
    for (const WordBox &w : words) {
        if (w.y <= ey || w.y >= browser)
            continue;
        if (any_case(w, REKORDBOX_ENGLISH.memory) && w.x < width * 0.6)
            memory.push_back(w.y);
        else if (any_case(w, REKORDBOX_ENGLISH.master) && w.x > width * 0.6)
            master.push_back(w.y);
    }
    std::sort(memory.begin(), memory.end());
    std::sort(master.begin(), master.end());
    if (memory.size() >= 2 && memory.back() - memory.front() > 150)
        out.set('B', {px, memory.back() + 65});
    else if (master.size() >= 2 && master.back() - master.front() > 150)
        out.set('B', {px, master.back() - 40});
    return out;
}

// ---- Tag List ---------------------------------------------------------------------------------

std::optional<Point> find_rekordbox_taglist(const Words &seen) {
    // The header may come in other pieces than its two words ("TagL" "ist") or as one ("TagList").
    const Words words = with_joined_pieces(seen);
    const QString whole = QString(REKORDBOX_ENGLISH.tag) + QString(REKORDBOX_ENGLISH.list);
    for (std::size_t i : by_top(words)) {
        const WordBox &t = words[i];
        bool header = false;
        if (any_case(t, REKORDBOX_ENGLISH.tag))
            header = std::any_of(words.begin(), words.end(), [&](const WordBox &l) {
                const int gap = l.x - (t.x + t.width);
                return any_case(l, REKORDBOX_ENGLISH.list) && std::abs(l.y - t.y) <= 6 && gap >= 0 && gap < 20;
            });
        else
            header = reads_as(t.text, whole, LetterCase::Fold);
        if (!header)
            continue;
        int row = t.y + 25;
        bool found = false;
        for (const WordBox &c : seen) {
            const int below = c.y - t.y;
            if (one_of(c.text, REKORDBOX_ENGLISH.tag_columns) && below > 8 && below < 60 && c.x > t.x) {
                row = found ? std::min(row, c.y) : c.y;
                found = true;
            }
        }
        return Point{t.x + 480, row + 30};
    }
    return std::nullopt;
}

// ---- Main track list --------------------------------------------------------------------------

namespace {

// A count row: the "(N" word (or its pieces) and the "Tracks)" word after it on its row.
struct CountRow {
    int y = 0, n = 0;
    int gap = 0;    // from the count word's right edge to the "Tracks)" word
    WordBox tracks; // the "Tracks)" word
};

// Whether the word begins the words of the count row's second part ("Tracks)" and misreadings).
bool is_tracks(const WordBox &w) { return begins_as(w.text, REKORDBOX_ENGLISH.tracks); }

// A column header of the main list (the start of its word).
bool is_list_column(const WordBox &w) {
    const QString text = without_marks(w.text);
    return std::any_of(REKORDBOX_ENGLISH.list_columns.begin(), REKORDBOX_ENGLISH.list_columns.end(),
                       [&](QLatin1StringView c) { return text.startsWith(c) || reads_as(text, c, LetterCase::Exact); });
}

// The count rows of the words, with the count read from a whole word or from its pieces; digits
// may come as their look-alikes (O for 0, l or I for 1).
std::vector<CountRow> count_rows(const Words &seen) {
    static const QRegularExpression COUNT(QStringLiteral("^\\(([0-9OoIl|]+)$"));
    const Words words = with_joined_pieces(seen);
    std::vector<CountRow> out;
    for (const WordBox &w : words) {
        const QRegularExpressionMatch m = COUNT.match(w.text);
        if (!m.hasMatch())
            continue;
        QString digits = m.captured(1);
        for (const QChar one : {u'I', u'l', u'|'})
            digits.replace(one, QLatin1Char('1'));
        digits.replace(QLatin1Char('O'), QLatin1Char('0')).replace(QLatin1Char('o'), QLatin1Char('0'));
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (!ok)
            continue;
        for (const WordBox &f : seen) {
            const int gap = f.x - (w.x + w.width);
            if (std::abs(f.y - w.y) <= 6 && gap >= 0 && gap < 20 && is_tracks(f))
                out.push_back({w.y, n, gap, f});
        }
    }
    return out;
}

} // namespace

std::vector<QRect> rekordbox_count_regions(const Words &words) {
    const std::vector<CountRow> rows = count_rows(words);
    std::vector<QRect> out;
    for (const WordBox &f : words) {
        if (!is_tracks(f) || !f.text.endsWith(QLatin1Char(')')))
            continue;
        // Sure: a count other than one, a space before "Tracks)". A wider gap means digits were
        // lost; a one is read again as it is the count a song is added on.
        const bool sure = std::any_of(rows.begin(), rows.end(), [&](const CountRow &r) {
            return r.tracks == f && r.n != 1 && r.gap <= std::max(6, f.height / 2);
        });
        if (!sure)
            out.push_back(QRect(f.x - 6 * f.height, f.y - f.height / 2, 6 * f.height + f.width, 2 * f.height));
    }
    if (!rows.empty() || !out.empty())
        return out;
    // Nothing of a count row read: the count row stands above a row of column headers, at its left.
    std::vector<const WordBox *> columns;
    for (const WordBox &w : words)
        if (is_list_column(w))
            columns.push_back(&w);
    for (const WordBox *c : columns) {
        int left = c->x, same = 0;
        bool first = true;
        for (const WordBox *o : columns)
            if (std::abs(o->y - c->y) <= 8) {
                ++same;
                left = std::min(left, o->x);
                first = first && (o->y > c->y || (o->y == c->y && o >= c));
            }
        if (same >= 2 && first)
            out.push_back(QRect(left - 60, c->y - 50, 600, 46));
    }
    return out;
}

namespace {

// The record and, when column headers were read, the top of their row.
struct ListRead {
    std::optional<BrowserInfo> info;
    std::optional<int> hy;
};

ListRead read_list(const Words &words) {
    auto follower = [&](const WordBox &w, auto test) {
        return std::any_of(words.begin(), words.end(), [&](const WordBox &f) {
            const int gap = f.x - (w.x + w.width);
            return std::abs(f.y - w.y) <= 6 && gap >= 0 && gap < 20 && test(f);
        });
    };
    std::optional<std::pair<int, int>> counted; // (y, N) of the lowest count row
    for (const CountRow &r : count_rows(words))
        if (!counted || std::pair(r.y, r.n) > *counted)
            counted = std::pair(r.y, r.n);
    std::optional<int> search_row;
    for (const WordBox &w : words)
        if (exactly(w, REKORDBOX_ENGLISH.search) &&
            follower(w, [](const WordBox &f) { return exactly(f, REKORDBOX_ENGLISH.within); }))
            search_row = std::max(search_row.value_or(w.y), w.y);
    if (!counted && !search_row)
        return {};
    BrowserInfo info;
    const int y0 = counted ? counted->first : *search_row;
    if (counted)
        info.count = counted->second;

    std::optional<int> hy;
    for (const WordBox &w : words) {
        if (is_list_column(w) && w.y - y0 > 8 && w.y - y0 < 50)
            hy = std::min(hy.value_or(w.y), w.y);
    }
    if (!hy)
        return {info, hy};
    const auto time = std::find_if(words.begin(), words.end(), [&](const WordBox &w) {
        return one_of(w.text, REKORDBOX_ENGLISH.time) && std::abs(w.y - *hy) <= 8;
    });
    if (time == words.end()) {
        info.no_time = true;
        return {info, hy};
    }
    info.row = Point{time->x + 30, *hy + 24};
    return {info, hy};
}

} // namespace

std::optional<BrowserInfo> find_rekordbox_browser(const Words &words) { return read_list(words).info; }

std::optional<QRect> rekordbox_header_region(const Words &words, int width) {
    const ListRead read = read_list(words);
    if (!read.info || !read.info->no_time || !read.hy)
        return std::nullopt;
    return QRect(0, *read.hy - 8, width, 32);
}

bool rekordbox_row_selected(const QImage &img, Point row) {
    int inside = 0, blue = 0;
    for (int dx = -60; dx <= 60; dx += 6)
        for (int dy : {-3, 0, 3}) {
            const int x = row.x + dx, y = row.y + dy;
            if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
                continue;
            ++inside;
            const QRgb c = img.pixel(x, y);
            if (qBlue(c) - qRed(c) > 100)
                ++blue;
        }
    return inside > 0 && blue * 2 >= inside;
}

} // namespace velmora::screen
