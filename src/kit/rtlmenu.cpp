#include "kit/rtlmenu.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace velmora::kit {

namespace {

constexpr QChar RLE(0x202B);
constexpr QChar PDF(0x202C);

class RtlMenuStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        if (element == CE_MenuItem && option->direction == Qt::RightToLeft) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
                QStyleOptionMenuItem copy(*item);
                copy.text = reading_order(item->text);
                // The base style aligns the label to the start of its paragraph as the painter
                // sees it: right to left, the label starts at the right, beside the check column.
                painter->save();
                painter->setLayoutDirection(Qt::RightToLeft);
                QProxyStyle::drawControl(element, &copy, painter, widget);
                painter->restore();
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// One style for every menu of the program, made on first use on the GUI thread.
QStyle *rtl_style() {
    static QPointer<RtlMenuStyle> style;
    if (!style)
        style = new RtlMenuStyle;
    return style;
}

} // namespace

QString reading_order(const QString &label) {
    if (label.isEmpty())
        return label;
    const qsizetype tab = label.indexOf(QLatin1Char('\t'));
    const QString text = tab < 0 ? label : label.left(tab);
    const QString rest = tab < 0 ? QString() : label.mid(tab);
    return RLE + text + PDF + rest;
}

void make_rtl(QMenu *menu) {
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->setStyle(rtl_style());
    for (QMenu *sub : menu->findChildren<QMenu *>()) {
        sub->setLayoutDirection(Qt::RightToLeft);
        sub->setStyle(rtl_style());
    }
}

} // namespace velmora::kit
