// The program's own files in its data folder, each found before it is opened as a link to a file
// elsewhere, as a second name of a file elsewhere (a hard link) or as a pipe: the file elsewhere
// keeps its content and mode, the planted thing is kept aside like a damaged file, nothing waits
// on the pipe, and the program goes on with a plain file of its own.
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

// A file that cannot be opened gives a marker text instead of an empty array, so a missing file is
// not mistaken for the empty content that the database rows expect of the file elsewhere.
QByteArray content(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The default values stand for a name that does not exist. `names` is the hard link count: a
// second name of a file elsewhere is a regular file too, and a count above 1 gives it away.
struct Entry {
    bool exists = false, link = false, plain = false, pipe = false;
    unsigned mode = 0;
    unsigned names = 0;
};

// lstat describes the name itself, so a symbolic link is reported as a link and not as the file it
// points to. The mask keeps the permission bits and drops the file type: a regular file stored as
// 0100644 gives 0644.
Entry entry(const QString &path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true,
            S_ISLNK(st.st_mode),
            S_ISREG(st.st_mode),
            S_ISFIFO(st.st_mode),
            unsigned(st.st_mode & 07777),
            unsigned(st.st_nlink)};
}

// What is planted where a file of ours belongs.
enum class Planted { Link, HardLink, Pipe };

} // namespace

// Each row of `cases` runs once with each kind of planted thing. A round makes a file elsewhere,
// plants the thing at the row's path, lets the row's `open` work on it through the program's own
// code, then looks at the file elsewhere, at the path, and at the path with .damaged added. A
// failed ASSERT in the loop ends the whole test, while one inside a row's lambda leaves only the
// lambda and the checks after it still run.
TEST(OwnFiles, ALinkOrAPipeWhereAFileOfOursBelongsIsSetAsideAndNeverFollowed) {
    test::TempHome home;
    const QString data = core::paths::data_dir();
    ASSERT_FALSE(data.isEmpty());
    const QString lock = platform::lock_file_path();
    // CREATE TABLE without IF NOT EXISTS needs a new database: a table left by an earlier round
    // would make it fail.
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
             // The file elsewhere says f1, so reading through the planted name would give f1 here.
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
             // Cutting the four characters of "-wal" gives world.db, whose write-ahead log SQLite
             // puts at the planted path. SQLite normally deletes that log when the last connection
             // closes, so the row does not ask for a file there afterwards.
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
             // All rounds run in one process, so the registry is reset on both sides of the write.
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
    const struct {
        const char *name;
        Planted kind;
    } kinds[] = {{"a link", Planted::Link}, {"a hard link", Planted::HardLink}, {"a pipe", Planted::Pipe}};
    for (const auto &k : kinds)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(k.name) + " at " + c.name);
            QTemporaryDir outside_dir;
            const QString outside = outside_dir.filePath(QStringLiteral("elsewhere"));
            {
                QFile f(outside);
                // For a row with empty content the write returns 0, which equals its size. The
                // block closes the file, so its content is written out before anything links to it
                // or reads it.
                ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(c.outside) == c.outside.size());
            }
            // Set outright so that the umask has no say, and different from the 0600 of our own
            // files, so that a mode changed through the planted name shows.
            ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(c.path).absolutePath()));
            const QByteArray at = QFile::encodeName(c.path);
            switch (k.kind) {
            case Planted::Link: ASSERT_TRUE(QFile::link(outside, c.path)); break;
            // A hard link cannot cross file systems, so the temporary folder and the row's folder
            // must be on the same one.
            case Planted::HardLink: ASSERT_EQ(::link(QFile::encodeName(outside).constData(), at.constData()), 0); break;
            // Nobody holds the other end of this pipe, so a plain blocking open for reading would
            // hang the test here rather than fail a check.
            case Planted::Pipe: ASSERT_EQ(::mkfifo(at.constData(), 0600), 0); break;
            }

            try {
                c.open(c.path);
            } catch (const std::exception &e) {
                // An exception counts as a failure of this round only; the checks and the clean-up
                // below still run.
                ADD_FAILURE() << "the open failed: " << e.what();
            }

            EXPECT_EQ(content(outside), c.outside) << "written through the planted name";
            EXPECT_EQ(entry(outside).mode, 0644u) << "its mode changed through the planted name";
            const Entry ours = entry(c.path);
            // A name that no longer exists passes as well, since its Entry is all defaults; the
            // rows with `made` false rely on this.
            EXPECT_FALSE(ours.link || ours.pipe || ours.names > 1) << "the planted name is still in the file's place";
            if (c.made) {
                EXPECT_TRUE(ours.plain);
                EXPECT_EQ(ours.mode, 0600u);
            }
            const Entry aside = entry(c.path + QStringLiteral(".damaged"));
            switch (k.kind) {
            case Planted::Link: EXPECT_TRUE(aside.link) << "the link is kept aside, as it was"; break;
            // The two names are the file elsewhere and the one set aside, which shows that the
            // planted name was moved: a copy would have a count of 1.
            case Planted::HardLink: EXPECT_EQ(aside.names, 2u) << "the second name is kept aside, as it was"; break;
            case Planted::Pipe: EXPECT_TRUE(aside.pipe) << "the pipe is kept aside, as it was"; break;
            }
            // The rounds share one home folder and two rows use the same log.txt, so whatever is
            // left, the .damaged entry included, would stop the next planting or be taken for its
            // result. QDir::System is needed for the pipes, which QDir::Files alone leaves out.
            for (const QString &name : QDir(QFileInfo(c.path).absolutePath()).entryList(QDir::Files | QDir::System))
                QFile::remove(QFileInfo(c.path).absolutePath() + QLatin1Char('/') + name);
        }
}
