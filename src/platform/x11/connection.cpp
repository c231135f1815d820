// The X11 layer: its connection to the display and the roles it hands out.
#include "platform/qtfiles.h"
#include "platform/x11/x11hotkeys.h"

#include <QGuiApplication>

#include "platform/x11/connection.h"

namespace velmora::platform::x11 {

namespace {

// An error of a request on our own connection (a window that has just gone, a part of a
// window off the screen) only makes that request give nothing; it must not end the process.
int ignore_error(Display *, XErrorEvent *) { return 0; }

} // namespace

bool Connection::open() {
    std::lock_guard lock(mutex);
    if (dpy)
        return true;
    // The layer may be chosen before the application object exists (the single-instance test
    // runs first); the display is looked for once Qt knows which platform it runs on.
    if (m_gave_up || !qGuiApp)
        return false;
    m_gave_up = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    XSetErrorHandler(ignore_error);
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    dpy = d;
    root = DefaultRootWindow(d);
    int event = 0, error = 0, major = 0, minor = 0;
    composite = XCompositeQueryExtension(d, &event, &error) && XCompositeQueryVersion(d, &major, &minor) &&
                (major > 0 || minor >= 2);
    if (XDamageQueryExtension(d, &event, &error))
        damage_event = event;
    m_gave_up = false;
    return true;
}

Connection::~Connection() {
    if (dpy)
        XCloseDisplay(dpy);
}

X11Layer::X11Layer()
    : m_connection(std::make_unique<Connection>()), m_windows(*m_connection), m_input(*m_connection),
      m_capture(*m_connection), m_files(std::make_unique<QtClipboardFiles>()) {}

X11Layer::~X11Layer() = default;

ClipboardFiles *X11Layer::clipboard_files() { return m_files.get(); }

Shortcuts *X11Layer::shortcuts() { return hotkey_backend(); }

} // namespace velmora::platform::x11

namespace velmora::platform {

std::unique_ptr<Layer> make_system_layer() { return std::make_unique<x11::X11Layer>(); }

} // namespace velmora::platform
