#pragma once
// A drive of the test's own, where the program looks for drives: a tmpfs mounted over /media and
// holding /media/<user>/<name>. Only inside the test program's own mount namespace
// (private_display.h's process space): where the program shares the system's, or the mount is
// refused, `mounted()` is false and says why, and the test goes on without it or skips.
//
//   test::OwnVolume usb(QStringLiteral("USB"));
//   if (usb.mounted()) ... usb.path() ...
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

namespace velmora::test {

class OwnVolume {
public:
    explicit OwnVolume(const QString &name) {
        const char *space = std::getenv("VELMORA_TEST_SPACE");
        if (!space || std::strcmp(space, "own") != 0) {
            m_why = "this test program shares the system's mounts";
            return;
        }
        const passwd *pw = ::getpwuid(::getuid());
        if (!pw || !pw->pw_name) {
            m_why = "no user name";
            return;
        }
        if (::mount("tmpfs", BASE, "tmpfs", 0, "size=64m,mode=0755") != 0) {
            m_why = std::string("a tmpfs cannot be mounted over /media here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
        m_path = QStringLiteral("/media/") + QString::fromLocal8Bit(pw->pw_name) + u'/' + name;
        QDir().mkpath(m_path);
    }
    ~OwnVolume() {
        if (m_mounted)
            ::umount2(BASE, MNT_DETACH);
    }
    OwnVolume(const OwnVolume &) = delete;
    OwnVolume &operator=(const OwnVolume &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &why() const { return m_why; }
    // The drive's folder, /media/<user>/<name>.
    const QString &path() const { return m_path; }

private:
    static constexpr const char *BASE = "/media";
    QString m_path;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace velmora::test
