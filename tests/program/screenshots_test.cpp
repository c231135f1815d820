// Pictures of the windows a DJ meets first, taken from the running program on its display and kept
// in the build folder's screenshots/ to be looked at: the tray menu, the search window at its
// default size, the help window and the duplicates window.
#include "program_rig.h"
#include "x_input.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::programtest {
namespace {

namespace xi = test::xinput;

// A push button of the program's windows (its name and role as the accessibility bus shows them).
Find push_button(const QString &name) { return Find::named(name).with_role(QStringLiteral("push button")); }

// Saves the part of the screen that area covers (with a small margin) as name.
void shoot(const QString &name, QRect area) {
    QTest::qWait(400); // the last paint reaches the display
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(screen.isNull());
    area = area.adjusted(-6, -6, 6, 6).intersected(screen.rect());
    ASSERT_FALSE(area.isEmpty()) << name.toStdString();
    ASSERT_TRUE(screen.copy(area).save(dir + u'/' + name)) << name.toStdString();
}

// The place of the program's window whose title holds title.
std::optional<QRect> window_rect(Rig &rig, const QString &title) {
    const auto w = rig.wait_for(Find::containing(title).with_role(QStringLiteral("dialog")));
    if (!w)
        return std::nullopt;
    return w->rect;
}

} // namespace

TEST(Program, Screenshots) {
    Rig rig({.tester = false, .telegram = true});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    ASSERT_TRUE(rig.start());
    if (!rig.wake_step())
        return;
    if (!rig.step("the tray menu", [&] {
            const std::vector<Seen> menu = rig.open_tray_menu();
            QRect area;
            for (const Seen &s : menu)
                if (s.showing())
                    area |= s.rect;
            shoot(QStringLiteral("tray_menu.png"), area);
            xi::press(QStringLiteral("escape"));
        }))
        return;
    if (!rig.step("the search window at its default size", [&] {
            xi::press(QStringLiteral("ctrl+space"));
            ASSERT_TRUE(rig.search_box());
            ASSERT_TRUE(rig.search(QStringLiteral("sunrise")));
            ASSERT_TRUE(
                rig.wait_for(Find::containing(QStringLiteral("Kayo - Sunrise")).with_role(QStringLiteral("cell"))));
            QRect area;
            for (const Seen &s : rig.snapshot())
                if (s.depth == 1 && s.showing() && s.role != QLatin1String("menu"))
                    area |= s.rect;
            shoot(QStringLiteral("search_window.png"), area);
        }))
        return;
    if (!rig.step("the help window", [&] {
            ASSERT_TRUE(
                rig.click(Find::of_role(QStringLiteral("push button")).with_tip(QStringLiteral("איך זה עובד"))));
            const auto area = window_rect(rig, QStringLiteral("איך זה עובד"));
            ASSERT_TRUE(area);
            shoot(QStringLiteral("help.png"), *area);
            ASSERT_TRUE(rig.click(push_button(QStringLiteral("סגור")).within(QStringLiteral("איך זה עובד"))));
            EXPECT_TRUE(
                rig.wait_gone(Find::containing(QStringLiteral("איך זה עובד")).with_role(QStringLiteral("dialog"))));
            xi::press(QStringLiteral("escape"));
        }))
        return;
    if (!rig.step("the duplicates window", [&] {
            ASSERT_TRUE(
                rig.tray_entry({QStringLiteral("🧹 שירים כפולים"), QStringLiteral("🔍 חפש שירים כפולים")}));
            ASSERT_TRUE(rig.wait_for(Find::containing(QStringLiteral("Kayo - Sunrise (copy).mp3")), 60000));
            const auto area = window_rect(rig, QStringLiteral("שירים כפולים"));
            ASSERT_TRUE(area);
            shoot(QStringLiteral("duplicates.png"), *area);
            ASSERT_TRUE(rig.click(push_button(QStringLiteral("סגור")).within(QStringLiteral("שירים כפולים"))));
        }))
        return;
    rig.quit_step();
}

} // namespace velmora::programtest
