/*
 * Gives tests a private home folder and restores the environment afterwards. point_home_at builds
 * the folder tree under a root and sets the home variables to it; TempHome saves those variables
 * first, calls it on its own temporary folder and puts the old values back at its end. ScopedEnv
 * does the same for one variable. The environment belongs to the whole process, so nested scopes
 * must end in reverse order.
 */
#include "test_env.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace velmora::test {

QString samples_dir() { return QStringLiteral(VELMORA_SAMPLES_DIR); }

QString missing_samples(const QString &sub) {
    const QDir dir(samples_dir() + QLatin1Char('/') + sub);
    // QDir counts a folder that does not exist as empty, so a missing folder and one without files
    // both end in the skip line.
    if (!dir.isEmpty())
        return {};
    return QStringLiteral("needs the sample files in %1").arg(QDir::cleanPath(dir.absolutePath()));
}
QString source_dir() { return QStringLiteral(VELMORA_SOURCE_DIR); }
bool on_x_display() { return qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb"); }

// These are the variables point_home_at sets; one added there must be added here too, or it
// outlives TempHome.
static const char *const K_HOME_VARS[] = {"HOME",           "XDG_DATA_HOME",     "XDG_CONFIG_HOME",  "XDG_CACHE_HOME",
                                          "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR", "XDG_RUNTIME_DIR"};

void point_home_at(const QString &root) {
    QDir d(root);
    for (const char *sub : {"home", "home/.local/share", "home/.config", "home/.cache", "home/.local/state",
                            "home/Documents", "home/Downloads", "runtime"})
        d.mkpath(QString::fromLatin1(sub));
    // Qt asks of the runtime folder that only its owner may enter it.
    QFile::setPermissions(d.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString home = d.filePath(QStringLiteral("home"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home + QStringLiteral("/Documents")));
    qputenv("XDG_DOWNLOAD_DIR", QFile::encodeName(home + QStringLiteral("/Downloads")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(d.filePath(QStringLiteral("runtime"))));
}

// The old values are read before point_home_at overwrites them; m_dir, a member, exists by then.
TempHome::TempHome() {
    for (const char *v : K_HOME_VARS)
        m_saved.emplace_back(v, qgetenv(v));
    point_home_at(m_dir.path());
}

// This body runs before m_dir is destroyed, so the variables stop naming the folder before it is
// deleted.
TempHome::~TempHome() {
    for (const auto &[name, value] : m_saved) {
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

QString TempHome::data_home() const { return m_dir.path() + QStringLiteral("/home/.local/share"); }
QString TempHome::config_home() const { return m_dir.path() + QStringLiteral("/home/.config"); }

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
    // Null and empty differ here: a null value removes the variable, an empty one sets it to an
    // empty string.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        qputenv(m_name.constData(), m_old);
    else
        qunsetenv(m_name.constData());
}

unsigned mode_of(const QString &path) {
    struct stat st {};
    // The mask keeps the nine permission bits and drops the file type: 0100644 gives 0644.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace velmora::test
