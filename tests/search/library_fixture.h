#pragma once
// Small fixed libraries for the search tests: tracks built the way the library builds them.
#include "library/library.h"
#include "library/track.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace velmora::test {

struct Song {
    QString path;
    QString title;
    QString artist;
    int playcount = 0;
    double bpm = 0;
    QString key;
    library::StyleTags tags;
    library::Source source = library::Source::Local;
    int bitrate = 320;
    bool in_traktor = false;
};

// A finished track: display, regular, quality, hay, tag_hay and name key worked out.
library::TrackPtr song(const Song &s);
std::vector<library::TrackPtr> songs(const std::vector<Song> &list);

// A snapshot that tests replace whole, as the library does.
struct Snapshots {
    std::shared_ptr<const library::Snapshot> current = std::make_shared<const library::Snapshot>();
    void publish(std::vector<library::TrackPtr> tracks) {
        auto next = std::make_shared<library::Snapshot>();
        next->version = current->version + 1;
        next->tracks = std::move(tracks);
        current = next;
    }
    auto source() {
        return [this] { return current; };
    }
};

// The shown names of a list of tracks.
QStringList names(const std::vector<library::TrackPtr> &tracks);

} // namespace velmora::test
