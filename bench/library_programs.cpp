// The readers of the other DJ programs on generated libraries of 50 000 songs, each next to a bare
// parse of the same file in processor time (the ratio is printed), and the cost of one tick of the
// Serato poll. Each file comes in the benchmark's plain shape and in the shapes of the programs'
// own files: Rekordbox's export with beat grids and cue marks, and with small records; Serato's
// songs with the 29 fields Serato writes; VirtualDJ's songs with cue points, a beat grid and the
// attributes it writes. All of them are written here.
// Run: build/bench/bench_library_programs [--benchmark_filter=REGEX] (the filter picks the rows too)
#include "library/db.h"
#include "library/places.h"
#include "library/rekordbox/rekordbox_xml.h"
#include "library/serato/serato_db.h"
#include "library/virtualdj/virtualdj_db.h"
#include "measure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

using namespace velmora::library;
namespace rb = velmora::library::rekordbox_xml;
namespace se = velmora::library::serato_db;
namespace vdj = velmora::library::virtualdj_db;

namespace {

// The generators number songs from 0 to SONGS - 1 and derive path, title and artist from that
// index alone, so the files of different programs describe the same songs. The playlist keys are
// taken modulo SONGS too and keep naming existing tracks when the count changes.
const int SONGS = velmora::bench::sized(50'000, 1000);
// Made in main and deleted just before it returns, which removes the generated files from the disk
// with it.
QTemporaryDir *g_root = nullptr;
// Filled in by main and the make_ functions, not at start-up: song() reads g_music and
// make_live_session() reads g_serato, so both must be set before any file is generated.
QString g_music, g_sqlite, g_live, g_serato;

// Writes the low bytes of v with the highest first: be(300) gives 00 00 01 2C and be(0, 2) gives
// 00 00. What doesn't fit into the asked number of bytes is dropped.
QByteArray be(quint64 v, int bytes = 4) {
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = char((v >> (8 * (bytes - 1 - i))) & 0xff);
    return b;
}
// A record is a four-letter tag, the payload's length in four bytes, then the payload. Records
// nest by being joined into the payload of another: the text "124.00" under "tbpm" takes 4 + 4 +
// 12 = 20 bytes inside its "otrk". The tag must have at least four characters, as exactly four are
// read.
QByteArray rec(const char *tag, const QByteArray &payload) { return QByteArray(tag, 4) + be(payload.size()) + payload; }
// Two bytes for each UTF-16 unit, high byte first, with no byte order mark and no closing zero, so
// a text's length in bytes is twice its size().
QByteArray utf16(const QString &s) {
    QByteArray b;
    for (QChar c : s) {
        b += char(c.unicode() >> 8);
        b += char(c.unicode() & 0xff);
    }
    return b;
}
// Makes the missing folders first, because QFile creates only the file itself. An existing file is
// truncated, and f closes as the function returns, so a reader called next sees all the bytes.
void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}
// 3000 artist folders share the songs, while the index in the file name keeps each path unique:
// song 3001 is "Artist 1/Song number 3001.mp3". The arg() calls apply to the literal alone, so a
// percent sign in g_music is left as it is.
QString song(int i) { return g_music + QStringLiteral("/Artist %1/Song number %2.mp3").arg(i % 3000).arg(i); }
QByteArray num(qint64 v) { return QByteArray::number(v); }
QByteArray title(int i) { return "Song number " + num(i); }
QByteArray artist(int i) { return "Artist " + num(i % 3000); }
// The slashes are kept and spaces become %20. The path begins with a slash of its own, so none is
// needed after the host.
QByteArray url(int i) { return "file://localhost" + QUrl::toPercentEncoding(song(i), "/"); }

// Only rekordbox() tells Small from Rich; serato() and virtualdj() treat whatever isn't Plain as
// the full record.
enum class Shape { Plain, Rich, Small };

// ----- Rekordbox's export

QByteArray rekordbox(Shape shape) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DJ_PLAYLISTS Version=\"1.0.0\">\n";
    if (shape == Shape::Plain)
        xml += "<COLLECTION>\n";
    else
        xml += "  <PRODUCT Name=\"rekordbox\" Version=\"6.6.2\" Company=\"AlphaTheta\"/>\n  <COLLECTION Entries=\"" +
               num(SONGS) + "\">\n";
    for (int i = 0; i < SONGS; ++i) {
        if (shape == Shape::Plain) {
            xml += "<TRACK TrackID=\"" + num(i) + "\" Name=\"" + title(i) + "\" Artist=\"" + artist(i) +
                   "\" Album=\"Album\" Genre=\"House\" AverageBpm=\"124.00\" Tonality=\"8A\" PlayCount=\"3\""
                   " BitRate=\"320\" Size=\"8400000\" Location=\"" +
                   url(i) + "\"><TEMPO Inizio=\"0.025\" Bpm=\"124.00\" Metro=\"4/4\" Battito=\"1\"/></TRACK>\n";
            continue;
        }
        // The IDs are spread out by a fixed step, and the playlists below repeat the same formula,
        // so change them together. For 50 000 songs the last ID is 100000000 + 49999 * 7919 =
        // 495942081, which still fits an int. The tempo's decimals start at 10 so that they always
        // have two digits: song 95 gets 118 + 11 and 10 + 5, "129.15".
        xml += "    <TRACK TrackID=\"" + num(100000000 + i * 7919) + "\" Name=\"" + title(i) + "\" Artist=\"" +
               artist(i) + "\" Composer=\"\" Album=\"Album " + num(i % 5000) +
               "\" Grouping=\"\" Genre=\"House\" Kind=\"MP3 File\" Size=\"" + num(6000000 + i * 13) +
               "\" TotalTime=\"" + num(180 + i % 240) + "\" DiscNumber=\"0\" TrackNumber=\"" + num(i % 12 + 1) +
               "\" Year=\"2019\" AverageBpm=\"" + num(118 + i % 12) + "." + num(10 + i % 90) +
               "\" DateAdded=\"2022-04-09\" BitRate=\"320\" SampleRate=\"44100\" Comments=\"Tracks by www.example."
               "com\" PlayCount=\"" +
               num(i % 9) + "\" Rating=\"0\" Location=\"" + url(i) + "\" Remixer=\"\" Tonality=\"" +
               (i % 2 ? "Fm" : "8A") + "\" Label=\"Label " + num(i % 400) + "\" Mix=\"Original Mix\"";
        // Same attributes as the rich record but no child elements, so the two rows differ by the
        // cost of the grids and cues.
        if (shape == Shape::Small) {
            xml += "/>\n";
            continue;
        }
        xml += ">\n";
        // One to six tempo marks a song, 48 seconds apart, with the beat number running round from
        // 1 to 4: a song with i % 6 = 5 gets 1, 2, 3, 4, 1, 2.
        for (int t = 0; t <= i % 6; ++t)
            xml += "      <TEMPO Inizio=\"" + num(t * 48) + ".026\" Bpm=\"124.00\" Metro=\"4/4\" Battito=\"" +
                   num(t % 4 + 1) + "\"/>\n";
        xml += "      <POSITION_MARK Name=\"\" Type=\"0\" Start=\"0.025\" Num=\"-1\"/>\n";
        // Four numbered marks, 0 to 3, follow the unnumbered one and carry a colour; they start at
        // 0.025, 31.025, 62.025 and 93.025.
        for (int c = 0; c < 4; ++c)
            xml += "      <POSITION_MARK Name=\"\" Type=\"0\" Start=\"" + num(31 * c) + ".025\" Num=\"" + num(c) +
                   "\" Red=\"40\" Green=\"226\" Blue=\"20\"/>\n";
        xml += "    </TRACK>\n";
    }
    xml += shape == Shape::Plain ? "</COLLECTION>\n" : "  </COLLECTION>\n";
    // The plain shape ends here with an empty root, so its row measures songs without playlists.
    if (shape == Shape::Plain) {
        xml += "<PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\"/></PLAYLISTS></DJ_PLAYLISTS>\n";
        return xml;
    }
    // Playlists of 200 songs by their ID, and a history folder of sets of 30.
    xml += "  <PLAYLISTS>\n    <NODE Type=\"0\" Name=\"ROOT\" Count=\"21\">\n";
    // These twenty lists and the HISTORY folder after them make up the 21 of ROOT's Count; a
    // change of this bound has to change that number too.
    for (int p = 0; p < 20; ++p) {
        xml += "      <NODE Name=\"List " + num(p) + "\" Type=\"1\" KeyType=\"0\" Entries=\"200\">\n";
        for (int k = 0; k < 200; ++k)
            xml += "        <TRACK Key=\"" + num(100000000 + ((p * 997 + k * 131) % SONGS) * 7919) + "\"/>\n";
        xml += "      </NODE>\n";
    }
    xml += "      <NODE Type=\"0\" Name=\"HISTORY\" Count=\"10\">\n";
    // The name is built so that the ten sets stay distinct: h from 0 to 8 gives days 10 to 18 of
    // the first month, and h = 9 moves on to day 10 of the second.
    for (int h = 0; h < 10; ++h) {
        xml += "        <NODE Name=\"HISTORY 2024-0" + num(h / 9 + 1) + "-1" + num(h % 9) +
               "\" Type=\"1\" KeyType=\"0\" Entries=\"30\">\n";
        for (int k = 0; k < 30; ++k)
            xml += "          <TRACK Key=\"" + num(100000000 + ((h * 4001 + k * 17) % SONGS) * 7919) + "\"/>\n";
        xml += "        </NODE>\n";
    }
    xml += "      </NODE>\n    </NODE>\n  </PLAYLISTS>\n</DJ_PLAYLISTS>\n";
    return xml;
}

