// Opening the search window over a 100 000-song library when nothing changed: from the call to
// the window shown and painted, the look at the DJ program's window included. Runs on the X
// display named by DISPLAY, else under offscreen Qt.
#include "window_rig.h"

#include "test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int SONGS = 100'000;

velmora::uitest::WindowRig *rig = nullptr;

void BM_ShowPopupUnchanged(benchmark::State &state) {
    velmora::ui::SearchPopup &w = rig->window();
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        w.show_popup();
        w.repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        state.PauseTiming();
        w.hide_popup(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["songs"] = double(rig->library.snapshot()->tracks.size());
}
BENCHMARK(BM_ShowPopupUnchanged)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.1);

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    velmora::test::point_home_at(home.path());
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    velmora::uitest::WindowRig r;
    rig = &r;
    std::vector<velmora::uitest::Song> seeds;
    seeds.reserve(SONGS);
    for (int i = 0; i < SONGS; ++i)
        seeds.push_back({QStringLiteral("Artist %1").arg(i % 7919), QStringLiteral("Song number %1").arg(i),
                         double(90 + i % 60), i % 3 ? QStringLiteral("Am") : QStringLiteral("F#")});
    r.songs_timed(seeds);
    r.window();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
