// The X11 layer's captures: a window's own pixels through the X Composite extension, the screen
// through XGetImage of the root window.
//
// A window's own pixels: the window is redirected (automatic redirection: the server still shows
// it on the screen as before) and the pixmap that then holds its contents is read. That pixmap
// holds the whole window wherever it lies, partly off the screen, across two monitors, under
// other windows (this program's search window and notices among them), and without the window
// manager's frame. The parts that no screen showed and that other windows covered were never
// drawn before the redirection: the server asks the program to draw them (an expose), and the
// first picture waits until it has (the Damage extension reports what it drew, at most
// REPAINT_WAIT_MS). The DJ program's window stays redirected from its first capture until it
// closes or another window becomes the one captured, so later pictures need no wait; a move, a
// resize or an unmap and map keep the redirection (the server draws the window's new parts into
// the pixmap as the program paints them).
//
// Pictures come in the pixel layout of the drawable's visual: 16 bits a pixel on a screen of depth
// 16 (five, six and five bits of red, green and blue), 32 bits at depth 24 and in a 32-bit ARGB
// window (its alpha left out: the picture is of what the window paints). They are read through
// the visual's masks into 8 bits a colour.

#include "platform/log.h"
#include "platform/x11/connection.h"

#include <QRegion>

#include <poll.h>

#include <QSysInfo>

#include <bit>
#include <chrono>

