// Captures of the DJ program's window and of the screen on a real X display.
#include "platform/sysutil.h"
#include "poser.h"

#include <memory>

#include "desktop_scale.h" // last: it brings in Xlib

using namespace velmora;
using namespace velmora::platform;
using velmora::test::Poser;

namespace {

// Moves a top-level window as a program does itself; the window manager places it.
void move_window(quint64 window, QPoint to) {
    Display *d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    XMoveWindow(d, Window(window), to.x(), to.y());
    XSync(d, False);
    XCloseDisplay(d);
}

// A posing Traktor window asked for at `geometry` (640 px wide), as the window list gives it
// once it is there.
void pose_traktor(std::unique_ptr<Poser> &dj, const char *geometry, std::optional<Rect> &r) {
    dj = std::make_unique<Poser>(QStringList{QStringLiteral("--class"), QStringLiteral("Traktor"),
                                             QStringLiteral("--geometry"), QString::fromLatin1(geometry)});
    dj->wait_ready();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((r = traktor_window()).has_value()); }, 20000));
    ASSERT_EQ(r->width(), 640);
}

} // namespace

TEST(X11Capture, WindowAndScreenPicturesShowWhatTheWindowPainted) {
    EXPECT_TRUE(can_read_screen());
    EXPECT_TRUE(has_permissions(false));
    EXPECT_TRUE(GRAB_WINDOW_ALWAYS()) << "the display has the Composite extension: windows are captured first";

    Poser dj({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--geometry"),
              QStringLiteral("640x480+400+300"), QStringLiteral("--color"), QStringLiteral("#204080")});
    dj.wait_ready();
    std::optional<Rect> r;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((r = traktor_window()).has_value()); }, 20000));
    const Rect vis = visible_rect(*r).value();
    EXPECT_EQ(capture_rect(*r), r) << "the whole window";

    const QColor fill(0x20, 0x40, 0x80), block(0xF0, 0xC0, 0x20);
    QImage win;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bool((win = grab_window(r, vis).value_or(QImage())).pixelColor(30, 30) == block); }, 20000));
    EXPECT_EQ(win.size(), QSize(vis.width(), vis.height()));
    EXPECT_EQ(win.pixelColor(200, 200), fill);
    EXPECT_EQ(win.pixelColor(19, 19), fill);
    EXPECT_EQ(win.pixelColor(59, 59), block);
    EXPECT_EQ(win.pixelColor(60, 60), fill);

    const QImage screen = grab_screen(vis);
    ASSERT_EQ(screen.size(), win.size());
    EXPECT_EQ(screen.pixelColor(30, 30), block);
    EXPECT_EQ(screen.pixelColor(200, 200), fill);
    // Image pixels per screen unit, as the screen reading measures them: one on this display.
    EXPECT_EQ(ui_scale(*r, double(screen.width()) / std::max(1, vis.width())), 1.0);

    // A part of the window: the picture starts at the part's corner.
    const Rect part{vis.left + 10, vis.top + 10, vis.left + 110, vis.top + 60};
    const QImage cut = grab_window(r, part).value();
    ASSERT_EQ(cut.size(), QSize(100, 50));
    EXPECT_EQ(cut.pixelColor(20, 20), block);
    EXPECT_EQ(cut.pixelColor(5, 5), fill);
    EXPECT_EQ(grab_screen(part).pixelColor(20, 20), block);
}

