/*
 * Drives the X display as a user would and reads back what it shows. Pointer and typing calls send
 * XTest events, then wait in the Qt event loop so that the program under test can react before
 * they return. The other calls ask the X server about the window tree, or read the properties a
 * window manager and the programs keep on windows. The public calls that talk to X themselves open
 * a connection of their own, which DisplayPtr closes on return, and answer with an empty or false
 * result when no display opens.
 */
#include "x_input.h"

#include "platform/sysutil.h"

#include <QElapsedTimer>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmora::test::xinput {

namespace {

struct DisplayCloser {
    void operator()(Display *d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The null name makes Xlib take the display from the DISPLAY variable; the pointer is null when it
// cannot be opened.
DisplayPtr open_display() { return DisplayPtr(XOpenDisplay(nullptr)); }

// Gives the program time to take one event in before the next: the events keep their order, but
// a pointer that jumps and presses at once may reach a window before it knows the pointer is in.
void settle() { QTest::qWait(60); }

// Press and release go out together, and XSync waits until the server has taken both. It does not
// wait for the program that receives them, which is what settle() is for.
void button(Display *d, int b) {
    XTestFakeButtonEvent(d, static_cast<unsigned>(b), True, CurrentTime);
    XTestFakeButtonEvent(d, static_cast<unsigned>(b), False, CurrentTime);
    XSync(d, False);
}

// The key symbol of a character: Latin-1 as itself, Hebrew letters as X names them, anything
// else as its Unicode symbol.
KeySym keysym_of(char32_t c) {
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return c;
    // X names the Hebrew letters in the same order as Unicode, so an offset is enough: U+05D0
    // gives 0xce0 and U+05EA gives 0xcfa.
    if (c >= 0x5d0 && c <= 0x5ea)
        return 0xce0 + (c - 0x5d0);
    // X keeps the range from 0x1000000 for Unicode symbols: U+20AC becomes 0x10020ac.
    return 0x1000000 + c;
}

// Where a symbol sits on the keyboard: the key, the group (layout) that must be locked, and the
// level, 0 for the bare key and 1 with Shift.
struct KeyAt {
    KeyCode code;
    int group;
    int level;
};

// Searches the key map by key code, then group, then level, and takes the first match. A symbol
// found on two keys is thus typed with the lower key code, whichever group that one needs. Empty
// when no key carries the symbol.
std::optional<KeyAt> key_of(Display *d, KeySym sym) {
    XkbDescPtr map = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!map)
        return std::nullopt;
    std::optional<KeyAt> found;
    for (int code = map->min_key_code; code <= map->max_key_code && !found; ++code) {
        const auto kc = static_cast<KeyCode>(code);
        for (int group = 0; group < XkbKeyNumGroups(map, kc) && !found; ++group)
            for (int level = 0; level < 2 && level < XkbKeyGroupWidth(map, kc, group) && !found; ++level)
                if (XkbKeySymEntry(map, kc, level, group) == sym)
                    found = KeyAt{kc, group, level};
    }
    XkbFreeKeyboard(map, 0, True);
    return found;
}

} // namespace

void move_to(QPoint at) {
    const DisplayPtr d = open_display();
    if (!d)
        return;
    // Screen -1 stands for the screen the pointer is already on; the position is in root window
    // coordinates.
    XTestFakeMotionEvent(d.get(), -1, at.x(), at.y(), CurrentTime);
    XSync(d.get(), False);
    settle();
}

void click(QPoint at, int b) {
    move_to(at);
    const DisplayPtr d = open_display();
    if (!d)
        return;
    button(d.get(), b);
    settle();
}

void double_click(QPoint at) {
    move_to(at);
    const DisplayPtr d = open_display();
    if (!d)
        return;
    // Nothing waits between the two clicks: they have to fall within the double-click interval and
    // on the same spot to count as one double click.
    button(d.get(), 1);
    button(d.get(), 1);
    settle();
}

// Holds the left button through a real path of motion events, since a drag begins only after the
// pointer has moved some way with the button down. The button stays down until the last step has
// settled.
void drag(QPoint from, QPoint to) {
    move_to(from);
    const DisplayPtr d = open_display();
    if (!d)
        return;
    XTestFakeButtonEvent(d.get(), 1, True, CurrentTime);
    XSync(d.get(), False);
    settle();
    constexpr int STEPS = 20;
    for (int i = 1; i <= STEPS; ++i) {
        // Each point is worked out from the start, so rounding does not add up and the last step
        // lands exactly on the target. From x 100 to 350, step 1 is at 113 (12.5 rounded) and step
        // 20 at 350.
        const QPoint p = from + (to - from) * i / STEPS;
        XTestFakeMotionEvent(d.get(), -1, p.x(), p.y(), CurrentTime);
        XSync(d.get(), False);
        QTest::qWait(40);
    }
    // Lets the program handle the last motion before the release, so the drop meets a target that
    // already knows the pointer is over it.
    settle();
    XTestFakeButtonEvent(d.get(), 1, False, CurrentTime);
    XSync(d.get(), False);
    settle();
}

void wheel(QPoint at, int clicks) {
    move_to(at);
    const DisplayPtr d = open_display();
    if (!d)
        return;
    // X reports wheel notches as clicks of button 4 (up) and 5 (down): 3 scrolls three notches
    // down, -3 three up, and 0 only moves the pointer.
    for (int i = 0; i < std::abs(clicks); ++i)
        button(d.get(), clicks > 0 ? 5 : 4);
    settle();
}

void press(const QString &combo) {
    platform::press_keys(combo);
    settle();
}

// Types each character with the key that carries it, switching the locked layout group and holding
// Shift as needed. The keys go to whichever window has the keyboard. A character no key carries is
// skipped and the rest is still typed, so false can mean that part of the text arrived.
bool type_text(const QString &text) {
    const DisplayPtr d = open_display();
    if (!d)
        return false;
    XkbStateRec before;
    XkbGetState(d.get(), XkbUseCoreKbd, &before);
    const KeyCode shift = XKeysymToKeycode(d.get(), XK_Shift_L);
    bool ok = true;
    // Follows the group locked so far, so that a lock request goes out only when the next
    // character needs another group.
    int group = before.locked_group;
    for (const char32_t c : text.toStdU32String()) {
        const std::optional<KeyAt> key = key_of(d.get(), keysym_of(c));
        if (!key) {
            ok = false;
            continue;
        }
        if (key->group != group) {
            XkbLockGroup(d.get(), XkbUseCoreKbd, static_cast<unsigned>(key->group));
            group = key->group;
        }
        // Shift is pressed and released around each character, so it is not left down for the next
        // one, nor when a later character is skipped.
        if (key->level == 1)
            XTestFakeKeyEvent(d.get(), shift, True, CurrentTime);
        XTestFakeKeyEvent(d.get(), key->code, True, CurrentTime);
        XTestFakeKeyEvent(d.get(), key->code, False, CurrentTime);
        if (key->level == 1)
            XTestFakeKeyEvent(d.get(), shift, False, CurrentTime);
        XSync(d.get(), False);
        QTest::qWait(15);
    }
    // The locked group belongs to the whole display, so leaving it changed would alter what later
    // key presses type.
    if (group != before.locked_group)
        XkbLockGroup(d.get(), XkbUseCoreKbd, before.locked_group);
    XSync(d.get(), False);
    settle();
    return ok;
}

namespace {

// The first answer test gives for the window or a window below it (depth levels at most),
// walking the window tree depth first.
template <class T, class Test> std::optional<T> first_below(Display *d, Window w, int depth, const Test &test) {
    // The window itself is tested before its children, so an outer window wins over those inside
    // it. Depth 0 tests this window alone.
    if (std::optional<T> found = test(w))
        return found;
    if (depth == 0)
        return std::nullopt;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return std::nullopt;
    std::optional<T> found;
    // Children come from the bottom of the stack to the top, so among siblings that match, the
    // lowest is found first.
    for (unsigned i = 0; i < n && !found; ++i)
        found = first_below<T>(d, children[i], depth - 1, test);
    if (children)
        XFree(children);
    return found;
}

std::optional<Window> find_class(Display *d, Window w, const QString &klass, int depth) {
    return first_below<Window>(d, w, depth, [&](Window x) -> std::optional<Window> {
        XClassHint hint{};
        if (!XGetClassHint(d, x, &hint))
            return std::nullopt;
        // Either half of the class hint may match, and the comparison is exact, upper and lower
        // case included.
        const bool match = (hint.res_name && QString::fromLocal8Bit(hint.res_name) == klass) ||
                           (hint.res_class && QString::fromLocal8Bit(hint.res_class) == klass);
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        return match ? std::optional<Window>(x) : std::nullopt;
    });
}

// The first window of the class that shows, through the whole window tree: a program's hidden
// windows (a dialog not open, helper windows) carry its class too, and may come first.
std::optional<Window> shown_of_class(Display *d, const QString &klass) {
    // Depth 3 starts at the root: a top-level window is one level down, and a program's window
    // inside a frame two or more. A window counts as viewable only when it and all its ancestors
    // are mapped.
    return first_below<Window>(d, DefaultRootWindow(d), 3, [&](Window x) -> std::optional<Window> {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, x, &a) || a.map_state != IsViewable)
            return std::nullopt;
        // Depth 0 checks this one window, because the walk round it already visits the windows
        // below.
        return find_class(d, x, klass, 0);
    });
}

