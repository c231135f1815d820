/*
 * Exercises the file layer on real temporary folders: whole-file replacement through a temporary
 * file and a rename, owner-only permissions, tightening an existing tree, and moves that never
 * overwrite. Failures of the rename are produced by swapping in a function that sets errno, and
 * that swap lasts until it is undone. Modes are read back from disk, because a successful return
 * alone doesn't show who may open a file.
 */
#include "core/fileio.h"

#include "helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

using namespace velmora;
using test::mode_of;
using test::read_bytes;

namespace {

// The replacement is a plain function pointer and can't capture anything, so the count lives here
// and must be zeroed before each measured write.
int g_calls = 0;
// EPERM stands for a target that is busy for now, the kind of failure worth another try.
int always_busy(const char *, const char *) {
    ++g_calls;
    errno = EPERM;
    return -1;
}
// EXDEV won't go away by waiting, so the writer must give up after one call.
int cross_device(const char *, const char *) {
    ++g_calls;
    errno = EXDEV;
    return -1;
}

} // namespace

TEST(FileIo, WritesWholeIntoNewFoldersAndReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a/b/notes.json");
    ASSERT_TRUE(core::fileio::write_whole(path, "first"));
    ASSERT_TRUE(core::fileio::write_whole(path, "second, longer"));
    EXPECT_EQ(read_bytes(path), QByteArray("second, longer"));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
    // The listing also catches a leftover under some other name than ".tmp".
    EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList{"notes.json"});
}

TEST(FileIo, OwnerOnlyEvenOverAStaleTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        // The old content is longer than "{}", so reusing the file without emptying it would leave
        // a tail, and keeping its 0644 mode would leave the result readable by others.
        QFile stale(path + ".tmp");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("left over from a crash, much longer than the new content");
    }
    ::chmod(QFile::encodeName(path + ".tmp").constData(), 0644);
    core::fileio::WriteOptions owner;
    owner.owner_only = true;
    ASSERT_TRUE(core::fileio::write_file(path, "{}", owner).ok());
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(read_bytes(path), QByteArray("{}"));
}

