#pragma once
// Traktor's layout reader: its labels are read from the top of the window in bands, near-misses
// of the deck labels read as the labels, and a full deck whose CUE shows no SYNC has its column
// read again on its own; then the Preparation slot, the small decks above it and the merge.
#include "screen/layout_reader.h"

namespace velmora::screen {

class TraktorReader : public LayoutReader {
public:
    // Its labels stand on the decks and on the Favorites row, never in a list: the rows of the
    // browser's lists (its songs, its playlist tree) are not read.
    Choose text_areas() const override;
    // Nor the names on the decks (titles, artists): of the words in lower case only the Favorites
    // row's, a row of playlist names right above the browser.
    Choose window_areas() const override;
    Words read_words(Ocr &ocr, const QImage &text, const Peek &peek = {}) const override;
    std::optional<Point> find_prep(const QImage &picture, const Words &words, const ReadMore &more) const override;
    // From the Favorites row down: its slots and the browser.
    std::vector<QRect> no_decks(const QImage &picture, const std::optional<Point> &prep) const override;
    DeckMap find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                       const ReadMore &more, const std::vector<QRect> &off) const override;
    // The merge's decks lettered by the letters they carry where those are read, each on its own
    // evidence (letter_by_labels).
    FoundDecks read_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                          const ReadMore &more, const std::vector<QRect> &off) const override;
    bool cached() const override { return true; }
    // Two detail lines when deck A or B was not seen.
    void explain(const QImage &picture, const Words &words, const DeckMap &found) const override;
};

} // namespace velmora::screen
