/*
 * Defines the logging category that the layer's header declares, named velmora.sysutil.
 */
#include "platform/log.h"

namespace velmora::platform {
Q_LOGGING_CATEGORY(lcLayer, "velmora.sysutil")
}