namespace velmora::platform::x11 {

namespace {

// How long the first picture of a window waits for the program to draw its hidden parts.
constexpr int REPAINT_WAIT_MS = 1500;

// The window's top-level ancestor: the child of the root that holds it (the window manager's
// frame, or the window itself); 0 when the window is gone.
Window top_level(Display *dpy, Window w, Window root) {
    for (int depth = 0; w && depth < 64; ++depth) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, w, &r, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

// One colour of a pixel, widened to 8 bits as the screen shows it (a 5-bit 31 is 255).
struct Channel {
    unsigned long mask = 0;
    int shift = 0, bits = 0;
    explicit Channel(unsigned long m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
    unsigned int of(std::uint32_t pixel) const {
        const unsigned int v = unsigned((pixel & mask) >> shift);
        if (bits == 0)
            return 0;
        if (bits >= 8)
            return v >> (bits - 8);
        // The bits repeated downwards: full intensity stays full.
        unsigned int out = 0;
        for (int have = 0; have < 8; have += bits)
            out |= have + bits <= 8 ? v << (8 - have - bits) : v >> (have + bits - 8);
        return out;
    }
};

// The picture of part of a drawable whose pixels follow `visual` (the window's own, or the root's
// for the screen); null when the server gives none. Throws when the visual is not one of true
// colours, or its pixels are not 16, 24 or 32 bits.
QImage picture(Display *dpy, Drawable d, const Visual *visual, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0)
        return {};
    if (!visual || (visual->c_class != TrueColor && visual->c_class != DirectColor))
        throw PlatformError("the display's pixels are not true colours");
    XImage *img = XGetImage(dpy, d, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    XSync(dpy, False);
    if (!img)
        return {};
    struct Destroy {
        XImage *img;
        ~Destroy() { XDestroyImage(img); }
    } destroy{img};
    const auto *data = reinterpret_cast<const unsigned char *>(img->data);
    const int bpp = img->bits_per_pixel;
    const bool little = img->byte_order == LSBFirst;
    // The layout this program's pictures have: one read of the rows as they are.
    if (bpp == 32 && little == (QSysInfo::ByteOrder == QSysInfo::LittleEndian) && visual->red_mask == 0xff0000 &&
        visual->green_mask == 0xff00 && visual->blue_mask == 0xff)
        return rules::image_from_pixels(data, img->width, img->height, img->bytes_per_line);
    if (bpp != 16 && bpp != 24 && bpp != 32)
        throw PlatformError("the display's pixels are not 16, 24 or 32 bits");
    const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
    QImage out(img->width, img->height, QImage::Format_RGB32);
    const int bytes = bpp / 8;
    for (int row = 0; row < img->height; ++row) {
        const unsigned char *p = data + std::ptrdiff_t(row) * img->bytes_per_line;
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(row));
        for (int col = 0; col < img->width; ++col, p += bytes) {
            std::uint32_t v = 0;
            for (int k = 0; k < bytes; ++k)
                v |= std::uint32_t(p[little ? k : bytes - 1 - k]) << (8 * k);
            line[col] = qRgb(int(red.of(v)), int(green.of(v)), int(blue.of(v)));
        }
    }
    return out;
}

} // namespace

bool X11Capture::preflight() {
    if (!m_c.open())
        return false;
    std::lock_guard lock(m_c.mutex);
    return !picture(m_c.dpy, m_c.root, DefaultVisual(m_c.dpy, DefaultScreen(m_c.dpy)), 0, 0, 1, 1).isNull();
}

bool X11Capture::window_capture_first() const { return m_c.open() && m_c.composite; }

QRegion X11Capture::hidden_parts(unsigned long window, const QRect &bounds) {
    // What the screen showed of the window: the part inside the root window, less the windows
    // stacked above its top-level ancestor.
    const QRect screen(0, 0, DisplayWidth(m_c.dpy, DefaultScreen(m_c.dpy)),
                       DisplayHeight(m_c.dpy, DefaultScreen(m_c.dpy)));
    QRegion hidden = QRegion(bounds).subtracted(QRegion(bounds.intersected(screen)));
    const Window top = top_level(m_c.dpy, Window(window), m_c.root);
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!top || !XQueryTree(m_c.dpy, m_c.root, &r, &parent, &children, &n) || !children)
        return hidden;
    bool above = false; // the root's children come bottom to top
    for (unsigned int i = 0; i < n; ++i) {
        if (children[i] == top) {
            above = true;
            continue;
        }
        XWindowAttributes a{};
        if (!above || !XGetWindowAttributes(m_c.dpy, children[i], &a) || a.map_state != IsViewable ||
            a.c_class != InputOutput)
            continue;
        const int b = a.border_width;
        hidden += QRect(a.x, a.y, a.width + 2 * b, a.height + 2 * b).intersected(bounds);
    }
    XFree(children);
    return hidden;
}

void X11Capture::redirect(unsigned long window, const QRect &bounds) {
    if (m_redirected != 0) {
        XCompositeUnredirectWindow(m_c.dpy, Window(m_redirected), CompositeRedirectAutomatic);
        XSelectInput(m_c.dpy, Window(m_redirected), NoEventMask);
    }
    const QRegion hidden = hidden_parts(window, bounds);
    // Damage is asked for before the redirection, so that nothing the program draws after it is missed.
    const Damage damage = m_c.damage_event >= 0 && !hidden.isEmpty()
                              ? XDamageCreate(m_c.dpy, Window(window), XDamageReportRawRectangles)
                              : Damage(0);
    // Its end is watched: the next window given the same number (a program started again) is
    // another one, not redirected.
    XSelectInput(m_c.dpy, Window(window), StructureNotifyMask);
    XCompositeRedirectWindow(m_c.dpy, Window(window), CompositeRedirectAutomatic);
    XSync(m_c.dpy, False);
    m_redirected = window;
    if (!damage)
        return;
    // The parts to be drawn, in the window's own coordinates.
    QRegion missing = hidden.translated(-bounds.topLeft());
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(REPAINT_WAIT_MS);
    while (!missing.isEmpty() && Clock::now() < end) {
        while (!missing.isEmpty() && XPending(m_c.dpy) > 0) {
            XEvent e;
            XNextEvent(m_c.dpy, &e);
            if (e.type == DestroyNotify && e.xdestroywindow.window == Window(m_redirected))
                m_redirected = 0;
            if (e.type == m_c.damage_event + XDamageNotify) {
                const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(e);
                if (d.damage == damage)
                    missing -= QRect(d.area.x, d.area.y, d.area.width, d.area.height);
            }
        }
        if (missing.isEmpty())
            break;
        pollfd pfd{ConnectionNumber(m_c.dpy), POLLIN, 0};
        ::poll(&pfd, 1, 10);
    }
    XDamageDestroy(m_c.dpy, damage);
    XSync(m_c.dpy, False);
    if (!missing.isEmpty())
        qCInfo(lcLayer, "the DJ program did not draw the hidden parts of its window within %d ms", REPAINT_WAIT_MS);
}

QImage X11Capture::window_image(std::uint64_t window, const Rect &rect) {
    if (!m_c.open())
        return {};
    std::lock_guard lock(m_c.mutex);
    // Without the window's own pixmap a picture of the window shows whatever lies over it: none,
    // so that the caller takes the screen's and knows it.
    if (!m_c.composite)
        return {};
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m_c.dpy, Window(window), &a) || a.map_state != IsViewable)
        return {};
    // The events that came meanwhile: the end of the window redirected.
    while (XPending(m_c.dpy) > 0) {
        XEvent e;
        XNextEvent(m_c.dpy, &e);
        if (e.type == DestroyNotify && e.xdestroywindow.window == Window(m_redirected))
            m_redirected = 0;
    }
    const auto b = m_c.bounds(Window(window));
    if (!b)
        return {};
    // The part of rect that lies on the window, in the window's own coordinates.
    const QRect want = QRect(rect.left, rect.top, rect.width(), rect.height()).intersected(*b);
    if (want.isEmpty())
        return {};
    if (m_redirected != window)
        redirect(window, *b);
    const Pixmap pixmap = XCompositeNameWindowPixmap(m_c.dpy, Window(window));
    struct Free {
        Display *dpy;
        Pixmap p;
        ~Free() { XFreePixmap(dpy, p); }
    } free{m_c.dpy, pixmap};
    // The pixmap holds the window's border around its inside.
    return picture(m_c.dpy, pixmap, a.visual, want.x() - b->x() + a.border_width, want.y() - b->y() + a.border_width,
                   want.width(), want.height());
}

