// Switching the keyboard to a Latin layout and back on a real X display with two layouts.
#include "keyboard_layouts.h"
#include "platform/sysutil.h"
#include "poser.h"

#include <QThread>

using namespace velmora;
using velmora::test::KeyboardLayouts;
using namespace velmora::platform;
using velmora::test::Poser;

TEST(X11Keyboard, TypingAfterTheSwitchGivesLatinAndTheOldLayoutComesBack) {
    KeyboardLayouts layouts(QStringLiteral("us,il"));
    ASSERT_TRUE(layouts.ok);
    Poser dj({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--geometry"),
              QStringLiteral("600x400+300+200")},
             true);
    dj.wait_ready();
    std::optional<Rect> r;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((r = traktor_window()).has_value()); }, 20000));
    set_foreground(r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dj_in_front(); }, 20000));
    click(r->left + 300, r->top + 200);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dj.events().join(QLatin1Char('|')).contains(QStringLiteral("release")); }, 20000));

    // Latin active: nothing to switch.
    EXPECT_EQ(keyboard_english(), std::nullopt);

    // The DJ types Hebrew.
    keyboard_restore(InputSource{1});
    dj.clear_events();
    press_keys(QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dj.events() == QStringList{QStringLiteral("key ש")}; }, 20000));

    const auto old = keyboard_english();
    ASSERT_EQ(old, InputSource{1});
    dj.clear_events();
    press_keys(QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dj.events() == QStringList{QStringLiteral("key a")}; }, 20000));

    // Restored from a worker thread, on the GUI thread shortly after.
    QThread *worker = QThread::create([old] { keyboard_restore(old); });
    worker->start();
    worker->wait();
    delete worker;
    QTest::qWait(100);
    dj.clear_events();
    press_keys(QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dj.events() == QStringList{QStringLiteral("key ש")}; }, 20000));
    keyboard_restore(InputSource{0});
}
