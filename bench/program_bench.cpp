// The running program as a DJ meets it, with Traktor's collection of 100 000, 200 000 and
// 400 000 songs and the same songs on the disk: the shell and everything it wires (on a desktop
// stood in by the fake layer, so that Traktor can be said to run), in a process of its own for each
// size. Its resident memory idle, once the collection is loaded, once the first disk scan is done
// and nothing runs any more (settled), with the search window open, and 100 s after Traktor started
// (what the program makes later on its own made too); the highest it reached on the way (peak), and
// the highest during the scan; how long the first scan took, from its start to the snapshot that
// follows it, beside a plain walk of the same folders with a status of every file; the longest
// stall of the GUI thread from Traktor's start until the scan is done (and at least 8 s, past the
// searcher's warming up 4 s after the start), and while a misspelled word is typed into the window,
// letter by letter. Runs on the X display named by DISPLAY, else under offscreen Qt.
// Run: build/bench/bench_program
#include "collection.h"
#include "measure.h"

#include "app/application.h"
#include "app/shell.h"
#include "app/shell_life.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "library/library.h"
#include "library/places.h"
#include "fakelayer.h"
#include "ui/searchpopup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>

using namespace velmora;

namespace {

constexpr qint64 TRAKTOR_PID = 4242;
const QString MISSPELLED = QStringLiteral("tomorow");

void figure(const char *name, double value) {
    std::printf("figure %s %.3f\n", name, value);
    std::fflush(stdout);
}

double rss() { return bench::resident_mb(); }

// The longest gap between the beats of a 2 ms timer on the GUI thread while it runs: a stall the DJ
// would feel. It beats in every event loop of the thread; the waits below run plain ones, since
// QTest's waits sleep 10 ms at a time between rounds of events, which it would count as a stall of
// the program's.
class Heart {
public:
    Heart() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_beat.nsecsElapsed() / 1e6);
            m_beat.restart();
        });
    }
    void start() {
        m_longest = 0;
        m_beat.start();
        m_timer.start();
    }
    // The longest stall since start().
    double stop() {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_beat;
    double m_longest = 0;
};

// Runs the event loop until done() holds (looked at every millisecond) or ms pass; whether it held.
bool run_until(const std::function<bool()> &done, int ms) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return done();
}

void run_for(int ms) {
    run_until([] { return false; }, ms);
}

