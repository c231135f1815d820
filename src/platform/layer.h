#pragma once
// The operating-system layer: the primitives one system offers, split by role.
//
// Each role is one small interface. A system's layer (platform/x11 on Linux, FakeLayer in
// tests) hands out the roles it has and none for the others. Everything the program does with
// them is portable code above the layer, in sysutil: the DJ program's window and process, key
// and mouse sequences, the paste, the captures and their fallback, the permission answers. A
// new system fills in primitives only; it never learns about a DJ program.
//
// Roles may be called from any thread unless they say otherwise; a role that needs the GUI
// thread moves the work there itself.
#include "platform/rules.h"
#include "platform/sysutil.h"

#include <QMimeData>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::platform {

// A running program: its process, its name, one of its top-level windows (0: none known).
struct RunningApp {
    std::int64_t pid = 0;
    QString name;
    std::uint64_t window = 0;
};

// How a top-level window stands now.
struct WindowFacts {
    bool viewable = true;        // mapped, with every window around it (the window manager's frame)
    bool minimised = false;      // the window manager keeps it iconic or hidden (minimised)
    std::int64_t pid = 0;        // the process that shows it; 0: not known
    std::optional<QRect> bounds; // its place and size on the screen, as the window list gives them; none: not known
};

// Windows and focus.
class Windows {
public:
    virtual ~Windows();
    // The program in front: its process (0 when unknown) and its window; none when nothing is.
    virtual std::optional<AppHandle> front() = 0;
    // The name a window gives its program (class name, else title), empty when none.
    virtual QString window_app_name(std::uint64_t window) = 0;
    // Programs that show a top-level window, named as their windows name them, bottom to top
    // (windows the window manager keeps minimised among them).
    virtual std::vector<RunningApp> app_windows() = 0;
    // Top-level windows that are on screen, front to back.
    virtual std::vector<rules::WindowRecord> window_list() = 0;
    // Brings another program's window to the front.
    virtual void activate(const AppHandle &app) = 0;
    // Brings one of this program's widgets to the front (GUI thread).
    virtual void activate_own(QWidget *widget) = 0;
    // Screens in top-left coordinates (default: Qt's in the display's own pixels, from any thread).
    virtual std::vector<rules::Screen> screens();
    // Top-level windows shown on screen and their processes (default: those of app_windows).
    virtual std::vector<AppHandle> shown_windows();
    // The close request of the window manager's close button; false when it could not be sent.
    virtual bool request_close(std::uint64_t) { return false; }
    // How a top-level window stands now (any map state, also one no window list shows); none when
    // it is gone. Default: shown, its process not known (a system that cannot tell).
    virtual std::optional<WindowFacts> window_facts(std::uint64_t) { return WindowFacts{}; }
    // The top-level window in front at a point, as a press there would reach it: the program's own
    // window inside the frame the window manager drew round it (a window that lets the pointer
    // through does not count); 0 where the desktop shows. None where the system cannot tell.
    virtual std::optional<std::uint64_t> window_at(double, double) { return std::nullopt; }
    // The shown windows no window manager frames (another program's notices, menus, tooltips)
    // over the given one, top down, which window_list leaves out; none by default.
    virtual std::vector<rules::WindowRecord> unframed_over(std::uint64_t) { return {}; }
};

// Synthetic input: the pointer, the keys, the keyboard layout; and the pace they are sent at.
class Input {
public:
    enum class Mouse { Moved, Dragged, Down, Up };

    virtual ~Input();
    // Synthetic input reaches other programs (the permission, where the system has one).
    virtual bool allowed() = 0;
    virtual QPointF pointer() = 0;
    virtual void post_mouse(Mouse kind, double x, double y) = 0;
    // One key going down or up, by X keysym (the portable code names keys by keysym).
    virtual void post_key(std::uint32_t keysym, bool down) = 0;
    // Shift, Control, Alt or Super is held (Caps Lock and the others do not count).
    virtual bool modifiers_held() = 0;
    // Keyboard layout groups: the active one, a Latin one, a switch.
    virtual std::optional<int> active_group() = 0;
    virtual std::optional<int> latin_group() = 0;
    virtual bool select_group(int group) = 0;
    // The pauses between input events and the clock the waits read (default: real time).
    virtual void pause(int ms);
    virtual std::chrono::steady_clock::time_point now();
};

// What is drawn on the screen from the moment it is made: windows drawing the parts that windows
// of this program left.
class Redraw {
public:
    virtual ~Redraw();
    // Waits until every part of `parts` has been drawn anew and the drawing has stopped for a
    // moment, at most ms; false when the time ran out first.
    virtual bool wait(const std::vector<Rect> &parts, int ms) = 0;
};

// Pictures of the screen.
class Capture {
public:
    virtual ~Capture();
    // The screen may be read (the permission, where the system has one; else true).
    virtual bool preflight() { return true; }
    // Asks the system to show its permission prompt.
    virtual void request() {}
    // Only the window's own pixels inside rect (screen coordinates); null when none.
    virtual QImage window_image(std::uint64_t window, const Rect &rect) = 0;
    // What the screen shows inside rect; null when it cannot be read.
    virtual QImage screen_image(const Rect &rect) = 0;
    // The screenshot program of the last way out (ImageMagick's import; rules::capture_tool_args).
    virtual QString capture_tool() const { return QStringLiteral("import"); }
    // Interface units per coordinate unit of a window whose picture has `px_per_coord` pixels
    // per coordinate unit (default: one unit per pixel).
    virtual double ui_scale(const Rect &, double px_per_coord) { return px_per_coord; }
    // The window-only capture is reliable for every program on this system.
    virtual bool window_capture_first() const { return false; }
    // Starts watching what is drawn on the screen; null where the system does not tell (the
    // caller then waits a moment).
    virtual std::unique_ptr<Redraw> watch_redraw() { return nullptr; }
};

