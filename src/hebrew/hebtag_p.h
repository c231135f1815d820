#pragma once
// Shared inside the Hebrew tags module only.
#include "core/jsonvalue.h"
#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_text.h"
#include "library/tagreader.h"

#include <QFileDevice>
#include <QLoggingCategory>
#include <QMap>
#include <QString>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcHebtag)

namespace velmora::hebrew::hebtag::detail {

// Songs are read and copied in pieces of this size.
inline constexpr qint64 PIECE = 4 * 1024 * 1024;

// A list of texts in the small files, and back (what is not a text reads as empty).
inline core::jsonvalue::Array json_texts(const QStringList &texts) {
    core::jsonvalue::Array out;
    for (const QString &t : texts)
        out.emplace_back(t);
    return out;
}
inline QStringList texts_of(const core::jsonvalue::Value &v) {
    QStringList out;
    for (const core::jsonvalue::Value &t : v.to_array())
        out << t.to_string();
    return out;
}

// The names as the registry keeps them: title, artist, album.
inline QStringList triple(const Names &n) { return {n.title, n.artist, n.album}; }

// The queue as it is on disk now, by key.
QMap<QString, QueueRecord> queue_snapshot();
// Removes the given records from the queue, each only when it is still the same record.
void take_from_queue(const QMap<QString, QueueRecord> &read);

// Holds one song for its writer: other writers and every reader of its tags wait until it is
// released.
using SongLock = library::SongLock;

// Called by writers in the middle of rewriting a song (crash-injection tests stop there).
void mid_write(const QString &path);

// Flushes a file's data to the disk.
bool sync_file(int fd);

// The failure of a step on a file, with the reason the system gave ("cannot write <path>: No space
// left on device") and its number: the file's own error when it has one, else the last system
// error.
WriteError cannot(const char *what, const QString &path, const QFileDevice *file = nullptr);

// Local time as "%Y-%m-%d %H-%M-%S", and a free name in a folder built from it: "<prefix> <time>
// <suffix>", with " (2)", " (3)", ... before the suffix when the name is taken.
QString free_stamped_name(const QString &folder, const QString &prefix, const QString &suffix);

} // namespace velmora::hebrew::hebtag::detail
