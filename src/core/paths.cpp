#include "core/paths.h"

#include "core/edition.h"
#include "core/fileio.h"
#include "core/osflags.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace velmora::core::paths {

QString data_dir() {
    QString base;
    if (core::is_mac) {
        base = QDir::homePath() + QStringLiteral("/Library/Application Support");
    } else {
        base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty() || QDir::isRelativePath(base))
            base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    const QString dir = QDir::cleanPath(base + QLatin1Char('/') + core::edition::DATA_NAME());
    // The DJ's songs, history and settings: the folder is its owner's alone, from the moment it
    // is made (and an earlier version's open one is closed).
    if (!core::fileio::make_private_dir(dir))
        return {};
    const QByteArray name = QFile::encodeName(dir);
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(name.constData(), st.st_mode & 0700);
    return dir;
}

QString data_file(const QString &name) {
    const QString dir = data_dir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}

} // namespace velmora::core::paths
