// The shell over an in-memory desktop: the DJ program's life cycle, the two keys, the notices
// and the tray menu.
#include "app/shell.h"

#include "app/app.h"

#include "../core/helpers.h"
#include "core/djsoft.h"
#include "core/settings.h"
#include "platform/fakelayer.h"
#include "platform/sysutil.h"
#include "search/nowplaying.h"
#include "popup_parts.h"
#include "test_env.h"
#include "text/hotkeys.h"
#include "loader/calibrator.h"
#include "loader/deckloader.h"
#include "loader/toast.h"
#include "ui/searchpopup.h"
#include "ui/services.h"
#include "tools/duplicates.h"
#include <QDialog>
#include <QDir>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>
#include "shell_notices.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velmora;
using app::Shell;

namespace {

constexpr qint64 DJ_PID = 4242;
constexpr qint64 OTHER_PID = 5151;

// A private home, a fake desktop, a settings store, a log file and one shell over them.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.proc_names[OTHER_PID] = QStringLiteral("firefox");
        // Only the shortcuts the shell registers are of interest; the receiver listens on a
        // port of its own so that parallel test programs never meet.
        store = std::make_unique<settings::Settings>(home.data_home() + QStringLiteral("/settings.json"));
        store->set(QStringLiteral("broadcast_port"), 0);
    }
    void TearDown() override {
        shell.reset();
        djsoft::set_current(djsoft::TRAKTOR);
    }

    Shell &make(Shell::Options options = {}) {
        shell = std::make_unique<Shell>(*qApp, *store, options);
        return *shell;
    }
    // A DJ program (by process name) starts and comes to the front, or closes.
    void run_dj(const QString &name, qint64 pid = DJ_PID) {
        fake.apps.push_back({pid, name, quint64(pid)});
        fake.proc_names[pid] = name;
        fake.front_app = sysutil::AppHandle{pid, quint64(pid)};
    }
    void close_dj(qint64 pid = DJ_PID) {
        std::erase_if(fake.apps, [pid](const auto &a) { return a.pid == pid; });
        fake.front_app = sysutil::AppHandle{OTHER_PID, 1};
    }
    bool grabbed(const QString &spec) const {
        for (const auto &[handle, s] : fake.grabbed)
            if (s == hotkeys::normal(spec, spec))
                return true;
        return false;
    }
    // Standby: both keys released, the watch and the receiver stopped, the search window hidden.
    void expect_standby(const Shell &s) const {
        EXPECT_FALSE(s.active);
        EXPECT_TRUE(fake.grabbed.empty()) << "both keys are released";
        EXPECT_FALSE(s.nowplaying->running());
        EXPECT_FALSE(s.dj_watch.isActive());
        EXPECT_FALSE(s.popup->isVisible());
    }
    QStringList notices() const { return test::notices_in(log.text().split(QLatin1Char('\n'))); }

    test::TempHome home;
    test::LogFile log;
    sysutil::FakeLayer fake;
    sysutil::ScopedLayer layer{fake};
    std::unique_ptr<settings::Settings> store;
    std::unique_ptr<Shell> shell;
};

// A notice as the DJ reads it, without the right-to-left mark it is shown with.
QString shown(const QString &text) {
    return text.startsWith(QChar(0x200F)) ? text.mid(1) : QStringLiteral("(no mark) ") + text;
}

const QString READY_TRAKTOR = QStringLiteral("DJ Velmora מוכן — ");
const QString WAITING = QStringLiteral("DJ Velmora פועל ומחכה לתוכנת התקלוט.");

// ---- the DJ program's life cycle ----------------------------------------------------------------

