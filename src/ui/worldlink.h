#pragma once
// The DJ-set source as the search window's 🌍 mode uses it: a look-up of what DJs played around
// a song, answered later on the GUI thread through SearchPopup::on_world_done.
#include "library/track.h"
#include "text/songname.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace velmora::ui {

// One neighbour of the looked-up song in the DJ sets.
struct WorldRow {
    QString name;                 // "Artist - Title" as the tracklist writes it
    std::optional<int> count;     // in how many sets it was seen next to the song
    std::optional<double> after;  // weighted count of plays right after the song
    std::optional<double> before; // weighted count of plays right before it
    QString src;                  // "il" for the Israeli sets, empty otherwise
    library::TrackPtr track;      // Israeli rows: a sound-alike song of the DJ's, or none
    QStringList sets;             // up to three titles of sets the pair was found in
    QStringList djs;              // Israeli rows: the DJs who played the pair, first seen first
};
using WorldRows = QList<WorldRow>;

class WorldLink {
public:
    virtual ~WorldLink() = default;
    // Starts a look-up of ref; false while another one still runs.
    virtual bool lookup(const library::TrackPtr &ref) = 0;
    // The Israeli-set store exists and is collecting sets now.
    virtual bool il_syncing() const { return false; }
};

} // namespace velmora::ui

Q_DECLARE_METATYPE(velmora::ui::WorldRows)

namespace velmora::ui {

// The song-name helpers live with the text helpers; the window names them as before.
using text::songname::core_title;
using text::songname::main_artist;
using text::songname::trim_space;

} // namespace velmora::ui
