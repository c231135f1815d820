// The Linux sampler and the closing of programs: over a scripted layer, and against processes the
// test starts itself.
#include "tools/sysload_close.h"
#include "tools/sysload_sampler.h"

#include "child_process.h"
#include "log_capture.h"
#include "fakelayer.h"
#include "qt_print.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::tools::sysload;
using platform::FakeLayer;
using platform::ProcessFacts;

namespace {

const App *find_pid(const Report &r, qint64 pid) {
    for (const App &a : r.apps)
        if (a.pids.contains(pid))
            return &a;
    return nullptr;
}

TEST(LinuxSampler, ReportFromTwoLooks) {
    FakeLayer fake;
    const platform::ScopedLayer scoped(fake);
    const double cores = CORES();
    const QString fox = QStringLiteral("/usr/lib/firefox/firefox");
    // Two firefox processes (one window between them), a background tool of the user's, a
    // process of another user, one that starts between the looks and one that ends.
    const ProcessFacts fox1{10, 5.0, 600 * 1048576.0, fox, "firefox", true, 100};
    const ProcessFacts fox2{11, 1.0, 300 * 1048576.0, fox, "Web Content", true, 101};
    const ProcessFacts tool{20, 2.0, 10 * 1048576.0, "/usr/bin/syncd", "syncd", true, 200};
    const ProcessFacts root{30, 9.0, 50 * 1048576.0, "", "kworker/0:1", false, 5};
    const ProcessFacts ended{40, 1.0, 1048576.0, "/usr/bin/ended", "ended", true, 300};
    ProcessFacts born{50, 7.0, 70 * 1048576.0, "/usr/bin/born", "born", true, 900};
    auto later = [](ProcessFacts p, double more) {
        p.cpu_seconds += more;
        return p;
    };
    fake.looks = {
        {fox1, fox2, tool, root, ended},
        {later(fox1, 0.1 * cores), later(fox2, 0.02 * cores), later(tool, 0.0), later(root, 0.04 * cores), born}};
    fake.shown = {{11, 77}};
    fake.memory_now = platform::MemoryFacts{16.0 * 1073741824.0, 4.0 * 1073741824.0};
    fake.power_now = {true, true};

    // No wait: the looks are taken at once and the time between them counts as 0.2 s.
    const Report r = sample(0.0);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(fake.looks_taken, 2u);
    EXPECT_DOUBLE_EQ(r.mem_total_mb, 16384.0);
    EXPECT_DOUBLE_EQ(r.mem_free_mb, 4096.0);
    EXPECT_TRUE(r.on_battery);
    EXPECT_TRUE(r.low_power);

    const App *firefox = find_pid(r, 10);
    ASSERT_TRUE(firefox);
    EXPECT_NEAR(firefox->cpu, 60.0, 1e-9); // (0.1 + 0.02) cores for 0.2 s
    EXPECT_DOUBLE_EQ(firefox->mem_mb, 900.0);
    EXPECT_EQ(firefox->pids, (QList<qint64>{10, 11}));
    EXPECT_EQ(firefox->starts, (QList<quint64>{100, 101}));
    EXPECT_TRUE(firefox->closable);
    EXPECT_EQ(find_pid(r, 20)->why_not, WHY_BACKGROUND);
    EXPECT_EQ(find_pid(r, 30)->why_not, WHY_SYSTEM);
    EXPECT_NEAR(find_pid(r, 30)->cpu, 20.0, 1e-9);
    // Started during the wait: its memory counts, its processor time does not.
    EXPECT_DOUBLE_EQ(find_pid(r, 50)->cpu, 0.0);
    EXPECT_DOUBLE_EQ(find_pid(r, 50)->mem_mb, 70.0);
    EXPECT_FALSE(find_pid(r, 40));
    EXPECT_NEAR(r.cpu_total, 80.0, 1e-9);
    EXPECT_EQ(r.apps.front().key, fox);

    // A real wait counts in full.
    fake.looks_taken = 0;
    const Report slow = sample(0.4);
    EXPECT_LT(find_pid(slow, 10)->cpu, 60.0 * 0.2 / 0.4 + 1e-9);
}

TEST(LinuxSampler, LayerWithoutProcessesGivesAnEmptyReport) {
    FakeLayer fake;
    fake.offered.processes = false;
    const platform::ScopedLayer scoped(fake);
    const Report r = sample(0.0);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_TRUE(r.apps.isEmpty());
    EXPECT_DOUBLE_EQ(r.mem_total_mb, 0.0);
}

// The closes act only on processes that still run as the report saw them, and never on this
// program or DJ software.
TEST(Closing, RechecksEveryProcessBeforeActing) {
    const qint64 self = QCoreApplication::applicationPid();
    const QString fox = QStringLiteral("/usr/lib/firefox/firefox");
    App firefox;
    firefox.name = QStringLiteral("firefox");
    firefox.key = fox;
    firefox.closable = true;
    firefox.pids = {10};
    firefox.starts = {100};

    struct Case {
        const char *what;
        App app;
        std::vector<ProcessFacts> now;
        std::vector<platform::AppHandle> shown;
        QSet<std::uint64_t> refuse;
        bool gentle, running;
        QStringList events; // what the gentle close did
    };
    App not_closable = firefox;
    not_closable.closable = false;
    App dj = firefox;
    dj.name = QStringLiteral("Traktor");
    App self_app = firefox;
    self_app.pids = {self};
    self_app.starts = {1};
    App two = firefox;
    two.pids = {10, 11};
    two.starts = {100, 101};
    const ProcessFacts same{10, 1, 1, fox, "firefox", true, 100};
    const ProcessFacts other{11, 1, 1, fox, "firefox", true, 101};
    const Case cases[] = {
        {"shows a window: the close request", firefox, {same}, {{10, 77}}, {}, true, true, {"close 77"}},
        {"no window: SIGTERM", firefox, {same}, {{99, 78}}, {}, true, true, {"stop 10"}},
        {"the window refuses", firefox, {same}, {{10, 77}}, {77}, false, true, {"close 77"}},
        {"pid reused by a later process",
         firefox,
         {{10, 1, 1, fox, "firefox", true, 555}},
         {{10, 77}},
         {},
         false,
         false,
         {}},
        {"ended", firefox, {}, {}, {}, false, false, {}},
        {"now runs DJ software",
         firefox,
         {{10, 1, 1, "/opt/traktor/traktor", "traktor", true, 100}},
         {{10, 77}},
         {},
         false,
         true,
         {}},
        {"not closable", not_closable, {same}, {{10, 77}}, {}, false, true, {}},
        {"DJ software by its record", dj, {same}, {{10, 77}}, {}, false, true, {}},
        {"this program", self_app, {{self, 1, 1, fox, "firefox", true, 1}}, {{self, 77}}, {}, false, true, {}},
        {"one of two gone", two, {other}, {}, {}, true, true, {"stop 11"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeLayer fake;
        const platform::ScopedLayer scoped(fake);
        fake.looks = {c.now};
        fake.shown = c.shown;
        if (c.shown.empty())
            fake.shown = {{999, 1}}; // nothing of the app's
        fake.refuse = c.refuse;
        fake.stop_ends = false;
        EXPECT_EQ(still_running(c.app), c.running);
        EXPECT_EQ(close_app(c.app), c.gentle);
        QStringList did;
        for (const auto &e : fake.events) {
            EXPECT_FALSE(e.down) << "a gentle close never kills";
            did << QStringLiteral("%1 %2").arg(e.kind).arg(qint64(e.x));
        }
        EXPECT_EQ(did, c.events);

        // The forced end goes to the same processes, and to none where the gentle close refused.
        fake.clear_events();
        const bool forced = force_close(c.app);
        QStringList killed;
        for (const auto &e : fake.events_of(QStringLiteral("stop"))) {
            EXPECT_TRUE(e.down);
            killed << QString::number(qint64(e.x));
        }
        const bool acts = !c.events.isEmpty();
        EXPECT_EQ(forced, acts);
        EXPECT_EQ(killed.isEmpty(), !acts);
    }
}

TEST(Closing, LogsOnlyWhatItActsOn) {
    FakeLayer fake;
    const platform::ScopedLayer scoped(fake);
    fake.looks = {{{10, 1, 1, "/usr/bin/gimp", "gimp", true, 100}}};
    fake.stop_ends = false; // it ignores SIGTERM
    App gimp;
    gimp.name = QStringLiteral("gimp");
    gimp.key = QStringLiteral("/usr/bin/gimp");
    gimp.pids = {10};
    gimp.starts = {100};
    const test::LogCapture log("velmora.sysload");
    close_app(gimp); // not closable: refused without a word
    EXPECT_TRUE(log.lines().isEmpty());
    gimp.closable = true;
    EXPECT_TRUE(close_app(gimp));
    EXPECT_TRUE(force_close(gimp));
    EXPECT_EQ(log.lines(),
              (QStringList{"perf: gentle close gimp (/usr/bin/gimp)", "perf: FORCE close gimp (/usr/bin/gimp)"}));
}

// ---- real processes -----------------------------------------------------------------------------

// The report's record of one child process alone, closable (the closing functions act on what the
// page hands them; a shell loop is never offered, it shows no window).
App only(const Report &r, qint64 pid) {
    App a;
    const App *found = find_pid(r, pid);
    if (!found) {
        ADD_FAILURE() << "pid " << pid << " is not in the report";
        return a;
    }
    a = *found;
    const qsizetype at = a.pids.indexOf(pid);
    a.pids = {pid};
    a.starts = {found->starts.value(at)};
    a.closable = true;
    return a;
}

TEST(RealProcesses, BusyLoopShowsItsShareAndClosesGently) {
    test::ChildProcess busy;
    ASSERT_TRUE(busy.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")}));
    const Report r = sample(0.6);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    const App *loop = find_pid(r, busy.pid());
    ASSERT_TRUE(loop);
    // How large its share is depends on what else keeps the shared machine busy.
    EXPECT_GT(loop->cpu, 0.0);
    EXPECT_FALSE(loop->closable); // no window
    EXPECT_EQ(loop->why_not, WHY_BACKGROUND);
    EXPECT_GT(r.mem_total_mb, 0.0);
    EXPECT_GT(r.mem_free_mb, 0.0);
    EXPECT_LE(r.mem_free_mb, r.mem_total_mb);
    const App *self = find_pid(r, QCoreApplication::applicationPid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->why_not, WHY_PROTECTED);

    const App app = only(r, busy.pid());
    EXPECT_TRUE(still_running(app));
    EXPECT_TRUE(close_app(app));
    EXPECT_TRUE(busy.wait_finished(5000));
    EXPECT_FALSE(still_running(app));
    EXPECT_FALSE(force_close(app)); // nothing left to end
}

TEST(RealProcesses, StubbornProcessEndsOnlyByForce) {
    test::ChildProcess stubborn;
    ASSERT_TRUE(stubborn.start(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("trap '' TERM; while :; do sleep 0.05; done")}));
    const App app = only(sample(0.0), stubborn.pid());
    EXPECT_TRUE(close_app(app));
    EXPECT_FALSE(stubborn.wait_finished(700));
    EXPECT_TRUE(still_running(app));
    EXPECT_TRUE(force_close(app));
    EXPECT_TRUE(stubborn.wait_finished(5000));
    EXPECT_FALSE(still_running(app));
}

TEST(RealProcesses, StaleRecordNeverTouchesTheProcess) {
    test::ChildProcess child;
    ASSERT_TRUE(child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")}));
    App app = only(sample(0.0), child.pid());
    // The same pid with another start time: a later program that got the pid again.
    app.starts = {app.starts.value(0) + 1};
    EXPECT_FALSE(still_running(app));
    EXPECT_FALSE(close_app(app));
    EXPECT_FALSE(force_close(app));
    EXPECT_FALSE(child.wait_finished(300));
    EXPECT_TRUE(child.running());
}

} // namespace
