#pragma once
// Where the program keeps its own files.
#include <QString>

namespace velmora::core::paths {

// The per-user data folder, created on demand (empty text only when it cannot be created):
// $XDG_DATA_HOME/<DATA_NAME> (default ~/.local/share/<DATA_NAME>); with core::is_mac set,
// ~/Library/Application Support/<DATA_NAME>. Computed at each call from the environment.
QString data_dir();
// A file in the data folder: data_file("settings.json").
QString data_file(const QString &name);

} // namespace velmora::core::paths
