#pragma once
// The audio-tag reader: title, artist, album, tempo, key and bit rate of one file, and the
// time the file arrived on this computer.
#include "library/filestatus.h"

#include <QString>

#include <optional>

namespace velmora::library {

// What read_tags found; an absent value was not found (callers default to empty, 0).
struct TagMap {
    std::optional<int> bitrate;
    std::optional<QString> title, artist, album, key;
    std::optional<double> bpm;
    bool empty() const { return !bitrate && !title && !artist && !album && !key && !bpm; }
    bool operator==(const TagMap &) const = default;
};

// Never fails: a file that cannot be read or is not audio gives an empty map.
TagMap read_tags(const QString &path);

// Birth time when the status carries one and it is not 0, else the modification time.
double added_time(const FileStatus &st);

} // namespace velmora::library
