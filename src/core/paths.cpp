#include "core/paths.h"

#include "core/edition.h"
#include "core/osflags.h"

#include <QDir>

namespace velmora::paths {

QString data_dir() {
    QString base;
    if (core::IS_MAC) {
        base = QDir::homePath() + QStringLiteral("/Library/Application Support");
    } else {
        base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty() || QDir::isRelativePath(base))
            base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    const QString dir = QDir::cleanPath(base + QLatin1Char('/') + edition::DATA_NAME());
    if (!QDir().mkpath(dir))
        return {};
    return dir;
}

QString data_file(const QString &name) {
    const QString dir = data_dir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}

} // namespace velmora::paths
