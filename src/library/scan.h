#pragma once
// The disk walk of the scan: the audio files under one folder.
#include "library/filestatus.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace velmora::library {

// What a walk met besides the songs.
struct WalkReport {
    QStringList unlisted; // folders that could not be listed
    int not_text = 0;     // files and folders left out because their names are not valid UTF-8
};

// Calls yield(path, status) for every audio file under root, depth first: a folder's files
// before its sub-folders, sub-folders last-listed first. Skipped folders, links to folders and
// names beginning with "._" are left out, and so is anything but a file or a link to one (a
// pipe named like a song is never opened); the status is the entry's own (links not followed).
// yield returns false to stop.
void walk_audio(const QString &root, const std::function<bool(const QString &, const FileStatus &)> &yield,
                WalkReport *report = nullptr);

} // namespace velmora::library
