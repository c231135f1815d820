#pragma once
// Serato's screen layout: its decks from the solid-blue square buttons against the window's
// outer edges, and its open Prepare list from the blue tab left of History. Pure functions of
// the picture at REF_SCALE (and its words); they answer in image pixels and leave out what they
// cannot see.
#include "screen/traktor_view.h"

#include <QImage>

#include <optional>

namespace velmora::screen {

// Distance from a deck's blue button inward to its drop point, at most 15 % of the width.
inline constexpr int SE_DX = 300;

// Serato's button blue: b > 150, b - r > 80 and g > 70.
bool serato_blue(int b, int g, int r);
// Decks "A" (leftmost button of the top row) and "B" (rightmost).
DeckMap find_serato_decks(const QImage &img);
// The middle of the window 60 px under the open Prepare tab, or none when Prepare is not open.
std::optional<Point> find_serato_prepare(const QImage &img, const Words &words);

} // namespace velmora::screen