TEST_F(ShellTest, DjProgramStartingAndClosingMovesBetweenStandbyAndActive) {
    Shell &s = make();
    s.start();
    EXPECT_FALSE(s.active);
    EXPECT_TRUE(s.tray->isVisible()); // started by hand
    EXPECT_FALSE(grabbed("ctrl+space"));
    EXPECT_EQ(notices(), QStringList{WAITING});

    run_dj(QStringLiteral("Traktor"));
    s.watch();
    EXPECT_TRUE(s.active);
    EXPECT_TRUE(s.started);
    EXPECT_TRUE(grabbed("ctrl+space"));
    EXPECT_TRUE(s.nowplaying->running());
    EXPECT_TRUE(s.dj_watch.isActive());
    s.dj_watch_refresh();
    EXPECT_TRUE(grabbed("tab")) << "the DJ key is held while the DJ program is in front";
    ASSERT_EQ(notices().size(), 2);
    EXPECT_EQ(notices().last(), READY_TRAKTOR + s.keys_text() + QStringLiteral(" לחיפוש."));
    EXPECT_TRUE(log.contains(QStringLiteral("activated (Traktor running)")));

    s.popup->show();
    close_dj();
    s.watch();
    expect_standby(s);
    EXPECT_TRUE(s.tray->isVisible());
    EXPECT_TRUE(log.contains(QStringLiteral("standby (Traktor closed)")));
    EXPECT_TRUE(s.started) << "the library is started once per process";
}

TEST_F(ShellTest, AnotherProgramTakesThePlaceInOneTickByTableOrder) {
    Shell &s = make();
    run_dj(QStringLiteral("Rekordbox"), 7001);
    s.watch();
    EXPECT_EQ(&djsoft::current(), &djsoft::REKORDBOX);
    EXPECT_FALSE(store->get(QStringLiteral("heb_rekordbox_asked")).to_bool()) << "not before the offer was answered";

    run_dj(QStringLiteral("serato"), 7002); // later in the table: ignored while Rekordbox runs
    s.watch();
    EXPECT_EQ(&djsoft::current(), &djsoft::REKORDBOX);

    run_dj(QStringLiteral("Traktor"), 7003); // earlier in the table: takes the place
    s.watch();
    EXPECT_TRUE(s.active);
    EXPECT_EQ(&djsoft::current(), &djsoft::TRAKTOR);
    const QString text = log.text();
    EXPECT_LT(text.indexOf(QStringLiteral("standby (Rekordbox closed)")),
              text.indexOf(QStringLiteral("activated (Traktor running)")));

    close_dj(7003); // Traktor closes while Rekordbox and Serato run: Rekordbox again
    s.watch();
    EXPECT_TRUE(s.active);
    EXPECT_EQ(&djsoft::current(), &djsoft::REKORDBOX);
    EXPECT_EQ(notices().last(),
              QStringLiteral("DJ Velmora מוכן ל-Rekordbox — ") + s.keys_text() + QStringLiteral(" לחיפוש."));
}

// The DJ program is the one that shows its window here: a Traktor process without a window on
// this display (another display's, one still starting) and another user's Traktor window never
// take the place of the VirtualDJ window the DJ works with, tick after tick.
TEST_F(ShellTest, OnlyTheUsersOwnWindowHereMakesTheDjProgram) {
    Shell &s = make();
    fake.apps.push_back({700, QStringLiteral("Traktor"), 0}); // a process, no window here
    fake.proc_names[700] = QStringLiteral("Traktor");
    fake.apps.push_back({701, QStringLiteral("Traktor"), 701}); // another user's window
    fake.proc_names[701] = QStringLiteral("Traktor");
    fake.other_users.insert(701);
    s.watch();
    EXPECT_FALSE(s.active) << "no DJ program of this user shows a window here";
    run_dj(QStringLiteral("VirtualDJ"));
    for (int tick = 0; tick < 3; ++tick) {
        s.watch();
        EXPECT_TRUE(s.active);
        EXPECT_EQ(djsoft::current(), djsoft::VIRTUALDJ) << "tick " << tick;
    }
    // A window of the user's own Traktor here takes the place by the table's order.
    run_dj(QStringLiteral("Traktor"), 702);
    s.watch();
    EXPECT_EQ(djsoft::current(), djsoft::TRAKTOR);
}