void X11Capture::note(const void *event) {
    const auto &e = *static_cast<const XEvent *>(event);
    if (e.type == DestroyNotify && e.xdestroywindow.window == Window(m_redirected))
        m_redirected = 0;
}

namespace {

// How long the drawing must have stopped before the parts count as drawn: a window that paints
// its ground first and its contents after has not finished with the ground.
constexpr int SETTLE_MS = 30;

class RootRedraw : public Redraw {
public:
    RootRedraw(Connection &c, X11Capture &capture) : m_c(c), m_capture(capture) {
        std::lock_guard lock(m_c.mutex);
        m_damage = XDamageCreate(m_c.dpy, m_c.root, XDamageReportRawRectangles);
        XSync(m_c.dpy, False);
    }
    ~RootRedraw() override {
        std::lock_guard lock(m_c.mutex);
        XDamageDestroy(m_c.dpy, m_damage);
        XSync(m_c.dpy, False);
    }
    RootRedraw(const RootRedraw &) = delete;
    RootRedraw &operator=(const RootRedraw &) = delete;

    bool wait(const std::vector<Rect> &parts, int ms) override {
        using Clock = std::chrono::steady_clock;
        QRegion missing;
        for (const Rect &r : parts)
            missing += QRect(r.left, r.top, r.width(), r.height());
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        auto last = Clock::now();
        while (Clock::now() < end) {
            {
                std::lock_guard lock(m_c.mutex);
                while (XPending(m_c.dpy) > 0) {
                    XEvent e;
                    XNextEvent(m_c.dpy, &e);
                    m_capture.note(&e);
                    if (e.type != m_c.damage_event + XDamageNotify)
                        continue;
                    const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(e);
                    if (d.damage != m_damage)
                        continue;
                    missing -= QRect(d.area.x, d.area.y, d.area.width, d.area.height);
                    last = Clock::now();
                }
            }
            if (missing.isEmpty() && Clock::now() - last >= std::chrono::milliseconds(SETTLE_MS))
                return true;
            pollfd pfd{ConnectionNumber(m_c.dpy), POLLIN, 0};
            ::poll(&pfd, 1, 5);
        }
        return missing.isEmpty();
    }

private:
    Connection &m_c;
    X11Capture &m_capture;
    Damage m_damage = 0;
};

} // namespace

std::unique_ptr<Redraw> X11Capture::watch_redraw() {
    if (!m_c.open() || m_c.damage_event < 0)
        return nullptr;
    return std::make_unique<RootRedraw>(m_c, *this);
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
    return picture(m_c.dpy, m_c.root, DefaultVisual(m_c.dpy, DefaultScreen(m_c.dpy)), want.x(), want.y(), want.width(),
                   want.height());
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
