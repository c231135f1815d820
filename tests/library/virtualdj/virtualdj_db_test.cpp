// VirtualDJ's library: tempo, the song database in both generations of element names, m3u
// lists, history and playlists, the home folder and its stamp, and a damaged database.
#include "core/settings.h"
#include "library/virtualdj/virtualdj_db.h"
#include "log_capture.h"
#include "qt_print.h"
#include "test_env.h"
#include "text/keys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora::library;
namespace vdj = velmora::library::virtualdj_db;

namespace {

// Feeds written-out files to the virtualdj_db functions and checks what they return. put_file
// creates the parent folders and overwrites the file, so a test can put one document after another
// at the same path; the file is closed when the helper returns, before the reader opens it. The
// first tests call bpm, read_database and read_m3u directly on files in a temporary folder. The
// VirtualDjHome tests build a whole home folder and go through load, find_home and stamp, where
// the database, history and playlists meet.
void put_file(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(VirtualDj, Tempo) {
    // A small number is taken as seconds per beat and divided into 60: 60 / 0.46875 = 128. A large
    // one is beats per minute already. The accepted range excludes both its ends: 0.2001 gives
    // 299.85, but 0.2 would give exactly 300 and becomes 0, as do 2 (60 / 2 = 30), "30" and "300".
    // Zero is the answer for text that is no number too, while blanks around a number and an
    // exponent are accepted.
    const struct {
        const char *in;
        double bpm;
    } cases[] = {{"0.5", 120.0},
                 {"0.46875", 128.0},
                 {"0.3333", 180.02},
                 {"1.999", 30.02},
                 {"0.2001", 299.85},
                 {"128", 128.0},
                 {"127.456", 127.46},
                 {" 1e2 ", 100.0},
                 {"0.2", 0.0},
                 {"2", 0.0},
                 {"30", 0.0},
                 {"300", 0.0},
                 {"0", 0.0},
                 {"-0.5", 0.0},
                 {"", 0.0},
                 {"fast", 0.0},
                 // Rounded as the double holds the value: 120.025 a little above, 70.035 a little
                 // below; an exact half to the even digit.
                 {"120.025", 120.03},
                 {"70.035", 70.03},
                 {"128.125", 128.12},
                 {"128.375", 128.38}};
    // The input is streamed into the message because all rows share this one line, and a failure
    // would not tell which row it was.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(vdj::bpm(c.in), c.bpm) << c.in;
}

// The current database names the tag element Tags, the older one Display; the tempo comes as
// seconds per beat or as beats per minute.
TEST(VirtualDj, DatabaseOfBothGenerations) {
    QTemporaryDir dir;
    const QString path = dir.filePath("database.xml");
    // The first and last songs differ only in the case of their paths. The second has a Tags tempo
    // out of range and numbers in forms the reader refuses; the third has no Tags at all, so its
    // tempo and key can come only from Scan. The sample, the video and the song without a path
    // must not appear.
    put_file(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<VirtualDJ_Database Version="2024">
 <Song FilePath="/m/a.MP3" FileSize="1048576">
  <Tags Author="Ayla" Title="Sun" Album="One" Genre="House" Bpm="0.5" Key="" />
  <Infos PlayCount="3" Bitrate="4999.9" />
  <Scan Bpm="0.46875" Key="Am" />
 </Song>
 <Song FilePath="/m/b.flac" FileSize="big">
  <Tags Title="No scan key" Bpm="500" Key="H#" />
  <Infos PlayCount="3.0" Bitrate="5000" />
  <Scan Bpm="0.5" Key="Am" />
 </Song>
 <Song FilePath="/m/c.mp3"><Infos PlayCount="" Bitrate="abc"/><Scan Bpm="0.46875" Key="Am"/></Song>
 <Song FilePath="/m/sample.vdjsample"><Tags Title="skip"/></Song>
 <Song FilePath="/m/clip.mkv"><Tags Title="skip"/></Song>
 <Song><Tags Title="no path"/></Song>
 <Song FilePath="/M/A.mp3" FileSize="7"><Tags Title="Later"/></Song>
</VirtualDJ_Database>)");
    const TrackMap songs = vdj::read_database(path);
    // Seven Song elements, less three skipped, less one that shares its key with another, leave
    // three.
    ASSERT_EQ(songs.size(), 3u);
    // path_key ignores case, so this lookup finds the entry whether it was stored from /m/a.MP3 or
    // from /M/A.mp3.
    const SongEntry &a = *songs.find(path_key("/m/a.mp3"));
    EXPECT_EQ(a.path, "/M/A.mp3") << "the later song with the same key wins";
    EXPECT_EQ(a.title, "Later");
    // The size comes from the later element as well, not the 1048576 of the first, so the entry is
    // replaced as a whole.
    EXPECT_EQ(a.size, 7);
    const SongEntry &b = *songs.find(path_key("/m/b.flac"));
    EXPECT_EQ(b.bpm, 120.0) << "a tag tempo out of range falls back to the scan";
    EXPECT_EQ(b.key, velmora::text::keys::normalize_key_text("H#")) << "a tag key is used even when it names no key";
    // Counts must be whole numbers: "3.0" is not read as 3 but gives 0. The bitrate of 5000 and
    // the size "big" give 0 in the same way, and none of them costs the song its entry.
    EXPECT_EQ(b.playcount, 0);
    EXPECT_EQ(b.bitrate, 0);
    EXPECT_EQ(b.size, 0);
    const SongEntry &c = *songs.find(path_key("/m/c.mp3"));
    // 60 / 0.46875 = 128, from Scan alone.
    EXPECT_EQ(c.bpm, 128.0);
    EXPECT_EQ(c.key, velmora::text::keys::normalize_key_text("Am"));
    EXPECT_TRUE(c.title.isEmpty());
    EXPECT_TRUE(c.in_virtualdj);

    // Overwrites the first document. There is no Scan here, and the tempo of 124 is beats per
    // minute, to be kept as it stands.
    put_file(path, R"(<VirtualDJ_Database Version="8">
 <Song FilePath="/m/old.mp3" FileSize="1048576">
  <Display Author="Old" Title="Timer" Album="Two" Genre="Disco" Bpm="124" />
  <Infos PlayCount="3" Bitrate="320" />
 </Song>
</VirtualDJ_Database>)");
    const TrackMap old = vdj::read_database(path);
    ASSERT_EQ(old.size(), 1u);
    // Taking the first entry relies on the size assertion above, which ends the test if the map is
    // empty.
    const SongEntry &o = old.begin()->second;
    EXPECT_EQ(o.artist, "Old");
    EXPECT_EQ(o.title, "Timer");
    EXPECT_EQ(o.genre, "Disco");
    EXPECT_EQ(o.bpm, 124.0);
    EXPECT_EQ(o.playcount, 3);
    EXPECT_EQ(o.bitrate, 320);
    EXPECT_EQ(o.size, 1048576);
}

// The older databases (written by VirtualDJ 7) keep the tempo in BPM as samples per beat at 44.1
// kHz, the key of the song's tags in Infos KeyTag and the key VirtualDJ found in FAME.
TEST(VirtualDj, OlderDatabase) {
    QTemporaryDir dir;
    const QString path = dir.filePath("database.xml");
    // The five songs differ in which sources they have: KeyTag together with FAME, FAME alone,
    // Display values that compete with BPM and FAME, a tempo out of range, and a tempo of zero
    // with empty keys.
    put_file(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<VirtualDJ_Database Version="746">
<Song FilePath="/Music/Old/Sunrise.mp3" FileSize="7340032" Flag="32">
<Display Author="Ayla" Title="Sunrise" Genre="Trance" Album="Dawn" Year="2009" />
<Infos SongLength="412.6" FirstSeen="1230768000" PlayCount="12" Bitrate="320" KeyTag="Am" />
<Comment>Original Mix</Comment>
<BPM Bpm="18900" Phase="2291" />
<FAME Key="C" Volume="1.02" />
</Song>
<Song FilePath="/Music/Old/Night.mp3">
<Display Title="Night" />
<Infos PlayCount="1" />
<BPM Bpm="20671.875" />
<FAME Key="F#m" />
</Song>
<Song FilePath="/Music/Old/Tagged.mp3"><Display Title="Tagged" Bpm="0.5" Key="8A" /><BPM Bpm="18900" /><FAME Key="C" /></Song>
<Song FilePath="/Music/Old/Loop.wav"><BPM Bpm="100000" /></Song>
<Song FilePath="/Music/Old/Silent.mp3"><BPM Bpm="0" /><Infos KeyTag="" /><FAME Key="" /></Song>
</VirtualDJ_Database>)");
    const TrackMap songs = vdj::read_database(path);
    // Night works out as 44100 * 60 / 20671.875 = 128. Tagged shows the order of the sources:
    // Display's 0.5 gives 60 / 0.5 = 120, where its BPM element would have given 140. Silent's
    // zero samples per beat must come out as no tempo, not as a division by zero.
    const struct {
        const char *path;
        double bpm;
        const char *key;
    } cases[] = {
        {"/Music/Old/Sunrise.mp3", 140.0, "Am"}, // 44100 * 60 / 18900; the tags' key before VirtualDJ's
        {"/Music/Old/Night.mp3", 128.0, "F#m"},
        {"/Music/Old/Tagged.mp3", 120.0, "8A"}, // the newer elements' values come first
        {"/Music/Old/Loop.wav", 0.0, ""},       // 26.46 beats per minute: out of range
        {"/Music/Old/Silent.mp3", 0.0, ""},
    };
    // Ties the table to the document: a song added to the XML without a row here fails at once.
    ASSERT_EQ(songs.size(), std::size(cases));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const SongEntry *t = songs.find(path_key(c.path));
        // Must be an ASSERT, since the next lines read through the pointer.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->bpm, c.bpm);
        // The expected key goes through the same normalization as the stored one, so the table can
        // hold keys as they are written in the XML and does not depend on the normalized spelling.
        EXPECT_EQ(t->key, velmora::text::keys::normalize_key_text(c.key));
    }
    const SongEntry &sunrise = *songs.find(path_key("/Music/Old/Sunrise.mp3"));
    EXPECT_EQ(sunrise.artist, "Ayla");
    EXPECT_EQ(sunrise.album, "Dawn");
    EXPECT_EQ(sunrise.genre, "Trance");
    EXPECT_EQ(sunrise.playcount, 12);
    EXPECT_EQ(sunrise.bitrate, 320);
    EXPECT_EQ(sunrise.size, 7340032);
}

// A big database is read a part at a time: it gives what the whole document gives, also where
// its shape does not suit the parts, and fails wherever it is damaged.
TEST(VirtualDj, BigDatabases) {
    constexpr int SONGS = 4000; // some 380 KB
    // Builds the songs from (inclusive) to to (exclusive), so two calls that share a bound join
    // without a gap or a repeat. The text in inside goes into the songs whose number divides by
    // 97, 0 included: 42 of the 4000, spread over the document so that it turns up in many places
    // of a read by parts.
    const auto songs = [](int from, int to, const QByteArray &inside = {}) {
        QByteArray xml;
        for (int i = from; i < to; ++i)
            xml += "<Song FilePath=\"/m/" + QByteArray::number(i) + ".mp3\" FileSize=\"" + QByteArray::number(i) +
                   "\">\r\n <Tags Title=\"Song " + QByteArray::number(i) + "\" Bpm=\"0.5\"/>" +
                   (i % 97 == 0 ? inside : QByteArray()) + "</Song>\r\n";
        return xml;
    };
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualDJ_Database Version=\"2024\">\n";
    const QByteArray all = songs(0, SONGS), tail = "</VirtualDJ_Database>\n";
    // Apart from the empty root, these documents hold the same 4000 songs in different wrappings,
    // so one set of expectations fits them. The rows with </Song> in a comment or in CDATA catch a
    // reader that looks for the end of a song by its bytes alone.
    const struct {
        const char *name;
        QByteArray xml;
    } readable[] = {
        {"plain", head + all + tail},
        {"a mark, comments and instructions around the root",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- VirtualDJ --><?pi x?>\n<VirtualDJ_Database>" + all +
             "</VirtualDJ_Database><!-- end -->\n"},
        {"a Song's end tag in comments", head + songs(0, SONGS, "<!-- </Song> -->") + tail},
        {"a Song's end tag as text", head + songs(0, SONGS, "<Comment><![CDATA[</Song>]]></Comment>") + tail},
        {"Songs inside another element", head + "<Folder>" + all + "</Folder>" + tail},
        {"an empty root", "<VirtualDJ_Database/>"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("database.xml");
    for (const auto &c : readable) {
        SCOPED_TRACE(c.name);
        put_file(path, c.xml);
        const TrackMap read = vdj::read_database(path);
        // Only the empty root is this short; the other documents hold all the songs.
        if (c.xml.size() < 100) {
            EXPECT_TRUE(read.empty());
            continue;
        }
        ASSERT_EQ(read.size(), std::size_t(SONGS));
        int i = 0;
        // The map is walked in its own order, and the number in the path must rise with it from 0.
        // That proves the order of the file is kept across the parts; an order by text would put
        // 10 before 2.
        for (const auto &[key, t] : read) {
            ASSERT_EQ(t.path, QString("/m/%1.mp3").arg(i)) << "in file order";
            EXPECT_EQ(t.title, QString("Song %1").arg(i));
            EXPECT_EQ(t.size, i);
            EXPECT_EQ(t.bpm, 120.0);
            ++i;
        }
    }

    // A later song of the same file replaces the earlier, in its place.
    put_file(path, head + all + "<Song FilePath=\"/M/7.MP3\"><Tags Title=\"Again\"/></Song>" + tail);
    const TrackMap again = vdj::read_database(path);
    ASSERT_EQ(again.size(), std::size_t(SONGS));
    // Still 4000 entries, and the eighth, number 7, carries the new title: the song written last
    // did not move to the end.
    EXPECT_EQ(std::next(again.begin(), 7)->second.title, "Again");

    // Damage placed between the halves comes after 2000 good songs, so it is met when much of the
    // file has already been read.
    const QByteArray middle = songs(0, SONGS / 2), rest = songs(SONGS / 2, SONGS);
    // What makes these documents invalid: a missing end of the root, a byte UTF-8 never uses, a
    // character XML 1.0 forbids, markup allowed only before the root, or content after it. A
    // declaration must be the very first thing in a document, so a single newline ahead of it is
    // enough. In the last row head.mid(39) cuts off the 38 characters of the declaration and its
    // newline, which leaves the root's start tag.
    const struct {
        const char *name;
        QByteArray xml;
    } damaged[] = {
        {"cut in a song", (head + all + tail).left(int(0.6 * (head + all).size()))},
        {"cut after a song", head + all},
        {"a byte of no UTF-8", head + middle + "<Song FilePath=\"/m/x\xFF.mp3\"/>" + rest + tail},
        {"a control character", head + middle + "<Song FilePath=\"/m/x\x01.mp3\"/>" + rest + tail},
        {"a declaration inside the root", head + middle + "<?xml version=\"1.0\"?>" + rest + tail},
        {"a document type inside the root", head + middle + "<!DOCTYPE d>" + rest + tail},
        {"an end tag that does not match", head + middle + "<Song FilePath=\"/m/x.mp3\"></Tags>" + rest + tail},
        {"a second root", head + all + tail + "<VirtualDJ_Database/>"},
        {"text after the root", head + all + tail + "trailing"},
        {"a declaration after the start", "\n" + head + all + tail},
        {"a document type", "<!DOCTYPE d [<!ENTITY x \"y\">]>" + head.mid(39) + all + tail},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        put_file(path, c.xml);
        // The songs before the damage are not handed out: the caller gets an exception, never a
        // partial map.
        EXPECT_THROW(vdj::read_database(path), std::runtime_error);
    }
}

TEST(VirtualDj, DamagedDatabases) {
    QTemporaryDir dir;
    const QString path = dir.filePath("database.xml");
    // The first is cut inside an attribute, after one complete song. The second declares an
    // external entity and uses it in a title; the whole document is refused, so the title never
    // reaches a song.
    const QByteArray cases[] = {
        "<VirtualDJ_Database><Song FilePath=\"/m/a.mp3\"><Tags Title=\"A\"/></Song><Song FilePath=\"/m/b",
        "<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><VirtualDJ_Database><Song FilePath=\"/m/a.mp3\">"
        "<Tags Title=\"&x;\"/></Song></VirtualDJ_Database>",
    };
    for (const QByteArray &xml : cases) {
        put_file(path, xml);
        EXPECT_THROW(vdj::read_database(path), std::runtime_error) << xml.constData();
    }
    // A missing file throws just as a damaged one does, unlike a missing m3u list, which reads as
    // empty.
    EXPECT_THROW(vdj::read_database(dir.filePath("missing.xml")), std::runtime_error);
}

TEST(VirtualDj, M3uLists) {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.m3u");
    // The first row covers a byte order mark, the three line endings (CR LF, CR alone, LF), a
    // blank line, a # line and blanks around a path; the repeated song stays in the list. In the
    // last row the invalid byte becomes U+FFFD instead of ending the read, and neither the
    // relative path nor its %20 is resolved.
    const struct {
        QByteArray bytes;
        QStringList entries;
    } cases[] = {
        {"\xEF\xBB\xBF/m/a.mp3\r\n#EXTVDJ:<artist>x</artist>\r\n\r\n  /m/b.mp3 \r/m/a.mp3\n",
         {"/m/a.mp3", "/m/b.mp3", "/m/a.mp3"}},
        {"#EXTM3U\n# only comments\n\n", {}},
        {"/m/bad\xFF.mp3\nrelative/c%20d.mp3", {QStringLiteral("/m/bad\uFFFD.mp3"), "relative/c%20d.mp3"}},
    };
    for (const auto &c : cases) {
        put_file(path, c.bytes);
        EXPECT_EQ(vdj::read_m3u(path), c.entries);
    }
    EXPECT_TRUE(vdj::read_m3u(dir.filePath("missing.m3u")).isEmpty());
}

// The order of the members matters: home is constructed first, so that the path in vdj is worked
// out with the TempHome already in place.
class VirtualDjHome : public ::testing::Test {
protected:
    velmora::test::TempHome home;
    // Shares its name with the namespace alias. Before :: the compiler looks up only namespaces,
    // types and templates, so vdj::load(vdj) calls the alias's function with this member.
    QString vdj = QDir::homePath() + "/Documents/VirtualDJ";
    void SetUp() override { put_file(vdj + "/database.xml", "<VirtualDJ_Database/>"); }
};

TEST_F(VirtualDjHome, LoadReadsHistoryAndPlaylists) {
    put_file(vdj + "/database.xml", "<VirtualDJ_Database><Song FilePath=\"/m/a.mp3\"/></VirtualDJ_Database>");
    // Written before the February list so that the expected order by date cannot come from the
    // order of creation. The song played twice in a row must stay twice.
    put_file(vdj + "/History/2026-11-28.m3u", "#EXTM3U\n/m/b.mp3\n/m/b.mp3\n/m/a.mp3\n");
    put_file(vdj + "/History/2026-02-01.m3u", "/m/a.mp3\n");
    // Holds no entries, so it must add no set: three files, two sets.
    put_file(vdj + "/History/2026-03-01.m3u", "#EXTM3U\n\n");
    put_file(vdj + "/Playlists/Warm up.m3u", "/m/a.mp3\n/m/a.mp3\n/m/x.mp3\n");
    // Default and SIDELIST must give no playlist name, while "my default" must: the excluded names
    // are compared whole, not as a part of the name. Deep.m3u lies in a subfolder, which is not
    // searched.
    put_file(vdj + "/Playlists/Default.m3u", "/m/a.mp3\n");
    put_file(vdj + "/Playlists/SIDELIST.m3u", "/m/a.mp3\n");
    put_file(vdj + "/Playlists/my default.m3u", "/m/a.mp3\n");
    put_file(vdj + "/Playlists/Sub/Deep.m3u", "/m/a.mp3\n");
    // Has to exist before load runs to catch what it logs.
    velmora::test::LogCapture log("velmora.virtualdj_db");

    const ReaderTriple t = vdj::load(vdj);
    EXPECT_EQ(t.tracks.size(), 1u);
    const QList<HistorySet> want{{"VirtualDJ 2026-02-01", {"/m/a.mp3"}},
                                 {"VirtualDJ 2026-11-28", {"/m/b.mp3", "/m/b.mp3", "/m/a.mp3"}}};
    EXPECT_EQ(t.history, want);
    // Sorted on a copy, as the order of the names is not part of what is tested. Capitals sort
    // before small letters, hence "Warm up" ahead of "my default". It appears twice because the
    // list holds the song twice.
    QStringList a = *t.playlists.find(path_key("/m/a.mp3"));
    a.sort();
    EXPECT_EQ(a, QStringList({"Warm up", "Warm up", "my default"}));
    // This song is not in the database; playlists are kept for such paths too.
    EXPECT_EQ(*t.playlists.find(path_key("/m/x.mp3")), QStringList({"Warm up"}));
    EXPECT_TRUE(log.has_line("virtualdj: 1 songs, 2 sets from " + vdj));
}

// A damaged database adds no songs and is logged; the history and the playlists are still read.
TEST_F(VirtualDjHome, DamagedDatabaseAddsNoSongs) {
    // One song is complete before the cut, yet the count below is 0, not 1. read_database throws
    // on this document, and load turns that into a log line and carries on.
    put_file(vdj + "/database.xml", "<VirtualDJ_Database><Song FilePath=\"/m/a.mp3\"/><Song FilePath=\"/m/b.mp3\"><Ta");
    put_file(vdj + "/History/2026-11-28.m3u", "/m/a.mp3\n");
    put_file(vdj + "/Playlists/Warm up.m3u", "/m/b.mp3\n");
    velmora::test::LogCapture log("velmora.virtualdj_db");
    const ReaderTriple t = vdj::load(vdj);
    EXPECT_TRUE(t.tracks.empty());
    EXPECT_EQ(t.history.size(), 1);
    EXPECT_EQ(t.playlists.size(), 1u);
    EXPECT_TRUE(log.contains("virtualdj: reading " + vdj + "/database.xml"));
    EXPECT_TRUE(log.has_line("virtualdj: 0 songs, 1 sets from " + vdj));
}

TEST_F(VirtualDjHome, HomeAndStamp) {
    // A second folder with a database, so that the next check really chooses between two.
    const QString app_support = QDir::homePath() + "/Library/Application Support/VirtualDJ";
    put_file(app_support + "/database.xml", "<VirtualDJ_Database/>");
    EXPECT_EQ(vdj::find_home(nullptr), vdj) << "Documents wins";

    // The steps from here share one store and one home, and each builds on the folders the earlier
    // ones left behind.
    velmora::core::settings::Settings store(QDir::homePath() + "/settings.json");
    const QString chosen = QDir::homePath() + "/chosen";
    store.set("vdj_dir", chosen);
    EXPECT_EQ(vdj::find_home(&store), vdj) << "a chosen folder without a database is passed over";
    put_file(chosen + "/database.xml", "<VirtualDJ_Database/>");
    EXPECT_EQ(vdj::find_home(&store), chosen);

    // Makes a folder named database.xml, which must not pass for the file.
    QDir().mkpath(QDir::homePath() + "/x/database.xml");
    store.set("vdj_dir", QDir::homePath() + "/x");
    EXPECT_EQ(vdj::find_home(&store), vdj) << "database.xml is a folder there";
    // With both standard places gone and the setting still at x, nothing is left to find. The
    // earlier chosen folder still has its database but is no longer named by the setting.
    QDir(vdj).removeRecursively();
    QDir(app_support).removeRecursively();
    EXPECT_FALSE(vdj::find_home(&store));
    EXPECT_TRUE(vdj::databases({}).isEmpty());

    put_file(vdj + "/database.xml", "<VirtualDJ_Database/>");
    ASSERT_EQ(vdj::stamp(vdj).size(), 1) << "no History and no Playlists";
    // Written as b before a, to show that the stamp sorts by name. c.M3U is expected to be missing
    // from it: the ending is matched with its case.
    put_file(vdj + "/Playlists/b.m3u", "x");
    put_file(vdj + "/Playlists/a.m3u", "x");
    put_file(vdj + "/Playlists/c.M3U", "x");
    put_file(vdj + "/History/2026-01-01.m3u", "x");
    QStringList order;
    // The order is part of the result: the database first, then History, then Playlists. A fixed
    // order lets two stamps of an unchanged home compare equal.
    for (const FileStamp &f : vdj::stamp(vdj))
        order << QFileInfo(f.path).fileName();
    EXPECT_EQ(order, QStringList({"database.xml", "2026-01-01.m3u", "a.m3u", "b.m3u"}));
    const Stamp before = vdj::stamp(vdj);
    EXPECT_EQ(vdj::stamp(vdj), before);
    put_file(vdj + "/History/2026-01-02.m3u", "x");
    // A new history file alone must change the stamp, although the database was not touched.
    EXPECT_NE(vdj::stamp(vdj), before);
}

} // namespace
