// The program's own files in its data folder, each found as a link to a file elsewhere before it is
// opened: the file elsewhere keeps its content and mode, the link is kept aside like a damaged
// file, and the program goes on with a plain file of its own.
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "hebrew/hebtag_registry.h"
#include "library/db.h"
#include "platform/layer.h"
#include "platform/sysutil.h"
#include "server/updater.h"
#include "test_env.h"
#include "tools/bug_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace velmora;

namespace {

QByteArray content(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

struct Entry {
    bool exists = false, link = false, plain = false;
    unsigned mode = 0;
};

Entry entry(const QString &path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, S_ISLNK(st.st_mode), S_ISREG(st.st_mode), unsigned(st.st_mode & 07777)};
}

} // namespace

TEST(OwnFiles, ALinkWhereAFileOfOursBelongsIsSetAsideAndNeverFollowed) {
    test::TempHome home;
    const QString data = core::paths::data_dir();
    ASSERT_FALSE(data.isEmpty());
    const QString lock = platform::lock_file_path();
    const auto empty_db = [](const QString &path) {
        library::Db db(path);
        db.exec("CREATE TABLE t (x)");
        db.exec("INSERT INTO t VALUES (1)");
    };
    const struct {
        const char *name; // in the data folder
        QString path;
        QByteArray outside; // what the file elsewhere holds: text, or nothing (an empty database)
        std::function<void(const QString &path)> open;
        bool made; // a plain file of ours is there afterwards (not so for a file only read)
    } cases[] = {
        {"the log", data + "/log.txt", "outside\n",
         [](const QString &path) {
             ASSERT_TRUE(core::log::open(path));
             qCInfo(core::log::lcVelmora, "a record of ours");
             core::log::shutdown();
             EXPECT_TRUE(content(path).contains("a record of ours"));
         },
         true},
        {"the single-instance lock", lock, "outside\n",
         [](const QString &) { EXPECT_FALSE(platform::already_running()); }, true},
        {"the settings", data + "/settings.json", "{\"hotkey\": \"f1\"}",
         [](const QString &) {
             core::settings::Settings store;
             EXPECT_EQ(store.get(QStringLiteral("hotkey")).to_string(), QStringLiteral("ctrl+space"))
                 << "the file elsewhere was read";
             EXPECT_TRUE(store.set(QStringLiteral("splash"), false));
         },
         true},
        {"the settings' temporary file", data + "/settings.json.tmp", "outside\n",
         [](const QString &) { EXPECT_TRUE(core::settings::Settings().set(QStringLiteral("splash"), false)); }, false},
        {"a database", data + "/index.db", "", empty_db, true},
        {"a database's write-ahead log", data + "/world.db-wal", "",
         [](const QString &path) {
             library::Db db(path.chopped(4));
             db.exec("PRAGMA journal_mode=WAL");
             db.exec("CREATE TABLE t (x)");
             db.exec("INSERT INTO t VALUES (1)");
         },
         false},
        {"a rebuildable store", data + "/djsets.db", "outside\n",
         [](const QString &path) {
             library::open_rebuildable(path, 1000,
                                       [](library::Db &db) { db.exec("CREATE TABLE IF NOT EXISTS t (x)"); });
         },
         true},
        {"the Hebrew registry", data + "/hebrew_reversed.json", "{\"/elsewhere.mp3\": null}",
         [](const QString &) {
             hebrew::hebtag::reset_registry_for_test();
             hebrew::hebtag::set_registry(QStringLiteral("/music/a.mp3"), QStringList{QStringLiteral("title")});
             hebrew::hebtag::reset_registry_for_test();
         },
         true},
        {"the just-updated mark", server::updater::MARK(), "{\"to\": \"99.0\", \"at\": 1}",
         [](const QString &) { EXPECT_FALSE(server::updater::just_updated(QStringLiteral("1.0"))); }, false},
        {"the log read for a bug report", data + "/log.txt", "a line from elsewhere\n",
         [](const QString &path) {
             EXPECT_FALSE(tools::bug_dialog::log_tail(path).contains(QStringLiteral("elsewhere")));
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir outside_dir;
        const QString outside = outside_dir.filePath(QStringLiteral("elsewhere"));
        {
            QFile f(outside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(c.outside) == c.outside.size());
        }
        ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.path).absolutePath()));
        ASSERT_TRUE(QFile::link(outside, c.path));

        try {
            c.open(c.path);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "the open failed: " << e.what();
        }

        EXPECT_EQ(content(outside), c.outside) << "written through the link";
        EXPECT_EQ(entry(outside).mode, 0644u) << "its mode changed through the link";
        const Entry ours = entry(c.path);
        EXPECT_FALSE(ours.link) << "the link is still in the file's place";
        if (c.made) {
            EXPECT_TRUE(ours.plain);
            EXPECT_EQ(ours.mode, 0600u);
        }
        EXPECT_TRUE(entry(c.path + QStringLiteral(".damaged")).link) << "the link is kept aside, as it was";
        for (const QString &name : QDir(QFileInfo(c.path).absolutePath()).entryList(QDir::Files | QDir::System))
            QFile::remove(QFileInfo(c.path).absolutePath() + QLatin1Char('/') + name);
    }
}
