#pragma once
// The operating-system functions of the program.
//
// Everything in the program that needs the operating system (mouse and keys, windows and
// focus, permissions, the clipboard, files, the global shortcut, the single-instance lock)
// goes through these functions and never through one system's layer directly. They are
// portable code over the roles of the running layer (platform/layer.h): the first call picks
// the layer of the system the program was built for and keeps it for the life of the process;
// tests put a layer of their own in its place with ScopedLayer (see tests/support/fakelayer.h for
// an in-memory desktop). What the DJ programs are (which window and process is theirs, their
// keys, Traktor's version) is known here, above the layer.
//
// A role the running layer lacks gives the neutral answer: no window, no picture, no version;
// a missing permission check counts as granted. The capability checks (can_find_windows,
// can_read_screen, can_type_keys) tell a caller beforehand whether the layer can do a thing.
//
// Coordinates are the display's own pixels (device pixels): origin at the top-left of the
// primary screen, y growing downward; windows, pictures, the pointer and the screens all come in
// them, whatever the desktop's interface scale. Qt's logical units (a widget's geometry) differ
// from them by the screen's device pixel ratio: drag_source and the screens are converted.
//
// Failures: unless an operation says otherwise, a failing platform call throws PlatformError
// (or std::invalid_argument for a key name that does not exist) and the caller catches it.
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

class QCoreApplication;
class QDrag;
class QWidget;

namespace velmora::core::djsoft {
struct DJApp;
}

namespace velmora::platform {

class Layer;
class Shortcuts;

// A failure of the operating system or the display that an operation does not handle itself.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Integer rectangle (left, top, right, bottom); right = left + width, bottom = top + height.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect &) const = default;
};

// Real rectangle (left, top, right, bottom), fractions kept.
struct RectF {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RectF &) const = default;
};

// The application in front as foreground_window gives it: its process and its top-level window.
struct AppHandle {
    std::int64_t pid = 0;
    std::uint64_t window = 0; // X window id; 0 when unknown
    bool operator==(const AppHandle &) const = default;
};

// The keyboard layout that was active before keyboard_english switched (an XKB group number).
struct InputSource {
    int group = 0;
    bool operator==(const InputSource &) const = default;
};

// (major, minor, patch).
using Version = std::array<int, 3>;

// ---- start ---------------------------------------------------------------------------------
// True when another copy of the program (either edition) holds the single-instance lock.
bool already_running();
// Sets the application object up for a tray program (nothing to do on X11).
void prepare_app(QCoreApplication *app);

// ---- permissions and capabilities ----------------------------------------------------------
// Synthetic input reaches other programs (X11: the XTEST extension is there); true on a layer
// that has no input at all, since there is nothing to grant.
bool has_permissions(bool prompt = true);
// The screen can be read: the layer captures and the permission is there (X11: a display is
// open and its root window can be read). With `prompt`, the system's prompt is shown once a run.
bool can_read_screen(bool prompt = false);
// The layer finds windows and the program in front (the DJ program's window among them).
bool can_find_windows();
// The layer types keys and moves the pointer.
bool can_type_keys();

// ---- applications and focus ----------------------------------------------------------------
// Some running program's name (a window's or a process's) starts with the prefix, letter case aside.
bool process_running(const QString &prefix = QStringLiteral("traktor"));
// A program of this user shows a window on this display whose name (the window's or its
// process's) starts with the prefix, letter case aside: the DJ program the DJ works with. A
// process without a window here (another display's, another user's, one still starting) does
// not count. A system without a window list answers as process_running.
bool program_shown(const QString &prefix);
std::optional<AppHandle> foreground_window();
bool is_own(const std::optional<AppHandle> &handle, const QWidget *widget = nullptr);
void activate_widget(QWidget *widget);
// Brings the application of the handle to the front; none does nothing; never this process.
void set_foreground(const std::optional<AppHandle> &handle);
// Brings the DJ program in use to the front (the argument is its window as traktor_window gave
// it; none does nothing).
void set_foreground(const std::optional<Rect> &dj_rect);
// The same for the given DJ program, whichever program is in use.
void set_foreground(const std::optional<Rect> &dj_rect, const core::djsoft::DJApp &program);
// The name of the program in front: its process's own name, else its window's; empty when none.
QString front_app_name();
// The DJ program in use is in front (both names are kept as callers know them).
bool traktor_in_front();
bool dj_in_front();
bool own_app_in_front();
// The version of the running Traktor; none when none runs, none tells, or two disagree.
std::optional<Version> traktor_version();

