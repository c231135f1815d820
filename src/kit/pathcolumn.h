#pragma once
// A column of paths in a list or tree: each path drawn as path_text draws it (left to right from
// its root), and one too long for its cell shortened in the middle, in reading order, so that its
// last folder stays whole ("/home/dj/…/Sets/חתונות") rather than being cut at its end.
#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>

namespace velmora::kit {

// The path as path_text marks it, within `width` pixels of `metrics`: whole when it fits, else
// names from its middle give way to one "…" standing as a name of its own, the names nearest the
// last folder and the root kept first; the last folder is cut at its own end only when nothing
// else is left to give way.
QString path_text_within(const QString &path, const QFontMetrics &metrics, int width);

// Draws the path an item holds under PATH_ROLE (plain, without marks) as path_text_within does
// for the cell's width; an item without one is drawn as usual.
class PathDelegate : public QStyledItemDelegate {
public:
    static constexpr int PATH_ROLE = Qt::UserRole + 41;
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace velmora::kit
