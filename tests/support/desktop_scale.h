#pragma once
// The desktop's interface scale set for one test, one of the ways Linux programs take it: Xft.dpi
// in the display's resource database, GDK_SCALE or QT_SCALE_FACTOR in the environment. Everything
// is put back when it goes. Header only, for the display tests (they link Xlib); include it after
// every other header, as Xlib's macros clash with Qt's names.
#include <QByteArray>
#include <QtGlobal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

namespace velmora::test {

class DesktopScale {
public:
    enum class Way { XftDpi, GdkScale, QtScaleFactor };

    DesktopScale(Way way, double scale) {
        m_qt = saved("QT_SCALE_FACTOR");
        m_gdk = saved("GDK_SCALE");
        qunsetenv("QT_SCALE_FACTOR");
        qunsetenv("GDK_SCALE");
        m_dpy = XOpenDisplay(nullptr);
        if (m_dpy)
            m_old = resources();
        switch (way) {
        case Way::XftDpi: set_resources(QByteArray("Xft.dpi:\t") + QByteArray::number(96 * scale) + '\n'); break;
        case Way::GdkScale: qputenv("GDK_SCALE", QByteArray::number(scale)); break;
        case Way::QtScaleFactor: qputenv("QT_SCALE_FACTOR", QByteArray::number(scale)); break;
        }
    }
    ~DesktopScale() {
        restore("QT_SCALE_FACTOR", m_qt);
        restore("GDK_SCALE", m_gdk);
        if (!m_dpy)
            return;
        if (m_old)
            set_resources(*m_old);
        else
            XDeleteProperty(m_dpy, DefaultRootWindow(m_dpy), XInternAtom(m_dpy, "RESOURCE_MANAGER", False));
        XSync(m_dpy, False);
        XCloseDisplay(m_dpy);
    }
    DesktopScale(const DesktopScale &) = delete;
    DesktopScale &operator=(const DesktopScale &) = delete;

    static const char *name(Way way) {
        return way == Way::XftDpi ? "Xft.dpi" : way == Way::GdkScale ? "GDK_SCALE" : "QT_SCALE_FACTOR";
    }

private:
    static std::optional<QByteArray> saved(const char *name) {
        return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    static void restore(const char *name, const std::optional<QByteArray> &value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    std::optional<QByteArray> resources() const {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        std::optional<QByteArray> out;
        if (XGetWindowProperty(m_dpy, DefaultRootWindow(m_dpy), XInternAtom(m_dpy, "RESOURCE_MANAGER", False), 0,
                               1 << 20, False, XA_STRING, &actual, &format, &n, &after, &data) == Success &&
            data && format == 8)
            out = QByteArray(reinterpret_cast<const char *>(data), qsizetype(n));
        if (data)
            XFree(data);
        return out;
    }
    void set_resources(const QByteArray &text) {
        if (!m_dpy)
            return;
        XChangeProperty(m_dpy, DefaultRootWindow(m_dpy), XInternAtom(m_dpy, "RESOURCE_MANAGER", False), XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(text.constData()), int(text.size()));
        XSync(m_dpy, False);
    }

    Display *m_dpy = nullptr;
    std::optional<QByteArray> m_old, m_qt, m_gdk;
};

} // namespace velmora::test
