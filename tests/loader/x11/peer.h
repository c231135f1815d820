#pragma once
// The DJ program of the display tests (djpeer), run as its own process for one test.
#include "child_process.h"

#include <QStringList>
#include <QTest>

#include <optional>

namespace velmora::loadertest {

class PeerProgram {
public:
    explicit PeerProgram(const QStringList &args) {
        m_ready = m_process.start(QStringLiteral(VELMORA_BINARY_DIR "/tests/loader/djpeer"), args) &&
                  m_process.wait_line(QStringLiteral("ready"), 8000);
        QTest::qWait(300);
    }

    bool ready() const { return m_ready; }
    // The next drop line, split: "drop", area, x, y, epoch ms, urls.
    std::optional<QStringList> next_drop(int ms = 5000) {
        if (const auto line = m_process.wait_line(QStringLiteral("drop "), ms))
            return line->split(QLatin1Char(' '));
        return std::nullopt;
    }

private:
    test::ChildProcess m_process;
    bool m_ready = false;
};

} // namespace velmora::loadertest
