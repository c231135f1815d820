/*
 * Walks the child widgets of a laid-out window and turns what looks wrong into lines of text, so
 * that an empty list means nothing was found. The checks for clipped texts, cut columns and faint
 * links keep no state between them and can run alone or in any order; look_faults joins their
 * findings with those of broken_lines. The window must be up before the call, because hidden or
 * zero-sized widgets are passed over and sizes are read as they stand. Small helpers supply the
 * shared wording of a finding and the tests for visibility and scrolling.
 */
#include "look_checks.h"
#include "shown_texts.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace velmora::test {

namespace {

// Names a widget by class and, when it has one, object name: a QLabel called "status" gives
// QLabel#status.
QString where(const QWidget *w) {
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        out += QLatin1Char('#') + w->objectName();
    return out;
}

QString quoted(const QString &text) { return QStringLiteral("«") + text + QStringLiteral("»"); }

// Inside a scroll area below the window: the part shown depends on the scrolling, not on the
// layout.
bool scrolled(const QWidget *w, const QWidget *window) {
    // The walk starts at the parent and stops before the window, so neither a widget that is
    // itself a scroll area nor a window that is one counts as scrolled.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(p))
            return true;
    return false;
}

// Shown now: the window is up and nothing on the way down to the widget is hidden.
bool shown(const QWidget *w) { return w->isVisible() && w->width() > 0 && w->height() > 0; }

// A need of 0 switches that direction off, since no width is below it. One pixel of shortfall is
// let pass: a need of 120 is fine at width 119 and reported at 118. One widget can give two
// findings, one for its size and one for its place.
void text_fits(QStringList &out, QWidget *window, QWidget *w, const QString &text, int need_width, int need_height) {
    if (need_width > w->width() + 1 || need_height > w->height() + 1)
        out << QStringLiteral("clipped: %1 %2 needs %3×%4, has %5×%6")
                   .arg(where(w), quoted(text))
                   .arg(need_width)
                   .arg(need_height)
                   .arg(w->width())
                   .arg(w->height());
    if (w == window || scrolled(w, window))
        return;
    // mapTo needs the window to be an ancestor of the widget, which holds for what findChildren
    // returns.
    const QRect in_window(w->mapTo(window, QPoint(0, 0)), w->size());
    if (!window->rect().contains(in_window))
        out << QStringLiteral("clipped: %1 %2 stands partly outside the window").arg(where(w), quoted(text));
}

} // namespace

QStringList clipped_texts(QWidget *window) {
    QStringList out;
    QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // findChildren also reaches into dialogs and popups parented to this window; they are
        // windows of their own, with their own coordinates, and are left out here.
        if (!shown(w) || w->window() != window)
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().trimmed().isEmpty())
                continue;
            if (label->wordWrap()) {
                // A wrapping label can fold into any width, so the question is how tall its lines
                // become at the width it has now.
                const int need = label->heightForWidth(label->width());
                text_fits(out, window, label, label->text(), 0, need);
            } else {
                text_fits(out, window, label, label->text(), label->minimumSizeHint().width(), 0);
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            const QString text = button->text();
            if (text.trimmed().isEmpty())
                continue;
            int need = 0;
            // The size hint of these two includes the indicator and its gap, which the text's
            // width alone would miss.
            if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
                need = button->sizeHint().width();
            } else {
                // A single & marks the shortcut letter and is not drawn, so it must not count
                // towards the width. Frame and padding are not counted either: a button passes as
                // long as text and icon themselves have room.
                need = button->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&')));
                if (!button->icon().isNull())
                    need += button->iconSize().width();
            }
            text_fits(out, window, button, text, need, 0);
        }
    }
    return out;
}

