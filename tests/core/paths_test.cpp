#include "core/paths.h"

#include "core/osflags.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velmora;

TEST(Paths, DataFolderFollowsXdgAndIsCreated) {
    test::TempHome home;
    const QString expected = home.data_home() + QStringLiteral("/Velmora");
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(core::paths::data_dir(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(core::paths::data_file("settings.json"), expected + QStringLiteral("/settings.json"));

    { // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
        test::ScopedEnv relative("XDG_DATA_HOME", "relative/share");
        EXPECT_EQ(core::paths::data_dir(), QDir::homePath() + QStringLiteral("/.local/share/Velmora"));
    }
    {
        core::ScopedOs mac(true, false);
        EXPECT_EQ(core::paths::data_dir(), QDir::homePath() + QStringLiteral("/Library/Application Support/Velmora"));
    }
}

// Song names, paths and play history live there: the folder is its owner's alone, also when an
// earlier version made it open to everyone.
TEST(Paths, DataFolderIsPrivate) {
    test::TempHome home;
    const QString dir = core::paths::data_dir();
    auto mode = [&] {
        struct stat st;
        return ::stat(QFile::encodeName(dir).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode(), 0700u) << "made private";
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    EXPECT_EQ(core::paths::data_dir(), dir);
    EXPECT_EQ(mode(), 0700u) << "an open folder of an earlier version closed";
}
