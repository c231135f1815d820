#pragma once
// VirtualDJ's layout reader: decks from the CUE labels, lettered by the decks' own tabs where the
// window shows them (with enlarged re-readings of the tabs, and of the upper part when a side is
// missing), and the open Automix list. Its looks may be answered from the look cache.
#include "screen/layout_reader.h"

namespace velmora::screen {

class VirtualDjReader : public LayoutReader {
public:
    // The decks' transport labels and the Automix panel's header and tab row: the song rows of
    // the lists (and their column headers, which the readers do not look at) are not read, the
    // row that closes a list is (the tab row may keep its pitch).
    Choose text_areas() const override;
    // The window's reading leaves the names in lower case on the decks and beside the lists unread
    // (songs, artists, folders): the readers look at labels in capitals, lone characters and the
    // Automix panel's row of tabs. Most of a four-deck window's letters are such names. Nor are
    // the waveforms read, whose bars the engine takes for lines of text far taller than a label's.
    Choose window_areas() const override;
    // Read in one go, not from the top in parts: decks lettered by their tabs are told only once
    // their labels are read again, after the window's reading, and one reading of the whole takes
    // fewer recognition passes than its parts. The words are handed to `peek` once read.
    Words read_words(Ocr &ocr, const QImage &text, const Peek &peek = {}) const override;
    std::optional<Point> find_prep(const QImage &picture, const Words &words, const ReadMore &more) const override;
    DeckMap find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                       const ReadMore &more, const std::vector<QRect> &off) const override;
    FoundDecks read_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                          const ReadMore &more, const std::vector<QRect> &off) const override;
    bool cached() const override { return true; }
};

} // namespace velmora::screen
