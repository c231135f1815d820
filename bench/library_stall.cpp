// The longest stall of the GUI thread while Traktor's collection of 100 000 songs changes and
// the DJ opens the search window and types, up to and with the first search in the new
// snapshot: before, the window's opening reloaded and rebuilt the library on the GUI thread;
// then it asked the library's worker and went on answering from the current snapshot, but the
// first search in the new snapshot made its word index; now the worker makes the index before
// it publishes the snapshot. Run: build/bench/bench_library_stall
#include "measure.h"

#include "library/library.h"
#include "library/places.h"
#include "search/search.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThreadPool>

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

// Traktor's collection of SONGS entries, the titles numbered by generation.
void write_collection(const QString &path, const QString &music, int generation) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<NML VERSION=\"19\"><COLLECTION ENTRIES=\"" +
        QByteArray::number(SONGS) + "\">\n";
    // The folder as Traktor writes it, its disk named apart (VOLUME).
    const QByteArray dir = (QString(music).replace(u'/', QStringLiteral("/:")) + "/:").toUtf8();
    for (int i = 0; i < SONGS; ++i) {
        xml += "<ENTRY TITLE=\"Song " + QByteArray::number(i) + " take " + QByteArray::number(generation) +
               "\" ARTIST=\"Artist " + QByteArray::number(i % 3000) + "\"><LOCATION DIR=\"" + dir + "\" FILE=\"song" +
               QByteArray::number(i) +
               ".mp3\" VOLUME=\"Macintosh HD\"></LOCATION><INFO BITRATE=\"320000\" PLAYCOUNT=\"" +
               QByteArray::number(i % 7) + "\"></INFO><TEMPO BPM=\"12" + QByteArray::number(i % 10) +
               ".0\"></TEMPO></ENTRY>\n";
    }
    xml += "</COLLECTION></NML>\n";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(xml);
    f.close();
    f.open(QIODevice::ReadOnly);
    f.setFileTime(QDateTime::fromSecsSinceEpoch(1'750'000'000 + generation), QFileDevice::FileModificationTime);
}

struct Fixture {
    QTemporaryDir root;
    QString music, nml;
    std::unique_ptr<Library> lib;
    std::unique_ptr<search::Searcher> searcher;
    int generation = 0;
    Fixture() {
        qputenv("HOME", QFile::encodeName(root.path() + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + "/data"));
        music = root.path() + "/home/Music";
        const QString traktor = root.path() + "/home/Documents/Native Instruments/Traktor 4.4.2";
        QDir().mkpath(music);
        QDir().mkpath(traktor);
        QDir().mkpath(root.path() + "/Volumes");
        QFile::link(QStringLiteral("/"), root.path() + "/Volumes/Macintosh HD");
        set_volume_bases({root.path() + "/Volumes"});
        nml = traktor + "/collection.nml";
        // The songs' files: a song of the collection whose file is missing is left out.
        for (int i = 0; i < SONGS; ++i) {
            QFile f(music + QStringLiteral("/song%1.mp3").arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.close();
        }
        write_collection(nml, music, ++generation);
        lib = std::make_unique<Library>();
        lib->reload_nml_if_changed();
        searcher = std::make_unique<search::Searcher>(*lib);
    }
};

Fixture *g_fix = nullptr;

const QStringList &keystrokes() {
    static const QStringList typed{"s", "so", "son", "song", "song 1", "song 12", "song 123", "song 1234"};
    return typed;
}

enum class Way { GuiThread, WorkerIndexAtSearch, Worker };

// What the GUI thread does when the window opens while Traktor saved its collection, then one
// keystroke every 30 ms until the library has the new collection, and one more keystroke in
// the new snapshot. Gives the longest stall.
double open_and_type(Way way) {
    const bool on_worker = way != Way::GuiThread;
    g_fix->lib->set_indexer(way == Way::WorkerIndexAtSearch ? library::Indexer() : search::word_indexer());
    write_collection(g_fix->nml, g_fix->music, ++g_fix->generation);
    bench::LongestStep step;
    const quint64 before = g_fix->lib->snapshot()->version;
    step([&] {
        if (on_worker)
            g_fix->lib->refresh();
        else
            g_fix->lib->reload_nml_if_changed();
        g_fix->searcher->search(QString());
    });
    int k = 0;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        step([&] { benchmark::DoNotOptimize(g_fix->searcher->search(keystrokes()[k++ % keystrokes().size()])); });
    } while (g_fix->lib->refreshing() || g_fix->lib->snapshot()->version == before);
    step([&] { benchmark::DoNotOptimize(g_fix->searcher->search(keystrokes()[k++ % keystrokes().size()])); });
    return step.wall;
}

void BM_Stall(benchmark::State &state, Way way) {
    double longest = 0;
    for (auto _ : state)
        longest = std::max(longest, open_and_type(way));
    state.counters["longest_gui_stall_ms"] = longest;
    state.counters["songs"] = double(g_fix->lib->snapshot()->tracks.size());
}

// A misspelled word typed letter by letter, 30 ms apart, into the window over the collection:
// the longest time the GUI thread spends on one keystroke's search, as the window runs it (the
// fuzzy matching, which takes over from three letters on where no song holds the typed letters,
// goes to a worker as the window's does).
void BM_MisspelledTyped(benchmark::State &state) {
    g_fix->searcher->search_all(QStringLiteral("warm")); // the indexes are made
    QThreadPool worker;
    worker.setMaxThreadCount(1);
    double longest = 0;
    for (auto _ : state) {
        const QString word = QStringLiteral("tomorow");
        for (qsizetype n = 1; n <= word.size(); ++n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const auto a = Clock::now();
            search::Searcher::Later later;
            benchmark::DoNotOptimize(g_fix->searcher->search_all(word.left(n), later));
            if (later)
                worker.start([later] { benchmark::DoNotOptimize(later()); });
            longest = std::max(longest, ms(Clock::now() - a));
        }
        worker.waitForDone();
    }
    state.counters["longest_gui_stall_ms"] = longest;
    state.counters["songs"] = double(g_fix->lib->snapshot()->tracks.size());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*.info=false\nvelmora.*.warning=false"));
    g_fix = new Fixture;
    const double gui = open_and_type(Way::GuiThread);
    const double at_search = open_and_type(Way::WorkerIndexAtSearch);
    const double worker = open_and_type(Way::Worker);
    std::printf("longest GUI-thread stall while a %d-song collection changes and the window is opened and typed into, "
                "first search in the new snapshot included: %.1f ms with the reload on the GUI thread, %.1f ms with "
                "the reload on the library's worker and the word index made at that search, %.1f ms with the index "
                "made on the worker too (target < 16 ms)\n",
                SONGS, gui, at_search, worker);
    benchmark::RegisterBenchmark("gui_stall/reload_on_gui_thread", BM_Stall, Way::GuiThread)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("gui_stall/index_at_first_search", BM_Stall, Way::WorkerIndexAtSearch)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("gui_stall/reload_and_index_on_worker", BM_Stall, Way::Worker)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::times(2));
    benchmark::RegisterBenchmark("gui_stall/misspelled_word_typed", BM_MisspelledTyped)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::times(3));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_fix;
    return 0;
}
