/*
 * Computes the platform layer's decisions from values passed in, without asking the system for
 * anything itself. Screens and windows arrive as rectangles, which are scaled, clipped and
 * compared to give a point, a window or a visible part; texts and key names become versions,
 * scales and keysyms. An empty optional is the usual answer where nothing fits, and the caller
 * decides what that means. State between calls lives only with the caller: in a NameCache object
 * and in the version map handed to traktor_version.
 */
#include "platform/rules.h"

#include <QRegion>
#include <QRegularExpression>
#include <QStringDecoder>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace velmora::platform::rules {

// nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour.
int round_even(double v) { return int(std::nearbyint(v)); }

QPoint drag_point(const QRect &g, const std::optional<QRect> &available) {
    int x = g.x() + g.width() / 2;
    int y = g.y() + g.height() - 14;
    if (!available)
        return {x, y};
    const QRect &a = *available;
    // The outer max is applied last, so the left and top limits win on an area too small for both.
    // QRect's right() and bottom() are the last pixels inside: on a 1920x1080 area at 0,0 a y of
    // 1086 becomes 1079 - 12 = 1067.
    x = std::max(a.left() + 10, std::min(x, a.right() - 10));
    y = std::max(std::max(a.top(), g.top()) + 10, std::min(y, a.bottom() - 12));
    return {x, y};
}

QPointF device_point(const QPointF &logical, const QRectF &geometry, double ratio) {
    const QPointF origin = geometry.topLeft();
    // Only the distance from the screen's corner is scaled. With a corner at (1920, 0) and ratio
    // 2, logical (2020, 50) becomes (2120, 100).
    return origin + (logical - origin) * ratio;
}

QPointF logical_point(const QPointF &device, const QRectF &geometry, double ratio) {
    const QPointF origin = geometry.topLeft();
    return origin + (device - origin) / ratio;
}

QRectF device_rect(const QRectF &logical, const QRectF &geometry, double ratio) {
    return {device_point(logical.topLeft(), geometry, ratio), logical.size() * ratio};
}

std::vector<Screen> flip_screens(const std::vector<Screen> &bl) {
    std::vector<Screen> out;
    if (bl.empty())
        return out;
    const double main_height = bl.front().frame.height();
    auto flip = [main_height](const QRectF &r) {
        // Both rectangles of each screen flip against the main screen's height, not their own.
        // With a main height of 1080, an available area at y 80 and 975 high lands at 1080 - 1055
        // = 25.
        return QRectF(r.x(), main_height - (r.y() + r.height()), r.width(), r.height());
    };
    for (const Screen &s : bl)
        out.push_back({flip(s.frame), flip(s.available)});
    return out;
}

std::optional<RectF> usable_rect(const std::vector<Screen> &screens, double x, double y) {
    for (const Screen &s : screens) {
        const QRectF &f = s.frame;
        // Half-open edges give a point on the border between two adjoining screens to just one of
        // them.
        if (f.x() <= x && x < f.x() + f.width() && f.y() <= y && y < f.y() + f.height()) {
            const QRectF &v = s.available;
            return RectF{v.x(), v.y(), v.x() + v.width(), v.y() + v.height()};
        }
    }
    return std::nullopt;
}

QPointF keep_off_dock(const std::optional<RectF> &u, double x, double y, double margin) {
    if (!u)
        return {x, y};
    return {std::min(std::max(x, u->left + margin), u->right - margin),
            std::min(std::max(y, u->top + margin), u->bottom - margin)};
}

