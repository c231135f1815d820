#include "screen/serato/serato_reader.h"

#include "screen/serato/serato_layout.h"

namespace velmora::traktor_view {

std::optional<Point> SeratoReader::find_prep(const QImage &picture, const Words &words) const {
    return find_serato_prepare(picture, words);
}

DeckMap SeratoReader::find_decks(const QImage &picture, const Words &, const std::optional<Point> &,
                                 const ReadMore &) const {
    return find_serato_decks(picture);
}

} // namespace velmora::traktor_view
