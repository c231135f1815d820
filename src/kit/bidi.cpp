#include "kit/bidi.h"

namespace velmora::kit {

QString ltr(const QString &fragment) {
    if (fragment.isEmpty() ||
        (fragment.startsWith(QChar(LRI)) && fragment.endsWith(QChar(PDI)) && fragment.count(QChar(LRI)) == 1))
        return fragment;
    return QChar(LRI) + fragment + QChar(PDI);
}

} // namespace velmora::kit