// ---- processes and the computer's load ------------------------------------------------------
// One process as the system counts it.
struct ProcessFacts {
    std::int64_t pid = 0;
    double cpu_seconds = 0.0; // processor time used since it started
    double rss_bytes = 0.0;   // resident memory
    QString exe;              // the executable's path; empty when it cannot be read
    QString name;             // the process's own name
    bool own = false;         // runs as this user
    std::uint64_t start = 0;  // when it started, in the system's unit: tells a reused pid apart
    bool operator==(const ProcessFacts &) const = default;
};
struct MemoryFacts {
    double total_bytes = 0.0;
    double available_bytes = 0.0;
};
struct PowerFacts {
    bool on_battery = false;
    bool low_power = false; // the system's power saving profile is on
};
enum class StopSignal { Terminate, Kill };

// Every process of the system; empty when the layer cannot tell.
std::vector<ProcessFacts> process_facts();
// One process as it runs now; none when it has ended or the layer cannot tell.
std::optional<ProcessFacts> process_facts(std::int64_t pid);
std::optional<MemoryFacts> memory_facts();
PowerFacts power_facts();
// The top-level windows shown on screen, with the process that owns each (pid 0: unknown).
std::vector<AppHandle> shown_windows();
// Asks a window to close the way the window manager's close button does; false when the request
// could not be sent.
bool request_close(std::uint64_t window);
// Sends the process a stop signal; false when it was refused or the process is gone.
bool stop_process(std::int64_t pid, StopSignal signal);

// ---- the DJ program's window ---------------------------------------------------------------
// The biggest normal window of the DJ program in use (core::djsoft::current); none when not found.
std::optional<Rect> traktor_window();
// The same for the given DJ program, whichever program is in use.
std::optional<Rect> traktor_window(const core::djsoft::DJApp &program);
// The part of rect on the display that shows most of it, when more than 200 x 200.
std::optional<Rect> visible_rect(const Rect &rect);
// The part of the DJ program's window (as traktor_window gives it) that its shots cover: the
// whole window wherever it lies, while a display shows any of it where the layer takes a window's
// own pixels (GRAB_WINDOW_ALWAYS), else while the part a display shows is enough (visible_rect:
// the shot holds that part where it lies in the window, the rest blank).
std::optional<Rect> capture_rect(const Rect &window);
// What the screens show of the DJ program's window (the one traktor_window finds) at a point: the window itself,
// nothing (no screen shows the point), another program's window over it (a notice no window manager frames
// included), which a drop there would reach, or another window of the DJ program itself over it (its own dialog).
// Shown where the layer cannot tell (no screens, no window list).
enum class Sight { Shown, OffScreen, Covered, CoveredByItself };
Sight dj_window_sight(double x, double y);
// The point of `area` (right and bottom the first pixels outside it) nearest to (x, y) where the
// screens show the DJ program's window: on the usable part of a screen, under no other program's
// window, at least `margin` pixels inside what shows; none where no point of it is. (x, y) itself
// where the layer cannot tell (no screens, no window list).
std::optional<QPoint> dj_window_shown_point(const Rect &area, double x, double y, int margin = 12);
// How the DJ program's window stands: on screen; minimised by the window manager; there but
// not on screen (taken off it by the program, on another workspace); closed (no window of the
// program left); not answering (its process is stopped, so it takes no drop and draws nothing).
enum class DjWindow { Shown, Minimised, Hidden, Closed, NotAnswering };
// The DJ program in use now: the window traktor_window finds, else whether one of the program's
// windows is minimised. Shown where the layer cannot tell.
DjWindow dj_window_state();
// The window traktor_window found last, as it stands now (any thread: a drag watches it while it
// runs); Closed when none was found.
DjWindow dj_window_state_now();
// Where that window stands now and how large it is, as traktor_window gives it (any thread: the
// drag's last look before the drop); none where it is gone or the layer cannot tell.
std::optional<Rect> dj_window_place_now();
// What a press at the point would reach: the DJ program's window (the one traktor_window found
// last), one of this program's windows, another window, or the desktop. The DJ program's where
// the layer cannot tell. Any thread.
enum class InFront { Dj, Own, Other, Desktop };
InFront in_front_at(double x, double y);
// The window of this program with that native id is what a press at the point would reach (a frame
// the window manager has not yet taken away from it, once it is hidden, counts as it); false
// where the layer cannot tell. Any thread.
bool window_in_front_at(std::uint64_t window, double x, double y);
double ui_scale(const Rect &rect, double px_per_coord = 2.0);
// Only the DJ program's own window (the one traktor_window found last) inside rect; none tells
// the caller to use grab_screen.
std::optional<QImage> grab_window(const std::optional<Rect> &handle, const Rect &rect);
// What the screen shows inside rect; a null picture means no capture.
QImage grab_screen(const Rect &rect);
// The same without this program's windows: those over rect (the search window, a notice) are
// hidden first, the picture waits until the windows under them have drawn what they uncovered
// (at most REDRAW_WAIT_MS: a null picture after that, never one that still shows ours), and they
// are shown again, the one that was active made active again. On the GUI thread; elsewhere the
// screen as it is.
inline constexpr int REDRAW_WAIT_MS = 1500;
QImage grab_screen_clear(const Rect &rect);
// Whether the window-only capture is worth trying for every DJ program.
bool GRAB_WINDOW_ALWAYS();
// The part of the screen free of panels around the point; none off every screen.
std::optional<RectF> usable_rect(double x, double y);
QPointF keep_off_dock(double x, double y, double margin = 12);