// The title of the window, or of the first window below it that has one (a window manager's frame
// holds the program's window).
std::optional<QString> title_below(Display *d, Window w, int depth) {
    const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    return first_below<QString>(d, w, depth, [&](Window x) -> std::optional<QString> {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char *value = nullptr;
        // Xlib reports Success with a null value for a property that is not set, so both are
        // checked. The length counts 32-bit units: 1024 reads up to 4096 bytes of title.
        if (XGetWindowProperty(d, x, net_name, 0, 1024, False, utf8, &actual, &format, &count, &left, &value) !=
                Success ||
            !value)
            return std::nullopt;
        const QString title = QString::fromUtf8(reinterpret_cast<const char *>(value), int(count));
        XFree(value);
        return title;
    });
}

} // namespace

namespace {

// The topmost window at that point among the root's children that the window manager manages
// (pop-ups and input-only windows left out): a frame, or a window it left unframed.
std::optional<Window> top_managed_at(Display *d, QPoint at) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return std::nullopt;
    std::optional<Window> found;
    // The root's children come bottom to top.
    for (unsigned i = n; i-- > 0 && !found;) {
        // Override-redirect windows are those a window manager leaves alone, such as menus and
        // tooltips.
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.override_redirect ||
            a.c_class == InputOnly)
            continue;
        // The position is the outer corner of the border while the size leaves the border out:
        // width 100 with a border of 2 covers 104 pixels. A window without a title within three
        // levels is passed over and the search goes on below it.
        if (QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width).contains(at) &&
            title_below(d, children[i], 3))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

