#pragma once
// A fixed port of this machine that one test at a time may let its program listen on: the
// program's own receivers that cannot be moved to a free port (the Spotify sign-in's, on 8888)
// would find it taken by the program of a test running beside. The hold is a lock on a file named
// after the port, shared by every test process of the machine (work trees included); it ends with
// the object, or with the process.
//
//   test::HeldPort port(8888);
//   ASSERT_TRUE(port.wait()) << "...";
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora::test {

class HeldPort {
public:
    explicit HeldPort(quint16 port)
        : m_path(QDir::temp().filePath(QStringLiteral("velmora-test-port-%1.lock").arg(port))) {}
    ~HeldPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;

    // Takes the port once no other test holds it, the event loop running meanwhile; false when
    // another held it for all of ms.
    bool wait(int ms = 300000) {
        if (m_fd < 0)
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return false;
        return m_held || (m_held = QTest::qWaitFor([this] { return ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }, ms));
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_held = false;
};

} // namespace velmora::test
