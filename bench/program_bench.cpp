// The running program as a DJ meets it, with Traktor's collection of 100 000 songs and the same
// songs on the disk: the shell and everything it wires (on a desktop stood in by the fake layer,
// so that Traktor can be said to run), in a process of its own. Its resident memory idle, once
// the collection is loaded, after the disk scan (and its peak), with the search window open, and
// 100 s after Traktor started (what the program makes later on its own made too); how long the
// scan took; and the longest stall of the GUI thread while a misspelled word is typed into the
// window, letter by letter. Runs on the X display named by DISPLAY, else under offscreen Qt.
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

#include <cstdio>
#include <map>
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

// Runs the event loop until done() holds or ms pass; whether it held.
template <typename Done> bool wait_for(Done done, int ms) { return QTest::qWaitFor(done, ms); }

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

    // Traktor starts: the shell activates at its next look, loads the collection and scans.
    fake.apps.push_back({TRAKTOR_PID, QStringLiteral("Traktor"), quint64(TRAKTOR_PID)});
    fake.proc_names[TRAKTOR_PID] = QStringLiteral("Traktor");
    QElapsedTimer clock;
    clock.start();
    shell->life->watch();
    library::Library &lib = *shell->library;
    if (!wait_for([&] { return int(lib.snapshot()->tracks.size()) >= songs; }, 600000))
        return 2;
    figure("load_s", clock.elapsed() / 1000.0);
    figure("rss_loaded_MB", rss());

    const auto scan_done = [&] {
        QFile f(data + QStringLiteral("/log.txt"));
        return !lib.scanning && f.open(QIODevice::ReadOnly) && f.readAll().contains("Scan done");
    };
    if (!wait_for(scan_done, 1800000))
        return 3;
    lib.wait_for_scans(); // the scan's last rebuild has published
    figure("scan_s", clock.elapsed() / 1000.0);
    // Nothing runs any more.
    quint64 version = 0;
    do {
        version = lib.snapshot()->version;
        QTest::qWait(1500);
    } while (version != lib.snapshot()->version || lib.refreshing());
    figure("tracks", double(lib.snapshot()->tracks.size()));
    figure("rss_scanned_MB", rss());

    figure("peak_MB", bench::status_mb("self", "VmHWM"));

    // The search window opens, and the DJ types a misspelled word.
    shell->popup->show_popup();
    auto *edit = shell->popup->findChild<QLineEdit *>(QStringLiteral("search"));
    if (!edit)
        return 4;
    QTest::qWait(500);
    // The keys and the watch run in a plain event loop: QTest's waits sleep 10 ms at a time between
    // rounds of events, which the heartbeat would count as a stall of the program's.
    double longest = 0;
    QElapsedTimer beat;
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    heart.setInterval(2);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        longest = std::max(longest, beat.nsecsElapsed() / 1e6);
        beat.restart();
    });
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
        beat.start();
        heart.start();
        keys.start();
        type_one(); // the first key at once
    });
    typing.exec();
    watch.stop();
    heart.stop();
    figure("typed_stall_ms", longest);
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

// The DJ's home under root: Traktor's collection of n songs and the songs' files.
void make_home(const QString &root, int songs) {
    const QString home = root + QStringLiteral("/home");
    const QString music = home + QStringLiteral("/Music");
    bench::make_volumes(root);
    bench::write_collection(home, music, songs);
    bench::write_song_files(music, songs);
}

QProcessEnvironment environment(const QString &root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    return env;
}

void BM_Program(benchmark::State &state) {
    const int songs = bench::sized(100000, 2000);
    QTemporaryDir root;
    make_home(root.path(), songs);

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
    for (const auto &[name, value] : figures)
        state.counters[name] = value;
    std::printf("the program with %d songs: %.0f MB resident idle, %.0f MB with the collection loaded, %.0f MB after "
                "the disk scan (peak %.0f MB), %.0f MB with the search window open",
                songs, figures["rss_idle_MB"], figures["rss_loaded_MB"], figures["rss_scanned_MB"], figures["peak_MB"],
                figures["rss_window_MB"]);
    if (figures.contains("rss_settled_MB"))
        std::printf(", %.0f MB 100 s after the activation", figures["rss_settled_MB"]);
    std::printf("; scan done %.1f s after the activation; longest GUI-thread stall while \"%s\" was typed: %.1f ms\n",
                figures["scan_s"], qPrintable(MISSPELLED), figures["typed_stall_ms"]);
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
    benchmark::RegisterBenchmark("program/100k_songs", BM_Program)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
