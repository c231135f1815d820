// The shell as a whole: the start by hand or with the computer, the shut-down, the hooks it hands
// to the library and the history, and the bridges from worker threads.
#include "app/shell.h"

#include "app/app.h"
#include "app/shell_keys.h"
#include "app/shell_life.h"
#include "app/shell_server.h"
#include "app/shell_tray.h"

#include "../core/helpers.h"
#include "core/djsoft.h"
#include "core/settings.h"
#include "http_server.h"
#include "library/collections.h"
#include "search/history.h"
#include "search/nowplaying.h"
#include "server/reporter.h"
#include "server/server.h"
#include "shell_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;
using test::READY_TRAKTOR;
using test::shown;
using test::WAITING;

namespace {

// Adds nothing to ShellDesk: TEST_F needs a class named like the suite, while make(), run_dj(),
// close_dj(), notices(), store and log come from the base.
class ShellTest : public test::ShellDesk {};

// Each life->watch() is one pass made by hand, so the icon can be checked right after a program
// opens or closes, with no timer to wait for. Until the marker comes, the icon follows the DJ
// program; after it, the same open and close must leave the icon alone.
TEST_F(ShellTest, LoginStartStaysHiddenUntilShownByHand) {
    Shell &s = make({.login = true});
    s.start();
    EXPECT_FALSE(s.tray->icon->isVisible());
    EXPECT_TRUE(notices().isEmpty()) << "a login start waits silently";
    EXPECT_TRUE(log.contains(QStringLiteral("started with the computer, waiting hidden for the DJ software (pid ")));

    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    EXPECT_TRUE(s.tray->icon->isVisible());
    close_dj();
    s.life->watch();
    EXPECT_FALSE(s.tray->icon->isVisible());

    // A second copy's marker shows the icon for good and tells the DJ the program waits.
    ASSERT_TRUE(test::write_bytes(s.life->show_request, {}));
    // The marker is an empty file: that it exists is the whole request. The pass that acts on it
    // also deletes it, so the next pass does not find it again.
    s.life->watch();
    EXPECT_FALSE(QFile::exists(s.life->show_request));
    EXPECT_TRUE(s.life->shown_by_hand());
    EXPECT_TRUE(s.tray->icon->isVisible());
    EXPECT_EQ(notices().last(), WAITING);
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    close_dj();
    s.life->watch();
    EXPECT_TRUE(s.tray->icon->isVisible());
}

// The tester edition's session reports against the local server: a DJ session that ends while the
// program runs is sent; one still open at shut-down is kept in the outbox for the next start.
TEST_F(ShellTest, ShutDownKeepsAnOpenSessionReportUnsent) {
    test::HttpServer http;
    server::ScopedBase base(http.url().toString());
    http.route("GET", "/v1/switches", test::HttpReply::json(R"({"description": ""})"));
    http.route("POST", "/v1/report", test::HttpReply::json("{}"));
    const QString outbox = server::report::OUTBOX();
    // Reads the folder anew on each call, so the same lambda serves before and after a shut-down.
    const auto waiting = [&] { return QDir(outbox).entryList({QStringLiteral("*.json")}, QDir::Files); };
    Shell &s = make({.tester = true});
    // The test goes on with this shell, so a shut-down with no session open must leave the watch
    // and the reporter working, and a later shut_down() must still do its part.
    s.shut_down();
    EXPECT_TRUE(waiting().isEmpty()) << "no DJ session was open";

    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    EXPECT_TRUE(s.server->reporter().session_open());
    close_dj();
    s.life->watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return http.requests("POST", "/v1/report").size() == 1; }, 5000));
    // The server may count the request before the reporter has dealt with the answer, so the first
    // send is finished here before another session opens.
    s.server->reporter().wait();

    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    s.shut_down();
    EXPECT_FALSE(s.server->reporter().session_open());
    ASSERT_EQ(waiting().size(), 1) << "kept for the next start";
    // Waits before counting, so that a send begun by the shut-down would show up as a second
    // request. The one counted is the first session's.
    s.server->reporter().wait();
    EXPECT_EQ(http.requests("POST", "/v1/report").size(), 1) << "and not sent now";
}

