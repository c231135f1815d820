#include "screen/rekordbox/rekordbox_reader.h"

#include "screen/rekordbox/rekordbox_layout.h"

namespace velmora::traktor_view {

Choose RekordboxReader::text_areas() const {
    return [](const QImage &, std::vector<QRect> snippets) { return without_list_rows(std::move(snippets), false); };
}

std::optional<BrowserInfo> RekordboxReader::find_browser(const QImage &picture, const Words &words) const {
    std::optional<BrowserInfo> info = find_rekordbox_browser(words);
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
