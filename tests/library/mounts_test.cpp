// Songs on drives that come and go, over real mounts: a USB stick pulled out, another stick of the
// same name plugged in at its place, a drive mounted inside the music folder. What a key is told of
// a chosen song (the library's look) and what the next scan keeps, removes and shows again.
#include "library_fixture.h"
#include "log_capture.h"
#include "own_volume.h"

#include <QTemporaryDir>

using namespace velmora::library;
using namespace velmora::library::testing;

namespace {

class Mounts : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        lib->tag_reader = [](const QString &path) {
            TagMap m;
            m.title = QFileInfo(path).completeBaseName();
            return m;
        };
        // The roots as the program finds them: the home folder's music and the volumes mounted.
        lib->roots_provider = [this] { return QStringList{music} + list_volumes(volumes); };
        // A music folder left empty would count as a drive that is not mounted on it.
        touch_file(music + "/kept.mp3");
    }
    void TearDown() override {
        sticks.clear(); // unmounted before the home folder goes
        LibraryTest::TearDown();
    }
    // A stick of its own image; skips the test where sticks cannot be made or mounted.
    velmora::test::LoopStick *stick(const QString &label) {
        auto made = std::make_unique<velmora::test::LoopStick>(
            images.path() + QStringLiteral("/%1.img").arg(sticks.size()), label);
        if (!made->made())
            return nullptr;
        sticks.push_back(std::move(made));
        return sticks.back().get();
    }
    void scan(velmora::test::LogCapture &log, const QString &done) {
        lib->rescan();
        lib->wait_for_scans();
        EXPECT_TRUE(log.contains(done)) << log.lines().join('\n').toStdString();
    }
    SongPlace look(const QString &path) { return lib->place_look()(path); }
    bool listed(const QString &path) const { return track(path) != nullptr; }

    QTemporaryDir images;
    std::vector<std::unique_ptr<velmora::test::LoopStick>> sticks;
};

// A stick, or the test skipped saying why there is none.
#define STICK_OR_SKIP(var, label)                                                                                      \
    velmora::test::LoopStick *var = stick(label);                                                                      \
    if (!(var)) {                                                                                                      \
        GTEST_SKIP() << velmora::test::LoopStick(images.path() + QStringLiteral("/probe.img"), label).why();           \
    }

void expect_away(const SongPlace &place, const QString &drive) {
    EXPECT_EQ(place.is, SongPlace::Away) << "the song counts as deleted";
    EXPECT_EQ(place.away, drive);
    EXPECT_TRUE(place.drive) << "the DJ is told of a folder, not of a drive that is not connected";
}

// Two sticks of one make share a label, so the desktop mounts each at the same folder: while the
// second is in, the first one's songs are away, not deleted; once it is back they load, and only a
// song deleted from a stick that is in leaves.
TEST_F(Mounts, AnotherStickOfTheSameNameKeepsTheFirstOnesSongs) {
    STICK_OR_SKIP(first, QStringLiteral("DJ"));
    STICK_OR_SKIP(second, QStringLiteral("DJ"));
    const QString at = volumes + "/DJ";
    const QString a = at + "/a.mp3", b = at + "/Sets/b.mp3", deleted = at + "/Sets/deleted.mp3",
                  other = at + "/other.mp3";
    velmora::test::LogCapture log("velmora.library");

    ASSERT_TRUE(first->plug(at)) << first->why();
    for (const QString &p : {a, b, deleted})
        touch_file(p);
    scan(log, QStringLiteral("Scan done: 4 audio files, 0 removed"));

    ASSERT_TRUE(first->pull());
    ASSERT_TRUE(second->plug(at)) << second->why();
    touch_file(other);
    expect_away(look(a), at);
    expect_away(look(b), at);
    scan(log, QStringLiteral("Scan done: 2 audio files, 0 removed"));
    EXPECT_EQ(cached_paths(lib->db_path()), QStringList({music + "/kept.mp3", b, deleted, a, other}));
    for (const QString &p : {a, b, other})
        EXPECT_TRUE(listed(p)) << p.toStdString();

    // The first stick back: its songs load without a scan, and the second one's are away.
    ASSERT_TRUE(second->pull());
    ASSERT_TRUE(first->plug(at)) << first->why();
    EXPECT_EQ(look(a).is, SongPlace::There);
    EXPECT_EQ(look(b).is, SongPlace::There);
    expect_away(look(other), at);

    ASSERT_TRUE(QFile::remove(deleted));
    EXPECT_EQ(look(deleted).is, SongPlace::Gone) << "a song deleted from the stick that is in";
    scan(log, QStringLiteral("Scan done: 3 audio files, 1 removed"));
    EXPECT_EQ(cached_paths(lib->db_path()), QStringList({music + "/kept.mp3", b, a, other}));
    EXPECT_FALSE(listed(deleted));
}

