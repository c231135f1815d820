#pragma once
// Catching what the program logs: the records themselves (LogCapture) or the program's own log
// file with its layout (LogFile).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace velmora::test {

// Records the messages logged while it lives, from any thread, and still passes them on to the
// handler installed before it. Captures may nest; each sees every record that matches it.
class LogCapture {
public:
    enum class Levels { All, WarningsUp };

    // Every record of every category.
    LogCapture();
    // The records of one category ("velmora.ui"), at every level or from warnings up.
    explicit LogCapture(const char *category, Levels levels = Levels::All);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The messages caught so far, oldest first.
    QStringList lines() const;
    // A caught message contains part.
    bool contains(const QString &part) const;
    // A caught message is exactly line.
    bool has_line(const QString &line) const;
    // Waits, running the event loop, until a caught message is exactly line.
    bool wait_for_line(const QString &line, int ms = 10000) const;

private:
    friend struct LogCaptureHandler;
    QByteArray m_category;
    Levels m_levels;
    QStringList m_lines; // guarded by the handler's lock
};

// Sends the program's log records to a private log.txt for its lifetime (core::log::open, then
// core::log::shutdown), so a test sees them as the log file writes them.
class LogFile {
public:
    LogFile();
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    QString path() const;
    // What was written so far.
    QString text() const;
    bool contains(const QString &part) const { return text().contains(part); }

private:
    QTemporaryDir m_dir;
};

} // namespace velmora::test
