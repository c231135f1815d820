// A file's identity: links to one file share device and inode, a copy does not.
#include "library/filestatus.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace velmora::library;

TEST(FileStatus, LinksShareTheIdentityOfTheirFileAndACopyDoesNot) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.mp3"));
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2000, 'x'));
    f.close();
    const QString hard = dir.filePath(QStringLiteral("hard.mp3"));
    const QString soft = dir.filePath(QStringLiteral("soft.mp3"));
    const QString copy = dir.filePath(QStringLiteral("copy.mp3"));
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::link(a, soft));
    ASSERT_TRUE(QFile::copy(a, copy));

    const auto sa = file_status(a);
    ASSERT_TRUE(sa);
    EXPECT_NE(sa->inode, 0u);
    for (const QString &same : {hard, soft}) {
        const auto st = file_status(same);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->device, sa->device) << same.toStdString();
        EXPECT_EQ(st->inode, sa->inode) << same.toStdString();
    }
    const auto sc = file_status(copy);
    EXPECT_EQ(sc->device, sa->device);
    EXPECT_NE(sc->inode, sa->inode);
    // The link itself, read without following, is a file of its own.
    EXPECT_NE(file_status(soft, false)->inode, sa->inode);
}
