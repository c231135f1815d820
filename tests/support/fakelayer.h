#pragma once
// An in-memory desktop for tests: running programs, the program in front, windows, screens,
// pictures, the pointer, the clipboard, keyboard groups and the global shortcuts are plain
// fields; everything the layer does to the system is recorded in `events`. Waits take no time
// (they advance a clock of its own). Each role can be taken away (`offered`) to stand for a
// system that lacks it. Install it with platform::ScopedLayer. Not for use from several threads
// at once.
#include "platform/layer.h"
#include "platform/qtfiles.h"

#include <QSet>

#include <map>

namespace velmora::platform {

class FakeLayer : public Layer {
public:
    FakeLayer();
    ~FakeLayer() override;

    // One thing the layer did: "move", "drag", "down", "up" (x, y), "key" (keysym, down),
    // "pause" (ms in x), "activate" (pid in x), "activate_own", "reveal" (text), "group" (x).
    struct Event {
        QString kind;
        double x = 0, y = 0;
        std::uint32_t key = 0;
        bool down = false;
        QString text;
        bool operator==(const Event &) const = default;
    };

    // The roles this desktop has.
    struct Offered {
        bool windows = true, input = true, capture = true, clipboard_files = true, shortcuts = true, processes = true;
    } offered;

    // ---- the desktop ----
    // Running programs: those with a window (window != 0) as windows name them, the others as
    // processes.
    std::vector<RunningApp> apps;
    std::optional<AppHandle> front_app;
    std::map<std::int64_t, QString> proc_names;
    QSet<std::int64_t> other_users; // processes that run as another user (the rest are this user's)
    std::map<std::uint64_t, QString> window_names;
    std::map<std::int64_t, QString> versions;     // the version text a process's program declares
    std::vector<rules::WindowRecord> window_list; // windows on screen, front to back
    // How windows stand (window_facts): while empty every window stands shown; else a window not
    // in it is gone. The window in front at a point (window_at; none: the system cannot tell),
    // and the processes that are stopped.
    std::map<std::uint64_t, WindowFacts> facts;
    std::function<std::optional<std::uint64_t>(double, double)> front_at;
    QSet<std::int64_t> stopped;
    std::vector<rules::Screen> screen_list; // top-left coordinates
    QImage window_picture, screen_picture;  // what the captures give (null: nothing)
    bool fail_capture = false;              // the captures fail with PlatformError
    int window_captures = 0, screen_captures = 0;
    double ui_zoom = 1.0;      // ui_scale gives the pixels per unit times this
    bool window_first = false; // the window-only capture is tried for every program
    QString tool = QStringLiteral("import");
    bool input_ok = true, screen_ok = true;
    bool fail_front = false, fail_permissions = false;
    int screen_requests = 0;
    QPointF pointer_at;
    bool modifiers_down = false;
    int modifiers_down_polls = -1; // when >= 0, the modifiers go up after this many looks
    std::unique_ptr<QMimeData> clipboard;
    bool clipboard_writable = true;
    std::optional<int> group, latin;
    bool group_switch_ok = true;
    QSet<QString> refused_shortcuts;           // shortcuts the system refuses
    std::map<std::uintptr_t, QString> grabbed; // shortcuts registered now, by handle
    // The load: each look at every process takes the next of `looks` (the last one stays);
    // `facts_of` answers from the latest look taken (the first before any). Closing requests and
    // stop signals are recorded as events "close" (window in x, pid in y) and "stop" (pid in x,
    // down: forced); a close or a stop is refused for the windows and pids in `refuse`, and a
    // stopped process leaves the looks when `stop_ends`.
    std::vector<std::vector<ProcessFacts>> looks;
    std::optional<MemoryFacts> memory_now;
    PowerFacts power_now;
    std::vector<AppHandle> shown; // windows on screen; when empty, those of `apps`
    QSet<std::uint64_t> refuse;
    bool stop_ends = true;
    size_t looks_taken = 0;
    std::vector<Event> events;

    // ---- helpers ----
    std::vector<Event> events_of(const QString &kind) const;
    void clear_events() { events.clear(); }
    // Presses one of the registered shortcuts as the system would deliver it.
    bool press_shortcut(const QString &spec);

    Windows *windows() override;
    Input *input() override;
    Capture *capture() override;
    ClipboardFiles *clipboard_files() override;
    Shortcuts *shortcuts() override;
    Processes *processes() override;

private:
    struct Roles;
    std::unique_ptr<Roles> m_roles;
    std::chrono::steady_clock::time_point m_clock{};
    std::map<std::uintptr_t, std::uint32_t> m_ids;
    std::uintptr_t m_next = 1;
};

} // namespace velmora::platform
