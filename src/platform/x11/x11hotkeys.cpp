#include "platform/x11/x11hotkeys.h"

#include "platform/log.h"
#include "platform/rules.h"
#include "text/hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <map>

namespace velmora::platform::x11 {

namespace {

// Lock keys that must not stop a shortcut: Caps Lock and Num Lock (Mod2 on common layouts).
constexpr std::uint16_t K_IGNORED[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t K_RELEVANT = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

struct Grab {
    xcb_keycode_t key = 0;
    std::uint16_t mods = 0;
    std::uint32_t id = 0;
};

class Backend : public Shortcuts, public QAbstractNativeEventFilter {
public:
    Backend(xcb_connection_t *conn, Display *dpy) : m_conn(conn), m_dpy(dpy) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        qGuiApp->installNativeEventFilter(this);
    }

    std::optional<std::uintptr_t> grab(const QString &spec, std::uint32_t id) override {
        const text::hotkeys::Shortcut p = text::hotkeys::parse(spec);
        std::uint16_t mods = 0;
        for (const QString &m : p.mods) {
            if (m == QLatin1String("ctrl"))
                mods |= XCB_MOD_MASK_CONTROL;
            else if (m == QLatin1String("alt"))
                mods |= XCB_MOD_MASK_1;
            else if (m == QLatin1String("shift"))
                mods |= XCB_MOD_MASK_SHIFT;
            else if (m == QLatin1String("cmd"))
                mods |= XCB_MOD_MASK_4;
        }
        const auto sym = rules::shortcut_key_sym(p.key);
        const xcb_keycode_t key = sym ? XKeysymToKeycode(m_dpy, *sym) : 0;
        if (!key) {
            qCCritical(lcLayer, "hotkey %s: no such key on this keyboard", qUtf8Printable(spec));
            return std::nullopt;
        }
        for (std::size_t i = 0; i < std::size(K_IGNORED); ++i) {
            const auto cookie = xcb_grab_key_checked(m_conn, 1, m_root, mods | K_IGNORED[i], key, XCB_GRAB_MODE_ASYNC,
                                                     XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *err = xcb_request_check(m_conn, cookie)) {
                // Another program holds the combination (BadAccess): take back what we got.
                qCCritical(lcLayer, "hotkey %s refused: X error %d", qUtf8Printable(spec), int(err->error_code));
                free(err);
                for (std::size_t j = 0; j < i; ++j)
                    xcb_ungrab_key(m_conn, key, m_root, mods | K_IGNORED[j]);
                xcb_flush(m_conn);
                return std::nullopt;
            }
        }
        const std::uintptr_t handle = m_next++;
        m_grabs[handle] = {key, mods, id};
        return handle;
    }

    void ungrab(std::uintptr_t handle) override {
        auto it = m_grabs.find(handle);
        if (it == m_grabs.end())
            return;
        for (std::uint16_t extra : K_IGNORED)
            xcb_ungrab_key(m_conn, it->second.key, m_root, it->second.mods | extra);
        xcb_flush(m_conn);
        m_grabs.erase(it);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t" || !message)
            return false;
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        auto *press = reinterpret_cast<xcb_key_press_event_t *>(ev);
        const std::uint16_t mods = press->state & K_RELEVANT;
        for (const auto &[handle, g] : m_grabs)
            if (g.key == press->detail && g.mods == mods)
                return deliver_hotkey_press(HOTKEY_SIGNATURE, g.id);
        return false;
    }

private:
    xcb_connection_t *m_conn;
    Display *m_dpy;
    xcb_window_t m_root = 0;
    std::map<std::uintptr_t, Grab> m_grabs;
    std::uintptr_t m_next = 1;
};

} // namespace

Shortcuts *hotkey_backend() {
    static Backend *backend = []() -> Backend * {
        if (!qGuiApp)
            return nullptr;
        auto *x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x || !x->connection() || !x->display())
            return nullptr;
        return new Backend(x->connection(), x->display());
    }();
    return backend;
}

} // namespace velmora::platform::x11
