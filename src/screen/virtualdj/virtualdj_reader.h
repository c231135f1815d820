#pragma once
// VirtualDJ's layout reader: decks from the CUE labels (with enlarged re-readings when a side is
// missing) and the open Automix list. Its looks may be answered from the look cache.
#include "screen/layout_reader.h"

namespace velmora::traktor_view {

class VirtualDjReader : public LayoutReader {
public:
    std::optional<Point> find_prep(const QImage &picture, const Words &words) const override;
    DeckMap find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                       const ReadMore &more) const override;
    bool cached() const override { return true; }
};

} // namespace velmora::traktor_view
