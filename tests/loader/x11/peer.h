#pragma once
// The DJ program of the display tests (djpeer), run as its own process for one test.
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <optional>

namespace velmora::loadertest {

class PeerProgram {
public:
    explicit PeerProgram(const QStringList &args) {
        m_process.setProgram(QStringLiteral(VELMORA_BINARY_DIR "/tests/loader/djpeer"));
        m_process.setArguments(args);
        m_process.start();
        m_ready = m_process.waitForStarted(5000) &&
                  QTest::qWaitFor([this] { return pump(), m_lines.contains(QStringLiteral("ready")); }, 8000);
        QTest::qWait(300);
    }
    ~PeerProgram() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    PeerProgram(const PeerProgram &) = delete;
    PeerProgram &operator=(const PeerProgram &) = delete;

    bool ready() const { return m_ready; }
    // Reads what the program printed so far.
    void pump() {
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
    }
    // The next drop line, split: "drop", area, x, y, epoch ms, urls.
    std::optional<QStringList> next_drop(int ms = 5000) {
        std::optional<QStringList> got;
        (void)QTest::qWaitFor([&] {
            pump();
            for (qsizetype i = m_seen; i < m_lines.size(); ++i)
                if (m_lines[i].startsWith(QStringLiteral("drop "))) {
                    got = m_lines[i].split(QLatin1Char(' '));
                    m_seen = i + 1;
                    return true;
                }
            return false;
        }, ms);
        return got;
    }

private:
    QProcess m_process;
    QStringList m_lines;
    qsizetype m_seen = 0;
    bool m_ready = false;
};

} // namespace velmora::loadertest
