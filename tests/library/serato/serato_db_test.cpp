// Serato's "_Serato_" folders: the record walk and its leaf readers, the real database and
// crate, session files and history sets, the folders and their stamp, and the library load.
#include "core/settings.h"
#include "core/osflags.h"
#include "library/places.h"
#include "library/serato/serato_db.h"
#include "log_capture.h"
#include "qt_print.h"
#include "serato_fixture.h"
#include "test_env.h"
#include "text/keys.h"

#include <QDateTime>
#include <QTemporaryDir>

using namespace velmora::library;
using namespace velmora::library::testing;
namespace se = velmora::library::serato_db;

namespace {

// Runs the record walk to its end and writes a record as "tag:payload size", so a whole file shape
// can be compared as one list. A four-byte payload under "tsng" reads "tsng:4".
QStringList walk(const QByteArray &bytes, bool *cut = nullptr) {
    QStringList out;
    se::Records r(bytes);
    while (const auto one = r.next())
        out << QString(one->tag) + u':' + QString::number(one->payload.size());
    // Asked for after the loop, since a cut is only found on reaching the record that does not
    // fit.
    if (cut)
        *cut = r.cut();
    return out;
}

// A length that runs past the bytes left ends the walk with cut set and the record not given: a
// length of 3 with only "ab" behind it yields just the "tsng:4" before it. Stray bytes too few for
// a tag and a length end it quietly, with cut false. A record of zero length is a record like
// others and the walk goes on after it. The length FFFFFFFF must count as too long, not as a
// negative number.
TEST(SeratoRecords, Walk) {
    const QByteArray a = rec("tsng", "abcd");
    const struct {
        const char *name;
        QByteArray bytes;
        QStringList records;
        bool cut;
    } cases[] = {
        {"empty", {}, {}, false},
        {"seven bytes", "otrk\0\0\0", {}, false},
        {"zero length then one", rec("otrk", {}) + a, {"otrk:0", "tsng:4"}, false},
        {"second runs one byte past", a + QByteArray("tart") + be32(3) + "ab", {"tsng:4"}, true},
        {"second exact", a + rec("tart", "abc"), {"tsng:4", "tart:3"}, false},
        {"three stray bytes", a + "xyz", {"tsng:4"}, false},
        {"huge length", a + QByteArray("otrk\xFF\xFF\xFF\xFF", 8) + "abc", {"tsng:4"}, true},
    };
    for (const auto &c : cases) {
        bool cut = false;
        EXPECT_EQ(walk(c.bytes, &cut), c.records) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
    }
    // The literal is split in two because a hex escape takes in all hex digits after it, and "abc"
    // are hex digits. The byte E9 in a tag has to come out as U+00E9, one character to a byte.
    const QByteArray latin_bytes = QByteArray("\xE9"
                                              "abc") +
                                   be32(0);
    se::Records latin(latin_bytes);
    EXPECT_EQ(QString(latin.next()->tag), QStringLiteral("\u00E9abc"));
    // Dropping the first 8 bytes, the outer tag and length, leaves a payload that is itself a run
    // of records, so the same walk reads nested fields. "x" is 2 bytes as UTF-16, hence "pfil:2".
    EXPECT_EQ(walk(rec("otrk", rec("pfil", utf16("x")) + rec("tsng", {})).mid(8)), QStringList({"pfil:2", "tsng:0"}));
}

// Text is big-endian UTF-16 with end NULs and outer spaces removed. Broken input gives U+FFFD
// instead of failing: the bytes 00 41 00 are "A" and half a character, and D8 00 is a surrogate
// without its partner. A leading FE FF is kept as a character and does not switch the byte order.
TEST(SeratoRecords, LeafReaders) {
    EXPECT_EQ(se::text(utf16(QString("AB") + QChar(0) + QChar(0))), "AB");
    EXPECT_EQ(se::text(utf16(" A ")), "A");
    EXPECT_EQ(se::text(QByteArray("\0A\0", 3)), QStringLiteral("A\uFFFD"));
    EXPECT_EQ(se::text(QByteArray("\xD8\x00\0A", 4)), QStringLiteral("\uFFFDA"));
    EXPECT_EQ(se::text(QByteArray("\xFE\xFF\0A", 4)), QStringLiteral("\uFEFFA"));
    EXPECT_EQ(se::text({}), "");

    // Characters other than digits and dots are dropped before the text is parsed, which explains
    // the odd rows: "-3.5" loses its sign, "12,5" becomes 125 and "1e3" becomes 13. What is left
    // must still be one number, so "1.2.3" and "..." give 0. Arabic digits count as digits, while
    // a superscript two spoils the whole text rather than leaving 1.
    const struct {
        QString in;
        double out;
    } numbers[] = {{"120.00", 120.0},
                   {"320.0kbps", 320.0},
                   {"", 0.0},
                   {"abc", 0.0},
                   {"...", 0.0},
                   {"1.2.3", 0.0},
                   {".5", 0.5},
                   {"5.", 5.0},
                   {"-3.5", 3.5},
                   {"12,5", 125.0},
                   {"1e3", 13.0},
                   {QStringLiteral("\u0661\u0662"), 12.0},
                   {QStringLiteral("1\u00B2"), 0.0}};
    for (const auto &n : numbers) {
        EXPECT_EQ(se::number(n.in), n.out) << n.in.toStdString();
        // The same table goes through the payload reader, so the two readers cannot drift apart.
        EXPECT_EQ(se::number_of(utf16(n.in)), n.out) << "as a field's payload: " << n.in.toStdString();
    }

    // Integers are big-endian and unsigned at the width the payload happens to have: none gives 0,
    // 00 01 and a single 01 both give 1. Four FF bytes must stay 4294967295, without sign
    // extension, and eight fill the 64 bits.
    EXPECT_EQ(se::uint_of({}), 0u);
    EXPECT_EQ(se::uint_of(QByteArray("\0\x01", 2)), 1u);
    EXPECT_EQ(se::uint_of(QByteArray("\x01", 1)), 1u);
    EXPECT_EQ(se::uint_of(QByteArray(4, '\xFF')), 4294967295u);
    EXPECT_EQ(se::uint_of(QByteArray(8, '\xFF')), 18446744073709551615u);

    // A folder and a missing file both read as no bytes, so callers meet an empty file and not an
    // error.
    QTemporaryDir dir;
    EXPECT_TRUE(se::read_all(dir.path()).isEmpty());
    EXPECT_TRUE(se::read_all(dir.filePath("missing")).isEmpty());
}

// Paths are stored relative to a drive, so the root found from the Serato folder is what makes
// them absolute. Below a volume base the root is the base plus one folder name, here "Volumes/DJ";
// elsewhere, and for the base itself, it is "/".
TEST(SeratoRecords, PathsAndRoots) {
    QTemporaryDir dir;
    const QString vols = dir.filePath("Volumes");
    QDir().mkpath(vols + "/DJ/_Serato_");
    set_volume_bases({vols});
    EXPECT_EQ(se::drive_root("/Users/User/Music/_Serato_"), "/");
    EXPECT_EQ(se::drive_root(vols + "/DJ/_Serato_"), vols + "/DJ");
    EXPECT_EQ(se::drive_root(vols), "/");
    // The bases are shared state that outlives this test, so they are emptied again before later
    // tests run.
    set_volume_bases({});

    const QString none;
    // A null text and one made only of separators name no file, and give no path instead of the
    // bare root.
    EXPECT_EQ(se::to_path(none, "/"), std::nullopt);
    EXPECT_EQ(se::to_path("///", "/"), std::nullopt);
    EXPECT_EQ(se::to_path("/Users/User/a.mp3", "/"), "/Users/User/a.mp3");
    // The leading separator goes, in either style, but away from Windows an inner backslash is an
    // ordinary character of the name and stays.
    EXPECT_EQ(se::to_path("\\Music\\a.mp3", "/Volumes/DJ"), "/Volumes/DJ/Music\\a.mp3");
    // ".." is resolved, so one file written in two ways ends up with one path.
    EXPECT_EQ(se::to_path("Music/../a.mp3", "/Volumes/DJ"), "/Volumes/DJ/a.mp3");
    // From here to the end of the test the Windows rules apply: separators turn into backslashes,
    // and a root that already ends in one, such as "C:\", does not get a second.
    velmora::core::ScopedOs win(false, true);
    EXPECT_EQ(se::to_path("Users/User/Music/a.mp3", "C:\\"), "C:\\Users\\User\\Music\\a.mp3");
    EXPECT_EQ(se::drive_root("D:\\_Serato_"), "D:\\");
}

// The real "database V2" and crate of the samples, read in place; the decoded dumps beside them
// give the expected values.
TEST(SeratoFiles, RealDatabaseAndCrate) {
    VELMORA_NEEDS_SAMPLES("serato");
    const QString dir = velmora::test::samples_dir() + "/serato/_Serato_";
    const TrackMap songs = se::read_database(dir);
    // ASSERT rather than EXPECT, because the lookups below dereference what they find and are
    // pointless on a wrong map.
    ASSERT_EQ(songs.size(), 4u);
    const QString zeds = "/Users/bvand/Music/DJ Tracks/Zeds Dead - In The Beginning.mp3";
    const SongEntry &z = *songs.find(path_key(zeds));
    EXPECT_EQ(z.path, zeds);
    EXPECT_EQ(z.title, "In The Beginning");
    EXPECT_EQ(z.artist, "Zeds Dead");
    EXPECT_EQ(z.album, "Adrenaline");
    EXPECT_EQ(z.genre, "Groovy MonkeyStep; Old Sounding Dubstep; Trippy Nasty Wavey");
    EXPECT_EQ(z.bpm, 70.0);
    // The expected key goes through the same normalizing as the reader's, so the test does not
    // depend on the notation in which keys are kept.
    EXPECT_EQ(z.key, velmora::text::keys::normalize_key_text("4A"));
    EXPECT_TRUE(z.in_serato);
    // The database reader leaves the count at 0; plays come from the session files and are added
    // by load.
    EXPECT_EQ(z.playcount, 0);
    EXPECT_EQ(songs.find(path_key("/Users/bvand/Music/DJ Tracks/SiR - D'Evils.mp3"))->bpm, 131.98);

    // The map runs from song to crate names, not from crate to songs, so its size is the number of
    // different songs found in crates.
    const NameMap crates = se::read_crates(dir);
    ASSERT_EQ(crates.size(), 3u);
    for (const char *song :
         {"Tripp St. - Enlighten.mp3", "Slaycub - Visceral Planet.mp3", "Zeds Dead - In The Beginning.mp3"})
        EXPECT_EQ(*crates.find(path_key(QString("/Users/bvand/Music/DJ Tracks/") + song)), QStringList({"TestCrate"}))
            << song;
}

// The folder does not exist yet, and both readers answer with an empty map. Of the five songs then
// written, the one without a path and the one whose path is only separators are dropped, and the
// two that differ in case share a key, which leaves two.
TEST(SeratoFiles, DatabaseFields) {
    QTemporaryDir dir;
    const QString s = dir.filePath("_Serato_");
    EXPECT_TRUE(se::read_database(s).empty());
    EXPECT_TRUE(se::read_crates(s).empty());
    write_bytes(s + "/database V2",
                rec("vrsn", utf16("2.0")) + otrk({{"tsng", utf16("no path")}}) + otrk({{"pfil", utf16("//\\")}}) +
                    otrk({{"pfil", utf16("m/a.mp3")},
                          {"tbpm", utf16("127.996")},
                          {"tbit", utf16("1411.2kbps")},
                          {"ufsb", QByteArray("\0\0\x03\xE8", 4)},
                          {"tsng", utf16("First")},
                          {"tsng", utf16("Last")}}) +
                    otrk({{"pfil", utf16("m/b.mp3")}, {"tbit", utf16("5000.0kbps")}}) +
                    otrk({{"pfil", utf16("M/A.mp3")}, {"tbit", utf16("0.5kbps")}, {"tsng", utf16("Later")}}));
    const TrackMap songs = se::read_database(s);
    ASSERT_EQ(songs.size(), 2u);
    const SongEntry &a = *songs.find(path_key("/m/a.mp3"));
    EXPECT_EQ(a.title, "Later") << "paths differing in case give one song, the later";
    // The later entry replaces the earlier one whole: the 1411 of the first is not carried over,
    // and "0.5kbps" gives 0.
    EXPECT_EQ(a.bitrate, 0);
    const SongEntry &b = *songs.find(path_key("/m/b.mp3"));
    // 5000 is beyond what is accepted as a bitrate and becomes 0, the same as unknown, while the
    // song itself is kept.
    EXPECT_EQ(b.bitrate, 0);
    EXPECT_TRUE(b.key.isEmpty() && b.title.isEmpty());

    // The first song again, now alone, since in the file above the later one with the same key hid
    // its values.
    write_bytes(s + "/database V2", otrk({{"pfil", utf16("m/a.mp3")},
                                          {"tbpm", utf16("127.996")},
                                          {"tbit", utf16("1411.2kbps")},
                                          {"ufsb", QByteArray("\0\0\x03\xE8", 4)},
                                          {"tsng", utf16("First")},
                                          {"tsng", utf16("Last")}}));
    const SongEntry one = se::read_database(s).begin()->second;
    // The tempo is rounded to two decimals, so 127.996 becomes 128.00, while 131.98 in the sample
    // database stays as it is. The size bytes 00 00 03 E8 are 1000.
    EXPECT_EQ(one.bpm, 128.0);
    EXPECT_EQ(one.bitrate, 1411);
    EXPECT_EQ(one.size, 1000);
    EXPECT_EQ(one.title, "Last") << "a repeated field: its last value";

    // A file that ends inside a song: the songs before it are read, and the reader is told how far.
    const QByteArray first = otrk({{"pfil", utf16("m/a.mp3")}});
    // Taking 3 bytes off the end makes the second song's length run past the file, which is the
    // cut the record walk reports.
    write_bytes(s + "/database V2", first + otrk({{"pfil", utf16("m/b.mp3")}}).chopped(3));
    std::vector<se::Cut> cuts;
    const TrackMap cut = se::read_database(s, [&](const se::Cut &c) { cuts.push_back(c); });
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut.contains(path_key("/m/a.mp3")));
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].file, s + "/database V2");
    EXPECT_EQ(cuts[0].songs, 1u);
    // The count of bytes read stops at the end of the last whole song and leaves out the part of
    // the broken one.
    EXPECT_EQ(cuts[0].read, first.size());
    // This value can be absent, so it is tested before the next line dereferences it.
    ASSERT_TRUE(cuts[0].before);
    EXPECT_EQ(cuts[0].before->size, cuts[0].size);
}