TEST_F(ShellTest, LoginStartStaysHiddenUntilShownByHand) {
    Shell &s = make({.login = true});
    s.start();
    EXPECT_FALSE(s.tray->isVisible());
    EXPECT_TRUE(notices().isEmpty()) << "a login start waits silently";
    EXPECT_TRUE(log.contains(QStringLiteral("started with the computer, waiting hidden for the DJ software (pid ")));

    run_dj(QStringLiteral("Traktor"));
    s.watch();
    EXPECT_TRUE(s.tray->isVisible());
    close_dj();
    s.watch();
    EXPECT_FALSE(s.tray->isVisible());

    // A second copy's marker shows the icon for good and tells the DJ the program waits.
    ASSERT_TRUE(test::write_bytes(s.show_request, {}));
    s.watch();
    EXPECT_FALSE(QFile::exists(s.show_request));
    EXPECT_TRUE(s.shown_by_hand);
    EXPECT_TRUE(s.tray->isVisible());
    EXPECT_EQ(notices().last(), WAITING);
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    close_dj();
    s.watch();
    EXPECT_TRUE(s.tray->isVisible());
}

TEST_F(ShellTest, MarkerWhileActiveShowsTheIconWithoutANotice) {
    Shell &s = make({.login = true});
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    const qsizetype before = notices().size();
    ASSERT_TRUE(test::write_bytes(s.show_request, {}));
    s.watch();
    EXPECT_TRUE(s.tray->isVisible());
    EXPECT_EQ(notices().size(), before);
}

TEST_F(ShellTest, AFailingLifeCycleStepIsLoggedAndTheOthersStillRun) {
    Shell &s = make();
    s.reporter.session_end = [](bool) { throw std::runtime_error("report broke"); };
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    s.dj_watch_refresh();
    s.popup->show();
    close_dj();
    s.watch();
    expect_standby(s);
    EXPECT_TRUE(log.contains(QStringLiteral("Uncaught")));
    EXPECT_TRUE(log.contains(QStringLiteral("report broke")));
    EXPECT_TRUE(log.contains(QStringLiteral("standby (Traktor closed)")));
}

TEST_F(ShellTest, NoticesOfOneActivationAreShownOneAfterAnother) {
    store->set(QStringLiteral("deck_a"), jsonvalue::Value());
    fake.refused_shortcuts.insert(QStringLiteral("ctrl+space"));
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    const QStringList told = notices();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("הקיצור ") + hotkeys::label(QStringLiteral("ctrl+space")) +
                                   QStringLiteral(" תפוס על ידי תוכנה אחרת.")));
    EXPECT_TRUE(told[1].startsWith(READY_TRAKTOR));
    EXPECT_EQ(shown(s.toast->label->text()), told[0]) << "the first notice is on screen first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(s.toast->label->text()) == told[1]; }, 6000))
        << "the second follows once the first had its time";
}

TEST_F(ShellTest, NoticeGoesToTheStatusLineWhileTheSearchWindowIsOpen) {
    Shell &s = make();
    s.notify(QStringLiteral("שלום"));
    EXPECT_EQ(shown(s.toast->label->text()), QStringLiteral("שלום"));
    EXPECT_TRUE(s.toast->isVisible());
    s.toast->hide();
    s.popup->show();
    s.notify(QStringLiteral("עוד"));
    EXPECT_FALSE(s.toast->isVisible());
    EXPECT_EQ(shown(velmora::test::parts(*s.popup).status->text()), QStringLiteral("עוד"));
    EXPECT_EQ(notices(), (QStringList{QStringLiteral("שלום"), QStringLiteral("עוד")}));
}

TEST_F(ShellTest, LoaderAndCalibratorMessagesReachTheDjOnTheGuiThread) {
    Shell &s = make();
    std::unique_ptr<QThread> worker(QThread::create([&] { emit s.loader->message(QStringLiteral("מהעובד")); }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(s.toast->label->text()).endsWith(QStringLiteral("מהעובד")); }, 2000));
    emit s.calibrator->done(QStringLiteral("נשמר"));
    EXPECT_EQ(notices(), (QStringList{QStringLiteral("מהעובד"), QStringLiteral("נשמר")}));
}

// ---- the search shortcut ----------------------------------------------------------------------

