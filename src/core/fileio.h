#pragma once
// Writing files of our own whole: a temporary file beside the target (name + ".tmp"), flushed and
// synced to the disk, then renamed over the target in one atomic step. A reader sees the old file
// or the new one, never a part.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace velmora::core::fileio {

enum class WriteStatus {
    Ok,
    Failed,  // an operating-system failure (folder, open, write, sync, or a rename error)
    Refused, // every rename try was refused for lack of access (another program holds the file)
};

struct WriteOptions {
    bool owner_only = false; // create the file readable and writable by its owner alone (0600)
    int rename_tries = 1;    // tries of the rename while it is refused for lack of access
    int pause_ms = 0;        // pause after the n-th refusal: n * pause_ms
};

// The options of a file in the data folder.
inline constexpr WriteOptions OWNER_ONLY{true, 1, 0};

struct WriteResult {
    WriteStatus status = WriteStatus::Failed;
    QString error; // what failed, for the log (no file content)
    bool ok() const { return status == WriteStatus::Ok; }
};

// Writes data to path whole; creates the missing folders (owner-only ones with `owner_only`). The
// temporary file may remain after a failure.
WriteResult write_file(const QString &path, const QByteArray &data, const WriteOptions &options = {});
// The common case: true when the file was written.
bool write_whole(const QString &path, const QByteArray &data);

// ---- Private files -----------------------------------------------------------------------------
// Everything the program keeps in its data folder is its owner's alone from the moment it exists:
// files 0600, folders 0700. The modes are given when each one is created (never through the
// process-wide umask, which threads share); what an earlier version left more open is tightened
// at start (`tighten_tree`). Files outside the data folder (the DJ's songs, Traktor's files, the
// review folders, the start-with-computer entry) keep the modes they get.

// write_file with `owner_only`: the file 0600, missing folders 0700.
bool write_private(const QString &path, const QByteArray &data);
// Creates the folder with its missing parents, each made 0700; an existing folder keeps its mode.
bool make_private_dir(const QString &path);
// Opens `file` (by its name) as open_own does: never through a link, created 0600 when it is
// missing; an existing file keeps its mode.
bool open_private(QFile &file, QIODevice::OpenMode mode);
// Creates an empty file 0600 when nothing is at `path`, and takes the group's and others' rights
// from a plain file there (before SQLite opens a database: it gives the database's journal and
// write-ahead files the database file's mode). A link there is set aside first, never followed.
// False when nothing could be made there.
bool make_private_file(const QString &path);

// ---- Files of our own, never through a link ----------------------------------------------------
// The program makes no link among its files, and each of them is a plain file of one name. A
// symbolic link found where a file of ours belongs was put there from outside, and following it
// would append to, empty or change the mode of a file elsewhere; so would writing a file with a
// second name elsewhere (a hard link), and a pipe or a device in its place would block or refuse
// every write. Each is set aside like a damaged file (the link itself renamed, what it points to
// left alone) and a new file takes its place. Every file of the data folder is opened through these.

// Moves whatever is at `path` aside to path + ".damaged" (replacing an older one), the link itself
// when it is one; a plain file moved aside is made its owner's alone. False when it stays.
bool set_aside(const QString &path);
// Sets aside what is at `path` when it is a symbolic link, a hard link (a file with a second name
// elsewhere), a pipe or a device, with a log line. True when there was such a thing. A plain file
// of one name and a folder stay.
bool set_aside_planted(const QString &path);
// open(2) of a file of ours: whatever set_aside_planted sets aside is set aside first (and again
// when it is planted between the look and the open), the open never follows a link (O_NOFOLLOW;
// O_CLOEXEC added, a new file made 0600) nor blocks on a pipe, and O_TRUNC empties the file only
// once it is known to be a plain file of one name. The descriptor, or -1 with errno set (EINVAL
// when something other than such a file stays there, a folder for one).
int open_own(const QString &path, int flags);
// The whole content of a file of ours, read as open_own opens it; none when it is missing or
// cannot be read.
std::optional<QByteArray> read_own(const QString &path);
// Copies a file to a new name that it creates 0600 (a copy of the file system would take the
// source's mode) and flushes it to the disk. False, with nothing left at `to`, on any failure;
// a file already at `to` is never replaced.
bool copy_private(const QString &from, const QString &to);
// Takes the group's and others' rights away from `folder` and everything below it. Links are
// never followed, and a file with more than one name (a hard link, perhaps to a song) is left
// as it is. Returns the number of entries changed.
int tighten_tree(const QString &folder);

// Renames `from` to `to` only when nothing exists at `to`, in one step: renameat2 with
// RENAME_NOREPLACE, or, where the file system lacks it, a hard link to the new name followed by
// removing the old one (a plain file), which fails just as well when the name is taken. Returns 0,
// or the errno: EEXIST when `to` is taken, EXDEV across drives.
int rename_noreplace(const QString &from, const QString &to);

// Reads more of the open file fd into window after its first `have` bytes (the window doubled
// when full), retrying an interrupted read; `have` grows by what was read. The number of bytes
// read (0 at the file's end), or -1 with errno set.
qint64 read_more(int fd, QByteArray &window, qsizetype &have);

// The rename used by write_file; tests replace it to play a program that holds the file.
// Returns 0 or -1 with errno set, like ::rename. nullptr puts the system's rename back.
using RenameFn = int (*)(const char *from, const char *to);
void set_rename_for_test(RenameFn fn);

} // namespace velmora::core::fileio
