#include "kit/rtlmenu.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTextOption>
#include <gtest/gtest.h>

using namespace velmora::kit;

namespace {

// Paints text left-aligned in a paragraph of the given direction, the way a menu paints a label.
QImage paint(const QString &text, Qt::LayoutDirection direction) {
    QImage img(420, 28, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QTextOption o;
    o.setTextDirection(direction);
    o.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    o.setWrapMode(QTextOption::NoWrap);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, 420, 28), text, o);
    return img;
}

} // namespace

// A Hebrew label with a Latin word, painted in the menu's left-to-right paragraph, must look
// exactly as the label read right to left; without the embedding the Latin word jumps in front.
TEST(RtlMenu, LabelsPaintInReadingOrder) {
    const QString labels[] = {QStringLiteral("מיקום אוטומטי של הדקים ו-Preparation"),
                              QStringLiteral("הפוך כיוון (Shift+← = דק B)"),
                              QStringLiteral("פתח חיפוש   (Ctrl+Space או Tab)")};
    for (const QString &label : labels) {
        const QImage want = paint(label, Qt::RightToLeft);
        EXPECT_NE(paint(label, Qt::LeftToRight), want) << label.toStdString();
        EXPECT_EQ(paint(reading_order(label), Qt::LeftToRight), want) << label.toStdString();
    }
}

TEST(RtlMenu, ShortcutAfterTabStaysOutsideAndSubmenusFollow) {
    EXPECT_EQ(reading_order(QString()), QString());
    const QString shown = reading_order(QStringLiteral("פתח\tCtrl+F"));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\tCtrl+F")));
    EXPECT_EQ(shown.left(shown.indexOf(QLatin1Char('\t'))), reading_order(QStringLiteral("פתח")));

    QMenu menu;
    QMenu *sub = menu.addMenu(QStringLiteral("תת"));
    make_rtl(&menu);
    EXPECT_EQ(menu.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(sub->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(sub->style(), menu.style());
}
