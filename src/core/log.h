#pragma once
// The program's log: one UTF-8 file, log.txt in the data folder, one record a line:
//   2026-12-17 08:01:02,345 INFO velmora.library: Loaded 5120 Traktor entries from ...
// Every part logs through QLoggingCategory under its own logger name ("velmora", "velmora.library",
// ...); one message handler, installed by the application, writes the records. Level INFO: debug
// records are dropped. Secrets (tokens, keys, hashes) are never put into a record.
#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace velmora::core::log {

// The package's own logger, "velmora": the start-up guard, the shell and the settings store.
Q_DECLARE_LOGGING_CATEGORY(lcVelmora)

// Installs the message handler (records go to standard error until a file is opened).
void install();
// Installs the handler and appends every following record to the file at path (its folder is
// created). False when the file cannot be opened; records then keep going to standard error.
bool open(const QString &path);
// Flushes and closes the file; records go to standard error again. The handler stays.
void shutdown();
// A listener that sees every record the handler writes (level, logger name, message), on the
// thread that logs it, after the record is written. A record logged from inside a listener reaches
// no listener. Used by the session reports' error catcher.
using Sink = std::function<void(QtMsgType type, const char *logger, const QString &message)>;
int add_sink(Sink sink);
void remove_sink(int id);
// Path of the open log file, empty when none.
QString file_path();

// One formatted line without the line end, e.g. "2026-12-17 08:01:02,345 ERROR velmora: boom".
QString format_record(const QDateTime &when, QtMsgType type, const char *logger, const QString &message);

} // namespace velmora::core::log
