// The real program on GNOME's window manager (mutter, on X11), which keeps every window on the
// screen: each Shift+arrow drops on its own deck of Traktor's default window (the search window
// once came back over deck A and the preparation list and took their drops), and a Traktor
// minimised at the key is neither dragged to nor taught a spot.
#include "desktop_run.h"
#include "program_rig.h"
#include "x_input.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velmora::programtest {
namespace {

namespace xi = test::xinput;

TEST(Program, LoadsEveryDeckUnderMutterAndNotAMinimisedTraktor) {
    test::Desktop desktop;
    desktop.wm = QStringLiteral("mutter");
    if (!test::on_desktop(desktop))
        return test::run_on_desktop(desktop);
    Rig rig(
        {.tester = false,
         .telegram = false,
         .opener = true,
         .dj = {QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"), QStringLiteral("--decks"),
                QStringLiteral("FFNN"), QStringLiteral("--prep"), QStringLiteral("0"), QStringLiteral("--size"),
                QStringLiteral("1500x900"), QStringLiteral("--at"), QStringLiteral("40,40")}});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    ASSERT_TRUE(rig.start());
    if (!rig.wake_step())
        return;
    struct Load {
        const char *keys, *area, *name;
    };
    for (const Load &load : {Load{"shift+left", "A", "deck A"}, Load{"shift+up", "prep", "Preparation"},
                             Load{"shift+right", "B", "deck B"}}) {
        if (!rig.step(QStringLiteral("%1 lands on %2").arg(QLatin1String(load.keys), QLatin1String(load.name)), [&] {
                ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
                ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Dana - Moonwalk"))));
                EXPECT_TRUE(rig.wait_looks()) << "the look at Traktor's window does not end";
                xi::press(QString::fromLatin1(load.keys));
                const auto drop = rig.next_drop(WAIT_MS);
                ASSERT_TRUE(drop) << "Traktor took no drop; the program shows:\n" << rig.windows_text().toStdString();
                EXPECT_EQ(drop->value(1), QLatin1String(load.area));
                EXPECT_TRUE(drop->value(5).contains(QStringLiteral("Moonwalk"))) << drop->join(' ').toStdString();
                EXPECT_TRUE(rig.wait_log(QStringLiteral("drag result CopyAction")));
                EXPECT_FALSE(rig.step_log().contains(QStringLiteral("did not take the drop in")));
                QTest::qWait(500);
            }))
            return;
    }
    if (!rig.step("Shift+→ with Traktor minimised drags nothing and says so", [&] {
            const std::optional<unsigned long> traktor = xi::window_id_of_class(QStringLiteral("traktor"));
            ASSERT_TRUE(traktor);
            ASSERT_TRUE(xi::minimise(*traktor));
            ASSERT_TRUE(QTest::qWaitFor([&] { return xi::minimised(*traktor); }, WAIT_MS))
                << "mutter did not minimise Traktor";
            ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
            ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Dana - Moonwalk"))));
            xi::press(QStringLiteral("shift+right"));
            EXPECT_TRUE(
                rig.wait_log(QStringLiteral("load deck B: nothing dropped: the DJ program's window is minimised")));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("החלון של Traktor ממוזער, אז לא טענתי."))));
            EXPECT_FALSE(rig.step_log().contains(QStringLiteral("drag start")));
            EXPECT_FALSE(rig.next_drop(1000));
        }))
        return;
    // The rig ends the program: the tray host's icon is not where the quit step looks for it under
    // mutter.
}

} // namespace
} // namespace velmora::programtest
