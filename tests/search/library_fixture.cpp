#include "library_fixture.h"

#include "text/textutil.h"

namespace velmora::test {

library::TrackPtr song(const Song &s) {
    auto t = std::make_shared<library::Track>(s.path);
    t->title = s.title;
    t->artist = s.artist;
    t->playcount = s.playcount;
    t->bpm = s.bpm;
    t->key = s.key;
    t->tags = s.tags;
    t->source = s.source;
    t->bitrate = s.bitrate;
    t->in_traktor = s.in_traktor;
    t->finalize();
    QStringList tag_names;
    for (const auto &tag : s.tags)
        tag_names << text::normalize(tag.second);
    t->tag_hay = u' ' + tag_names.join(u' ') + u' ';
    return t;
}

std::vector<library::TrackPtr> songs(const std::vector<Song> &list) {
    std::vector<library::TrackPtr> out;
    for (const Song &s : list)
        out.push_back(song(s));
    return out;
}

QStringList names(const std::vector<library::TrackPtr> &tracks) {
    QStringList out;
    for (const auto &t : tracks)
        out << t->display;
    return out;
}

} // namespace velmora::test
