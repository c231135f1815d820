// Figures of the music library on a big collection. Run: build/bench/bench_library
#include "measure.h"

#include "library/collections.h"
#include "library/db.h"
#include "library/internal.h"
#include "library/library.h"
#include "library/traktor/nml.h"
#include "library/places.h"
#include "text/textutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <climits>
#include <malloc.h>
#include <algorithm>
#include <vector>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

using namespace velmora::library;

namespace {

constexpr int K_SONGS = 100000;
constexpr int K_FILES = 20000;

QTemporaryDir *g_root = nullptr;

QString root() { return g_root->path(); }
QString music_dir() { return root() + QStringLiteral("/home/Music"); }

const char *const K_HEBREW[] = {"שיר", "אהבה", "לילה", "ים", "שמש", "חלום", "רקוד", "עולם"};
const char *const K_WORDS[] = {"Night", "Drive", "Love", "Deep", "House", "Summer", "Dream", "Fire", "Sky", "Heart"};

QString song_title(int i) {
    if (i % 5 == 0)
        return QString::fromUtf8(K_HEBREW[i % 8]) + u' ' + QString::fromUtf8(K_HEBREW[(i / 8) % 8]);
    QString t = QString::fromLatin1(K_WORDS[i % 10]) + u' ' + QString::fromLatin1(K_WORDS[(i / 10) % 10]);
    if (i % 7 == 0)
        t += QStringLiteral(" (Extended Mix)");
    return t;
}
QString song_artist(int i) { return QStringLiteral("Artist %1").arg(i % 3000); }
QString song_path(int i) {
    return music_dir() + QStringLiteral("/Genre %1/Album %2/%3 %4 - %5.mp3")
                             .arg(i % 40)
                             .arg(i % 900)
                             .arg(i)
                             .arg(song_artist(i), song_title(i));
}

// Traktor's collection of K_SONGS entries as Traktor writes it, about 1 KB per entry.
QString write_collection() {
    const QString dir = root() + QStringLiteral("/home/Documents/Native Instruments/Traktor 4.4.2");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/collection.nml");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<NML VERSION=\"19\"><HEAD "
            "COMPANY=\"www.native-instruments.com\" PROGRAM=\"Traktor\"></HEAD>\n"
            "<COLLECTION ENTRIES=\"100000\">");
    const QByteArray audio_id(300, 'A');
    for (int i = 0; i < K_SONGS; ++i) {
        QString p = song_path(i);
        const int cut = int(p.lastIndexOf(u'/'));
        QString dir_part = p.left(cut + 1);
        dir_part.replace(u'/', QStringLiteral("/:"));
        auto esc = [](const QString &s) { return s.toHtmlEscaped().toUtf8(); };
        QByteArray e;
        e += "<ENTRY MODIFIED_DATE=\"2024/1/1\" MODIFIED_TIME=\"4000\" AUDIO_ID=\"" + audio_id + "\" TITLE=\"" +
             esc(song_title(i)) + "\" ARTIST=\"" + esc(song_artist(i)) + "\"><LOCATION DIR=\"" + esc(dir_part) +
             "\" FILE=\"" + esc(p.mid(cut + 1)) +
             "\" VOLUME=\"Macintosh HD\" VOLUMEID=\"Macintosh HD\"></LOCATION>\n<ALBUM TRACK=\"1\" TITLE=\"Album " +
             QByteArray::number(i % 900) +
             "\"></ALBUM>\n<MODIFICATION_INFO AUTHOR_TYPE=\"user\"></MODIFICATION_INFO>\n<INFO BITRATE=\"320000\" "
             "GENRE=\"Genre " +
             QByteArray::number(i % 40) + "\" KEY=\"8m\" PLAYCOUNT=\"" + QByteArray::number(i % 13) +
             "\" PLAYTIME=\"300\" IMPORT_DATE=\"2024/1/1\" FLAGS=\"14\" FILESIZE=\"10124\"></INFO>\n<TEMPO "
             "BPM=\"124.000000\" BPM_QUALITY=\"100\"></TEMPO>\n"
             "<LOUDNESS PEAK_DB=\"0\" PERCEIVED_DB=\"-3.5\" ANALYZED_DB=\"-3.5\"></LOUDNESS>\n<MUSICAL_KEY VALUE=\"" +
             QByteArray::number(i % 24) +
             "\"></MUSICAL_KEY>\n<CUE_V2 NAME=\"AutoGrid\" DISPL_ORDER=\"0\" TYPE=\"4\" START=\"100.5\" LEN=\"0\" "
             "REPEATS=\"-1\" HOTCUE=\"0\"></CUE_V2>\n"
             "<CUE_V2 NAME=\"n.n.\" DISPL_ORDER=\"0\" TYPE=\"0\" START=\"2000.5\" LEN=\"0\" REPEATS=\"-1\" "
             "HOTCUE=\"1\"></CUE_V2>\n</ENTRY>\n";
        f.write(e);
    }
    f.write("</COLLECTION>\n<PLAYLISTS><NODE TYPE=\"FOLDER\" NAME=\"$ROOT\"><SUBNODES COUNT=\"1\"><NODE "
            "TYPE=\"PLAYLIST\" NAME=\"Peak\"><PLAYLIST ENTRIES=\"1000\" TYPE=\"LIST\">");
    for (int i = 0; i < 1000; ++i) {
        QString key = QStringLiteral("Macintosh HD") + song_path(i * 97 % K_SONGS);
        key.replace(u'/', QStringLiteral("/:"));
        f.write("<ENTRY><PRIMARYKEY TYPE=\"TRACK\" KEY=\"" + key.toHtmlEscaped().toUtf8() + "\"></PRIMARYKEY></ENTRY>");
    }
    f.write("</PLAYLIST></NODE></SUBNODES></NODE></PLAYLISTS></NML>\n");
    return path;
}

