#include "screen/rekordbox/rekordbox_reader.h"

#include "screen/rekordbox/rekordbox_layout.h"

#include <algorithm>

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
                                    const ReadMore &, const std::vector<QRect> &) const {
    return find_rekordbox_decks(words, picture.width());
}

} // namespace velmora::screen