// ----- Serato's database V2

QByteArray serato(Shape shape) {
    QByteArray v2 = rec("vrsn", utf16("2.0/Serato Scratch LIVE Database"));
    for (int i = 0; i < SONGS; ++i) {
        // The path goes in without its leading slash, in the same form as portable_id in
        // make_sqlite().
        const QString p = song(i).mid(1);
        if (shape == Shape::Plain) {
            v2 += rec("otrk", rec("ttyp", utf16("mp3")) + rec("pfil", utf16(p)) +
                                  rec("tsng", utf16(QString::fromUtf8(title(i)))) +
                                  rec("tart", utf16(QString::fromUtf8(artist(i)))) + rec("talb", utf16("Album")) +
                                  rec("tgen", utf16("House")) + rec("tbpm", utf16("124.00")) +
                                  rec("tkey", utf16("8A")) + rec("tbit", utf16("320.0kbps")) +
                                  rec("ufsb", be(8400000)) + rec("bmis", QByteArray(1, '\0')));
            continue;
        }
        // Flags are records with a payload of one byte; these two are shared by all the flag
        // fields below.
        const QByteArray no(1, '\0'), yes(1, '\x01');
        // The row in make_rows() is named after the 29 fields written here, so adding or dropping
        // one means renaming it. This isn't the plain record with more added: "tbit" and "ufsb"
        // appear only in the plain one.
        v2 += rec("otrk", rec("ttyp", utf16("mp3")) + rec("pfil", utf16(p)) +
                              rec("tsng", utf16(QString::fromUtf8(title(i)))) +
                              rec("tart", utf16(QString::fromUtf8(artist(i)))) +
                              rec("talb", utf16(QStringLiteral("Album %1").arg(i % 5000))) +
                              rec("tgen", utf16("Groovy MonkeyStep; Old Sounding Dubstep")) +
                              rec("tbpm", utf16(QStringLiteral("%1.%2").arg(118 + i % 12).arg(10 + i % 90))) +
                              rec("tgrp", utf16(" ")) + rec("tlbl", utf16(QStringLiteral("Label %1").arg(i % 400))) +
                              rec("ttyr", utf16("2012")) + rec("tadd", utf16(QString::number(1747147273 + i))) +
                              rec("tkey", utf16(i % 2 ? "4A" : "Fm")) + rec("uadd", be(1747147273 + i)) +
                              rec("ulbl", be(10092441)) + rec("utme", be(1747137257)) + rec("utpc", be(5)) +
                              rec("sbav", be(0, 2)) + rec("bhrt", yes) + rec("bmis", no) + rec("bply", no) +
                              rec("blop", no) + rec("bitu", no) + rec("bovc", yes) + rec("bcrt", no) + rec("biro", no) +
                              rec("bwlb", no) + rec("bwll", no) + rec("bbgl", no) + rec("bstm", no));
    }
    return v2;
}

