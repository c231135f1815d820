// Traktor's collection reader: the location rules, the entry fields, playlists and failures.
#include "core/osflags.h"
#include "library/traktor/nml.h"
#include "library/places.h"
#include "log_capture.h"
#include "test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <malloc.h>

using namespace velmora::library;
using velmora::core::ScopedOs;

namespace {

// Volumes as macOS shows them: the start-up disk "Macintosh HD" links to "/", "DJ USB" is a disk.
class Nml : public ::testing::Test {
protected:
    // An ASSERT that fails in here makes the framework skip the test body, so no test runs against
    // half-built volumes. The bases are set last, once the directory and the links exist below the
    // temporary Volumes folder. A link to "/" is what makes a volume name resolve to the empty
    // root, while a plain directory resolves to its own path.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("Volumes/DJ USB")));
        ASSERT_TRUE(QFile::link(QStringLiteral("/"), tmp.filePath("Volumes/Macintosh HD")));
        ASSERT_TRUE(QFile::link(QStringLiteral("/"), tmp.filePath("Volumes/Macintosh SSD")));
        set_volume_bases({tmp.filePath("Volumes")});
    }
    // The bases are set through a free function and so outlive the fixture object. Handing back an
    // empty list keeps the next test from resolving volumes below a temporary directory that has
    // since been removed.
    void TearDown() override { set_volume_bases({}); }

    // Each call writes a new file, c1.nml, c2.nml and so on, so a test can hold several
    // collections at once and a file read earlier is never overwritten. The QFile closes as it
    // goes out of scope, which flushes the bytes before the caller hands the path to a reader.
    QString write(const QByteArray &xml) {
        const QString p = tmp.filePath(QStringLiteral("c%1.nml").arg(++n));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
        return p;
    }
    // Only joins strings and does not look at the disk, so it also gives the expected path for
    // volumes that SetUp never made, such as "Not Plugged" or "osx".
    QString vol(const char *name) const { return tmp.filePath("Volumes/") + QLatin1String(name); }

    QTemporaryDir tmp;
    // Number of the file written last. It is raised before use, so after a write it still names
    // that file, and a test can rebuild the path from it as long as it has not written again.
    int n = 0;
    // As a member it is built before SetUp and destroyed after TearDown, so volumes are set, used
    // and reset under the same platform flags.
    ScopedOs os{true, false};
};

TEST_F(Nml, VolumeAndKeyRules) {
    // Three outcomes have to be told apart: an empty string is a valid root, put before
    // "/Users/...", a non-empty string is a mounted or unplugged disk, and nullopt means that no
    // path can be formed at all. Treating empty as failure would lose every song on the start-up
    // disk.
    EXPECT_EQ(nml_volume_root("Macintosh HD"), QString());
    EXPECT_EQ(nml_volume_root("DJ USB"), vol("DJ USB"));
    EXPECT_EQ(nml_volume_root("Not Plugged"), vol("Not Plugged")) << "a disk that is not connected keeps its path";
    for (const char *none : {"", "C:", "c/:"})
        EXPECT_EQ(nml_volume_root(QString::fromLatin1(none)), std::nullopt) << none;

    // The text before the first "/:" is the volume and each "/:" after it becomes "/". Here the
    // volume gives the empty root, so "/:Users/:x/:a.mp3" turns into "/Users/x/a.mp3" with nothing
    // before it. For "DJ USB" the same steps put the disk's path in front.
    EXPECT_EQ(nml_key_to_path("Macintosh HD/:Users/:x/:a.mp3"), "/Users/x/a.mp3");
    EXPECT_EQ(nml_key_to_path("DJ USB/:Sets/:a.mp3"), vol("DJ USB") + "/Sets/a.mp3");
    EXPECT_EQ(nml_key_to_path("C:/:Music/:a.mp3"), std::nullopt);
    // Without a "/:" there is no volume part to resolve, so a bare file name is refused and not
    // taken as a relative path.
    EXPECT_EQ(nml_key_to_path("a.mp3"), std::nullopt);
    EXPECT_EQ(nml_key_to_path("/:Music/:a.mp3"), std::nullopt) << "empty volume part";
}