std::optional<QString> top_window_at(QPoint at) {
    const DisplayPtr d = open_display();
    if (!d)
        return std::nullopt;
    const std::optional<Window> top = top_managed_at(d.get(), at);
    return top ? title_below(d.get(), *top, 3) : std::nullopt;
}

namespace {

// The first values of a 32-bit property of the window (as Xlib hands them, one long each); none
// when it is not set.
std::vector<unsigned long> longs(Display *d, Window window, const char *name, Atom type, long count) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char *value = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, count, False, type, &actual, &format, &n, &left,
                           &value) == Success &&
        value && format == 32) {
        // Xlib stores each 32-bit item in an unsigned long, eight bytes wide on 64-bit Linux, so
        // reading the buffer as 32-bit integers would give wrong values.
        const auto *v = reinterpret_cast<const unsigned long *>(value);
        out.assign(v, v + n);
    }
    if (value)
        XFree(value);
    return out;
}

// The window `inner` is `outer` or lies inside it (the frame a window manager put round it).
bool holds(Display *d, Window outer, Window inner) {
    const Window root = DefaultRootWindow(d);
    // Climbs from the inner window parent by parent: for a framed window, the window itself, then
    // its frame, then the root, where the climb ends without a match.
    for (Window w = inner; w && w != root;) {
        if (w == outer)
            return true;
        Window r = 0, up = 0, *kids = nullptr;
        unsigned k = 0;
        if (!XQueryTree(d, w, &r, &up, &kids, &k))
            return false;
        if (kids)
            XFree(kids);
        w = up;
    }
    return false;
}

// A window that is gone answers with an error, which is no failure here.
int ignore_errors(Display *, XErrorEvent *) { return 0; }

