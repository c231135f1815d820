// The place a drag of this program tells the windows under the pointer, kept where the pointer
// is on every monitor.
//
// Qt's drag on X11 turns the pointer's place (logical units, read through the screen the
// pointer is on) back into the display's pixels through the screen of its drag picture, which
// it puts on the first screen of the desktop. Where the monitors map alike (one monitor, or no
// interface scale) that changes nothing; on a scaled desktop of two monitors the places on
// the others come out shifted, by as much as the monitor to the left is wide at a scale of 2:
// the drag then tells the DJ program of a place beside the pointer (another deck, or off its
// window), or of none of its windows at all. The filter below hands the drag each move of the
// pointer (and its release) at the logical place that its own reading turns into the pointer's
// true pixels.
#include "platform/x11/x11layer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace velmora::platform::x11 {

namespace {

// The screen through which the drag reads places: its picture's window's (Qt makes one for
// every drag, shown or not).
QScreen *drag_picture_screen() {
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (qstrcmp(w->metaObject()->className(), "QShapedPixmapWindow") == 0)
            return w->screen();
    return nullptr;
}

class DragPointer : public QObject {
public:
    DragPointer() {
        // The drag's own filter is put on the application when the drag starts, and the filter
        // put on last is asked first: this one goes on from inside the drag's loop, before the
        // pointer has moved (the mouse script waits for the drag to start, then a while more).
        QTimer::singleShot(0, this, [this] { qApp->installEventFilter(this); });
    }

    bool eventFilter(QObject *target, QEvent *e) override {
        if (m_sending || (e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonRelease) ||
            !target->isWindowType())
            return false;
        const auto *m = static_cast<const QMouseEvent *>(e);
        const QPointF place = m->globalPosition();
        QScreen *on = QGuiApplication::screenAt(place.toPoint());
        QScreen *through = drag_picture_screen();
        if (!on || !through || on == through)
            return false;
        const QPointF pixels =
            rules::device_point(place, QRectF(on->geometry()), on->devicePixelRatio()); // where the pointer is
        const QPointF told = rules::logical_point(pixels, QRectF(through->geometry()), through->devicePixelRatio());
        if (told == place)
            return false;
        QMouseEvent moved(e->type(), m->position(), m->scenePosition(), told, m->button(), m->buttons(), m->modifiers(),
                          m->pointingDevice());
        m_sending = true;
        QCoreApplication::sendEvent(target, &moved);
        m_sending = false;
        return true;
    }

private:
    bool m_sending = false;
};

} // namespace

std::unique_ptr<QObject> drag_pointer_mend() {
    if (!qGuiApp || QGuiApplication::screens().size() < 2)
        return nullptr;
    return std::make_unique<DragPointer>();
}

} // namespace velmora::platform::x11
