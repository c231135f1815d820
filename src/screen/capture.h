#pragma once
// Window capture: one picture of what the DJ program's window shows now, with what it takes
// to turn its pixels back into screen points. Nothing is captured in the background.
#include "screen/traktor_view.h"

#include <optional>

namespace velmora::traktor_view {

// The shot through the running operating-system layer, or none when there is no permission, no
// window, no visible part or no picture. Never throws: an unexpected failure is logged as
// "traktor capture".
std::optional<ScreenShot> capture();

} // namespace velmora::traktor_view
