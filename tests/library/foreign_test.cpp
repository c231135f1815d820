// The other DJ programs' libraries in the Library: the real readers merged with Traktor's
// collection, and the reloads on the library's worker while the GUI thread goes on.
#include "core/settings.h"
#include "library/foreign.h"
#include "library/serato/serato_db.h"
#include "library/virtualdj/virtualdj_db.h"
#include "library_fixture.h"
#include "log_capture.h"
#include "serato/serato_fixture.h"

#include <QUrl>

#include <condition_variable>
#include <mutex>

using namespace velmora::library;
using namespace velmora::library::testing;

namespace {

// A song known to Traktor, Rekordbox and Serato carries all three flags and the highest play
// count; the history sets of every program reach the play history.
TEST_F(LibraryTest, RealReadersMergeWithTraktor) {
    for (Program p : PROGRAMS)
        lib->set_reader(p, make_reader(p));
    velmora::core::settings::Settings store(home.path() + "/settings.json");
    lib->settings = &store;
    const QString a = music + "/a.mp3", b = music + "/b.mp3";
    touch_file(a);
    touch_file(b);
    write_nml({{a, "Traktor A", "", 2}});

    const QString xml = QDir::homePath() + "/Downloads/rekordbox.xml";
    touch_file(
        xml,
        "<DJ_PLAYLISTS><COLLECTION><TRACK TrackID=\"1\" Name=\"RB A\" PlayCount=\"7\" Location=\"file://localhost" +
            QUrl::toPercentEncoding(a, "/") +
            "\"/></COLLECTION><PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\">"
            "<NODE Type=\"0\" Name=\"HISTORY\"><NODE Type=\"1\" Name=\"Friday\"><TRACK Key=\"1\"/></NODE>"
            "</NODE></NODE></PLAYLISTS></DJ_PLAYLISTS>" +
            QByteArray(200, ' '));
    const QString serato = music + "/_Serato_";
    write_bytes(serato + "/database V2", otrk({{"pfil", utf16(a.mid(1))}, {"tsng", utf16("SE A")}}) +
                                             otrk({{"pfil", utf16(b.mid(1))}, {"tkey", utf16("8A")}}));
    write_bytes(serato + "/History/Sessions/1.session", play(a, 1000) + play(b, 1200) + play(a, 1400));

    lib->reload_nml_if_changed();
    const TrackPtr ta = track(a);
    ASSERT_TRUE(ta);
    EXPECT_TRUE(ta->in_traktor && ta->in_rekordbox && ta->in_serato);
    EXPECT_FALSE(ta->in_virtualdj);
    EXPECT_EQ(ta->playcount, 7);
    EXPECT_EQ(ta->title, "Traktor A");
    const TrackPtr tb = track(b);
    ASSERT_TRUE(tb);
    EXPECT_TRUE(tb->in_serato && !tb->in_traktor);
    EXPECT_EQ(tb->playcount, 1);

    const QList<HistorySet> sets = lib->foreign_history();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0], (HistorySet{"Friday", {a}}));
    EXPECT_EQ(sets[1].paths, QStringList({a, b, a}));
    EXPECT_EQ(lib->se_dirs(), QStringList({serato}));

    // Serato caught writing its database: its songs stay as they were.
    write_bytes(serato + "/database V2", otrk({{"pfil", utf16(b.mid(1))}}).chopped(1));
    EXPECT_FALSE(lib->reload(Program::Serato));
    EXPECT_EQ(lib->foreign(Program::Serato)->data.tracks.size(), 2u);
    lib->settings = nullptr;
}

