// Rekordbox's collection export: locations, the collection, playlists and history sets, damage
// and entities, and the search for the export.
#include "core/settings.h"
#include "library/rekordbox/rekordbox_xml.h"
#include "text/keys.h"
#include "log_capture.h"
#include "qt_print.h"
#include "test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace velmora::library;
namespace rb = velmora::library::rekordbox_xml;

namespace {

// Writes one file for a test, making its folder first. A positive mtime sets the file's times to
// that whole second, so a test decides which export counts as newest; 0 leaves the time of
// writing. The ASSERT lines need a void function and leave only this helper when they fail, not
// the calling test.
void write_file(const QString &path, const QByteArray &bytes, double mtime = 0) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing comes before the stamping: bytes still buffered in the QFile would otherwise be
    // written later and move the modification time again.
    f.close();
    if (mtime > 0) {
        timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = time_t(mtime);
        // The nanoseconds must be filled in too, since utimensat refuses values out of range.
        ts[0].tv_nsec = ts[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, 0), 0);
    }
}

// Looks a song up through path_key, the form the playlists table is searched by as well. The
// result is null when the reader kept no such song.
const SongEntry *at(const ReaderTriple &t, const QString &path) { return t.tracks.find(path_key(path)); }

TEST(RekordboxXml, LocationsByPlatform) {
    const struct {
        const char *loc;
        // The mac answer belongs to a second argument of false, win to true. In the table, %25
        // becomes a percent sign while "+" and the malformed %zz stay as written, and a byte that
        // is not valid UTF-8 becomes U+FFFD. A server path is a Windows path only in the form with
        // five slashes.
        std::optional<QString> mac, win;
    } cases[] = {
        {"file://localhost/C:/Users/x/a%20b.mp3", std::nullopt, "C:\\Users\\x\\a b.mp3"},
        {"file://localhost/Users/x/a%20b.mp3", "/Users/x/a b.mp3", std::nullopt},
        {"FILE://LOCALHOST/Users/x/a.mp3", "/Users/x/a.mp3", std::nullopt},
        {"file://server/share/a.mp3", "/server/share/a.mp3", std::nullopt},
        {"file:////server/share/a.mp3", "/server/share/a.mp3", std::nullopt},
        {"file://///server/share/a.mp3", "/server/share/a.mp3", "\\\\server\\share\\a.mp3"},
        {"/Music/a.mp3", "/Music/a.mp3", std::nullopt},
        {"file:///Music/%D7%A9.mp3", QStringLiteral("/Music/ש.mp3"), std::nullopt},
        {"file:///Music/%FF.mp3", QStringLiteral("/Music/\uFFFD.mp3"), std::nullopt},
        {"file:///Music/100%25+%zz.mp3", "/Music/100%+%zz.mp3", std::nullopt},
        {"file://localhost/C:/a/./b/../c.mp3", std::nullopt, "C:\\a\\c.mp3"},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.loc);
        EXPECT_EQ(rb::location_to_path(QString::fromUtf8(c.loc), false), c.mac);
        EXPECT_EQ(rb::location_to_path(QString::fromUtf8(c.loc), true), c.win);
    }
}