bool shows(Display *d, Window w) {
    // The error handler is shared by the whole process, so it is replaced only for these requests.
    const auto old = XSetErrorHandler(ignore_errors);
    XWindowAttributes a{};
    const bool viewable = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    // Brings in any error still on its way while ignore_errors is in place; after the next line it
    // would reach the old handler.
    XSync(d, False);
    XSetErrorHandler(old);
    return viewable;
}

// A colour of a pixel widened to 8 bits.
int channel(unsigned long pixel, unsigned long mask) {
    // A colour without a mask has no bits to read, and the shifts below would be by the full width
    // of the type, which is undefined.
    if (!mask)
        return 0;
    const unsigned long v = (pixel & mask) >> std::countr_zero(mask);
    const unsigned long top = mask >> std::countr_zero(mask);
    // Scales with rounding, so the highest value becomes 255 whatever the width. With the five-bit
    // mask 0xf800, 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
    return int((v * 255 + top / 2) / top);
}

// A window manager that follows the EWMH standard sets this property on the root window; callers
// choose between asking the manager and acting on the window directly by it.
bool has_window_manager(Display *d) {
    return !longs(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty();
}

} // namespace

Active active_window() {
    Active out;
    const DisplayPtr d = open_display();
    if (!d)
        return out;
    const std::vector<unsigned long> active =
        longs(d.get(), DefaultRootWindow(d.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    const Window w = active.empty() ? 0 : active.front();
    out.window = w;
    if (!w) {
        out.showing = true; // nothing active: no hand-over pending
        return out;
    }
    // A window that is gone answers with an error: it shows not.
    const auto old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XWindowAttributes a{};
    out.showing = XGetWindowAttributes(d.get(), w, &a) && a.map_state == IsViewable;
    XClassHint hint{};
    if (XGetClassHint(d.get(), w, &hint)) {
        // The class is preferred; the instance name stands in when the class is missing or empty.
        out.klass = QString::fromLocal8Bit(hint.res_class && *hint.res_class ? hint.res_class : hint.res_name);
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    XSync(d.get(), False);
    XSetErrorHandler(old);
    return out;
}

std::optional<qint64> top_window_pid_at(QPoint at) {
    const DisplayPtr d = open_display();
    if (!d)
        return std::nullopt;
    const std::optional<Window> top = top_managed_at(d.get(), at);
    if (!top)
        return std::nullopt;
    // The process id is set by the program on its own window, so the search goes from the frame
    // down to the first window that carries one.
    return first_below<qint64>(d.get(), *top, 3, [&](Window x) -> std::optional<qint64> {
        const std::vector<unsigned long> pid = longs(d.get(), x, "_NET_WM_PID", XA_CARDINAL, 1);
        return pid.empty() ? std::nullopt : std::optional<qint64>(qint64(pid.front()));
    });
}

bool managed(unsigned long window) {
    const DisplayPtr d = open_display();
    // A window manager puts WM_STATE on the windows it manages, and the property's type bears the
    // same name as the property.
    return d && !longs(d.get(), window, "WM_STATE", XInternAtom(d.get(), "WM_STATE", False), 2).empty();
}

bool in_front_at(unsigned long window, QPoint at) {
    const DisplayPtr d = open_display();
    if (!d || !window)
        return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d.get(), DefaultRootWindow(d.get()), &root, &parent, &children, &n))
        return false;
    Window front = 0;
    // The root's children come bottom to top.
    for (unsigned i = n; i-- > 0 && !front;) {
        XWindowAttributes a{};
        // Unlike top_managed_at, pop-ups count here, with or without a title: a menu lying over
        // the point means the window is not in front. Input-only windows draw nothing and are
        // passed over.
        if (XGetWindowAttributes(d.get(), children[i], &a) && a.map_state == IsViewable && a.c_class != InputOnly &&
            QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width).contains(at))
            front = children[i];
    }
    if (children)
        XFree(children);
    // The window itself, or the frame that holds it.
    return front && holds(d.get(), front, Window(window));
}

std::optional<QPoint> shown_at(unsigned long window, QPoint in_window, int ms) {
    std::optional<QPoint> at;
    const bool shown = QTest::qWaitFor(
        [&] {
            // The origin is asked for again in each round, since the window may still be moving.
            // An origin of (200, 150) and a point (10, 20) in the window give (210, 170) on the
            // screen.
            const std::optional<QPoint> origin = window_origin(window);
            at = origin ? std::optional<QPoint>(*origin + in_window) : std::nullopt;
            return at && in_front_at(window, *at);
        },
        ms);
    return shown ? at : std::nullopt;
}

