#pragma once
// A song record for tests that only need a name: "/m/<artist> - <title>.mp3" with its tags.
#include "library/track.h"

#include <memory>

namespace velmora::test {

inline library::TrackPtr song_track(const QString &artist, const QString &title) {
    auto t = std::make_shared<library::Track>(QStringLiteral("/m/%1 - %2.mp3").arg(artist, title));
    t->artist = artist;
    t->title = title;
    t->finalize();
    return t;
}

} // namespace velmora::test
