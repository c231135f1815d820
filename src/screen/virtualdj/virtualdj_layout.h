#pragma once
// VirtualDJ's screen layout: its decks A and B, in the middle of each jog wheel, measured from the
// deck's CUE label (or a SYNC label confirmed by its row) in units of the label's own width, and
// its open Automix list. Answers in image pixels of the picture at REF_SCALE.
#include "screen/layout_reader.h"
#include "screen/traktor_view.h"

#include <QImage>

#include <optional>

namespace velmora::screen {

// The decks of one list of words of a width x height picture: the top-most CUE (or confirmed
// SYNC) on each half.
DeckMap find_vdj_decks(const Words &words, int width = 1920, int height = 1080);
// The decks from the look's words; a side still missing is looked for in the upper 65 % of the
// picture read again through `more` (when given), enlarged twice and then three times (one log
// line each), until both sides are known.
// Words inside `off`, read at first or again, do not count.
DeckMap vdj_decks(const QImage &img, const Words &words, const ReadMore &more, const std::vector<QRect> &off = {});
// The part of the upper 65 % those re-readings read: only where they can add a word that counts,
// that is below the top 12 % (8 pixels of room for a label's box) and on the halves still
// missing, each with a tenth of the width beyond the middle for a label whose centre is on its
// side. Its words are the same as the whole upper part's there, at a fraction of the reading.
QRect reread_part(const DeckMap &found, int width, int height);
// A drop point low in the open Automix list, just above its tab row; none when it is closed.
std::optional<Point> find_vdj_automix(const Words &words);
// The same from the look's words; when the panel's tab row is read but its header only in pieces
// ("AU", "X"), the line around each piece is read again on its own, until the header is read.
std::optional<Point> vdj_automix(const QImage &img, const Words &words, const ReadMore &more);

} // namespace velmora::screen
