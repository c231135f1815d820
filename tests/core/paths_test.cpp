#include "core/paths.h"

#include "core/osflags.h"
#include "test_env.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace velmora;

TEST(Paths, DataFolderFollowsXdgAndIsCreated) {
    test::TempHome home;
    const QString expected = home.dataHome() + QStringLiteral("/Velmora");
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(paths::data_dir(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(paths::data_file("settings.json"), expected + QStringLiteral("/settings.json"));

    {   // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
        test::ScopedEnv relative("XDG_DATA_HOME", "relative/share");
        EXPECT_EQ(paths::data_dir(), QDir::homePath() + QStringLiteral("/.local/share/Velmora"));
    }
    {
        core::ScopedOs mac(true, false);
        EXPECT_EQ(paths::data_dir(), QDir::homePath() + QStringLiteral("/Library/Application Support/Velmora"));
    }
}
