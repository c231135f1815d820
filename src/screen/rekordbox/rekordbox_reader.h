#pragma once
// Rekordbox's layout reader: its main track list (with the selected row), its decks or EXPORT
// players, and its Tag List as the preparation point.
#include "screen/layout_reader.h"

namespace velmora::screen {

class RekordboxReader : public LayoutReader {
public:
    // Every label the readers look for stands above the song rows of the lists (deck headers,
    // the EXPORT players, the Tag List's and the track list's headers): the rows are not read.
    Choose text_areas() const override;
    std::optional<BrowserInfo> find_browser(const QImage &picture, const Words &words,
                                            const ReadMore &more) const override;
    std::optional<Point> find_prep(const QImage &picture, const Words &words, const ReadMore &more) const override;
    DeckMap find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                       const ReadMore &more, const std::vector<QRect> &off) const override;
};

} // namespace velmora::screen
