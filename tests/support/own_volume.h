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
#include <QProcess>
#include <QString>
#include <QStringList>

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

// A USB stick of the test's own: an ext4 image with a label (sticks of one make often share one)
// in the test's folder, plugged in by mounting it through a loop device at a folder of the test's
// choosing and pulled out by unmounting it. Only inside the test program's own mount namespace
// and where the system lets it mount (an administrator): otherwise `made()` is false and `why()`
// says why, and the test skips.
//
//   test::LoopStick stick(dir + "/one.img", QStringLiteral("DJ"));
//   if (!stick.made()) GTEST_SKIP() << stick.why();
//   ASSERT_TRUE(stick.plug(at)); ... stick.pull();
class LoopStick {
public:
    LoopStick(const QString &image, const QString &label) : m_image(image) {
        if (qgetenv("VELMORA_TEST_SPACE") != "own") {
            m_why = "this test program shares the system's mounts";
            return;
        }
        if (::geteuid() != 0) {
            m_why = "mounting a disk image takes an administrator";
            return;
        }
        QFile::remove(image);
        const QString made =
            run(QStringLiteral("mkfs.ext4"),
                {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"), label, image, QStringLiteral("4M")});
        if (!made.isNull()) {
            m_why = "mkfs.ext4 cannot make a disk image here: " + made.toStdString();
            return;
        }
        m_made = true;
    }
    ~LoopStick() { pull(); }
    LoopStick(const LoopStick &) = delete;
    LoopStick &operator=(const LoopStick &) = delete;

    bool made() const { return m_made; }
    const std::string &why() const { return m_why; }
    // Mounted at the folder (made when missing); false, saying why in why(), when it cannot be.
    bool plug(const QString &at) {
        QDir().mkpath(at);
        const QString failed =
            run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), m_image, at});
        if (!failed.isNull()) {
            m_why = "the image cannot be mounted: " + failed.toStdString();
            return false;
        }
        m_at = at;
        return true;
    }
    // Unmounted (the loop device goes with it); its folder stays.
    bool pull() {
        if (m_at.isEmpty())
            return true;
        const bool done = ::umount2(QFile::encodeName(m_at).constData(), 0) == 0;
        if (done)
            m_at.clear();
        return done;
    }

private:
    // Null when the program ran and succeeded, else what it said.
    static QString run(const QString &program, const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(60000))
            return program + QStringLiteral(" did not run: ") + p.errorString();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QString::fromLocal8Bit(p.readAll()).trimmed() + QStringLiteral(" ");
        return QString();
    }
    QString m_image, m_at;
    bool m_made = false;
    std::string m_why;
};

} // namespace velmora::test
