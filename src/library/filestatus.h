#pragma once
// A file's status as the library uses it: one statx call gives the times, the size and the type;
// and the entries of a folder's listing.
#include <QString>

#include <dirent.h>
#include <optional>

namespace velmora::library {

struct FileStatus {
    double mtime = 0.0; // modification time, seconds since 1970 with fractions
    double birth = 0.0; // creation time; 0 when the file system records none
    qint64 size = 0;
    bool is_dir = false;
    bool is_regular = false; // a plain file (not a folder, link, pipe, device or socket)
    bool is_link = false;    // only when read without following links
    quint32 st_flags = 0;    // macOS file flags (0 here)
    quint32 attributes = 0;  // Windows file attributes (0 here)
    quint64 device = 0;      // the device holding the file: with inode, names one file whatever its links
    quint64 inode = 0;
};

// The status of path; none when it cannot be read. follow=false reads a link itself.
std::optional<FileStatus> file_status(const QString &path, bool follow = true);
// The status of the entry name in the open folder dir (a descriptor; AT_FDCWD for the working
// folder): a walk that holds the folder open spares the system a look-up of every folder above.
std::optional<FileStatus> file_status_at(int dir, const char *name, bool follow = true);

// The next entry of an open folder listing (a DIR of opendir), "." and ".." left out; null at the
// end, with `failed` set when the listing broke off.
const dirent *next_entry(DIR *dir, bool &failed);

} // namespace velmora::library