// ----- VirtualDJ's database

QByteArray virtualdj(Shape shape) {
    QByteArray vd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualDJ_Database Version=\"" +
                    QByteArray(shape == Shape::Plain ? "2024" : "8.2") + "\">\n";
    for (int i = 0; i < SONGS; ++i) {
        // Spaces stay as they are here, unlike in url(), which writes them as %20.
        const QByteArray path = song(i).toUtf8().toPercentEncoding("/ ");
        if (shape == Shape::Plain) {
            vd += "<Song FilePath=\"" + path + "\" FileSize=\"8400000\"><Tags Author=\"" + artist(i) + "\" Title=\"" +
                  title(i) +
                  "\" Album=\"Album\" Genre=\"House\" Bpm=\"0.483871\" Key=\"Am\"/><Infos PlayCount=\"3\""
                  " Bitrate=\"320\"/><Scan Bpm=\"0.483871\" Key=\"Am\"/></Song>\n";
            continue;
        }
        // The tempo's last four digits run from 1000 to 9999, so the number keeps its width: song
        // 871 gets 0.481871.
        vd += " <Song FilePath=\"" + path + "\" FileSize=\"" + num(6000000 + i * 13) +
              "\" Flag=\"1\">\n  <Tags Author=\"" + artist(i) + "\" Title=\"" + title(i) +
              "\" Genre=\"House\" Album=\"Album " + num(i % 5000) + "\" Composer=\"\" Year=\"2019\" TrackNumber=\"" +
              num(i % 12 + 1) + "\" Bpm=\"0.48" + num(1000 + i % 9000) + "\" Key=\"" + (i % 2 ? "Am" : "8A") +
              "\" Flag=\"1\" />\n  <Infos SongLength=\"372.56\" FirstSeen=\"1650000000\" FirstPlay=\"1650000100\""
              " LastPlay=\"1700000000\" PlayCount=\"" +
              num(i % 9) +
              "\" Bitrate=\"320\" Cover=\"1\" />\n  <Comment>Original Mix</Comment>\n"
              "  <Scan Version=\"801\" Bpm=\"0.483871\" AltBpm=\"0.967742\" Volume=\"0.93\" Key=\"Am\""
              " Flag=\"32768\" />\n  <Poi Pos=\"0.025\" Type=\"beatgrid\" Bpm=\"0.483871\" />\n";
        // Cues are numbered from 1 here, while those in rekordbox() start at 0.
        for (int c = 1; c <= 4; ++c)
            vd += "  <Poi Name=\"Cue " + num(c) + "\" Pos=\"" + num(31 * c) + ".025\" Num=\"" + num(c) +
                  "\" Type=\"cue\" />\n";
        vd += "  <Poi Type=\"automix\" Point=\"realStart\" Pos=\"0.5\" />\n"
              "  <Poi Type=\"automix\" Point=\"realEnd\" Pos=\"370\" />\n </Song>\n";
    }
    return vd + "</VirtualDJ_Database>\n";
}

