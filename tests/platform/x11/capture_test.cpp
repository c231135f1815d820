// Captures of the DJ program's window and of the screen on a real X display.
#include "platform/layer.h"
#include "platform/sysutil.h"
#include "desktop_run.h"
#include "poser.h"

#include <cstdlib>
#include <memory>
#include <string>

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

// The pictures of a window and of the screen on the screens machines have: depth 24, depth 16
// (five, six and five bits a colour: a colour comes back within a step of eight), a 32-bit ARGB
// window (on a 16-bit screen Qt finds no visual with alpha), and a server without Composite (the
// screen only). Each path is read through
// the layer's own capture as well, so that no screenshot tool stands in for it.
struct CaptureCase {
    const char *name;
    test::Desktop desktop;
    bool argb; // the DJ program's window has a 32-bit visual with alpha
};
void PrintTo(const CaptureCase &c, std::ostream *os) { *os << c.name; }

test::Desktop at_depth(int depth, bool composite = true) {
    test::Desktop d;
    d.depth = depth;
    d.composite = composite;
    return d;
}

const CaptureCase CAPTURE_CASES[] = {
    {"depth_24", at_depth(24), false},
    {"depth_24_argb_window", at_depth(24), true},
    {"depth_16", at_depth(16), false},
    {"depth_16_without_composite", at_depth(16, false), false},
};

class X11CaptureOn : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(X11CaptureOn, WindowAndScreenPicturesShowWhatTheWindowPainted) {
    const CaptureCase &c = GetParam();
    if (!test::on_desktop(c.desktop))
        return test::run_on_desktop(c.desktop);
    const bool composite = c.desktop.composite;
    const int step = c.desktop.depth == 16 ? 8 : 0;
    auto near = [step](QColor got, QColor want) {
        return std::abs(got.red() - want.red()) <= step && std::abs(got.green() - want.green()) <= step &&
               std::abs(got.blue() - want.blue()) <= step;
    };
    auto shows = [&](const QImage &img, QPoint at, QColor want) -> ::testing::AssertionResult {
        if (img.isNull())
            return ::testing::AssertionFailure() << "no picture";
        const QColor got = img.pixelColor(at);
        if (near(got, want))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "at " << at.x() << "," << at.y() << ": " << got.name().toStdString()
                                             << " instead of " << want.name().toStdString();
    };
    EXPECT_TRUE(can_read_screen());
    EXPECT_TRUE(has_permissions(false));
    EXPECT_EQ(GRAB_WINDOW_ALWAYS(), composite) << "windows are captured first where the display has Composite";

    QStringList args{QStringLiteral("--class"),         QStringLiteral("Traktor"), QStringLiteral("--geometry"),
                     QStringLiteral("640x480+400+300"), QStringLiteral("--color"), QStringLiteral("#204080")};
    if (c.argb)
        args << QStringLiteral("--argb");
    Poser dj(args);
    dj.wait_ready();
    std::optional<Rect> r;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((r = traktor_window()).has_value()); }, 20000));
    {
        Display *d = XOpenDisplay(nullptr);
        ASSERT_TRUE(d);
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(d, Window(dj.window()), &a));
        XCloseDisplay(d);
        EXPECT_EQ(a.depth, c.argb ? 32 : c.desktop.depth) << "the window's own depth";
    }
    const Rect vis = visible_rect(*r).value();
    EXPECT_EQ(capture_rect(*r), r) << "the whole window";

    const QColor fill(0x20, 0x40, 0x80), block(0xF0, 0xC0, 0x20);
    // The screen through the layer's own capture, and as the program asks for it.
    platform::Capture *cap = platform::layer().capture();
    ASSERT_TRUE(cap);
    // A picture of the window that shows its block once the window has drawn it, at its size: the
    // block's corners, the fill round it.
    auto shows_window = [&](auto picture) {
        QImage shot;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return shows(shot = picture(), {30, 30}, block);
            },
            20000))
            << shows(shot, {30, 30}, block).message();
        ASSERT_EQ(shot.size(), QSize(vis.width(), vis.height()));
        EXPECT_TRUE(shows(shot, {200, 200}, fill));
        EXPECT_TRUE(shows(shot, {19, 19}, fill));
        EXPECT_TRUE(shows(shot, {59, 59}, block));
    };
    QImage screen;
    shows_window([&] { return screen = cap->screen_image(vis); });
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(shows(grab_screen(vis), {30, 30}, block));
    // Image pixels per screen unit, as the screen reading measures them: one on this display.
    EXPECT_EQ(ui_scale(*r, double(screen.width()) / std::max(1, vis.width())), 1.0);
    const Rect part{vis.left + 10, vis.top + 10, vis.left + 110, vis.top + 60};
    EXPECT_TRUE(shows(cap->screen_image(part), {20, 20}, block));

    if (!composite) {
        EXPECT_FALSE(grab_window(r, vis)) << "without the window's own pixmap there is no window-only picture";
        return;
    }
    QImage win;
    shows_window([&] { return win = grab_window(r, vis).value_or(QImage()); });
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(shows(win, {60, 60}, fill));
    EXPECT_TRUE(shows(cap->window_image(dj.window(), vis), {30, 30}, block));

    // A part of the window: the picture starts at the part's corner.
    const QImage cut = grab_window(r, part).value_or(QImage());
    ASSERT_EQ(cut.size(), QSize(100, 50));
    EXPECT_TRUE(shows(cut, {20, 20}, block));
    EXPECT_TRUE(shows(cut, {5, 5}, fill));
}

INSTANTIATE_TEST_SUITE_P(Screens, X11CaptureOn, ::testing::ValuesIn(CAPTURE_CASES),
                         [](const ::testing::TestParamInfo<CaptureCase> &info) {
                             return std::string(info.param.name);
                         });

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
