// Typing a six-letter word letter by letter into the search window over a 100 000-song library:
// the time from the search timer of the last key to the filled list (the search and the rows).
// Runs on the X display named by DISPLAY, else under offscreen Qt.
#include "results_rig.h"

#include "test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int SONGS = 100'000;
const QString WORD = QStringLiteral("kalima");

velmora::uitest::ResultsRig *rig = nullptr;

// A made-up word of three syllables from a number.
QString word(int n) {
    static const char *syl[] = {"ka", "li", "ma", "to", "ne", "ru", "si", "do",
                                "ve", "bo", "zu", "pe", "la", "mi", "ro"};
    QString w;
    for (int i = 0; i < 3; ++i, n /= 15)
        w += QLatin1String(syl[n % 15]);
    return w;
}

void BM_TypeWordSearch(benchmark::State &state) {
    velmora::ui::SearchPopup &w = rig->win();
    w.show();
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const QSignalBlocker block(parts(w).edit);
            parts(w).edit->clear();
        }
        for (QChar c : WORD) {
            QTest::keyClick(parts(w).edit, c.toLatin1());
            QTest::qWait(1);
        }
        parts(w).timer->stop(); // the timer of the last key fires now
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        w.run_search();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["rows"] = double(w.results().size());
    std::fprintf(stderr, "median from the last key's timer to the filled list: %.2f ms (%d rows)\n", ms[ms.size() / 2],
                 int(w.results().size()));
}
BENCHMARK(BM_TypeWordSearch)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    velmora::test::point_home_at(home.path());
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    velmora::uitest::ResultsRig r;
    rig = &r;
    std::vector<velmora::uitest::Song> songs;
    songs.reserve(SONGS);
    for (int i = 0; i < SONGS; ++i)
        songs.push_back({word(i % 3375) + QStringLiteral(" %1").arg(i % 997),
                         word(i * 7 % 3375) + QStringLiteral(" ") + word(i * 13 % 3375) + QStringLiteral(" %1").arg(i),
                         double(90 + i % 60), i % 3 ? QStringLiteral("Am") : QStringLiteral("F#"), i % 40});
    r.songs_timed(songs);
    r.win();
    r.searcher->warm();
    r.searcher->wait_for_warming();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
