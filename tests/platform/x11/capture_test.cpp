// Captures of the DJ program's window and of the screen on a real X display.
#include "platform/sysutil.h"
#include "poser.h"

#include "desktop_scale.h" // last: it brings in Xlib

using namespace velmora;
using namespace velmora::platform;
using velmora::test::Poser;

TEST(X11Capture, WindowAndScreenPicturesShowWhatTheWindowPainted) {
    EXPECT_TRUE(can_read_screen());
    EXPECT_TRUE(has_permissions(false));
    EXPECT_FALSE(GRAB_WINDOW_ALWAYS()); // covered parts of a window cannot be read here

    Poser dj({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--geometry"),
              QStringLiteral("640x480+400+300"), QStringLiteral("--color"), QStringLiteral("#204080")});
    dj.wait_ready();
    std::optional<Rect> r;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((r = traktor_window()).has_value()); }, 20000));
    const Rect vis = visible_rect(*r).value();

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
