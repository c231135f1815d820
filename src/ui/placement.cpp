/*
 * Reads a saved size and position out of JSON values, decides where a window opens, and turns a
 * press and the pointer's travel into a new rectangle. The functions hold no state and touch no
 * widget: stored_pair feeds saved_size, and its result also has the form home_position takes as
 * the stored place. For resizing, the edges found by press_edges are what dragged expects along
 * with the rectangle at the press.
 */
#include "ui/placement.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui::placement {

namespace {

// Rounds down for negatives too, where plain division goes towards zero: -3 gives -2, not -1.
// Centring needs this when the window is wider than the area.
int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

std::optional<int> whole_number(const core::jsonvalue::Value &v) {
    if (v.is_int())
        return int(v.to_int());
    if (v.is_double()) {
        const double d = v.to_double();
        // The range is checked before the cast, since converting a NaN or a double too large for
        // int is undefined.
        if (!std::isfinite(d) || std::fabs(d) > 1e9)
            return std::nullopt;
        return int(std::trunc(d));
    }
    return std::nullopt;
}

} // namespace

std::optional<QPoint> stored_pair(const core::jsonvalue::Value &v) {
    const core::jsonvalue::Array *a = v.array();
    if (!a || a->size() < 2)
        return std::nullopt;
    const auto x = whole_number((*a)[0]), y = whole_number((*a)[1]);
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

QSize saved_size(const core::jsonvalue::Value &popup_size) {
    const core::jsonvalue::Array *a = popup_size.array();
    // Stricter than stored_pair, which ignores extra items: a list of three gives the default
    // size.
    if (!a || a->size() != 2)
        return DEFAULT_SIZE;
    const auto p = stored_pair(popup_size);
    if (!p)
        return DEFAULT_SIZE;
    return {std::max(MIN_SIZE.width(), p->x()), std::max(MIN_SIZE.height(), p->y())};
}

QPoint home_position(QSize window, const std::optional<QPoint> &stored, const QList<QRect> &screens,
                     const QRect &pointer_area) {
    const int W = window.width(), H = window.height();
    if (stored) {
        const QPoint probe(stored->x() + 40, stored->y() + 20);
        for (const QRect &a : screens) {
            if (!a.contains(probe))
                continue;
            // The stored x only picks the screen; the window is always centred across it, so a
            // width of 960 on a 1920 area starting at 0 opens at 480.
            const int x = a.left() + floor_half(a.width() - W);
            // The outer max wins, so a window taller than the area keeps its top edge in view.
            const int y = std::max(a.top(), std::min(stored->y(), a.top() + a.height() - H - LOW_MARGIN_STORED));
            return {x, y};
        }
    }
    return {pointer_area.left() + floor_half(pointer_area.width() - W),
            pointer_area.top() + pointer_area.height() - H - LOW_MARGIN_DEFAULT};
}

Qt::Edges press_edges(QPoint pos, QSize window) {
    Qt::Edges edges;
    if (pos.x() < EDGE)
        edges |= Qt::LeftEdge;
    if (pos.x() > window.width() - EDGE)
        edges |= Qt::RightEdge;
    if (pos.y() < EDGE)
        edges |= Qt::TopEdge;
    if (pos.y() > window.height() - EDGE)
        edges |= Qt::BottomEdge;
    return edges;
}

QRect dragged(const QRect &start, Qt::Edges edges, QPoint by, QSize minimum) {
    if (!edges)
        return start.translated(by);
    QRect r = start;
    // QRect's right() is left + width - 1, hence the 1 in each limit: with left 100, width 700 and
    // minimum 620, right is 799 and left stops at 180. Limits use start, not r, so each edge is
    // independent.
    if (edges & Qt::LeftEdge)
        r.setLeft(std::min(start.left() + by.x(), start.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge)
        r.setRight(std::max(start.right() + by.x(), start.left() - 1 + minimum.width()));
    if (edges & Qt::TopEdge)
        r.setTop(std::min(start.top() + by.y(), start.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge)
        r.setBottom(std::max(start.bottom() + by.y(), start.top() - 1 + minimum.height()));
    return r;
}

} // namespace velmora::ui::placement