// The most a window manager's frame adds round a window on any side.
constexpr int FRAME_REACH = 120;

// Moves the window until its own top-left corner, not its frame's, is at the wanted point. A
// window already there succeeds without a request. The ms limit is shared by all four tries, as
// the clock is started once.
bool place_window(unsigned long window, QPoint to, int ms) {
    const DisplayPtr d = open_display();
    if (!d || !window)
        return false;
    const Window root = DefaultRootWindow(d.get());
    auto where = [&]() -> std::optional<QPoint> {
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(d.get(), Window(window), root, 0, 0, &x, &y, &child))
            return std::nullopt;
        return QPoint(x, y);
    };
    // A request names where the frame goes (the window's top-left corner is its gravity): the
    // frame's extents are learnt from where the window lands, and the next request mends them.
    std::optional<QPoint> at = where();
    QPoint ask = to;
    QElapsedTimer clock;
    clock.start();
    for (int tries = 0; at && *at != to && tries < 4; ++tries) {
        const QPoint before = *at;
        XMoveWindow(d.get(), Window(window), ask.x(), ask.y());
        XSync(d.get(), False);
        // The window manager places it in its own time.
        while ((at = where()) && *at == before && clock.elapsed() < ms)
            QTest::qWait(20);
        // The window is gone, or did not move within the time left.
        if (!at || *at == before)
            return false;
        // Further off than any frame's extents: the window manager keeps the window where it
        // wants it (on the screen), and asking again changes nothing.
        if (std::abs(at->x() - ask.x()) > FRAME_REACH || std::abs(at->y() - ask.y()) > FRAME_REACH)
            return false;
        // Mends the request by the error. For a target of (100, 100) and a frame of 4 left and 24
        // above, the first try lands at (104, 124); the next asks for (96, 76) and lands on the
        // target.
        ask += to - *at;
    }
    return at && *at == to;
}

std::optional<unsigned long> window_id_of_class(const QString &klass) {
    const DisplayPtr d = open_display();
    if (!d)
        return std::nullopt;
    const std::optional<Window> w = shown_of_class(d.get(), klass);
    return w ? std::optional<unsigned long>(*w) : std::nullopt;
}

bool minimise(unsigned long window) {
    const DisplayPtr d = open_display();
    if (!d || !window)
        return false;
    // This only asks the window manager: true means the request was sent, not that the window is
    // minimised yet. minimise_now waits for that.
    const bool sent = XIconifyWindow(d.get(), Window(window), DefaultScreen(d.get())) != 0;
    XSync(d.get(), False);
    return sent;
}

bool minimised(unsigned long window) {
    const DisplayPtr d = open_display();
    if (!d || !window)
        return false;
    const Atom wm_state = XInternAtom(d.get(), "WM_STATE", False);
    const std::vector<unsigned long> state = longs(d.get(), window, "WM_STATE", wm_state, 2);
    const std::vector<unsigned long> net = longs(d.get(), window, "_NET_WM_STATE", XA_ATOM, 32);
    const Atom hidden = XInternAtom(d.get(), "_NET_WM_STATE_HIDDEN", False);
    // Either sign is enough: the iconic state in WM_STATE, or the hidden atom anywhere among the
    // first 32 entries of _NET_WM_STATE.
    return (!state.empty() && state.front() == IconicState) || std::find(net.begin(), net.end(), hidden) != net.end();
}

