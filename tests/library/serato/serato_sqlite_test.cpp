// Serato 5's library database, opened read-only beside a Serato that keeps writing it, and the
// songs on Serato's decks now (from the database, else from the live session file).
#include "library/places.h"
#include "library/serato/serato_db.h"
#include "log_capture.h"
#include "qt_print.h"
#include "serato_fixture.h"
#include "test_env.h"

#include <QDateTime>

#include <sys/stat.h>
#include <utime.h>

using namespace velmora::library;
using namespace velmora::library::testing;
namespace se = velmora::library::serato_db;

namespace {

// Writes Serato 5 databases and session files, then checks what the reader makes of them. The
// fixture keeps a writing connection open on master.sqlite while the reader opens the same path on
// its own, so a test can change the data between two readings. A song row holds a location id and
// a partial path, and the reader must find that location's root folder before the song has a full
// path. What that search finds is remembered between calls, so the cache is cleared around a test.
// The SeratoDecks test needs no database and reads a session file alone.
class Serato5 : public ::testing::Test {
protected:
    // Stays above the strings below: members are initialised in declaration order, and those
    // strings call QDir::homePath() while they are built.
    velmora::test::TempHome home;
    QString folder = QDir::homePath() + "/Library/Application Support/Serato/Library";
    QString path = folder + "/master.sqlite";
    QString vols = QDir::homePath() + "/media";
    QString music = QDir::homePath() + "/Music"; // songs on this computer's drive, by their path from "/"
    // As the last member it is destroyed first, so the connection closes before the home object
    // goes.
    std::unique_ptr<Db> serato;                  // Serato itself, writing

