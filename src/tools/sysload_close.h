#pragma once
// Closing a program of a load report, safely.
#include "tools/sysload.h"

namespace velmora::tools::sysload {

// --- closing programs (Linux) -----------------------------------------------------------------------
// Each call looks at the app's processes again and acts only on those that still run with the
// pid AND start time the sample saw, so a report minutes old never touches a reused pid. Apps
// that are not closable are refused, and so are this program and the DJ software whatever the
// report says; none of them throws.

// The gentle close: the close request of the window manager to every window the app's processes
// show, or SIGTERM to a process that shows none. True when at least one request went out.
bool close_app(const App &app);
// Whether at least one of the app's processes still runs.
bool still_running(const App &app);
// The forced end (SIGKILL), only after the DJ agreed. True when at least one process was ended.
bool force_close(const App &app);
// Opens the desktop's own power settings (the first settings program found); logs when none.
void open_power_settings();

} // namespace velmora::tools::sysload
