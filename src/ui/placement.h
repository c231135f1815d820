#pragma once
// The arithmetic of the search window's size and place, apart from any widget: the size to
// open with, where the window opens, and which edges a press on the frameless window grabs.
#include "core/jsonvalue.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace velmora::ui::placement {

inline constexpr QSize DEFAULT_SIZE{960, 470};
inline constexpr QSize MIN_SIZE{620, 300};
inline constexpr int EDGE = 8; // a press this close to an edge resizes
inline constexpr int LOW_MARGIN_STORED = 4;
inline constexpr int LOW_MARGIN_DEFAULT = 16;

// The stored pair [a, b] as whole numbers (fractions cut towards zero); none for anything that
// is not a list of at least two numbers.
std::optional<QPoint> stored_pair(const core::jsonvalue::Value &v);

// popup_size as the size to open with: the default for none or anything but a pair of numbers,
// else each side raised to the smallest size.
QSize saved_size(const core::jsonvalue::Value &popup_size);

// Where a window of the given size opens. stored: popup_pos; screens: the available areas in
// the system's order (primary first); pointer_area: the available area of the screen under the
// pointer (or of the primary screen). A stored place counts only where a point just inside its top
// left corner lies on a screen; one on none opens as if none were stored: a screen taken away, or
// the spot off every screen, (-30000, -30000), where older versions moved the window out of a
// drag's way and could store it.
QPoint home_position(QSize window, const std::optional<QPoint> &stored, const QList<QRect> &screens,
                     const QRect &pointer_area);

// The edges a press at pos grabs on a window of the given size (none: the press moves it).
Qt::Edges press_edges(QPoint pos, QSize window);

// The window's place and size once the pointer pressed on it has gone `by` from where it was
// pressed: moved whole when no edge was grabbed, else the grabbed edges follow the pointer, never
// making the window smaller than `minimum` (the opposite edges stay).
QRect dragged(const QRect &start, Qt::Edges edges, QPoint by, QSize minimum);

} // namespace velmora::ui::placement