// The clipboard and files.
class ClipboardFiles {
public:
    virtual ~ClipboardFiles();
    // Every format of the clipboard; null when empty.
    virtual std::unique_ptr<QMimeData> clipboard_copy() = 0;
    // Puts the data back whole; null empties the clipboard.
    virtual bool clipboard_put(std::unique_ptr<QMimeData> data) = 0;
    virtual bool clipboard_set_text(const QString &text) = 0;
    // Shows the file selected in the file manager; false when none offers to.
    virtual bool reveal(const QString &path) = 0;
    virtual bool trash(const QString &path) = 0;
    virtual QStringList locked_by(const QString &) { return {}; }
};

// The registrar of global shortcuts.
class Shortcuts {
public:
    virtual ~Shortcuts();
    // Registers a shortcut (normal form) for the registration number `id`; the handle, or none
    // when the system refused it (the registrar logs the refusal). GUI thread.
    virtual std::optional<std::uintptr_t> grab(const QString &spec, std::uint32_t id) = 0;
    virtual void ungrab(std::uintptr_t handle) = 0;
};

// The answers of the windows a drag of this program passes over, as the drag protocol carries
// them (X11: the XdndStatus messages). Listening starts on the GUI thread; `newest` may be read
// from any thread.
class DropAnswers {
public:
    virtual ~DropAnswers();
    virtual DropAnswer newest() = 0;
};

// Facts about processes.
class Processes {
public:
    virtual ~Processes();
    // Every process of the system by its own name (window 0), in a stable order.
    virtual std::vector<RunningApp> list() = 0;
    // The process's own name, empty when there is none.
    virtual QString process_name(std::int64_t pid) = 0;
    // The process runs as this user; none when the system cannot tell (or it is gone).
    virtual std::optional<bool> own(std::int64_t) { return std::nullopt; }
    // The version its program declares (an application bundle's version text), none when the
    // system keeps none.
    virtual std::optional<QString> version_text(std::int64_t) { return std::nullopt; }
    // Sets the application object up for a tray program.
    virtual void prepare_app(QCoreApplication *) {}
    // The load of the computer (default: nothing known).
    virtual std::vector<ProcessFacts> facts() { return {}; }
    virtual std::optional<ProcessFacts> facts_of(std::int64_t) { return std::nullopt; }
    virtual std::optional<MemoryFacts> memory() { return std::nullopt; }
    virtual PowerFacts power() { return {}; }
    // Sends a stop signal; false when refused (default: the system cannot).
    virtual bool stop(std::int64_t, StopSignal) { return false; }
    // The process is stopped (by a signal or a debugger): it answers nothing until it goes on.
    // None when the system cannot tell or the process is gone.
    virtual std::optional<bool> stopped(std::int64_t) { return std::nullopt; }
};

// One system's layer: the roles it has (null: the system lacks the role), and what the portable
// code remembers between calls for this layer.
class Layer {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer &) = delete;
    Layer &operator=(const Layer &) = delete;

    virtual Windows *windows() { return nullptr; }
    virtual Input *input() { return nullptr; }
    virtual Capture *capture() { return nullptr; }
    virtual ClipboardFiles *clipboard_files() { return nullptr; }
    virtual Shortcuts *shortcuts() { return nullptr; }
    virtual Processes *processes() { return nullptr; }
    // Starts listening on the first call (GUI thread).
    virtual DropAnswers *drop_answers() { return nullptr; }
    // Made on the GUI thread just before a drag of this program runs and dropped once it ended:
    // keeps the place the drag tells the windows where the pointer is, where the system's drag
    // would read it otherwise (null: it reads it right).
    virtual std::unique_ptr<QObject> drag_pointer() { return nullptr; }

    // The portable code's memory for this layer: the button it holds down, the DJ program's
    // window it found last, whether the screen permission prompt was shown, the drag answers it
    // listens to, the versions read
    // per process, the names of the programs met in front.
    struct Memory;
    Memory &memory() { return *m_memory; }

    // Readable for tests.
    bool pressed() const;
    std::uint64_t dj_window_number() const;
    bool asked_screen() const;
    int cached_names() const;

private:
    std::unique_ptr<Memory> m_memory;
};

struct Layer::Memory {
    std::atomic<bool> pressed{false};
    std::atomic<std::uint64_t> dj_window{0};
    std::atomic<std::uint64_t> dj_window_seen{0}; // the last one found, kept while none is
    std::atomic<bool> asked_screen{false};
    std::atomic<DropAnswers *> drop_answers{nullptr}; // listening since watch_drop_answers
    std::mutex versions_mutex;
    std::map<std::int64_t, std::optional<Version>> versions;
    mutable std::mutex names_mutex;
    rules::NameCache names;
};

// The layer of the system this program was built for (chosen by the build: X11 on Linux).
std::unique_ptr<Layer> make_system_layer();

// Hands a press of one of the program's shortcuts to the Hotkey objects, in the order they were
// made, until one takes it; false when none did. `signature` and `id` are none when the press
// cannot be read. GUI thread.
bool deliver_hotkey_press(std::optional<std::uint32_t> signature, std::optional<std::uint32_t> id);

// The single-instance lock file, one for both editions: $XDG_DATA_HOME/Velmora/instance.lock.
QString lock_file_path();

} // namespace velmora::platform