// A song and a crate laid out as Serato writes them: a version record first, the crate's column
// records before its songs, and among a song's fields many that are passed over.
TEST(SeratoFiles, FilesAsSeratoLaysThemOut) {
    QTemporaryDir dir;
    const QString s = dir.filePath("_Serato_");
    const QByteArray song = otrk({{"ttyp", utf16("mp3")},
                                  {"pfil", utf16("Users/dj/Music/Zehava - שיר.mp3")},
                                  {"tsng", utf16("שיר")},
                                  {"tart", utf16("Zehava")},
                                  {"talb", utf16("Album")},
                                  {"tgen", utf16("Deep; Melodic")},
                                  {"tlen", utf16("03:12.00")},
                                  {"tbit", utf16("320.0kbps")},
                                  {"tbpm", utf16("70.00")},
                                  {"tkey", utf16("4A")},
                                  {"uadd", be32(1700000000)},
                                  {"ufsb", be32(7340032)},
                                  {"bhrt", QByteArray(1, '\x01')},
                                  {"bmis", QByteArray(1, '\0')},
                                  {"sbav", QByteArray(2, '\0')}});
    write_bytes(s + "/database V2", rec("vrsn", utf16("2.0/Serato Scratch LIVE Database")) + song +
                                        otrk({{"pfil", utf16("Users/dj/Music/other.mp3")}, {"tsng", utf16("Other")}}));
    const TrackMap songs = se::read_database(s);
    ASSERT_EQ(songs.size(), 2u);
    // The stored path has no leading slash; the root "/" worked out from the temporary folder
    // supplies it. The Hebrew name also checks that path and key come through UTF-16 unharmed.
    const SongEntry &z = *songs.find(path_key(QStringLiteral("/Users/dj/Music/Zehava - שיר.mp3")));
    EXPECT_EQ(z.title, QStringLiteral("שיר"));
    EXPECT_EQ(z.artist, "Zehava");
    EXPECT_EQ(z.album, "Album");
    EXPECT_EQ(z.genre, "Deep; Melodic");
    EXPECT_EQ(z.bpm, 70.0);
    EXPECT_EQ(z.key, velmora::text::keys::normalize_key_text("4A"));
    EXPECT_EQ(z.bitrate, 320);
    EXPECT_EQ(z.size, 7340032);
    EXPECT_EQ(z.playcount, 0);
    EXPECT_TRUE(z.in_serato);

    // Crate songs carry their path in "ptrk" where the database uses "pfil". The column records
    // hold nested records of their own, and these must not be taken for songs. The crate's name is
    // the file name without its extension.
    write_bytes(s + "/Subcrates/Set.crate",
                rec("vrsn", utf16("1.0/Serato ScratchLive Crate")) +
                    rec("osrt", rec("tvcn", utf16("song")) + rec("brev", QByteArray(1, '\0'))) +
                    rec("ovct", rec("tvcn", utf16("song")) + rec("tvcw", utf16("0"))) +
                    otrk({{"ptrk", utf16("Users/dj/Music/Zehava - שיר.mp3")}}));
    const NameMap crates = se::read_crates(s);
    ASSERT_EQ(crates.size(), 1u);
    EXPECT_EQ(*crates.find(path_key(QStringLiteral("/Users/dj/Music/Zehava - שיר.mp3"))), QStringList({"Set"}));
}

