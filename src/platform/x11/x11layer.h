#pragma once
// The operating-system layer over X11: XTest for the pointer and the keys, the EWMH window
// lists for programs, focus and windows, XGetImage for captures, XKB for layouts, key grabs
// on the root window for the global shortcuts.
#include "platform/desktop.h"

#include <memory>
#include <mutex>

namespace velmora::sysutil::x11 {

class X11Layer : public DesktopLayer {
public:
    // Opens its own connection to the display Qt uses; without one every display operation
    // finds nothing and the permission tests answer false (Wayland, no display).
    X11Layer();
    ~X11Layer() override;

    // Connects to the display on first use; false without one.
    bool open();
    HotkeyBackend *hotkeys() override;

protected:
    std::vector<RunningApp> running_apps() override;
    std::optional<AppHandle> front() override;
    QString proc_name(std::int64_t pid) override;
    QString window_app_name(std::uint64_t window) override;
    void activate(const AppHandle &app) override;
    void activate_own(QWidget *widget) override;
    std::vector<rules::WindowRecord> window_list() override;
    QImage window_image(std::uint64_t window, const Rect &rect) override;
    QImage screen_image(const Rect &rect) override;
    bool input_allowed() override;
    bool screen_preflight() override;
    QPointF pointer() override;
    void post_mouse(Mouse kind, double x, double y) override;
    void post_key(std::uint32_t keysym, bool down) override;
    bool modifiers_held() override;
    std::optional<int> active_group() override;
    std::optional<int> latin_group() override;
    bool select_group(int group) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::recursive_mutex m_mutex;
    bool m_gaveUp = false;
};

// The layer for this system: X11 when the program runs on an X display (Qt's xcb platform),
// otherwise the same layer without a display.
std::unique_ptr<Layer> make_layer();

} // namespace velmora::sysutil::x11
