// The frameless window's own moving and resizing, and the size and place it keeps between
// openings.
#include "ui/searchpopup.h"

#include "core/settings.h"
#include "ui/placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

Q_DECLARE_LOGGING_CATEGORY(lcUi)

namespace velmora::ui {

QSize SearchPopup::saved_size() const { return placement::saved_size(m_settings->get(QStringLiteral("popup_size"))); }

QPoint SearchPopup::home_position() const {
    QList<QRect> areas;
    for (QScreen *s : QGuiApplication::screens())
        areas << s->availableGeometry();
    QScreen *under = QGuiApplication::screenAt(QCursor::pos());
    if (!under)
        under = QGuiApplication::primaryScreen();
    const QRect pointer_area = under ? under->availableGeometry() : QRect(0, 0, 1280, 800);
    return placement::home_position(size(), placement::stored_pair(m_settings->get(QStringLiteral("popup_pos"))), areas,
                                    pointer_area);
}

void SearchPopup::reset_position() {
    m_settings->set(QStringLiteral("popup_pos"), nullptr);
    if (isVisible())
        move(home_position());
}

// ---- the deck loader's moves

QPoint SearchPopup::window_pos() const { return pos(); }

bool SearchPopup::covers(QPoint global) const { return frameGeometry().contains(global); }

void SearchPopup::step_aside() { hide(); }

void SearchPopup::come_back(QPoint where) {
    move(where);
    show();
    move(where);
}

void SearchPopup::set_auto_loading(bool on) { m_auto_loading = on; }

void SearchPopup::set_dragging(bool on) { m_dragging = on; }

QPoint SearchPopup::drag_start() const { return platform::drag_source(this); }

QObject *SearchPopup::drag_owner() { return this; }

// The window moves and resizes itself under the pointer: a move or resize handed to the window
// manager takes the pointer and the keyboard from the window, which then counts as left for
// another application and hides unless it is pinned.
void SearchPopup::mousePressEvent(QMouseEvent *event) {
    if (m_auto_loading) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const Qt::Edges edges = placement::press_edges(event->position().toPoint(), size());
        m_frame_drag = FrameDrag{edges, event->globalPosition().toPoint(), geometry()};
        if (!edges)
            m_user_moving = true;
        // The pointer's moves come here until it lets go, also from over a label that takes
        // them for its text (the now-playing line).
        grabMouse();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SearchPopup::mouseMoveEvent(QMouseEvent *event) {
    if (!m_frame_drag || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QRect to = placement::dragged(m_frame_drag->start, m_frame_drag->edges,
                                        event->globalPosition().toPoint() - m_frame_drag->from, minimumSize());
    if (m_frame_drag->edges)
        setGeometry(to);
    else
        move(to.topLeft());
    event->accept();
}

void SearchPopup::mouseReleaseEvent(QMouseEvent *event) {
    if (m_frame_drag && event->button() == Qt::LeftButton) {
        m_frame_drag.reset();
        releaseMouse();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SearchPopup::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (isVisible() && !m_dragging && !m_auto_loading && !m_placing)
        m_save_size_timer->start();
}

void SearchPopup::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    if (m_user_moving && !m_dragging && !m_placing)
        m_save_pos_timer->start();
}

void SearchPopup::save_geometry() {
    m_settings->set(QStringLiteral("popup_size"), core::jsonvalue::Array{width(), height()});
    m_settings->set(QStringLiteral("popup_pos"), core::jsonvalue::Array{x(), y()});
}

void SearchPopup::save_pos() {
    m_user_moving = false;
    m_settings->set(QStringLiteral("popup_pos"), core::jsonvalue::Array{x(), y()});
    qCInfo(lcUi, "search window moved to [%d, %d]", x(), y());
}

} // namespace velmora::ui
