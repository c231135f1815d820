#include "screen/rekordbox/rekordbox_reader.h"

#include "screen/rekordbox/rekordbox_layout.h"
#include "screen/rekordbox/rekordbox_words.h"
#include "screen/word_match.h"

#include <algorithm>
#include <cmath>
#include <array>

namespace velmora::screen {

namespace {

// Recognition reads the small words of a whole window worse than the same words alone: where the
// list's count was unsure, or its column headers came without Time, that part is read again on
// its own, and its new words count when they hold what was missing.
Words with_parts_read_again(const QImage &picture, Words words, const ReadMore &more) {
    if (!more)
        return words;
    for (const QRect &region : rekordbox_count_regions(words)) {
        const Words again = read_part_again(picture, region, more);
        const std::optional<BrowserInfo> read = find_rekordbox_browser(again);
        if (read && read->count)
            words = with_part_replaced(std::move(words), region.intersected(picture.rect()), again);
    }
    if (const std::optional<QRect> region = rekordbox_header_region(words, picture.width())) {
        const Words merged =
            with_part_replaced(words, region->intersected(picture.rect()), read_part_again(picture, *region, more));
        const std::optional<BrowserInfo> read = find_rekordbox_browser(merged);
        if (read && read->row)
            words = merged;
    }
    return words;
}

// A part of the picture read again on its own, `k` times enlarged, its words in pixels of the
// picture (floor division: as if the whole picture had been enlarged).
Words read_enlarged(const QImage &picture, const QRect &region, int k, const ReadMore &more) {
    const QRect area = region.intersected(picture.rect());
    if (k == 1)
        return read_part_again(picture, area, more);
    if (area.width() < 4 || area.height() < 4)
        return {};
    const QImage part = picture.copy(area);
    auto down = [k](int v) { return static_cast<int>(std::floor(double(v) / k)); };
    Words back;
    for (const WordBox &w :
         more(part.scaled(part.width() * k, part.height() * k, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)))
        back.push_back({w.text, area.left() + down(w.x), area.top() + down(w.y), down(w.width), down(w.height)});
    return back;
}

// Rekordbox 6's deck labels are small (capitals of six pixels at one pixel a point) and grey on
// near black: the whole window's reading may give them only in part. Where no deck header was
// read, the rows around what was read of them are read again on their own, and larger where that
// does not do; where a header's deck number was not read, the place of its box is read again on
// its own (a lone digit reads worse enlarged). Words read again count where they give what was
// missing.
Words with_headers_read_again(const QImage &picture, Words words, const ReadMore &more) {
    const int width = picture.width();
    auto headers = [&](const Words &w) { return rekordbox_headers(w, width); };
    if (headers(words).empty() && !rekordbox_export_mode(words)) {
        std::vector<QRect> rows;
        for (const WordBox &w : words) {
            if (!rekordbox_deck_label(w) || w.y > picture.height() * 0.6)
                continue;
            const int h = std::max(4, w.height);
            const QRect around(0, w.y - 3 * h, width, 8 * h);
            const auto same =
                std::find_if(rows.begin(), rows.end(), [&](const QRect &r) { return r.intersects(around); });
            if (same == rows.end())
                rows.push_back(around);
            else
                *same |= around;
        }
        for (const int k : {1, 2, 3}) {
            Words again = words;
            for (const QRect &row : rows)
                again = with_part_replaced(std::move(again), row.intersected(picture.rect()),
                                           read_enlarged(picture, row, k, more));
            if (!headers(again).empty()) {
                words = std::move(again);
                break;
            }
        }
    }
    for (const auto &row : headers(words))
        for (RekordboxHeader h : row) {
            if (h.number)
                continue;
            const QRect area = h.number_area.intersected(picture.rect());
            const Words again = read_part_again(picture, area, more);
            read_number(h, again);
            if (h.number)
                words = with_part_replaced(std::move(words), area, again);
        }
    return words;
}

} // namespace

Choose RekordboxReader::text_areas() const {
    return [](const QImage &, std::vector<QRect> snippets) {
        return without_list_rows(std::move(snippets), ListEnds::First);
    };
}

std::optional<BrowserInfo> RekordboxReader::find_browser(const QImage &picture, const Words &words,
                                                         const ReadMore &more) const {
    const Words all = with_parts_read_again(picture, words, more);
    std::optional<BrowserInfo> info = find_rekordbox_browser(all);
    if (info && info->row)
        info->selected = rekordbox_row_selected(picture, *info->row);
    return info;
}

std::optional<Point> RekordboxReader::find_prep(const QImage &, const Words &words, const ReadMore &) const {
    return find_rekordbox_taglist(words);
}

DeckMap RekordboxReader::find_decks(const QImage &picture, const Words &words, const std::optional<Point> &,
                                    const ReadMore &more, const std::vector<QRect> &) const {
    return find_rekordbox_decks(more ? with_headers_read_again(picture, words, more) : words, picture.width());
}

std::optional<QString> RekordboxReader::doubt(const Words &words, const DeckMap &found) const {
    // The decks given are lettered by what the window shows; none given, the words say why.
    if (!found.empty())
        return std::nullopt;
    int width = 0;
    for (const WordBox &w : words)
        width = std::max(width, w.x + w.width);
    return read_rekordbox_decks(words, width).doubt;
}

std::optional<bool> RekordboxReader::bears_out(const QImage &picture, const Words &words, const DeckMap &found) const {
    const RekordboxDecks read = read_rekordbox_decks(words, picture.width());
    if (found.empty() || read.decks.empty())
        return rekordbox_players_borne_out(words, found);
    const bool same = std::all_of(found.begin(), found.end(), [&](const auto &deck) {
        return read.decks.get(deck.first) == std::optional<Point>(deck.second);
    });
    return same ? read.borne_out : std::nullopt;
}

} // namespace velmora::screen
