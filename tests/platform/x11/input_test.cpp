// The real pointer and keyboard through XTest, seen by a posing program.
#include "platform/sysutil.h"
#include "poser.h"

#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace velmora;
using namespace velmora::platform;
using velmora::test::Poser;

namespace {

// Waits for the posing DJ program's window and brings it to the front.
std::optional<Rect> front_poser(Poser &p) {
    p.wait_ready();
    std::optional<Rect> r;
    // The lambda stores each answer in r, so r holds the window's place when the wait succeeds. A
    // timeout here or below gives nullopt, which callers assert on.
    if (!QTest::qWaitFor([&] { return (r = traktor_window()).has_value(); }, 20000))
        return std::nullopt;
    set_foreground(r);
    if (!QTest::qWaitFor([&] { return dj_in_front(); }, 20000))
        return std::nullopt;
    return r;
}

// The whole list must match in order, so one stray event makes this time out as false. Callers
// clear the events before the action they check.
bool wait_for(const Poser &p, const QStringList &want) {
    return QTest::qWaitFor([&] { return p.events() == want; }, 20000);
}

} // namespace

TEST(X11Input, MouseMovesPressesAndClicksArriveWhereAsked) {
    Poser dj({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--geometry"),
              QStringLiteral("600x400+300+200")},
             true);
    const auto r = front_poser(dj);
    ASSERT_TRUE(r);
    const int x = r->left + 50, y = r->top + 60;

    move_mouse(x, y);
    // The pointer's place and the program's own event are awaited separately; only then is the
    // list cleared, so that this move can't slip into the click's exact list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cursor_pos() == QPoint(x, y); }, 20000));
    const QString arrived = QStringLiteral("move %1 %2").arg(x).arg(y);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dj.events().contains(arrived); }, 20000));
    dj.clear_events();
    click(x + 10, y + 10);
    EXPECT_TRUE(wait_for(dj, {QStringLiteral("move %1 %2").arg(x + 10).arg(y + 10),
                              QStringLiteral("press %1 %2").arg(x + 10).arg(y + 10),
                              QStringLiteral("release %1 %2").arg(x + 10).arg(y + 10)}))
        << dj.events().join(QLatin1Char('|')).toStdString();

    // A drag: press where the pointer is, move with the button held, release at the end.
    dj.clear_events();
    // No position is given: the press lands where the click left the pointer, at x + 10, y + 10.
    left_down();
    move_mouse(x + 100, y + 50);
    // 200.4 becomes 200 and 100.6 becomes 101; cutting off the fraction would give 100 and fail
    // the checks below.
    move_mouse(x + 200.4, y + 100.6); // positions are rounded to whole pixels
    left_up();
    const QString release = QStringLiteral("release %1 %2").arg(x + 200).arg(y + 101);
    // The release is the last event of the drag, so once it is there the list is complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dj.events().contains(release); }, 20000))
        << dj.events().join(QLatin1Char('|')).toStdString();
    // The program may merge the moves; each one it saw lies on the way, the last at the end.
    const QStringList seen = dj.events();
    EXPECT_EQ(seen.first(), QStringLiteral("press %1 %2").arg(x + 10).arg(y + 10));
    EXPECT_EQ(seen.last(), release);
    EXPECT_EQ(seen.at(seen.size() - 2), QStringLiteral("move %1 %2").arg(x + 200).arg(y + 101));
    // The bounds leave out the press at the start and the release at the end. With both moves
    // seen, the list has four entries and i runs over 1 and 2.
    for (qsizetype i = 1; i + 1 < seen.size(); ++i)
        EXPECT_TRUE(seen[i] == QStringLiteral("move %1 %2").arg(x + 100).arg(y + 50) ||
                    seen[i] == QStringLiteral("move %1 %2").arg(x + 200).arg(y + 101))
            << seen[i].toStdString();
    EXPECT_EQ(cursor_pos(), QPoint(x + 200, y + 101));
}

TEST(X11Input, KeyCombinationsAreTypedIntoTheFrontProgram) {
    Poser dj({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--geometry"),
              QStringLiteral("600x400+300+200")},
             true);
    const auto r = front_poser(dj);
    ASSERT_TRUE(r);
    click(r->left + 300, r->top + 200); // keyboard focus into its window
    // The click's events must all have come before the list is cleared, or they would spoil the
    // exact comparison below.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dj.events().join(QLatin1Char('|')).contains(QStringLiteral("release")); }, 20000));
    dj.clear_events();
    // Letter case in a combination doesn't press Shift: "Z" arrives as "key z", and only "shift+a"
    // gives a capital.
    for (const char *combo : {"ctrl+f", "return", "a", "Z", "7", "backspace", "shift+a"})
        press_keys(QString::fromLatin1(combo));
    EXPECT_TRUE(wait_for(dj, {QStringLiteral("combo ctrl+f"), QStringLiteral("keyname return"), QStringLiteral("key a"),
                              QStringLiteral("key z"), QStringLiteral("key 7"), QStringLiteral("keyname backspace"),
                              QStringLiteral("key A")}))
        << dj.events().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(wait_modifiers_up(0.5)); // nothing is left held
}

TEST(X11Input, WaitModifiersUpEndsWhenTheyAreReleased) {
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    // XTest sends keycodes, which depend on the keyboard mapping, so the keysym is looked up
    // first.
    const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    EXPECT_TRUE(wait_modifiers_up());

    XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
    // XSync() returns once the server has handled the key press, so Shift is down before the clock
    // starts.
    XSync(dpy, False);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(wait_modifiers_up(0.3));
    // The call must use up its 0.3 s before giving false; 290 ms leaves a little slack for timing.
    EXPECT_GE(t.elapsed(), 290);

    // This thread shares dpy, and the test's own code leaves the connection alone until wait()
    // returns below.
    QThread *release = QThread::create([dpy, shift] {
        QThread::msleep(200);
        XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
        XSync(dpy, False);
    });
    release->start();
    t.restart();
    EXPECT_TRUE(wait_modifiers_up(30.0)) << "seen let go, not timed out";
    // The 200 ms sleep may begin before the clock is restarted, so a little less than 200 can be
    // measured; 150 still shows that the call waited for the release.
    EXPECT_GE(t.elapsed(), 150);
    // The thread must end before it is deleted and before the display it uses is closed.
    release->wait();
    delete release;
    XCloseDisplay(dpy);
}
