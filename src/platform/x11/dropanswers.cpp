// The answers of drop targets on X11: each XdndStatus message a window sends to a drag of this
// program, read by a native event filter on Qt's own connection before Qt's drag handles it.
#include "platform/x11/x11layer.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace velmora::platform::x11 {

namespace {

class StatusWatch : public DropAnswers, public QAbstractNativeEventFilter {
public:
    explicit StatusWatch(xcb_connection_t *conn) {
        const char *name = "XdndStatus";
        if (xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
                conn, xcb_intern_atom(conn, 0, std::uint16_t(std::strlen(name)), name), nullptr)) {
            m_status = r->atom;
            std::free(r);
        }
        qGuiApp->installNativeEventFilter(this);
    }

    DropAnswer newest() override {
        std::lock_guard lock(m_mutex);
        return m_newest;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t" || !message || !m_status)
            return false;
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *cm = reinterpret_cast<const xcb_client_message_event_t *>(ev);
        if (cm->type != m_status || cm->format != 32)
            return false;
        // data32: [0] the answering window, [1] bit 0 it takes the drop, bit 1 it wants to be told
        // every place (no rectangle holds), [2] x << 16 | y and [3] width << 16 | height of the
        // rectangle the answer holds for, in root coordinates.
        const std::uint32_t *d = cm->data.data32;
        DropAnswer a;
        a.takes = (d[1] & 1) != 0;
        const int w = int(d[3] >> 16), h = int(d[3] & 0xffff);
        if ((d[1] & 2) == 0 && w > 0 && h > 0) {
            const int x = std::int16_t(d[2] >> 16), y = std::int16_t(d[2] & 0xffff);
            a.holds_for = Rect{x, y, x + w, y + h};
        }
        std::lock_guard lock(m_mutex);
        a.number = m_newest.number + 1;
        m_newest = a;
        return false; // Qt's drag handles it as well
    }

private:
    xcb_atom_t m_status = XCB_ATOM_NONE;
    std::mutex m_mutex;
    DropAnswer m_newest;
};

} // namespace

DropAnswers *drop_answer_watch() {
    static StatusWatch *watch = []() -> StatusWatch * {
        if (!qGuiApp)
            return nullptr;
        auto *x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x || !x->connection())
            return nullptr;
        return new StatusWatch(x->connection());
    }();
    return watch;
}

} // namespace velmora::platform::x11
