#pragma once
// The log of the operating-system layer.
#include <QLoggingCategory>

namespace velmora::sysutil {
Q_DECLARE_LOGGING_CATEGORY(lcLayer)
}