TEST_F(ShellTest, KeysTextNamesTheSwitchedOnKeys) {
    struct Case {
        bool hotkey_on, dj_on;
        QString dj_key;
        QString expected;
    };
    const QString ctrl = hotkeys::label(QStringLiteral("ctrl+space"));
    const QString tab = hotkeys::label(QStringLiteral("tab"), QStringLiteral("tab"));
    const Case cases[] = {
        {true, true, QStringLiteral("tab"), ctrl + QStringLiteral(" או ") + tab},
        {true, true, QString(), ctrl + QStringLiteral(" או ") + tab},
        {false, true, QStringLiteral("tab"), tab},
        {true, false, QStringLiteral("tab"), ctrl},
        {false, false, QStringLiteral("tab"), QStringLiteral("האייקון")},
    };
    Shell &s = make();
    for (const Case &c : cases) {
        store->set(QStringLiteral("hotkey_on"), c.hotkey_on);
        store->set(QStringLiteral("dj_key_on"), c.dj_on);
        store->set(QStringLiteral("dj_key"), c.dj_key);
        EXPECT_EQ(s.keys_text(), c.expected) << c.hotkey_on << c.dj_on << c.dj_key.toStdString();
    }
    s.set_hotkey_on(false);
    s.set_dj_key_on(false);
    EXPECT_EQ(s.open_act->text(), QStringLiteral("פתח חיפוש   (האייקון)"));
    EXPECT_EQ(s.tray->toolTip(), QStringLiteral("DJ Velmora  (האייקון)"));
}

TEST_F(ShellTest, SetHotkeyRefusesWhatMayNotBeGlobalAndWhatTheSystemHolds) {
    fake.refused_shortcuts.insert(QStringLiteral("ctrl+alt+g"));
    Shell &s = make();
    for (const char *bad : {"tab", "shift+tab"}) {
        EXPECT_FALSE(s.set_hotkey(QString::fromUtf8(bad))) << bad;
        EXPECT_EQ(store->get(QStringLiteral("hotkey")).to_string(), QStringLiteral("ctrl+space"));
    }
    // In standby the system is not asked: saved now, refused at the next activation.
    EXPECT_TRUE(s.set_hotkey(QStringLiteral("alt+ctrl+g")));
    EXPECT_EQ(store->get(QStringLiteral("hotkey")).to_string(), QStringLiteral("ctrl+alt+g")) << "canonical form";
    EXPECT_TRUE(log.contains(QStringLiteral("search shortcut: ctrl+alt+g")));

    EXPECT_TRUE(s.set_hotkey(QStringLiteral("ctrl+space")));
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    ASSERT_TRUE(grabbed("ctrl+space"));
    // While active the system decides; the old shortcut stays on refusal.
    EXPECT_FALSE(s.set_hotkey(QStringLiteral("ctrl+alt+g")));
    EXPECT_TRUE(grabbed("ctrl+space"));
    EXPECT_EQ(store->get(QStringLiteral("hotkey")).to_string(), QStringLiteral("ctrl+space"));
    EXPECT_TRUE(s.set_hotkey(QStringLiteral("ctrl+f5")));
    EXPECT_TRUE(grabbed("ctrl+f5"));
    EXPECT_FALSE(grabbed("ctrl+space"));
}

TEST_F(ShellTest, PauseReleasesBothKeysUntilItEnds) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    s.dj_watch_refresh();
    ASSERT_TRUE(grabbed("ctrl+space") && grabbed("tab"));
    s.hotkey_pause(true);
    s.dj_watch_refresh();
    EXPECT_TRUE(fake.grabbed.empty());
    s.hotkey_pause(false);
    EXPECT_TRUE(grabbed("ctrl+space"));
    EXPECT_TRUE(grabbed("tab"));

    close_dj();
    s.watch();
    s.hotkey_pause(true);
    s.hotkey_pause(false);
    EXPECT_TRUE(fake.grabbed.empty()) << "a pause ending in standby registers nothing";
}

// ---- the DJ key ---------------------------------------------------------------------------------

