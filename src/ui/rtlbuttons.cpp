/*
 * Paints a push button and a check box through the style, giving the painter the widget's layout
 * direction so the text follows that instead of its own first letters.
 */
#include "ui/rtlbuttons.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace velmora::ui {

void RtlPushButton::paintEvent(QPaintEvent *) {
    QStylePainter p(this);
    p.setLayoutDirection(layoutDirection());
    QStyleOptionButton option;
    initStyleOption(&option);
    p.drawControl(QStyle::CE_PushButton, option);
}

void RtlCheckBox::paintEvent(QPaintEvent *) {
    QStylePainter p(this);
    p.setLayoutDirection(layoutDirection());
    QStyleOptionButton option;
    initStyleOption(&option);
    p.drawControl(QStyle::CE_CheckBox, option);
}

} // namespace velmora::ui