// Used by both the song test and the playlist test, so a change here moves the expectations of
// each. Of the eleven songs, "windows", "nofile" and "noloc" give nothing, and "first" and "later"
// differ only in letter case and so share one key, which leaves seven. The playlist half holds a
// repeated song, an entry without KEY, a key without a volume, nested folders, and three lists
// whose names or type keep them out of the result.
const char K_COLLECTION[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<NML VERSION="19"><HEAD></HEAD>
<COLLECTION ENTRIES="12">
<ENTRY TITLE=" Spaced &amp; Title " ARTIST="A &quot;B&quot;"><LOCATION DIR="/:Users/:x/:Music/:" FILE="a.mp3" VOLUME="Macintosh HD"></LOCATION>
<ALBUM TITLE="Album"></ALBUM><INFO BITRATE="320000" FILESIZE="5000" PLAYCOUNT="7" KEY="8B" GENRE="  House  "></INFO>
<TEMPO BPM="124.5"></TEMPO><MUSICAL_KEY VALUE="21"></MUSICAL_KEY></ENTRY>
<ENTRY TITLE="usb"><LOCATION DIR="/:Sets/:" FILE="b.mp3" VOLUME="DJ USB"></LOCATION>
<INFO BITRATE="999" FILESIZE="12.5" PLAYCOUNT="x" KEY="8B"></INFO><TEMPO BPM="fast"></TEMPO><MUSICAL_KEY VALUE="24"></MUSICAL_KEY></ENTRY>
<ENTRY TITLE="windows"><LOCATION DIR="/:Music/:" FILE="c.mp3" VOLUME="C:"></LOCATION></ENTRY>
<ENTRY TITLE="nofile"><LOCATION DIR="/:Music/:" FILE="" VOLUME="Macintosh HD"></LOCATION></ENTRY>
<ENTRY TITLE="noloc"></ENTRY>
<ENTRY TITLE="nodir"><LOCATION FILE="d.mp3" VOLUME="DJ USB"></LOCATION><INFO BITRATE="-320" KEY="10m"></INFO><MUSICAL_KEY VALUE="x"></MUSICAL_KEY></ENTRY>
<ENTRY TITLE="open key"><LOCATION DIR="/:k/:" FILE="e.mp3" VOLUME="Macintosh HD"></LOCATION><INFO KEY="10m"></INFO></ENTRY>
<ENTRY TITLE="index"><LOCATION DIR="/:k/:" FILE="f.mp3" VOLUME="Macintosh HD"></LOCATION><MUSICAL_KEY VALUE="12"></MUSICAL_KEY></ENTRY>
<ENTRY TITLE="nothing"><LOCATION DIR="/:k/:" FILE="g.mp3" VOLUME="Macintosh HD"></LOCATION><INFO PLAYCOUNT=""></INFO></ENTRY>
<ENTRY TITLE="first"><LOCATION DIR="/:k/:" FILE="Same.mp3" VOLUME="Macintosh HD"></LOCATION></ENTRY>
<ENTRY TITLE="later"><LOCATION DIR="/:K/:" FILE="same.MP3" VOLUME="Macintosh HD"></LOCATION></ENTRY>
</COLLECTION>
<PLAYLISTS><NODE TYPE="FOLDER" NAME="$ROOT"><SUBNODES>
<NODE TYPE="PLAYLIST" NAME=" Peak "><PLAYLIST ENTRIES="3" TYPE="LIST">
<ENTRY><PRIMARYKEY TYPE="TRACK" KEY="Macintosh HD/:Users/:x/:Music/:a.mp3"></PRIMARYKEY></ENTRY>
<ENTRY><PRIMARYKEY TYPE="TRACK" KEY="Macintosh HD/:Users/:x/:Music/:a.mp3"></PRIMARYKEY></ENTRY>
<ENTRY><PRIMARYKEY TYPE="TRACK"></PRIMARYKEY></ENTRY><ENTRY><PRIMARYKEY KEY="nokey.mp3"></PRIMARYKEY></ENTRY>
</PLAYLIST></NODE>
<NODE TYPE="FOLDER" NAME="Sets"><SUBNODES><NODE TYPE="FOLDER" NAME="Deep"><SUBNODES>
<NODE TYPE="PLAYLIST" NAME="Warmup"><PLAYLIST><ENTRY><PRIMARYKEY KEY="Macintosh HD/:Users/:x/:Music/:a.mp3"></PRIMARYKEY></ENTRY>
<ENTRY><PRIMARYKEY KEY="DJ USB/:Sets/:b.mp3"></PRIMARYKEY></ENTRY></PLAYLIST></NODE>
</SUBNODES></NODE></SUBNODES></NODE>
<NODE TYPE="PLAYLIST" NAME="_LOOPS"><PLAYLIST><ENTRY><PRIMARYKEY KEY="DJ USB/:Sets/:b.mp3"></PRIMARYKEY></ENTRY></PLAYLIST></NODE>
<NODE TYPE="PLAYLIST" NAME="   "><PLAYLIST><ENTRY><PRIMARYKEY KEY="DJ USB/:Sets/:b.mp3"></PRIMARYKEY></ENTRY></PLAYLIST></NODE>
<NODE TYPE="SMARTLIST" NAME="Smart"><PLAYLIST><ENTRY><PRIMARYKEY KEY="DJ USB/:Sets/:b.mp3"></PRIMARYKEY></ENTRY></PLAYLIST></NODE>
</SUBNODES></NODE></PLAYLISTS></NML>
)";

