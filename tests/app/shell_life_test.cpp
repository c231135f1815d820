// The DJ program's life cycle over an in-memory desktop: standby and active, another program taking
// the current one's place, the second copy's marker, and a failing step among the others.
#include "app/shell.h"
#include "app/shell_keys.h"
#include "app/shell_life.h"
#include "app/shell_tray.h"

#include "../core/helpers.h"
#include "core/djsoft.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "fakelayer.h"
#include "kit/bidi.h"
#include "platform/layer.h"
#include "search/nowplaying.h"
#include "shell_fixture.h"
#include "text/hotkeys.h"
#include "ui/searchpopup.h"

#include <QFile>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velmora;
using app::Shell;
using test::READY_TRAKTOR;
using test::shown;
using test::WAITING;

namespace {

class ShellLife : public test::ShellDesk {
protected:
    // Standby: both keys released, the watch and the receiver stopped, the search window hidden.
    void expect_standby(const Shell &s) const {
        EXPECT_FALSE(s.life->active());
        EXPECT_TRUE(fake.grabbed.empty()) << "both keys are released";
        EXPECT_FALSE(s.nowplaying->running());
        EXPECT_FALSE(s.keys->watching());
        EXPECT_FALSE(s.popup->isVisible());
    }
};

TEST_F(ShellLife, DjProgramStartingAndClosingMovesBetweenStandbyAndActive) {
    Shell &s = make();
    s.start();
    EXPECT_FALSE(s.life->active());
    EXPECT_TRUE(s.tray->icon->isVisible()); // started by hand
    EXPECT_FALSE(grabbed("ctrl+space"));
    EXPECT_EQ(notices(), QStringList{WAITING});

    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    EXPECT_TRUE(s.life->active());
    EXPECT_TRUE(s.life->started());
    EXPECT_TRUE(grabbed("ctrl+space"));
    EXPECT_TRUE(s.nowplaying->running());
    EXPECT_TRUE(s.keys->watching());
    s.keys->dj_watch_refresh();
    EXPECT_TRUE(grabbed("tab")) << "the DJ key is held while the DJ program is in front";
    ASSERT_EQ(notices().size(), 2);
    EXPECT_EQ(notices().last(), READY_TRAKTOR + s.keys->keys_text() + QStringLiteral(" לחיפוש."));
    EXPECT_TRUE(log.contains(QStringLiteral("activated (Traktor running)")));

    s.popup->show();
    close_dj();
    s.life->watch();
    expect_standby(s);
    EXPECT_TRUE(s.tray->icon->isVisible());
    EXPECT_TRUE(log.contains(QStringLiteral("standby (Traktor closed)")));
    EXPECT_TRUE(s.life->started()) << "the library is started once per process";
}

TEST_F(ShellLife, AnotherProgramTakesThePlaceInOneTickByTableOrder) {
    Shell &s = make();
    run_dj(QStringLiteral("Rekordbox"), 7001);
    s.life->watch();
    EXPECT_EQ(&core::djsoft::current(), &core::djsoft::REKORDBOX);
    EXPECT_FALSE(store->get(QStringLiteral("heb_rekordbox_asked")).to_bool()) << "not before the offer was answered";

    run_dj(QStringLiteral("serato"), 7002); // later in the table: ignored while Rekordbox runs
    s.life->watch();
    EXPECT_EQ(&core::djsoft::current(), &core::djsoft::REKORDBOX);

    run_dj(QStringLiteral("Traktor"), 7003); // earlier in the table: takes the place
    s.life->watch();
    EXPECT_TRUE(s.life->active());
    EXPECT_EQ(&core::djsoft::current(), &core::djsoft::TRAKTOR);
    const QString text = log.text();
    EXPECT_LT(text.indexOf(QStringLiteral("standby (Rekordbox closed)")),
              text.indexOf(QStringLiteral("activated (Traktor running)")));

    close_dj(7003); // Traktor closes while Rekordbox and Serato run: Rekordbox again
    s.life->watch();
    EXPECT_TRUE(s.life->active());
    EXPECT_EQ(&core::djsoft::current(), &core::djsoft::REKORDBOX);
    EXPECT_EQ(notices().last(),
              QStringLiteral("DJ Velmora מוכן ל-Rekordbox — ") + s.keys->keys_text() + QStringLiteral(" לחיפוש."));
}

// The DJ program is the one that shows its window here: a Traktor process without a window on
// this display (another display's, one still starting) and another user's Traktor window never
// take the place of the VirtualDJ window the DJ works with, tick after tick.
TEST_F(ShellLife, OnlyTheUsersOwnWindowHereMakesTheDjProgram) {
    Shell &s = make();
    fake.apps.push_back({700, QStringLiteral("Traktor"), 0}); // a process, no window here
    fake.proc_names[700] = QStringLiteral("Traktor");
    fake.apps.push_back({701, QStringLiteral("Traktor"), 701}); // another user's window
    fake.proc_names[701] = QStringLiteral("Traktor");
    fake.other_users.insert(701);
    s.life->watch();
    EXPECT_FALSE(s.life->active()) << "no DJ program of this user shows a window here";
    run_dj(QStringLiteral("VirtualDJ"));
    for (int tick = 0; tick < 3; ++tick) {
        s.life->watch();
        EXPECT_TRUE(s.life->active());
        EXPECT_EQ(core::djsoft::current(), core::djsoft::VIRTUALDJ) << "tick " << tick;
    }
    // A window of the user's own Traktor here takes the place by the table's order.
    run_dj(QStringLiteral("Traktor"), 702);
    s.life->watch();
    EXPECT_EQ(core::djsoft::current(), core::djsoft::TRAKTOR);
}

TEST_F(ShellLife, MarkerWhileActiveShowsTheIconWithoutANotice) {
    Shell &s = make({.login = true});
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    const qsizetype before = notices().size();
    ASSERT_TRUE(test::write_bytes(s.life->show_request, {}));
    s.life->watch();
    EXPECT_TRUE(s.tray->icon->isVisible());
    EXPECT_EQ(notices().size(), before);
}

// The system's shortcut registrar failing as the DJ program closes (the display went away): the
// release of the keys is logged as "Uncaught" and the other standby steps still run.
TEST_F(ShellLife, AFailingLifeCycleStepIsLoggedAndTheOthersStillRun) {
    // The fake desktop's registrar, failing at every release once broken.
    struct Registrar : platform::Shortcuts {
        platform::Shortcuts *real = nullptr;
        bool broken = false;
        std::optional<std::uintptr_t> grab(const QString &spec, std::uint32_t id) override {
            return real->grab(spec, id);
        }
        void ungrab(std::uintptr_t handle) override {
            if (broken)
                throw std::runtime_error("display gone");
            real->ungrab(handle);
        }
    };
    struct Layer : platform::FakeLayer {
        Registrar registrar;
        platform::Shortcuts *shortcuts() override {
            registrar.real = FakeLayer::shortcuts();
            return &registrar;
        }
    } desk;
    const platform::ScopedLayer in_place{desk};
    Shell &s = make();
    desk.apps.push_back({DJ_PID, QStringLiteral("Traktor"), quint64(DJ_PID)});
    s.life->watch();
    ASSERT_TRUE(s.life->active());
    s.popup->show();
    desk.registrar.broken = true;
    desk.apps.clear();
    s.life->watch();
    EXPECT_TRUE(log.contains(QStringLiteral("Uncaught")));
    EXPECT_TRUE(log.contains(QStringLiteral("display gone")));
    EXPECT_FALSE(s.life->active());
    EXPECT_FALSE(s.keys->watching());
    EXPECT_FALSE(s.nowplaying->running());
    EXPECT_FALSE(s.popup->isVisible());
    EXPECT_TRUE(log.contains(QStringLiteral("standby (Traktor closed)")));
    desk.registrar.broken = false;
    shell.reset(); // while its registrar lives
}

// What the start says is missing is what this system lacks, in its own words: on X11 the X
// server's XTest extension (nothing in the system's settings grants it) or a screen that cannot be
// read; on macOS the permissions and where to grant them.
TEST_F(ShellLife, TheStartNamesWhatThisSystemLacks) {
    const QString mac_access = QStringLiteral("הגדרות המערכת ← פרטיות ואבטחה");
    const struct Case {
        const char *name;
        bool mac, input, screen;
        QString notice;
    } cases[] = {
        {"X11 without XTest", false, false, true,
         QStringLiteral(
             "לשרת ה-X של התצוגה חסרה ההרחבה XTest, ולכן \u2066DJ\u00A0Velmora\u2069 לא יכול לגרור שירים לדקים.")},
        {"X11 without XTest, the screen unread", false, false, false,
         QStringLiteral(
             "לשרת ה-X של התצוגה חסרה ההרחבה XTest, ולכן \u2066DJ\u00A0Velmora\u2069 לא יכול לגרור שירים לדקים.")},
        {"X11, the screen unread", false, true, false,
         QStringLiteral("DJ Velmora לא מצליח לקרוא את המסך של התצוגה, ולכן לא ימצא לבד את הדקים ואת Preparation. "
                        "עד אז משתמשים במיקום הידני.")},
        {"macOS without Accessibility", true, false, true,
         QStringLiteral("כדי לטעון שירים לדק צריך לאשר ל-DJ Velmora גישה: ") + mac_access +
             QStringLiteral(" ← נגישות.")},
        {"macOS without Accessibility and Screen Recording", true, false, false,
         QStringLiteral("כדי ש-DJ Velmora יטען שירים וימצא לבד את הדקים צריך לאשר שתי הרשאות: ") + mac_access +
             QStringLiteral(" ← נגישות, וגם ← הקלטת מסך ושמע מערכת.")},
    };
    run_dj(QStringLiteral("Traktor"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const core::ScopedOs os(c.mac, false);
        fake.input_ok = c.input;
        fake.screen_ok = c.screen;
        Shell &s = make();
        s.life->watch();
        ASSERT_TRUE(s.life->active());
        const QStringList told = notices();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.last(), c.notice);
        if (!c.mac) {
            EXPECT_FALSE(told.last().contains(QStringLiteral("הגדרות המערכת"))) << "a macOS place on X11";
        }
        shell.reset();
    }
}

// Another program holds the search shortcut: the start says so, and then names only the keys that
// open the search (the DJ key), or, with the DJ key off, none, and how to choose another shortcut.
// The tray names the same keys; a shortcut chosen afterwards is named again.
TEST_F(ShellLife, TheReadyNoticeNamesOnlyKeysThatOpenTheSearch) {
    fake.refused_shortcuts.insert(QStringLiteral("ctrl+space"));
    const QString tab = kit::ltr(text::hotkeys::label(QStringLiteral("tab"), QStringLiteral("tab")));
    const struct Case {
        bool dj_key_on;
        QString ready, tray;
    } cases[] = {
        {true, READY_TRAKTOR + tab + QStringLiteral(" לחיפוש."), QStringLiteral("פתח חיפוש   (") + tab + u')'},
        {false,
         READY_TRAKTOR + QStringLiteral("אין קיצור שפותח את החיפוש: בוחרים קיצור אחר ב-⚙ הגדרות, ועד אז פותחים אותו "
                                        "מהאייקון באזור המגש שבלוח המערכת."),
         QStringLiteral("פתח חיפוש   (האייקון)")},
    };
    run_dj(QStringLiteral("Traktor"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dj_key_on ? "the DJ key on" : "the DJ key off");
        store->set(QStringLiteral("dj_key_on"), c.dj_key_on);
        Shell &s = make();
        s.life->watch();
        const QStringList told = notices();
        ASSERT_GE(told.size(), 2);
        EXPECT_TRUE(told[told.size() - 2].startsWith(QStringLiteral("הקיצור ") +
                                                     text::hotkeys::label(QStringLiteral("ctrl+space")) +
                                                     QStringLiteral(" תפוס על ידי תוכנה אחרת.")));
        EXPECT_EQ(told.last(), c.ready);
        EXPECT_EQ(s.tray->open_act->text(), c.tray);
        ASSERT_TRUE(s.keys->set_hotkey(QStringLiteral("ctrl+alt+space")));
        EXPECT_TRUE(s.keys->keys_text().startsWith(kit::ltr(text::hotkeys::label(QStringLiteral("ctrl+alt+space")))))
            << s.keys->keys_text().toStdString();
        EXPECT_TRUE(s.tray->open_act->text().contains(text::hotkeys::label(QStringLiteral("ctrl+alt+space"))));
        shell.reset();
        store->set(QStringLiteral("hotkey"), QStringLiteral("ctrl+space"));
    }
}

} // namespace
