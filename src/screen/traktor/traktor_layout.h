#pragma once
// Traktor's screen layout: where its Preparation slot and decks A to D are in one look at its
// window. Pure functions of the picture (already at REF_SCALE) and its recognised words; they
// answer in image pixels of that picture and leave out what they cannot see.
#include "screen/layout_reader.h"
#include "screen/traktor_view.h"

#include <QImage>

#include <optional>

namespace velmora::screen {

// Deck geometry at the reference scale.
inline constexpr int DECK_DX = 330;    // drop point right of the SYNC label's left edge
inline constexpr int DECK_TOP = 100;   // drop band's top above the SYNC label's top
inline constexpr int DECK_BOTTOM = 30; // drop band's bottom above the deck's CUE row
inline constexpr int DECK_DY = 38;     // drop point below the SYNC label without a CUE row
// A CUE label belongs to a SYNC label only when it lies more than 0 and less than this below it.
// The drop point and the merge share it: a label that one of them took and the other did not
// would let the merge call a deck full-size (or small) while its drop point comes from another
// deck's transport row further down the column.
inline constexpr int CUE_DEPTH = 300;
inline constexpr int CUE_LEFT = 20; // CUE labels may start this far left of their SYNC label
// A drop point this far or further past the end of its SYNC label's column (the picture's middle
// or its right edge) is put back this far before that end.
inline constexpr int DECK_EDGE = 40;

// The words with near-misses of the deck labels read as the labels: "5YNC", "SYNG" or "SYNC."
// as "SYNC", "GUE" or "CUE:" as "CUE". Small letters at the edge of what recognition reads lose
// or change one stroke; no other word of Traktor's window comes that close to them.
Words known_labels(Words words);

// Centre of the Preparation slot on the Favorites row, from the recognised words: a word naming
// it with three other words or more on its row, their left edges spread over more than
// FAVORITES_SPREAD pixels.
inline constexpr int FAVORITES_SPREAD = 500;
std::optional<Point> find_prep(const Words &words);

// Drop point of one full-size deck from its SYNC label, the right-hand end of its area and all
// CUE labels of the look.
Point drop_point(Point sync, int right, const std::vector<Point> &cues);

// The window's decks "A" to "D": full-size decks from the words combined with the small decks.
// A deck with another deck above it in its column is C or D: a deck found above it (by its
// labels or its panel), or, for a small deck the panel scan lettered C or D, the deck panel the
// scan saw above it, its labels read or not. Given the picture, a full deck's point stays on the
// panel its SYNC label stands on: skins place SYNC at any distance from the deck's right edge, and
// a point aimed past that edge lands on the mixer or the deck beside it.
DeckMap merge(const Words &words, const DeckMap &small, int width, const QImage &picture = {});

// The right-hand edge of the panel a label at `at` stands on: the nearest vertical border right of
// it, before `end`, along the label's row. None where the row shows no border there.
std::optional<int> panel_right(const QImage &img, Point at, int end);

// The merge's decks with the letters the decks carry (Traktor prints each deck's letter on its
// header): a capital A to D standing alone on its line, above a deck's point in its column and on
// its panel (no border between them), at most LETTER_REACH higher, is that deck's (the nearest
// such letter over it). Read again through `more` where the window's reading left it unread, a
// letter the readings name, none naming another, letters its deck whatever the merge made of its
// place. A deck whose letter no reading names keeps the merge's, unless a read letter showed the
// places wrong elsewhere, or another deck carries that letter, or, lettered A or B for want of a
// deck above it, it stands under other decks' SYNC or CUE labels (a lower deck whose upper
// neighbour was missed); a deck whose readings name two letters is left out too. Each deck left
// out is said so; the others stand.
inline constexpr int LETTER_REACH = 260;
FoundDecks letter_by_labels(const QImage &picture, const Words &words, const DeckMap &placed, const ReadMore &more);

// Panel pixel tests.
int gray(const QImage &img, int x, int y);
int safe_gray(const QImage &img, int x, int y);
bool lit(const QImage &img, int x, int y);
bool thick_dot(const QImage &img, int x, int y, bool vertical);
bool dot(const QImage &img, int x, int y, bool vertical);
bool is_line(const QImage &img, int x, int y, bool vertical = false);

// Small decks above row y_end, by their panels and play box.
DeckMap find_small_decks(const QImage &img, int y_end);
int side(const QImage &img, int x, int top, int bottom, int step);
bool play_box(const QImage &img, int left, int top, int bottom, int right);

} // namespace velmora::screen