std::optional<QPoint> nearest_shown(const QRect &area, QPoint near, const std::vector<QRect> &shown,
                                    const std::vector<QRect> &covers, int margin) {
    // What is not to be reached, each piece grown by the margin: what no screen shows around the
    // area, and the windows in front.
    const QRect around = area.adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1);
    QRegion unshown(around);
    for (const QRect &s : shown)
        unshown -= QRegion(s);
    QRegion allowed(area);
    // With a screen ending at pixel 99 and a margin of 10, the unshown part starts at 100 and
    // grows back to 90, leaving 89 as the last allowed column.
    for (const QRect &r : unshown)
        allowed -= QRegion(r.adjusted(-margin, -margin, margin, margin));
    for (const QRect &c : covers)
        allowed -= QRegion(c.adjusted(-margin, -margin, margin, margin));
    std::optional<QPoint> best;
    long long best_distance = 0;
    for (const QRect &r : allowed) {
        // Clamping gives the nearest point of one rectangle, so comparing these candidates gives
        // the nearest of the whole region. Squared distances order the same as real ones and stay
        // in integers.
        const QPoint p(std::clamp(near.x(), r.left(), r.right()), std::clamp(near.y(), r.top(), r.bottom()));
        const long long dx = p.x() - near.x(), dy = p.y() - near.y(), distance = dx * dx + dy * dy;
        if (!best || distance < best_distance) {
            best = p;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<WindowRecord> pick_dj_window(const std::vector<WindowRecord> &windows, const QString &prefix) {
    std::optional<WindowRecord> best;
    long long best_area = 0;
    for (const WindowRecord &w : windows) {
        if (!w.owner.toLower().startsWith(prefix))
            continue;
        if (w.layer != 0)
            continue;
        // The cast comes before the multiplication so that the product is not computed in int. A
        // 400x300 window has exactly 120000 and still qualifies.
        const long long area = (long long)w.width * w.height;
        if (area < MIN_DJ_WINDOW_AREA)
            continue;
        if (!best || area > best_area) {
            best = w;
            best_area = area;
        }
    }
    return best;
}

std::optional<Rect> visible_part(const Rect &r, const std::vector<Rect> &displays, int more_than) {
    std::optional<Rect> best;
    long long best_area = 0;
    for (const Rect &d : displays) {
        const Rect o{std::max(r.left, d.left), std::max(r.top, d.top), std::min(r.right, d.right),
                     std::min(r.bottom, d.bottom)};
        // Each side is held at zero first, since two negative sides would otherwise multiply to a
        // positive area for a display that misses the rectangle diagonally.
        const long long area = (long long)std::max(0, o.right - o.left) * std::max(0, o.bottom - o.top);
        if (area == 0)
            continue;
        if (!best || area > best_area) {
            best = o;
            best_area = area;
        }
    }
    // The size test applies to the winning display alone, and both sides must exceed the limit:
    // with 200, a strip 200 wide is refused however tall it is.
    if (!best || best->width() <= more_than || best->height() <= more_than)
        return std::nullopt;
    return best;
}

double desktop_scale(const QByteArray &resources, const QByteArray &qt_scale, const QByteArray &gdk_scale) {
    auto scale = [](const QByteArray &text) -> std::optional<double> {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        // An unusable value counts as absent, so the next source is tried rather than the value
        // being clamped.
        return ok && v >= 0.5 && v <= 4.0 ? std::optional<double>(v) : std::nullopt;
    };
    if (const auto qt = scale(qt_scale))
        return *qt;
    if (const auto gdk = scale(gdk_scale))
        return *gdk;
    // The last entry of a name counts, as in the resource database itself.
    std::optional<double> dpi;
    for (const QByteArray &line : resources.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == "Xft.dpi") {
            bool ok = false;
            const double v = line.mid(colon + 1).trimmed().toDouble(&ok);
            // A later entry that is no number leaves the earlier one standing.
            if (ok)
                dpi = v;
        }
    }
    if (dpi)
        if (const auto xft = scale(QByteArray::number(*dpi / 96.0)))
            return *xft;
    return 1.0;
}

std::optional<Version> bundle_version(const QString &text) {
    // Leading white space, two or three dot-separated numbers; the rest is ignored.
    static const QRegularExpression re(
        QStringLiteral("\\A[\\x{0009}-\\x{000D}\\x{001C}-\\x{0020}\\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
                       "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]*([0-9]+)\\.([0-9]+)(?:\\.([0-9]+))?"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = true;
    Version v{m.captured(1).toInt(&ok), m.captured(2).toInt(&ok), 0};
    // The third number is optional, so "4.2" gives 4, 2, 0.
    if (m.capturedLength(3) > 0)
        v[2] = m.captured(3).toInt(&ok);
    return v;
}

std::optional<Version> traktor_version(const std::vector<TraktorProcess> &running,
                                       std::map<std::int64_t, std::optional<Version>> &seen_before) {
    std::map<std::int64_t, std::optional<Version>> seen;
    for (const TraktorProcess &p : running) {
        auto it = seen_before.find(p.pid);
        // A failed read is remembered as none too, so a process is not asked again while it stays
        // in the list.
        seen[p.pid] = it != seen_before.end() ? it->second : p.read_version();
    }
    // Replacing the map drops processes that have ended, so an old version does not pass to a
    // later process that gets the same id.
    seen_before = seen;
    std::set<Version> found;
    for (const auto &[pid, v] : seen)
        if (v)
            found.insert(*v);
    // The set merges equal versions: two processes with 4.2.0 still give an answer, 3.11.1 beside
    // 4.2.0 gives none. Processes without a version do not count against the others.
    if (found.size() == 1)
        return *found.begin();
    return std::nullopt;
}

// The cache does no locking; front_app_name holds names_mutex around both find and store.
std::optional<QString> NameCache::find(std::int64_t pid) const {
    auto it = m_names.constFind(pid);
    if (it == m_names.constEnd())
        return std::nullopt;
    return *it;
}

void NameCache::store(std::int64_t pid, const QString &name) {
    // An unknown name stays out, so the next lookup asks the system again.
    if (name.isEmpty())
        return;
    if (m_names.size() > 200)
        m_names.clear();
    m_names.insert(pid, name);
}

QString decode_name(const QByteArray &bytes) {
    // Cutting before decoding keeps the zero byte and whatever follows it out of the name, where
    // they would spoil comparisons.
    const qsizetype zero = bytes.indexOf('\0');
    QStringDecoder dec(QStringDecoder::Utf8);
    return dec(zero < 0 ? bytes : bytes.left(zero));
}

Combo split_combo(const QString &combo) {
    QStringList parts = combo.toLower().split(QLatin1Char('+'));
    Combo c;
    // split returns at least one part, so takeLast has something to take even for an empty text.
    // "Ctrl+Shift+V" gives the modifiers "ctrl" and "shift" and the key "v"; "ctrl++" gives an
    // empty key, which key_sym refuses.
    c.key = parts.takeLast();
    c.modifiers = parts;
    return c;
}

// Matches lower-case names only, which split_combo supplies; "A" gives none.
std::optional<std::uint32_t> key_sym(const QString &name) {
    if (name.size() == 1) {
        const char16_t c = name.at(0).unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            return std::uint32_t(c); // Latin-1 keysyms equal their code points
        return std::nullopt;
    }
    static const std::map<QString, std::uint32_t> named{
        {QStringLiteral("return"), XK_Return},
        {QStringLiteral("enter"), XK_Return},
        {QStringLiteral("tab"), XK_Tab},
        {QStringLiteral("space"), XK_space},
        {QStringLiteral("backspace"), XK_BackSpace},
        {QStringLiteral("escape"), XK_Escape},
        {QStringLiteral("esc"), XK_Escape},
        {QStringLiteral("delete"), XK_Delete},
        {QStringLiteral("left"), XK_Left},
        {QStringLiteral("right"), XK_Right},
        {QStringLiteral("down"), XK_Down},
        {QStringLiteral("up"), XK_Up},
    };
    auto it = named.find(name);
    if (it == named.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::uint32_t> shortcut_key_sym(const QString &key) {
    if (key == QLatin1String("space"))
        return XK_space;
    if (key == QLatin1String("tab"))
        return XK_Tab;
    if (key.size() == 1)
        return key_sym(key);
    if (key.size() >= 2 && key.size() <= 3 && key.at(0) == QLatin1Char('f')) {
        bool ok = false;
        const int n = key.mid(1).toInt(&ok);
        // The zero check refuses "f05", which toInt would read as 5. The function keysyms are
        // consecutive, so "f12" is XK_F1 + 11.
        if (ok && n >= 1 && n <= 12 && key.at(1) != QLatin1Char('0'))
            return std::uint32_t(XK_F1 + n - 1);
    }
    return std::nullopt;
}

// None for an unknown name lets press_keys throw before it has pressed anything.
std::optional<std::uint32_t> modifier_sym(const QString &name) {
    static const std::map<QString, std::uint32_t> mods{
        {QStringLiteral("cmd"), XK_Super_L},       {QStringLiteral("command"), XK_Super_L},
        {QStringLiteral("shift"), XK_Shift_L},     {QStringLiteral("alt"), XK_Alt_L},
        {QStringLiteral("option"), XK_Alt_L},      {QStringLiteral("ctrl"), XK_Control_L},
        {QStringLiteral("control"), XK_Control_L},
    };
    auto it = mods.find(name);
    if (it == mods.end())
        return std::nullopt;
    return it->second;
}

QImage image_from_pixels(const unsigned char *data, int width, int height, int stride) {
    // QImage merely wraps the caller's buffer here; copy() detaches the picture, so the buffer may
    // be freed afterwards. The data must hold stride bytes for each row.
    return QImage(data, width, height, stride, QImage::Format_RGB32).copy();
}

QStringList capture_tool_args(const Rect &r, const QString &path) {
    return {QStringLiteral("-silent"),
            QStringLiteral("-window"),
            QStringLiteral("root"),
            QStringLiteral("-crop"),
            QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.left).arg(r.top),
            QStringLiteral("+repage"),
            QStringLiteral("png:") + path};
}

} // namespace velmora::platform::rules