// The name is the part after "%%", so "Parent%%House" and "Deep%%House" both give "House", listed
// once for a song however often it occurs. A name that is empty after "%%", a hidden file and an
// extension in capitals add nothing, or a.mp3 would show more than "House". Unlike a repeated
// field in the database, two "ptrk" fields in one record both count: b.mp3 and c.mp3 are each in
// "House".
TEST(SeratoFiles, Crates) {
    QTemporaryDir dir;
    const QString s = dir.filePath("_Serato_");
    const QByteArray a = otrk({{"ptrk", utf16("m/a.mp3")}});
    write_bytes(s + "/Subcrates/Parent%%House.crate",
                a + a + otrk({{"ptrk", utf16("m/b.mp3")}, {"ptrk", utf16("m/c.mp3")}}));
    write_bytes(s + "/Subcrates/Deep%%House.crate", a);
    write_bytes(s + "/Subcrates/ Peak .crate", otrk({{"ptrk", utf16("m/b.mp3")}}));
    write_bytes(s + "/Subcrates/Parent%%.crate", a);
    write_bytes(s + "/Subcrates/.hidden.crate", a);
    write_bytes(s + "/Subcrates/Other.CRATE", a);
    const NameMap crates = se::read_crates(s);
    EXPECT_EQ(*crates.find(path_key("/m/a.mp3")), QStringList({"House"}));
    QStringList b = *crates.find(path_key("/m/b.mp3"));
    // Sorted first, so the check does not hang on the order in which the crate files are read.
    b.sort();
    EXPECT_EQ(b, QStringList({"House", "Peak"}));
    EXPECT_EQ(*crates.find(path_key("/m/c.mp3")), QStringList({"House"}));

    // A crate that ends inside a song: the songs before it count, and the reader is told how far.
    QDir(s + "/Subcrates").removeRecursively();
    const QByteArray d = otrk({{"ptrk", utf16("m/d.mp3")}});
    write_bytes(s + "/Subcrates/Cut.crate", a + d + otrk({{"ptrk", utf16("m/e.mp3")}}).chopped(4));
    std::vector<se::Cut> cuts;
    const NameMap cut = se::read_crates(s, [&](const se::Cut &c) { cuts.push_back(c); });
    // The earlier crates were removed, so the two songs here can only come from the cut file.
    EXPECT_EQ(cut.size(), 2u);
    EXPECT_EQ(*cut.find(path_key("/m/d.mp3")), QStringList({"Cut"}));
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].file, s + "/Subcrates/Cut.crate");
    EXPECT_EQ(cuts[0].songs, 2u);
    EXPECT_EQ(cuts[0].read, (a + d).size());
}

