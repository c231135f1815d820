#pragma once
// Text that leaves the computer (bug reports, session reports, the start-up error line) is
// scrubbed first. The session reports themselves live beside it: mailbox.h (where reports and
// the maker's switches go) and reporter.h (the DJ-session record, the outbox, the sending runs).
#include <QString>

namespace velmora::server::report {

// Cuts a path that ends in one of the program's own source files (".cpp", ".h") down to the file's
// name; replaces any other path under a drive root or under /Users/, /home/ or /Volumes/, up to the
// next quote or line end, by "<קובץ>"; replaces the user's name (USERNAME, USER, the home folder's
// name; three characters or more) in any letter case by "<user>". Before that, a web address
// loses its query ("?…") and a bot token or application key ("123456:secret…") becomes "<token>".
// Any thread.
QString scrub(const QString &text);

// The first / last n characters (code points) of a text; a surrogate pair is never cut.
QString first_code_points(const QString &text, int n);
QString last_code_points(const QString &text, int n);

// The operating system as a report names it: "Linux 6.1.0 (x86_64)" (name, release, machine).
QString system_text();

// The version text of the whole program: "0.9.26", or a store build's own version.
const QString &VERSION();

} // namespace velmora::server::report
