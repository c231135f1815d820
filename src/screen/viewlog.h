#pragma once
// The screen reader writes to the package's own logger, "velmora".
#include "core/log.h"

namespace velmora::screen {
using velmora::core::log::lcVelmora;
}
