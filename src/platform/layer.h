#pragma once
// The operating-system layer as an object.
//
// Layer is a layer that offers only the operations every system has; each optional operation
// answers with its neutral default. DesktopLayer (platform/desktop.h) holds the logic that does
// not depend on the system, written over a few primitives, and X11Layer and FakeLayer fill
// the primitives in.
#include "platform/sysutil.h"

#include <memory>
#include <vector>

namespace velmora::sysutil {

// How a layer registers the global shortcuts of the program.
class HotkeyBackend {
public:
    virtual ~HotkeyBackend() = default;
    // Registers a shortcut (normal form) for the registration number `id`; the handle, or none
    // when the system refused it (the backend logs the refusal).
    virtual std::optional<std::uintptr_t> grab(const QString &spec, std::uint32_t id) = 0;
    virtual void ungrab(std::uintptr_t handle) = 0;
};

// Hands a press of one of the program's shortcuts to the Hotkey objects, in the order they were
// made, until one takes it; false when none did. `signature` and `id` are none when the press
// cannot be read. GUI thread.
bool deliver_hotkey_press(std::optional<std::uint32_t> signature, std::optional<std::uint32_t> id);

// Whether `name` is one of the names a desktop layer offers (every public operation and
// constant of sysutil).
bool offers_desktop(std::string_view name);

// The single-instance lock file, one for both editions: $XDG_DATA_HOME/Velmora/instance.lock.
QString lock_file_path();

class Layer {
public:
    virtual ~Layer();

    // Names of the operations this layer has (see sysutil::offers).
    virtual bool offers(std::string_view name) const;

    virtual bool already_running();
    virtual void prepare_app(QCoreApplication *) {}
    virtual bool has_permissions(bool) { return true; }
    virtual bool can_read_screen(bool) { return true; }
    virtual bool process_running(const QString &) { return false; }
    virtual std::optional<AppHandle> foreground_window() { return std::nullopt; }
    virtual bool is_own(const std::optional<AppHandle> &handle, const QWidget *widget);
    virtual void activate_widget(QWidget *) {}
    virtual void set_foreground(const std::optional<AppHandle> &) {}
    virtual void set_foreground_dj(const std::optional<Rect> &) {}
    virtual QString front_app_name() { return QStringLiteral("?"); }
    virtual bool traktor_in_front() { return false; }
    virtual bool dj_in_front() { return traktor_in_front(); }
    virtual bool own_app_in_front() { return false; }
    virtual std::optional<Version> traktor_version() { return std::nullopt; }

    virtual std::optional<Rect> traktor_window() { return std::nullopt; }
    virtual std::optional<Rect> visible_rect(const Rect &) { return std::nullopt; }
    virtual double ui_scale(const Rect &, double px_per_coord) { return px_per_coord; }
    virtual std::optional<QImage> grab_window(const std::optional<Rect> &, const Rect &) { return std::nullopt; }
    virtual QImage grab_screen(const Rect &) { return {}; }
    virtual bool GRAB_WINDOW_ALWAYS() const { return false; }
    virtual std::optional<RectF> usable_rect(double, double) { return std::nullopt; }
    virtual QPointF keep_off_dock(double x, double y, double) { return {x, y}; }

    virtual QPoint cursor_pos();
    virtual void move_mouse(double, double) {}
    virtual void left_down() {}
    virtual void left_up() {}
    virtual void click(double, double) {}
    virtual QPoint drag_source(const QWidget *widget);

    virtual void press_keys(const QString &);
    virtual std::optional<QString> get_clipboard_text() { return std::nullopt; }
    virtual bool set_clipboard_text(const QString &) { return false; }
    virtual bool paste_text(const QString &) { return false; }
    virtual bool wait_modifiers_up(double) { return true; }
    virtual std::optional<InputSource> keyboard_english() { return std::nullopt; }
    virtual void keyboard_restore(const std::optional<InputSource> &) {}
    virtual QString RB_SEARCH_KEY() const { return QStringLiteral("ctrl+f"); }
    virtual QString RB_TAG_SETTING() const { return QStringLiteral("rb_tag_key"); }
    virtual QString TRAY_PLACE() const;

    virtual void reveal(const QString &path);
    virtual bool trash(const QString &path);
    virtual QStringList locked_by(const QString &) { return {}; }

    // The registrar of global shortcuts; a layer without one refuses every shortcut.
    virtual HotkeyBackend *hotkeys() { return nullptr; }
};

} // namespace velmora::sysutil
