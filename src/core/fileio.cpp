#include "core/fileio.h"

#include "core/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::core::fileio {

namespace {

std::atomic<RenameFn> g_rename{nullptr};

QString os_error(const char *what, const QString &path, int err) {
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(err)));
}

bool write_all(int fd, const QByteArray &data) {
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Syncs the folder so the rename itself survives a power cut; a failure here changes nothing.
void sync_folder(const QByteArray &folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void set_rename_for_test(RenameFn fn) { g_rename = fn; }

WriteResult write_file(const QString &path, const QByteArray &data, const WriteOptions &options) {
    WriteResult result;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!(options.owner_only ? make_private_dir(folder) : QDir().mkpath(folder))) {
        result.error = QStringLiteral("cannot create folder %1").arg(folder);
        return result;
    }
    const QString tmp = info.absoluteFilePath() + QStringLiteral(".tmp");
    const QByteArray tmp_name = QFile::encodeName(tmp);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());

    // The temporary file is ours too: never written through a link planted at its name, nor
    // emptied while it has another name elsewhere, nor waited on as a pipe.
    const mode_t mode = options.owner_only ? 0600 : 0666;
    set_aside_planted(tmp);
    const int fd =
        ::open(tmp_name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
    if (fd < 0) {
        result.error = os_error("open", tmp, errno);
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A temporary file left by an earlier run keeps its old mode through O_TRUNC.
    if (options.owner_only && ::fchmod(fd, 0600) != 0) {
        result.error = os_error("chmod", tmp, errno);
        ::close(fd);
        return result;
    }
    if (!write_all(fd, data)) {
        result.error = os_error("write", tmp, errno);
        ::close(fd);
        return result;
    }
    if (::fsync(fd) != 0) {
        result.error = os_error("sync", tmp, errno);
        ::close(fd);
        return result;
    }
    if (::close(fd) != 0) {
        result.error = os_error("close", tmp, errno);
        return result;
    }

    const RenameFn rename = g_rename.load() ? g_rename.load() : &::rename;
    const int tries = std::max(1, options.rename_tries);
    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (rename(tmp_name.constData(), target.constData()) == 0) {
            sync_folder(QFile::encodeName(folder));
            result.status = WriteStatus::Ok;
            return result;
        }
        const int err = errno;
        if (err != EACCES && err != EPERM) {
            result.error = os_error("rename", path, err);
            return result;
        }
        // The pause follows every refusal, the last one too (so ten tries of 30 ms pause 1.65 s in all).
        if (options.pause_ms > 0)
            QThread::msleep(static_cast<unsigned long>(options.pause_ms) * static_cast<unsigned long>(attempt));
    }
    result.status = WriteStatus::Refused;
    result.error = QStringLiteral("rename %1 refused %2 times").arg(path).arg(tries);
    return result;
}

bool write_whole(const QString &path, const QByteArray &data) { return write_file(path, data).ok(); }

bool write_private(const QString &path, const QByteArray &data) { return write_file(path, data, OWNER_ONLY).ok(); }

bool make_private_dir(const QString &path) {
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).absolutePath();
    if (parent != clean && !make_private_dir(parent))
        return false;
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) == 0 || errno == EEXIST)
        return QFileInfo(clean).isDir();
    return false;
}

bool open_private(QFile &file, QIODevice::OpenMode mode) {
    int flags = O_RDONLY;
    if (mode & QIODevice::WriteOnly) {
        flags = (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
        if (!(mode & QIODevice::ExistingOnly))
            flags |= O_CREAT;
        if (mode & QIODevice::NewOnly)
            flags |= O_CREAT | O_EXCL;
        if (mode & QIODevice::Append)
            flags |= O_APPEND;
        // As QFile does: writing alone empties the file unless it appends or makes a new one.
        if ((mode & QIODevice::Truncate) || !(mode & (QIODevice::ReadOnly | QIODevice::Append | QIODevice::NewOnly)))
            flags |= O_TRUNC;
    }
    const int fd = open_own(file.fileName(), flags);
    if (fd < 0)
        return false;
    // Opened by its descriptor, the QFile keeps no name of its own from here on (fileName() is
    // empty): callers name the file by the path they gave.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool make_private_file(const QString &path) {
    const int fd = open_own(path, O_RDONLY | O_CREAT);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_nlink == 1 && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 07700);
    ::close(fd);
    return true;
}

