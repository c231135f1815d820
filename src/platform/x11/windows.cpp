// The X11 layer's windows and focus: the EWMH client lists, the active window, the window tree.
#include <QWidget>
#include <QWindow>

#include "platform/x11/connection.h"

#include <algorithm>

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