// The tag cache holding a row for every song of the collection.
void fill_cache(const QString &db_file) {
    auto db = detail::open_cache(db_file);
    Transaction tx(*db);
    Statement ins(db->handle(),
                  "INSERT OR REPLACE INTO files (path, mtime, size, title, artist, album, bpm, key, bitrate, added) "
                  "VALUES (?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < K_SONGS; ++i) {
        ins.bind(1, song_path(i)).bind(2, 1.7e9).bind(3, qint64(10000000)).bind(4, QString()).bind(5, QString());
        ins.bind(6, QString()).bind(7, 0.0).bind(8, QString()).bind(9, 320).bind(10, 1.7e9 + i);
        ins.run();
    }
    tx.commit();
}

QString g_nml;

// The floor of any reading of a collection: the file read whole and parsed in place by pugixml,
// nothing taken from the tree.
bool bare_parse(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    pugi::xml_document doc;
    return bool(doc.load_buffer_inplace(bytes.data(), std::size_t(bytes.size())));
}

void BM_BareXmlParse(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(bare_parse(g_nml));
    state.counters["MB"] = double(QFileInfo(g_nml).size()) / 1e6;
}

void BM_LoadNml(benchmark::State &state) {
    std::size_t n = 0;
    for (auto _ : state) {
        auto m = std::make_unique<TrackMap>(load_nml(g_nml));
        state.PauseTiming();
        n = m->size();
        m.reset(); // freeing the map is the caller's, not the load's
        state.ResumeTiming();
    }
    state.counters["entries"] = double(n);
}

void BM_LoadPlaylists(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(load_playlists(g_nml).size());
}

// One library over the cache and the collection, shared by the figures below.
Library *g_lib = nullptr;

void BM_RebuildChanged(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // One row changes, so everything is read, merged and finalised again.
            auto db = detail::open_cache(g_lib->db_path());
            Statement up(db->handle(), "UPDATE files SET bpm = ? WHERE path = ?");
            up.bind(1, double(++i)).bind(2, song_path(0)).run();
        }
        state.ResumeTiming();
        g_lib->rebuild();
    }
    state.counters["tracks"] = double(g_lib->snapshot()->tracks.size());
    state.counters["RSS_MB"] = velmora::bench::resident_mb();
}

// The parts of a rebuild: the vocabulary, then finalising every track.
void BM_LearnVocab(benchmark::State &state) {
    const auto snap = g_lib->snapshot();
    QStringList texts;
    for (const TrackPtr &t : snap->tracks)
        texts << t->title << t->artist << t->filename();
    for (auto _ : state)
        velmora::textutil::learn_vocab(texts);
}

void BM_FinalizeAll(benchmark::State &state) {
    const auto snap = g_lib->snapshot();
    std::vector<Track> copies;
    for (const TrackPtr &t : snap->tracks)
        copies.push_back(*t);
    for (auto _ : state)
        for (Track &t : copies)
            t.finalize();
}

void BM_RebuildUnchanged(benchmark::State &state) {
    for (auto _ : state)
        g_lib->rebuild();
}

void BM_ReloadCheckUnchanged(benchmark::State &state) {
    for (auto _ : state)
        g_lib->reload_nml_if_changed();
}

