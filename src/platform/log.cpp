#include "platform/log.h"

namespace velmora::sysutil {
Q_LOGGING_CATEGORY(lcLayer, "velmora.sysutil")
}
