// The display tests' look at the windows of a program by its class: the window that shows, not a
// hidden one of the same program that comes before it in the window tree.
#include "qt_print.h"
#include "x_input.h"

#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <X11/Xlib.h> // last: its macros clash with the names of GoogleTest and Qt
#include <X11/Xutil.h>

namespace {

namespace xi = velmora::test::xinput;

// A window of class "velmora-probe" at that place, placed by itself (the window manager leaves it
// where it is) and shown or not.
Window probe(Display *d, QRect at, bool shown) {
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), at.x(), at.y(), unsigned(at.width()), unsigned(at.height()),
                                   0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attrs);
    char name[] = "probe", klass[] = "velmora-probe";
    XClassHint hint{name, klass};
    XSetClassHint(d, w, &hint);
    if (shown)
        XMapWindow(d, w);
    XSync(d, False);
    return w;
}

TEST(WindowOfClass, IsTheOneThatShowsWhereAHiddenOneComesFirst) {
    Display *d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d) << "no display";
    // Created first, the hidden one lies below the shown one and is met first.
    const Window hidden = probe(d, QRect(10, 10, 40, 30), false);
    const Window shown = probe(d, QRect(300, 200, 120, 80), true);
    EXPECT_EQ(xi::window_of_class(QStringLiteral("velmora-probe")), QRect(300, 200, 120, 80));
    EXPECT_EQ(xi::window_id_of_class(QStringLiteral("velmora-probe")), shown);
    XUnmapWindow(d, shown);
    XSync(d, False);
    EXPECT_EQ(xi::window_of_class(QStringLiteral("velmora-probe")), std::nullopt) << "none shows";
    XDestroyWindow(d, shown);
    XDestroyWindow(d, hidden);
    XCloseDisplay(d);
}

} // namespace
