#include "screen/rekordbox/rekordbox_layout.h"

#include "screen/rekordbox/rekordbox_words.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace velmora::traktor_view {

namespace {

const RekordboxWords &WORDS = REKORDBOX_ENGLISH;

bool isUpper(const WordBox &w, QLatin1StringView word) { return w.text.toUpper() == word; }
bool isLower(const WordBox &w, QLatin1StringView word) { return w.text.toLower() == word; }
template <std::size_t N> bool oneOf(const QString &text, const std::array<QLatin1StringView, N> &words) {
    return std::any_of(words.begin(), words.end(), [&](QLatin1StringView w) { return text == w; });
}

// Word indices ordered by their top edge; equal tops keep the list's order.
std::vector<std::size_t> byTop(const Words &words) {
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
        if (!isUpper(k, WORDS.key))
            continue;
        const bool partner = std::any_of(words.begin(), words.end(), [&](const WordBox &s) {
            const int gap = s.x - (k.x + k.width);
            return isUpper(s, WORDS.sync) && std::abs(s.y - k.y) <= 6 && gap > 0 && gap < 40;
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
    auto sortRow = [&row] {
        std::stable_sort(row.begin(), row.end(), [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    };
    sortRow();
    const int half = width / 2;
    if (row.size() == 1) {
        // One label read: the other deck's BEAT word, on the other half, stands in for it.
        const Point only = row.front();
        const bool left = only.x < half;
        const int mirror = left ? only.x + half : only.x - half;
        std::optional<Point> best;
        for (const WordBox &b : words) {
            if (b.text != WORDS.beat || std::abs(b.y + 5 - only.y) > 15)
                continue;
            const Point c{b.x - RB_BEAT_DX, b.y + 5};
            if ((c.x < half) == left)
                continue;
            if (!best || std::abs(c.x - mirror) < std::abs(best->x - mirror))
                best = c;
        }
        if (best) {
            row.push_back(*best);
            sortRow();
        }
    }
    const auto drop = [](Point a) { return Point{a.x + RB_MAC_DX, a.y + RB_MAC_DY}; };
    if (row.size() >= 2)
        return DeckMap{{'A', drop(row.front())}, {'B', drop(row.back())}};
    return DeckMap{{row.front().x < half ? 'A' : 'B', drop(row.front())}};
}

DeckMap find_rekordbox_export_players(const Words &words, int width) {
    const auto mode = std::find_if(words.begin(), words.end(),
                                   [](const WordBox &w) { return isUpper(w, WORDS.export_mode) && w.x < 200 && w.y < 150; });
    if (mode == words.end())
        return {};
    const int ey = mode->y;
    int browser = 1000000;
    for (const WordBox &w : words)
        if (oneOf(w.text, WORDS.browser_header) && w.y > ey)
            browser = std::min(browser, w.y);
    if (browser - ey < 90)
        return {}; // FULL BROWSER: no player
    const int px = static_cast<int>(width * 0.45);
    DeckMap out{{'A', {px, ey + 85}}};
    std::vector<int> memory, master;
    for (const WordBox &w : words) {
        if (w.y <= ey || w.y >= browser)
            continue;
        if (isUpper(w, WORDS.memory) && w.x < width * 0.6)
            memory.push_back(w.y);
        else if (isUpper(w, WORDS.master) && w.x > width * 0.6)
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

std::optional<Point> find_rekordbox_taglist(const Words &words) {
    for (std::size_t i : byTop(words)) {
        const WordBox &t = words[i];
        if (!isLower(t, WORDS.tag))
            continue;
        const bool partner = std::any_of(words.begin(), words.end(), [&](const WordBox &l) {
            const int gap = l.x - (t.x + t.width);
            return isLower(l, WORDS.list) && std::abs(l.y - t.y) <= 6 && gap >= 0 && gap < 20;
        });
        if (!partner)
            continue;
        int row = t.y + 25;
        bool found = false;
        for (const WordBox &c : words) {
            const int below = c.y - t.y;
            if (oneOf(c.text, WORDS.tag_columns) && below > 8 && below < 60 && c.x > t.x) {
                row = found ? std::min(row, c.y) : c.y;
                found = true;
            }
        }
        return Point{t.x + 480, row + 30};
    }
    return std::nullopt;
}

// ---- Main track list --------------------------------------------------------------------------

std::optional<BrowserInfo> find_rekordbox_browser(const Words &words) {
    static const QRegularExpression COUNT(QStringLiteral("^\\(([0-9Oo]+)$"));
    auto follower = [&](const WordBox &w, auto test) {
        return std::any_of(words.begin(), words.end(), [&](const WordBox &f) {
            const int gap = f.x - (w.x + w.width);
            return std::abs(f.y - w.y) <= 6 && gap >= 0 && gap < 20 && test(f);
        });
    };
    std::optional<std::pair<int, int>> counted; // (y, N) of the lowest count row
    std::optional<int> searchRow;
    for (const WordBox &w : words) {
        const QRegularExpressionMatch m = COUNT.match(w.text);
        if (m.hasMatch() && follower(w, [](const WordBox &f) { return f.text.toLower().startsWith(WORDS.tracks); })) {
            QString digits = m.captured(1);
            digits.replace(QLatin1Char('O'), QLatin1Char('0')).replace(QLatin1Char('o'), QLatin1Char('0'));
            bool ok = false;
            const int n = digits.toInt(&ok);
            if (ok && (!counted || std::pair(w.y, n) > *counted))
                counted = std::pair(w.y, n);
        }
        if (w.text == WORDS.search && follower(w, [](const WordBox &f) { return f.text == WORDS.within; }))
            searchRow = std::max(searchRow.value_or(w.y), w.y);
    }
    if (!counted && !searchRow)
        return std::nullopt;
    BrowserInfo info;
    const int y0 = counted ? counted->first : *searchRow;
    if (counted)
        info.count = counted->second;

    std::optional<int> hy;
    for (const WordBox &w : words) {
        const bool column = std::any_of(WORDS.list_columns.begin(), WORDS.list_columns.end(),
                                        [&](QLatin1StringView c) { return w.text.startsWith(c); });
        if (column && w.y - y0 > 8 && w.y - y0 < 50)
            hy = std::min(hy.value_or(w.y), w.y);
    }
    if (!hy)
        return info;
    const auto time = std::find_if(words.begin(), words.end(),
                                   [&](const WordBox &w) { return oneOf(w.text, WORDS.time) && std::abs(w.y - *hy) <= 8; });
    if (time == words.end()) {
        info.no_time = true;
        return info;
    }
    info.row = Point{time->x + 30, *hy + 24};
    return info;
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

} // namespace velmora::traktor_view
