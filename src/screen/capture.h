#pragma once
// Window capture: one picture of what the DJ program's window shows now, with what it takes
// to turn its pixels back into screen points. Nothing is captured in the background.
#include "core/djsoft.h"
#include "screen/traktor_view.h"

#include <optional>

namespace velmora::screen {

// The shot through the running operating-system layer, or none when there is no permission, no
// window, no visible part or no picture. Never throws: an unexpected failure is logged as
// "traktor capture".
std::optional<ScreenShot> capture();
// The same for the given DJ program, whichever program is in use (the self-check looks at the
// program that runs without making it the one in use).
std::optional<ScreenShot> capture(const core::djsoft::DJApp &program);

} // namespace velmora::screen