void BM_ReloadCheckChanged(benchmark::State &state) {
    double t = 1.75e9;
    for (auto _ : state) {
        state.PauseTiming();
        // Traktor saved its collection: a new modification time.
        QFile f(g_nml);
        f.open(QIODevice::ReadOnly);
        f.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(t += 10)), QFileDevice::FileModificationTime);
        state.ResumeTiming();
        g_lib->reload_nml_if_changed();
    }
}

// K_FILES audio files in 400 folders under base; their paths.
QStringList make_tree(const QString &base) {
    QStringList paths;
    for (int i = 0; i < K_FILES; ++i) {
        const QString dir = base + QStringLiteral("/set %1/part %2").arg(i % 40).arg(i % 400);
        if (i < 400)
            QDir().mkpath(dir);
        paths << dir + QStringLiteral("/song %1.mp3").arg(i);
        QFile f(paths.last());
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    return paths;
}

// SQLite's change counter of a cache file: one step per committed transaction, each a disk sync.
quint32 commits(const QString &db) {
    QFile f(db);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = f.read(28);
    return h.size() < 28 ? 0
                         : quint32((uchar(h[24]) << 24) | (uchar(h[25]) << 16) | (uchar(h[26]) << 8) | uchar(h[27]));
}

// The first scan of K_FILES files into an empty cache (tags read by a stand-in), and the same files
// handed to add_files; each run starts from a new cache. Counts its commits.
void BM_FirstStore(benchmark::State &state, bool scan) {
    QTemporaryDir tree;
    const QString base = tree.path() + QStringLiteral("/Music");
    const QStringList paths = make_tree(base);
    quint32 made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Library lib;
            QFile::remove(lib.db_path());
            lib.tag_reader = [](const QString &) { return TagMap{}; };
            lib.roots_provider = [&] { return QStringList{base}; };
            lib.rebuild();
            const quint32 before = commits(lib.db_path());
            state.ResumeTiming();
            if (scan) {
                lib.rescan();
                lib.wait_for_scans();
            } else {
                lib.add_files(paths);
            }
            state.PauseTiming();
            made = commits(lib.db_path()) - before;
        }
        state.ResumeTiming();
    }
    state.counters["files"] = double(paths.size());
    state.counters["commits"] = double(made);
}

// 20 000 audio files in 400 folders, scanned once; the figure is a scan that finds them unchanged.
void BM_RescanUnchanged(benchmark::State &state) {
    QTemporaryDir tree;
    const QString base = tree.path() + QStringLiteral("/Music");
    make_tree(base);
    Library lib;
    int reads = 0;
    lib.tag_reader = [&](const QString &) {
        ++reads;
        return TagMap{};
    };
    lib.roots_provider = [&] { return QStringList{base}; };
    lib.rescan();
    lib.wait_for_scans();
    reads = 0;
    for (auto _ : state) {
        lib.rescan();
        lib.wait_for_scans();
    }
    state.counters["files"] = double(lib.scan_count);
    state.counters["tag_reads"] = double(reads);
}

} // namespace