// The real export in the samples (made on Windows): read with Windows' rules it gives its six
// songs; on this computer's rules none, since every location names a drive.
TEST(RekordboxXml, RealExport) {
    VELMORA_NEEDS_SAMPLES("rekordbox");
    const QString path = velmora::test::samples_dir() + "/rekordbox/database.xml";
    const ReaderTriple win = rb::load(path, true);
    ASSERT_EQ(win.tracks.size(), 6u);
    const SongEntry *one = at(win, "C:\\Music\\PioneerDJ\\Demo Tracks\\Demo Track 1.mp3");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title, "Demo Track 1");
    EXPECT_EQ(one->artist, "Loopmasters");
    EXPECT_EQ(one->bpm, 128.0);
    EXPECT_EQ(one->bitrate, 320);
    EXPECT_EQ(one->size, 6899624);
    EXPECT_FALSE(one->key.isEmpty());
    EXPECT_TRUE(one->in_rekordbox);
    // The reader marks its songs as Rekordbox's alone and leaves the other programs' flags unset.
    EXPECT_FALSE(one->in_serato || one->in_traktor || one->in_virtualdj);
    const SongEntry *horn = at(win, "C:\\Music\\PioneerDJ\\Sampler\\OSC_SAMPLER\\PRESET ONESHOT\\HORN.wav");
    ASSERT_TRUE(horn);
    EXPECT_EQ(horn->bitrate, 2116);
    EXPECT_EQ(horn->bpm, 0.0);
    EXPECT_TRUE(win.playlists.empty()) << "its only playlist is empty";
    EXPECT_TRUE(win.history.isEmpty());

    // An export without one usable location is not an error: the result is empty and no XmlError
    // is thrown.
    EXPECT_TRUE(rb::load(path, false).tracks.empty());
}

// One small export holds the edge cases together. TrackID 1 comes twice, 3 is on a drive letter,
// 99 is not in the collection, and one song has no id, so it counts as a song though no playlist
// can name it by key. KeyType 0 refers to songs by TrackID, KeyType 1 by location.
TEST(RekordboxXml, CollectionPlaylistsAndHistory) {
    QTemporaryDir dir;
    const QString path = dir.filePath("export.xml");
    write_file(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<DJ_PLAYLISTS Version="1.0.0">
  <COLLECTION>
    <TRACK TrackID="1" Name="  Old A " Location="file://localhost/m/a.mp3" PlayCount="1"/>
    <TRACK TrackID="2" Name="B" Artist="Bee" AverageBpm="127.996" PlayCount="2.9" BitRate="5000" Size="1000"
           Tonality="8A" Location="file://localhost/m/b.mp3"/>
    <TRACK TrackID="1" Name="A" Location="file://localhost/m/a.mp3" BitRate="4999" AverageBpm="x"/>
    <TRACK TrackID="3" Name="Windows" Location="file://localhost/D:/w.mp3"/>
    <TRACK TrackID="" Name="No id" Location="file://localhost/m/c.mp3"/>
  </COLLECTION>
  <PLAYLISTS>
    <NODE Type="0" Name="ROOT">
      <NODE Type="1" Name="Peak" KeyType="0">
        <TRACK Key="1"/><TRACK Key="2"/><TRACK Key="1"/><TRACK Key="3"/><TRACK Key="99"/>
      </NODE>
      <NODE Name="Peak" KeyType="1">
        <TRACK Key="file://localhost/m/b.mp3"/><TRACK Key="file://localhost/m/elsewhere.mp3"/>
      </NODE>
      <NODE Type="1" Name="" KeyType="0"><TRACK Key="2"/></NODE>
      <NODE Type="1" Name="HISTORY" KeyType="0"><TRACK Key="2"/></NODE>
      <NODE Type="0" Name="  History ">
        <NODE Type="1" Name="2026-11-28" KeyType="0"><TRACK Key="2"/><TRACK Key="1"/></NODE>
        <NODE Type="0" Name="Older">
          <NODE Type="1" Name="2026-10-01" KeyType="0"><TRACK Key="1"/></NODE>
          <NODE Type="1" Name="Lost" KeyType="0"><TRACK Key="99"/></NODE>
        </NODE>
      </NODE>
    </NODE>
  </PLAYLISTS>
</DJ_PLAYLISTS>)");
    // The capture has to exist before the load, whose summary line is checked at the end.
    velmora::test::LogCapture log("velmora.rekordbox_xml");
    const ReaderTriple t = rb::load(path, false);

    ASSERT_EQ(t.tracks.size(), 3u) << "the drive-letter entry is left out, the repeated file counted once";
    const SongEntry *a = at(t, "/m/a.mp3");
    EXPECT_EQ(a->title, "A") << "the later entry wins";
    EXPECT_EQ(a->bitrate, 4999);
    EXPECT_EQ(a->bpm, 0.0);
    // The later entry replaces the earlier one whole instead of being merged with it: the
    // PlayCount of 1 stood only in the first.
    EXPECT_EQ(a->playcount, 0);
    const SongEntry *b = at(t, "/m/b.mp3");
    // The tempo is rounded, 127.996 to 128, while the play count below is cut off, 2.9 to 2.
    EXPECT_EQ(b->bpm, 128.0);
    EXPECT_EQ(b->playcount, 2);
    // A bit rate of 5000 is taken as unknown and stored as 0, while the 4999 of the other song is
    // kept: the limit lies between them.
    EXPECT_EQ(b->bitrate, 0);
    EXPECT_EQ(b->size, 1000);
    EXPECT_EQ(b->key, velmora::text::keys::normalize_key_text("8A"));

    // A path in no playlist has no list at all, so the null is turned into an empty list and a
    // failed comparison prints both sides instead of crashing.
    const auto names = [&](const QString &p) {
        const QStringList *n = t.playlists.find(path_key(p));
        return n ? *n : QStringList();
    };
    EXPECT_EQ(names("/m/a.mp3"), QStringList({"Peak", "Peak"})) << "a repeat in one playlist counts twice";
    // The playlist with an empty name also holds this song but adds nothing, and neither does the
    // history set.
    EXPECT_EQ(names("/m/b.mp3"), QStringList({"Peak", "Peak", "HISTORY"}))
        << "both playlists named Peak add it; a playlist named HISTORY outside a history folder is ordinary";
    EXPECT_EQ(names("/m/elsewhere.mp3"), QStringList({"Peak"})) << "a location the collection lacks still counts";

    // The folder is recognised as history despite its spaces and different case, and its
    // sub-folders are searched too. Songs keep the order of their keys, 2 then 1 giving b then a.
    // The set "Lost" is dropped because its only key, 99, leads to no song.
    const QList<HistorySet> want{{"2026-11-28", {"/m/b.mp3", "/m/a.mp3"}}, {"2026-10-01", {"/m/a.mp3"}}};
    EXPECT_EQ(t.history, want);
    // The second count is of different paths in playlists, not of entries: a, b and elsewhere make
    // 3, though a and b are listed several times.
    EXPECT_TRUE(log.has_line("Rekordbox XML export.xml: 3 songs, 3 in playlists, 2 history sets"));
}

