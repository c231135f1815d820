#include "platform/x11/x11layer.h"

#include "platform/log.h"
#include "platform/x11/x11hotkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>

namespace velmora::sysutil::x11 {

namespace {

// An error of a request on our own connection (a window that has just gone, a part of a
// window off the screen) only makes that request give nothing; it must not end the process.
int ignoreError(Display *, XErrorEvent *) { return 0; }

} // namespace

struct X11Layer::Impl {
    Display *dpy = nullptr;
    Window root = 0;

    Atom atom(const char *name) const { return XInternAtom(dpy, name, False); }

    // A property of 32-bit items (windows, cardinals, atoms) as a list.
    std::vector<unsigned long> longs(Window w, const char *prop, Atom type) const {
        std::vector<unsigned long> out;
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy, w, atom(prop), 0, 1 << 16, False, type, &actual, &format, &n, &after, &data) ==
                Success &&
            data && format == 32) {
            const auto *items = reinterpret_cast<const unsigned long *>(data);
            out.assign(items, items + n);
        }
        if (data)
            XFree(data);
        return out;
    }

    std::int64_t pidOf(Window w) const {
        const auto v = longs(w, "_NET_WM_PID", XA_CARDINAL);
        return v.empty() ? 0 : std::int64_t(v.front());
    }

    QString className(Window w) const {
        XClassHint hint{};
        QString out;
        if (XGetClassHint(dpy, w, &hint)) {
            if (hint.res_class)
                out = QString::fromLocal8Bit(hint.res_class);
            if (hint.res_class)
                XFree(hint.res_class);
            if (hint.res_name)
                XFree(hint.res_name);
        }
        return out;
    }

    QString title(Window w) const {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        QString out;
        if (XGetWindowProperty(dpy, w, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &actual, &format,
                               &n, &after, &data) == Success &&
            data && format == 8)
            out = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(n));
        if (data)
            XFree(data);
        return out;
    }

    std::optional<XkbStateRec> keyboard() const {
        XkbStateRec state{};
        if (XkbGetState(dpy, XkbUseCoreKbd, &state) != Success)
            return std::nullopt;
        return state;
    }

    bool hasWindowManager() const { return !longs(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }

    // Client windows, bottom to top.
    std::vector<Window> clients() const {
        auto list = longs(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        if (list.empty())
            list = longs(root, "_NET_CLIENT_LIST", XA_WINDOW);
        if (!list.empty())
            return {list.begin(), list.end()};
        // No window manager: the root's own children.
        Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        std::vector<Window> out;
        if (XQueryTree(dpy, root, &r, &parent, &children, &n) && children) {
            out.assign(children, children + n);
            XFree(children);
        }
        return out;
    }

    // The window itself or the nearest ancestor that says which process it belongs to.
    Window clientFor(Window w) const {
        for (int depth = 0; w && w != root && depth < 32; ++depth) {
            if (pidOf(w) > 0)
                return w;
            Window r = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy, w, &r, &parent, &children, &n))
                break;
            if (children)
                XFree(children);
            w = parent;
        }
        return 0;
    }

    void requestActive(Window w) const {
        if (hasWindowManager()) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 2;  // asked for by the user's tool, past focus-stealing prevention
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        } else {
            XRaiseWindow(dpy, w);
            XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
        }
        XFlush(dpy);
    }

    QImage image(Drawable d, int x, int y, int w, int h) const {
        if (w <= 0 || h <= 0)
            return {};
        XImage *img = XGetImage(dpy, d, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        XSync(dpy, False);
        if (!img)
            return {};
        QImage out;
        if (img->bits_per_pixel == 32)
            out = rules::image_from_pixels(reinterpret_cast<const unsigned char *>(img->data), img->width,
                                           img->height, img->bytes_per_line);
        XDestroyImage(img);
        if (out.isNull())
            throw PlatformError("the display's pixel layout is not 32 bits per pixel");
        return out;
    }

    // The window's top-left corner in root coordinates and its size; none when it is gone.
    std::optional<QRect> bounds(Window w) const {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, w, &a))
            return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child))
            return std::nullopt;
        return QRect(x, y, a.width, a.height);
    }
};

X11Layer::X11Layer() : d(std::make_unique<Impl>()) {}