// A play counts when field 50 is exactly 1, field 45 gives at least 30 seconds and field 2 holds a
// path that is not blank; a missing field fails the test just as a low value does. The flag bytes
// 01 00 are not 1. Records of other kinds are passed over, and a file cut in its last entry still
// gives the plays before it.
TEST(SeratoFiles, SessionPlays) {
    QTemporaryDir dir;
    const QString file = dir.filePath("1.session");
    const struct {
        const char *name;
        QByteArray bytes;
        int plays;
    } cases[] = {
        {"played 30 s", play("/m/a.mp3", 100, 30), 1},
        {"29 s", play("/m/a.mp3", 100, 29), 0},
        {"flag 0", play("/m/a.mp3", 100, 60, false), 0},
        {"flag absent", entry({{2, utf16("/m/a.mp3")}, {45, be32(60)}}), 0},
        {"flag of two bytes", entry({{2, utf16("/m/a.mp3")}, {45, be32(60)}, {50, QByteArray("\x01\0", 2)}}), 0},
        {"no seconds", entry({{2, utf16("/m/a.mp3")}, {50, "\x01"}}), 0},
        {"blank path", entry({{2, utf16(QString(" ") + QChar(0))}, {45, be32(60)}, {50, "\x01"}}), 0},
        {"other records", rec("vrsn", "x") + rec("oent", rec("xxxx", "y")) + play("/m/a.mp3", 1), 1},
        {"last cut off", play("/m/a.mp3", 1) + play("/m/b.mp3", 2).chopped(1), 1},
    };
    for (const auto &c : cases) {
        write_bytes(file, c.bytes);
        EXPECT_EQ(se::read_session(file).size(), c.plays) << c.name;
    }

    // A field running past its payload takes what is left and ends the fields; ids repeat.
    QByteArray adat = be32(2) + be32(utf16("/m/x.mp3").size()) + utf16("/m/x.mp3") + be32(45) + be32(4) + be32(99) +
                      be32(50) + be32(1) + "\x01" + be32(2) + be32(utf16("/m//y/./z.mp3").size()) +
                      utf16("/m//y/./z.mp3") + be32(45) + be32(400) + be32(300);
    // In the hand-made entry the path and the seconds come twice, and the later value wins. The
    // last field claims 400 bytes where only 4 are left; these are read as 300 seconds, so the
    // play still counts. The play of a.mp3 written twice stays two plays, since repeats are what
    // the play count adds up.
    write_bytes(file,
                rec("oent", rec("adat", adat)) + play("/m/a.mp3", 50) + play("/m/a.mp3", 50) + play("/m/b.mp3", 10));
    const QList<se::Play> plays = se::read_session(file);
    ASSERT_EQ(plays.size(), 4);
    // The entry has no start field, so its start is 0 and it comes before those at 10 and 50:
    // plays are sorted by start time, not by place in the file.
    EXPECT_EQ(plays[0].start, 0u) << "no start time sorts first";
    EXPECT_EQ(plays[0].path, "/m/y/z.mp3") << "the later path, in normal form";
    EXPECT_EQ(plays[1].path, "/m/b.mp3");
    EXPECT_EQ(plays[2].path, "/m/a.mp3");
    EXPECT_EQ(plays[3].path, "/m/a.mp3");
}