TEST_F(ShellTest, DjKeyIsHeldOnlyWhileTheDjProgramIsInFront) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    s.dj_watch_refresh();
    EXPECT_TRUE(grabbed("tab"));
    EXPECT_TRUE(log.contains(QStringLiteral("dj key tab on (DJ software in front)")));

    fake.front_app = sysutil::AppHandle{OTHER_PID, 1};
    s.dj_watch_refresh();
    EXPECT_FALSE(grabbed("tab"));
    EXPECT_TRUE(log.contains(QStringLiteral("dj key tab off")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("dj key check: active True, on True, paused False, DJ software in front False, held True "
                       "(front app 'firefox', DJ software 'traktor')")));

    // This program named in front counts as the DJ program only while no window of its own shows.
    fake.front_app = sysutil::AppHandle{QCoreApplication::applicationPid(), 1};
    s.dj_watch_refresh();
    EXPECT_TRUE(grabbed("tab"));
    s.popup->show();
    s.dj_watch_refresh();
    EXPECT_FALSE(grabbed("tab"));
    s.popup->hide();

    fake.front_app = sysutil::AppHandle{DJ_PID, quint64(DJ_PID)};
    s.set_dj_key_on(false);
    EXPECT_FALSE(grabbed("tab"));
    s.set_dj_key_on(true);
    EXPECT_TRUE(grabbed("tab"));
}

TEST_F(ShellTest, DjKeyCheckLogsOnlyChangesAndARefusalOnce) {
    fake.refused_shortcuts.insert(QStringLiteral("tab"));
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    for (int i = 0; i < 5; ++i)
        s.dj_watch_refresh();
    const QString text = log.text();
    EXPECT_EQ(text.count(QStringLiteral("dj key check:")), 1);
    EXPECT_EQ(text.count(QStringLiteral("dj key tab refused by the system")), 1);
    EXPECT_FALSE(grabbed("tab"));
}

TEST_F(ShellTest, DjKeyWatchSurvivesAFrontQuestionThatFails) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    s.dj_watch_refresh();
    ASSERT_TRUE(grabbed("tab"));
    fake.fail_front = true;
    s.dj_watch_refresh();
    s.dj_watch_refresh();
    EXPECT_FALSE(grabbed("tab")) << "not knowing what is in front counts as not in front";
}

TEST_F(ShellTest, SetDjKeyMovesAHeldKeyAndRefusesTheSearchShortcut) {
    fake.refused_shortcuts.insert(QStringLiteral("f9"));
    Shell &s = make();
    EXPECT_FALSE(s.set_dj_key(QStringLiteral("ctrl+space")));
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    s.dj_watch_refresh();
    ASSERT_TRUE(grabbed("tab"));
    EXPECT_FALSE(s.set_dj_key(QStringLiteral("f9")));
    EXPECT_TRUE(grabbed("tab")) << "the old key is held again";
    EXPECT_EQ(store->get(QStringLiteral("dj_key")).to_string(), QStringLiteral("tab"));
    EXPECT_TRUE(s.set_dj_key(QStringLiteral("f8")));
    EXPECT_TRUE(grabbed("f8"));
    EXPECT_FALSE(grabbed("tab"));
    EXPECT_TRUE(s.open_act->text().contains(hotkeys::label(QStringLiteral("f8"), QStringLiteral("tab"))));
}

TEST_F(ShellTest, DjKeyOpensTheWindowThenCyclesItsModes) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    s.dj_watch_refresh();
    ASSERT_TRUE(fake.press_shortcut(QStringLiteral("tab")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.popup->isVisible(); }, 2000));
    s.popup->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.popup->isActiveWindow(); }, 2000));
    s.on_dj_key();
    EXPECT_TRUE(s.popup->isVisible()) << "the active window stays";
    EXPECT_NE(s.popup->mode(), ui::Mode::Search) << "and moves to its next suggestion mode";
}

// ---- the tray menu ------------------------------------------------------------------------------

