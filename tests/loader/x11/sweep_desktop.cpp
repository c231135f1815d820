/*
 * Answers questions about the X display and minimises a window by talking to the server directly
 * through Xlib. Each public function opens a connection of its own and closes it on return, so no
 * state passes between calls and a failed connection yields an empty result. Calls that may meet a
 * vanished window swap in a silent error handler, sync, then put the old handler back. Window
 * manager support is read from a root property, which decides how the keyboard's window is found
 * and how minimising is done and confirmed.
 */
#include "sweep_desktop.h"

#include <QElapsedTimer>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <memory>

namespace velmora::loadertest::sweep_desktop {

namespace {

struct CloseDisplay {
    void operator()(Display *d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

// Null when no display answers; unique_ptr then skips the deleter, so XCloseDisplay never sees a
// null pointer.
DisplayPtr open() { return DisplayPtr(XOpenDisplay(nullptr)); }

// A colour of a pixel widened to 8 bits.
int channel(unsigned long pixel, unsigned long mask) {
    if (!mask)
        return 0;
    // Shifts the masked bits to the bottom and scales with rounding. For mask 0xF800, top is 31: v
    // = 16 gives (4080 + 15) / 31 = 132, and v = 31 gives 255.
    const unsigned long v = (pixel & mask) >> std::countr_zero(mask);
    const unsigned long top = mask >> std::countr_zero(mask);
    return int((v * 255 + top / 2) / top);
}

// Climbs parent by parent to the root's direct child, which is the frame if a window manager has
// reparented the window. Gives 0 for the root itself, for a failed query, or after 64 levels.
Window top_level(Display *d, Window w) {
    const Window root = DefaultRootWindow(d);
    for (int depth = 0; w && w != root && depth < 64; ++depth) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

// A window that is gone answers with an error, which is no failure here.
int ignore_errors(Display *, XErrorEvent *) { return 0; }

bool shows(Display *d, Window w) {
    const auto old = XSetErrorHandler(ignore_errors);
    XWindowAttributes a{};
    const bool viewable = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    // The error handler belongs to the whole process, so errors still on their way must arrive
    // before the old one returns.
    XSync(d, False);
    XSetErrorHandler(old);
    return viewable;
}

} // namespace

QImage screen_picture(const QRect &rect, int step) {
    const DisplayPtr d = open();
    if (!d || rect.isEmpty() || step < 1)
        return {};
    Visual *visual = DefaultVisual(d.get(), DefaultScreen(d.get()));
    XImage *img = XGetImage(d.get(), DefaultRootWindow(d.get()), rect.x(), rect.y(), unsigned(rect.width()),
                            unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!img)
        return {};
    // Rounds up so that a last partial step still gets a pixel: width 10 with step 7 gives 2
    // columns, read at x = 0 and 7, inside the image.
    QImage out((rect.width() + step - 1) / step, (rect.height() + step - 1) / step, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const unsigned long p = XGetPixel(img, x * step, y * step);
            line[x] = qRgb(channel(p, visual->red_mask), channel(p, visual->green_mask), channel(p, visual->blue_mask));
        }
    }
    XDestroyImage(img);
    return out;
}

unsigned long keyboard_window() {
    const DisplayPtr d = open();
    if (!d)
        return 0;
    const Window root = DefaultRootWindow(d.get());
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    Window active = 0;
    bool managed = false;
    if (XGetWindowProperty(d.get(), root, XInternAtom(d.get(), "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data && n == 1)
        managed = true;
    if (data)
        XFree(data);
    // The pointer is reused below; left set, a failed second query could lead to freeing it twice.
    data = nullptr;
    if (managed) {
        if (XGetWindowProperty(d.get(), root, XInternAtom(d.get(), "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                               &type, &format, &n, &after, &data) == Success &&
            data && n == 1)
            active = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        // Under a window manager there is no fallback to the input focus: without an active window
        // the answer is 0.
        return active;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d.get(), &focus, &revert);
    // These two are special focus values, not windows whose tree could be climbed.
    if (focus == PointerRoot || focus == None)
        return 0;
    const auto old = XSetErrorHandler(ignore_errors);
    const Window top = top_level(d.get(), focus);
    XSync(d.get(), False);
    XSetErrorHandler(old);
    return top;
}

bool minimise(unsigned long window, int ms) {
    const DisplayPtr d = open();
    if (!d)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    const bool managed =
        XGetWindowProperty(d.get(), DefaultRootWindow(d.get()), XInternAtom(d.get(), "_NET_SUPPORTING_WM_CHECK", False),
                           0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data && n == 1;
    if (data)
        XFree(data);
    if (managed)
        XIconifyWindow(d.get(), Window(window), DefaultScreen(d.get()));
    else
        XUnmapWindow(d.get(), Window(window));
    XSync(d.get(), False);
    // A compositing window manager may keep a minimised window mapped (for its previews): its
    // state says it is minimised.
    const Atom wm_state = XInternAtom(d.get(), "WM_STATE", False);
    auto iconic = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, rest = 0;
        unsigned char *state = nullptr;
        // Format 32 data arrives as an array of C longs, whatever their size, hence the unsigned
        // long cast. The state is the first item.
        const bool is = XGetWindowProperty(d.get(), Window(window), wm_state, 0, 2, False, wm_state, &type, &format,
                                           &count, &rest, &state) == Success &&
                        state && format == 32 && count >= 1 && *reinterpret_cast<unsigned long *>(state) == IconicState;
        if (state)
            XFree(state);
        return is;
    };
    // Keeps Qt's events running while it polls. The test matches the request made above: WM_STATE
    // after iconifying, the map state after unmapping.
    return QTest::qWaitFor([&] { return managed ? iconic() : !shows(d.get(), Window(window)); }, ms);
}

std::optional<QPoint> window_origin(unsigned long window) {
    const DisplayPtr d = open();
    if (!d)
        return std::nullopt;
    const auto old = XSetErrorHandler(ignore_errors);
    int x = 0, y = 0;
    Window child = 0;
    const bool ok = XTranslateCoordinates(d.get(), Window(window), DefaultRootWindow(d.get()), 0, 0, &x, &y, &child);
    XSync(d.get(), False);
    XSetErrorHandler(old);
    if (!ok)
        return std::nullopt;
    return QPoint(x, y);
}

std::optional<QRect> window_frame(unsigned long window) {
    const DisplayPtr d = open();
    if (!d)
        return std::nullopt;
    const auto old = XSetErrorHandler(ignore_errors);
    std::optional<QRect> out;
    XWindowAttributes a{};
    if (const Window top = top_level(d.get(), Window(window));
        top && XGetWindowAttributes(d.get(), top, &a) && a.map_state == IsViewable)
        out = QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
    XSync(d.get(), False);
    XSetErrorHandler(old);
    return out;
}

} // namespace velmora::loadertest::sweep_desktop
