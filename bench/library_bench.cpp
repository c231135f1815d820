// Figures of the music library on a big collection. Run: build/bench/bench_library
#include "cache_log.h"
#include "collection.h"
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

const int K_SONGS = velmora::bench::sized(100000, 2000);
const int K_FILES = velmora::bench::sized(20000, 400);

QTemporaryDir *g_root = nullptr;

QString root() { return g_root->path(); }
QString music_dir() { return root() + QStringLiteral("/home/Music"); }

QString song_path(int i) { return velmora::bench::song_path(music_dir(), i); }

// Traktor's collection of K_SONGS entries as Traktor writes it, about 1 KB per entry.
QString write_collection() {
    return velmora::bench::write_collection(root() + QStringLiteral("/home"), music_dir(), K_SONGS);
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

// Songs and playlists in one reading, as the library reads them.
void BM_LoadCollection(benchmark::State &state) {
    std::size_t n = 0;
    for (auto _ : state) {
        auto c = std::make_unique<Collection>(load_collection(g_nml));
        state.PauseTiming();
        n = c->tracks.size() + c->playlists.size();
        c.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(n);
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
        velmora::text::learn_vocab(texts);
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
            const auto keep = detail::open_cache(lib.db_path()); // the log stays to be counted
            const quint32 before = velmora::test::commits_in_log(lib.db_path());
            state.ResumeTiming();
            if (scan) {
                lib.rescan();
                lib.wait_for_scans();
            } else {
                lib.add_files(paths);
            }
            state.PauseTiming();
            made = velmora::test::commits_in_log(lib.db_path()) - before;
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

// The songs of the collection as files on the disk (made once, empty: nothing to read in them).
void song_files() {
    static const bool made = [] {
        velmora::bench::write_song_files(music_dir(), K_SONGS);
        return true;
    }();
    (void)made;
}

double g_walk_ms = 0;

void BM_WalkAndStat(benchmark::State &state) {
    song_files();
    int files = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        files = 0;
        const auto a = std::chrono::steady_clock::now();
        velmora::bench::walk_and_stat(QFile::encodeName(music_dir()), files);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(ms.begin(), ms.end());
    g_walk_ms = ms[ms.size() / 2];
    state.counters["files"] = double(files);
}

// A disk scan of the songs' folder into an empty cache (first) or over a cache that knows every file
// (unchanged), with Traktor's collection loaded as after the program's start (its songs are not
// opened) or without it (every file is opened for its tags, and holds none). The time is the
// scan's, from the request to the rebuild that follows it; x_walk puts it beside the plain walk.
void BM_ScanSongs(benchmark::State &state, bool unchanged, bool collection) {
    song_files();
    std::vector<double> ms;
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Library lib;
            for (const char *suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(lib.db_path() + QLatin1String(suffix));
            if (collection)
                lib.reload_nml();
            lib.roots_provider = [] { return QStringList{music_dir()}; };
            lib.rebuild();
            if (unchanged) {
                lib.rescan();
                lib.wait_for_scans();
            }
            ::malloc_trim(0);
            state.ResumeTiming();
            const auto a = std::chrono::steady_clock::now();
            lib.rescan();
            lib.wait_for_scans();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
            found = lib.scan_count;
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["files"] = double(found);
    state.counters["walk_ms"] = g_walk_ms;
    state.counters["x_walk"] = g_walk_ms > 0 ? ms[ms.size() / 2] / g_walk_ms : 0;
}

} // namespace

int main(int argc, char **argv) {
    g_root = new QTemporaryDir;
    QDir().mkpath(root() + QStringLiteral("/home/Music"));
    qputenv("HOME", QFile::encodeName(root() + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root() + QStringLiteral("/config")));
    // Traktor's start-up disk: its entry in the volumes folder links to "/".
    velmora::bench::make_volumes(root());
    set_volume_bases({velmora::bench::volumes_dir(root())});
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
        for (int i = 0; i < velmora::bench::times(7); ++i) {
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
            for (int i = 0; i < velmora::bench::times(301); ++i) {
                untimed();
                const auto a = velmora::bench::cpu_now();
                fn();
                us.push_back(std::chrono::duration<double, std::micro>(velmora::bench::cpu_now() - a).count());
            }
            const auto mid = us.begin() + qsizetype(us.size() / 2);
            std::nth_element(us.begin(), mid, us.end());
            return *mid;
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
        ->Iterations(velmora::bench::times(3));
    benchmark::RegisterBenchmark("load_nml/100k", BM_LoadNml)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(3));
    benchmark::RegisterBenchmark("load_collection/100k_songs_and_playlists", BM_LoadCollection)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(3));
    benchmark::RegisterBenchmark("load_playlists/100k", BM_LoadPlaylists)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(3));
    benchmark::RegisterBenchmark("rebuild/100k_changed", BM_RebuildChanged)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(3));
    benchmark::RegisterBenchmark("rebuild/part_learn_vocab", BM_LearnVocab)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(3));
    benchmark::RegisterBenchmark("rebuild/part_finalize", BM_FinalizeAll)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(3));
    benchmark::RegisterBenchmark("rebuild/100k_unchanged", BM_RebuildUnchanged)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reload_nml_if_changed/unchanged", BM_ReloadCheckUnchanged)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reload_nml_if_changed/collection_saved", BM_ReloadCheckChanged)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(3));
    benchmark::RegisterBenchmark("rescan/20k_unchanged", BM_RescanUnchanged)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(3));
    benchmark::RegisterBenchmark("first_scan/20k", BM_FirstStore, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(2));
    benchmark::RegisterBenchmark("add_files/20k", BM_FirstStore, false)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("scan/walk_and_stat_100k", BM_WalkAndStat)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(5))
        ->UseRealTime();
    benchmark::RegisterBenchmark("scan/100k_first_in_collection", BM_ScanSongs, false, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("scan/100k_first_empty_files", BM_ScanSongs, false, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("scan/100k_unchanged", BM_ScanSongs, true, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(velmora::bench::times(3))
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_lib;
    delete g_root;
    return 0;
}
