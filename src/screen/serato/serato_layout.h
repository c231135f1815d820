#pragma once
// Serato's screen layout: its decks from the solid-blue square buttons against the window's
// outer edges, and its open Prepare list from the blue tab left of History. Pure functions of
// the picture at REF_SCALE (and its words); they answer in image pixels and leave out what they
// cannot see.
#include "screen/layout_reader.h"
#include "screen/traktor_view.h"

#include <QImage>

#include <optional>
#include <vector>

namespace velmora::screen {

// Distance from a deck's blue button inward to its drop point, at most 15 % of the width.
inline constexpr int SE_DX = 300;
// The sides of the blue buttons: from SE_SIDE_LEAST to SE_SIDE_MOST pixels, SE_SIDE in the middle.
inline constexpr int SE_SIDE_LEAST = 22, SE_SIDE_MOST = 38, SE_SIDE = 30;

// Serato's button blue: b > 150, b - r > 80 and g > 70.
bool serato_blue(int b, int g, int r);
// The decks' blue squares against the window's outer edges, in the order found (top first), of
// sides from `least` to `most` pixels.
std::vector<QRect> serato_squares(const QImage &img, int least = SE_SIDE_LEAST, int most = SE_SIDE_MOST);
// The size of the blue squares against the window's edges, in any size from half the smallest to
// twice the largest, over their usual size (SE_SIDE): the program's interface scale over the one
// the picture was brought to the reference scale at. None without two such squares.
std::optional<double> serato_button_scale(const QImage &img);
// A deck's drop point from its square: SE_DX (at most 15 % of the width) inward, level with its
// middle.
Point serato_drop(const QRect &square, int width);
// The part of a deck's panel known to be its own, between its square and its drop point `drop`:
// from the square's top down to where the panel's colour under the square ends in a line of one
// colour from the square to the point (the deck's lower edge). None where no such edge is seen
// before the next square down the same side (`squares`: all squares of the picture) or the
// picture's end.
std::optional<Rect> serato_deck_area(const QImage &img, const QRect &square, Point drop,
                                     const std::vector<QRect> &squares);
// Decks "A" (leftmost button of the top row) and "B" (rightmost), as a window that numbers no deck
// is lettered.
DeckMap find_serato_decks(const QImage &img);
// The decks by the numbers their squares carry (deck 1 is A), each read again enlarged through
// `more` until two readings agree. A square whose number could not be read is left out and said
// so; where no square's number is read, one row of squares gives A and B by find_serato_decks, and
// more rows give no deck. A window without squares is read by its panels (serato_panel_decks).
FoundDecks serato_decks(const QImage &img, const Words &words, const ReadMore &more);
// Serato's own skins stack the tabs in a column left of the list: the open Prepare tab is the blue
// run, SE_TAB_RUN px or wider, that crosses History's middle column at most SE_TAB_ABOVE px over
// it, in a blue SE_TAB_HIGH px high or more there (a deck panel's blue outline is no tab), and the
// list's point lies SE_TAB_RIGHT px right of the run and SE_TAB_BELOW under it.
inline constexpr int SE_TAB_ABOVE = 40, SE_TAB_RUN = 36, SE_TAB_HIGH = 10, SE_TAB_RIGHT = 80, SE_TAB_BELOW = 80;
// That run over a word (a row of it), or none.
std::optional<QRect> serato_tab_above(const QImage &img, const QRect &word);
// The open Prepare list's point: the middle of the window 60 px under the open Prepare tab, where
// History stands right of it in the right half, or beside the tab where History stands under it;
// none when Prepare is not open.
std::optional<Point> find_serato_prepare(const QImage &img, const Words &words);

} // namespace velmora::screen