bool X11Layer::open() {
    std::lock_guard lock(m_mutex);
    if (d->dpy)
        return true;
    // The layer may be chosen before the application object exists (the single-instance test
    // runs first); the display is looked for once Qt knows which platform it runs on.
    if (m_gaveUp || !qGuiApp)
        return false;
    m_gaveUp = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    XSetErrorHandler(ignoreError);
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    d->dpy = dpy;
    d->root = DefaultRootWindow(dpy);
    m_gaveUp = false;
    return true;
}

X11Layer::~X11Layer() {
    if (d->dpy)
        XCloseDisplay(d->dpy);
}

HotkeyBackend *X11Layer::hotkeys() { return hotkey_backend(); }

std::vector<DesktopLayer::RunningApp> X11Layer::running_apps() {
    std::vector<RunningApp> out;
    if (open()) {
        std::lock_guard lock(m_mutex);
        for (Window w : d->clients()) {
            const std::int64_t pid = d->pidOf(w);
            QString name = d->className(w);
            if (name.isEmpty() && pid > 0)
                name = proc_name(pid);
            out.push_back({pid, name, w});
        }
    }
    // Every process of the system by its own name, with or without a window.
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const std::int64_t pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString name = proc_name(pid);
        if (!name.isEmpty())
            out.push_back({pid, name, 0});
    }
    return out;
}

std::optional<AppHandle> X11Layer::front() {
    if (!open())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    Window w = 0;
    const auto active = d->longs(d->root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active.empty() && active.front() != 0) {
        w = active.front();
    } else {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d->dpy, &focus, &revert);
        if (focus == None || focus == PointerRoot)
            return std::nullopt;
        w = d->clientFor(focus);
        if (!w)
            return AppHandle{0, focus};
    }
    return AppHandle{d->pidOf(w), w};
}

QString X11Layer::proc_name(std::int64_t pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) {
        QByteArray bytes = comm.readAll();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (!bytes.isEmpty())
            return rules::decode_name(bytes);
    }
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return exe.isEmpty() ? QString() : QFileInfo(exe).fileName();
}

QString X11Layer::window_app_name(std::uint64_t window) {
    if (!window || !open())
        return {};
    std::lock_guard lock(m_mutex);
    QString name = d->className(window);
    if (name.isEmpty())
        name = d->title(window);
    return name;
}

void X11Layer::activate(const AppHandle &app) {
    if (!open())
        return;
    std::lock_guard lock(m_mutex);
    Window w = app.window;
    if (!w) {
        for (Window c : d->clients())
            if (d->pidOf(c) == app.pid)
                w = c;  // the topmost window of that process
    }
    if (w)
        d->requestActive(w);
}

void X11Layer::activate_own(QWidget *widget) {
    if (!widget)
        return;
    widget->raise();
    widget->activateWindow();
    if (!open())
        return;
    const WId id = widget->window()->winId();
    std::lock_guard lock(m_mutex);
    d->requestActive(Window(id));
}

std::vector<rules::WindowRecord> X11Layer::window_list() {
    std::vector<rules::WindowRecord> out;
    if (!open())
        return out;
    std::lock_guard lock(m_mutex);
    const Atom typeNormal = d->atom("_NET_WM_WINDOW_TYPE_NORMAL");
    auto stack = d->clients();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const Window w = *it;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d->dpy, w, &a) || a.map_state != IsViewable)
            continue;
        const auto bounds = d->bounds(w);
        if (!bounds)
            continue;
        const auto types = d->longs(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        rules::WindowRecord r;
        r.owner = d->className(w);
        if (r.owner.isEmpty()) {
            const std::int64_t pid = d->pidOf(w);
            if (pid > 0)
                r.owner = proc_name(pid);
        }
        // Normal program windows stand on layer 0; panels, dialogs, docks and the like above it.
        r.layer = types.empty() || types.front() == typeNormal ? 0 : 1;
        r.x = bounds->x();
        r.y = bounds->y();
        r.width = bounds->width();
        r.height = bounds->height();
        r.number = w;
        out.push_back(r);
    }
    return out;
}

