#pragma once
// Serato's layout reader: decks from its blue edge buttons, lettered by the deck numbers they
// carry, or from the panels of its own skins, and the open Prepare list. Its looks are never answered from the look
// cache.
#include "screen/layout_reader.h"

namespace velmora::screen {

class SeratoReader : public LayoutReader {
public:
    // The decks need only their numbers, on the blue buttons at the window's edges (Serato's own
    // skins' numbers are read on their own, see serato_panel_decks); the Prepare list needs only
    // the tab right of a blue button in the right half of the window, or under one. Only the
    // snippets of text there are read.
    Choose text_areas() const override;
    std::optional<Point> find_prep(const QImage &picture, const Words &words, const ReadMore &more) const override;
    DeckMap find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                       const ReadMore &more, const std::vector<QRect> &off) const override;
    FoundDecks read_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                          const ReadMore &more, const std::vector<QRect> &off) const override;
    // The decks have no labels to tell the scale by: their blue buttons' size does.
    std::optional<double> scale_of_marks(const QImage &picture, double ui) const override;
};

} // namespace velmora::screen
