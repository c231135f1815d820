// The longest stall of the GUI thread when the library forgets a song (a key found its file gone,
// the song menu put it in the Trash) in a library of 100 000 songs: Traktor's collection with
// every song's file on the disk and a row for each in the tag cache, as after the first scan, and
// the search's word index made with every snapshot. The forgetting call, then one keystroke every
// 30 ms until the snapshot lacks the song, and one more. Run: build/bench/bench_library_remove
#include "collection.h"
#include "measure.h"

#include "library/library.h"
#include "library/places.h"
#include "search/search.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace velmora;
using namespace velmora::library;

namespace {

const int SONGS = bench::sized(100'000, 2000);
using Clock = std::chrono::steady_clock;
using bench::ms;

struct Fixture {
    QTemporaryDir root;
    QString music;
    std::unique_ptr<Library> lib;
    std::unique_ptr<search::Searcher> searcher;
    int next = 0; // the next song to forget
    Fixture() {
        const QString home = root.path() + "/home";
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + "/data"));
        music = home + "/Music";
        bench::make_volumes(root.path());
        set_volume_bases({bench::volumes_dir(root.path())});
        bench::write_collection(home, music, SONGS);
        bench::write_song_files(music, SONGS);
        lib = std::make_unique<Library>();
        lib->roots_provider = [this] { return QStringList{music}; };
        lib->tag_reader = [](const QString &) { return TagMap{}; };
        searcher = std::make_unique<search::Searcher>(*lib);
        lib->reload_nml_if_changed();
        lib->rescan();
        lib->wait_for_scans();
        lib->wait_for_refresh();
        searcher->search(QStringLiteral("warm"));
    }
};

Fixture *g_fix = nullptr;

bool holds(const QString &path) {
    for (const TrackPtr &t : g_fix->lib->snapshot()->tracks)
        if (t->path == path)
            return true;
    return false;
}

// One song forgotten as the search window does, then a keystroke every 30 ms until the snapshot
// lacks it, and one in that snapshot. The longest step by the wall clock and by this thread's
// processor time (the machine may be busy with other work), and how long the snapshot held the
// song.
struct Stall {
    double wall = 0, cpu = 0, held = 0, call = 0;
};
Stall forget_and_type() {
    static const QStringList typed{"n", "ni", "nig", "nigh", "night", "night d", "night dr", "night dri"};
    const QString path = bench::song_path(g_fix->music, g_fix->next++ * 7 % SONGS);
    QFile::remove(path);
    Stall out;
    int k = 0;
    bench::LongestStep step;
    const auto start = Clock::now();
    step([&] { g_fix->lib->remove_files({path}); });
    out.call = step.wall;
    while (holds(path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        step([&] { benchmark::DoNotOptimize(g_fix->searcher->search(typed[k++ % typed.size()])); });
    }
    out.held = ms(Clock::now() - start);
    step([&] { benchmark::DoNotOptimize(g_fix->searcher->search(typed[k++ % typed.size()])); });
    g_fix->lib->wait_for_refresh();
    out.wall = step.wall;
    out.cpu = step.cpu;
    return out;
}

void BM_Forget(benchmark::State &state) {
    Stall most;
    for (auto _ : state) {
        const Stall s = forget_and_type();
        most = {std::max(most.wall, s.wall), std::max(most.cpu, s.cpu), std::max(most.held, s.held),
                std::max(most.call, s.call)};
    }
    state.counters["longest_gui_stall_ms"] = most.wall;
    state.counters["longest_gui_cpu_ms"] = most.cpu;
    state.counters["longest_call_ms"] = most.call;
    state.counters["snapshot_held_it_ms"] = most.held;
    state.counters["songs"] = double(g_fix->lib->snapshot()->tracks.size());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*.info=false\nvelmora.*.warning=false"));
    g_fix = new Fixture;
    const Stall first = forget_and_type();
    std::printf(
        "longest GUI-thread stall while a song of %d is forgotten and the window is typed into: %.1f ms (%.1f ms "
        "of its processor time; the call %.1f ms); the snapshot held the song %.1f ms after the call (target "
        "< 16 ms)\n",
        SONGS, first.wall, first.cpu, first.call, first.held);
    benchmark::RegisterBenchmark("gui_stall/forget_a_song", BM_Forget)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::times(10));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_fix;
    return 0;
}
