#include "kit/pathcolumn.h"

#include "kit/bidi.h"

#include <QApplication>
#include <QStyle>

namespace velmora::kit {

namespace {

const QString ELLIPSIS = QStringLiteral("…");

QString joined(const QStringList &head, const QStringList &tail) {
    return path_text((head + QStringList{ELLIPSIS} + tail).join(u'/'));
}

} // namespace

QString path_text_within(const QString &path, const QFontMetrics &metrics, int width) {
    const QString whole = path_text(path);
    QStringList names = path.split(u'/');
    if (metrics.horizontalAdvance(whole) <= width || names.size() < 2)
        return whole;
    // The root (an empty first name: the leading slash) and the last folder stand on their own;
    // names join them from the end and the start in turn while the text fits.
    const QString last = names.takeLast();
    QStringList head{names.takeFirst()}, tail{last};
    const auto fits = [&](const QStringList &h, const QStringList &t) {
        return metrics.horizontalAdvance(joined(h, t)) <= width;
    };
    if (!fits(head, tail)) {
        if (metrics.horizontalAdvance(path_text(ELLIPSIS + u'/' + last)) <= width)
            return path_text(ELLIPSIS + u'/' + last);
        // Not even the last folder fits: it is cut at its own end, in its own direction.
        const int room = std::max(0, width - metrics.horizontalAdvance(path_text(ELLIPSIS + u'/')));
        return path_text(ELLIPSIS + u'/' + metrics.elidedText(last, Qt::ElideRight, room));
    }
    bool from_end = true;
    while (!names.isEmpty()) {
        QStringList h = head, t = tail;
        if (from_end)
            t.prepend(names.last());
        else
            h.append(names.first());
        if (!fits(h, t))
            break;
        head = h;
        tail = t;
        if (from_end)
            names.removeLast();
        else
            names.removeFirst();
        from_end = !from_end;
    }
    return names.isEmpty() ? whole : joined(head, tail);
}

void PathDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant path = index.data(PATH_ROLE);
    if (!path.isValid() || option->rect.width() <= 0)
        return;
    const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
    // The text's room inside the cell, less the margins the style draws the text with.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget).width() - 2 * margin;
    option->text = path_text_within(path.toString(), option->fontMetrics, room);
    option->textElideMode = Qt::ElideNone;
}

} // namespace velmora::kit
