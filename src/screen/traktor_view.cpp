/*
 * Renders deck maps, points and rectangles as text, leaving the values themselves untouched.
 */
#include "screen/traktor_view.h"

#include "screen/viewlog.h"

namespace velmora::screen {

QString DeckMap::letters() const {
    QString s;
    for (const auto &[k, p] : m_items)
        s += QChar(k);
    std::sort(s.begin(), s.end());
    return s;
}

QString DeckMap::to_string() const {
    // Sorts a copy, since the map's own insertion order matters to the merge: B set before A still
    // prints A first. An empty map gives "{}".
    std::vector<Item> sorted(m_items.begin(), m_items.end());
    std::sort(sorted.begin(), sorted.end(), [](const Item &a, const Item &b) { return a.first < b.first; });
    QStringList parts;
    for (const auto &[k, p] : sorted)
        parts << QStringLiteral("%1: (%2, %3)").arg(QChar(k)).arg(p.x).arg(p.y);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString point_text(const std::optional<Point> &p) {
    return p ? QStringLiteral("(%1, %2)").arg(p->x).arg(p->y) : QStringLiteral("None");
}

// The last two numbers are the right and bottom edges, not width and height.
QString rect_text(const Rect &r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

} // namespace velmora::screen