TEST_F(ShellTest, QuitEndsTheLoopAndTheShutDownReleasesAndLogs) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    s.keys->dj_watch_refresh();
    // Queued, so the quit comes once exec() is running. Triggered before that, it would have no
    // loop to end and exec() would not return.
    QTimer::singleShot(0, s.tray->quit_act, &QAction::trigger);
    EXPECT_EQ(qApp->exec(), 0);
    s.shut_down();
    EXPECT_FALSE(grabbed("ctrl+space"));
    EXPECT_TRUE(grabbed("tab")) << "the DJ key ends with the process, not by a call of its own";
    EXPECT_FALSE(s.nowplaying->running());
    EXPECT_FALSE(s.tray->icon->isVisible());
    // The quit line has to be the last one, so nothing the shut-down does may log after it.
    EXPECT_TRUE(log.text().trimmed().endsWith(QStringLiteral("quit by the user")));
}

// No call to the shell comes between a store->set() and the next read, so an answer kept from an
// earlier read would fail here. A stored null reads like a key that was never set: an empty
// choice.
TEST_F(ShellTest, CollectionChoiceReadsTheSettingAnew) {
    Shell &s = make();
    EXPECT_EQ(library::collection_choice(), QString());
    store->set(QStringLiteral("traktor_folder"), QStringLiteral("Traktor 3.11.0"));
    EXPECT_EQ(library::collection_choice(), QStringLiteral("Traktor 3.11.0"));
    store->set(QStringLiteral("traktor_folder"), core::jsonvalue::Value());
    EXPECT_EQ(library::collection_choice(), QString());
    EXPECT_TRUE(s.history->use_traktor());
    store->set(QStringLiteral("sources_off"), core::jsonvalue::Array{QStringLiteral("traktor")});
    EXPECT_FALSE(s.history->use_traktor());
}

// The first argument is the program's own name and does not count, so a list holding just
// "--updated" gives false, as does an empty one. After it the position is free, but a capital, a
// value or a trailing space makes it another word.
TEST(UpdateSwitch, OnlyTheExactWordAfterTheProgramsOwn) {
    const std::pair<QStringList, bool> cases[] = {
        {{QStringLiteral("DJVelmora"), QStringLiteral("--updated")}, true},
        {{QStringLiteral("DJVelmora"), QStringLiteral("--autostart"), QStringLiteral("--updated")}, true},
        {{QStringLiteral("DJVelmora"), QStringLiteral("--Updated")}, false},
        {{QStringLiteral("DJVelmora"), QStringLiteral("--updated=1")}, false},
        {{QStringLiteral("DJVelmora"), QStringLiteral("--updated ")}, false},
        {{QStringLiteral("--updated")}, false},
        {{}, false},
    };
    for (const auto &[args, expected] : cases)
        EXPECT_EQ(app::is_update_switch(args), expected) << args.join(QLatin1Char('|')).toStdString();
}

TEST(Bridges, SignalsFromAWorkerArriveOnTheGuiThreadInOrder) {
    app::LibSignals lib;
    app::ServerSignals server;
    QList<QThread *> threads;
    QList<QVariantMap> results;
    // The third argument, an object that lives on the GUI thread, is what makes Qt queue the call
    // to that thread. Without it the lambda would run on the worker.
    QObject::connect(&lib, &app::LibSignals::changed, &lib, [&] { threads << QThread::currentThread(); });
    QObject::connect(&server, &app::ServerSignals::checked, &server, [&](const QVariantMap &r) { results << r; });
    const QVariantMap sent{{QStringLiteral("error"), QStringLiteral("offline")}, {QStringLiteral("manual"), true}};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        emit lib.changed();
        emit lib.changed();
        emit server.checked(sent);
    }));
    worker->start();
    // wait() blocks the GUI thread without handling events, so all three signals are still queued
    // when the worker ends. qWaitFor() then delivers them, and both lists are touched on the GUI
    // thread alone, with no lock.
    worker->wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return threads.size() == 2 && results.size() == 1; }, 2000));
    EXPECT_EQ(threads, (QList<QThread *>{qApp->thread(), qApp->thread()}));
    EXPECT_EQ(results.first(), sent);
}

} // namespace
