// The test displays as other machines set up their desktops: each window manager the display
// tests run under, a compositing manager, another depth and a server without Composite, each
// asked for through a desktop run and found on the display the copy gets.
#include "desktop_run.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using velmora::test::Desktop;

// Runs one parameterised test over a table of desktops, each row pairing the desktop to ask for
// with the window manager name expected there. The test first checks whether it already runs on
// that desktop and, if not, hands over to a desktop run and returns. On the right display it asks
// the X server itself for the window manager's name, the depth, the Composite extension and, where
// a compositor was requested, the owner of the compositing selection.
struct Case {
    const char *name;
    Desktop desktop;
    const char *wm_name; // what the window manager calls itself on the root window; null: none runs
};

// GoogleTest finds this overload by argument type and prints the row's name in place of its raw
// bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Changes a default Desktop through a lambda without captures, which converts to this plain
// function pointer, so each table row states just what differs from the defaults.
Desktop with(void (*set)(Desktop &)) {
    Desktop d;
    set(d);
    return d;
}

const Case CASES[] = {
    {"openbox", Desktop{}, "Openbox"},
    {"mutter", with([](Desktop &d) { d.wm = QStringLiteral("mutter"); }), "Mutter"},
    {"kwin", with([](Desktop &d) { d.wm = QStringLiteral("kwin"); }), "KWin"},
    {"metacity", with([](Desktop &d) { d.wm = QStringLiteral("metacity"); }), "Metacity"},
    {"icewm", with([](Desktop &d) { d.wm = QStringLiteral("icewm"); }), "IceWM"},
    {"fluxbox", with([](Desktop &d) { d.wm = QStringLiteral("fluxbox"); }), "Fluxbox"},
    {"xfwm4", with([](Desktop &d) { d.wm = QStringLiteral("xfwm4"); }), "Xfwm4"},
    {"no_window_manager", with([](Desktop &d) { d.wm = QStringLiteral("none"); }), nullptr},
    {"xcompmgr", with([](Desktop &d) { d.compositor = QStringLiteral("xcompmgr"); }), "Openbox"},
    {"picom", with([](Desktop &d) { d.compositor = QStringLiteral("picom"); }), "Openbox"},
    {"depth_16", with([](Desktop &d) { d.depth = 16; }), "Openbox"},
    {"without_composite", with([](Desktop &d) { d.composite = false; }), "Openbox"},
};

std::optional<std::string> text_property(Display *d, Window w, const char *name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::optional<std::string> out;
    // The length counts 32-bit units, so 256 reads at most 1024 bytes. A missing property also
    // returns Success, but with format 0, which the format check turns into nullopt.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 256, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 8)
        out = std::string(reinterpret_cast<const char *>(data), count);
    if (data)
        XFree(data);
    return out;
}

// Takes two steps: the root window's property holds the id of a check window, and that window
// carries the name. Without the first property the result is nullopt, which the test reads as no
// window manager.
std::optional<std::string> window_manager_name(Display *d) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Window check = None;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
        check = *reinterpret_cast<Window *>(data);
    if (data)
        XFree(data);
    if (check == None)
        return std::nullopt;
    return text_property(d, check, "_NET_WM_NAME");
}

class TestDisplay : public ::testing::TestWithParam<Case> {};

TEST_P(TestDisplay, IsTheOneAskedFor) {
    const Case &c = GetParam();
    if (!velmora::test::on_desktop(c.desktop))
        return velmora::test::run_on_desktop(c.desktop);
    Display *d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d) << "no display";
    const std::optional<std::string> wm = window_manager_name(d);
    if (c.wm_name) {
        ASSERT_TRUE(wm) << "no window manager names itself";
        // A substring is enough, so a name with more text around it passes.
        EXPECT_NE(wm->find(c.wm_name), std::string::npos) << "the window manager is " << *wm;
    } else {
        EXPECT_FALSE(wm) << "a window manager runs: " << *wm;
    }
    EXPECT_EQ(DefaultDepth(d, DefaultScreen(d)), c.desktop.depth);
    int opcode = 0, event = 0, error = 0;
    EXPECT_EQ(bool(XQueryExtension(d, "Composite", &opcode, &event, &error)), c.desktop.composite);
    if (!c.desktop.compositor.isEmpty()) {
        EXPECT_NE(XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)), Window(None))
            << "no compositing manager holds the screen";
    }
    XCloseDisplay(d);
}

// The row names become test name suffixes, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Machines, TestDisplay, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
