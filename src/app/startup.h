#pragma once
// The start-up guard: runs the shell's main so that no failure ends the program silently.
//
// A failure that escapes the shell is logged with its type and message ("the app could not open"
// before the event loop started, "error while closing" after it). Before the event loop, unless the
// copy was started by the login entry, it is also shown in a Hebrew error window (or, when that
// window cannot be shown, an operating-system alert). The process then flushes the log and ends at
// once with exit code 1.
#include "core/settings.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <exception>
#include <functional>
#include <memory>

class QMessageBox;

namespace velmora::app::startup {

// Set by the shell just before it enters the event loop; never set back. GUI thread only.
inline bool started = false;

inline constexpr QStringView APP_TITLE = u"DJ Velmora";
inline constexpr QStringView INTRO = u"התוכנה לא הצליחה להיפתח.";
inline constexpr QStringView TRY = u"נסה להפעיל מחדש את המחשב ולפתוח שוב.";
inline constexpr QStringView INFO_REPORT = u"אם זה קורה שוב, לחץ \"שלח תקלה\".";
inline constexpr QStringView INFO_PHOTO = u"אם זה קורה שוב, צלם את ההודעה הזאת ושלח למי שנתן לך את התוכנה.";
inline constexpr QStringView SEND = u"שלח תקלה";
inline constexpr QStringView CLOSE = u"סגור";
inline constexpr QStringView REPORT_START = u"התוכנה לא נפתחה. ";

// What the guard reaches only when it needs it; tests hand in their own.
struct Services {
    // The command-line words of the process (for the login-start test).
    std::function<QStringList()> arguments;
    // A bug report can be sent (the maker's server is configured).
    std::function<bool()> report_ready;
    // Opens the bug-report window modally with a settings store and its first words. Empty while
    // this build has no bug-report window: the error window then offers no send button.
    std::function<void(core::settings::Settings &, const QString &)> open_bug_dialog;
    // Opens a settings store (the data folder's).
    std::function<std::unique_ptr<core::settings::Settings>()> open_settings;
    // Shows the error window; plain is the fallback alert. Both default to the functions below.
    std::function<void(std::exception_ptr)> tell;
    std::function<void(std::exception_ptr)> plain;
};
// The services the guard uses in the program.
Services default_services();

// Runs shell_main and returns its exit code. After a failure it does not return: the failure is
// handled as described above and the process ends with exit code 1.
int run(const std::function<int()> &shell_main);
int run(const std::function<int()> &shell_main, const Services &services);

// Everything run does after a failure except ending the process: the log record, the window or
// the alert, the log flushed and closed.
void handle_failure(std::exception_ptr e, const Services &services);

// True when this copy was started by the login entry (a failure on the way counts as false).
bool with_the_computer(const Services &services);

// The technical line of a failure: "TypeName: message", scrubbed, at most 200 characters; the type
// name alone when scrubbing fails.
QString short_text(std::exception_ptr e);

// The error window as tell shows it, for a technical line and whether a report can be offered.
std::unique_ptr<QMessageBox> make_box(const QString &technical, bool offer_report);
// Shows the error window and, when the DJ asks for it, the bug-report window. Failures go on to the caller.
void tell(std::exception_ptr e, const Services &services);
// The operating-system alert: on macOS osascript with the text as its argument (never inside the
// script), waited for at most 300 s; elsewhere the same text on standard error. Never fails.
void plain(std::exception_ptr e);
// The alert's text and osascript's argument list for it.
QString plain_text(const QString &technical);
QStringList plain_arguments(const QString &text);

} // namespace velmora::app::startup
