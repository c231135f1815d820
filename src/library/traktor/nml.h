#pragma once
// Traktor's collection file: its songs and the DJ's playlists, and Traktor's way of writing a
// file's location. Plain functions without state.
#include "library/foreign.h"

#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace velmora::library {

// A collection file that cannot be read or is not well-formed XML.
class NmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Volume label (lower case) -> drive ("E:"); used on Windows only, empty elsewhere.
using DriveLabels = QHash<QString, QString>;

// The folder a Traktor volume name stands for here (empty for the start-up disk), or none.
std::optional<QString> nml_volume_root(const QString &vol, const DriveLabels &labels = {});
// The local path of a track key such as "Macintosh HD/:Users/:x/:a.mp3", or none.
std::optional<QString> nml_key_to_path(const QString &key, const DriveLabels &labels = {});

// Each throws NmlError when the file cannot be read or parsed.
TrackMap load_nml(const QString &nml_path);
NameMap load_playlists(const QString &nml_path);
// Songs and playlists from one reading of the file: a big collection is never held whole.
struct Collection {
    TrackMap tracks;
    NameMap playlists;
};
Collection load_collection(const QString &nml_path);

} // namespace velmora::library