// Tempo texts, and the texts that entries share (artists, albums, genres) read once per load.
TEST_F(Nml, TempoFormsAndSharedTexts) {
    // Spaces around the number, a sign, a missing digit on one side of the point and an exponent
    // are all accepted. Text that is not a number to its end, or one too large for a double, gives
    // 0 and not a partial value: "12,5" must not become 12. The last row is split into two
    // literals because a hex escape takes every hex digit that follows, so "\xa0" and "99" in one
    // literal would be read as a single escape.
    const struct {
        const char *bpm;
        double expected;
    } tempos[] = {
        {"124.5", 124.5},
        {" 128 ", 128},
        {"\t90.25\n", 90.25},
        {"+120", 120},
        {"-0.5", -0.5},
        {".5", 0.5},
        {"5.", 5},
        {"1e2", 100},
        {"1E+2", 100},
        {"12,5", 0},
        {"1e", 0},
        {"--1", 0},
        {"1-2", 0},
        {"0x10", 0},
        {"1e999", 0},
        {"0.1", 0.1},
        {"128.123456789012", 128.123456789012},
        {"123456789012345", 123456789012345.0},
        {"0.0000000000001", 0.0000000000001},
        {"1234567890.1234567", 1234567890.1234567},
        {"", 0},
        {"fast", 0},
        {"\xc2\xa0"
         "99",
         99},
    };
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><NML><COLLECTION>)";
    // The row's index is the file name, so each tempo gets a path and key of its own and can be
    // looked up again as /t/0.mp3, /t/1.mp3 and so on. Artist and album repeat exactly, while the
    // genre alternates between a leading and trailing spaces, so two different raw texts have to
    // end as the same "House".
    for (std::size_t i = 0; i < std::size(tempos); ++i)
        xml += "<ENTRY ARTIST=\"Same\"><LOCATION DIR=\"/:t/:\" FILE=\"" + QByteArray::number(qulonglong(i)) +
               ".mp3\" VOLUME=\"Macintosh HD\"></LOCATION><ALBUM TITLE=\"LP\"></ALBUM><INFO GENRE=\"" +
               (i % 2 ? " House" : "House  ") + "\"></INFO><TEMPO BPM=\"" + tempos[i].bpm + "\"></TEMPO></ENTRY>";
    // This entry comes after many that carry an album and a genre but has neither itself, so a
    // value left over from the previous entry would show up in it. The non-ASCII folder and file
    // name also pass through the separator replacement.
    xml +=
        R"(<ENTRY ARTIST="שלום"><LOCATION DIR="/:מוזיקה/:Sets/:" FILE="שיר.mp3" VOLUME="Macintosh HD"></LOCATION></ENTRY>)";
    xml += "</COLLECTION></NML>";
    const TrackMap m = load_nml(write(xml));
    // One more than the table, for the Hebrew entry. A smaller count would mean that entries were
    // dropped or merged under one key, and the lookups below dereference what find returns.
    ASSERT_EQ(m.size(), std::size(tempos) + 1);
    for (std::size_t i = 0; i < std::size(tempos); ++i) {
        const SongEntry &t = *m.find(path_key(QStringLiteral("/t/%1.mp3").arg(i)));
        // EXPECT_EQ compares doubles exactly, so the reader has to round as the compiler does for
        // the same literal. The rows with many digits, such as 1234567890.1234567, are there to
        // expose an error in the last bit.
        EXPECT_EQ(t.bpm, tempos[i].expected) << "BPM \"" << tempos[i].bpm << '"';
        EXPECT_EQ(t.artist, "Same");
        EXPECT_EQ(t.album, "LP");
        EXPECT_EQ(t.genre, "House");
    }
    const SongEntry &hebrew = *m.find(path_key(QStringLiteral("/מוזיקה/Sets/שיר.mp3")));
    EXPECT_EQ(hebrew.path, QStringLiteral("/מוזיקה/Sets/שיר.mp3"));
    EXPECT_EQ(hebrew.artist, QStringLiteral("שלום"));
    // isNull is stricter than a comparison with "": in Qt a null string equals an empty one, so
    // only this check shows that the fields were never set.
    EXPECT_TRUE(hebrew.album.isNull() && hebrew.genre.isNull()) << "no ALBUM, no INFO";
}

TEST_F(Nml, EntryFields) {
    const TrackMap m = load_nml(write(K_COLLECTION));
    // The paths are collected by walking the map, not by lookup, so the comparison covers the
    // iteration order as well as the contents.
    QStringList paths;
    for (const auto &[key, t] : m)
        paths << t.path;
    const QString usb = vol("DJ USB");
    // "nodir" has no DIR, so its file name follows the volume root directly, without a separator.
    // "later" takes the slot of "first", which is also the last one, but with its own spelling of
    // the path.
    EXPECT_EQ(paths, QStringList({"/Users/x/Music/a.mp3", usb + "/Sets/b.mp3", usb + "d.mp3", "/k/e.mp3", "/k/f.mp3",
                                  "/k/g.mp3", "/K/same.MP3"}))
        << "file order; the later of two entries with one key replaces the earlier in its place";

    const SongEntry &a = *m.find(path_key("/Users/x/Music/a.mp3"));
    // Entities are decoded and the outer spaces of a title stay, whereas the genre below is
    // trimmed from "  House  " to "House".
    EXPECT_EQ(a.title, " Spaced & Title ");
    EXPECT_EQ(a.artist, "A \"B\"");
    EXPECT_EQ(a.album, "Album");
    // The attribute is in bits per second: 320000 / 1000 = 320. The size goes the other way, from
    // KiB to bytes: 5000 * 1024 = 5120000.
    EXPECT_EQ(a.bitrate, 320);
    EXPECT_EQ(a.size, 5000 * 1024);
    EXPECT_EQ(a.playcount, 7);
    EXPECT_EQ(a.bpm, 124.5);
    // INFO says 8B, which on its own would give C, as it does for the next song. Index 21 gives
    // Am, in line with index 12 being Cm and A lying nine semitones above C.
    EXPECT_EQ(a.key, "Am") << "the key index wins over INFO's text";
    EXPECT_EQ(a.genre, "House");
    EXPECT_TRUE(a.in_traktor);

    const SongEntry &b = *m.find(path_key(usb + "/Sets/b.mp3"));
    // 999 bits per second is less than one unit of 1000, so whole division leaves 0. The size
    // "12.5" and the count "x" are not whole numbers and also give 0, without costing the song its
    // place in the map.
    EXPECT_EQ(b.bitrate, 0);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.playcount, 0);
    EXPECT_EQ(b.bpm, 0.0);
    EXPECT_EQ(b.key, "C") << "an index out of range falls back to INFO's KEY";
    EXPECT_EQ(b.artist, "");

    const SongEntry &d = *m.find(path_key(usb + "d.mp3"));
    // A negative rate ends as 0. The index "x" is not a number, which counts like an index out of
    // range, so INFO's "10m" decides the key.
    EXPECT_EQ(d.bitrate, 0);
    EXPECT_EQ(d.key, "Cm");
    EXPECT_EQ(m.find(path_key("/k/e.mp3"))->key, "Cm") << "Open Key 10m";
    EXPECT_EQ(m.find(path_key("/k/f.mp3"))->key, "Cm") << "MUSICAL_KEY 12";
    EXPECT_EQ(m.find(path_key("/k/g.mp3"))->key, "");
    // The lookup uses a third spelling, all lower case, and still finds the entry stored as
    // /K/same.MP3: keys ignore letter case, while the stored path keeps it.
    EXPECT_EQ(m.find(path_key("/k/same.mp3"))->title, "later");
}

