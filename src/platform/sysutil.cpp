#include "platform/sysutil.h"

#include "platform/layer.h"
#include "platform/x11/x11layer.h"

#include <atomic>
#include <mutex>

namespace velmora::sysutil {

namespace {

std::atomic<Layer *> g_override{nullptr};

Layer &systemLayer() {
    // Chosen once, on first use, and kept until the process ends.
    static Layer *const chosen = x11::make_layer().release();
    return *chosen;
}

} // namespace

Layer &layer() {
    if (Layer *l = g_override.load())
        return *l;
    return systemLayer();
}

ScopedLayer::ScopedLayer(Layer &l) : m_old(g_override.exchange(&l)) {}
ScopedLayer::~ScopedLayer() { g_override.store(m_old); }

bool offers(std::string_view name) { return layer().offers(name); }

bool already_running() { return layer().already_running(); }
void prepare_app(QCoreApplication *app) { layer().prepare_app(app); }
bool has_permissions(bool prompt) { return layer().has_permissions(prompt); }
bool can_read_screen(bool prompt) { return layer().can_read_screen(prompt); }
bool process_running(const QString &prefix) { return layer().process_running(prefix); }
std::optional<AppHandle> foreground_window() { return layer().foreground_window(); }
bool is_own(const std::optional<AppHandle> &handle, const QWidget *widget) { return layer().is_own(handle, widget); }
void activate_widget(QWidget *widget) { layer().activate_widget(widget); }
void set_foreground(const std::optional<AppHandle> &handle) { layer().set_foreground(handle); }
void set_foreground(const std::optional<Rect> &djWindow) { layer().set_foreground_dj(djWindow); }
QString front_app_name() { return layer().front_app_name(); }
bool traktor_in_front() { return layer().traktor_in_front(); }
bool dj_in_front() { return layer().dj_in_front(); }
bool own_app_in_front() { return layer().own_app_in_front(); }
std::optional<Version> traktor_version() { return layer().traktor_version(); }

std::optional<Rect> traktor_window() { return layer().traktor_window(); }
std::optional<Rect> visible_rect(const Rect &rect) { return layer().visible_rect(rect); }
double ui_scale(const Rect &rect, double px_per_coord) { return layer().ui_scale(rect, px_per_coord); }
std::optional<QImage> grab_window(const std::optional<Rect> &handle, const Rect &rect) {
    return layer().grab_window(handle, rect);
}
QImage grab_screen(const Rect &rect) { return layer().grab_screen(rect); }
bool GRAB_WINDOW_ALWAYS() { return layer().GRAB_WINDOW_ALWAYS(); }
std::optional<RectF> usable_rect(double x, double y) { return layer().usable_rect(x, y); }
QPointF keep_off_dock(double x, double y, double margin) { return layer().keep_off_dock(x, y, margin); }

QPoint cursor_pos() { return layer().cursor_pos(); }
void move_mouse(double x, double y) { layer().move_mouse(x, y); }
void left_down() { layer().left_down(); }
void left_up() { layer().left_up(); }
void click(double x, double y) { layer().click(x, y); }
QPoint drag_source(const QWidget *widget) { return layer().drag_source(widget); }

void press_keys(const QString &combo) { layer().press_keys(combo); }
std::optional<QString> get_clipboard_text() { return layer().get_clipboard_text(); }
bool set_clipboard_text(const QString &text) { return layer().set_clipboard_text(text); }
bool paste_text(const QString &text) { return layer().paste_text(text); }
bool wait_modifiers_up(double timeout) { return layer().wait_modifiers_up(timeout); }
std::optional<InputSource> keyboard_english() { return layer().keyboard_english(); }
void keyboard_restore(const std::optional<InputSource> &old) { layer().keyboard_restore(old); }
QString RB_SEARCH_KEY() { return layer().RB_SEARCH_KEY(); }
QString RB_TAG_SETTING() { return layer().RB_TAG_SETTING(); }
QString TRAY_PLACE() { return layer().TRAY_PLACE(); }

void reveal(const QString &path) { layer().reveal(path); }
bool trash(const QString &path) { return layer().trash(path); }
QStringList locked_by(const QString &path) { return layer().locked_by(path); }

} // namespace velmora::sysutil
