// Programs, focus and the DJ program's window on a real X display, with posing programs.
#include "platform/sysutil.h"
#include "poser.h"

#include <QThread>
#include <QWidget>

#include <unistd.h>

using namespace velmora;
using namespace velmora::platform;
using velmora::test::Poser;

TEST(X11Windows, APosingTraktorIsRunningAndItsBiggestNormalWindowIsFound) {
    Poser main({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--geometry"),
                QStringLiteral("800x600+200+150")});
    // Bigger, but a tool window; and a normal one under the smallest size.
    Poser panel({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--kind"),
                 QStringLiteral("utility"), QStringLiteral("--geometry"), QStringLiteral("1000x700+50+50")});
    Poser small({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--geometry"),
                 QStringLiteral("399x300+900+100")});
    main.wait_ready();
    panel.wait_ready();
    small.wait_ready();

    EXPECT_TRUE(process_running());
    EXPECT_TRUE(process_running(QStringLiteral("TRAK")));
    EXPECT_FALSE(process_running(QStringLiteral("velmora-no-such-program")));

    std::optional<Rect> r;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((r = traktor_window()) && r->width() == 800); }, 20000));
    EXPECT_EQ(r->height(), 600);
    // Its place on the screen: the window manager may move it, but it stays on the display.
    const auto visible = visible_rect(*r);
    ASSERT_TRUE(visible);
    EXPECT_EQ(*visible, *r);
    EXPECT_EQ(ui_scale(*r, 1.0), 1.0);

    main.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!traktor_window()); }, 20000));
}

TEST(X11Windows, FocusMovesToTheDjProgramAndBack) {
    Poser dj({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--geometry"),
              QStringLiteral("700x500+300+200")});
    dj.wait_ready();
    QWidget own;
    own.setWindowTitle(QStringLiteral("velmora search"));
    own.setGeometry(100, 100, 300, 200);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own, 20000));

    std::optional<Rect> r;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((r = traktor_window()).has_value()); }, 20000));
    set_foreground(r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dj_in_front(); }, 20000));
    EXPECT_TRUE(front_app_name().startsWith(QStringLiteral("Traktor")));
    EXPECT_FALSE(own_app_in_front());
    const auto handle = foreground_window();
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->pid, dj.pid());
    EXPECT_FALSE(is_own(handle, &own));

    activate_widget(&own);
    ASSERT_TRUE(QTest::qWaitFor([&] { return own_app_in_front(); }, 20000));
    EXPECT_TRUE(is_own(foreground_window(), &own));
    EXPECT_FALSE(dj_in_front());

    // Giving the focus back to the remembered program; never to ourselves.
    set_foreground(handle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dj_in_front(); }, 20000));
    set_foreground(AppHandle{::getpid(), own.winId()});
    QTest::qWait(200);
    EXPECT_TRUE(dj_in_front());
}

TEST(X11Windows, ScreenGeometryServesTheDragPointAndThePanelClamp) {
    // The private display is one 1920 x 1080 screen without panels.
    EXPECT_EQ(usable_rect(100, 100), (RectF{0, 0, 1920, 1080}));
    EXPECT_EQ(keep_off_dock(5, 1079), QPointF(12, 1068));
    EXPECT_EQ(keep_off_dock(-50, 400), QPointF(-50, 400)); // on no screen

    // Also from a worker thread, which cannot read Qt's screens itself.
    std::optional<Rect> from_worker;
    QThread *worker = QThread::create([&] { from_worker = visible_rect(Rect{-100, 50, 1100, 850}); });
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 20000));
    delete worker;
    EXPECT_EQ(from_worker, (Rect{0, 50, 1100, 850}));

    QWidget popup;
    popup.setGeometry(400, 900, 600, 300); // reaches below the screen
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup, 20000));
    const QRect g = popup.frameGeometry();
    EXPECT_EQ(drag_source(&popup), QPoint(g.x() + g.width() / 2, 1079 - 12));
}