// A collection as Traktor writes it: one line for all, texts in any script as written (a
// trailing space kept), the bit rate in bits and the size in KiB.
TEST_F(Nml, AnEntryAsTraktorWritesIt) {
    // The raw string needs the delimiter "nml" because the title ends in a parenthesis followed by
    // a quote, which would close a plain raw string in the middle of the XML.
    const TrackMap m = load_nml(write(
        R"nml(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<NML VERSION="19"><HEAD COMPANY="www.native-instruments.com" PROGRAM="Traktor"></HEAD><MUSICFOLDERS></MUSICFOLDERS><COLLECTION ENTRIES="1"><ENTRY MODIFIED_DATE="2024/5/1" MODIFIED_TIME="3600" AUDIO_ID="AQAAAAAAAAAAAA==" TITLE="夜明け (שיר עד הבוקר)" ARTIST="Ensemble "><LOCATION DIR="/:Users/:dj/:Music/:夜明け/:" FILE="01 夜明け.m4a" VOLUME="Macintosh HD" VOLUMEID="Macintosh HD"></LOCATION><ALBUM TRACK="1" TITLE="Été"></ALBUM><MODIFICATION_INFO AUTHOR_TYPE="user"></MODIFICATION_INFO><INFO BITRATE="256000" GENRE="Electronica" KEY="F#m" PLAYCOUNT="3" PLAYTIME="215" IMPORT_DATE="2024/5/1" FILESIZE="10124" FLAGS="12"></INFO><TEMPO BPM="170.000000" BPM_QUALITY="100.000000"></TEMPO><LOUDNESS PEAK_DB="-0.5" PERCEIVED_DB="0.2" ANALYZED_DB="0.2"></LOUDNESS><CUE_V2 NAME="AutoGrid" DISPL_ORDER="0" TYPE="4" START="52.1" LEN="0.000000" REPEATS="-1" HOTCUE="0"></CUE_V2></ENTRY></COLLECTION><PLAYLISTS><NODE TYPE="FOLDER" NAME="$ROOT"><SUBNODES COUNT="1"><NODE TYPE="PLAYLIST" NAME="ITF"><PLAYLIST ENTRIES="1" TYPE="LIST" UUID="x"><ENTRY><PRIMARYKEY TYPE="TRACK" KEY="Macintosh HD/:Users/:dj/:Music/:夜明け/:01 夜明け.m4a"></PRIMARYKEY></ENTRY></PLAYLIST></NODE></SUBNODES></NODE></PLAYLISTS></NML>
)nml"));
    ASSERT_EQ(m.size(), 1u);
    const SongEntry &e = m.begin()->second;
    EXPECT_EQ(e.path, QStringLiteral("/Users/dj/Music/夜明け/01 夜明け.m4a"));
    EXPECT_EQ(e.title, QStringLiteral("夜明け (שיר עד הבוקר)"));
    EXPECT_EQ(e.artist, "Ensemble ") << "kept as written";
    EXPECT_EQ(e.album, QStringLiteral("Été"));
    EXPECT_EQ(e.genre, "Electronica");
    // There is no MUSICAL_KEY element here, so the key comes from INFO's text, which is already in
    // the form the reader gives out.
    EXPECT_EQ(e.key, "F#m");
    EXPECT_EQ(e.bpm, 170.0);
    EXPECT_EQ(e.bitrate, 256);
    EXPECT_EQ(e.size, 10124 * 1024);
    EXPECT_EQ(e.playcount, 3);
    // Opens the file written above a second time; n has not changed since that write. The next
    // check then looks up the playlist by the song's own key, which holds only if LOCATION and
    // PRIMARYKEY lead to the same key.
    const NameMap lists = load_playlists(tmp.filePath(QStringLiteral("c%1.nml").arg(n)));
    EXPECT_EQ(*lists.find(m.begin()->first), QStringList{"ITF"});
}

TEST_F(Nml, Playlists) {
    const NameMap p = load_playlists(write(K_COLLECTION));
    // Only two songs are in any list: the entry without KEY and "nokey.mp3", which has no volume,
    // are passed over and do not fail the file.
    ASSERT_EQ(p.size(), 2u);
    // "Peak" appears twice because the list holds the song twice, and its name loses the outer
    // spaces. "Warmup" shows that lists are found at any folder depth, without the folder names
    // "Sets" and "Deep" being added.
    EXPECT_EQ(*p.find(path_key("/Users/x/Music/a.mp3")), QStringList({"Peak", "Peak", "Warmup"}));
    // This song is also listed under "_LOOPS", under a blank name and in a SMARTLIST. None of
    // these may contribute a name, so only "Warmup" is left.
    EXPECT_EQ(*p.find(path_key(vol("DJ USB") + "/Sets/b.mp3")), QStringList({"Warmup"}));
}

// Playlist nodes inside playlist nodes: a song belongs to each enclosing playlist, the names in
// the order of the playlists in the file, each playlist's songs in file order.
TEST_F(Nml, NestedPlaylists) {
    const QByteArray xml = R"(<NML VERSION="19"><PLAYLISTS><NODE TYPE="FOLDER" NAME="$ROOT"><SUBNODES>
<NODE TYPE="PLAYLIST" NAME="Outer"><PLAYLIST>
  <NODE TYPE="PLAYLIST" NAME="Inner"><PLAYLIST><ENTRY><PRIMARYKEY KEY="Macintosh HD/:m/:a.mp3"/></ENTRY>
    <ENTRY><PRIMARYKEY KEY="Macintosh HD/:m/:b.mp3"/></ENTRY>
    <NODE TYPE="PLAYLIST" NAME="_Hidden"><PLAYLIST><ENTRY><PRIMARYKEY KEY="Macintosh HD/:m/:c.mp3"/></ENTRY></PLAYLIST></NODE>
  </PLAYLIST></NODE>
  <ENTRY><PRIMARYKEY KEY="Macintosh HD/:m/:a.mp3"/></ENTRY>
</PLAYLIST></NODE>
<NODE TYPE="PLAYLIST" NAME="Next"><PLAYLIST><ENTRY><PRIMARYKEY KEY="Macintosh HD/:m/:b.mp3"/></ENTRY></PLAYLIST></NODE>
</SUBNODES></NODE></PLAYLISTS></NML>)";
    const NameMap p = load_playlists(write(xml));
    ASSERT_EQ(p.size(), 3u);
    // Outer holds a, b and c through Inner and then a again directly, so a gets "Outer" twice.
    // Inner's own name comes after both, although its entry stands first in the file, because
    // lists are taken in the order in which they open.
    EXPECT_EQ(*p.find(path_key("/m/a.mp3")), QStringList({"Outer", "Outer", "Inner"}));
    EXPECT_EQ(*p.find(path_key("/m/b.mp3")), QStringList({"Outer", "Inner", "Next"}));
    // The name of the innermost list starts with an underscore and is left out, but its song still
    // counts for the two lists around it.
    EXPECT_EQ(*p.find(path_key("/m/c.mp3")), QStringList({"Outer", "Inner"}));

    // Ten thousand levels are read in one pass (each level searching all beneath it took
    // minutes and gigabytes).
    const int depth = 10000;
    QByteArray deep = "<NML VERSION=\"19\"><PLAYLISTS>";
    for (int i = 0; i < depth; ++i)
        deep += "<NODE TYPE=\"PLAYLIST\" NAME=\"L" + QByteArray::number(i) + "\"><PLAYLIST>";
    deep += "<ENTRY><PRIMARYKEY KEY=\"Macintosh HD/:m/:deep.mp3\"/></ENTRY>";
    for (int i = 0; i < depth; ++i)
        deep += "</PLAYLIST></NODE>";
    deep += "</PLAYLISTS></NML>";
    // Written before the timer starts, so the bound covers only the reading and not the building
    // of the file.
    const QString deep_file = write(deep);
    QElapsedTimer t;
    t.start();
    const NameMap d = load_playlists(deep_file);
    EXPECT_LT(t.elapsed(), 30000) << "a generous bound: the search beneath each level took minutes";
    ASSERT_EQ(d.size(), 1u);
    const QStringList names = *d.find(path_key("/m/deep.mp3"));
    // The single song sits at the bottom and so belongs to every level, outermost first, from L0
    // to L9999.
    ASSERT_EQ(names.size(), depth);
    EXPECT_EQ(names.first(), "L0");
    EXPECT_EQ(names.last(), "L9999");
}

