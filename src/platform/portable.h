#pragma once
// Helpers shared by the portable operations of sysutil (internal to the platform area).
#include "platform/layer.h"

namespace velmora::platform::portable {

// Programs with a window (as their windows name them) and then every process, in that order.
std::vector<RunningApp> running_apps(Layer &layer);
// The program in front; none when nothing is, when the layer cannot tell, or when it cannot be
// read (logged).
std::optional<AppHandle> front(Layer &layer);
QString describe(const std::exception &e);

} // namespace velmora::platform::portable