std::optional<QRect> window_of_class(const QString &klass) {
    const DisplayPtr d = open_display();
    if (!d)
        return std::nullopt;
    const std::optional<Window> w = shown_of_class(d.get(), klass);
    if (!w)
        return std::nullopt;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d.get(), *w, &a))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a frame, so the corner
    // is translated to root coordinates. The size is the window's own, without the frame.
    XTranslateCoordinates(d.get(), *w, DefaultRootWindow(d.get()), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

QImage screen_picture(const QRect &rect, int step) {
    const DisplayPtr d = open_display();
    if (!d || rect.isEmpty() || step < 1)
        return {};
    Visual *visual = DefaultVisual(d.get(), DefaultScreen(d.get()));
    // The rectangle must lie wholly on the screen, or the server answers with an error instead of
    // a picture.
    XImage *img = XGetImage(d.get(), DefaultRootWindow(d.get()), rect.x(), rect.y(), unsigned(rect.width()),
                            unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!img)
        return {};
    // Takes every step-th pixel and rounds the size up: width 101 with step 10 gives 11 columns,
    // the last read at x 100, still inside the picture.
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

bool has_keyboard(unsigned long window) {
    const DisplayPtr d = open_display();
    if (!d || !window)
        return false;
    // With a window manager its record of the active window decides, and the id must match
    // exactly. Without one the input focus is read, which may be on a window inside this one,
    // hence holds().
    if (has_window_manager(d.get())) {
        const std::vector<unsigned long> active =
            longs(d.get(), DefaultRootWindow(d.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
        return !active.empty() && active.front() == window;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d.get(), &focus, &revert);
    // These two values stand for focus that follows the pointer and for no focus at all; neither
    // is a window whose parents could be walked.
    if (focus == PointerRoot || focus == None)
        return false;
    const auto old = XSetErrorHandler(ignore_errors);
    const bool in = holds(d.get(), Window(window), focus);
    XSync(d.get(), False);
    XSetErrorHandler(old);
    return in;
}

bool minimise_now(unsigned long window, int ms) {
    const DisplayPtr d = open_display();
    if (!d || !window)
        return false;
    if (has_window_manager(d.get()))
        return minimise(window) && QTest::qWaitFor([&] { return minimised(window); }, ms);
    // Without a window manager nobody would act on a request to minimise, so the window is
    // unmapped directly, and the wait is for it to stop showing.
    XUnmapWindow(d.get(), Window(window));
    XSync(d.get(), False);
    return QTest::qWaitFor([&] { return !shows(d.get(), Window(window)); }, ms);
}

std::optional<QPoint> window_origin(unsigned long window) {
    const DisplayPtr d = open_display();
    if (!d)
        return std::nullopt;
    // The window may be gone by now; its error must then lead to an empty answer.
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
    const DisplayPtr d = open_display();
    if (!d || !window)
        return std::nullopt;
    const auto old = XSetErrorHandler(ignore_errors);
    std::optional<QRect> out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d.get(), DefaultRootWindow(d.get()), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !out; ++i) {
            XWindowAttributes a{};
            // The root's child that holds the window is its frame, or the window itself when it
            // has none. One that is not viewable, as when minimised, gives no rectangle.
            if (holds(d.get(), children[i], Window(window)) && XGetWindowAttributes(d.get(), children[i], &a) &&
                a.map_state == IsViewable)
                out = QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
        }
    }
    if (children)
        XFree(children);
    XSync(d.get(), False);
    XSetErrorHandler(old);
    return out;
}

int popups_shown() {
    const DisplayPtr d = open_display();
    if (!d)
        return 0;
    const Atom type = XInternAtom(d.get(), "_NET_WM_WINDOW_TYPE", False);
    const Atom tooltip = XInternAtom(d.get(), "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d.get(), DefaultRootWindow(d.get()), &root, &parent, &children, &n))
        return 0;
    int shown = 0;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        // Only shown windows that bypass the window manager are candidates, which leaves out
        // ordinary windows and dialogs.
        if (!XGetWindowAttributes(d.get(), children[i], &a) || a.map_state != IsViewable || !a.override_redirect)
            continue;
        XClassHint hint{};
        if (!XGetClassHint(d.get(), children[i], &hint))
            continue;
        // A pop-up counts only if it carries a program's name or class; one with both empty is
        // left out.
        const bool named = (hint.res_name && *hint.res_name) || (hint.res_class && *hint.res_class);
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        if (!named)
            continue;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char *value = nullptr;
        bool is_tooltip = false;
        if (XGetWindowProperty(d.get(), children[i], type, 0, 16, False, XA_ATOM, &actual, &format, &count, &left,
                               &value) == Success &&
            value) {
            const auto *atoms = reinterpret_cast<const Atom *>(value);
            // A window may list several types in order of preference, so a tooltip entry at any
            // place rules it out. A window without the property counts as a pop-up.
            for (unsigned long k = 0; k < count; ++k)
                is_tooltip = is_tooltip || atoms[k] == tooltip;
            XFree(value);
        }
        if (!is_tooltip)
            ++shown;
    }
    if (children)
        XFree(children);
    return shown;
}

} // namespace velmora::test::xinput