// A collection made on Windows: every song on a drive letter. Nothing loads, and the log says why
// once for that file, however often it is read.
TEST_F(Nml, CollectionOnUnreachableDrivesSaysWhyOnce) {
    const QString file = write(R"(<NML VERSION="19"><COLLECTION ENTRIES="2">
<ENTRY TITLE="a"><LOCATION DIR="/:Music/:" FILE="a.mp3" VOLUME="C:"></LOCATION></ENTRY>
<ENTRY TITLE="b"><LOCATION DIR="/:Sets/:" FILE="b.mp3" VOLUME="D:"></LOCATION></ENTRY>
</COLLECTION></NML>)");
    // Created before the first load so that it sees both, and limited to warnings and above so
    // that routine messages do not upset the count of one line.
    velmora::test::LogCapture log("velmora.library", velmora::test::LogCapture::Levels::WarningsUp);
    EXPECT_TRUE(load_nml(file).empty());
    EXPECT_TRUE(load_nml(file).empty());
    const QStringList said = log.lines();
    ASSERT_EQ(said.size(), 1) << said.join("\n").toStdString();
    EXPECT_TRUE(said[0].contains("loaded 0 songs")) << said[0].toStdString();
    // One message covers the whole file and names each drive, not one message for each song. The
    // lookup for "C:, D:" also fixes their order and the separator.
    EXPECT_TRUE(said[0].contains("C:, D:")) << said[0].toStdString();
}