TEST(SeratoFiles, HistorySets) {
    QTemporaryDir dir;
    const QString s = dir.filePath("_Serato_");
    EXPECT_TRUE(se::read_history(s).isEmpty());
    // Built from local time, as the set names carry local dates. The late hours would slip to the
    // next day in zones west of Greenwich if the date were taken in UTC.
    const qint64 march = QDateTime(QDate(2026, 3, 14), QTime(22, 0)).toSecsSinceEpoch();
    const qint64 feb = QDateTime(QDate(2026, 2, 1), QTime(23, 0)).toSecsSinceEpoch();
    write_bytes(s + "/History/Sessions/12.session",
                play("/m/a.mp3", quint32(march)) + play("/m/b.mp3", quint32(march + 300)));
    write_bytes(s + "/History/Sessions/3.session", play("/m/c.mp3", quint32(feb)));
    // Without a start time the name has no date and the set sorts first. The two spaces in the
    // file name shrink to one in "#a b".
    write_bytes(s + "/History/Sessions/a  b.session", entry({{2, utf16("/m/d.mp3")}, {45, be32(60)}, {50, "\x01"}}));
    // Ten seconds is no play, and a session without plays makes no set.
    write_bytes(s + "/History/Sessions/empty.session", play("/m/a.mp3", 5, 10));
    const QList<HistorySet> sets = se::read_history(s);
    // Sets follow the time of their plays and not the file names, by which "12" would come before
    // "3".
    const QList<HistorySet> want{{"Serato #a b", {"/m/d.mp3"}},
                                 {"Serato 2026-02-01 #3", {"/m/c.mp3"}},
                                 {"Serato 2026-03-14 #12", {"/m/a.mp3", "/m/b.mp3"}}};
    EXPECT_EQ(sets, want);
}

