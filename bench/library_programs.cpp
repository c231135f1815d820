// The readers of the other DJ programs on generated libraries of 50 000 songs, each next to a bare
// parse of the same file (the ratio is printed), and the cost of one tick of the Serato poll.
// Run: build/bench/bench_library_programs
#include "library/db.h"
#include "library/places.h"
#include "library/rekordbox/rekordbox_xml.h"
#include "library/serato/serato_db.h"
#include "library/virtualdj/virtualdj_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace velmora::library;
namespace rb = velmora::library::rekordbox_xml;
namespace se = velmora::library::serato_db;
namespace vdj = velmora::library::virtualdj_db;

namespace {

constexpr int SONGS = 50'000;
QTemporaryDir *g_root = nullptr;
QString g_music, g_rekordbox, g_serato, g_vdj, g_sqlite, g_live;

QByteArray be32(quint64 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xff);
    return b;
}
QByteArray rec(const char *tag, const QByteArray &payload) {
    return QByteArray(tag, 4) + be32(payload.size()) + payload;
}
QByteArray utf16(const QString &s) {
    QByteArray b;
    for (QChar c : s) {
        b += char(c.unicode() >> 8);
        b += char(c.unicode() & 0xff);
    }
    return b;
}
void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}
QString song(int i) { return g_music + QStringLiteral("/Artist %1/Song number %2.mp3").arg(i % 3000).arg(i); }