QStringList texts(const QMenu &menu) {
    QStringList out;
    for (const QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

TEST_F(ShellTest, TrayMenuRowsAndTheirActions) {
    Shell &s = make();
    s.start();
    ASSERT_EQ(s.tray->contextMenu(), s.menu.get());
    EXPECT_EQ(s.menu->layoutDirection(), Qt::RightToLeft);
    const QStringList rows = texts(*s.menu);
    EXPECT_EQ(rows.first(), QStringLiteral("פתח חיפוש   (") + s.keys_text() + QLatin1Char(')'));
    EXPECT_EQ(rows.last(), QStringLiteral("יציאה"));
    EXPECT_TRUE(rows.contains(QStringLiteral("הפוך כיוון (Shift+← = דק B)")));
    EXPECT_TRUE(rows.contains(QStringLiteral("החזר את חלון החיפוש למקום הרגיל")));
    EXPECT_TRUE(rows.contains(QStringLiteral("סרוק את המחשב מחדש")));

    emit s.menu->aboutToShow();
    EXPECT_FALSE(s.ocr_act->isVisible());

    s.swap_act->trigger();
    EXPECT_TRUE(store->get(QStringLiteral("swap")).to_bool());
    ASSERT_NE(s.manual, nullptr);
    const QList<QAction *> positions = s.manual->actions();
    ASSERT_EQ(positions.size(), 3);
    positions[1]->trigger();
    EXPECT_EQ(s.calibrator->deck, 1) << "deck B";
    EXPECT_TRUE(s.calibrator->isVisible());
    s.calibrator->hide();
    s.open_act->trigger();
    EXPECT_TRUE(s.popup->isVisible());
    s.popup->hide();
}

TEST_F(ShellTest, DuplicatesSubmenuShowsWhatWaitsAndTheHelpWindowIsInstalled) {
    Shell &s = make();
    ASSERT_NE(s.dup_menu, nullptr);
    emit s.dup_menu->aboutToShow();
    EXPECT_FALSE(s.dup_open->isVisible() || s.dup_undo->isVisible() || s.dup_del->isVisible());
    // Three files waiting, 1,234,567,890 bytes in all (sparse, so the disk holds little).
    const QString run =
        QDir::homePath() + QLatin1Char('/') + duplicates::REVIEW_DIR_NAME + QStringLiteral("/2026-01-05 09-00-00");
    QDir().mkpath(run);
    std::vector<duplicates::Record> recs;
    const qint64 sizes[] = {1'000'000'000, 200'000'000, 34'567'890};
    for (int i = 0; i < 3; ++i) {
        QFile f(run + QStringLiteral("/%1.mp3").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(sizes[i]);
        recs.push_back({QStringLiteral("/gone/%1.mp3").arg(i), f.fileName(), {}});
    }
    QFile m(run + QLatin1Char('/') + duplicates::MANIFEST);
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write(duplicates::manifest_text(recs));
    m.close();
    emit s.dup_menu->aboutToShow();
    EXPECT_TRUE(s.dup_open->isVisible() && s.dup_undo->isVisible() && s.dup_del->isVisible());
    EXPECT_EQ(s.dup_open->text(), QStringLiteral("📂 פתח את תיקיית הבדיקה (3 קבצים · 1.23 GB)"));
    QDir(QDir::homePath() + QLatin1Char('/') + duplicates::REVIEW_DIR_NAME).removeRecursively();

    ASSERT_TRUE(ui::services().help_dialog);
    const auto help = ui::services().help_dialog(QStringLiteral("Ctrl+"), nullptr, QStringLiteral("Ctrl+Space"));
    ASSERT_TRUE(help);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("DJ Velmora · איך זה עובד"));
}

TEST_F(ShellTest, CheckMarksFollowTheSettingsEachTimeTheMenuOpens) {
    Shell &s = make();
    ASSERT_NE(s.swap_act, nullptr);
    // Another window writes the same keys while the menu is closed.
    store->set(QStringLiteral("swap"), true);
    store->set(QStringLiteral("auto_positions"), false);
    emit s.menu->aboutToShow();
    EXPECT_TRUE(s.swap_act->isChecked());
    if (s.auto_act) {
        EXPECT_FALSE(s.auto_act->isChecked());
    }
    EXPECT_TRUE(store->get(QStringLiteral("swap")).to_bool()) << "refreshing writes nothing back";
    EXPECT_FALSE(store->get(QStringLiteral("auto_positions")).to_bool(true));
}

TEST_F(ShellTest, ForgetSpotsEndsTheSessionForgetsAndTells) {
    Shell &s = make();
    emit s.menu->aboutToShow();
    EXPECT_FALSE(s.spot_act->isVisible()) << "nothing taught, nothing to forget";

    // A spot taught by a drag in this session, and one learned earlier.
    s.loader->session_spots.insert(QStringLiteral("A"), QPoint(300, 400));
    s.loader->learn(QStringLiteral("B"), QPoint(700, 400), sysutil::Rect{0, 0, 1440, 880});
    emit s.menu->aboutToShow();
    EXPECT_TRUE(s.spot_act->isVisible());
    EXPECT_EQ(s.spot_act->text(), QStringLiteral("↩ שכח את המקומות שלימדתי בגרירה (חזור לזיהוי אוטומטי)"));
    s.spot_act->trigger();
    EXPECT_TRUE(s.loader->session_spots.isEmpty());
    EXPECT_FALSE(s.loader->has_learned());
    EXPECT_EQ(notices().last(), QStringLiteral("חזרתי לזיהוי האוטומטי של הדקים."));
    emit s.menu->aboutToShow();
    EXPECT_FALSE(s.spot_act->isVisible());
}

TEST_F(ShellTest, ShutDownKeepsAnOpenSessionReportUnsent) {
    Shell &s = make();
    QList<bool> ends;
    QStringList starts;
    s.reporter.session_start = [&](const QString &software) { starts << software; };
    s.reporter.session_end = [&](bool send) { ends << send; };
    s.shut_down();
    EXPECT_TRUE(ends.isEmpty()) << "no DJ session was open";
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    EXPECT_EQ(starts, QStringList{QStringLiteral("Traktor")});
    s.shut_down();
    EXPECT_EQ(ends, QList<bool>{false});
}

TEST_F(ShellTest, QuitEndsTheLoopAndTheShutDownReleasesAndLogs) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.watch();
    s.dj_watch_refresh();
    QTimer::singleShot(0, s.quit_act, &QAction::trigger);
    EXPECT_EQ(qApp->exec(), 0);
    s.shut_down();
    EXPECT_FALSE(grabbed("ctrl+space"));
    EXPECT_TRUE(grabbed("tab")) << "the DJ key ends with the process, not by a call of its own";
    EXPECT_FALSE(s.nowplaying->running());
    EXPECT_FALSE(s.tray->isVisible());
    EXPECT_TRUE(log.text().trimmed().endsWith(QStringLiteral("quit by the user")));
}

// ---- hooks and bridges --------------------------------------------------------------------------

TEST_F(ShellTest, CollectionChoiceReadsTheSettingAnew) {
    Shell &s = make();
    EXPECT_EQ(s.collection_choice(), QString());
    store->set(QStringLiteral("traktor_folder"), QStringLiteral("Traktor 3.11.0"));
    EXPECT_EQ(s.collection_choice(), QStringLiteral("Traktor 3.11.0"));
    store->set(QStringLiteral("traktor_folder"), jsonvalue::Value());
    EXPECT_EQ(s.collection_choice(), QString());
    EXPECT_TRUE(s.use_traktor());
    store->set(QStringLiteral("sources_off"), jsonvalue::Array{QStringLiteral("traktor")});
    EXPECT_FALSE(s.use_traktor());
}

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
    QObject::connect(&lib, &app::LibSignals::changed, &lib, [&] { threads << QThread::currentThread(); });
    QObject::connect(&server, &app::ServerSignals::checked, &server, [&](const QVariantMap &r) { results << r; });
    const QVariantMap sent{{QStringLiteral("error"), QStringLiteral("offline")}, {QStringLiteral("manual"), true}};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        emit lib.changed();
        emit lib.changed();
        emit server.checked(sent);
    }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return threads.size() == 2 && results.size() == 1; }, 2000));
    EXPECT_EQ(threads, (QList<QThread *>{qApp->thread(), qApp->thread()}));
    EXPECT_EQ(results.first(), sent);
}

} // namespace
