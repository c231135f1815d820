// Hebrew tags: one song's tag write behind the safety net (copy, journal, fingerprints) next to
// the bare tag write, and the whole-library change over a folder of songs (songs per second).
#include "measure.h"

#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_library.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_write.h"
#include "support/audio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace velmora;

namespace {

// Set in main before the base songs are made; the benchmarks put their songs under it.
QString g_dir;
// Filled in the order of SONG_KINDS, so one index picks both a kind and its base song.
QStringList g_base; // one song of every kind

// A fresh copy of the base song of the benchmark's kind.
QString fresh(const benchmark::State &state, const QString &stem) {
    // QFile::copy does not overwrite, so the song left by an earlier call must go first, or its
    // old tags would stay.
    const QString song = g_dir + "/" + stem + test::SONG_KINDS[state.range(0)];
    QFile::remove(song);
    QFile::copy(g_base[state.range(0)], song);
    return song;
}

// The copy is made once, outside the timing; the writes then follow one another on the same file.
// The counter gives each write a new title, so none repeats the tags already there.
void BM_SafeWrite(benchmark::State &state) {
    const QString kind = test::SONG_KINDS[state.range(0)];
    const QString song = fresh(state, "one");
    int i = 0;
    for (auto _ : state)
        hebrew::hebtag::write_song(song, {{QStringLiteral("כותרת %1").arg(i++), "אמן", ""}, false});
    state.SetLabel(kind.toStdString());
}
// Both ends count: six runs, 0 to 5, each an index into SONG_KINDS and g_base. The range must
// change along with the list of kinds.
BENCHMARK(BM_SafeWrite)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Same titles and artist as BM_SafeWrite but on a song of its own, so the difference between the
// two is the cost of the safety net.
void BM_BareTagWrite(benchmark::State &state) {
    const QString kind = test::SONG_KINDS[state.range(0)];
    const QString song = fresh(state, "bare");
    int i = 0;
    for (auto _ : state)
        hebrew::hebtag::write_tags(song, {{QStringLiteral("כותרת %1").arg(i++), "אמן", ""}, false}, kind);
    state.SetLabel(kind.toStdString());
}
BENCHMARK(BM_BareTagWrite)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_WholeLibrary(benchmark::State &state) {
    const int songs = int(state.range(0));
    for (auto _ : state) {
        // Setting up the folder is not timed. It is rebuilt for each run because the run before
        // has changed its songs.
        state.PauseTiming();
        const QString folder = g_dir + "/library";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QStringList paths;
        for (int i = 0; i < songs; ++i) {
            // Kinds take turns: with six of them, song 7 is of kind 1.
            const int k = i % int(g_base.size());
            paths << folder + QStringLiteral("/אמן %1 - שיר %1%2").arg(i).arg(test::SONG_KINDS[k]);
            QFile::copy(g_base[k], paths.last());
        }
        // Records of an earlier run are dropped before the clock starts again, so each run begins
        // from the same state.
        hebrew::hebtag::reset_registry_for_test();
        QFile::remove(hebrew::hebtag::data_path("hebrew_reversed.json"));
        QFile::remove(hebrew::hebtag::data_path("hebrew_traktor_pending.json"));
        state.ResumeTiming();
        // Planning is timed together with applying.
        const auto plan = hebrew::hebtag::plan_library(paths, "traktor");
        const auto applied = hebrew::hebtag::apply_library(plan, "traktor");
        benchmark::DoNotOptimize(applied.written.size());
    }
    // kIsRate divides the songs of all runs by the time measured: 300 songs in 6 seconds show as
    // 50.
    state.counters["songs_per_second"] =
        benchmark::Counter(double(songs) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall-clock time, so waiting for the disk counts in the rate too.
BENCHMARK(BM_WholeLibrary)->Arg(bench::sized(300, 20))->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    // Home moves to the temporary folder before the application object and the songs are made, so
    // what follows finds it in place.
    test::point_home_at(home.path());
    QCoreApplication app(argc, argv);
    g_dir = home.path() + "/Music";
    for (const QString &kind : test::SONG_KINDS) {
        // Untagged songs: the change takes their names from the file names.
        g_base << test::make_song(g_dir + "/base", "base", kind, {});
        // An empty path means the song was not made; stopping here keeps g_base in step with
        // SONG_KINDS.
        if (g_base.last().isEmpty()) {
            std::fprintf(stderr, "could not make a %s song\n", qUtf8Printable(kind));
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
