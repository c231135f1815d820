#pragma once
// The disk walk of the scan: the audio files under one folder.
#include "library/filestatus.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace velmora::library {

// Calls yield(path, status) for every audio file under root, depth first: a folder's files
// before its sub-folders, sub-folders last-listed first. Skipped folders, links to folders and
// names beginning with "._" are left out; the status is the entry's own (links not followed).
// Folders that could not be listed go to unlisted when it is given. yield returns false to stop.
void walk_audio(const QString &root, const std::function<bool(const QString &, const FileStatus &)> &yield,
                QStringList *unlisted = nullptr);

} // namespace velmora::library
