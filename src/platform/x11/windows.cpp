// The X11 layer's windows and focus: the EWMH client lists, the active window, the window tree.
#include <QWidget>
#include <QWindow>

#include "platform/x11/connection.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace velmora::platform::x11 {

std::vector<RunningApp> X11Windows::app_windows() {
    std::vector<RunningApp> out;
    if (!m_c.open())
        return out;
    std::lock_guard lock(m_c.mutex);
    for (Window w : m_c.clients()) {
        const std::int64_t pid = m_c.pid_of(w);
        QString name = m_c.class_name(w);
        if (name.isEmpty() && pid > 0)
            name = proc_name(pid);
        out.push_back({pid, name, w});
    }
    return out;
}

std::optional<AppHandle> X11Windows::front() {
    if (!m_c.open())
        return std::nullopt;
    std::lock_guard lock(m_c.mutex);
    Window w = 0;
    const auto active = m_c.longs(m_c.root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active.empty() && active.front() != 0) {
        w = active.front();
    } else {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_c.dpy, &focus, &revert);
        if (focus == None || focus == PointerRoot)
            return std::nullopt;
        w = m_c.client_for(focus);
        if (!w)
            return AppHandle{0, focus};
    }
    return AppHandle{m_c.pid_of(w), w};
}

QString X11Windows::window_app_name(std::uint64_t window) {
    if (!window || !m_c.open())
        return {};
    std::lock_guard lock(m_c.mutex);
    QString name = m_c.class_name(window);
    if (name.isEmpty())
        name = m_c.title(window);
    return name;
}

void X11Windows::activate(const AppHandle &app) {
    if (!m_c.open())
        return;
    std::lock_guard lock(m_c.mutex);
    Window w = app.window;
    if (!w) {
        for (Window c : m_c.clients())
            if (m_c.pid_of(c) == app.pid)
                w = c; // the topmost window of that process
    }
    if (w)
        m_c.request_active(w);
}

void X11Windows::activate_own(QWidget *widget) {
    if (!widget)
        return;
    widget->raise();
    widget->activateWindow();
    if (!m_c.open())
        return;
    const WId id = widget->window()->winId();
    std::lock_guard lock(m_c.mutex);
    m_c.request_active(Window(id));
}

std::vector<rules::WindowRecord> X11Windows::window_list() {
    std::vector<rules::WindowRecord> out;
    if (!m_c.open())
        return out;
    std::lock_guard lock(m_c.mutex);
    const Atom type_normal = m_c.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    auto stack = m_c.clients();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const Window w = *it;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_c.dpy, w, &a) || a.map_state != IsViewable)
            continue;
        const auto bounds = m_c.bounds(w);
        if (!bounds)
            continue;
        const auto types = m_c.longs(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        rules::WindowRecord r;
        r.owner = m_c.class_name(w);
        if (r.owner.isEmpty()) {
            const std::int64_t pid = m_c.pid_of(w);
            if (pid > 0)
                r.owner = proc_name(pid);
        }
        // Normal program windows stand on layer 0; panels, dialogs, docks and the like above it.
        r.layer = types.empty() || types.front() == type_normal ? 0 : 1;
        r.x = bounds->x();
        r.y = bounds->y();
        r.width = bounds->width();
        r.height = bounds->height();
        r.number = w;
        out.push_back(r);
    }
    return out;
}

} // namespace velmora::platform::x11

namespace velmora::platform::x11 {

std::vector<AppHandle> X11Windows::shown_windows() {
    std::vector<AppHandle> out;
    if (!m_c.open())
        return out;
    std::lock_guard lock(m_c.mutex);
    for (Window w : m_c.clients()) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(m_c.dpy, w, &a) && a.map_state == IsViewable && a.c_class == InputOutput)
            out.push_back({m_c.pid_of(w), w});
    }
    return out;
}

