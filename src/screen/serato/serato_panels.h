#pragma once
// Serato's decks where its window shows no blue deck squares (its own skins of DJ Pro and of
// DJ Lite): each deck is a grey panel whose song title and artist stand in pure black boxes, its
// number a white figure in a black column at the deck's outer edge. Pure functions of the picture
// at REF_SCALE; they answer in image pixels and leave out what they cannot see.
#include "screen/layout_reader.h"
#include "screen/traktor_view.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <vector>

namespace velmora::screen {

// One deck's header: the black box of its title (the deck's tallest box holding white letters) with the
// black boxes that stand beside or under it (the artist, the tempo), and where the deck's number
// stands, when the black column at the deck's outer edge shows one white figure beside the header.
struct SeratoPanel {
    QRect title;                 // the title's box
    QRect header;                // the title's box with those beside and under it
    int letters = 0;             // the height of the title's white letters
    std::optional<QRect> number; // the figure, with a few pixels of its column round it
};

// The decks' headers, top first, of a picture without deck squares: black boxes (wider than high,
// holding white letters and no coloured ones, the panel's grey round them) grouped by the boxes
// near each other on one half of the window, those whose title box is about as tall as the tallest
// (the titles; smaller black boxes are menus and effects).
std::vector<SeratoPanel> serato_panels(const QImage &img);

// The decks of those headers: each is the deck its number names, where that reads and agrees with
// the deck's side of the window (1 and 3 left, 2 and 4 right); one header on each half at most,
// whose numbers read (if any) are 1 left and 2 right, gives A (left) and B (right) where its number
// does not read; the others give none, said so. A deck's point is the middle
// of its title's box, its area the header.
// The figures are read through `more`, each on its own, enlarged.
FoundDecks serato_panel_decks(const QImage &img, const ReadMore &more);
// The same from the headers and the numbers read on them (by panel, as deck letters: 1 as A).
FoundDecks serato_panel_letters(const std::vector<SeratoPanel> &panels, const std::vector<std::optional<char>> &numbers,
                                int width);

} // namespace velmora::screen
