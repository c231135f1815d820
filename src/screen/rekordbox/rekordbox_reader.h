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
    // The window's words, with the deck numbers read again alone where the whole window's reading
    // leaves them in doubt; the decks of the part read so far are told early only as two decks
    // side by side lettered by the numbers read on them (a row of decks may lie over another).
    Words read_words(Ocr &ocr, const QImage &text, const Peek &peek = {}) const override;
    std::optional<BrowserInfo> find_browser(const QImage &picture, const Words &words,
                                            const ReadMore &more) const override;
    std::optional<Point> find_prep(const QImage &picture, const Words &words, const ReadMore &more) const override;
    // The decks lettered by their deck numbers (see read_rekordbox_decks), small labels and
    // numbers not read in the whole window read again on their own.
    DeckMap find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                       const ReadMore &more, const std::vector<QRect> &off) const override;
    // The same with why the headers left out have no letter.
    FoundDecks read_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                          const ReadMore &more, const std::vector<QRect> &off) const override;
};

} // namespace velmora::screen
