// The search window is the one window a DJ works in during a set: it takes the shortcut, the keys,
// a click and Shift+arrows whatever other window of the program is open (the settings window, a
// window opened over it, the duplicates window, a connect window, a question box), and the open
// window is still there afterwards.
#include "program_rig.h"
#include "x_input.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace velmora::programtest {
namespace our_windows {

namespace xi = test::xinput;

const QString SETTINGS = QStringLiteral("DJ Velmora · הגדרות");

Find button_of(const QString &part) { return Find::containing(part).with_role(QStringLiteral("push button")); }

// Whether a top window of the program's has part in its title.
bool window_open(Rig &rig, const QString &part) {
    for (const Seen &s : rig.snapshot())
        if (s.depth == 1 && s.showing() && s.name.contains(part))
            return true;
    return false;
}

} // namespace our_windows

TEST(Program, TheSearchWindowWorksWhileOurOtherWindowsAreOpen) {
    using namespace our_windows;
    Rig rig({.tester = false, .telegram = false});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    ASSERT_TRUE(rig.start());
    if (!rig.wake_step())
        return;
    struct Case {
        const char *name;
        std::function<void()> open; // opens the window (over the one before, where that stays open)
        QString title;              // a part of the window's title
        std::function<void()> close;
    };
    const auto close_by_button = [&](const QString &title, const QString &button) {
        ASSERT_TRUE(rig.click(button_of(button).within(title)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window_open(rig, title); }, WAIT_MS)) << title.toStdString();
    };
    const QString help = QStringLiteral("איך זה עובד");
    const QString duplicates = QStringLiteral("שירים כפולים");
    const QString youtube = QStringLiteral("חיבור ליוטיוב");
    const QString question = QStringLiteral("החזר עברית רגילה לכל הספרייה");
    const Case cases[] = {
        {"the settings window", [&] { ASSERT_TRUE(rig.tray_entry({QStringLiteral("⚙ הגדרות…")})); }, SETTINGS, {}},
        {"the help window over the settings window",
         [&] {
             ASSERT_TRUE(rig.click(Find::containing(QStringLiteral("כללי ועזרה"))
                                       .with_role(QStringLiteral("list item"))
                                       .within(SETTINGS)));
             ASSERT_TRUE(rig.click(button_of(QStringLiteral("פתח עזרה")).within(SETTINGS)));
         },
         help,
         [&] {
             close_by_button(help, QStringLiteral("סגור"));
             ASSERT_TRUE(rig.close_window(SETTINGS));
         }},
        {"the duplicates window",
         [&] {
             ASSERT_TRUE(rig.tray_entry({duplicates, QStringLiteral("🔍 חפש שירים כפולים")}));
         },
         duplicates, [&] { close_by_button(duplicates, QStringLiteral("סגור")); }},
        {"YouTube's connect window", [&] { ASSERT_TRUE(rig.tray_entry({QStringLiteral("🔴 יוטיוב: חיבור…")})); },
         youtube, [&] { close_by_button(youtube, QStringLiteral("סגור")); }},
        {"a question box",
         [&] {
             ASSERT_TRUE(rig.tray_entry({QStringLiteral("עברית בכל הספרייה"), QStringLiteral("↩ החזר עברית רגילה")}));
         },
         question, [&] { close_by_button(question, QStringLiteral("אישור")); }},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        if (!rig.step(name + QStringLiteral(" opens"), [&] {
                c.open();
                EXPECT_TRUE(QTest::qWaitFor([&] { return window_open(rig, c.title); }, WAIT_MS))
                    << "the window did not open";
            }))
            return;
        if (!rig.step(QStringLiteral("with ") + name + QStringLiteral(" open: the shortcut, typing and a click"), [&] {
                QTest::qWait(400); // a hand's pause after the window took the focus
                xi::press(QStringLiteral("ctrl+space"));
                const auto box = rig.search_box();
                ASSERT_TRUE(box) << "the search window did not take the keyboard";
                ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
                EXPECT_TRUE(rig.wait_for(cell(QStringLiteral("Dana - Moonwalk"))));
                // A click on the row, then on the box, gives the box the keys back.
                const auto row = rig.wait_for(cell(QStringLiteral("Dana - Moonwalk")));
                ASSERT_TRUE(row);
                xi::click(row->center());
                xi::click(box->center());
                ASSERT_TRUE(rig.search_box()) << "a click did not give the search box the keys";
                xi::type_text(QStringLiteral(" dana"));
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return rig.text_of(*box) == QLatin1String("moonwalk dana"); }, WAIT_MS))
                    << "the box holds '" << rig.text_of(*box).toStdString() << "'";
            }))
            return;
        if (!rig.step(QStringLiteral("with ") + name + QStringLiteral(" open: Shift+→ loads onto deck B"), [&] {
                ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Dana - Moonwalk"))));
                EXPECT_TRUE(rig.wait_looks()) << "the look at Traktor's window does not end";
                xi::press(QStringLiteral("shift+right"));
                const auto drop = rig.next_drop(60000);
                ASSERT_TRUE(drop) << "Traktor took no drop";
                EXPECT_EQ(drop->value(1), QLatin1String("B"));
                EXPECT_TRUE(drop->value(5).contains(QStringLiteral("Moonwalk"))) << drop->join(' ').toStdString();
                EXPECT_TRUE(rig.wait_log(QStringLiteral("drag result CopyAction")));
                EXPECT_TRUE(window_open(rig, c.title)) << "the window closed on its own";
            }))
            return;
        if (c.close && !rig.step(name + QStringLiteral(" closes"), [&] { c.close(); }))
            return;
    }
    rig.quit_step();
}

} // namespace velmora::programtest
