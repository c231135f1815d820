/*
 * Reads file status through statx and walks folder listings through readdir, reporting failure as
 * an empty optional or a flag rather than an exception.
 */
#include "library/filestatus.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmora::library {

std::optional<FileStatus> file_status_at(int dir, const char *name, bool follow) {
    struct statx sx;
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(dir, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    FileStatus st;
    // A double holds present-day times to roughly a quarter of a microsecond, so closer times may
    // compare equal.
    st.mtime = double(sx.stx_mtime.tv_sec) + double(sx.stx_mtime.tv_nsec) / 1e9;
    // The kernel clears this bit when it has no creation time to give; birth then stays 0.
    if (sx.stx_mask & STATX_BTIME)
        st.birth = double(sx.stx_btime.tv_sec) + double(sx.stx_btime.tv_nsec) / 1e9;
    st.size = qint64(sx.stx_size);
    st.is_dir = S_ISDIR(sx.stx_mode);
    st.is_regular = S_ISREG(sx.stx_mode);
    st.is_link = S_ISLNK(sx.stx_mode);
    st.device = (quint64(sx.stx_dev_major) << 32) | quint64(sx.stx_dev_minor);
    st.inode = quint64(sx.stx_ino);
    return st;
}

const dirent *next_entry(DIR *dir, bool &failed) {
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e) {
            failed = errno != 0;
            return nullptr;
        }
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            return e;
    }
}

std::optional<FileStatus> file_status(const QString &path, bool follow) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return std::nullopt;
    return file_status_at(AT_FDCWD, name.constData(), follow);
}

} // namespace velmora::library
