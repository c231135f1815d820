#pragma once
// Global shortcuts on X11: key grabs on the root window through Qt's own connection, and a
// native event filter that hands each grabbed press to the shortcut it belongs to.
#include "platform/layer.h"

namespace velmora::platform::x11 {

// The registrar of the process (GUI thread only); null without Qt's X11 connection.
Shortcuts *hotkey_backend();

} // namespace velmora::platform::x11
