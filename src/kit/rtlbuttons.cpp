/*
 * Paints push buttons and check boxes in the widget's layout direction. Each paintEvent() fills a
 * style option from the widget's current state and passes it to one shared helper.
 */
#include "kit/rtlbuttons.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace velmora::kit {

namespace {

void paint_in_own_direction(QWidget *w, QStyle::ControlElement element, const QStyleOptionButton &option) {
    QStylePainter p(w);
    // Must come before drawControl(), which draws the label with the painter's direction.
    p.setLayoutDirection(w->layoutDirection());
    p.drawControl(element, option);
}

} // namespace

void RtlPushButton::paintEvent(QPaintEvent *) {
    QStyleOptionButton option;
    initStyleOption(&option);
    paint_in_own_direction(this, QStyle::CE_PushButton, option);
}

void RtlCheckBox::paintEvent(QPaintEvent *) {
    QStyleOptionButton option;
    initStyleOption(&option);
    paint_in_own_direction(this, QStyle::CE_CheckBox, option);
}

} // namespace velmora::kit