// Gives the tests a home and a volume base of their own. The order of the members matters: the
// temporary home must be in place before the two paths below it are built from QDir::homePath().
class SeratoFolders : public ::testing::Test {
protected:
    velmora::test::TempHome home;
    QString music = QDir::homePath() + "/Music/_Serato_";
    QString vols = QDir::homePath() + "/media";
    void SetUp() override {
        QDir().mkpath(vols);
        set_volume_bases({vols});
    }
    // The volume bases are shared by the whole process, so they must not outlive the fixture's
    // folders.
    void TearDown() override { set_volume_bases({}); }
};

TEST_F(SeratoFolders, FindAndStamp) {
    EXPECT_TRUE(se::find_dirs(nullptr).isEmpty());
    EXPECT_TRUE(se::stamp({}).isEmpty());
    write_bytes(music + "/database V2", otrk({{"pfil", utf16("m/a.mp3")}}));
    // An empty database is enough for a folder to be found, as the file only has to exist.
    write_bytes(vols + "/DJ/_Serato_/database V2", {});
    QDir().mkpath(vols + "/Bare/_Serato_/database V2"); // a folder, not a file
    EXPECT_EQ(se::find_dirs(nullptr), QStringList({music, vols + "/DJ/_Serato_"}));

    // The chosen folder comes first; the same folder under another name (a link, a trailing
    // "/", "..") is one folder, so its songs and plays are not counted twice.
    velmora::core::settings::Settings store(QDir::homePath() + "/settings.json");
    QFile::link(QDir::homePath() + "/Music", QDir::homePath() + "/music link");
    for (const QString &same :
         {music + "/", QDir::homePath() + "/music link/_Serato_", QDir::homePath() + "/Music/../Music/_Serato_"}) {
        store.set("serato_dir", same);
        // The chosen folder is returned just as it was written in the settings, and the default
        // folder that it equals is left out.
        EXPECT_EQ(se::find_dirs(&store), QStringList({same, vols + "/DJ/_Serato_"})) << same.toStdString();
    }
    store.set("serato_dir", QDir::homePath() + "/nowhere");
    // A chosen folder that does not exist is passed over, and the default and the volume's folder
    // remain.
    EXPECT_EQ(se::find_dirs(&store).size(), 2);

    EXPECT_EQ(se::stamp({music}).size(), 1) << "no Subcrates and no History";
    const Stamp before = se::stamp({music});
    // Unchanged files must give an equal stamp, or it could not tell whether anything has changed.
    EXPECT_EQ(se::stamp({music}), before);
    write_bytes(music + "/History/Sessions/1.session", play("/m/a.mp3", 1));
    EXPECT_NE(se::stamp({music}), before);
    const Stamp two = se::stamp({music});
    // Even an empty crate changes the stamp, so a new file is noticed whatever it holds.
    write_bytes(music + "/Subcrates/A.crate", {});
    EXPECT_NE(se::stamp({music}), two);
}

