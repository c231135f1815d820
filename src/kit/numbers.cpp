/*
 * Formats integers with commas between thousands, inserted from the right so that earlier
 * positions stay valid.
 */
#include "kit/numbers.h"

namespace velmora::kit {

QString grouped(qint64 n) {
    // The sign is removed from the text because negating the smallest qint64 would overflow.
    QString digits = QString::number(n).remove(QLatin1Char('-'));
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace velmora::kit
