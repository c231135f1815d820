// One look at a busy Traktor-like window of 1600 x 1000 pixels (interface scale 1.25: a browser of
// 30 songs under the Favorites row, the playlist tree, waveforms), step by step:
// capture through the operating-system layer, text recognition, the layout readers, the whole
// look, and the look answered from the look cache when the window did not change.
#include "measure.h"

#include "core/djsoft.h"
#include "fixtures/djfixture.h"
#include "fixtures/djfixture_measured.h"
#include "platform/sysutil.h"
#include "screen/analysis.h"
#include "screen/capture.h"
#include "screen/finder.h"
#include "screen/traktor/traktor_layout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>

using namespace velmora;
using namespace velmora::screen;

namespace {

fixture::TraktorLayout bench_layout() {
    fixture::TraktorLayout layout;
    layout.decks = {fixture::Deck::Full, fixture::Deck::Full, fixture::Deck::None, fixture::Deck::None};
    layout.prep_slot = 2;
    layout.scale = 1.25;
    layout.units = QSizeF(1280, 800);
    layout.style.busy = true;
    return layout;
}

const fixture::DrawnWindow &drawn() {
    static const fixture::DrawnWindow d = fixture::draw_traktor(bench_layout());
    return d;
}

ScreenShot offscreen_shot() {
    return {drawn().image, Rect{0, 0, drawn().image.width(), drawn().image.height()}, 1.25, 1.0};
}

// The drawn window as a program on the display, started once and ended by main.
QProcess *program = nullptr;

bool program_shown() {
    static bool shown = [] {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        program = new QProcess;
        QProcess *p = program;
        p->start(QStringLiteral(VELMORA_FIXTURE_PROGRAM),
                 {QStringLiteral("--scale"), QStringLiteral("1.25"), QStringLiteral("--decks"), QStringLiteral("FFNN"),
                  QStringLiteral("--prep"), QStringLiteral("2"), QStringLiteral("--size"), QStringLiteral("1280x800"),
                  QStringLiteral("--busy")});
        if (!p->waitForStarted(5000))
            return false;
        while (p->state() == QProcess::Running && !p->canReadLine())
            p->waitForReadyRead(200);
        QThread::msleep(300);
        return screen::capture().has_value();
    }();
    return shown;
}

std::shared_ptr<Analyzer> reader() {
    static auto r = std::make_shared<Analyzer>(nullptr, [](Point p) { return p; });
    return r;
}

void BM_Capture(benchmark::State &state) {
    if (!program_shown()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(screen::capture());
}

void BM_Recognition(benchmark::State &state) {
    Ocr &ocr = reader()->ocr();
    std::size_t words = 0;
    for (auto _ : state) {
        ocr.forget(); // the whole picture read, as one never seen
        words = ocr.words(drawn().image).size();
    }
    state.counters["words"] = double(words);
}

void BM_Readers(benchmark::State &state) {
    const Words words = reader()->ocr().words(drawn().image);
    const QImage &img = drawn().image;
    for (auto _ : state) {
        const auto prep = find_prep(words);
        const int y_end = prep ? prep->y - 10 : img.height();
        benchmark::DoNotOptimize(merge(words, find_small_decks(img, y_end), img.width()));
    }
}

void BM_Analysis(benchmark::State &state) {
    for (auto _ : state) {
        reader()->ocr().forget();
        benchmark::DoNotOptimize(reader()->analyze(offscreen_shot(), false));
    }
}

void BM_LookWithCapture(benchmark::State &state) {
    if (!program_shown()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        reader()->ocr().forget();
        const auto shot = screen::capture();
        benchmark::DoNotOptimize(shot ? reader()->analyze(*shot, false) : std::nullopt);
    }
}

void BM_CachedLook(benchmark::State &state) {
    reader()->analyze(offscreen_shot(), false); // stores the look
    for (auto _ : state) {
        state.PauseTiming();
        reader()->analyze(offscreen_shot(), false); // a fresh look again: never past its use count
        state.ResumeTiming();
        const auto look = reader()->analyze(offscreen_shot(), true);
        if (!look || look->decks.size() != 2)
            state.SkipWithError("the cache did not answer");
    }
}

void BM_CachedLookWithCapture(benchmark::State &state) {
    if (!program_shown()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        reader()->analyze(*screen::capture(), false);
        state.ResumeTiming();
        const auto shot = screen::capture();
        benchmark::DoNotOptimize(reader()->analyze(*shot, true));
    }
}

// The drawn busy window of each DJ program, 1700 x 950 pixels at interface scale 1.25, as a DJ's
// in a set: Rekordbox (performance decks, Tag List open, a track list of 30 songs), Serato (four
// decks numbered, Prepare open), VirtualDJ (two decks, Automix open) and Traktor (two full decks
// over two small ones, the Preparation slot, a browser of 30 songs, one of them named "Sync"; and
// the same in a high-contrast skin: black panels, buttons outlined in white); then VirtualDJ's
// four decks, its PRO layout (big C over small A, big D over small B) and four side by side
// numbered 3 1 2 4; and two Serato windows drawn after real ones, in Serato's own skins (DJ Pro at
// 1440 x 900, DJ Lite at its Retina 2560 x 1600 at interface scale 2), Prepare open. Run on one
// core (taskset -c N) for the goals each look must meet (see main).
constexpr QSizeF BUSY_UNITS{1360, 760};
const char *const MEASURED_LOOKS[] = {"serato-pro-1440x900", "serato-lite-2560x1600"};
constexpr int FIRST_MEASURED = 7;

fixture::DrawnWindow program_window(int which) {
    if (which >= FIRST_MEASURED)
        return fixture::draw_measured(
            *fixture::measured_window(QString::fromLatin1(MEASURED_LOOKS[which - FIRST_MEASURED])));
    if (which == 0) {
        fixture::RekordboxLayout l;
        l.units = BUSY_UNITS;
        l.tracks = 30;
        l.style.busy = true;
        return fixture::draw_rekordbox(l);
    }
    if (which == 1) {
        fixture::SeratoLayout l;
        l.decks = 4;
        l.units = BUSY_UNITS;
        l.style.busy = true;
        return fixture::draw_serato(l);
    }
    if (which == 2 || which == 5 || which == 6) {
        fixture::VirtualDjLayout l;
        l.units = BUSY_UNITS;
        l.style.busy = true;
        if (which == 5) {
            l.decks = fixture::VdjDecks::Pro;
            l.labels = QStringLiteral("CADB");
        } else if (which == 6) {
            l.decks = fixture::VdjDecks::SideBySide;
            l.labels = QStringLiteral("CABD");
            l.numbered = true;
        }
        return fixture::draw_virtual_dj(l);
    }
    fixture::TraktorLayout l;
    l.decks = {fixture::Deck::Full, fixture::Deck::Full, fixture::Deck::Small, fixture::Deck::Small};
    l.units = BUSY_UNITS;
    l.prep_slot = 3;
    l.list_title = QStringLiteral("Sync");
    l.style.busy = true;
    if (which == 4)
        l.style.palette = fixture::Palette::HighContrast;
    return fixture::draw_traktor(l);
}

const core::djsoft::DJApp *const PROGRAMS[] = {
    &core::djsoft::REKORDBOX, &core::djsoft::SERATO,  &core::djsoft::VIRTUALDJ,
    &core::djsoft::TRAKTOR,   &core::djsoft::TRAKTOR, &core::djsoft::VIRTUALDJ,
    &core::djsoft::VIRTUALDJ, &core::djsoft::SERATO,  &core::djsoft::SERATO};
// The window as a capture gives it: the picture and its interface scale.
ScreenShot program_shot(const fixture::DrawnWindow &d, int which) {
    const double ui = which >= FIRST_MEASURED
                          ? fixture::measured_window(QString::fromLatin1(MEASURED_LOOKS[which - FIRST_MEASURED]))->scale
                          : 1.25;
    return {d.image, Rect{0, 0, d.image.width(), d.image.height()}, ui, 1.0};
}
QString window_name(int which) {
    if (which >= FIRST_MEASURED)
        return QString::fromLatin1(MEASURED_LOOKS[which - FIRST_MEASURED]);
    return QString(PROGRAMS[which]->name) + (which == 4   ? QStringLiteral(" high contrast")
                                             : which == 5 ? QStringLiteral(" PRO four decks")
                                             : which == 6 ? QStringLiteral(" four side by side")
                                                          : QString());
}

// The goals (see main).
constexpr double LOOK_GOAL_MS = 250, FIRST_KEY_GOAL_MS = 300;

// Milliseconds measured per window, for the goals printed at the end.
std::map<QString, std::vector<double>> g_looks, g_first_keys;

double ms_since(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The look the program takes as the search window opens, as it takes it: the Finder's, with the
// screen reader's own settings (its recogniser and readers), over the whole window as
// captured (the picture and the interface scale the capture gives), allowed to answer from the
// look cache, its decks told as soon as the part read holds them. A window never seen: nothing of
// it read before, the look cache empty (range 1: 0). And the next opening over the same window
// (range 1: 1), which the look cache or the snippets read before answer.
void BM_ProgramLook(benchmark::State &state) {
    const int which = int(state.range(0));
    const core::djsoft::DJApp &app = *PROGRAMS[which];
    const bool again = state.range(1) == 1;
    const fixture::DrawnWindow d = program_window(which);
    const ScreenShot shot = program_shot(d, which);
    // The screen reader's own recogniser, readers and clock; the points are left where they are
    // (keeping them off the Dock asks the GUI thread for the screens, and it waits here).
    const auto analyzer = std::make_shared<Analyzer>(nullptr, [](Point p) { return p; });
    core::djsoft::set_current(app);
    Finder finder(analyzer, [&] { return std::optional<ScreenShot>(shot); });
    finder.look_async(true); // the engine started
    finder.result();
    std::size_t decks = 0;
    for (auto _ : state) {
        if (!again) {
            analyzer->forget_last_look();
            analyzer->ocr().forget();
        }
        QElapsedTimer t;
        t.start();
        finder.look_async(true);
        const auto look = finder.result();
        if (!again)
            g_looks[window_name(which)].push_back(ms_since(t));
        decks = look ? look->decks.size() : 0;
        if (!look || !look->decks.contains('A') || !look->decks.contains('B'))
            state.SkipWithError("the look lacks deck A or B");
    }
    state.SetLabel(window_name(which).toStdString() + (again ? " again" : " never seen"));
    state.counters["decks"] = double(decks);
    core::djsoft::set_current(core::djsoft::TRAKTOR);
}

// The first key after the search window opened, pressed at once: how long the deck loader waits
// for the opening's look before it has the point it needs (deck A, deck B, the preparation list,
// or for Rekordbox's Shift+Up its track list), counted from the key. The window was never seen
// before, so the look cache cannot answer.
void BM_FirstKeyWait(benchmark::State &state) {
    const core::djsoft::DJApp &app = *PROGRAMS[state.range(0)];
    const fixture::DrawnWindow d = program_window(int(state.range(0)));
    const ScreenShot shot = program_shot(d, int(state.range(0)));
    core::djsoft::set_current(app);
    reader()->analyze(shot, app, false); // the engine started
    const int need = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        reader()->forget_last_look();
        reader()->ocr().forget();
        Finder finder(reader(), [&] { return std::optional<ScreenShot>(shot); });
        state.ResumeTiming();
        finder.look_async(true);
        QElapsedTimer t;
        t.start();
        const auto look = need == 2 ? finder.result() : finder.result_for(need == 0 ? 'A' : 'B');
        const double ms = ms_since(t);
        state.PauseTiming();
        g_first_keys[window_name(int(state.range(0)))].push_back(ms);
        const bool has = look && (need == 0                        ? look->decks.contains('A')
                                  : need == 1                      ? look->decks.contains('B')
                                  : app == core::djsoft::REKORDBOX ? look->browser && look->browser->row
                                                                   : look->prep.has_value());
        if (!has)
            state.SkipWithError("the look lacks what the key needs");
        state.ResumeTiming();
    }
    state.SetLabel(window_name(int(state.range(0))).toStdString() + (need == 0   ? " deck A"
                                                                     : need == 1 ? " deck B"
                                                                                 : " prep"));
    core::djsoft::set_current(core::djsoft::TRAKTOR);
}

// VirtualDJ's enlarged re-readings at their dearest: deck B's transport row is painted over, so
// the first reading finds only deck A and both re-readings (2x and 3x) run and find nothing.
// How long that look takes, and when a look at the plain VirtualDJ window, asked for 50 ms after
// it, is done (counted from its asking): the re-readings let a waiting look go first.
void BM_VirtualDjReReadAndTheNextLook(benchmark::State &state) {
    fixture::DrawnWindow d = program_window(2);
    {
        // The deck panels end 356 units down; the transport row is their lowest 50 units.
        QPainter p(&d.image);
        const double s = 1.25;
        p.fillRect(QRectF(d.image.width() / 2.0, (356 - 50) * s, d.image.width() / 2.0, 50 * s), QColor(28, 28, 32));
    }
    const ScreenShot vdj{d.image, Rect{0, 0, d.image.width(), d.image.height()}, 1.25, 1.0};
    const fixture::DrawnWindow other = program_window(2);
    const ScreenShot next{other.image, Rect{0, 0, other.image.width(), other.image.height()}, 1.25, 1.0};
    double look = 0, waited = 0, alone = 0;
    std::size_t decks = 0;
    for (auto _ : state) {
        reader()->ocr().forget();
        QElapsedTimer t;
        t.start();
        reader()->analyze(next, core::djsoft::VIRTUALDJ, false);
        alone = double(t.elapsed());
        t.restart();
        std::atomic<qint64> next_done{0};
        std::thread second([&] {
            QThread::msleep(50);
            reader()->analyze(next, core::djsoft::VIRTUALDJ, false);
            next_done = t.elapsed();
        });
        const auto found = reader()->analyze(vdj, core::djsoft::VIRTUALDJ, false);
        look = double(t.elapsed());
        decks = found ? found->decks.size() : 0;
        second.join();
        waited = double(next_done.load() - 50);
    }
    state.counters["vdj_look_ms"] = look;
    state.counters["decks"] = double(decks);
    state.counters["next_look_alone_ms"] = alone;
    state.counters["next_look_done_after_ms"] = waited;
}

BENCHMARK(BM_ProgramLook)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::times(9))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstKeyWait)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::times(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_VirtualDjReReadAndTheNextLook)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::times(3))
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_Capture)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(bench::times(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Recognition)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::times(9))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Readers)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(bench::times(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Analysis)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::times(9))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LookWithCapture)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::times(9))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CachedLook)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(bench::times(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CachedLookWithCapture)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(bench::times(5))
    ->ReportAggregatesOnly(true);

// Fresh looks at one busy window, for counting instructions where wall-clock times swing with the
// machine's load (`--looks WINDOW [N]`, WINDOW as BM_ProgramLook's first argument): the engine is
// started on the window first, then each look reads it as one never seen, as the Finder does.
// Under `valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*fresh_look*'
// --dump-before='*decks_told*'` each dump before a look's end holds what the look cost until its
// decks were told (what a first key for deck A or B waits for), the rest follows in the next.
[[gnu::noinline]] void decks_told(const LookResult &decks) { benchmark::DoNotOptimize(decks.decks.size()); }
[[gnu::noinline]] std::optional<LookResult> fresh_look(Analyzer &analyzer, const ScreenShot &shot,
                                                       const core::djsoft::DJApp &app) {
    bool told = false;
    return analyzer.analyze(shot, app, true, [&](const LookResult &part) {
        if (!std::exchange(told, true))
            decks_told(part);
    });
}

int fresh_looks(int which, int n) {
    const core::djsoft::DJApp &app = *PROGRAMS[which];
    const fixture::DrawnWindow d = program_window(which);
    const ScreenShot shot = program_shot(d, which);
    Analyzer analyzer(nullptr, [](Point p) { return p; });
    core::djsoft::set_current(app);
    analyzer.analyze(shot, app, false); // the engine started
    for (int i = 0; i < n; ++i) {
        analyzer.forget_last_look();
        analyzer.ocr().forget();
        const int passes = analyzer.ocr().passes();
        const std::optional<LookResult> look = fresh_look(analyzer, shot, app);
        std::printf("%s: decks %s, %d recognition passes\n", qPrintable(window_name(which)),
                    look ? qPrintable(look->decks.to_string()) : "none", analyzer.ocr().passes() - passes);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--looks") {
            const int which = std::clamp(QByteArray(argv[i + 1]).toInt(), 0, int(std::size(PROGRAMS)) - 1);
            return fresh_looks(which, i + 2 < argc ? std::max(1, QByteArray(argv[i + 2]).toInt()) : 1);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The goals: a fresh look at a busy window 250 ms or less (median), and a first key that never
    // waits more than 300 ms for a look.
    bench::Goals goals;
    for (const auto &[name, runs] : g_looks) {
        std::vector<double> r = runs;
        std::sort(r.begin(), r.end());
        const double median = r[r.size() / 2];
        goals.check(median <= LOOK_GOAL_MS, true,
                    bench::text("%s look, median %.0f ms over %d (<= %.0f ms)", qPrintable(name), median, int(r.size()),
                                LOOK_GOAL_MS));
    }
    for (const auto &[name, runs] : g_first_keys) {
        const double slowest = *std::max_element(runs.begin(), runs.end());
        goals.check(slowest <= FIRST_KEY_GOAL_MS, true,
                    bench::text("%s first key after opening, longest wait %.0f ms over %d (<= %.0f ms)",
                                qPrintable(name), slowest, int(runs.size()), FIRST_KEY_GOAL_MS));
    }
    if (program) {
        program->terminate();
        if (!program->waitForFinished(3000))
            program->kill();
        program->waitForFinished(1000);
        delete program;
    }
    return goals.status();
}
