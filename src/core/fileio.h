#pragma once
// Writing files of our own whole: a temporary file beside the target (name + ".tmp"), flushed and
// synced to the disk, then renamed over the target in one atomic step. A reader sees the old file
// or the new one, never a part.
#include <QByteArray>
#include <QString>

namespace velmora::fileio {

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

struct WriteResult {
    WriteStatus status = WriteStatus::Failed;
    QString error; // what failed, for the log (no file content)
    bool ok() const { return status == WriteStatus::Ok; }
};

// Writes data to path whole; creates the missing folders. The temporary file may remain after a failure.
WriteResult write_file(const QString &path, const QByteArray &data, const WriteOptions &options = {});
// The common case: true when the file was written.
bool write_whole(const QString &path, const QByteArray &data);

// Renames `from` to `to` only when nothing exists at `to`, in one step: renameat2 with
// RENAME_NOREPLACE, or, where the file system lacks it, a hard link to the new name followed by
// removing the old one (a plain file), which fails just as well when the name is taken. Returns 0,
// or the errno: EEXIST when `to` is taken, EXDEV across drives.
int rename_noreplace(const QString &from, const QString &to);

// The rename used by write_file; tests replace it to play a program that holds the file.
// Returns 0 or -1 with errno set, like ::rename. nullptr puts the system's rename back.
using RenameFn = int (*)(const char *from, const char *to);
void set_rename_for_test(RenameFn fn);

} // namespace velmora::fileio
