#pragma once
// Helpers shared by the portable operations of sysutil (internal to the platform area).
#include "platform/layer.h"

namespace velmora::sysutil::portable {

// Programs with a window (as their windows name them) and then every process, in that order.
std::vector<RunningApp> running_apps(Layer &layer);
// The process in front; none when unknown or when it cannot be read (logged).
std::optional<std::int64_t> front_pid(Layer &layer);
QString describe(const std::exception &e);

} // namespace velmora::sysutil::portable
