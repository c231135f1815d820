#pragma once
// A folder on a tiny file system that is full: a tmpfs of 64 KiB mounted over it and filled, for
// the tests of writes refused for want of room. Mounting needs root; where the system refuses,
// `mounted()` is false and says why, and the test skips.
//
//   test::FullDisk full(home.data("song safety copies"));
//   if (!full.mounted())
//       GTEST_SKIP() << full.why();
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/mount.h>

namespace velmora::test {

class FullDisk {
public:
    explicit FullDisk(const QString &folder) : m_folder(folder) {
        QDir().mkpath(folder);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            m_why = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
        QFile filler(folder + QStringLiteral("/filler"));
        if (filler.open(QIODevice::WriteOnly))
            while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
            }
    }
    ~FullDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &why() const { return m_why; }

private:
    QString m_folder;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace velmora::test