// ---- mouse ---------------------------------------------------------------------------------
QPoint cursor_pos();
void move_mouse(double x, double y);
void left_down();
void left_up();
void click(double x, double y);
QPoint drag_source(const QWidget *widget);
// The newest answer a window gave to a drag of this program: whether it takes the drop, and
// where that answer holds. A window answers each place the drag tells it the pointer is, one
// at a time: the drag tells the next place only once the last one was answered.
struct DropAnswer {
    std::uint64_t number = 0; // answers since listening began; 0: none yet
    bool takes = false;
    // The part of the screen the answer holds for, where the window said (a window that answers
    // place by place names the one place it answered); none: not said.
    std::optional<Rect> holds_for;
};
// Runs a drag of this program (GUI thread): the windows under the pointer are told the pointer's
// own place, on whichever monitor, at whatever scale.
Qt::DropAction exec_drag(QDrag *drag, Qt::DropActions allowed, Qt::DropAction preferred);
// Starts listening to the answers (GUI thread, before the drag); false when this system does not
// show them, and the drag's own report of its action is all there is.
bool watch_drop_answers();
// The newest answer (any thread); none before watch_drop_answers or where it gave false.
std::optional<DropAnswer> drop_answer();

// ---- keyboard and clipboard ----------------------------------------------------------------
// Types one combination such as "ctrl+f" or "backspace"; an unknown name throws
// std::invalid_argument before any key is pressed; a layer without input throws PlatformError.
void press_keys(const QString &combo);
std::optional<QString> get_clipboard_text();
bool set_clipboard_text(const QString &text);
bool paste_text(const QString &text);
bool wait_modifiers_up(double timeout = 1.5);
std::optional<InputSource> keyboard_english();
void keyboard_restore(const std::optional<InputSource> &old);
// The key that puts the focus into Rekordbox's search field ("cmd+f" on macOS, else "ctrl+f").
QString RB_SEARCH_KEY();
// The setting that holds the DJ's Rekordbox tag-list key on this system.
QString RB_TAG_SETTING();
// Hebrew words telling where the program's icon lives, placed into messages.
QString TRAY_PLACE();

// ---- files ---------------------------------------------------------------------------------
// Shows the file selected in the desktop's file manager; false when no file manager offers to
// (the caller then opens the folder as an address, kit::open_or_show).
bool reveal(const QString &path);
bool trash(const QString &path);
QStringList locked_by(const QString &path);

// ---- the selector --------------------------------------------------------------------------
// The running layer.
Layer &layer();

// Puts a layer in place of the running one for its lifetime (tests).
class ScopedLayer {
public:
    explicit ScopedLayer(Layer &layer);
    ~ScopedLayer();
    ScopedLayer(const ScopedLayer &) = delete;
    ScopedLayer &operator=(const ScopedLayer &) = delete;

private:
    Layer *m_old;
};

// ---- the global shortcut -------------------------------------------------------------------
// One system-wide shortcut. Made on the GUI thread and kept until the process ends; the
// callback runs on the GUI thread through the event loop after each press.
// `register_` is the registering operation (register is a C++ keyword).
class Hotkey {
public:
    Hotkey(QCoreApplication *app, std::function<void()> callback, const QString &spec = {},
           std::uint32_t hotkey_id = 1);
    ~Hotkey();
    Hotkey(const Hotkey &) = delete;
    Hotkey &operator=(const Hotkey &) = delete;

    // True when the shortcut is registered after the call; false when the system refused it.
    bool register_();
    void unregister();
    // Registers another shortcut; on refusal the old one is kept (and registered again when it
    // was registered before) and the answer is false.
    bool change(const QString &spec);
    bool registered() const { return m_ref.has_value(); }

    // The shortcut in normal form. Assigning it changes nothing on the system until the next
    // register_.
    QString spec() const { return m_spec; }
    void set_spec(const QString &spec);
    std::uint32_t hotkey_id() const { return m_id; }

    // Called by the layer for every press of a shortcut of this program, the objects one after
    // another until one takes it. `id` is the press's registration number, or none when the
    // press cannot be read. Returns true when the press is this object's (its callback is then
    // queued on the event loop).
    bool on_event(std::optional<std::uint32_t> signature, std::optional<std::uint32_t> id);

private:
    QString m_spec;
    std::function<void()> m_callback;
    std::uint32_t m_id;
    std::optional<std::uintptr_t> m_ref;
    Shortcuts *m_backend = nullptr; // the registrar that holds m_ref
};

// The signature that marks every shortcut this program registers.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
inline constexpr std::uint32_t HOTKEY_SIGNATURE = fourcc("DjVl");

} // namespace velmora::platform
