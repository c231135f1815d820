#pragma once
// One song's Hebrew: its state, and turning it into the Traktor form or back through the safety
// net, with the registry and the Traktor queue kept in step.
#include "hebrew/hebtag_text.h"

#include <QString>

#include <optional>
#include <utility>

namespace velmora::hebrew::hebtag {

struct Change {
    Names old_names, new_names;
};
// "reversed", "normal", or empty when the song has no Hebrew.
QString state(const QString &path);
// Writes the song's Hebrew in the Traktor form and registers it; with `traktor` the names are
// queued for Traktor's collection. `name` is the final path while `path` is a download's
// temporary file. (title, artist) as written, none when there was nothing to write (no Hebrew, or
// already reversed). A write that fails throws its failure (WriteError, see failure_reason): the
// song, the registry and the queue stay as they were.
std::optional<std::pair<QString, QString>> invert_file(const QString &path, bool traktor = false,
                                                       const QString &name = {});
// Writes the song's Hebrew back in its normal form; false when there was nothing to change. A
// write that fails throws as invert_file's does.
bool restore_file(const QString &path, bool traktor = false);
std::optional<Change> reversed_change(const QString &path);
std::optional<Change> restored_change(const QString &path);

} // namespace velmora::hebrew::hebtag
