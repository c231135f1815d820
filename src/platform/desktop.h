#pragma once
// The operating-system layer's own logic, written once over a few primitives that each system
// (X11Layer) or a test (FakeLayer) fills in: the application in front and its name cache,
// the DJ program's window, the captures and their fallback, mouse and key sequences, the
// paste, the wait for the modifiers, the keyboard layout switch, the permission answers.
#include "platform/layer.h"
#include "platform/rules.h"

#include <QMimeData>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace velmora::sysutil {

class DesktopLayer : public Layer {
public:
    DesktopLayer();
    ~DesktopLayer() override;

    bool offers(std::string_view name) const override;

    bool has_permissions(bool prompt) override;
    bool can_read_screen(bool prompt) override;

    bool process_running(const QString &prefix) override;
    std::optional<AppHandle> foreground_window() override;
    void activate_widget(QWidget *widget) override;
    void set_foreground(const std::optional<AppHandle> &handle) override;
    void set_foreground_dj(const std::optional<Rect> &djWindow) override;
    QString front_app_name() override;
    bool traktor_in_front() override;
    bool own_app_in_front() override;
    std::optional<Version> traktor_version() override;

    std::optional<Rect> traktor_window() override;
    std::optional<Rect> visible_rect(const Rect &rect) override;
    std::optional<QImage> grab_window(const std::optional<Rect> &handle, const Rect &rect) override;
    QImage grab_screen(const Rect &rect) override;
    std::optional<RectF> usable_rect(double x, double y) override;
    QPointF keep_off_dock(double x, double y, double margin) override;

    QPoint cursor_pos() override;
    void move_mouse(double x, double y) override;
    void left_down() override;
    void left_up() override;
    void click(double x, double y) override;

    void press_keys(const QString &combo) override;
    std::optional<QString> get_clipboard_text() override;
    bool set_clipboard_text(const QString &text) override;
    bool paste_text(const QString &text) override;
    bool wait_modifiers_up(double timeout) override;
    std::optional<InputSource> keyboard_english() override;
    void keyboard_restore(const std::optional<InputSource> &old) override;

    // The key combination that pastes in the programs of this system.
    virtual QString PASTE_KEY() const { return QStringLiteral("ctrl+v"); }

    // Layer state, readable for tests.
    bool pressed() const { return m_pressed; }
    std::uint64_t dj_window_number() const { return m_djWid; }
    bool asked_screen() const { return m_askedScreen; }
    int cached_names() const;

    // One running program: its process, its name, one of its top-level windows (0: none).
    struct RunningApp {
        std::int64_t pid = 0;
        QString name;
        std::uint64_t window = 0;
    };
    enum class Mouse { Moved, Dragged, Down, Up };

protected:
    // ---- primitives ----
    // Running programs, in a stable order.
    virtual std::vector<RunningApp> running_apps() = 0;
    // The program in front: its process (0 when unknown) and its window; none when nothing is.
    virtual std::optional<AppHandle> front() = 0;
    // The process's own name, empty when there is none.
    virtual QString proc_name(std::int64_t pid) = 0;
    // The name a window gives its program (class name, else title), empty when none.
    virtual QString window_app_name(std::uint64_t window) = 0;
    virtual void activate(const AppHandle &app) = 0;
    virtual void activate_own(QWidget *widget) = 0;
    // Running Traktor processes with a way to read their version.
    virtual std::vector<rules::TraktorProcess> traktor_processes() { return {}; }

    // Top-level windows that are on screen, front to back.
    virtual std::vector<rules::WindowRecord> window_list() = 0;
    // Displays and screens in logical coordinates (default: Qt's screens).
    virtual std::vector<Rect> displays();
    virtual std::vector<rules::Screen> screens();
    // Only the window's own pixels inside rect (screen coordinates); null when none.
    virtual QImage window_image(std::uint64_t window, const Rect &rect) = 0;
    // What the screen shows inside rect; null when it cannot be read.
    virtual QImage screen_image(const Rect &rect) = 0;
    // The screenshot program of the last way out (ImageMagick's import).
    virtual QString capture_tool() const { return QStringLiteral("import"); }

    virtual bool input_allowed() = 0;
    virtual bool screen_preflight() = 0;
    virtual void screen_request() {}

    virtual QPointF pointer() = 0;
    virtual void post_mouse(Mouse kind, double x, double y) = 0;
    virtual void post_key(std::uint32_t keysym, bool down) = 0;
    // Shift, Control, Alt or Super is held (Caps Lock and the others do not count).
    virtual bool modifiers_held() = 0;
    virtual void pause(int ms);
    virtual std::chrono::steady_clock::time_point now();

    // Clipboard (default: Qt's, used on the GUI thread whatever thread asks).
    virtual std::unique_ptr<QMimeData> clipboard_copy();      // every format; null when empty
    virtual bool clipboard_put(std::unique_ptr<QMimeData> data);  // null empties it
    virtual bool clipboard_set_text(const QString &text);

    // Keyboard layout groups.
    virtual std::optional<int> active_group() = 0;
    virtual std::optional<int> latin_group() = 0;
    virtual bool select_group(int group) = 0;

    // The process-name prefix of the DJ program in use.
    QString dj_process() const;
    std::optional<std::int64_t> front_pid();

private:
    QImage capture_with_tool(const Rect &rect);

    std::atomic<bool> m_pressed{false};
    std::atomic<std::uint64_t> m_djWid{0};
    std::atomic<bool> m_askedScreen{false};
    std::mutex m_seenMutex;
    std::map<std::int64_t, std::optional<Version>> m_traktorSeen;
    mutable std::mutex m_namesMutex;
    rules::NameCache m_pidNames;
};

} // namespace velmora::sysutil
