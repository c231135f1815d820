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

QSize SearchPopup::saved_size() const { return placement::saved_size(settings->get(QStringLiteral("popup_size"))); }

QPoint SearchPopup::home_position() const {
    QList<QRect> areas;
    for (QScreen *s : QGuiApplication::screens())
        areas << s->availableGeometry();
    QScreen *under = QGuiApplication::screenAt(QCursor::pos());
    if (!under)
        under = QGuiApplication::primaryScreen();
    const QRect pointerArea = under ? under->availableGeometry() : QRect(0, 0, 1280, 800);
    return placement::home_position(size(), placement::stored_pair(settings->get(QStringLiteral("popup_pos"))), areas,
                                    pointerArea);
}

void SearchPopup::reset_position() {
    settings->set(QStringLiteral("popup_pos"), nullptr);
    if (isVisible())
        move(home_position());
}

void SearchPopup::mousePressEvent(QMouseEvent *event) {
    if (auto_loading) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && windowHandle()) {
        const QPoint p = event->position().toPoint();
        const Qt::Edges edges = placement::press_edges(p, size());
        if (edges) {
            windowHandle()->startSystemResize(edges);
        } else {
            _user_moving = true;
            windowHandle()->startSystemMove();
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SearchPopup::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (isVisible() && !dragging && !auto_loading && !_placing)
        _save_size_timer->start();
}

void SearchPopup::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    if (_user_moving && !dragging && !_placing && placement::storable_x(x()))
        _save_pos_timer->start();
}

void SearchPopup::_save_geometry() {
    settings->set(QStringLiteral("popup_size"), jsonvalue::Array{width(), height()});
    if (placement::storable_x(x()))
        settings->set(QStringLiteral("popup_pos"), jsonvalue::Array{x(), y()});
}

void SearchPopup::_save_pos() {
    _user_moving = false;
    settings->set(QStringLiteral("popup_pos"), jsonvalue::Array{x(), y()});
    qCInfo(lcUi, "search window moved to [%d, %d]", x(), y());
}

} // namespace velmora::ui
