/*
 * Copies the program's log messages into the live captures through one Qt message handler, which
 * the first capture installs and the last one removes. Each record is offered to every capture in
 * the active list and then handed to the handler that was there before. One mutex covers the list,
 * that earlier handler and the lines of the captures. LogFile works apart from this, through the
 * program's own log file.
 */
#include "log_capture.h"

#include "core/log.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QTest>

#include <algorithm>

namespace velmora::test {

// The one message handler behind every live capture.
struct LogCaptureHandler {
    static QMutex &mutex() {
        static QMutex m;
        return m;
    }
    static QList<LogCapture *> &active() {
        static QList<LogCapture *> list;
        return list;
    }
    static QtMessageHandler &previous() {
        static QtMessageHandler p = nullptr;
        return p;
    }

    // The types are named one by one because QtInfoMsg has a higher number than QtFatalMsg, so
    // comparing by order would let infos through.
    static bool warning_or_worse(QtMsgType type) {
        return type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    }

    static void handle(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
        QtMessageHandler next = nullptr;
        {
            QMutexLocker lock(&mutex());
            for (LogCapture *c : active()) {
                // A record without a category reaches only the captures that name none.
                if (!c->m_category.isEmpty() && (!ctx.category || c->m_category != ctx.category))
                    continue;
                if (c->m_levels == LogCapture::Levels::WarningsUp && !warning_or_worse(type))
                    continue;
                c->m_lines << msg;
            }
            next = previous();
        }
        // Called after the lock is released: the mutex is not recursive, so an earlier handler
        // that read a capture would block on it.
        if (next)
            next(type, ctx, msg);
    }

    static void attach(LogCapture *c) {
        QMutexLocker lock(&mutex());
        // Only the first capture installs the handler; a second install would return handle itself
        // as the previous one, and it would call itself without end.
        if (active().isEmpty())
            previous() = qInstallMessageHandler(&handle);
        active() << c;
    }
    static void detach(LogCapture *c) {
        QMutexLocker lock(&mutex());
        active().removeOne(c);
        // Captures may end in any order, as the earlier handler returns only when none is left.
        if (active().isEmpty())
            qInstallMessageHandler(previous());
    }
};

LogCapture::LogCapture() : m_levels(Levels::All) { LogCaptureHandler::attach(this); }

LogCapture::LogCapture(const char *category, Levels levels) : m_category(category), m_levels(levels) {
    LogCaptureHandler::attach(this);
}

LogCapture::~LogCapture() { LogCaptureHandler::detach(this); }

QStringList LogCapture::lines() const {
    QMutexLocker lock(&LogCaptureHandler::mutex());
    return m_lines;
}

bool LogCapture::contains(const QString &part) const {
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString &l) { return l.contains(part); });
}

bool LogCapture::has_line(const QString &line) const { return lines().contains(line); }

bool LogCapture::wait_for_line(const QString &line, int ms) const {
    return QTest::qWaitFor([&] { return has_line(line); }, ms);
}

LogFile::LogFile() { core::log::open(path()); }

// This runs before m_dir is destroyed, so the log is shut down before its folder is removed.
LogFile::~LogFile() { core::log::shutdown(); }

QString LogFile::path() const { return m_dir.filePath(QStringLiteral("log.txt")); }

QString LogFile::text() const {
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace velmora::test
