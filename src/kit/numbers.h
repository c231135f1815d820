#pragma once
// Counts as the windows show them.
#include <QString>

namespace velmora::kit {

// 1234567 -> "1,234,567"; a minus sign in front of a negative count.
QString grouped(qint64 n);

} // namespace velmora::kit
