#pragma once
// The log of the operating-system layer.
#include <QLoggingCategory>

namespace velmora::platform {
Q_DECLARE_LOGGING_CATEGORY(lcLayer)
}
