#pragma once
// The names Telegram downloads are saved under, and matching a file on disk back to its row: the
// downloader names the file it writes with these, and the search window finds the row a finished
// download belongs to.
#include "library/track.h"

#include <QString>

namespace velmora::library {

// The file name a Telegram download saves a posted name under, before any clash counter:
// characters no file name may hold become "_", spaces and full stops are trimmed at both ends.
QString clean_download_name(const QString &posted);

// The name a posted file is saved under: the clean name with its stem cut so that the whole name
// stays within DOWNLOAD_NAME_BYTES in UTF-8 (room left for a clash counter and ".part"); empty
// when the name has no audio extension (nothing is saved then).
inline constexpr int DOWNLOAD_NAME_BYTES = 200;
QString download_name(const QString &posted);
// name with the clash counter n before its extension ("song (2).mp3"); name itself for n < 2.
QString numbered_download_name(const QString &name, int n);

// True when the file at path is the download of the Telegram row: its name is the row's posted
// stem, optionally followed by a clash counter " (n)", then the extension.
bool _download_matches(const library::Track &track, const QString &path);

} // namespace velmora::library