// Both folders resolve to the root "/", so "m/a.mp3" is the same song in each and the merge has
// something to join.
TEST_F(SeratoFolders, LoadMergesFoldersWithPlayCounts) {
    const QString dj = QDir::homePath() + "/Other/_Serato_";
    write_bytes(music + "/database V2",
                otrk({{"pfil", utf16("m/a.mp3")}, {"tsng", utf16("First")}}) + otrk({{"pfil", utf16("m/b.mp3")}}));
    write_bytes(music + "/Subcrates/A.crate", otrk({{"ptrk", utf16("m/a.mp3")}}) + otrk({{"ptrk", utf16("m/a.mp3")}}));
    // The play of a song in neither database must not create a track; the track count below stays
    // at 2.
    write_bytes(music + "/History/Sessions/1.session",
                play("/m/a.mp3", 2000) + play("/m/a.mp3", 2100) + play("/nowhere.mp3", 2200));
    write_bytes(dj + "/database V2", otrk({{"pfil", utf16("m/a.mp3")}, {"tsng", utf16("Second")}}));
    write_bytes(dj + "/Subcrates/B.crate", otrk({{"ptrk", utf16("m/a.mp3")}}));
    write_bytes(dj + "/Subcrates/A.crate", otrk({{"ptrk", utf16("m/a.mp3")}}));
    write_bytes(dj + "/History/Sessions/1.session", play("/m/a.mp3", 1000));
    write_bytes(dj + "/History/Sessions/2.session", play("/m/b.mp3", 500));
    // Set up before load runs, as it has to be listening when the summary line is logged.
    velmora::test::LogCapture log("velmora.serato_db");

    const ReaderTriple t = se::load({music, dj}, {});
    ASSERT_EQ(t.tracks.size(), 2u);
    const SongEntry &a = *t.tracks.find(path_key("/m/a.mp3"));
    EXPECT_EQ(a.title, "Second") << "the later folder's song wins";
    // Plays are added up over the folders: two from the first and one from the second. The play of
    // b.mp3 counts too, although its session and its database entry lie in different folders.
    EXPECT_EQ(a.playcount, 3);
    EXPECT_EQ(t.tracks.find(path_key("/m/b.mp3"))->playcount, 1);
    // Both folders have a crate "A" with this song, and the name is kept once.
    EXPECT_EQ(*t.playlists.find(path_key("/m/a.mp3")), QStringList({"A", "B"}));
    ASSERT_EQ(t.history.size(), 3);
    // In the second folder the session numbered 2 starts at 500 and the one numbered 1 at 1000, so
    // "#2" comes first there. Times are not compared between folders, or the first folder's set at
    // 2000 would be last.
    EXPECT_TRUE(t.history[0].name.endsWith("#1") && t.history[1].name.endsWith("#2") &&
                t.history[2].name.endsWith("#1"))
        << "folder after folder, oldest first within each";
    // The middle number counts songs that are in a crate, not crates: a.mp3 is in two and counts
    // once.
    EXPECT_TRUE(log.has_line(QString("Serato %1; %2: 2 songs, 1 in crates, 3 history sets").arg(music, dj)));

    EXPECT_EQ(se::load({}, {}).tracks.size(), 0u);
    EXPECT_TRUE(log.has_line("Serato : 0 songs, 0 in crates, 0 history sets"));

    // A database cut short costs only the songs after the cut, and says so.
    write_bytes(dj + "/database V2", otrk({{"pfil", utf16("m/a.mp3")}, {"tsng", utf16("Second")}}) +
                                         otrk({{"pfil", utf16("m/c.mp3")}}).chopped(2));
    const ReaderTriple cut = se::load({music, dj}, {});
    // The two are a.mp3 from the damaged database and b.mp3 from the first folder; crates and
    // sessions are read as before, so the history is still three sets.
    EXPECT_EQ(cut.tracks.size(), 2u);
    EXPECT_EQ(cut.tracks.find(path_key("/m/a.mp3"))->title, "Second");
    EXPECT_FALSE(cut.tracks.contains(path_key("/m/c.mp3")));
    EXPECT_EQ(cut.history.size(), 3);
    EXPECT_TRUE(log.contains(QString("Serato database %1/database V2 is damaged: 1 songs read").arg(dj)));
}

} // namespace