// The file goes below the folder that main sets as HOME, since on_air() is given only the _Serato_
// folder and not this path.
void make_sqlite() {
    g_sqlite = g_root->filePath("home/Library/Application Support/Serato/Library/master.sqlite");
    QDir().mkpath(QFileInfo(g_sqlite).path());
    Db db(g_sqlite);
    // SQLite keeps a collation with the connection, not in the file, so this registration serves
    // only the statements run through db.
    for (const char *name : se::COLLATIONS)
        db.add_ordinal_collation(name);
    // This has to come before the transaction: SQLite can't switch to WAL inside one. The mode is
    // stored in the file and holds for later connections.
    db.exec("PRAGMA journal_mode=WAL");
    // The single location gets ID 2, which both inserts below write as a constant. The container
    // tables are created but stay empty.
    db.exec("CREATE TABLE location (id INTEGER PRIMARY KEY, uuid BLOB); INSERT INTO location VALUES (2, x'01');"
            "CREATE TABLE asset (id INTEGER PRIMARY KEY, location_id INTEGER, portable_id TEXT, name TEXT, artist TEXT,"
            " album TEXT, genre TEXT, bpm REAL, key TEXT, file_bit_rate REAL, file_size INTEGER, dj_play_count "
            "INTEGER);"
            "CREATE TABLE container (id INTEGER PRIMARY KEY, name TEXT, type INTEGER);"
            "CREATE TABLE location_container (id INTEGER PRIMARY KEY, container_id INTEGER);"
            "CREATE TABLE container_asset (id INTEGER PRIMARY KEY, location_container_id INTEGER, asset_id INTEGER);"
            "CREATE TABLE history_session (id INTEGER PRIMARY KEY, end_time INTEGER);"
            "CREATE TABLE history_entry (id INTEGER PRIMARY KEY, session_id INTEGER, deck INTEGER, start_time INTEGER,"
            " end_time INTEGER, played INTEGER, location_id INTEGER, portable_id TEXT);"
            "INSERT INTO history_session VALUES (1, -1);");
    // One transaction spans both loops; otherwise SQLite would commit each of the inserts on its
    // own, which is far slower. The transaction and the statements are declared after db and so
    // are destroyed before the connection closes.
    Transaction tx(db);
    Statement ins(db.handle(),
                  "INSERT INTO asset VALUES (?, 2, ?, ?, ?, 'Album', 'House', 124.0, '8A', 320000, 8400000, 3)");
    Statement entry(db.handle(),
                    "INSERT INTO history_entry (session_id, deck, start_time, end_time, played, location_id,"
                    " portable_id) VALUES (1, ?, ?, ?, 1, 2, ?)");
    for (int i = 0; i < SONGS; ++i) {
        ins.bind(1, i + 1).bind(2, song(i).mid(1)).bind(3, QStringLiteral("Song number %1").arg(i));
        ins.bind(4, QStringLiteral("Artist %1").arg(i % 3000));
        ins.run();
    }
    // Plays alternate between decks 1 and 2, each starting 200 after the one before and ending 190
    // after its start: the first runs from 1000 to 1190. The last two keep an end of 0, which
    // leaves one such entry on each deck.
    for (int i = 0; i < 200; ++i) {
        entry.bind(1, 1 + i % 2).bind(2, 1000 + qint64(i) * 200).bind(3, i < 198 ? 1190 + qint64(i) * 200 : qint64(0));
        entry.bind(4, song(i).mid(1));
        entry.run();
    }
    tx.commit();
}