// The export found automatically may come from anywhere in Downloads: a document type with
// entities is never expanded, neither an entity bomb nor an entity that names a file.
TEST(RekordboxXml, DamageAndEntities) {
    QTemporaryDir dir;
    // The file really exists and can be read, so an expanded external entity would show its text
    // in the title.
    const QString secret = dir.filePath("secret.txt");
    write_file(secret, "PRIVATE");
    const struct {
        const char *name;
        QByteArray xml;
        // True for documents the reader must refuse whole, false for those it must load with the
        // entity left unexpanded.
        bool throws;
    } cases[] = {
        {"cut short", "<DJ_PLAYLISTS><COLLECTION><TRACK Location=\"file:///m/a.mp3\"/><TRACK Loc", true},
        {"not xml", "Rekordbox", true},
        {"entity bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
         "<DJ_PLAYLISTS><COLLECTION><TRACK Name=\"&f;&f;&f;&f;&f;&f;&f;&f;\" Location=\"file:///m/a.mp3\"/>"
         "</COLLECTION></DJ_PLAYLISTS>",
         false},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file://" + QFile::encodeName(secret) +
             "\">]><DJ_PLAYLISTS><COLLECTION><TRACK Name=\"&x;\" Artist=\"&amp;\" Location=\"file:///m/a.mp3\"/>"
             "</COLLECTION></DJ_PLAYLISTS>",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("e.xml");
        // Every case reuses one path; opening with WriteOnly empties the file, so nothing of a
        // longer document before it remains.
        write_file(path, c.xml);
        if (c.throws) {
            // The first song of the cut document is complete, yet nothing is returned for it:
            // damage never yields half a collection.
            EXPECT_THROW(rb::load(path, false), rb::XmlError);
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        const ReaderTriple t = rb::load(path, false);
        EXPECT_LT(clock.elapsed(), 20000) << "a generous bound: expanded entities take minutes";
        ASSERT_EQ(t.tracks.size(), 1u);
        const SongEntry &track = t.tracks.begin()->second;
        // Expanded, a is 10 characters and each further letter ten times more, so f is 1,000,000
        // and the title's eight references make 8,000,000.
        EXPECT_LT(track.title.size(), 100) << "no entity was expanded";
        EXPECT_FALSE(track.title.contains("PRIVATE"));
    }
    // A file that is not there raises the same error type as a damaged one.
    EXPECT_THROW(rb::load(dir.filePath("missing.xml"), false), rb::XmlError);
}

TEST(RekordboxXml, FindingTheExport) {
    velmora::test::TempHome home;
    const QString h = QDir::homePath();
    auto export_of = [](int size, int mark_at = 0) {
        QByteArray b(mark_at, ' ');
        b += "<DJ_PLAYLISTS";
        b += QByteArray(std::max<qsizetype>(0, size - b.size()), ' ');
        return b;
    };
    EXPECT_FALSE(rb::find_xml(nullptr)) << "no search folder at all";

    // At 200 bytes this is just too small; the 201 bytes of one.xml below are enough. The other
    // decoys are stamped 9000, later than each valid export, so one wrongly accepted would also
    // win the later searches.
    write_file(h + "/Downloads/small.xml", export_of(200), 1000);
    write_file(h + "/Downloads/late mark.xml", export_of(700, 590), 9000);
    write_file(h + "/Downloads/.hidden.xml", export_of(300), 9000);
    write_file(h + "/Downloads/upper.XML", export_of(300), 9000);
    // The length is given because the text contains zero bytes, at the first of which a plain
    // string would end.
    write_file(h + "/Downloads/utf16.xml", QByteArray("<\0D\0J\0", 6) + QByteArray(300, ' '), 9000);
    write_file(h + "/Downloads/Some folder/Deeper/deep.xml", export_of(300), 9000);
    EXPECT_FALSE(rb::find_xml(nullptr)) << "too small, mark too late, hidden, upper case, UTF-16, too deep";

    write_file(h + "/Downloads/Some folder/one.xml", export_of(201), 2000);
    EXPECT_EQ(rb::find_xml(nullptr), h + "/Downloads/Some folder/one.xml");
    write_file(h + "/Desktop/newer.xml", export_of(400), 3000);
    EXPECT_EQ(rb::find_xml(nullptr), h + "/Desktop/newer.xml") << "the one modified last";

    velmora::core::settings::Settings store(h + "/settings.json");
    // Neither its extension, its 4 bytes nor its content would pass the search, so it can only be
    // found through the setting.
    write_file(h + "/chosen.txt", "tiny");
    store.set("rb_xml", h + "/chosen.txt");
    EXPECT_EQ(rb::find_xml(&store), h + "/chosen.txt") << "the DJ's choice is not tested for the mark";
    store.set("rb_xml", "~/chosen.txt");
    EXPECT_EQ(rb::find_xml(&store), h + "/Desktop/newer.xml") << "no ~ expansion; a missing choice searches";
    // Falling back to the search leaves the stored choice as it was.
    EXPECT_EQ(store.get("rb_xml").to_string(), "~/chosen.txt");

    EXPECT_TRUE(rb::is_rekordbox_xml(h + "/Desktop/newer.xml"));
    // A folder or a missing file gets a plain false, not an exception.
    EXPECT_FALSE(rb::is_rekordbox_xml(h + "/Downloads"));
    EXPECT_FALSE(rb::is_rekordbox_xml(h + "/nothing.xml"));
}

} // namespace
