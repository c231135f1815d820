#pragma once
// VirtualDJ's screen layout: its decks, each at the middle of its jog wheel, measured from the
// deck's CUE label (or a SYNC label confirmed by its row) in units of the label's own width; the
// labels its four-deck layouts put on every deck; and its open Automix list. Answers in image
// pixels of the picture at REF_SCALE.
//
// Most of its skins letter every deck (A to D, or its number 1 to 4) on a tab of the deck's own: at
// the window's outer edge, along the deck's whole side or by its top (the PRO layout's, where with
// four decks each side of the mixer shows one big deck and one small one, in either order;
// Starter's and Essentials', beside each deck's title row and overview strip); across the deck's
// top when four decks stand side by side (3 1 2 4 from the left by default). A tab is a flat fill
// holding its character and nothing else. Where tabs are seen, a deck is the one its tab names and
// nothing else: not the half of the window it stands in, not its height; a side of a two-deck
// skin may show deck C or D.
#include "screen/deck_labels.h"
#include "screen/layout_reader.h"
#include "screen/traktor_view.h"

#include <QImage>

#include <optional>

namespace velmora::screen {

// A place a deck may take a drop: the label that anchors it (a CUE, or a SYNC with a CUE, IN or
// OUT on its row), the point the label measures, and the half of the window the label stands in.
struct VdjAnchor {
    QRect label;
    Point p;
    char side; // 'A' left half, 'B' right half
};
// Every anchor of the words of a width x height picture, top-most first (then by half, x, y).
std::vector<VdjAnchor> vdj_anchors(const Words &words, int width, int height);
// The decks of a window without deck labels: the top-most CUE (or confirmed SYNC) on each half.
DeckMap find_vdj_decks(const Words &words, int width = 1920, int height = 1080);

// A deck's tab: the solid fill around a lone character read near a deck, and the readings of
// that character. An upright tab runs along a deck's side at the window's edge (the deck beside
// it, towards the middle); a tab across a deck's top has its deck below it.
struct VdjTab {
    QRect box;   // the fill, image pixels
    QRect glyph; // the character's box as the window's reading gave it
    bool upright = false;
    LabelReadings readings;
};
// The tabs of the picture, from the lone characters among its words (one or two letters or
// figures, whatever they read as: a tab whose label was misread is a tab still) each alone on a
// fill of a tab's shape and place; where none of them is upright, the upright tabs along the
// window's edges by their fills alone (one whose character does not show only beside another on
// its edge); and with `beside`, the tabs like the ones found along their edge or row whose
// characters the reading missed.
std::vector<VdjTab> find_vdj_tabs(const QImage &img, const Words &words, bool beside = true);

// The decks from the look's words, each on its own evidence. Where tabs are seen, each deck is the
// one its tab names (read again enlarged through `more` until two readings agree), at the point of
// the top-most anchor in its rows beside the tab (under it, for a tab across the top), else beside
// the tab; a deck whose tab could not be read, or whose anchor stands under no tab, is left out
// and said so, and withholds no other. Without tabs read, the top-most anchor of each half, as
// long as no half shows more than one deck and no strip at the window's outer edges shows an
// unread tab (beside a deck, or alike above or below such a one): else no deck, and said so. A
// side still missing is looked for in the upper 65 % of the picture read again through `more`,
// enlarged twice and then three times (one log line each). Words inside `off`, read at first or
// again, do not count. Without `more` nothing is read again, so tabs are never trusted and decks
// are told only where the window shows none. Each deck carries its area (DeckMap::area) where it
// is seen: the panel its anchor stands on, from the panel's top down to a little above the
// anchor's button; else from its tab to its point.
FoundDecks vdj_decks(const QImage &img, const Words &words, const ReadMore &more, const std::vector<QRect> &off = {});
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