bool X11Windows::request_close(std::uint64_t window) {
    if (!window || !m_c.open())
        return false;
    std::lock_guard lock(m_c.mutex);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m_c.dpy, window, &a))
        return false; // gone
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.format = 32;
    const auto supported = m_c.longs(m_c.root, "_NET_SUPPORTED", XA_ATOM);
    const Atom net_close = m_c.atom("_NET_CLOSE_WINDOW");
    Status sent = 0;
    if (m_c.has_window_manager() && std::find(supported.begin(), supported.end(), net_close) != supported.end()) {
        // The window manager's own close: it asks the program the way its close button does.
        ev.xclient.window = window;
        ev.xclient.message_type = net_close;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = 2; // asked for by the user's tool
        sent = XSendEvent(m_c.dpy, m_c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        // No window manager to ask: the close request it would send, straight to a window that
        // takes it.
        const Atom del = m_c.atom("WM_DELETE_WINDOW");
        Atom *protocols = nullptr;
        int n = 0;
        bool takes = false;
        if (XGetWMProtocols(m_c.dpy, window, &protocols, &n) && protocols) {
            takes = std::find(protocols, protocols + n, del) != protocols + n;
            XFree(protocols);
        }
        if (!takes)
            return false;
        ev.xclient.window = window;
        ev.xclient.message_type = m_c.atom("WM_PROTOCOLS");
        ev.xclient.data.l[0] = long(del);
        ev.xclient.data.l[1] = CurrentTime;
        sent = XSendEvent(m_c.dpy, window, False, NoEventMask, &ev);
    }
    XFlush(m_c.dpy);
    return sent != 0;
}

} // namespace velmora::platform::x11

namespace velmora::platform::x11 {

namespace {

// A window's process is this computer's own when the window names no other machine.
bool on_this_machine(const Connection &c, Window w) {
    const QByteArray machine = c.text(w, "WM_CLIENT_MACHINE");
    if (machine.isEmpty())
        return true;
    char host[256] = {};
    return ::gethostname(host, sizeof host - 1) == 0 && machine == QByteArray(host);
}

} // namespace

std::optional<WindowFacts> X11Windows::window_facts(std::uint64_t window) {
    if (!window || !m_c.open())
        return std::nullopt;
    std::lock_guard lock(m_c.mutex);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m_c.dpy, Window(window), &a))
        return std::nullopt; // gone
    WindowFacts f;
    f.viewable = a.map_state == IsViewable;
    // The window manager's record (ICCCM's WM_STATE: 3 is iconic) and its hidden state.
    const Atom wm_state = m_c.atom("WM_STATE");
    const auto state = m_c.longs(Window(window), "WM_STATE", wm_state);
    const auto net = m_c.longs(Window(window), "_NET_WM_STATE", XA_ATOM);
    f.minimised = (!state.empty() && state.front() == IconicState) ||
                  std::find(net.begin(), net.end(), m_c.atom("_NET_WM_STATE_HIDDEN")) != net.end();
    if (on_this_machine(m_c, Window(window)))
        f.pid = m_c.pid_of(Window(window));
    f.bounds = m_c.bounds(Window(window));
    return f;
}

namespace {

// What a top-level window (a child of the root holding the point) makes of a press or a drop at
// the point: the program's own window it reaches (the one the window manager marked with
// WM_STATE inside its frame, or the top-level itself where none is marked), the frame's own edge
// or title bar, or nothing: the program's window lets the pointer through there (its input
// shape), and the window below it has the point.
struct AtPoint {
    enum Kind { Program, Frame, Through } kind = Program;
    Window window = 0;
};

// The window the window manager marked inside `w` (w itself included), none when none is.
Window marked_inside(const Connection &c, Window w, Atom wm_state, int depth = 0) {
    if (!c.longs(w, "WM_STATE", wm_state).empty())
        return w;
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (depth < 3 && XQueryTree(c.dpy, w, &r, &parent, &children, &n) && children) {
        for (unsigned int i = n; !found && i-- > 0;)
            found = marked_inside(c, children[i], wm_state, depth + 1);
    }
    if (children)
        XFree(children);
    return found;
}

AtPoint at_point(const Connection &c, Window top, int x, int y) {
    const Atom wm_state = c.atom("WM_STATE");
    int dx = 0, dy = 0;
    // The server's own choice down the tree, input shapes honoured.
    for (Window w = top; w;) {
        if (!c.longs(w, "WM_STATE", wm_state).empty())
            return {AtPoint::Program, w};
        Window child = 0;
        if (!XTranslateCoordinates(c.dpy, c.root, w, x, y, &dx, &dy, &child))
            break;
        w = child;
    }
    const Window program = marked_inside(c, top, wm_state);
    if (!program)
        return {AtPoint::Program, top}; // no window manager marks it: the top-level is the program's
    const std::optional<QRect> inside = c.bounds(program);
    if (!inside || !inside->contains(x, y))
        return {AtPoint::Frame, top};
    // A program's window taken off the screen inside a frame the window manager has not yet taken
    // away (a busy one takes it away in its own time) lets nothing through: the frame stands there,
    // and is that program's.
    XWindowAttributes a{};
    if (XGetWindowAttributes(c.dpy, program, &a) && a.map_state != IsViewable)
        return {AtPoint::Program, program};
    return {AtPoint::Through, program};
}

} // namespace

