#pragma once
// The operating-system layer over X11 on Linux: the EWMH window lists for programs, focus and
// windows; XTest for the pointer and the keys and XKB for layouts; a window's own pixels through
// the X Composite extension and the screen through XGetImage for captures; key
// grabs on the root window for the global shortcuts (x11hotkeys.h); /proc for processes; the
// clipboard through Qt and files through the freedesktop standards (platform/qtfiles.h).
#include "platform/layer.h"

#include <memory>

class QRegion;

namespace velmora::platform::x11 {

// The layer's own connection to the display Qt uses, shared by its roles (connection.h).
class Connection;

class X11Windows : public Windows {
public:
    explicit X11Windows(Connection &c) : m_c(c) {}
    std::optional<AppHandle> front() override;
    QString window_app_name(std::uint64_t window) override;
    std::vector<RunningApp> app_windows() override;
    std::vector<rules::WindowRecord> window_list() override;
    void activate(const AppHandle &app) override;
    void activate_own(QWidget *widget) override;
    std::vector<AppHandle> shown_windows() override;
    bool request_close(std::uint64_t window) override;
    std::optional<WindowFacts> window_facts(std::uint64_t window) override;
    std::optional<std::uint64_t> window_at(double x, double y) override;
    std::vector<rules::WindowRecord> unframed_over(std::uint64_t window) override;

private:
    Connection &m_c;
};

class X11Input : public Input {
public:
    explicit X11Input(Connection &c) : m_c(c) {}
    bool allowed() override;
    QPointF pointer() override;
    void post_mouse(Mouse kind, double x, double y) override;
    void post_key(std::uint32_t keysym, bool down) override;
    bool modifiers_held() override;
    std::optional<int> active_group() override;
    std::optional<int> latin_group() override;
    bool select_group(int group) override;

private:
    Connection &m_c;
};

class X11Capture : public Capture {
public:
    explicit X11Capture(Connection &c) : m_c(c) {}
    bool preflight() override;
    // The window's own pixels inside rect wherever it lies, also where other windows cover it or
    // no screen shows it (capture.cpp); null without the Composite extension.
    QImage window_image(std::uint64_t window, const Rect &rect) override;
    QImage screen_image(const Rect &rect) override;
    // The picture's pixels per coordinate unit times the desktop's interface scale
    // (rules::desktop_scale of this display's resource database and this process's environment).
    double ui_scale(const Rect &rect, double px_per_coord) override;
    // Where the display has the Composite extension.
    bool window_capture_first() const override;
    // What is drawn on the root window (every window's drawing where nothing redirects it),
    // through the Damage extension; null without it.
    std::unique_ptr<Redraw> watch_redraw() override;
    // An event of the layer's connection that the captures look for (the end of the window
    // redirected), taken wherever it is read.
    void note(const void *event);

private:
    // The parts of the window (root coordinates) the screen did not show: off the root window
    // or under windows stacked above it.
    QRegion hidden_parts(unsigned long window, const QRect &bounds);
    // Redirects the window (giving up the one redirected before) and waits for its hidden parts
    // to be drawn.
    void redirect(unsigned long window, const QRect &bounds);

    Connection &m_c;
    std::uint64_t m_redirected = 0; // the window whose own pixels are kept; under the connection's lock
};

// Processes as /proc lists them.
class ProcProcesses : public Processes {
public:
    std::vector<RunningApp> list() override;
    QString process_name(std::int64_t pid) override;
    std::optional<bool> own(std::int64_t pid) override;
    std::vector<ProcessFacts> facts() override;
    std::optional<ProcessFacts> facts_of(std::int64_t pid) override;
    std::optional<MemoryFacts> memory() override;
    PowerFacts power() override;
    bool stop(std::int64_t pid, StopSignal signal) override;
    std::optional<bool> stopped(std::int64_t pid) override;
};

// The listener to the answers of drop targets (x11/dropanswers.cpp), made on the first call (GUI
// thread) and kept for the process; null without Qt's X11 connection.
DropAnswers *drop_answer_watch();

// Keeps the place a drag of this program tells where the pointer is on every monitor
// (x11/dragpointer.cpp), for one drag; null where the screens all map alike.
std::unique_ptr<QObject> drag_pointer_mend();

// The process's own name from /proc (its comm, else its program's file name); empty when none.
QString proc_name(std::int64_t pid);

class X11Layer : public Layer {
public:
    // Without a display (Wayland, none) every display role finds nothing and the permission
    // checks answer false.
    X11Layer();
    ~X11Layer() override;

    Windows *windows() override { return &m_windows; }
    Input *input() override { return &m_input; }
    Capture *capture() override { return &m_capture; }
    ClipboardFiles *clipboard_files() override;
    Shortcuts *shortcuts() override;
    Processes *processes() override { return &m_processes; }
    DropAnswers *drop_answers() override { return drop_answer_watch(); }
    std::unique_ptr<QObject> drag_pointer() override { return drag_pointer_mend(); }

private:
    std::unique_ptr<Connection> m_connection;
    X11Windows m_windows;
    X11Input m_input;
    X11Capture m_capture;
    ProcProcesses m_processes;
    std::unique_ptr<ClipboardFiles> m_files;
};

} // namespace velmora::platform::x11
