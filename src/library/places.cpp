// Scanned places: path rules, folder skip rules, the cloud-only test and the scan roots.
#include "library/places.h"

#include "core/osflags.h"
#include "library/track.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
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

// The file system's own id (statfs) where it says more than the device number: FAT, exFAT and XFS
// give their device's, which the next stick plugged in gets too.
QString own_fsid(const QString &top, dev_t dev) {
    struct statfs fs {};
    if (::statfs(QFile::encodeName(top).constData(), &fs) != 0)
        return QString();
    quint32 half[2];
    static_assert(sizeof half == sizeof fs.f_fsid);
    std::memcpy(half, &fs.f_fsid, sizeof half);
    const quint32 ma = ::major(dev), mi = ::minor(dev);
    const quint32 encoded = (mi & 0xffu) | (ma << 8) | ((mi & ~0xffu) << 12);
    if (half[1] == 0 && (half[0] == 0 || half[0] == encoded || half[0] == ((ma << 8) | mi)))
        return QString();
    return QString::asprintf("%08x%08x", half[0], half[1]);
}

// udev writes spaces and other bytes of a label as \xNN in the names of /dev/disk/by-label.
QString unescaped(const char *name) {
    QByteArray out;
    for (const char *c = name; *c; ++c) {
        if (c[0] == '\\' && c[1] == 'x' && std::isxdigit(uchar(c[2])) && std::isxdigit(uchar(c[3]))) {
            out.append(char(std::strtol(QByteArray(c + 2, 2).constData(), nullptr, 16)));
            c += 3;
        } else {
            out.append(*c);
        }
    }
    return QString::fromUtf8(out);
}

// The name of the entry in a /dev/disk folder that leads to the block device; empty when none does
// (the folder is missing where no udev runs).
QString disk_name(const char *folder, dev_t dev) {
    DIR *dir = ::opendir(folder);
    if (!dir)
        return QString();
    QString found;
    bool failed = false;
    while (const dirent *e = next_entry(dir, failed)) {
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev) {
            found = unescaped(e->d_name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

bool Volume::may_be(const Volume &other) const {
    if (!uuid.isEmpty() && !other.uuid.isEmpty())
        return uuid == other.uuid;
    if (!fsid.isEmpty() && !other.fsid.isEmpty())
        return fsid == other.fsid;
    if (!label.isEmpty() && !other.label.isEmpty())
        return label == other.label;
    return true;
}

size_t qHash(const Volume &v, size_t seed) { return qHashMulti(seed, v.mount, v.uuid, v.fsid, v.label); }

std::optional<Volume> volume_of(const QString &path) {
    const QString start = without_end_slash(path);
    const std::optional<struct stat> st = status_of(start);
    if (!st)
        return std::nullopt;
    // Up the path while the folders lie on the same device: the last one is where it is mounted.
    QString top = S_ISDIR(st->st_mode) ? start : folder_of(start);
    while (top != QLatin1String("/")) {
        const QString up = folder_of(top);
        const std::optional<struct stat> above = status_of(up);
        if (!above || above->st_dev != st->st_dev)
            break;
        top = up;
    }
    Volume v;
    v.mount = top;
    v.fsid = own_fsid(top, st->st_dev);
    if (::major(st->st_dev) != 0) { // a block device: udev may name it
        v.uuid = disk_name("/dev/disk/by-uuid", st->st_dev);
        v.label = disk_name("/dev/disk/by-label", st->st_dev);
    }
    return v;
}

SongPlaces::SongPlaces(QStringList tops) : m_bases(volume_bases()), m_home(without_end_slash(home_dir())) {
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

bool SongPlaces::mounted(const Volume &scanned) {
    if (const auto it = m_mounted.constFind(scanned); it != m_mounted.constEnd())
        return *it;
    // Its folder is there, still the top of its file system, and it may be the same volume.
    const std::optional<Volume> now = volume_of(scanned.mount);
    return *m_mounted.insert(scanned, now && now->mount == scanned.mount && scanned.may_be(*now));
}

SongPlace SongPlaces::of(const QString &path, const Volume *scanned) {
    SongPlace place = here(path);
    // A song whose folder lists without it is gone only from the volume it was scanned on: where
    // another one or none is mounted there, its own is away.
    // The disk that holds the home folder is never away, though it may be another one after a
    // restore from a backup.
    if (place.is == SongPlace::Gone && scanned && !holds(scanned->mount, m_home) && !mounted(*scanned))
        return {SongPlace::Away, scanned->mount, true};
    return place;
}

SongPlace SongPlaces::here(const QString &path) {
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

SongPlace song_place(const QString &path, const Volume *scanned) { return SongPlaces(scan_roots()).of(path, scanned); }

} // namespace velmora::library
