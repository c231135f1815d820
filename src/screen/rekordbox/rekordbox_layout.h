#pragma once
// Rekordbox's screen layout: its decks (from the KEY SYNC labels of their headers and their deck
// numbers, or the players of its EXPORT mode), its open Tag List and its main track list. Pure
// functions of the recognised words (and, for a selected row or a number's box, the picture at
// REF_SCALE); they answer in image pixels of that picture and leave out what they cannot see.
#include "screen/traktor_view.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <vector>

namespace velmora::screen {

// Drop point from the "KEY" word's top-left corner, and the distance from "KEY" to the "BEAT"
// word of the same deck header: on one line (Rekordbox 7), or stacked over their SYNC words
// (Rekordbox 6, BEAT with KEY's top).
inline constexpr int RB_MAC_DX = -360;
inline constexpr int RB_MAC_DY = 9;
inline constexpr int RB_BEAT_DX = 103;
inline constexpr int RB6_BEAT_DX = 69;

// A deck header: the top-left corner of its KEY word (or where it stands beside a BEAT word read
// without it), the height of its labels, where its deck number is looked for and the number (1
// to 4), with its box, when read there.
struct RekordboxHeader {
    Point key;
    int label_h = 0;
    QRect number_area;
    std::optional<int> number;
    std::optional<QRect> number_box;
};
// The deck number a word shows: a lone digit 1 to 4, or the one the sides of its box came with
// ("[1", "2]", "“1"); a 1 may read as l or I.
std::optional<int> rekordbox_deck_number(const QString &text);
// The part of a header with the box drawn round its first thing from the left (the deck number's
// box) painted over in the ground's grey, where the first thing is a box: what stands out from the
// ground and encloses something. Recognition reads the box's sides as marks or letters ("2]" for a
// boxed 1).
QImage rekordbox_without_number_box(const QImage &part);
// Whether the words show the EXPORT mode: its mode word at the top left.
bool rekordbox_export_mode(const Words &words);
// Whether the word reads as a label of a deck header: KEY, SYNC, BEAT or MASTER, in any case.
bool rekordbox_deck_label(const WordBox &w);
// The deck headers the words show, row by row from the top and left to right in each row (a row:
// tops within 15 pixels of its first): KEY with SYNC right of it on its line, or SYNC under it
// (as BEAT stands over SYNC, which stands in for a KEY SYNC not read); a row of one completed by
// the other deck's BEAT on the other half (see find_rekordbox_decks). A header's number area runs
// from the end of the labels of the header before it in its row (whatever was read where that
// header's stacks stand, or the picture's left edge) to its KEY, from a label height above KEY's
// top to two below it, and, the decks being alike, from no further left of its KEY than the
// numbers read stand on the others: the box at the deck's top-left is the first thing of the
// header there (see read_number).
std::vector<std::vector<RekordboxHeader>> rekordbox_headers(const Words &words, int width);
// The first word of the header's number area from the left (of those ending left of its KEY), by
// its index in the words.
std::optional<std::size_t> rekordbox_number_word(const RekordboxHeader &header, const Words &words);
// The header's number from the words: that first word, when it is a deck number (see
// rekordbox_deck_number); none when it is anything else.
void read_number(RekordboxHeader &header, const Words &words);

// The performance decks of the words, each lettered by its own number, or by its place where
// two decks stand side by side; why the headers left out have no letter; and whether every deck
// given is lettered by the number read on it.
struct RekordboxDecks {
    DeckMap decks;
    bool more_than_two = false; // more than one row of decks, or more than two in a row
    std::optional<QString> unsure;
    bool by_numbers = false;
};
// Decks 1 and 2 are A and B (3 and 4 are not sent songs), by the numbers their boxes show, never
// by their place against them, each deck on its own number: two decks read as one number are
// left out, a deck without a number read on a layout of more than two decks is left out (but the
// fourth of four decks, the other three numbered once each, has the number left), and the others
// stand. Two decks side by side alone (one row of one or two headers) take the letters of their
// places, left A and right B, where no number says otherwise: the deck's own (a left deck read as
// 2 is left out) or one of its row naming deck 3 or 4 (the row may be decks 3 and 4). The drop
// point lies RB_MAC_DX, RB_MAC_DY from the KEY word, or, where that falls left of the deck's own
// number box or, with no box read, left of its number area (into the deck beside it, on a deck
// narrow for its scale), halfway between the box (or the area's left edge) and KEY.
RekordboxDecks read_rekordbox_decks(const Words &words, int width);
// The decks' drop points, the EXPORT-mode players when no deck header is seen at all. `width` is
// the picture's width.
DeckMap find_rekordbox_decks(const Words &words, int width = 1920);
// EXPORT mode: player "A" under the top bar and, in the 2 PLAYER layout, player "B" below it.
DeckMap find_rekordbox_export_players(const Words &words, int width);
// The first song row of the open Tag List panel, or none when it is not open.
std::optional<Point> find_rekordbox_taglist(const Words &words);
// The main track list: its count, its first song row over the Time column and whether the Time
// column header was missing; none when neither its count row nor its search box is read.
// `selected` is left for rekordbox_row_selected.
std::optional<BrowserInfo> find_rekordbox_browser(const Words &words);
// Where the count of the main list's count row is worth reading again, larger: left of each
// "Tracks)" word whose count was not read, was read with a gap where digits were lost, or reads
// one (the count on which the tag-list script adds a song).
std::vector<QRect> rekordbox_count_regions(const Words &words);
// The column-header row of the main list, across the picture, when it was read without a Time
// column header: worth reading again before the Time column is said to be hidden.
std::optional<QRect> rekordbox_header_region(const Words &words, int width);
// The row at that point shows the bright blue of a selected row that has the focus.
bool rekordbox_row_selected(const QImage &img, Point row);

} // namespace velmora::screen