void make_live_session() {
    QByteArray live;
    for (int i = 0; i < 200; ++i) {
        // Inside "adat" a field has a number in place of a letter tag: four bytes of number, four
        // of length, then the value. The path keeps its leading slash here, unlike in the
        // database.
        QByteArray adat = be(2) + be(utf16(song(i)).size()) + utf16(song(i)) + be(28) + be(4) + be(1000 + i * 200) +
                          be(31) + be(4) + be(1 + i % 2);
        live += rec("oent", rec("adat", adat));
        // All but the last two songs are written a second time with field 29 added, which makes
        // 200 + 198 = 398 entries, the number main prints.
        if (i < 198)
            live += rec("oent", rec("adat", adat + be(29) + be(4) + be(1190 + i * 200)));
    }
    g_live = g_serato + "/History/Sessions/1.session";
    write(g_live, live);
}

// ----- the bare parses

QByteArray read_file(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
void bare_xml(const QString &path) {
    // pugixml parses in place: it writes into this buffer and its nodes point into it. The bytes
    // must therefore be modifiable and outlive doc, which the order of the declarations ensures.
    QByteArray bytes = read_file(path);
    pugi::xml_document doc;
    doc.load_buffer_inplace(bytes.data(), std::size_t(bytes.size()));
    benchmark::DoNotOptimize(doc.first_child());
}
void bare_records(const QString &dir) {
    const QByteArray bytes = se::read_all(dir + "/database V2");
    // Both levels are walked, the records and the fields inside them, but no text is decoded and
    // no song built, so the ratio shows what the reader adds to that.
    se::Records top(bytes);
    while (const auto r = top.next()) {
        se::Records inner(r->payload);
        while (inner.next()) {
        }
    }
}
void bare_select(const QString &path) {
    auto db = se::open_sql(path);
    Statement q(db->handle(),
                "SELECT id, location_id, portable_id, name, artist, album, genre, bpm, key, file_bit_rate,"
                " file_size, dj_play_count FROM asset");
    // Stepping makes SQLite go through every row, while only one column is fetched as text.
    while (q.step())
        benchmark::DoNotOptimize(q.text(2));
}

// The least processor time of a few runs: on a shared machine the others' turns only add.
template <typename F> double best_cpu_ms(F &&fn) {
    // Starts above any real time so that the first run replaces it: runs of 12, 9 and 10 ms give
    // 9. A slow first run with cold caches drops out in the same way.
    double ms = 1e18;
    for (int i = 0; i < velmora::bench::times(5); ++i) {
        const auto a = velmora::bench::cpu_now();
        fn();
        ms = std::min(ms, std::chrono::duration<double, std::milli>(velmora::bench::cpu_now() - a).count());
    }
    return ms;
}

// make writes the file that load and bare then both read, so it must run before them. load is the
// reader being measured and bare the yardstick.
struct Row {
    std::string name; // also the benchmark's
    std::string what;
    std::function<void()> make, load, bare;
};

// Only describes the work; no file is written until main calls a row's make. The lambdas hold
// their path and shape by value, because the tables and loop variables here are gone by the time
// they run.
std::vector<Row> make_rows() {
    std::vector<Row> rows;
    const struct {
        const char *id, *what;
        Shape shape;
    } xml_shapes[] = {{"plain", "the benchmark's plain file", Shape::Plain},
                      {"grids_and_cues", "beat grids and cue marks", Shape::Rich},
                      {"small_records", "small records", Shape::Small}};
    for (const auto &s : xml_shapes) {
        const QString path = g_root->filePath(QStringLiteral("rekordbox_%1.xml").arg(s.id));
        rows.push_back({std::string("rekordbox_xml/") + s.id, std::string("Rekordbox XML, ") + s.what,
                        [path, shape = s.shape] { write(path, rekordbox(shape)); }, [path] { rb::load(path, false); },
                        [path] { bare_xml(path); }});
    }
    const struct {
        const char *id, *what;
        Shape shape;
    } serato_shapes[] = {{"plain", "the benchmark's plain file", Shape::Plain},
                         {"29_fields", "29 fields a song", Shape::Rich}};
    for (const auto &s : serato_shapes) {
        // Each shape has its own parent folder, so the rows don't overwrite each other. The reader
        // takes the folder, while the writer and the bare walk add the file name.
        const QString dir = g_root->filePath(QStringLiteral("serato_%1/_Serato_").arg(s.id));
        rows.push_back({std::string("serato_db/database_v2_") + s.id, std::string("Serato database V2, ") + s.what,
                        [dir, shape = s.shape] { write(dir + "/database V2", serato(shape)); },
                        [dir] { se::read_database(dir); }, [dir] { bare_records(dir); }});
    }
    const struct {
        const char *id, *what;
        Shape shape;
    } vdj_shapes[] = {{"plain", "the benchmark's plain file", Shape::Plain},
                      {"cues_and_grid", "cue points and beat grid", Shape::Rich}};
    for (const auto &s : vdj_shapes) {
        const QString path = g_root->filePath(QStringLiteral("virtualdj_%1/database.xml").arg(s.id));
        rows.push_back({std::string("virtualdj_db/read_database_") + s.id,
                        std::string("VirtualDJ database.xml, ") + s.what,
                        [path, shape = s.shape] { write(path, virtualdj(shape)); },
                        [path] { vdj::read_database(path); }, [path] { bare_xml(path); }});
    }
    // Nothing to make: main has already built this file, which the poll needs as well.
    rows.push_back({"serato_db/load_sqlite", "Serato 5 master.sqlite", [] {}, [] { se::load_sqlite(g_sqlite); },
                    [] { bare_select(g_sqlite); }});
    return rows;
}

// Reads the flag without taking it out of argv, so the benchmark library still finds it later.
// Without the flag "." is returned, which matches any name that isn't empty.
std::string filter_of(int argc, char **argv) {
    static const std::string FLAG = "--benchmark_filter=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], FLAG.c_str(), FLAG.size()) == 0)
            return argv[i] + FLAG.size();
    return ".";
}

} // namespace

