#include "screen/rekordbox/rekordbox_reader.h"

#include "screen/rekordbox/rekordbox_layout.h"

#include <algorithm>

namespace velmora::traktor_view {

namespace {

// A part of the picture read again on its own, in picture pixels.
Words read_again(const QImage &picture, const QRect &region, const ReadMore &more) {
    const QRect area = region.intersected(picture.rect());
    if (area.width() < 4 || area.height() < 4)
        return {};
    Words again = more(picture.copy(area));
    for (WordBox &w : again)
        w.x += area.x(), w.y += area.y();
    return again;
}

// The words with those of the region given way to the ones read again.
Words replaced(Words words, const QRect &region, const Words &again) {
    std::erase_if(words, [&](const WordBox &w) { return region.contains(QPoint(w.x + w.width / 2, w.y + w.height / 2)); });
    words.insert(words.end(), again.begin(), again.end());
    return words;
}

// Recognition reads the small words of a whole window worse than the same words alone: where the
// list's count was unsure, or its column headers came without Time, that part is read again on
// its own, and its new words count when they hold what was missing.
Words with_parts_read_again(const QImage &picture, Words words, const ReadMore &more) {
    if (!more)
        return words;
    for (const QRect &region : rekordbox_count_regions(words)) {
        const Words again = read_again(picture, region, more);
        const std::optional<BrowserInfo> read = find_rekordbox_browser(again);
        if (read && read->count)
            words = replaced(std::move(words), region.intersected(picture.rect()), again);
    }
    if (const std::optional<QRect> region = rekordbox_header_region(words, picture.width())) {
        const Words merged = replaced(words, region->intersected(picture.rect()), read_again(picture, *region, more));
        const std::optional<BrowserInfo> read = find_rekordbox_browser(merged);
        if (read && read->row)
            words = merged;
    }
    return words;
}

} // namespace

Choose RekordboxReader::text_areas() const {
    return [](const QImage &, std::vector<QRect> snippets) { return without_list_rows(std::move(snippets), false); };
}

std::optional<BrowserInfo> RekordboxReader::find_browser(const QImage &picture, const Words &words,
                                                         const ReadMore &more) const {
    const Words all = with_parts_read_again(picture, words, more);
    std::optional<BrowserInfo> info = find_rekordbox_browser(all);
    if (info && info->row)
        info->selected = rekordbox_row_selected(picture, *info->row);
    return info;
}

std::optional<Point> RekordboxReader::find_prep(const QImage &, const Words &words) const {
    return find_rekordbox_taglist(words);
}

DeckMap RekordboxReader::find_decks(const QImage &picture, const Words &words, const std::optional<Point> &,
                                    const ReadMore &) const {
    return find_rekordbox_decks(words, picture.width());
}

} // namespace velmora::traktor_view
