#pragma once
// An in-memory desktop for tests: running programs, the program in front, windows, screens,
// pictures, the pointer, the clipboard, keyboard groups and the global shortcuts are plain
// fields; everything the layer does to the system is recorded in `events`. Waits take no time
// (they advance a clock of its own). Install it with sysutil::ScopedLayer.
#include "platform/desktop.h"

#include <QSet>

namespace velmora::sysutil {

class FakeLayer : public DesktopLayer {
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

    // ---- the desktop ----
    std::vector<RunningApp> apps;
    std::optional<AppHandle> front_app;
    std::map<std::int64_t, QString> proc_names;
    std::map<std::uint64_t, QString> window_names;
    std::vector<rules::TraktorProcess> traktors;
    std::vector<rules::WindowRecord> windows;
    std::vector<rules::Screen> screen_list;  // top-left coordinates
    QImage window_picture, screen_picture;   // what the captures give (null: nothing)
    QString tool = QStringLiteral("import");
    bool input_ok = true, screen_ok = true;
    bool fail_front = false, fail_permissions = false;
    int screen_requests = 0;
    QPointF pointer_at;
    bool modifiers_down = false;
    int modifiers_down_polls = -1;  // when >= 0, the modifiers go up after this many looks
    std::unique_ptr<QMimeData> clipboard;
    bool clipboard_writable = true;
    std::optional<int> group, latin;
    bool group_switch_ok = true;
    QSet<QString> refused_shortcuts;           // shortcuts the system refuses
    std::map<std::uintptr_t, QString> grabbed;  // shortcuts registered now, by handle
    std::vector<Event> events;

    // ---- helpers ----
    std::vector<Event> events_of(const QString &kind) const;
    void clear_events() { events.clear(); }
    // Presses one of the registered shortcuts as the system would deliver it.
    bool press_shortcut(const QString &spec);

    HotkeyBackend *hotkeys() override { return &m_backend; }
    void reveal(const QString &path) override;

protected:
    std::vector<RunningApp> running_apps() override { return apps; }
    std::optional<AppHandle> front() override;
    QString proc_name(std::int64_t pid) override;
    QString window_app_name(std::uint64_t window) override;
    void activate(const AppHandle &app) override;
    void activate_own(QWidget *widget) override;
    std::vector<rules::TraktorProcess> traktor_processes() override { return traktors; }
    std::vector<rules::WindowRecord> window_list() override { return windows; }
    std::vector<rules::Screen> screens() override { return screen_list; }
    QImage window_image(std::uint64_t window, const Rect &rect) override;
    QImage screen_image(const Rect &rect) override;
    QString capture_tool() const override { return tool; }
    bool input_allowed() override;
    bool screen_preflight() override;
    void screen_request() override { ++screen_requests; }
    QPointF pointer() override { return pointer_at; }
    void post_mouse(Mouse kind, double x, double y) override;
    void post_key(std::uint32_t keysym, bool down) override;
    bool modifiers_held() override;
    void pause(int ms) override;
    std::chrono::steady_clock::time_point now() override { return m_clock; }
    std::unique_ptr<QMimeData> clipboard_copy() override;
    bool clipboard_put(std::unique_ptr<QMimeData> data) override;
    bool clipboard_set_text(const QString &text) override;
    std::optional<int> active_group() override { return group; }
    std::optional<int> latin_group() override { return latin; }
    bool select_group(int g) override;

private:
    class Backend : public HotkeyBackend {
    public:
        explicit Backend(FakeLayer &owner) : m_owner(owner) {}
        std::optional<std::uintptr_t> grab(const QString &spec, std::uint32_t id) override;
        void ungrab(std::uintptr_t handle) override;
        std::map<std::uintptr_t, std::uint32_t> ids;

    private:
        FakeLayer &m_owner;
        std::uintptr_t m_next = 1;
    };
    Backend m_backend{*this};
    std::chrono::steady_clock::time_point m_clock{};
};

} // namespace velmora::sysutil