int main(int argc, char **argv) {
    // Memory freed stays with the process: every run after the first finds its pages in place, and
    // the times compare the work, not how busy the system is handing out pages.
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
    QCoreApplication app(argc, argv);
    g_root = new QTemporaryDir;
    // Must come before the first call into the library, so that a lookup by home folder lands in
    // the temporary one and not in the user's own.
    qputenv("HOME", QFile::encodeName(g_root->filePath("home")));
    g_music = g_root->filePath("home/Music");
    g_serato = g_root->filePath("home/Music/_Serato_");
    write(g_serato + "/database V2", serato(Shape::Plain));
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*.info=false"));
    make_sqlite();
    make_live_session();

    const std::regex filter(filter_of(argc, argv));
    const std::vector<Row> rows = make_rows();
    std::printf("Each reader against the bare parse of its file (XML: pugixml's parse of the file read whole;\n"
                "Serato: the file read and its records walked; Serato 5: a SELECT of the song rows), %d songs,\n"
                "least processor time of 5 runs:\n",
                SONGS);
    for (const Row &r : rows) {
        // A match anywhere in the name is enough, so "serato" keeps all the serato_db rows. A row
        // left out costs nothing: its file isn't generated and its benchmark isn't registered.
        if (!std::regex_search(r.name, filter))
            continue;
        r.make();
        // The reader is timed first, then the bare parse, both on the file just made. A load of 30
        // ms over a bare parse of 10 ms prints a ratio of 3.00.
        const double load = best_cpu_ms(r.load), bare = best_cpu_ms(r.bare);
        std::printf("  %-48s load %6.1f ms, bare %6.1f ms, ratio %5.2f\n", r.what.c_str(), load, bare, load / bare);
        // The function is copied into the benchmark, which runs only after this loop has ended.
        // The fixed three iterations keep the library from choosing a count of its own for these
        // long loads.
        benchmark::RegisterBenchmark(r.name.c_str(),
                                     [fn = r.load](benchmark::State &s) {
                                         for (auto _ : s)
                                             fn();
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    if (std::regex_search(std::string("serato_poll"), filter))
        std::printf(
            "Serato poll tick: on_air from master.sqlite %.2f ms; from a live session file of 398 entries %.2f ms\n",
            best_cpu_ms([] { se::on_air({g_serato}); }), best_cpu_ms([] { se::loaded_now(g_live); }));
    // Empties printf's buffer so that the table comes out ahead of the benchmark library's report.
    std::fflush(stdout);

    // The ticks have no fixed count, so the library repeats them until the time is steady enough
    // to report. They are registered whatever the filter says; the library applies it when it runs
    // them.
    benchmark::RegisterBenchmark("serato_poll/tick_database", [](benchmark::State &s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(se::on_air({g_serato}));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("serato_poll/tick_session_file", [](benchmark::State &s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(se::loaded_now(g_live));
    })->Unit(benchmark::kMillisecond);
    // Comes after the registrations and after filter_of(), because Initialize removes the flags it
    // knows from argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Last, as the registered benchmarks read the files in this folder until they have finished.
    delete g_root;
    return 0;
}