std::optional<std::uint64_t> X11Windows::window_at(double x, double y) {
    if (!m_c.open())
        return std::nullopt;
    std::lock_guard lock(m_c.mutex);
    const int px = int(std::floor(x)), py = int(std::floor(y));
    int dx = 0, dy = 0;
    Window top = 0;
    // The child of the root a press there reaches (a window whose input shape lets the pointer
    // through is passed over by the server itself).
    if (!XTranslateCoordinates(m_c.dpy, m_c.root, m_c.root, px, py, &dx, &dy, &top))
        return std::nullopt;
    if (!top)
        return 0;
    AtPoint at = at_point(m_c, top, px, py);
    if (at.kind != AtPoint::Through)
        return at.window;
    // A framed window that lets the pointer through (a notice): the windows below it, top down.
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(m_c.dpy, m_c.root, &r, &parent, &children, &n) || !children)
        return 0;
    std::uint64_t out = 0;
    bool below = false;
    for (unsigned int i = n; i-- > 0;) { // the root's children come bottom to top
        if (children[i] == top) {
            below = true;
            continue;
        }
        XWindowAttributes a{};
        if (!below || !XGetWindowAttributes(m_c.dpy, children[i], &a) || a.map_state != IsViewable ||
            a.c_class != InputOutput ||
            !QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width).contains(px, py))
            continue;
        at = at_point(m_c, children[i], px, py);
        if (at.kind != AtPoint::Through) {
            out = at.window;
            break;
        }
    }
    XFree(children);
    return out;
}

std::vector<rules::WindowRecord> X11Windows::unframed_over(std::uint64_t window) {
    std::vector<rules::WindowRecord> out;
    if (!window || !m_c.open())
        return out;
    std::lock_guard lock(m_c.mutex);
    // The child of the root that holds the window: its frame, where a window manager framed it.
    Window top = Window(window);
    for (int depth = 0; depth < 16; ++depth) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(m_c.dpy, top, &r, &parent, &children, &n))
            return out;
        if (children)
            XFree(children);
        if (!parent || parent == r)
            break;
        top = parent;
    }
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(m_c.dpy, m_c.root, &r, &parent, &children, &n) || !children)
        return out;
    // A frame a window manager keeps unframed itself holds the program's window it framed, which
    // window_list has.
    const Atom wm_state = m_c.atom("WM_STATE");
    bool above = false;
    for (unsigned int i = 0; i < n; ++i) { // the root's children come bottom to top
        if (children[i] == top) {
            above = true;
            continue;
        }
        XWindowAttributes a{};
        if (!above || !XGetWindowAttributes(m_c.dpy, children[i], &a) || a.map_state != IsViewable ||
            a.c_class != InputOutput || !a.override_redirect || a.width <= 1 || a.height <= 1 ||
            marked_inside(m_c, children[i], wm_state))
            continue;
        rules::WindowRecord rec;
        rec.x = a.x;
        rec.y = a.y;
        rec.width = a.width + 2 * a.border_width;
        rec.height = a.height + 2 * a.border_width;
        rec.number = children[i];
        rec.layer = 1;
        out.insert(out.begin(), rec);
    }
    XFree(children);
    return out;
}

} // namespace velmora::platform::x11
