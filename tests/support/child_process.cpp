/*
 * Drives one QProcess and gathers its output as trimmed lines in a single list. Both readers fill
 * that list through read_lines, and wait_line moves an index along it, so a line it has passed is
 * not matched again.
 */
#include "child_process.h"

#include <QTest>

namespace velmora::test {

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::forward_output(bool errors_only) {
    m_proc.setProcessChannelMode(errors_only ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
}

bool ChildProcess::start(const QString &program, const QStringList &args, int ms) {
    m_proc.start(program, args);
    return m_proc.waitForStarted(ms);
}

void ChildProcess::read_lines() {
    // Waits, for 10 ms at most, only when no whole line is buffered and the program still runs.
    if (!m_proc.canReadLine() && running())
        m_proc.waitForReadyRead(10);
    while (m_proc.canReadLine())
        m_lines << QString::fromUtf8(m_proc.readLine()).trimmed();
}

QStringList ChildProcess::lines() {
    read_lines();
    return m_lines;
}

std::optional<QString> ChildProcess::wait_line(const QString &prefix, int ms) {
    std::optional<QString> found;
    (void)QTest::qWaitFor(
        [&] {
            read_lines();
            while (m_taken < m_lines.size()) {
                const QString &line = m_lines[m_taken++];
                if (line.startsWith(prefix)) {
                    found = line;
                    return true;
                }
            }
            // Ends the wait early with found still empty, once the program has ended and no whole
            // line is left to read.
            return !running() && !m_proc.canReadLine();
        },
        ms);
    return found;
}

void ChildProcess::stop() {
    if (!running())
        return;
    m_proc.closeWriteChannel();
    m_proc.terminate();
    if (!m_proc.waitForFinished(3000))
        kill();
}

void ChildProcess::kill() {
    m_proc.kill();
    m_proc.waitForFinished(3000);
}

} // namespace velmora::test