QImage X11Layer::window_image(std::uint64_t window, const Rect &rect) {
    if (!open())
        return {};
    std::lock_guard lock(m_mutex);
    const auto b = d->bounds(Window(window));
    if (!b)
        return {};
    // The part of rect that lies on the window, in the window's own coordinates.
    const QRect want = QRect(rect.left, rect.top, rect.width(), rect.height()).intersected(*b);
    if (want.isEmpty())
        return {};
    return d->image(Window(window), want.x() - b->x(), want.y() - b->y(), want.width(), want.height());
}

QImage X11Layer::screen_image(const Rect &rect) {
    if (!open())
        return {};
    std::lock_guard lock(m_mutex);
    const QRect screen(0, 0, DisplayWidth(d->dpy, DefaultScreen(d->dpy)), DisplayHeight(d->dpy, DefaultScreen(d->dpy)));
    const QRect want = QRect(rect.left, rect.top, rect.width(), rect.height()).intersected(screen);
    if (want.isEmpty())
        return {};
    return d->image(d->root, want.x(), want.y(), want.width(), want.height());
}

bool X11Layer::input_allowed() {
    if (!open())
        return false;
    std::lock_guard lock(m_mutex);
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(d->dpy, "XTEST", &opcode, &event, &error);
}

bool X11Layer::screen_preflight() {
    if (!open())
        return false;
    std::lock_guard lock(m_mutex);
    return !d->image(d->root, 0, 0, 1, 1).isNull();
}

QPointF X11Layer::pointer() {
    if (!open())
        throw PlatformError("no X display");
    std::lock_guard lock(m_mutex);
    Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d->dpy, d->root, &r, &child, &rx, &ry, &wx, &wy, &mask))
        throw PlatformError("the pointer is on another screen");
    return QPointF(rx, ry);
}

void X11Layer::post_mouse(Mouse kind, double x, double y) {
    if (!open())
        throw PlatformError("no X display");
    std::lock_guard lock(m_mutex);
    switch (kind) {
    case Mouse::Moved:
    case Mouse::Dragged:
        // X needs no separate kind of move while the button is held.
        XTestFakeMotionEvent(d->dpy, -1, rules::round_even(x), rules::round_even(y), CurrentTime);
        break;
    case Mouse::Down:
        XTestFakeButtonEvent(d->dpy, 1, True, CurrentTime);
        break;
    case Mouse::Up:
        XTestFakeButtonEvent(d->dpy, 1, False, CurrentTime);
        break;
    }
    XFlush(d->dpy);
}

void X11Layer::post_key(std::uint32_t keysym, bool down) {
    if (!open())
        throw PlatformError("no X display");
    std::lock_guard lock(m_mutex);
    const KeyCode code = XKeysymToKeycode(d->dpy, keysym);
    if (!code)
        throw PlatformError("the keyboard has no key for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(d->dpy, code, down ? True : False, CurrentTime);
    XFlush(d->dpy);
}

bool X11Layer::modifiers_held() {
    if (!open())
        return false;
    std::lock_guard lock(m_mutex);
    const auto state = d->keyboard();
    if (!state)
        throw PlatformError("cannot read the keyboard state");
    return (state->mods & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)) != 0;
}

std::optional<int> X11Layer::active_group() {
    if (!open())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const auto state = d->keyboard();
    return state ? std::optional(int(state->group)) : std::nullopt;
}

std::optional<int> X11Layer::latin_group() {
    if (!open())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const auto state = d->keyboard();
    if (!state)
        return std::nullopt;
    const KeyCode a = XKeysymToKeycode(d->dpy, XK_a);
    if (!a)
        return std::nullopt;
    // The layout in use is Latin when its 'a' key gives a; else the first layout where it does.
    if (XkbKeycodeToKeysym(d->dpy, a, state->group, 0) == XK_a)
        return int(state->group);
    for (int g = 0; g < XkbNumKbdGroups; ++g)
        if (XkbKeycodeToKeysym(d->dpy, a, g, 0) == XK_a)
            return g;
    return std::nullopt;
}

bool X11Layer::select_group(int group) {
    if (!open())
        return false;
    std::lock_guard lock(m_mutex);
    const bool ok = XkbLockGroup(d->dpy, XkbUseCoreKbd, unsigned(group));
    XSync(d->dpy, False);
    return ok;
}

std::unique_ptr<Layer> make_layer() { return std::make_unique<X11Layer>(); }

} // namespace velmora::sysutil::x11