    void SetUp() override {
        se::clear_location_cache();
        QDir().mkpath(vols + "/Ext/x");
        set_volume_bases({vols});
        serato = make_serato5(path);
    }
    void TearDown() override {
        set_volume_bases({});
        se::clear_location_cache();
    }
    // Drops the leading "/" because portable_id is stored relative to its location's root:
    // "/home/x/a.mp3" becomes "home/x/a.mp3", and location 2 resolves to "/". The argument must be
    // an absolute path.
    QString rel(const QString &full) const { return full.mid(1); }
    // Adds one asset row, with at most one further column given as "column=value". "bpm=127.996"
    // is split at its first "=" into ", bpm" and ", 127.996". The value goes into the SQL as it
    // stands, so a text value brings its own quotes, as in "artist=' Later '".
    void song(int id, int location, const QString &portable, const QString &extra = {}) {
        serato->exec(
            QString("INSERT INTO asset (id, location_id, portable_id, name%1) VALUES (%2, %3, '%4', 'Song %2'%5)")
                .arg(extra.isEmpty() ? "" : ", " + extra.section('=', 0, 0))
                .arg(id)
                .arg(location)
                .arg(portable)
                .arg(extra.isEmpty() ? "" : ", " + extra.section('=', 1))
                .toUtf8()
                .constData());
    }
    void sql(const QString &s) { serato->exec(s.toUtf8().constData()); }
    // Sorted by name, so two lists are equal exactly when the same files are there; -wal and -shm
    // files count too.
    QStringList beside() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
};

TEST_F(Serato5, LibraryFromTheDatabase) {
    touch(vols + "/Ext/x/on ext.mp3");
    sql("INSERT INTO location (id, uuid) VALUES (3, x'aa'), (4, x'')");
    song(1, 2, rel(music + "/a.mp3"), "bpm=127.996");
    song(2, 2, rel(music + "/b.mp3"), "file_bit_rate=320000");
    // Differs from song 1 in case alone, so both rows have one path key and end up as one track.
    song(3, 2, rel(music + "/A.MP3"), "artist=' Later '");
    song(4, 3, "x/on ext.mp3", "dj_play_count=4");
    song(5, 4, "gone/one.mp3");
    song(6, 2, "");
    // Of the eight rows, 5, 6 and 7 give no track, and 1 and 3 share one, which leaves the four
    // expected below.
    song(7, 2, rel(music + "/bad.mp3"), "bpm='fast'");
    song(8, 2, rel(music + "/c.mp3"), "file_bit_rate=4999999");
    // The text after "%%" is the playlist's own name. Containers 1 and 5 therefore both read as
    // "House", and container 4 has nothing left to show.
    sql("INSERT INTO container (id, name, type) VALUES (1, 'Parent%%House', 1), (2, 'Prepare', 1), (3, 'Smart', 2),"
        " (4, 'Tail%%', 1), (5, 'Deep%%House', 1)");
    sql("INSERT INTO location_container (id, container_id) VALUES (1, 1), (2, 2), (3, 3), (4, 4), (5, 5)");
    // a.mp3 reaches "House" three times: twice through a doubled row and once through song 3 in
    // the other "House" container. The list must still name it once.
    sql("INSERT INTO container_asset (location_container_id, asset_id) VALUES (1, 1), (1, 1), (5, 3), (2, 2), (3, 2),"
        " (4, 2), (1, 5), (1, 4)");
    const qint64 t1 = QDateTime(QDate(2026, 11, 28), QTime(22, 0)).toSecsSinceEpoch();
    const qint64 t0 = QDateTime(QDate(2026, 10, 2), QTime(22, 0)).toSecsSinceEpoch();
    const QString a = rel(music + "/a.mp3"), b = rel(music + "/b.mp3");
    // The first play lasts exactly 30 seconds and counts; the next lasts 29 and does not. The
    // third has no end yet and the fourth has its played flag at 0, so session 17 keeps one song.
    // In session 9 the play without a root is dropped, while the two plays of b.mp3 both stay.
    sql(QString("INSERT INTO history_entry (session_id, start_time, end_time, played, location_id, portable_id) VALUES"
                " (17, %1, %1 + 30, 1, 2, '%2'), (17, %1 + 40, %1 + 69, 1, 2, '%3'), (17, %1 + 100, -1, 1, 2, '%3'),"
                " (17, %1 + 200, %1 + 400, 0, 2, '%3'), (9, %4, %4 + 60, 1, 4, 'gone/one.mp3'),"
                " (9, %4 + 100, %4 + 200, 1, 2, '%3'), (9, %4 + 300, %4 + 400, 1, 2, '%3')")
            .arg(t1)
            .arg(a, b)
            .arg(t0));
    // Created before the load, because the skipped rows are logged while it runs.
    velmora::test::LogCapture log("velmora.serato_db");

    const ReaderTriple t = se::load_sqlite(path);
    EXPECT_EQ(t.tracks.size(), 4u) << "no root, no path or a value that does not convert: no song";
    const SongEntry &first = *t.tracks.find(path_key(music + "/a.mp3"));
    EXPECT_EQ(first.artist, "Later") << "the later row of the same path wins";
    const SongEntry &bee = *t.tracks.find(path_key(music + "/b.mp3"));
    EXPECT_EQ(bee.bitrate, 320);
    // 4999999 bits per second gives 4999, so the division by 1000 cuts off and does not round to
    // 5000.
    EXPECT_EQ(t.tracks.find(path_key(music + "/c.mp3"))->bitrate, 4999);
    const SongEntry &ext = *t.tracks.find(path_key(vols + "/Ext/x/on ext.mp3"));
    EXPECT_EQ(ext.playcount, 4);
    EXPECT_TRUE(ext.in_serato);
    EXPECT_EQ(*t.playlists.find(path_key(music + "/a.mp3")), QStringList({"House"}));
    EXPECT_FALSE(t.playlists.find(path_key(music + "/b.mp3"))) << "Prepare, another type and an empty name";
    EXPECT_EQ(*t.playlists.find(path_key(vols + "/Ext/x/on ext.mp3")), QStringList({"House"}));
    // Session 17 was inserted first, yet session 9 leads the list: the sets do not follow the
    // order of the rows.
    const QList<HistorySet> want{{"Serato 2026-10-02 #s9", {music + "/b.mp3", music + "/b.mp3"}},
                                 {"Serato 2026-11-28 #s17", {music + "/a.mp3"}}};
    EXPECT_EQ(t.history, want);
    // The one row counted is song 7 with its bpm 'fast'; songs 5 and 6 are left out without being
    // counted.
    EXPECT_TRUE(log.contains("1 rows skipped")) << log.lines().join('\n').toStdString();
}

// Serato keeps its database in WAL mode and writes while we read: the reading sees what Serato
// committed, leaves no file of ours beside the database and does not change its stamp.
TEST_F(Serato5, ReadOnlyBesideAWritingSerato) {
    song(1, 2, rel(music + "/a.mp3"));
    // Holds a transaction open across the first load, so song 2 exists on the writer's connection
    // but is not committed.
    sql("BEGIN");
    song(2, 2, rel(music + "/b.mp3"));
    const QStringList files = beside();
    const Stamp stamp = se::sqlite_stamp(path);
    EXPECT_EQ(se::load_sqlite(path).tracks.size(), 1u) << "the uncommitted song is not seen";
    EXPECT_EQ(beside(), files);
    EXPECT_EQ(se::sqlite_stamp(path), stamp);
    sql("COMMIT");
    EXPECT_NE(se::sqlite_stamp(path), stamp) << "a write still only in the log changes the stamp";
    EXPECT_EQ(se::load_sqlite(path).tracks.size(), 2u);

    // Serato quits: its log is folded in and removed. Our read-only open leaves nothing behind.
    serato.reset();
    const QStringList alone = beside();
    const Stamp quiet = se::sqlite_stamp(path);
    // One entry means that the stamp covers the main file alone. The checks below rely on the log
    // being gone, so the test stops here if it is not.
    ASSERT_EQ(quiet.size(), 1) << alone.join(' ').toStdString();
    EXPECT_EQ(se::load_sqlite(path).tracks.size(), 2u);
    EXPECT_EQ(se::sqlite_stamp(path), quiet);
    // Opening a WAL-mode database normally creates -wal and -shm files again, and they would show
    // up in this list.
    EXPECT_EQ(beside(), alone);
}

TEST_F(Serato5, FailuresFallBackToTheFolders) {
    EXPECT_EQ(se::find_sqlite(), path);
    const QString folders = QDir::homePath() + "/Music/_Serato_";
    write_bytes(folders + "/database V2", otrk({{"pfil", utf16("m/old.mp3")}}));
    // One missing table is enough to make the whole database unusable, and the song then comes
    // from "database V2".
    sql("DROP TABLE history_entry");
    velmora::test::LogCapture log("velmora.serato_db");
    ReaderTriple t = se::load({folders}, path);
    EXPECT_EQ(t.tracks.size(), 1u);
    EXPECT_TRUE(log.contains("Serato 5 database " + path + " — falling back to the old files"));

    // The connection is closed before the file is overwritten, so SQLite cannot write its own
    // pages over the filler bytes.
    serato.reset();
    write_bytes(path, QByteArray(4096, 'x'));
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    EXPECT_THROW(se::load_sqlite(path), DbError);
    EXPECT_EQ(se::load({folders}, path).tracks.size(), 1u);
    EXPECT_THROW(se::open_sql("relative/master.sqlite"), DbError);
}

TEST_F(Serato5, LocationRootsAreProbedOnce) {
    touch(vols + "/Ext/x/4.mp3");
    sql("INSERT INTO location (id, uuid) VALUES (3, x'aa'), (5, NULL), (6, x'cc')");
    // Four songs on location 3, of which x/4.mp3 alone exists on the volume.
    for (int i = 1; i <= 4; ++i)
        song(i, 3, QString("x/%1.mp3").arg(i));
    // An empty path cannot be probed, so location 5 is found through its second song. Its NULL
    // uuid does not stand in the way.
    song(10, 5, "");
    song(11, 5, "x/4.mp3");
    const auto roots = se::location_roots(*se::open_sql(path));
    EXPECT_EQ(roots, (std::map<qint64, QString>{{2, "/"}, {5, vols + "/Ext/"}}))
        << "three songs are probed: the fourth would be found but is not asked";
    song(20, 6, "x/4.mp3");
    // Now song 1 could be found too, so location 3 stays absent below because of the remembered
    // answer and not for want of a file.
    touch(vols + "/Ext/x/1.mp3");
    const auto again = se::location_roots(*se::open_sql(path));
    EXPECT_FALSE(again.count(3)) << "remembered as rootless for this run";
    EXPECT_EQ(again.at(6), vols + "/Ext/") << "a location that had no songs is asked again";
}

TEST_F(Serato5, DecksNowAndTheSongOnAir) {
    const QString a = music + "/a.mp3", b = music + "/b.mp3", c = music + "/c.mp3";
    const QString sessions = QDir::homePath() + "/Music/_Serato_/History/Sessions";
    write_bytes(sessions + "/5.session", entry({{2, utf16(c)}, {28, be32(700)}, {31, be32(1)}}));
    EXPECT_EQ(se::on_air({QDir::homePath() + "/Music/_Serato_"}), c) << "no session in the database: the live file";

    // Both sessions are open, and the entries belong to 2, the newer one. An end_time of 0 or -1
    // means still loaded. Deck 1 counts as empty because its entry from 950 ended at 990, even
    // though the older one from 900 has no end. The rows with deck NULL and 'left' name no deck
    // number and are passed over.
    sql(QString(
            "INSERT INTO history_session (id, end_time) VALUES (1, -1), (2, -1);"
            "INSERT INTO history_entry (session_id, deck, start_time, end_time, location_id, portable_id) VALUES"
            " (2, 1, 900, 0, 2, '%1'), (2, 1, 950, 990, 2, '%2'), (2, 2, 1000, -1, 2, '%3'), (2, NULL, 5, 0, 2, '%1'),"
            " (2, 'left', 5, 0, 2, '%1')")
            .arg(rel(a), rel(b), rel(c)));
    EXPECT_EQ(se::loaded_now_sqlite(path), (se::Decks{{2, {1000.0, c}}})) << "deck 1's last entry has ended";
    sql(QString("INSERT INTO history_entry (session_id, deck, start_time, end_time, location_id, portable_id) VALUES"
                " (2, 1, 1000, 0, 2, '%1')")
            .arg(rel(b)));
    EXPECT_EQ(se::on_air({}), b) << "equal load times: the path that sorts first";
    sql(QString("INSERT INTO history_entry (session_id, deck, start_time, end_time, location_id, portable_id) VALUES"
                " (2, 2, 1100, 0, 2, '%1')")
            .arg(rel(a)));
    // Deck 1 holds b since 1000 and deck 2 holds a since 1100. The path a sorts first, so this
    // shows that the load time is compared before the path.
    EXPECT_EQ(se::on_air({}), b) << "the song loaded first is on air";

    sql("INSERT INTO history_session (id, end_time) VALUES (3, 5000)");
    EXPECT_TRUE(se::loaded_now_sqlite(path).empty()) << "the newest session has ended";
    // With the database session ended, the answer comes from the session file written at the
    // start, which has c on deck 1 since 700.
    EXPECT_EQ(se::loaded_now_any({QDir::homePath() + "/Music/_Serato_"}), (se::Decks{{1, {700.0, c}}}));

    // A live file last changed twelve hours ago is no longer live.
    const QString live = sessions + "/5.session";
    // Sets the file's times back by hand, since its age is what decides whether it is live.
    utimbuf old{};
    old.actime = old.modtime = time_t(QDateTime::currentSecsSinceEpoch() - 12 * 3600);
    ASSERT_EQ(::utime(QFile::encodeName(live).constData(), &old), 0);
    EXPECT_FALSE(se::live_session({QDir::homePath() + "/Music/_Serato_"}));
    EXPECT_FALSE(se::on_air({QDir::homePath() + "/Music/_Serato_"}));
}

TEST(SeratoDecks, SessionFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("live.session");
    // The second entry repeats the first with field 29, the end time, and so empties deck 1. The x
    // entry has no deck field and the y entry has deck 0, so neither shows up.
    const QByteArray written = entry({{2, utf16("/m/a.mp3")}, {28, be32(100)}, {31, be32(1)}}) +
                               entry({{2, utf16("/m/a.mp3")}, {28, be32(100)}, {29, be32(400)}, {31, be32(1)}}) +
                               entry({{2, utf16("/m/b.mp3")}, {28, be32(200)}, {31, be32(2)}}) +
                               entry({{2, utf16("/m/x.mp3")}, {28, be32(50)}}) +
                               entry({{2, utf16("/m/y.mp3")}, {28, be32(50)}, {31, be32(0)}});
    const QByteArray third = entry({{2, utf16("/m//c.mp3")}, {28, be32(300)}, {31, be32(3)}});
    // Without its last byte the entry is shorter than the length in its header. It is ignored, but
    // the complete entries before it still count.
    write_bytes(file, written + third.chopped(1));
    EXPECT_EQ(se::loaded_now(file), (se::Decks{{2, {200.0, "/m/b.mp3"}}})) << "Serato is still writing deck 3's entry";
    write_bytes(file, written + third);
    // The doubled slash in "/m//c.mp3" is reduced to one in the result.
    EXPECT_EQ(se::loaded_now(file), (se::Decks{{2, {200.0, "/m/b.mp3"}}, {3, {300.0, "/m/c.mp3"}}}));
    EXPECT_TRUE(se::loaded_now(dir.filePath("missing")).empty());
}

} // namespace
