// The X11 layer's captures: XGetImage of a window or of the root window.

#include "platform/x11/connection.h"

namespace velmora::platform::x11 {

bool X11Capture::preflight() {
    if (!m_c.open())
        return false;
    std::lock_guard lock(m_c.mutex);
    return !m_c.image(m_c.root, 0, 0, 1, 1).isNull();
}

QImage X11Capture::window_image(std::uint64_t window, const Rect &rect) {
    if (!m_c.open())
        return {};
    std::lock_guard lock(m_c.mutex);
    const auto b = m_c.bounds(Window(window));
    if (!b)
        return {};
    // The part of rect that lies on the window, in the window's own coordinates.
    const QRect want = QRect(rect.left, rect.top, rect.width(), rect.height()).intersected(*b);
    if (want.isEmpty())
        return {};
    return m_c.image(Window(window), want.x() - b->x(), want.y() - b->y(), want.width(), want.height());
}

QImage X11Capture::screen_image(const Rect &rect) {
    if (!m_c.open())
        return {};
    std::lock_guard lock(m_c.mutex);
    const QRect screen(0, 0, DisplayWidth(m_c.dpy, DefaultScreen(m_c.dpy)),
                       DisplayHeight(m_c.dpy, DefaultScreen(m_c.dpy)));
    const QRect want = QRect(rect.left, rect.top, rect.width(), rect.height()).intersected(screen);
    if (want.isEmpty())
        return {};
    return m_c.image(m_c.root, want.x(), want.y(), want.width(), want.height());
}

double X11Capture::ui_scale(const Rect &, double px_per_coord) {
    QByteArray resources;
    if (m_c.open()) {
        std::lock_guard lock(m_c.mutex);
        // Read afresh: the database may have changed since the connection was opened.
        resources = m_c.text(m_c.root, "RESOURCE_MANAGER");
    }
    return px_per_coord * rules::desktop_scale(resources, qgetenv("QT_SCALE_FACTOR"), qgetenv("GDK_SCALE"));
}

} // namespace velmora::platform::x11
