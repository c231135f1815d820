#pragma once
// Carrying the queued names into Traktor's collection while Traktor is closed.
#include <QString>

#include <functional>

namespace velmora::hebrew::hebtag {

// Carries the queued names into the collection (found by the library when `nml_path` is empty):
// a timestamped backup first, then a temporary file swapped in. `traktor_running` is asked again
// right before the swap. Returns the number of queued songs found. Throws on file errors; songs
// not found in the collection stay queued.
int apply_to_traktor(const QString &nml_path = {}, const std::function<bool()> &traktor_running = {});
// Collection backups kept; older ones are removed.
inline constexpr int KEEP_COLLECTION_BACKUPS = 10;

} // namespace velmora::hebrew::hebtag