// The window-only picture is the whole window's own: the part off the screen's edge and the part
// under another program's window come as the window painted them, without the window manager's
// frame; the screen's picture shows the other window there. It stays so when the window moves
// again and when the window in front goes.
TEST(X11Capture, TheWindowsOwnPixelsWhereverItLies) {
    const QColor fill(0x20, 0x40, 0x80), block(0xF0, 0xC0, 0x20), cover(0x10, 0xA0, 0x30);
    for (const char *geometry : {"640x480+-300+300", "640x480+1500+-200", "640x480+700+800"}) {
        SCOPED_TRACE(geometry);
        std::unique_ptr<Poser> dj;
        std::optional<Rect> r;
        ASSERT_NO_FATAL_FAILURE(pose_traktor(dj, geometry, r));
        ASSERT_TRUE(r->left < 0 || r->top < 0 || r->right > 1920 || r->bottom > 1080)
            << "the window manager kept the window on the screen: " << r->left << "," << r->top;
        // Another program's window over the middle of the DJ program's.
        Poser other({QStringLiteral("--class"), QStringLiteral("Firefox"), QStringLiteral("--geometry"),
                     QStringLiteral("200x150+%1+%2").arg(r->left + 300).arg(std::max(0, r->top) + 150),
                     QStringLiteral("--color"), QStringLiteral("#10A030")});
        other.wait_ready();
        const QPoint under(300 + 100, std::max(0, r->top) + 150 + 75 - r->top); // window pixels
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return grab_screen(Rect{r->left + under.x(), r->top + under.y(), r->left + under.x() + 1,
                                        r->top + under.y() + 1})
                           .pixelColor(0, 0) == cover;
            },
            20000))
            << "the other window is in front";
        const QImage win = grab_window(r, *r).value_or(QImage());
        ASSERT_EQ(win.size(), QSize(640, 480)) << "every pixel of the window";
        EXPECT_EQ(win.pixelColor(30, 30), block) << "the block at the window's corner, wherever it lies";
        EXPECT_EQ(win.pixelColor(5, 5), fill) << "no frame of the window manager";
        EXPECT_EQ(win.pixelColor(under), fill) << "the DJ program's own pixels under the other window";
        EXPECT_EQ(win.pixelColor(630, 470), fill);

        other.kill();
        move_window(dj->window(), QPoint(r->left - 40, r->top + 20));
        std::optional<Rect> moved;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (moved = traktor_window()) && moved->left != r->left && moved->top != r->top; }, 20000));
        const QImage again = grab_window(moved, *moved).value_or(QImage());
        ASSERT_EQ(again.size(), QSize(640, 480));
        EXPECT_EQ(again.pixelColor(30, 30), block);
        EXPECT_EQ(again.pixelColor(under), fill);
    }
}

// A window of which only a strip shows (under 200 px each way) is still taken whole: what must
// show is where its songs are dropped, which the drop checks.
TEST(X11Capture, AWindowMostlyOffTheScreenIsTakenWhole) {
    for (const char *geometry : {"640x480+700+960", "640x480+-560+300"}) {
        SCOPED_TRACE(geometry);
        std::unique_ptr<Poser> dj;
        std::optional<Rect> r;
        ASSERT_NO_FATAL_FAILURE(pose_traktor(dj, geometry, r));
        ASSERT_TRUE(r->left < -400 || r->top > 900)
            << "the window manager kept the window on the screen: " << r->left << "," << r->top;
        EXPECT_EQ(capture_rect(*r), r);
        EXPECT_EQ(grab_window(r, *r).value_or(QImage()).size(), QSize(640, 480));
    }
}

// The interface scale of the DJ program's window is the desktop's, however the desktop gives it:
// Xft.dpi in the display's resource database, GDK_SCALE or QT_SCALE_FACTOR; times the picture's
// pixels per screen unit.
TEST(X11Capture, TheInterfaceScaleIsTheDesktops) {
    using Way = test::DesktopScale::Way;
    const Rect window{100, 100, 900, 700};
    EXPECT_EQ(ui_scale(window, 1.0), 1.0) << "nothing given";
    for (const Way way : {Way::XftDpi, Way::GdkScale, Way::QtScaleFactor})
        for (const double scale : {1.25, 1.5, 2.0}) {
            const test::DesktopScale desktop(way, scale);
            EXPECT_DOUBLE_EQ(ui_scale(window, 1.0), scale) << test::DesktopScale::name(way) << " " << scale;
            EXPECT_DOUBLE_EQ(ui_scale(window, 2.0), 2 * scale) << test::DesktopScale::name(way) << " " << scale;
        }
    EXPECT_EQ(ui_scale(window, 1.0), 1.0) << "all put back";
}