// The first scan as its own thread sees it, watched from a thread of the benchmark's: when it
// started, when the snapshot that follows it was published, and the highest resident memory
// meanwhile, read every millisecond.
class ScanWatch {
public:
    explicit ScanWatch(library::Library &lib) : m_lib(lib) {
        // Set before the scan's thread exists; called by it after the scan's last rebuild.
        lib.on_scan_done = [this, then = lib.on_scan_done] {
            if (m_end_ms < 0)
                m_end_ms = m_clock.nsecsElapsed() / 1e6;
            if (then)
                then();
        };
        m_clock.start();
        m_thread = std::thread([this] {
            while (!m_quit) {
                const double now = m_clock.nsecsElapsed() / 1e6;
                if (m_start_ms < 0 && m_lib.scanning)
                    m_start_ms = now;
                if (m_start_ms >= 0 && (m_end_ms < 0 || now < m_end_ms + 1000))
                    m_peak = std::max(m_peak.load(), rss());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~ScanWatch() {
        m_quit = true;
        m_thread.join();
    }
    bool done() const { return m_end_ms >= 0; }
    double seconds() const { return (m_end_ms - m_start_ms) / 1000.0; }
    double peak_mb() const { return m_peak; }

private:
    library::Library &m_lib;
    QElapsedTimer m_clock;
    std::atomic<double> m_start_ms{-1}, m_end_ms{-1}, m_peak{0};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

// The program itself, in this process: the shell over the home the parent made.
int run_shell(int argc, char **argv, const QString &root, int songs) {
    library::set_volume_bases({bench::volumes_dir(root)});
    const QString data = core::paths::data_dir();
    core::log::open(data + QStringLiteral("/log.txt"));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app::Application application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    core::settings::Settings store;
    store.set(QStringLiteral("broadcast_port"), 0);
    platform::FakeLayer fake;
    platform::ScopedLayer layer(fake);

    auto shell = std::make_unique<app::Shell>(application, store, app::Shell::Options{});
    shell->start();
    QTest::qWait(1000);
    figure("rss_idle_MB", rss());
    library::Library &lib = *shell->library;
    ScanWatch scan(lib);

    // Traktor starts: the shell activates at its next look, loads the collection and scans.
    fake.apps.push_back({TRAKTOR_PID, QStringLiteral("Traktor"), quint64(TRAKTOR_PID)});
    fake.proc_names[TRAKTOR_PID] = QStringLiteral("Traktor");
    Heart heart;
    QElapsedTimer clock;
    clock.start();
    heart.start();
    shell->life->watch();
    if (!run_until([&] { return int(lib.snapshot()->tracks.size()) >= songs; }, 600000))
        return 2;
    figure("load_s", clock.elapsed() / 1000.0);
    figure("rss_loaded_MB", rss());

    if (!run_until([&] { return scan.done(); }, 1800000))
        return 3;
    lib.wait_for_scans();
    figure("scan_s", scan.seconds());
    figure("scan_peak_MB", scan.peak_mb());
    // Nothing runs any more.
    quint64 version = 0;
    do {
        version = lib.snapshot()->version;
        run_for(1500);
    } while (version != lib.snapshot()->version || lib.refreshing() || clock.elapsed() < (bench::quick() ? 0 : 8000));
    figure("start_stall_ms", heart.stop());
    figure("tracks", double(lib.snapshot()->tracks.size()));
    figure("rss_scanned_MB", rss());
    figure("peak_MB", bench::status_mb("self", "VmHWM"));

    // The search window opens, and the DJ types a misspelled word.
    shell->popup->show_popup();
    auto *edit = shell->popup->findChild<QLineEdit *>(QStringLiteral("search"));
    if (!edit)
        return 4;
    QTest::qWait(500);
    // When the list last changed after the last key: the fuzzy matches have joined by then.
    QElapsedTimer since_key;
    double last_change = 0;
    std::pair<std::size_t, const void *> shown{};
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto &rows = shell->popup->results();
        const std::pair<std::size_t, const void *> now{std::size_t(rows.size()),
                                                       rows.empty() ? nullptr : rows.front().get()};
        if (now != shown) {
            shown = now;
            last_change = since_key.nsecsElapsed() / 1e6;
        }
    });
    QEventLoop typing;
    QTimer keys;
    keys.setTimerType(Qt::PreciseTimer);
    keys.setInterval(80);
    qsizetype typed = 0;
    const auto type_one = [&] {
        QTest::keyClick(edit, MISSPELLED[typed++].toLatin1());
        if (typed < MISSPELLED.size())
            return;
        keys.stop();
        since_key.start();
        watch.start();
        QTimer::singleShot(2000, &typing, &QEventLoop::quit);
    };
    QObject::connect(&keys, &QTimer::timeout, type_one);
    QTimer::singleShot(0, &typing, [&] {
        heart.start();
        keys.start();
        type_one(); // the first key at once
    });
    typing.exec();
    watch.stop();
    figure("typed_stall_ms", heart.stop());
    figure("list_done_ms_after_last_key", last_change);
    figure("rows", double(shell->popup->results().size()));
    figure("rss_window_MB", rss());
    // What is made later on its own: the Telegram list 15 s after the activation, the index of the
    // DJ's songs for the DJ sets 90 s after it.
    if (!bench::quick()) {
        shell->popup->hide_popup(false);
        QTest::qWait(std::max(0, 100000 - int(clock.elapsed())));
        figure("rss_settled_MB", rss());
    }
    std::fflush(nullptr);
    ::_exit(0); // as the program ends: no worker is waited for
}

QString g_exe;

QString music_of(const QString &root) { return root + QStringLiteral("/home/Music"); }

// The DJ's home under root: Traktor's collection of n songs and the songs' files.
void make_home(const QString &root, int songs) {
    const QString home = root + QStringLiteral("/home");
    bench::make_volumes(root);
    bench::write_collection(home, music_of(root), songs);
    bench::write_song_files(music_of(root), songs);
}

QProcessEnvironment environment(const QString &root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    return env;
}

void BM_Program(benchmark::State &state, int songs) {
    // One folder for the size's files, removed when it is done.
    QTemporaryDir root;
    make_home(root.path(), songs);
    int walked = 0;
    const double walk_ms = bench::walk_ms(music_of(root.path()), bench::times(5), &walked);

    std::map<std::string, double> figures;
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(environment(root.path()));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(g_exe, {QStringLiteral("--shell"), root.path(), QString::number(songs)});
        if (!child.waitForFinished(3600000) || child.exitCode() != 0) {
            state.SkipWithError(("the program ended with " + std::to_string(child.exitCode())).c_str());
            return;
        }
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "figure")
                figures[parts[1].toStdString()] = parts[2].toDouble();
        }
    }
    figures["walk_s"] = walk_ms / 1000.0;
    figures["x_walk"] = walk_ms > 0 ? figures["scan_s"] * 1000.0 / walk_ms : 0;
    figures["peak_x_settled"] = figures["rss_scanned_MB"] > 0 ? figures["peak_MB"] / figures["rss_scanned_MB"] : 0;
    for (const auto &[name, value] : figures)
        state.counters[name] = value;
    std::printf("the program with %d songs: %.0f MB resident idle, %.0f MB with the collection loaded, %.0f MB "
                "settled after the first disk scan (peak %.0f MB, %.2f times as much; %.0f MB during the scan), "
                "%.0f MB with the search window open",
                songs, figures["rss_idle_MB"], figures["rss_loaded_MB"], figures["rss_scanned_MB"], figures["peak_MB"],
                figures["peak_x_settled"], figures["scan_peak_MB"], figures["rss_window_MB"]);
    if (figures.contains("rss_settled_MB"))
        std::printf(", %.0f MB 100 s after the activation", figures["rss_settled_MB"]);
    std::printf(";\n  the first scan %.2f s, a plain walk of its %d files %.2f s: %.2f times the walk; longest "
                "GUI-thread stall from the start until the scan was done %.1f ms, while \"%s\" was typed %.1f ms\n",
                figures["scan_s"], walked, figures["walk_s"], figures["x_walk"], figures["start_stall_ms"],
                qPrintable(MISSPELLED), figures["typed_stall_ms"]);
}

} // namespace

int main(int argc, char **argv) {
    // By hand, to look into the program with a profiler: `bench_program --make ROOT 100000` makes
    // the home, and `HOME=ROOT/home XDG_DATA_HOME=ROOT/data bench_program --shell ROOT 100000` runs
    // the program over it.
    if (argc == 4 && QByteArray(argv[1]) == "--shell")
        return run_shell(argc, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc == 4 && QByteArray(argv[1]) == "--make") {
        make_home(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        return 0;
    }
    QCoreApplication app(argc, argv);
    g_exe = QCoreApplication::applicationFilePath();
    // A quick run takes one small collection.
    for (const int songs : {100000, 200000, 400000}) {
        if (bench::quick() && songs != 100000)
            continue;
        const int n = bench::sized(songs, 2000);
        benchmark::RegisterBenchmark(("program/" + std::to_string(n / 1000) + "k_songs").c_str(), BM_Program, n)
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
