#pragma once
// What the loader's files share among themselves: the DJ's texts about a load that drops nothing.
#include "core/djsoft.h"
#include "platform/sysutil.h"

#include <QString>

namespace velmora::loader {

// The DJ program's window is not there to drop on: what the log says and what the DJ is told.
QString window_why(platform::DjWindow w);
QString window_text(platform::DjWindow w, int deck, const core::djsoft::DJApp &app);
// The preparation list, or a deck, is not on screen.
QString unshown_prep(const core::djsoft::DJApp &app);
QString unshown_deck(int deck, const core::djsoft::DJApp &app);

} // namespace velmora::loader