// ENTRIES is a hint written by whoever made the file: a tiny file claiming millions of entries
// gets no memory set aside for them.
TEST_F(Nml, EntriesCountNeverReservesBeyondTheFile) {
    const QString file = write(R"(<NML VERSION="19"><COLLECTION ENTRIES="9999999">
<ENTRY TITLE="a"><LOCATION DIR="/:m/:" FILE="a.mp3" VOLUME="Macintosh HD"></LOCATION></ENTRY>
</COLLECTION></NML>)");
    // In glibc hblkhd is the number of bytes in blocks taken directly from the system by mmap,
    // which is how large allocations are served. A reservation for 9999999 entries at only 8 bytes
    // each would add about 80 MB here, far above the 16 MiB allowed below. The second reading is
    // taken while the map is alive, so what it still holds is counted.
    const std::size_t before = mallinfo2().hblkhd;
    const TrackMap m = load_nml(file);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_LT(mallinfo2().hblkhd, before + 16 * 1024 * 1024) << "large blocks held by the loaded map";
}

TEST_F(Nml, MissingSectionsAndBrokenFiles) {
    // Well-formed XML without a COLLECTION or PLAYLISTS section is an empty result, not an error,
    // unlike the files below.
    const QString bare = write("<NML VERSION=\"19\"><HEAD></HEAD></NML>");
    EXPECT_TRUE(load_nml(bare).empty());
    EXPECT_TRUE(load_playlists(bare).empty());
    // Three kinds of failure lead to the same exception: XML that does not close its tags, a file
    // that does not exist, and a path that is a directory. Callers need to catch only NmlError.
    for (const QString &bad :
         {write("<NML><COLLECTION><ENTRY></COLLECTION>"), tmp.filePath("missing.nml"), tmp.path()}) {
        EXPECT_THROW(load_nml(bad), NmlError) << bad.toStdString();
        EXPECT_THROW(load_playlists(bad), NmlError) << bad.toStdString();
    }
}

// A location's path and key, read from the entry, agree with the same location written as a key.
TEST_F(Nml, LocationsAgreeWithTheirKeys) {
    // Each row is a location that two separate routes, the entry reader and the key converter,
    // have to turn into the same path. Only "/:" separates: "/:odd/::x/:" gives /odd/:x/, and the
    // colon in "12:30" stays. The last file name ends in the ASCII neighbours of the letters A to
    // Z and a to z, which an off-by-one in case folding would change.
    const struct {
        const char *dir, *file;
    } cases[] = {
        {"/:Users/:x/:Music/:", "Plain Name.MP3"},
        {"/:Music/:", "time 12:30 - a:b.mp3"}, // colons of the names' own
        {"/:odd/::x/:", "f.mp3"},              // a colon right after a separator's
        {"/:מוזיקה/:Sets/:", "שיר אהבה.mp3"},
        {"/:Compilations/:サブカルの海/:", "走れ！　remix‐.mp3"},
        {"/:Cafe\xcc\x81/:", "D\xc3\x89J\xc3\x80 Vu.mp3"}, // a decomposed accent, capitals with accents
        {"/:Песни/:", "ПЕСНЯ.mp3"},
        {"/:\xf0\x9f\x8e\xb5 Set/:", "Beyond The First Plane.mp3"},
        {"/:Broken \xff\xc0\xaf\xed\xa0\x80/:", "Not UTF-8.mp3"}, // a stray byte, an overlong '/', a surrogate
        {"/:a-long-folder-name-that-runs-over-eight-bytes/:", "ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{.mp3"},
    };
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><NML><COLLECTION>)";
    for (const auto &c : cases)
        xml += QByteArray("<ENTRY><LOCATION DIR=\"") + c.dir + "\" FILE=\"" + c.file +
               "\" VOLUME=\"Macintosh HD\"></LOCATION></ENTRY>";
    xml += "</COLLECTION></NML>";
    const TrackMap m = load_nml(write(xml));
    // Equal sizes show that no two rows have fallen together under one key and that the row with
    // malformed UTF-8 was kept.
    ASSERT_EQ(m.size(), std::size(cases));
    for (const auto &c : cases) {
        // DIR begins and ends with "/:", so volume, folder and file put together are exactly the
        // text of a PRIMARYKEY. fromUtf8 replaces malformed bytes with U+FFFD, so the collection
        // reader has to decode the broken row in the same way for the paths to match.
        const std::optional<QString> path =
            nml_key_to_path(QStringLiteral("Macintosh HD") + QString::fromUtf8(c.dir) + QString::fromUtf8(c.file));
        ASSERT_TRUE(path) << c.dir;
        const SongEntry *t = m.find(path_key(*path));
        ASSERT_TRUE(t) << qPrintable(*path);
        EXPECT_EQ(t->path, *path);
    }
}

