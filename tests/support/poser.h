#pragma once
// velmora_poser (tests/platform/poser/poser.cpp), a window posing as a DJ program, run for one
// test: started with the given options, ended when it goes out of scope.
#include "child_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::test {

class Poser {
public:
    // `record` adds --record with a file of its own (see events()).
    explicit Poser(QStringList args, bool record = false) {
        if (record) {
            m_record = m_dir.filePath(QStringLiteral("events"));
            args << QStringLiteral("--record") << m_record;
        }
        m_proc.forward_output(/*errors_only=*/true);
        if (!m_proc.start(QStringLiteral(VELMORA_BINARY_DIR "/tests/velmora_poser"), args))
            ADD_FAILURE() << "velmora_poser did not start";
    }

    // Waits until the poser said "ready <pid> <window>"; the lines it printed until then.
    QStringList wait_ready() {
        if (const auto line = m_proc.wait_line(QStringLiteral("ready "), 10000)) {
            const QStringList parts = line->split(QLatin1Char(' '));
            m_pid = parts.value(1).toLongLong();
            m_window = parts.value(2).toULongLong();
        }
        if (m_pid == 0)
            ADD_FAILURE() << "velmora_poser never got ready";
        return m_proc.lines();
    }

    qint64 pid() const { return m_pid; }
    quint64 window() const { return m_window; }
    void kill() { m_proc.kill(); }

    // The input events it saw so far.
    QStringList events() const {
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clear_events() const { QFile::remove(m_record); }

private:
    QTemporaryDir m_dir;
    QString m_record;
    ChildProcess m_proc;
    qint64 m_pid = 0;
    quint64 m_window = 0;
};

} // namespace velmora::test
