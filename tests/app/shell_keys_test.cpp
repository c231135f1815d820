// The search shortcut and the DJ key over an in-memory desktop: their texts, the setters, the
// pause, and the DJ key held only while the DJ program is in front.
#include "app/shell.h"
#include "kit/bidi.h"
#include "app/shell_keys.h"
#include "app/shell_life.h"
#include "app/shell_tray.h"

#include "core/settings.h"
#include "shell_fixture.h"
#include "text/hotkeys.h"
#include "ui/searchpopup.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;
using test::READY_TRAKTOR;
using test::shown;
using test::WAITING;

namespace {

// Runs the shell's key handling over the fake desktop and reads the results from the fake's
// grabbed list, the settings store, the log and the tray. The usual path is that make() builds a
// shell in standby, run_dj() puts a DJ program in front, life->watch() notices it and activates
// the shell, which grabs the search shortcut, and dj_watch_refresh() then grabs or releases the DJ
// key by what is in front. The tests call both steps themselves instead of waiting for a timer.
// Shortcuts the system should refuse are entered before the shell is made.
class ShellKeys : public test::ShellDesk {};

TEST_F(ShellKeys, KeysTextNamesTheSwitchedOnKeys) {
    struct Case {
        bool hotkey_on, dj_on;
        QString dj_key;
        QString expected;
    };
    const QString ctrl = kit::ltr(text::hotkeys::label(QStringLiteral("ctrl+space")));
    const QString tab = kit::ltr(text::hotkeys::label(QStringLiteral("tab"), QStringLiteral("tab")));
    // The second row stores an empty DJ key and still expects tab, so an empty setting reads as
    // tab. With both keys off the text falls back to the word for the icon.
    const Case cases[] = {
        {true, true, QStringLiteral("tab"), ctrl + QStringLiteral(" או ") + tab},
        {true, true, QString(), ctrl + QStringLiteral(" או ") + tab},
        {false, true, QStringLiteral("tab"), tab},
        {true, false, QStringLiteral("tab"), ctrl},
        {false, false, QStringLiteral("tab"), QStringLiteral("האייקון")},
    };
    Shell &s = make();
    // One shell serves all the rows and they write straight to the store, so keys_text() has to
    // follow the store's present values, not those the shell started with.
    for (const Case &c : cases) {
        store->set(QStringLiteral("hotkey_on"), c.hotkey_on);
        store->set(QStringLiteral("dj_key_on"), c.dj_on);
        store->set(QStringLiteral("dj_key"), c.dj_key);
        EXPECT_EQ(s.keys->keys_text(), c.expected) << c.hotkey_on << c.dj_on << c.dj_key.toStdString();
    }
    s.keys->set_hotkey_on(false);
    s.keys->set_dj_key_on(false);
    EXPECT_EQ(s.tray->open_act->text(), QStringLiteral("פתח חיפוש   (האייקון)"));
    EXPECT_EQ(s.tray->icon->toolTip(), QStringLiteral("DJ Velmora  (האייקון)"));
}

TEST_F(ShellKeys, SetHotkeyRefusesWhatMayNotBeGlobalAndWhatTheSystemHolds) {
    fake.refused_shortcuts.insert(QStringLiteral("ctrl+alt+g"));
    Shell &s = make();
    // The shell is in standby here, so these refusals come from its own rule and not from the
    // system; the stored shortcut must stay as it was.
    for (const char *bad : {"tab", "shift+tab"}) {
        EXPECT_FALSE(s.keys->set_hotkey(QString::fromUtf8(bad))) << bad;
        EXPECT_EQ(store->get(QStringLiteral("hotkey")).to_string(), QStringLiteral("ctrl+space"));
    }
    // In standby the system is not asked: saved now, refused at the next activation.
    EXPECT_TRUE(s.keys->set_hotkey(QStringLiteral("alt+ctrl+g")));
    EXPECT_EQ(store->get(QStringLiteral("hotkey")).to_string(), QStringLiteral("ctrl+alt+g")) << "canonical form";
    EXPECT_TRUE(log.contains(QStringLiteral("search shortcut: ctrl+alt+g")));

    // Back to a shortcut the fake grants: with ctrl+alt+g still stored, the activation below would
    // be refused and nothing would be grabbed for the search.
    EXPECT_TRUE(s.keys->set_hotkey(QStringLiteral("ctrl+space")));
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    ASSERT_TRUE(grabbed("ctrl+space"));
    // While active the system decides; the old shortcut stays on refusal.
    EXPECT_FALSE(s.keys->set_hotkey(QStringLiteral("ctrl+alt+g")));
    EXPECT_TRUE(grabbed("ctrl+space"));
    EXPECT_EQ(store->get(QStringLiteral("hotkey")).to_string(), QStringLiteral("ctrl+space"));
    // A change that succeeds swaps the grabs: the new shortcut is held and the old one let go.
    EXPECT_TRUE(s.keys->set_hotkey(QStringLiteral("ctrl+f5")));
    EXPECT_TRUE(grabbed("ctrl+f5"));
    EXPECT_FALSE(grabbed("ctrl+space"));
}

TEST_F(ShellKeys, PauseReleasesBothKeysUntilItEnds) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    s.keys->dj_watch_refresh();
    ASSERT_TRUE(grabbed("ctrl+space") && grabbed("tab"));
    s.keys->hotkey_pause(true);
    // Traktor is still in front, so without the pause this refresh would hold tab.
    s.keys->dj_watch_refresh();
    EXPECT_TRUE(fake.grabbed.empty());
    // Both keys come back with the end of the pause itself; no refresh is called in between.
    s.keys->hotkey_pause(false);
    EXPECT_TRUE(grabbed("ctrl+space"));
    EXPECT_TRUE(grabbed("tab"));