// A big collection is read a group of entries at a time; what it gives is what a reading of the
// whole file gives, and a file whose entries cannot be cut apart by their text is parsed whole.
TEST_F(Nml, BigCollectionsReadInGroupsAsWhole) {
    // About 1.6 MB of entries with what a cut could fall in: escapes, a '>' in a value, comments
    // and a CDATA section between and inside entries, Hebrew.
    auto collection = [](const QByteArray &before, const QByteArray &inside, const QByteArray &between) {
        // The three arguments land before the COLLECTION tag, inside each entry and after each
        // entry, so the files differ only at those points and must all give the same songs.
        QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><NML VERSION="19"><HEAD></HEAD>)" + before +
                         R"(<COLLECTION NOTE="a>b" ENTRIES="3000">)";
        for (int i = 0; i < 3000; ++i) {
            // The entry's number as text; in this lambda the name hides the fixture's file
            // counter. The remainders below use different divisors so that neighbouring entries
            // differ in most fields and a value taken from the wrong entry is noticed.
            const QByteArray n = QByteArray::number(i);
            xml += "\n<ENTRY TITLE=\"Song &amp; " + n + " &#10;&gt;\" ARTIST=\"" + (i % 3 ? "אמן " : "Artist ") +
                   QByteArray::number(i % 50) + "\"><LOCATION DIR=\"/:Music/:" + QByteArray::number(i % 40) +
                   "/:\" FILE=\"" + n + (i % 7 ? ".mp3" : " שיר.mp3") +
                   "\" VOLUME=\"Macintosh HD\"></LOCATION><!-- cue <x> -->"
                   "<ALBUM TITLE=\"LP " +
                   QByteArray::number(i % 90) + "\"></ALBUM><INFO GENRE=\"House\" PLAYCOUNT=\"" +
                   QByteArray::number(i % 13) + "\" KEY=\"8m\"></INFO><TEMPO BPM=\"12" + QByteArray::number(i % 10) +
                   ".5\"></TEMPO><MUSICAL_KEY VALUE=\"" + QByteArray::number(i % 24) +
                   "\"></MUSICAL_KEY><CUE_V2 NAME=\"AutoGrid\" START=\"100.5\"></CUE_V2>" + inside +
                   QByteArray(300, 'x') + "</ENTRY>" + between;
        }
        return xml + "</COLLECTION><PLAYLISTS></PLAYLISTS></NML>\n";
    };
    const QByteArray groups = collection("", "<![CDATA[ a<b ]]>", "");
    // Keeps the premise of the test: the file has to stay above 1 MiB to count as big. The padding
    // of 300 bytes alone brings 900000 over 3000 entries, so cutting it down would take the size
    // below this bound.
    ASSERT_GT(groups.size(), 1024 * 1024);
    // The same entries in files of other shapes: a COLLECTION tag in a comment before the real one
    // (parsed whole), a closing ENTRY tag in a CDATA section inside every entry or in a comment after
    // it, where a cut may fall (the groups cut there do not parse: parsed whole).
    const QByteArray shapes[] = {collection("<!-- <COLLECTION> -->", "<![CDATA[ a<b ]]>", ""),
                                 collection("", "<![CDATA[ </ENTRY> ]]>", ""),
                                 collection("", "<![CDATA[ a<b ]]>", "<!-- </ENTRY> -->")};

    // The checks that "parsed whole" is absent all come before the first of the shapes is loaded,
    // since that one does write the message. Keep this order when adding cases.
    velmora::test::LogCapture log("velmora.library");
    const TrackMap read = load_nml(write(groups));
    EXPECT_FALSE(log.contains("parsed whole")) << "the plain file is read in groups";
    ASSERT_EQ(read.size(), 3000u);
    // Traced for i = 1: 1 % 3 is not 0, so the artist is the Hebrew form with 1 % 50 = 1; the
    // folder is 1 % 40 = 1, the album LP 1 and the tempo "12" + "1" + ".5" = 121.5. The line break
    // in the title comes from the character reference &#10;.
    const SongEntry &one = *read.find(path_key(QStringLiteral("/Music/1/1.mp3")));
    EXPECT_EQ(one.title, "Song & 1 \n>");
    EXPECT_EQ(one.artist, QStringLiteral("אמן 1"));
    EXPECT_EQ(one.album, "LP 1");
    EXPECT_EQ(one.bpm, 121.5);
    EXPECT_EQ(one.playcount, 1);
    // An entry larger than the window the file is read through, and a long rest after the
    // collection: still read in groups, to the same songs.
    QByteArray large = groups;
    // 1500 % 7 is 2, so this entry has the plain ".mp3" name that the search text needs. The added
    // cue is not part of a song, which is why the result can still equal the first map.
    large.replace("FILE=\"1500.mp3\" VOLUME=\"Macintosh HD\"></LOCATION>",
                  "FILE=\"1500.mp3\" VOLUME=\"Macintosh HD\"></LOCATION><CUE_V2 NAME=\"" + QByteArray(600000, 'c') +
                      "\"></CUE_V2>");
    large.replace("<PLAYLISTS></PLAYLISTS>", "<PLAYLISTS>" + QByteArray(3000000, ' ') + "</PLAYLISTS>");
    // QByteArray::replace does nothing when its search text is not found. The exact size, 600000 +
    // 3000000 bytes plus the empty cue tag, proves that both replacements took place.
    ASSERT_EQ(large.size(), groups.size() + 3600000 + qsizetype(std::strlen("<CUE_V2 NAME=\"\"></CUE_V2>")));
    const TrackMap from_large = load_nml(write(large));
    EXPECT_FALSE(log.contains("parsed whole"));
    EXPECT_TRUE(from_large == read);
    // Playlists of entries after the collection, as Traktor writes them: the group that holds the
    // collection's end reaches into them and is cut again at the collection's closing tag.
    QByteArray lists = groups;
    QByteArray playlist;
    for (int i = 0; i < 2000; ++i)
        playlist += "<ENTRY><PRIMARYKEY TYPE=\"TRACK\" KEY=\"Macintosh HD/:Music/:" + QByteArray::number(i % 40) +
                    "/:" + QByteArray::number(i) + ".mp3\"></PRIMARYKEY></ENTRY>\n";
    lists.replace("<PLAYLISTS></PLAYLISTS>", "<PLAYLISTS><NODE TYPE=\"PLAYLIST\" NAME=\"Peak\"><PLAYLIST>" + playlist +
                                                 "</PLAYLIST></NODE></PLAYLISTS>");
    // Shows that the playlists went in and that they are long enough for a group to run past the
    // end of the collection into them.
    ASSERT_GT(lists.size(), groups.size() + 64 * 1024);
    const QString lists_file = write(lists);
    EXPECT_TRUE(load_nml(lists_file) == read);
    EXPECT_FALSE(log.contains("parsed whole"));
    // Playlist keys are not checked against the songs: for each i divisible by 7 the song's file
    // name has a Hebrew suffix that the key lacks, yet all 2000 keys are returned.
    EXPECT_EQ(load_playlists(lists_file).size(), 2000u);
    // Songs and playlists from one reading: the same as each read alone, in groups or whole.
    for (const QString &file : {lists_file, write(shapes[0])}) {
        const Collection both = load_collection(file);
        EXPECT_TRUE(both.tracks == load_nml(file)) << file.toStdString();
        EXPECT_TRUE(both.playlists == load_playlists(file)) << file.toStdString();
    }
    // Guards the comparison above, which two empty playlist maps would also pass.
    EXPECT_EQ(load_collection(lists_file).playlists.size(), 2000u);
    for (const QByteArray &shape : shapes) {
        const TrackMap whole = load_nml(write(shape));
        // The loop variable is a reference, so comparing addresses identifies the first shape
        // without a counter.
        if (&shape == &shapes[0]) {
            EXPECT_TRUE(log.contains("parsed whole"));
        }
        // Must stop the test on a difference, because the loop below advances an iterator of the
        // first map once for each song of the second. Walking both side by side also compares
        // their order.
        ASSERT_EQ(whole.size(), read.size());
        auto a = read.begin();
        for (const auto &[key, t] : whole) {
            EXPECT_EQ(key, a->first);
            EXPECT_TRUE(t == a->second) << qPrintable(t.path);
            ++a;
        }
    }
    // Cut short while Traktor writes it, anywhere: no songs, an error.
    for (const qsizetype cut : {groups.size() / 2, groups.size() - 30})
        EXPECT_THROW(load_nml(write(groups.first(cut))), NmlError) << cut;
    // Two collections: only the first counts, as in a whole reading.
    QByteArray twice = groups;
    // The extra song has a path found nowhere else, so reading the second collection too would
    // give 3001 songs and not 3000.
    twice.replace("<PLAYLISTS>", "<COLLECTION><ENTRY><LOCATION DIR=\"/:x/:\" FILE=\"extra.mp3\" "
                                 "VOLUME=\"Macintosh HD\"></LOCATION></ENTRY></COLLECTION><PLAYLISTS>");
    EXPECT_EQ(load_nml(write(twice)).size(), 3000u);
}

