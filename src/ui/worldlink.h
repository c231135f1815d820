#pragma once
// The DJ-set source as the search window's 🌍 mode uses it: a look-up of what DJs played around
// a song, answered later on the GUI thread through SearchPopup::on_world_done.
#include "library/track.h"
#include "online/worldrow.h"
#include "text/songname.h"

namespace velmora::ui {

class WorldLink {
public:
    virtual ~WorldLink() = default;
    // Starts a look-up of ref; false while another one still runs.
    virtual bool lookup(const library::TrackPtr &ref) = 0;
    // The Israeli-set store exists and is collecting sets now.
    virtual bool il_syncing() const { return false; }
};

// The song-name helpers live with the text helpers; the window names them as before.
using text::songname::core_title;
using text::songname::main_artist;
using text::songname::trim_space;

} // namespace velmora::ui