QStringList cut_columns(QWidget *window) {
    QStringList out;
    QList<QAbstractItemView *> views = window->findChildren<QAbstractItemView *>();
    for (QAbstractItemView *view : views) {
        // Stays null for views that are neither table nor tree, such as a plain list, and those
        // are skipped below.
        QHeaderView *header = nullptr;
        if (auto *table = qobject_cast<QTableView *>(view))
            header = table->horizontalHeader();
        else if (auto *tree = qobject_cast<QTreeView *>(view))
            header = tree->header();
        QAbstractItemModel *model = view->model();
        if (!header || !model || !shown(view) || view->window() != window)
            continue;
        const int width = view->viewport()->width();
        // A bar that is visible but has no range cannot bring a column into view, so it does not
        // excuse one that reaches past the edge.
        const bool scrolls = view->horizontalScrollBar()->isVisible() && view->horizontalScrollBar()->maximum() > 0;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // Caps the rows measured for each column at 50. They are the rows directly under the root
        // index, so children of a tree's rows are not measured.
        const int rows = std::min(model->rowCount(view->rootIndex()), 50);
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const QString title = model->headerData(c, Qt::Horizontal).toString();
            const QString name = QStringLiteral("%1 column %2 %3").arg(where(view)).arg(c).arg(quoted(title));
            // Positions are in viewport coordinates and move with scrolling. With a width of 300,
            // a column at 250 of size 60 ends at 310 and is reported unless the view scrolls; one
            // of size 51 ends at 301 and passes.
            const int left = header->sectionViewportPosition(c), size = header->sectionSize(c);
            // Right to left, the first column stands at the right and the last one may leave at the left.
            if ((left < -1 || left + size > width + 1) && !scrolls)
                out << QStringLiteral("cut column: %1 spans %2 to %3 of 0 to %4")
                           .arg(name)
                           .arg(left)
                           .arg(left + size)
                           .arg(width);
            if (!header->isHidden() && !title.isEmpty() &&
                header->fontMetrics().horizontalAdvance(title) + 2 * margin > size)
                out << QStringLiteral("cut column: %1 is narrower than its title (%2)").arg(name).arg(size);
            const QHeaderView::ResizeMode mode = header->sectionResizeMode(c);
            if (mode != QHeaderView::Fixed && mode != QHeaderView::ResizeToContents)
                continue; // a column that gives way (stretches, or the DJ sizes it) may elide
            for (int r = 0; r < rows; ++r) {
                const QModelIndex index = model->index(r, c, view->rootIndex());
                // The hint comes from the item's delegate, so it covers icons and margins as well
                // as the text.
                const int need = view->sizeHintForIndex(index).width();
                if (need > size + 1) {
                    out << QStringLiteral("cut column: %1 row %2 %3 needs %4, has %5")
                               .arg(name)
                               .arg(r)
                               .arg(quoted(index.data().toString()))
                               .arg(need)
                               .arg(size);
                    // The first row that does not fit is enough: one such finding per column keeps
                    // a long table from flooding the list.
                    break;
                }
            }
        }
    }
    return out;
}

// The lighter colour goes on top whichever argument it is, so the order does not matter. White has
// luminance 1 and black 0, giving 1.05 / 0.05 = 21. Alpha is not considered.
double contrast(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &c) {
        // Undoes the sRGB curve, because the weights below apply to linear light.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList faint_links(QWidget *window) {
    // The blank required after the "a" keeps tags such as <abbr> from matching.
    static const QRegularExpression ANCHOR(QStringLiteral("<a[ \\t\\n][^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression OWN_COLOUR(QStringLiteral("color[ ]*:[ ]*(#[0-9A-Fa-f]+|[A-Za-z]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const QColor ground = window->palette().color(QPalette::Window);
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!shown(l) || l->textFormat() == Qt::PlainText || !Qt::mightBeRichText(l->text()))
            continue;
        for (auto it = ANCHOR.globalMatch(l->text()); it.hasNext();) {
            const QString tag = it.next().captured(0);
            const QRegularExpressionMatch own = OWN_COLOUR.match(tag);
            const QColor link = own.hasMatch() ? QColor(own.captured(1)) : l->palette().color(QPalette::Link);
            // Compared before rounding: a contrast of 4.46 is reported although the message prints
            // it as 4.5.
            if (const double c = contrast(link, ground); c < 4.5)
                out << QStringLiteral("faint link: %1 %2 on %3 (%4 : 1) in %5")
                           .arg(where(l), link.name(), ground.name())
                           .arg(c, 0, 'f', 1)
                           .arg(quoted(l->text().left(80)));
        }
    }
    return out;
}

QStringList look_faults(QWidget *window) {
    QStringList out = clipped_texts(window);
    out += cut_columns(window);
    out += faint_links(window);
    out += broken_lines(window);
    return out;
}

} // namespace velmora::test