int main(int argc, char **argv) {
    g_root = new QTemporaryDir;
    QDir().mkpath(root() + QStringLiteral("/home/Music"));
    qputenv("HOME", QFile::encodeName(root() + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root() + QStringLiteral("/config")));
    // Traktor's start-up disk: its entry in the volumes folder links to "/".
    QDir().mkpath(root() + QStringLiteral("/Volumes"));
    QFile::link(QStringLiteral("/"), root() + QStringLiteral("/Volumes/Macintosh HD"));
    set_volume_bases({root() + QStringLiteral("/Volumes")});
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.library.info=false"));

    const double before = velmora::bench::resident_mb();
    g_nml = write_collection();
    {
        // Best of seven, each way, taken in turns in this run: the load against a bare parse of the
        // same file. Pages the system must hand out afresh cost more than the parse itself on some
        // machines (a virtual one above all), and a load that holds less of the file at once asks
        // for fewer of them: the first of each, in a fresh process, is printed as it is; the best
        // of seven runs on a heap that keeps what it was given, so that both are timed on pages
        // already in hand.
        double bare = 1e18, load = 1e18;
        std::unique_ptr<TrackMap> kept;
        {
            const auto a = velmora::bench::cpu_now();
            bare_parse(g_nml);
            const double first_bare = std::chrono::duration<double, std::milli>(velmora::bench::cpu_now() - a).count();
            const auto b = velmora::bench::cpu_now();
            kept = std::make_unique<TrackMap>(load_nml(g_nml));
            const double first_load = std::chrono::duration<double, std::milli>(velmora::bench::cpu_now() - b).count();
            std::printf("first in a fresh process: load_nml %.0f ms; bare pugixml parse: %.0f ms; ratio %.2f\n",
                        first_load, first_bare, first_load / first_bare);
        }
        ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
        bare_parse(g_nml);
        for (int i = 0; i < 7; ++i) {
            auto a = velmora::bench::cpu_now();
            bare_parse(g_nml);
            bare = std::min(bare, std::chrono::duration<double, std::milli>(velmora::bench::cpu_now() - a).count());
            kept.reset();
            a = velmora::bench::cpu_now();
            kept = std::make_unique<TrackMap>(load_nml(g_nml));
            load = std::min(load, std::chrono::duration<double, std::milli>(velmora::bench::cpu_now() - a).count());
        }
        std::printf("load_nml of %zu entries: %.0f ms; bare pugixml parse: %.0f ms; ratio %.2f\n", kept->size(), load,
                    bare, load / bare);
        ::mallopt(M_TRIM_THRESHOLD, 128 * 1024); // the default again, for the memory figures below
        ::malloc_trim(0);
    }
    // The same on the small real collections of the sample folder, read in place: medians of many
    // runs, since each takes well under a millisecond.
    for (const QFileInfo &sample : QDir(QStringLiteral(VELMORA_SAMPLES_DIR "/traktor"))
                                       .entryInfoList({QStringLiteral("*.nml")}, QDir::Files, QDir::Name)) {
        const QString path = sample.filePath();
        // untimed runs before each timed fn.
        auto median = [](auto &&fn, auto &&untimed) {
            std::vector<double> us;
            for (int i = 0; i < 301; ++i) {
                untimed();
                const auto a = velmora::bench::cpu_now();
                fn();
                us.push_back(std::chrono::duration<double, std::micro>(velmora::bench::cpu_now() - a).count());
            }
            std::nth_element(us.begin(), us.begin() + 150, us.end());
            return us[150];
        };
        const double bare = median([&] { bare_parse(path); }, [] {});
        // As above, freeing the songs read is the caller's, not the load's (the parsed tree goes
        // within both).
        std::optional<TrackMap> kept;
        const double load = median([&] { kept.emplace(load_nml(path)); }, [&] { kept.reset(); });
        const std::size_t n = kept->size();
        std::printf("load_nml of %s (%zu entries, %lld KB): %.0f us; bare pugixml parse: %.0f us; ratio %.2f\n",
                    qPrintable(sample.fileName()), n, sample.size() / 1024, load, bare, load / bare);
    }
    ::malloc_trim(0);
    g_lib = new Library;
    fill_cache(g_lib->db_path());
    const auto t0 = velmora::bench::cpu_now();
    const double heap_before = velmora::bench::heap_mb();
    g_lib->reload_nml();
    const double heap_nml = velmora::bench::heap_mb();
    g_lib->rebuild();
    const double heap_all = velmora::bench::heap_mb();
    const auto t1 = velmora::bench::cpu_now();
    std::printf("first load + rebuild of %zu tracks: %.0f ms; resident memory %.0f MB (%.0f MB for the library)\n",
                g_lib->snapshot()->tracks.size(), std::chrono::duration<double, std::milli>(t1 - t0).count(),
                velmora::bench::resident_mb(), velmora::bench::resident_mb() - before);
    // Where it goes: the heap in use after Traktor's collection is read, then after the rebuild,
    // and what the allocator holds beyond that (memory freed between pages still in use).
    std::printf("  of which Traktor's collection %.0f MB, the snapshot %.0f MB, held free by the allocator %.0f MB\n",
                heap_nml - heap_before, heap_all - heap_nml,
                velmora::bench::resident_mb() - before - (heap_all - heap_before));

    benchmark::RegisterBenchmark("load_nml/bare_pugixml_parse", BM_BareXmlParse)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("load_nml/100k", BM_LoadNml)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("load_playlists/100k", BM_LoadPlaylists)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("rebuild/100k_changed", BM_RebuildChanged)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("rebuild/part_learn_vocab", BM_LearnVocab)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("rebuild/part_finalize", BM_FinalizeAll)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("rebuild/100k_unchanged", BM_RebuildUnchanged)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reload_nml_if_changed/unchanged", BM_ReloadCheckUnchanged)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reload_nml_if_changed/collection_saved", BM_ReloadCheckChanged)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("rescan/20k_unchanged", BM_RescanUnchanged)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("first_scan/20k", BM_FirstStore, true)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("add_files/20k", BM_FirstStore, false)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_lib;
    delete g_root;
    return 0;
}
