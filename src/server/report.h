#pragma once
// Text that leaves the computer (bug reports, session reports, the start-up error line) is
// scrubbed first.
#include <QString>

namespace velmora::report {

// Cuts a path that ends in one of the program's own source files (".cpp", ".h") down to the file's
// name; replaces any other path under a drive root or under /Users/, /home/ or /Volumes/, up to the
// next quote or line end, by "<קובץ>"; replaces the user's name (USERNAME, USER, the home folder's
// name; three characters or more) in any letter case by "<user>". Nothing else changes. Any thread.
QString scrub(const QString &text);

} // namespace velmora::report
