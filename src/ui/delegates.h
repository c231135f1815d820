#pragma once
// Row delegates of the result list: the song column lays Hebrew names out right to left while
// keeping every name flush left; the key column draws the key as a tag in its softened colour,
// framed in white when it fits the song now.
#include <QStyledItemDelegate>

namespace velmora::ui {

class SongDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

class KeyDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The tag's rectangle inside a cell for a key text of the given advance in the bold font.
    static QRectF tag_rect(const QRect &cell, double text_advance);
};

} // namespace velmora::ui