bool set_aside(const QString &path) {
    const QByteArray from = QFile::encodeName(path), to = QFile::encodeName(path + QStringLiteral(".damaged"));
    if (::rename(from.constData(), to.constData()) != 0)
        return errno == ENOENT;
    // What was kept keeps nothing open to others: a plain file of one name (never through a link).
    const int fd = ::open(to.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & 077) != 0)
            ::fchmod(fd, st.st_mode & 07700);
        ::close(fd);
    }
    return true;
}

namespace {

// What is planted at a name of ours, for the log; null for a plain file of one name, and for a
// folder (the open fails; its owner decides, as the tag cache moves one aside).
const char *planted(const struct stat &st) {
    if (S_ISLNK(st.st_mode))
        return "a link to elsewhere";
    if (S_ISDIR(st.st_mode))
        return nullptr;
    if (!S_ISREG(st.st_mode))
        return "not a plain file (a pipe or a device)";
    if (st.st_nlink > 1)
        return "a file with another name elsewhere";
    return nullptr;
}

bool set_aside_as(const QString &path, const char *what) {
    const bool moved = set_aside(path);
    qCWarning(core::log::lcVelmora, "%s was %s; %s", qUtf8Printable(QFileInfo(path).fileName()), what,
              moved ? "set aside, a new file takes its place" : "it could not be moved aside");
    return true;
}

} // namespace

bool set_aside_planted(const QString &path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const char *what = planted(st);
    return what && set_aside_as(path, what);
}

int open_own(const QString &path, int flags) {
    const QByteArray name = QFile::encodeName(path);
    // A hard link is emptied only once it is known to be none: its other name is elsewhere.
    const bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    for (int attempt = 0;; ++attempt) {
        set_aside_planted(path);
        const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Planted between the look and the open (a link: ELOOP; a pipe nobody reads, opened
            // for writing: ENXIO): set aside too, once.
            if ((errno == ELOOP || errno == ENXIO) && attempt == 0)
                continue;
            return -1;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        if (const char *what = planted(st); what || !S_ISREG(st.st_mode)) {
            ::close(fd);
            if (what && attempt == 0 && set_aside_as(path, what))
                continue;
            errno = EINVAL;
            return -1;
        }
        if (truncate && (flags & O_ACCMODE) != O_RDONLY && ::ftruncate(fd, 0) != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        // Non-blocking served only the open (a FIFO in our file's place); reads and writes block.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
}

std::optional<QByteArray> read_own(const QString &path) {
    QFile file(path);
    if (!open_private(file, QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

bool copy_private(const QString &from, const QString &to) {
    const QByteArray target = QFile::encodeName(to);
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    QByteArray buf(1 << 20, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buf.data(), size_t(buf.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!write_all(out, QByteArray::fromRawData(buf.constData(), got))) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok)
        ::unlink(target.constData());
    return ok;
}

int tighten_tree(const QString &folder) {
    int changed = 0;
    const auto tighten = [&](const QByteArray &name) {
        struct stat st;
        if (::lstat(name.constData(), &st) != 0)
            return false;
        const bool dir = S_ISDIR(st.st_mode);
        if (!dir && !(S_ISREG(st.st_mode) && st.st_nlink == 1))
            return false;
        if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), st.st_mode & 07700) == 0)
            ++changed;
        return dir;
    };
    // Folders first, so that nothing below is open while it is being changed.
    QList<QByteArray> folders;
    if (tighten(QFile::encodeName(folder)))
        folders << QFile::encodeName(folder);
    while (!folders.isEmpty()) {
        const QByteArray dir = folders.takeLast();
        DIR *d = ::opendir(dir.constData());
        if (!d)
            continue;
        while (const dirent *e = ::readdir(d)) {
            const QByteArray entry(e->d_name);
            if (entry == "." || entry == "..")
                continue;
            const QByteArray path = dir + '/' + entry;
            if (tighten(path))
                folders << path;
        }
        ::closedir(d);
    }
    return changed;
}

int rename_noreplace(const QString &from, const QString &to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    // No RENAME_NOREPLACE on this file system: a link never replaces either. Only plain files.
    struct stat st;
    if (::lstat(a.constData(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return err;
    if (::link(a.constData(), b.constData()) != 0)
        return errno;
    if (::unlink(a.constData()) != 0) {
        const int e = errno;
        ::unlink(b.constData());
        return e;
    }
    return 0;
}

qint64 read_more(int fd, QByteArray &window, qsizetype &have) {
    if (have == window.size())
        window.resize(window.size() * 2);
    for (;;) {
        const ssize_t n = ::read(fd, window.data() + have, std::size_t(window.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            have += n;
        return n;
    }
}

} // namespace velmora::core::fileio
