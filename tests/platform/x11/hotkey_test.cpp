// Global shortcuts grabbed on a real X display, with keys sent through XTest.
#include "platform/sysutil.h"
#include "poser.h"

using namespace velmora;
using namespace velmora::platform;
using velmora::test::Poser;

TEST(X11Hotkey, EachShortcutGetsOnlyItsOwnPresses) {
    int search = 0, dj_key = 0;
    Hotkey a(
        qApp, [&] { ++search; }, QStringLiteral("ctrl+alt+k"), 1);
    Hotkey b(
        qApp, [&] { ++dj_key; }, QStringLiteral("ctrl+alt+j"), 2);
    ASSERT_TRUE(a.register_());
    ASSERT_TRUE(b.register_());

    press_keys(QStringLiteral("ctrl+alt+k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return search == 1; }, 20000));
    press_keys(QStringLiteral("ctrl+alt+j"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dj_key == 1; }, 20000));
    // A wrongly delivered press would come late, so this pause gives it time before search is
    // checked: it must still be 1 after ctrl+alt+j.
    QTest::qWait(200);
    EXPECT_EQ(search, 1);

    // Given back: the press no longer reaches us.
    a.unregister();
    press_keys(QStringLiteral("ctrl+alt+k"));
    // An event that must not come can't be waited for, hence a fixed pause.
    QTest::qWait(300);
    EXPECT_EQ(search, 1);
    b.unregister();
}

TEST(X11Hotkey, ACombinationHeldByAnotherProgramIsRefusedAndChangeRollsBack) {
    Poser other({QStringLiteral("--class"), QStringLiteral("OtherTool"), QStringLiteral("--no-window"),
                 QStringLiteral("--grab"), QStringLiteral("ctrl+alt+g")});
    // The other program must hold its grab before register_() is tried, or ours could get there
    // first.
    other.wait_ready();

    int runs = 0;
    Hotkey hk(
        qApp, [&] { ++runs; }, QStringLiteral("ctrl+alt+g"), 1);
    EXPECT_FALSE(hk.register_());
    EXPECT_FALSE(hk.registered());

    ASSERT_TRUE(hk.change(QStringLiteral("ctrl+alt+h")));
    // The same keys in another order still clash with the held grab. The failed change must leave
    // ctrl+alt+h both named in spec() and working, which the next press proves by taking runs to
    // 1.
    EXPECT_FALSE(hk.change(QStringLiteral("alt+ctrl+g")));
    EXPECT_EQ(hk.spec(), QStringLiteral("ctrl+alt+h"));
    EXPECT_TRUE(hk.registered());
    press_keys(QStringLiteral("ctrl+alt+h"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 20000));

    // Once the other program has gone, the combination is free.
    other.kill();
    // The X server frees a grab once its client's connection has closed, so the change is retried
    // until it succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(hk.change(QStringLiteral("ctrl+alt+g"))); }, 20000));
    press_keys(QStringLiteral("ctrl+alt+g"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 2; }, 20000));
    hk.unregister();
}
