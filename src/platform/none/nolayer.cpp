// The layer of a system the program has no layer for yet: no roles, so every operation gives
// its neutral answer and the capability checks say no.
#include "platform/layer.h"

namespace velmora::platform {

std::unique_ptr<Layer> make_system_layer() { return std::make_unique<Layer>(); }

} // namespace velmora::platform
