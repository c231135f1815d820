// Scanned places: path rules, folder skip rules, the cloud-only test and the scan roots.
#include "library/places.h"

#include "core/osflags.h"
#include "library/track.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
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

namespace {

QString without_end_slash(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The folder a path lies in ("/" for one right under the root folder).
QString folder_of(const QString &path) {
    const qsizetype cut = path.lastIndexOf(u'/');
    return cut <= 0 ? QStringLiteral("/") : path.left(cut);
}

bool holds(const QString &folder, const QString &path) {
    return folder == QLatin1String("/") || path == folder ||
           (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

// The status of a path, following links; errno tells why when there is none.
std::optional<struct stat> status_of(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// Whether the folder's entries can be read; `any`: whether it has one.
bool lists(const QString &folder, bool *any = nullptr) {
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    bool failed = false;
    if (any)
        *any = next_entry(dir, failed) != nullptr;
    ::closedir(dir);
    return !failed;
}

} // namespace

SongPlaces::SongPlaces(QStringList tops) : m_bases(volume_bases()) {
    for (const QString &t : tops)
        m_tops << without_end_slash(t);
    for (QString &b : m_bases)
        b = without_end_slash(b);
}

void SongPlaces::cannot_list(const QString &folder) {
    const QString f = without_end_slash(folder);
    m_folders.insert(f, Folder{SongPlace::Away, f, m_tops.contains(f), 0});
}

QString SongPlaces::top_of(const QString &path) const {
    QString top = QStringLiteral("/");
    for (const QString &t : m_tops)
        if (holds(t, path) && t.size() > top.size())
            top = t;
    // A volume that is not mounted is no root of the scan: its songs lie in the volume their
    // path names.
    for (const QString &b : m_bases) {
        if (!holds(b, path) || path.size() <= b.size() + 1)
            continue;
        const qsizetype end = path.indexOf(u'/', b.size() + 1);
        const QString volume = end < 0 ? b : path.left(end);
        if (volume.size() > top.size())
            top = volume;
    }
    return top;
}

bool SongPlaces::listable(Folder &f, const QString &dir) {
    if (f.listable < 0)
        f.listable = lists(dir) ? 1 : 0;
    return f.listable == 1;
}

SongPlaces::Folder SongPlaces::folder(const QString &dir, const QString &top) {
    if (const auto it = m_folders.find(dir); it != m_folders.end())
        return *it;
    Folder made;
    if (dir.size() <= top.size()) {
        // The top folder: there, a folder, listed and holding something. An empty one is a drive
        // that is not mounted on it, unless a drive is mounted there that holds nothing.
        if (dir != QLatin1String("/")) {
            bool any = false;
            const std::optional<struct stat> st = status_of(dir);
            if (!st || !S_ISDIR(st->st_mode) || !lists(dir, &any)) {
                made = Folder{SongPlace::Away, dir, true, 0};
            } else {
                made.listable = 1;
                const std::optional<struct stat> above = any ? std::nullopt : status_of(folder_of(dir));
                if (!any && (!above || above->st_dev == st->st_dev))
                    made = Folder{SongPlace::Away, dir, true, 1};
            }
        }
    } else {
        const QString parent = folder_of(dir);
        const Folder up = folder(parent, top);
        if (up.is != SongPlace::There) {
            made = up;
            made.listable = -1;
        } else if (const std::optional<struct stat> st = status_of(dir)) {
            if (!S_ISDIR(st->st_mode))
                made.is = SongPlace::Gone; // a file where the folder was
        } else {
            const bool missing = errno == ENOENT || errno == ENOTDIR;
            if (missing && listable(m_folders[parent], parent))
                made.is = SongPlace::Gone;
            else
                made = Folder{SongPlace::Away, parent, parent.size() <= top.size(), -1};
        }
    }
    return *m_folders.insert(dir, made);
}

SongPlace SongPlaces::of(const QString &path) {
    const QString top = top_of(path);
    const QString dir = folder_of(path);
    const Folder f = folder(dir, top);
    if (f.is != SongPlace::There)
        return {f.is, f.away, f.drive};
    if (status_of(path))
        return {};
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    if (missing && listable(m_folders[dir], dir))
        return {SongPlace::Gone, {}, false};
    return {SongPlace::Away, dir, dir.size() <= top.size()};
}

SongPlace song_place(const QString &path) { return SongPlaces(scan_roots()).of(path); }

} // namespace velmora::library
