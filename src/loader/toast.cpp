#include "loader/toast.h"

#include "kit/palette.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::loader {

using kit::ACCENT;
using kit::BG;
using kit::BRIGHT;

QString overlay_style(const char *padding, int font_px) {
    return QStringLiteral("background:") + BG + QStringLiteral("; color:") + BRIGHT +
           QStringLiteral("; border:2px solid ") + ACCENT + QStringLiteral(";border-radius:12px; padding:") +
           QString::fromLatin1(padding) + QStringLiteral("; font-size:%1px;").arg(font_px);
}

void make_overlay(QWidget *w) {
    // Never a window the focus goes to, not even the window manager's choice when the window in
    // use closes: the focus would leave with the overlay a few seconds later, closing whatever
    // menu the DJ has opened meanwhile.
    w->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowTransparentForInput |
                      Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_MacAlwaysShowToolWindow);
}

void place_top_centre(QWidget *w) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect g = screen->availableGeometry();
    const int dx = g.width() - w->width();
    // Floor division: a toast wider than the area overhangs both sides alike.
    const int half = dx >= 0 ? dx / 2 : -((-dx + 1) / 2);
    w->move(g.x() + half, g.y() + 30);
}

Toast::Toast() : QWidget(nullptr) {
    make_overlay(this);
    label = new QLabel(this);
    label->setLayoutDirection(Qt::RightToLeft);
    label->setStyleSheet(overlay_style("12px 20px", 16));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(label);
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QWidget::hide);
}

void Toast::show_text(const QString &text, int ms) {
    label->setText(text);
    adjustSize();
    place_top_centre(this);
    show();
    raise();
    timer->start(ms);
}

} // namespace velmora::loader