TEST_F(Nml, RealCollections) {
    // Stands before everything else in the test, since all that follows reads files from the
    // samples directory.
    VELMORA_NEEDS_SAMPLES("traktor");
    const QString dir = velmora::test::samples_dir() + QStringLiteral("/traktor/");
    const TrackMap mac = load_nml(dir + "osx.nml");
    ASSERT_EQ(mac.size(), 34u);
    const SongEntry &first = mac.begin()->second;
    EXPECT_EQ(first.title, "(MAKE SOME NOIZE) SMACK MY RAVE");
    EXPECT_EQ(first.artist, "Dj Shimamura");
    EXPECT_EQ(first.path,
              "/Users/hogeuser/Music/iTunes/iTunes Music/Dj Shimamura/MAX/02 (MAKE SOME NOIZE) SMACK MY RAVE.m4a");
    EXPECT_EQ(first.bpm, 170.0);
    EXPECT_EQ(first.key, "F#m");
    EXPECT_EQ(first.bitrate, 256);
    EXPECT_EQ(first.size, 10124 * 1024);
    EXPECT_EQ(first.genre, "Electronica");
    EXPECT_EQ(first.album, "MAX");
    // Looks for the title by walking the whole map, as its position in the file is not part of
    // what is tested.
    bool japanese = false;
    for (const auto &[k, t] : mac)
        japanese = japanese || t.title == QStringLiteral("走れ！(DJ HKTs bootleg MIX)");
    EXPECT_TRUE(japanese);
    const NameMap lists = load_playlists(dir + "osx.nml");
    EXPECT_EQ(lists.size(), 34u);
    EXPECT_EQ(*lists.find(mac.begin()->first), QStringList{"ITF"});

    EXPECT_TRUE(load_nml(dir + "win_in_folder.nml").empty()) << "drive letters are not on this computer";

    const TrackMap history = load_nml(dir + "history.nml");
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history.begin()->second.artist, "Native Instruments ") << "kept as written";
    // SetUp makes no volume called "osx", so this is the rule for an unconnected disk at work on a
    // real file: the song is kept, with a path below the volume base.
    EXPECT_TRUE(history.begin()->second.path.startsWith(vol("osx") + "/Users/ifischer/"));
}

} // namespace