// A stick pulled out: from the folder of the volumes (its folder removed, or left empty) as the
// desktop does, or from a folder inside the music folder it was mounted on by hand. Its songs stay
// and are away for the key and the scan alike, and load once it is back; a song deleted beside it
// on the computer's own disk is gone.
TEST_F(Mounts, AStickPulledOutKeepsItsSongsUntilItIsBack) {
    struct Case {
        const char *name;
        QString at;
        bool folder_removed;
    };
    const Case cases[] = {
        {"from the volumes, its folder removed", volumes + "/GONE", true},
        {"from the volumes, its folder left empty", volumes + "/EMPTY", false},
        {"from inside the music folder, its folder removed", music + "/USB", true},
        {"from inside the music folder, its folder left empty", music + "/Stick", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        STICK_OR_SKIP(drive, QStringLiteral("USB"));
        const QString song = c.at + "/Sets/song.mp3", loose = c.at + "/loose.mp3";
        const QString deleted = music + QStringLiteral("/deleted %1.mp3").arg(++n);
        velmora::test::LogCapture log("velmora.library");

        ASSERT_TRUE(drive->plug(c.at)) << drive->why();
        touch_file(song);
        touch_file(loose);
        touch_file(deleted);
        lib->rescan();
        lib->wait_for_scans();
        ASSERT_TRUE(listed(song));

        ASSERT_TRUE(drive->pull());
        if (c.folder_removed) {
            ASSERT_TRUE(QDir().rmdir(c.at));
        }
        ASSERT_TRUE(QFile::remove(deleted));
        expect_away(look(song), c.at);
        expect_away(look(loose), c.at);
        EXPECT_EQ(look(deleted).is, SongPlace::Gone);
        scan(log, QStringLiteral("audio files, 1 removed"));
        EXPECT_TRUE(cached_paths(lib->db_path()).contains(song));
        EXPECT_TRUE(cached_paths(lib->db_path()).contains(loose));
        EXPECT_TRUE(listed(song));
        EXPECT_TRUE(listed(loose));
        EXPECT_FALSE(listed(deleted));

        ASSERT_TRUE(drive->plug(c.at)) << drive->why();
        EXPECT_EQ(look(song).is, SongPlace::There);
        EXPECT_EQ(look(loose).is, SongPlace::There);
        // Deleted from the stick that is in: gone, for the next case's scan too.
        ASSERT_TRUE(QFile::remove(song));
        ASSERT_TRUE(QFile::remove(loose));
        EXPECT_EQ(look(song).is, SongPlace::Gone);
        scan(log, QStringLiteral("audio files, 2 removed"));
        ASSERT_TRUE(drive->pull());
        QDir().rmdir(c.at);
    }
}

// A cache an older program wrote has no volumes: its rows keep the old rule (a song its folder
// lists without is gone) until a scan meets them with their stick in and records it.
TEST_F(Mounts, RowsOfAnOlderProgramLearnTheirStickAtTheNextScan) {
    STICK_OR_SKIP(first, QStringLiteral("DJ"));
    STICK_OR_SKIP(second, QStringLiteral("DJ"));
    const QString at = volumes + "/DJ", a = at + "/a.mp3";
    {
        auto db = detail::open_cache(lib->db_path());
        db->exec("DROP TABLE volumes");
        db->exec("ALTER TABLE files DROP COLUMN volume");
    }
    // The row as the last program before the volumes wrote it for the song on the first stick.
    ASSERT_TRUE(first->plug(at)) << first->why();
    touch_file(a);
    const std::optional<FileStatus> st = file_status(a);
    ASSERT_TRUE(st);
    insert_rows(lib->db_path(), {{.path = a, .title = "read before", .size = st->size, .mtime = st->mtime}});
    {
        auto db = detail::open_cache(lib->db_path());
        Statement(db->handle(), "UPDATE files SET reader = ?").bind(1, TAG_READER_VERSION).run();
    }
    ASSERT_TRUE(first->pull());
    ASSERT_TRUE(second->plug(at)) << second->why();
    EXPECT_EQ(look(a).is, SongPlace::Gone);
    ASSERT_TRUE(second->pull());

    // Met unchanged by a scan: not read again, but its volume recorded.
    ASSERT_TRUE(first->plug(at)) << first->why();
    velmora::test::LogCapture log("velmora.library");
    scan(log, QStringLiteral("Scan done: 2 audio files, 0 removed"));
    EXPECT_EQ(track(a)->title, "read before") << "the unchanged song was read again";
    ASSERT_TRUE(first->pull());
    ASSERT_TRUE(second->plug(at)) << second->why();
    expect_away(look(a), at);
}

} // namespace
