// Scanned places: path rules, folder skip rules, the cloud-only test and the scan roots.
#include "library/places.h"

#include "core/osflags.h"
#include "library/track.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace velmora::library {

QSet<QString> SKIP_DIRS() {
    static const QSet<QString> common{"windows",
                                      "program files",
                                      "program files (x86)",
                                      "programdata",
                                      "appdata",
                                      "windowsapps",
                                      "system volume information",
                                      "recovery",
                                      "config.msi",
                                      "msocache",
                                      "perflogs",
                                      "drivers",
                                      "intel",
                                      "nvidia",
                                      "amd",
                                      "xboxgames",
                                      "steamapps",
                                      "site-packages",
                                      "__pycache__",
                                      "venv",
                                      "node_modules",
                                      "onedrivetemp",
                                      "shared drives",
                                      "other computers",
                                      QStringLiteral("rekordbox בדיקות"),
                                      QStringLiteral("כפילויות לבדיקה")};
    static const QSet<QString> mac = [] {
        QSet<QString> s = common;
        for (const char *n : {"applications", "system", "private", "usr", "bin", "sbin", "opt", "cores"})
            s.insert(QLatin1String(n));
        return s;
    }();
    return core::is_mac ? mac : common;
}

QSet<QString> SKIP_PATHS() {
    if (core::is_mac)
        return {QDir(home_dir()).filePath(QStringLiteral("Library"))};
    return {};
}

const QStringList &SKIP_DIR_SUFFIXES() {
    static const QStringList l{".app",    ".photoslibrary", ".musiclibrary", ".tvlibrary",
                               ".bundle", ".framework",     ".plugin"};
    return l;
}

QString home_dir() { return QDir::homePath(); }

bool skip_dir(const QString &name) {
    const QString n = name.toLower();
    if (SKIP_DIRS().contains(n))
        return true;
    if (n.startsWith(u'$') || n.startsWith(u'.') || n.startsWith(QLatin1String("onedrive")))
        return true;
    for (const QString &suffix : SKIP_DIR_SUFFIXES())
        if (n.endsWith(suffix))
            return true;
    return false;
}

bool is_cloud_only(const QString &path, const FileStatus &st, const QStringList &gdrive_keys) {
    if (core::is_mac)
        return (st.st_flags & SF_DATALESS) != 0;
    if (st.attributes & CLOUD_ONLY)
        return true;
    if (!gdrive_keys.isEmpty()) {
        const QString k = path_key(path);
        return std::any_of(gdrive_keys.begin(), gdrive_keys.end(), [&](const QString &g) { return k.startsWith(g); });
    }
    return false;
}

namespace {

QMutex g_bases_lock;
QStringList g_bases; // set by tests

QString user_name() {
    // Asked for at every read of a collection: the account database is read once per process.
    static const QString name = [] {
        if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
        return qEnvironmentVariable("USER");
    }();
    return name;
}

// Real path with every link resolved, or empty when it cannot be resolved.
QString real_path(const QString &path) {
    char buf[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buf))
        return QString();
    return QFile::decodeName(buf);
}

bool is_symlink(const QString &path) {
    const std::optional<FileStatus> st = file_status(path, false);
    return st && st->is_link;
}

} // namespace

QStringList volume_bases() {
    {
        QMutexLocker lock(&g_bases_lock);
        if (!g_bases.isEmpty())
            return g_bases;
    }
    if (core::is_mac)
        return {QStringLiteral("/Volumes")};
    const QString user = user_name();
    return {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user, QStringLiteral("/mnt")};
}

void set_volume_bases(const QStringList &bases) {
    QMutexLocker lock(&g_bases_lock);
    g_bases = bases;
}

QStringList list_volumes(const QString &base) {
    QStringList out;
    // The listing as the folder gives it; the start-up disk's link to "/" is left out.
    QDir dir(base);
    if (!dir.exists())
        return out;
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : names) {
        const QString path = base + u'/' + name;
        const QFileInfo fi(path); // follows links
        if (!fi.isDir())
            continue;
        if (real_path(path) == QLatin1String("/"))
            continue;
        out << path;
    }
    return out;
}

QStringList mac_volumes() {
    QStringList out;
    for (const QString &base : volume_bases())
        out << list_volumes(base);
    return out;
}

QStringList google_drive_roots() {
    if (!core::is_mac)
        return {};
    QDir cloud(QDir(home_dir()).filePath(QStringLiteral("Library/CloudStorage")));
    QStringList names =
        cloud.entryList({QStringLiteral("GoogleDrive-*")},
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    QStringList out;
    for (const QString &n : names)
        out << cloud.filePath(n);
    return out;
}

QStringList scan_roots() {
    QStringList roots{home_dir()};
    roots << google_drive_roots() << mac_volumes();
    return roots;
}

bool is_scanned(const QString &folder) {
    // Made absolute with "." and ".." folded; links are not resolved.
    const QString abs =
        QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder));
    const QString k = path_key(abs);

    // The root is the longest scan root that holds the folder (the first among equals).
    QString root;
    for (const QString &r : scan_roots()) {
        QString rk = path_key(r);
        while (rk.endsWith(u'/'))
            rk.chop(1);
        const bool holds = path_key(r) == k || k.startsWith(rk + u'/');
        if (holds && r.size() > root.size())
            root = r;
    }
    if (root.isEmpty())
        return false;

    QSet<QString> skipped;
    for (const QString &p : SKIP_PATHS())
        skipped.insert(path_key(p));
    QString trimmed_root = root;
    while (trimmed_root.endsWith(u'/'))
        trimmed_root.chop(1);
    const qsizetype root_parts = trimmed_root.split(u'/').size();
    const QStringList parts = abs.split(u'/');
    QString built = root;
    for (qsizetype i = root_parts; i < parts.size(); ++i) {
        const QString &level = parts[i];
        built = built.endsWith(u'/') ? built + level : built + u'/' + level;
        if (skip_dir(level) || skipped.contains(path_key(built)) || is_symlink(built))
            return false;
    }
    return true;
}

} // namespace velmora::library
