#pragma once
// The parts of the operating-system layer that are plain computation: where a drag starts,
// how points are kept off the panels, which window is the DJ program's, which display shows
// it, version texts, key combinations, the name cache. Every layer uses the same rules.
#include "platform/sysutil.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QRectF>

#include <map>
#include <vector>

namespace velmora::platform::rules {

// Nearest integer, halves to the even neighbour (100.5 -> 100, 101.5 -> 102, -0.5 -> 0).
int round_even(double v);

// The point of a window where a song drag starts: the middle of its bottom hint line, kept on
// the usable part of its screen. `available` is the screen's usable area, none when the
// window has no screen.
QPoint drag_point(const QRect &frame, const std::optional<QRect> &available);

// A screen in top-left coordinates: its whole area and the part free of panels.
struct Screen {
    QRectF frame;
    QRectF available;
};

// Qt's logical units on a screen in the display's own pixels. Qt keeps each screen's top-left
// corner where the display has it and divides the lengths on it by the screen's device pixel
// ratio (the desktop's scale, QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS); `geometry` is the
// screen's area as Qt gives it.
QPointF device_point(const QPointF &logical, const QRectF &geometry, double ratio);
QRectF device_rect(const QRectF &logical, const QRectF &geometry, double ratio);
// The other way: the logical point that the screen's mapping turns into the device point.
QPointF logical_point(const QPointF &device, const QRectF &geometry, double ratio);

// Turns screens described with the origin at the bottom-left of the main screen (y growing
// upward; the first screen is the main one) into top-left coordinates.
std::vector<Screen> flip_screens(const std::vector<Screen> &bottom_left);

// The usable area of the first screen whose whole area holds the point (left and top edges
// inside, right and bottom edges outside).
std::optional<RectF> usable_rect(const std::vector<Screen> &screens, double x, double y);

// The point moved into the usable area shrunk by margin; the lower bound first, the upper last.
QPointF keep_off_dock(const std::optional<RectF> &usable, double x, double y, double margin);

// The point of `area` nearest to `near` that a screen shows and nothing covers: on one of `shown`
// (the screens' usable parts), under none of `covers` (windows in front), and at least `margin`
// pixels from anything outside them; none where `area` holds no such point.
std::optional<QPoint> nearest_shown(const QRect &area, QPoint near, const std::vector<QRect> &shown,
                                    const std::vector<QRect> &covers, int margin);

// One window as the window list reports it.
struct WindowRecord {
    QString owner; // name of the program that owns the window
    int layer = 0; // 0 for the normal windows of programs
    int x = 0, y = 0, width = 0, height = 0;
    std::uint64_t number = 0;
};

// Smallest area, in square coordinate units, of a window taken for the DJ program's.
inline constexpr long long MIN_DJ_WINDOW_AREA = 120000;

// The DJ program's biggest normal window among `windows` (front to back): owner starting with
// `prefix` (the owner lower-cased, the prefix as given), layer 0, area at least
// MIN_DJ_WINDOW_AREA; of equal areas the first wins. Gives the window, or none.
std::optional<WindowRecord> pick_dj_window(const std::vector<WindowRecord> &windows, const QString &prefix);

inline Rect rect_of(const WindowRecord &w) { return {w.x, w.y, w.x + w.width, w.y + w.height}; }

// The part of rect on the display that shows most of it, when more than `more_than` pixels each
// way.
std::optional<Rect> visible_part(const Rect &rect, const std::vector<Rect> &displays, int more_than = 200);

// The desktop's interface scale as Linux programs take it: QT_SCALE_FACTOR, else GDK_SCALE, else
// the resource database's Xft.dpi over 96 (`resources` is the database's text, one "name: value"
// a line); a value that is not a number from 0.5 to 4 is passed over. 1.0 when none is given.
double desktop_scale(const QByteArray &resources, const QByteArray &qt_scale, const QByteArray &gdk_scale);

// (major, minor, patch) from a version text such as "4.2.0 34"; none when it does not begin
// (after white space) with two numbers joined by a dot.
std::optional<Version> bundle_version(const QString &text);

// One running Traktor: its process and a way to read its version (called at most once).
struct TraktorProcess {
    std::int64_t pid = 0;
    std::function<std::optional<Version>()> read_version;
};

// The version of the running Traktor from the processes seen now, reusing `seen` (process ->
// version read earlier, none included) and leaving in it exactly the processes seen now.
// None when no process gives a version or two give different ones.
std::optional<Version> traktor_version(const std::vector<TraktorProcess> &running,
                                       std::map<std::int64_t, std::optional<Version>> &seen);

// Process id -> name of the programs met in front. Never stores an empty name; cleared whole
// when a new name arrives while it holds more than 200.
class NameCache {
public:
    std::optional<QString> find(std::int64_t pid) const;
    void store(std::int64_t pid, const QString &name);
    int size() const { return int(m_names.size()); }
    void clear() { m_names.clear(); }

private:
    QHash<std::int64_t, QString> m_names;
};

// Decodes a process name as UTF-8, each invalid sequence replaced by U+FFFD, cut at the first
// zero byte.
QString decode_name(const QByteArray &bytes);

// A key combination split into modifier names and the key (lower-cased, split at every "+",
// names not trimmed, empty names kept).
struct Combo {
    QStringList modifiers;
    QString key;
};
Combo split_combo(const QString &combo);

// X keysym of a key name: "a" to "z", "0" to "9", "return" and "enter", "tab", "space",
// "backspace", "escape" and "esc", "delete" (forward delete), "left", "right", "down", "up".
std::optional<std::uint32_t> key_sym(const QString &name);
// X keysym of a shortcut key: "space", "tab", "a" to "z", "0" to "9", "f1" to "f12".
std::optional<std::uint32_t> shortcut_key_sym(const QString &key);
// X keysym of the left-hand key of a modifier name: "cmd" and "command" (Super), "shift",
// "alt" and "option", "ctrl" and "control".
std::optional<std::uint32_t> modifier_sym(const QString &name);

// A picture that owns a copy of 32-bit pixels (x, r, g, b in the host's word order) whose
// rows lie `stride` bytes apart (rows may carry padding after width * 4 bytes).
QImage image_from_pixels(const unsigned char *data, int width, int height, int stride);

// The arguments of the screenshot tool for a rectangle written into `path` (ImageMagick's
// import: the root window cropped to WxH+X+Y).
QStringList capture_tool_args(const Rect &rect, const QString &path);

} // namespace velmora::platform::rules
