#pragma once
// The X11 layer's own connection to the display and the window-tree helpers its roles share.
// Only the layer's own files include this (it brings in Xlib).
#include "platform/x11/x11layer.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>

#include <QRect>

#include <mutex>

namespace velmora::platform::x11 {

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects to the display on first use; false without one. Every use holds `mutex`.
    bool open();
    std::recursive_mutex mutex;

    Display *dpy = nullptr;
    Window root = 0;
    // The X Composite extension at 0.2 or later (a window's own pixmap can be named), and the
    // Damage extension's first event (-1 without it); asked once, when the display is opened.
    bool composite = false;
    int damage_event = -1;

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

    // A text property (the resource database on the root window, RESOURCE_MANAGER), empty when
    // there is none.
    QByteArray text(Window w, const char *prop) const {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        QByteArray out;
        if (XGetWindowProperty(dpy, w, atom(prop), 0, 1 << 20, False, XA_STRING, &actual, &format, &n, &after, &data) ==
                Success &&
            data && format == 8)
            out = QByteArray(reinterpret_cast<const char *>(data), qsizetype(n));
        if (data)
            XFree(data);
        return out;
    }

    std::int64_t pid_of(Window w) const {
        const auto v = longs(w, "_NET_WM_PID", XA_CARDINAL);
        return v.empty() ? 0 : std::int64_t(v.front());
    }

    QString class_name(Window w) const {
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
        if (XGetWindowProperty(dpy, w, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &actual, &format, &n,
                               &after, &data) == Success &&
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

    bool has_window_manager() const { return !longs(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }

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
    Window client_for(Window w) const {
        for (int depth = 0; w && w != root && depth < 32; ++depth) {
            if (pid_of(w) > 0)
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

    void request_active(Window w) const {
        if (has_window_manager()) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 2; // asked for by the user's tool, past focus-stealing prevention
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        } else {
            XRaiseWindow(dpy, w);
            XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
        }
        XFlush(dpy);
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

private:
    bool m_gave_up = false;
};

} // namespace velmora::platform::x11
