// The selector: neutral answers of a layer that lacks an operation, putting a layer in place,
// the single-instance lock and the file operations every layer shares.
#include "platform/fakelayer.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::sysutil;

TEST(Selector, ALayerWithoutAnOperationGivesItsNeutralAnswer) {
    Layer bare;
    ScopedLayer scoped(bare);
    for (const char *name : {"already_running", "process_running", "Hotkey", "TRAY_PLACE", "trash"})
        EXPECT_TRUE(offers(name)) << name;
    for (const char *name : {"press_keys", "grab_window", "traktor_window", "can_read_screen", "_pressed"})
        EXPECT_FALSE(offers(name)) << name;

    EXPECT_TRUE(has_permissions());
    EXPECT_TRUE(can_read_screen());
    EXPECT_FALSE(process_running());
    EXPECT_EQ(grab_window(std::nullopt, Rect{0, 0, 10, 10}), std::nullopt);
    EXPECT_FALSE(GRAB_WINDOW_ALWAYS());
    EXPECT_EQ(traktor_window(), std::nullopt);
    EXPECT_EQ(traktor_version(), std::nullopt);
    EXPECT_FALSE(traktor_in_front());
    EXPECT_FALSE(own_app_in_front());
    EXPECT_EQ(front_app_name(), QStringLiteral("?"));
    EXPECT_EQ(keyboard_english(), std::nullopt);
    EXPECT_EQ(RB_SEARCH_KEY(), QStringLiteral("ctrl+f"));
    EXPECT_EQ(RB_TAG_SETTING(), QStringLiteral("rb_tag_key"));
    EXPECT_THROW(press_keys(QStringLiteral("ctrl+f")), PlatformError);
    Hotkey hk(nullptr, {});
    EXPECT_FALSE(hk.register_());
}

TEST(Selector, ScopedLayerPutsTheOldOneBack) {
    Layer &before = layer();
    {
        FakeLayer fake;
        ScopedLayer scoped(fake);
        EXPECT_EQ(&layer(), &fake);
        for (const char *name : {"press_keys", "grab_window", "keep_off_dock", "RB_TAG_SETTING", "Hotkey"})
            EXPECT_TRUE(offers(name)) << name;
        for (const char *name : {"_pressed", "_dj_wid", "press", ""})
            EXPECT_FALSE(offers(name)) << name;
        {
            Layer bare;
            ScopedLayer inner(bare);
            EXPECT_EQ(&layer(), &bare);
        }
        EXPECT_EQ(&layer(), &fake);
    }
    EXPECT_EQ(&layer(), &before);
    EXPECT_FALSE(TRAY_PLACE().isEmpty());
}

TEST(InstanceLock, HeldByAnotherOpenFileMeansRunning) {
    test::TempHome home;
    Layer bare;
    const QString path = lock_file_path();
    EXPECT_EQ(path, home.dataHome() + QStringLiteral("/Velmora/instance.lock"));

    // First start on a new account: folder and empty file are made, the lock is ours.
    EXPECT_FALSE(bare.already_running());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), 0);

    // Another copy (another open file of the lock) now fails to take it.
    const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

TEST(InstanceLock, AStaleFileDoesNotBlockButAHolderDoes) {
    test::TempHome home;
    Layer bare;
    const QString path = lock_file_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("left by a crashed copy");
    }
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(bare.already_running());
    EXPECT_EQ(QFileInfo(path).size(), 0);  // cut to length 0
    ::close(holder);                       // the holder ends
    EXPECT_FALSE(bare.already_running());
}

TEST(InstanceLock, AFileInTheWayOfTheFolderFailsTheStart) {
    test::TempHome home;
    Layer bare;
    QFile blocker(home.dataHome() + QStringLiteral("/Velmora"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(bare.already_running(), PlatformError);
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
}

namespace {

QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &msg) {
    if (type == QtWarningMsg)
        g_warnings << msg;
}

} // namespace

TEST(Files, TrashMovesFilesAndFoldersAndReportsWhatIsGone) {
    test::TempHome home;
    Layer bare;
    QTemporaryDir music;
    const QString song = music.filePath(QStringLiteral("שיר \"חדש\".mp3"));
    QFile f(song);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ID3");
    // Kept open by another program: moved all the same.
    EXPECT_TRUE(bare.trash(song));
    EXPECT_FALSE(QFile::exists(song));
    EXPECT_EQ(QDir(home.dataHome() + QStringLiteral("/Trash/files")).entryList(QDir::Files).size(), 1);

    g_warnings.clear();
    auto old = qInstallMessageHandler(collect);
    EXPECT_FALSE(bare.trash(song));
    qInstallMessageHandler(old);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].startsWith(QStringLiteral("trash ") + song + QStringLiteral(": ")));

    const QString folder = music.filePath(QStringLiteral("review"));
    QDir().mkpath(folder + QStringLiteral("/inner"));
    QFile(folder + QStringLiteral("/inner/a.mp3")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(bare.trash(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(bare.locked_by(folder).isEmpty());
}

TEST(Files, RevealHandsTheFolderToTheOpenerUnchanged) {
    QTemporaryDir bin;
    const QString out = bin.filePath(QStringLiteral("args"));
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out.toUtf8() + ".tmp' && mv '" + out.toUtf8() +
                 ".tmp' '" + out.toUtf8() + "'\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::ScopedEnv path("PATH", bin.path().toUtf8() + ":" + qgetenv("PATH"));
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus");

    QTemporaryDir music;
    const QString folder = music.filePath(QStringLiteral("it's \"my\" $HOME; מוזיקה"));
    QDir().mkpath(folder);
    Layer bare;
    bare.reveal(folder + QStringLiteral("/song.mp3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 5000));
    QFile got(out);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(got.readAll()), QStringLiteral("1\n") + folder + QStringLiteral("\n"));
}
