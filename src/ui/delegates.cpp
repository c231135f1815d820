/*
 * Paints two kinds of cells of a result list on top of Qt's standard item drawing. The song side
 * only adjusts the style option and lets the base class paint. The key side draws the row's
 * ordinary background first and its own tag over it, falling back to plain painting when a key has
 * no colours.
 */
#include "ui/delegates.h"

#include "kit/bidi.h"
#include "text/keys.h"
#include "ui/helpers.h"
#include "ui/style.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace velmora::ui {

// Direction and alignment are set separately: right-to-left orders the text's runs, while
// AlignAbsolute stops Qt from mirroring AlignLeft to the right edge for those rows.
void SongDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (_mostly_hebrew(option->text))
        option->direction = Qt::RightToLeft;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter;
}

// A cell 60 wide leaves 56 after the left inset. A text advance of 24 gives a tag 40 wide; an
// advance of 120 is capped at 54.
QRectF KeyDelegate::tag_rect(const QRect &cell, double text_advance) {
    QRectF r = QRectF(cell).adjusted(4, 5, 0, -5);
    r.setWidth(std::min(text_advance + 16, r.width() - 2));
    return r;
}

void KeyDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QString key = index.data(Qt::DisplayRole).toString();
    const auto colours = key.isEmpty() ? std::nullopt : text::keys::key_soft(key);
    if (!colours) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // With the text cleared, the style still draws background and selection, but not the key a
    // second time under the tag.
    opt.text.clear();
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    QFont bold = opt.font;
    bold.setBold(true);
    const QRectF tag = tag_rect(opt.rect, QFontMetricsF(bold).horizontalAdvance(key));
    const int match = index.data(KEY_MATCH_ROLE).toInt();
    const auto [bg, fg] = *colours;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(bg.r, bg.g, bg.b));
    painter->drawRoundedRect(tag, 6, 6);
    // Zero means no frame; 2 gets thicker lines than other values. The wide translucent stroke
    // goes first, so it shows as a halo around the opaque one.
    if (match != 0) {
        const QRectF frame = tag.adjusted(-2, -2, 2, 2);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(255, 255, 255, 70), match == 2 ? 7.0 : 5.0));
        painter->drawRoundedRect(frame, 7, 7);
        painter->setPen(QPen(QColor(255, 255, 255), match == 2 ? 3.5 : 2.0));
        painter->drawRoundedRect(frame, 7, 7);
    }
    painter->setFont(bold);
    painter->setPen(QColor(fg.r, fg.g, fg.b));
    // A left-to-right run whatever the list's direction: in a right-to-left list "F#" was drawn "#F".
    painter->drawText(tag, Qt::AlignCenter, kit::ltr(key));
    painter->restore();
}

} // namespace velmora::ui
