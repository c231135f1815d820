// Rekordbox's tag-list script as the DJ feels it: Shift+Up on a song with the search window open
// over the drawn Rekordbox window (djpeer drawn-rekordbox, 1700 x 950 pixels, driven by real keys
// and clicks on the benchmark's display), from the key to the message that the song was sent:
// the searches typed into Rekordbox, each reading of its list from the screen, the click, the
// tag-list key and the search box emptied again. Most of that time is the script's own: the fixed
// pauses it keeps for Rekordbox to take each key (1.70 s on this path: 0.25 + 0.1 before the
// search, 0.3 after the search key, 0.7 after the tag-list key, 0.35 after the search key again),
// the pause before each watch's first reading and the keys' own timing; Rekordbox's answers are
// watched for and taken as soon as the screen shows them. What the program controls beyond that
// is its readings of the list (capture and analysis), timed on their own. Run on one core
// (taskset -c N) for the goal: those readings at most 600 ms median over the script.
#include "measure.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "screen/finder.h"
#include "ui/searchpopup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace velmora;

namespace {

constexpr double GOAL_MS = 600;
std::vector<double> g_runs, g_readings;

void BM_RekordboxTagListScript(benchmark::State &state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    QTemporaryDir dir;
    QProcess peer;
    peer.start(QStringLiteral(VELMORA_PEER_PROGRAM),
               {QStringLiteral("drawn-rekordbox"), dir.filePath(QStringLiteral("rb.json")), QStringLiteral("--scale"),
                QStringLiteral("1.25"), QStringLiteral("--size"), QStringLiteral("1360x760"),
                QStringLiteral("Sunrise Kayo"), QStringLiteral("Moonwalk Dana"), QStringLiteral("Rain Omer"),
                QStringLiteral("Desert Wind Avi"), QStringLiteral("Golden Hour Harbour")});
    if (!peer.waitForStarted(5000)) {
        state.SkipWithError("djpeer did not start");
        return;
    }
    while (peer.state() == QProcess::Running && !peer.canReadLine())
        peer.waitForReadyRead(200);
    QTest::qWait(300);

    core::djsoft::set_current(core::djsoft::REKORDBOX);
    core::settings::Settings settings(dir.filePath(QStringLiteral("settings.json")));
    settings.set(QStringLiteral("rb_tag_ready"), true);
    library::Library library;
    library.settings = &settings;
    // The song's file is on the disk, as a song the DJ picks is (the key looks for it).
    QFile file(dir.filePath(QStringLiteral("Kayo - Sunrise.mp3")));
    file.open(QIODevice::WriteOnly);
    auto song = std::make_shared<library::Track>(file.fileName());
    song->title = QStringLiteral("Sunrise");
    song->artist = QStringLiteral("Kayo");
    song->display = QStringLiteral("Kayo - Sunrise");
    ui::SearchPopup popup(&library, nullptr, &settings);
    // The screen's readings the script takes, timed.
    double reading_ms = 0;
    const loader::LoaderServices defaults = loader::LoaderServices{}.complete();
    loader::LoaderServices timed = defaults;
    timed.capture = [&] {
        QElapsedTimer t;
        t.start();
        auto shot = defaults.capture();
        reading_ms += double(t.nsecsElapsed()) / 1e6;
        return shot;
    };
    timed.analyze = [&](const screen::ScreenShot &shot, bool reuse) {
        QElapsedTimer t;
        t.start();
        auto look = defaults.analyze(shot, reuse);
        reading_ms += double(t.nsecsElapsed()) / 1e6;
        return look;
    };
    loader::DeckLoader loader(&popup, &settings, timed);
    QStringList messages;
    QObject::connect(&loader, &loader::DeckLoader::message, [&](const QString &t) { messages.append(t); });
    QObject::connect(&popup, &ui::SearchPopup::lookRequested, &loader, &loader::DeckLoader::look_now);

    for (auto _ : state) {
        state.PauseTiming();
        // The search window opens over Rekordbox and the DJ picks the song: its look has read the
        // window by the time the key comes, as when the DJ types a few letters first.
        popup.show_popup();
        popup.move(1320, 120);
        popup.fill({song});
        popup.select_row(0);
        (void)QTest::qWaitForWindowActive(&popup, 3000);
        (void)QTest::qWaitFor([&] { return loader.look() && loader.look()->result().has_value(); }, 30000);
        messages.clear();
        reading_ms = 0;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        loader.load(ui::PREP);
        (void)QTest::qWaitFor([&] { return !messages.isEmpty(); }, 30000);
        const double ms = double(t.elapsed());
        state.PauseTiming();
        g_runs.push_back(ms);
        g_readings.push_back(reading_ms);
        if (messages.isEmpty() || !messages.first().startsWith(QStringLiteral("שיר אחד נשלח")))
            state.SkipWithError("the song was not sent");
        (void)QTest::qWaitFor([&] { return !loader.busy; }, 5000);
        popup.hide();
        QTest::qWait(200);
        state.ResumeTiming();
    }
    state.counters["ms"] = g_runs.empty() ? 0.0 : g_runs.back();
    state.counters["readings_ms"] = g_readings.empty() ? 0.0 : g_readings.back();
    peer.terminate();
    peer.waitForFinished(3000);
}

BENCHMARK(BM_RekordboxTagListScript)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::Goals goals;
    if (!g_runs.empty()) {
        auto median = [](std::vector<double> runs) {
            std::sort(runs.begin(), runs.end());
            return runs[runs.size() / 2];
        };
        std::printf("Rekordbox tag-list script, key to message: median %.0f ms, slowest %.0f ms over %d runs\n",
                    median(g_runs), *std::max_element(g_runs.begin(), g_runs.end()), int(g_runs.size()));
        const double readings = median(g_readings);
        goals.check(readings <= GOAL_MS, true,
                    bench::text("Rekordbox tag-list script, its readings of the list from key to message: median "
                                "%.0f ms, slowest %.0f ms over %d runs (<= %.0f ms median)",
                                readings, *std::max_element(g_readings.begin(), g_readings.end()),
                                int(g_readings.size()), GOAL_MS));
    }
    return goals.status();
}
