#pragma once
// Rekordbox's screen layout: its two upper decks (from the KEY SYNC labels of their headers, or
// the players of its EXPORT mode), its open Tag List and its main track list. Pure functions of
// the recognised words (and, for a selected row, the picture at REF_SCALE); they answer in image
// pixels of that picture and leave out what they cannot see.
#include "screen/traktor_view.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <vector>

namespace velmora::screen {

// Drop point from the "KEY" word's top-left corner, and the distance from "KEY" to the "BEAT"
// word of the same deck header.
inline constexpr int RB_MAC_DX = -360;
inline constexpr int RB_MAC_DY = 9;
inline constexpr int RB_BEAT_DX = 103;

// Decks "A" (left) and "B" (right) from the top row of deck labels; the EXPORT-mode players
// when no label is seen at all. `width` is the picture's width.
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
