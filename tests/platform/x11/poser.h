/*
 * Runs the helper program as a child process and talks to it over two channels: its standard
 * output, read by waitReady(), and a recording file, read by events(). pid() and window() stay 0
 * until waitReady() has read the line that carries both ids, so it has to be called first. Without
 * recording the file path stays empty and events() returns an empty list.
 */
#pragma once
// Starts velmora_poser (tests/platform/poser/poser.cpp) for one test and ends it afterwards.
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::test {

class Poser {
public:
    // Starts the poser with the given options; `record` adds --record with a file of its own.
    explicit Poser(QStringList args, bool record = false) {
        if (record) {
            m_record = m_dir.filePath(QStringLiteral("events"));
            args << QStringLiteral("--record") << m_record;
        }
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral(VELMORA_BINARY_DIR "/tests/velmora_poser"), args);
        if (!m_proc.waitForStarted(5000))
            ADD_FAILURE() << "velmora_poser did not start";
    }
    // Closing the write channel gives the child end of file on its standard input and three
    // seconds to leave by itself before it is killed.
    ~Poser() {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
        m_proc.waitForFinished(1000);
    }
    Poser(const Poser &) = delete;
    Poser &operator=(const Poser &) = delete;

    // The lines the poser printed until it said "ready".
    QStringList waitReady() {
        QStringList lines;
        // At most 100 rounds of 100 ms, about ten seconds. A line such as "ready 4711 8388615"
        // sets m_pid to 4711, which ends the loop; a second call therefore returns an empty list.
        for (int i = 0; i < 100 && m_pid == 0; ++i) {
            if (!m_proc.canReadLine())
                m_proc.waitForReadyRead(100);
            while (m_proc.canReadLine()) {
                const QString line = QString::fromUtf8(m_proc.readLine()).trimmed();
                lines << line;
                if (line.startsWith(QStringLiteral("ready "))) {
                    const QStringList parts = line.split(QLatin1Char(' '));
                    m_pid = parts.value(1).toLongLong();
                    m_window = parts.value(2).toULongLong();
                }
            }
        }
        if (m_pid == 0)
            ADD_FAILURE() << "velmora_poser never got ready";
        return lines;
    }

    qint64 pid() const { return m_pid; }
    quint64 window() const { return m_window; }
    void kill() {
        m_proc.kill();
        m_proc.waitForFinished(3000);
    }

    // The input events it saw so far.
    QStringList events() const {
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clearEvents() const { QFile::remove(m_record); }

private:
    // Declared before m_proc and so destroyed after it: the folder outlives the process writing
    // into it.
    QTemporaryDir m_dir;
    QString m_record;
    QProcess m_proc;
    qint64 m_pid = 0;
    quint64 m_window = 0;
};

} // namespace velmora::test