// A file of another program that is damaged. While it may still be written (changed in the last
// seconds) the program's songs stay as they were; met again unchanged, it is read as the readers
// read a damaged file (Serato: the songs before the cut; VirtualDJ: no songs of that database, its
// history still), and said once. At a start, with nothing of the program to keep, it is read so
// at once.
TEST_F(LibraryTest, DamagedFileOfAnotherProgram) {
    const QString a = music + "/a.mp3", b = music + "/b.mp3";
    touch_file(a);
    touch_file(b);
    const QString serato = music + "/_Serato_", vdj = QDir::homePath() + "/Documents/VirtualDJ";
    const QByteArray song_a = otrk({{"pfil", utf16(a.mid(1))}, {"tsng", utf16("A")}}),
                     song_b = otrk({{"pfil", utf16(b.mid(1))}, {"tsng", utf16("B")}});
    const QByteArray vdj_songs = "<VirtualDJ_Database><Song FilePath=\"" + a.toUtf8() +
                                 "\"><Tags Title=\"A\"/></Song>" + "<Song FilePath=\"" + b.toUtf8() +
                                 "\"><Tags Title=\"B\"/></Song>";
    const struct {
        Program program;
        QString file;
        QByteArray sound, damaged;
        QStringList read; // the titles read of the damaged file
        const char *category, *said;
        std::function<void()> other_change; // another file of the program changes
    } cases[] = {
        {Program::Serato,
         serato + "/database V2",
         song_a + song_b,
         song_a + song_b.chopped(5),
         {"A"},
         "velmora.serato_db",
         "is damaged: 1 songs read",
         [&] {
             write_bytes(serato + "/Subcrates/New.crate", otrk({{"ptrk", utf16(a.mid(1))}}));
         }},
        {Program::VirtualDj,
         vdj + "/database.xml",
         vdj_songs + "</VirtualDJ_Database>",
         vdj_songs + "<Song",
         {},
         "velmora.virtualdj_db",
         "virtualdj: reading",
         [&] { write_bytes(vdj + "/Playlists/New.m3u", a.toUtf8()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(program_name(c.program).toStdString());
        const auto titles = [&] {
            QStringList out;
            for (const auto &[key, t] : lib->foreign(c.program)->data.tracks)
                out << t.title;
            return out;
        };
        double now = 2e9;
        const auto real_reader = [&]() -> ForeignPtr {
            if (c.program == Program::Serato) {
                auto r = std::make_shared<serato_db::SeratoLibrary>();
                r->damaged.now = [&] { return now; };
                return r;
            }
            auto r = std::make_shared<virtualdj_db::VirtualDjLibrary>();
            r->damaged.now = [&] { return now; };
            return r;
        };
        lib->set_reader(c.program, real_reader());
        velmora::test::LogCapture log(c.category);
        const auto said = [&] { return log.lines().filter(c.said).size(); };
        write_bytes(vdj + "/History/2026-11-28.m3u", a.toUtf8());
        write_bytes(c.file, c.sound);
        set_mtime(c.file, now - 3600);
        ASSERT_TRUE(lib->reload(c.program));
        EXPECT_EQ(titles(), QStringList({"A", "B"}));

        // Written a moment ago: the program may still be writing it.
        write_bytes(c.file, c.damaged);
        set_mtime(c.file, now - 1);
        EXPECT_FALSE(lib->reload(c.program));
        EXPECT_FALSE(lib->reload(c.program));
        EXPECT_EQ(titles(), QStringList({"A", "B"}));
        // Later, unchanged: damaged for good.
        now += 60;
        EXPECT_TRUE(lib->reload(c.program));
        EXPECT_EQ(titles(), c.read);
        EXPECT_EQ(said(), 1);
        c.other_change();
        EXPECT_TRUE(lib->reload(c.program));
        EXPECT_EQ(titles(), c.read);
        EXPECT_EQ(said(), 1) << "said once";

        // Damaged long ago, met the first time: the songs stay until it is met again unchanged.
        write_bytes(c.file, c.sound);
        set_mtime(c.file, now - 7200);
        ASSERT_TRUE(lib->reload(c.program));
        write_bytes(c.file, c.damaged);
        set_mtime(c.file, now - 3600);
        EXPECT_FALSE(lib->reload(c.program));
        EXPECT_EQ(titles(), QStringList({"A", "B"}));
        EXPECT_TRUE(lib->reload(c.program));
        EXPECT_EQ(titles(), c.read);
        EXPECT_EQ(said(), 2);

        // A start: nothing of the program to keep, the file read at once though just written.
        lib = std::make_unique<Library>([] {});
        lib->set_reader(c.program, real_reader());
        set_mtime(c.file, now);
        EXPECT_TRUE(lib->reload(c.program));
        EXPECT_EQ(titles(), c.read);
        EXPECT_EQ(lib->foreign(c.program)->data.history.size(), c.program == Program::VirtualDj ? 1 : 0);
        EXPECT_EQ(said(), 3);
        QDir(serato).removeRecursively();
        QDir(vdj).removeRecursively();
    }
}

// A reader that holds its load until the test lets it go.
struct SlowProgram : FakeProgram {
    SlowProgram() : FakeProgram(Program::VirtualDj) {}
    std::mutex lock;
    std::condition_variable cv;
    bool open = false, inside = false;
    ReaderTriple load(const Location &where) override {
        std::unique_lock l(lock);
        inside = true;
        cv.notify_all();
        cv.wait(l, [this] { return open; });
        return FakeProgram::load(where);
    }
    void wait_inside() {
        std::unique_lock l(lock);
        cv.wait(l, [this] { return inside; });
    }
    void release() {
        std::lock_guard l(lock);
        open = true;
        cv.notify_all();
    }
};

TEST_F(LibraryTest, RefreshRunsOnTheWorker) {
    auto slow = std::make_shared<SlowProgram>();
    const QString a = music + "/a.mp3";
    touch_file(a);
    put_track(slow->triple.tracks, program_track(a, "A", 0, [](Track &t) { t.in_virtualdj = true; }));
    slow->places = {home.path() + "/vdj"};
    slow->current = Stamp{{home.path() + "/vdj", 1, 1}};
    lib->set_reader(Program::VirtualDj, slow);
    std::atomic<int> done{0};
    lib->on_refresh_done = [&] { ++done; };

    // The reader holds until it is released below: a refresh that waited for it would never return.
    lib->refresh();
    slow->wait_inside();
    lib->refresh(); // asked while one runs: served by one more run
    lib->refresh();
    EXPECT_TRUE(lib->refreshing());
    EXPECT_EQ(lib->snapshot()->version, 0u) << "the GUI thread keeps the current snapshot meanwhile";
    slow->release();
    lib->wait_for_refresh();
    EXPECT_FALSE(lib->refreshing());
    ASSERT_TRUE(track(a));
    EXPECT_TRUE(track(a)->in_virtualdj);
    EXPECT_EQ(slow->loads, 1) << "the second run finds the stamp unchanged";
    EXPECT_EQ(done.load(), 2);

    // A library destroyed while its worker waits for work ends at once.
    lib->refresh();
    lib.reset();
}

} // namespace

namespace {
int g_made = 0;
QString counted(QByteArrayView bytes) {
    ++g_made;
    return QString::fromUtf8(bytes);
}
} // namespace

// The texts songs share, each made once: an empty one too, also when it comes without any bytes
// behind it (an attribute a song lacks), as the readers of VirtualDJ's and Rekordbox's files
// give it.
TEST(SharedTexts, OneTextForEachValueAnEmptyOneWithoutBytesToo) {
    g_made = 0;
    SharedTexts texts(counted);
    const QByteArrayView missing; // no bytes at all
    const QByteArrayView inputs[] = {"House", missing, missing, "", "House", "Techno", missing, "Techno", ""};
    for (const QByteArrayView bytes : inputs)
        EXPECT_EQ(texts(bytes), QString::fromUtf8(bytes));
    EXPECT_EQ(g_made, 3) << "House, the empty text and Techno, each made once";
}