TEST(FileIo, PrivateFilesAndFoldersFromTheMomentTheyAreMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(core::fileio::write_private(dir.filePath("a/b/notes.json"), "{}"));
    // The folders made on the way get 0700 too, not just the last one.
    EXPECT_EQ(mode_of(dir.filePath("a")), 0700u);
    EXPECT_EQ(mode_of(dir.filePath("a/b")), 0700u);
    EXPECT_EQ(mode_of(dir.filePath("a/b/notes.json")), 0600u);
    ASSERT_TRUE(core::fileio::make_private_dir(dir.filePath("c/d")));
    EXPECT_EQ(mode_of(dir.filePath("c")), 0700u);
    EXPECT_EQ(mode_of(dir.filePath("c/d")), 0700u);

    QFile f(dir.filePath("c/log"));
    ASSERT_TRUE(core::fileio::open_private(f, QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(mode_of(dir.filePath("c/log")), 0600u);

    ASSERT_TRUE(core::fileio::make_private_file(dir.filePath("c/index.db")));
    EXPECT_EQ(mode_of(dir.filePath("c/index.db")), 0600u);
    ::chmod(QFile::encodeName(dir.filePath("c/index.db")).constData(), 0644);
    ASSERT_TRUE(core::fileio::make_private_file(dir.filePath("c/index.db")));
    EXPECT_EQ(mode_of(dir.filePath("c/index.db")), 0600u) << "an earlier version's open file closed";

    // A copy is private whatever the source's mode, and never replaces a file.
    const QString open = dir.filePath("open.nml");
    ASSERT_TRUE(core::fileio::write_whole(open, "<NML/>"));
    ::chmod(QFile::encodeName(open).constData(), 0644);
    ASSERT_TRUE(core::fileio::copy_private(open, dir.filePath("c/backup.nml")));
    EXPECT_EQ(mode_of(dir.filePath("c/backup.nml")), 0600u);
    EXPECT_EQ(read_bytes(dir.filePath("c/backup.nml")), QByteArray("<NML/>"));
    // The refused copy has a different source, so the unchanged "<NML/>" below proves that the
    // existing backup was kept.
    EXPECT_FALSE(core::fileio::copy_private(dir.filePath("c/log"), dir.filePath("c/backup.nml")));
    EXPECT_EQ(read_bytes(dir.filePath("c/backup.nml")), QByteArray("<NML/>"));
    EXPECT_EQ(mode_of(open), 0644u);
}

TEST(FileIo, TighteningATreeClosesItsOwnEntriesAndNothingBeyond) {
    QTemporaryDir dir, outside;
    const QString data = dir.filePath("data");
    // A closing slash asks for a folder. The mode is set by chmod after creation, so the process's
    // umask can't alter it.
    const auto make = [](const QString &path, unsigned mode) {
        if (path.endsWith('/'))
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(core::fileio::write_whole(path, "x"));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    const QString song = outside.filePath("song.mp3"), elsewhere = outside.filePath("notes.txt");
    make(song, 0644);
    make(elsewhere, 0644);
    make(data + "/", 0755);
    make(data + "/settings.json", 0644);
    make(data + "/updates/", 0775);
    make(data + "/updates/DJVelmora", 0755);
    make(data + "/updates/private", 0600);
    ASSERT_TRUE(QFile::link(elsewhere, data + "/link"));
    // A hard link is the same file under a second name, so a chmod through the data folder would
    // change the song outside as well.
    ASSERT_EQ(::link(QFile::encodeName(song).constData(), QFile::encodeName(data + "/hard.mp3").constData()), 0);

    // The result counts entries changed: the data folder, settings.json, updates and DJVelmora.
    // "private" already has 0600, and the two links are skipped. Group and other rights are
    // dropped while the owner's stay, so 0775 becomes 0700 and 0644 becomes 0600.
    EXPECT_EQ(core::fileio::tighten_tree(data), 4);
    const std::pair<QString, unsigned> modes[] = {
        {data, 0700u},
        {data + "/settings.json", 0600u},
        {data + "/updates", 0700u},
        {data + "/updates/DJVelmora", 0700u}, // the owner keeps the right to run it
        {data + "/updates/private", 0600u},
        {elsewhere, 0644u}, // reached through a link: never changed
        {song, 0644u},      // a second name of a file outside: never changed
    };
    for (const auto &[path, mode] : modes)
        EXPECT_EQ(mode_of(path), mode) << path.toStdString();
    // With nothing left to tighten, a second pass reports no change.
    EXPECT_EQ(core::fileio::tighten_tree(data), 0);
}

TEST(FileIo, FailuresLeaveTheTargetUntouched) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    ASSERT_TRUE(core::fileio::write_whole(path, "old"));

    core::fileio::WriteOptions retry;
    retry.rename_tries = 3;
    retry.pause_ms = 1;

    g_calls = 0;
    core::fileio::set_rename_for_test(&always_busy);
    core::fileio::WriteResult r = core::fileio::write_file(path, "new", retry);
    EXPECT_EQ(r.status, core::fileio::WriteStatus::Refused);
    // rename_tries is the total number of attempts, the first included, and Refused means they
    // were all used up.
    EXPECT_EQ(g_calls, 3);

    // Any other rename failure is not retried.
    g_calls = 0;
    core::fileio::set_rename_for_test(&cross_device);
    r = core::fileio::write_file(path, "new", retry);
    EXPECT_EQ(r.status, core::fileio::WriteStatus::Failed);
    EXPECT_EQ(g_calls, 1);
    EXPECT_FALSE(r.error.isEmpty());
    // Puts the real rename back before the writes below, which would otherwise still fail with
    // EXDEV.
    core::fileio::set_rename_for_test(nullptr);
    EXPECT_EQ(read_bytes(path), QByteArray("old"));

    // A folder in the target's place.
    QDir().mkpath(dir.filePath("folder"));
    EXPECT_FALSE(core::fileio::write_whole(dir.filePath("folder"), "x"));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
}

TEST(FileIo, RenameNoReplaceNeverReplacesAndMovesOtherwise) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    for (const auto &[path, text] : {std::pair{a, QByteArray("one")}, std::pair{b, QByteArray("two")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The error number is the return value itself, with 0 for success, so callers needn't read
    // errno.
    EXPECT_EQ(velmora::core::fileio::rename_noreplace(a, b), EEXIST);
    QFile fb(b);
    ASSERT_TRUE(fb.open(QIODevice::ReadOnly));
    EXPECT_EQ(fb.readAll(), QByteArray("two"));
    const QString c = dir.filePath(QStringLiteral("c"));
    EXPECT_EQ(velmora::core::fileio::rename_noreplace(a, c), 0);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(c));
    // The source left with the move, so this reports the missing source even though the target
    // exists too.
    EXPECT_EQ(velmora::core::fileio::rename_noreplace(a, c), ENOENT);
}