void make_files() {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\"><COLLECTION>\n";
    QByteArray v2 = rec("vrsn", utf16("2.0/Serato Scratch LIVE Database"));
    QByteArray vd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualDJ_Database Version=\"2024\">\n";
    for (int i = 0; i < SONGS; ++i) {
        const QString p = song(i);
        const QByteArray url = "file://localhost" + QUrl::toPercentEncoding(p, "/");
        const QByteArray title = "Song number " + QByteArray::number(i),
                         artist = "Artist " + QByteArray::number(i % 3000);
        xml +=
            "<TRACK TrackID=\"" + QByteArray::number(i) + "\" Name=\"" + title + "\" Artist=\"" + artist +
            "\" Album=\"Album\" Genre=\"House\" AverageBpm=\"124.00\" Tonality=\"8A\" PlayCount=\"3\" BitRate=\"320\""
            " Size=\"8400000\" Location=\"" +
            url + "\"><TEMPO Inizio=\"0.025\" Bpm=\"124.00\" Metro=\"4/4\" Battito=\"1\"/></TRACK>\n";
        v2 += rec("otrk", rec("ttyp", utf16("mp3")) + rec("pfil", utf16(p.mid(1))) +
                              rec("tsng", utf16(QString::fromUtf8(title))) +
                              rec("tart", utf16(QString::fromUtf8(artist))) + rec("talb", utf16("Album")) +
                              rec("tgen", utf16("House")) + rec("tbpm", utf16("124.00")) + rec("tkey", utf16("8A")) +
                              rec("tbit", utf16("320.0kbps")) + rec("ufsb", be32(8400000)) + rec("bmis", "\0"));
        vd += "<Song FilePath=\"" + p.toUtf8().toPercentEncoding("/ ") + "\" FileSize=\"8400000\"><Tags Author=\"" +
              artist + "\" Title=\"" + title +
              "\" Album=\"Album\" Genre=\"House\" Bpm=\"0.483871\" Key=\"Am\"/><Infos PlayCount=\"3\""
              " Bitrate=\"320\"/><Scan Bpm=\"0.483871\" Key=\"Am\"/></Song>\n";
    }
    xml += "</COLLECTION><PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\"/></PLAYLISTS></DJ_PLAYLISTS>\n";
    vd += "</VirtualDJ_Database>\n";
    g_rekordbox = g_root->filePath("rekordbox.xml");
    write(g_rekordbox, xml);
    g_serato = g_root->filePath("home/Music/_Serato_");
    write(g_serato + "/database V2", v2);
    g_vdj = g_root->filePath("home/Documents/VirtualDJ");
    write(g_vdj + "/database.xml", vd);

    g_sqlite = g_root->filePath("home/Library/Application Support/Serato/Library/master.sqlite");
    QDir().mkpath(QFileInfo(g_sqlite).path());
    {
        Db db(g_sqlite);
        for (const char *name : se::COLLATIONS)
            db.add_ordinal_collation(name);
        db.exec("PRAGMA journal_mode=WAL");
        db.exec(
            "CREATE TABLE location (id INTEGER PRIMARY KEY, uuid BLOB); INSERT INTO location VALUES (2, x'01');"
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
        for (int i = 0; i < 200; ++i) {
            entry.bind(1, 1 + i % 2)
                .bind(2, 1000 + qint64(i) * 200)
                .bind(3, i < 198 ? 1190 + qint64(i) * 200 : qint64(0));
            entry.bind(4, song(i).mid(1));
            entry.run();
        }
        tx.commit();
    }
    QByteArray live;
    for (int i = 0; i < 200; ++i) {
        QByteArray adat = be32(2) + be32(utf16(song(i)).size()) + utf16(song(i)) + be32(28) + be32(4) +
                          be32(1000 + i * 200) + be32(31) + be32(4) + be32(1 + i % 2);
        live += rec("oent", rec("adat", adat));
        if (i < 198)
            live += rec("oent", rec("adat", adat + be32(29) + be32(4) + be32(1190 + i * 200)));
    }
    g_live = g_serato + "/History/Sessions/1.session";
    write(g_live, live);
}

template <typename F> double best(F &&fn) {
    double ms = 1e18;
    for (int i = 0; i < 3; ++i) {
        const auto a = std::chrono::steady_clock::now();
        fn();
        ms = std::min(ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    return ms;
}

void bare_xml(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    pugi::xml_document doc;
    doc.load_buffer(bytes.constData(), std::size_t(bytes.size()));
}
void bare_stream(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QXmlStreamReader x(&f);
    while (!x.atEnd())
        x.readNext();
}
void bare_records(const QString &dir) {
    const QByteArray bytes = se::read_all(dir + "/database V2");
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
    while (q.step())
        benchmark::DoNotOptimize(q.text(2));
}

void BM_Rekordbox(benchmark::State &s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(rb::load(g_rekordbox, false));
}
void BM_SeratoV2(benchmark::State &s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(se::read_database(g_serato));
}
void BM_Serato5(benchmark::State &s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(se::load_sqlite(g_sqlite));
}
void BM_VirtualDj(benchmark::State &s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(vdj::read_database(g_vdj + "/database.xml"));
}
void BM_PollDatabase(benchmark::State &s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(se::on_air({g_serato}));
}
void BM_PollSessionFile(benchmark::State &s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(se::loaded_now(g_live));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    g_root = new QTemporaryDir;
    qputenv("HOME", QFile::encodeName(g_root->filePath("home")));
    g_music = g_root->filePath("home/Music");
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*.info=false"));
    make_files();

    const struct {
        const char *name;
        std::function<void()> load, bare;
    } rows[] = {
        {"Rekordbox XML (bare: pugixml parse)", [] { rb::load(g_rekordbox, false); }, [] { bare_xml(g_rekordbox); }},
        {"Serato database V2 (bare: record walk)", [] { se::read_database(g_serato); }, [] { bare_records(g_serato); }},
        {"Serato 5 master.sqlite (bare: SELECT of the song rows)", [] { se::load_sqlite(g_sqlite); },
         [] { bare_select(g_sqlite); }},
        {"VirtualDJ database.xml (bare: QXmlStreamReader walk)", [] { vdj::read_database(g_vdj + "/database.xml"); },
         [] { bare_stream(g_vdj + "/database.xml"); }},
    };
    for (const auto &r : rows) {
        const double load = best(r.load), bare = best(r.bare);
        std::printf("%s, %d songs: load %.0f ms, bare %.0f ms, ratio %.2f\n", r.name, SONGS, load, bare, load / bare);
    }
    std::printf(
        "Serato poll tick: on_air from master.sqlite %.2f ms; from a live session file of 398 entries %.2f ms\n",
        best([] { se::on_air({g_serato}); }), best([] { se::loaded_now(g_live); }));

    benchmark::RegisterBenchmark("rekordbox_xml/load_50k", BM_Rekordbox)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("serato_db/database_v2_50k", BM_SeratoV2)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("serato_db/load_sqlite_50k", BM_Serato5)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("virtualdj_db/read_database_50k", BM_VirtualDj)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("serato_poll/tick_database", BM_PollDatabase)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("serato_poll/tick_session_file", BM_PollSessionFile)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_root;
    return 0;
}