    close_dj();
    s.life->watch();
    s.keys->hotkey_pause(true);
    s.keys->hotkey_pause(false);
    EXPECT_TRUE(fake.grabbed.empty()) << "a pause ending in standby registers nothing";
}

TEST_F(ShellKeys, DjKeyIsHeldOnlyWhileTheDjProgramIsInFront) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    s.keys->dj_watch_refresh();
    EXPECT_TRUE(grabbed("tab"));
    EXPECT_TRUE(log.contains(QStringLiteral("dj key tab on (DJ software in front)")));

    // Only the front program changes: Traktor stays in the fake's list, so the shell stays active.
    // The check line below says "held True" because it tells the state found before the release.
    fake.front_app = platform::AppHandle{OTHER_PID, 1};
    s.keys->dj_watch_refresh();
    EXPECT_FALSE(grabbed("tab"));
    EXPECT_TRUE(log.contains(QStringLiteral("dj key tab off")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("dj key check: active True, on True, paused False, DJ software in front False, held True "
                       "(front app 'firefox', DJ software 'traktor')")));

    // This program named in front counts as the DJ program only while no window of its own shows.
    fake.front_app = platform::AppHandle{QCoreApplication::applicationPid(), 1};
    s.keys->dj_watch_refresh();
    EXPECT_TRUE(grabbed("tab"));
    s.popup->show();
    s.keys->dj_watch_refresh();
    EXPECT_FALSE(grabbed("tab"));
    s.popup->hide();

    // With Traktor in front again, the switch releases and grabs tab at once, without a refresh.
    fake.front_app = platform::AppHandle{DJ_PID, quint64(DJ_PID)};
    s.keys->set_dj_key_on(false);
    EXPECT_FALSE(grabbed("tab"));
    s.keys->set_dj_key_on(true);
    EXPECT_TRUE(grabbed("tab"));
}

TEST_F(ShellKeys, DjKeyCheckLogsOnlyChangesAndARefusalOnce) {
    fake.refused_shortcuts.insert(QStringLiteral("tab"));
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    // Five checks with the same outcome may leave one check line and one refusal line, not five of
    // each.
    for (int i = 0; i < 5; ++i)
        s.keys->dj_watch_refresh();
    const QString text = log.text();
    EXPECT_EQ(text.count(QStringLiteral("dj key check:")), 1);
    EXPECT_EQ(text.count(QStringLiteral("dj key tab refused by the system")), 1);
    EXPECT_FALSE(grabbed("tab"));
}

TEST_F(ShellKeys, DjKeyWatchSurvivesAFrontQuestionThatFails) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    s.keys->dj_watch_refresh();
    ASSERT_TRUE(grabbed("tab"));
    fake.fail_front = true;
    // The failure must not escape from either refresh; the key is looked at only after the second.
    s.keys->dj_watch_refresh();
    s.keys->dj_watch_refresh();
    EXPECT_FALSE(grabbed("tab")) << "not knowing what is in front counts as not in front";
}

TEST_F(ShellKeys, SetDjKeyMovesAHeldKeyAndRefusesTheSearchShortcut) {
    fake.refused_shortcuts.insert(QStringLiteral("f9"));
    Shell &s = make();
    EXPECT_FALSE(s.keys->set_dj_key(QStringLiteral("ctrl+space")));
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    s.keys->dj_watch_refresh();
    ASSERT_TRUE(grabbed("tab"));
    // The system refuses f9, so neither the held key nor the stored one may change.
    EXPECT_FALSE(s.keys->set_dj_key(QStringLiteral("f9")));
    EXPECT_TRUE(grabbed("tab")) << "the old key is held again";
    EXPECT_EQ(store->get(QStringLiteral("dj_key")).to_string(), QStringLiteral("tab"));
    EXPECT_TRUE(s.keys->set_dj_key(QStringLiteral("f8")));
    EXPECT_TRUE(grabbed("f8"));
    EXPECT_FALSE(grabbed("tab"));
    EXPECT_TRUE(s.tray->open_act->text().contains(text::hotkeys::label(QStringLiteral("f8"), QStringLiteral("tab"))));
}

TEST_F(ShellKeys, DjKeyOpensTheWindowThenCyclesItsModes) {
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    s.keys->dj_watch_refresh();
    // The press needs tab to be grabbed, hence the refresh before it.
    ASSERT_TRUE(fake.press_shortcut(QStringLiteral("tab")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.popup->isVisible(); }, 2000));
    s.popup->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.popup->isActiveWindow(); }, 2000));
    // Called directly, so this step does not depend on tab still being grabbed. Only an active
    // window moves on to another mode, which is why the activation is awaited first.
    s.keys->on_dj_key();
    EXPECT_TRUE(s.popup->isVisible()) << "the active window stays";
    EXPECT_NE(s.popup->mode(), ui::Mode::Search) << "and moves to its next suggestion mode";
}

} // namespace
