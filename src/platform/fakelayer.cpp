/*
 * Stands in for the operating system with settable answers and a log of what was asked of it. A
 * test fills fields such as front_app or proc_names, calls the shared layer logic, then checks the
 * recorded events in order. Pauses advance a private clock and take no real time, and the fail, ok
 * and refused settings steer the code into its error paths. Shortcuts go through a small backend
 * that shares its handles with the layer.
 */
#include "platform/fakelayer.h"

#include "text/hotkeys.h"

namespace velmora::sysutil {

FakeLayer::FakeLayer() = default;
FakeLayer::~FakeLayer() = default;

std::vector<FakeLayer::Event> FakeLayer::events_of(const QString &kind) const {
    std::vector<Event> out;
    for (const Event &e : events)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

std::optional<AppHandle> FakeLayer::front() {
    // Thrown so that the catch blocks around front() in the shared logic can be exercised.
    if (fail_front)
        throw PlatformError("no answer about the front program");
    return front_app;
}

QString FakeLayer::proc_name(std::int64_t pid) {
    auto it = proc_names.find(pid);
    return it == proc_names.end() ? QString() : it->second;
}

QString FakeLayer::window_app_name(std::uint64_t window) {
    auto it = window_names.find(window);
    return it == window_names.end() ? QString() : it->second;
}

void FakeLayer::activate(const AppHandle &app) {
    // An event's two number fields carry the pid and the window here, not a position.
    events.push_back({QStringLiteral("activate"), double(app.pid), double(app.window)});
}

void FakeLayer::activate_own(QWidget *) { events.push_back({QStringLiteral("activate_own")}); }

QImage FakeLayer::window_image(std::uint64_t, const Rect &) { return window_picture; }
QImage FakeLayer::screen_image(const Rect &) { return screen_picture; }

bool FakeLayer::input_allowed() {
    if (fail_permissions)
        throw PlatformError("cannot ask");
    return input_ok;
}

bool FakeLayer::screen_preflight() {
    if (fail_permissions)
        throw PlatformError("cannot ask");
    return screen_ok;
}

void FakeLayer::post_mouse(Mouse kind, double x, double y) {
    // Indexed by the enum's value, so the order must stay that of Mouse: Moved, Dragged, Down, Up.
    // Dragged is 1 and gives "drag".
    static const char *const names[] = {"move", "drag", "down", "up"};
    events.push_back({QString::fromLatin1(names[int(kind)]), x, y});
}

void FakeLayer::post_key(std::uint32_t keysym, bool down) {
    events.push_back({QStringLiteral("key"), 0, 0, keysym, down});
}

bool FakeLayer::modifiers_held() {
    // Counts down one per call: with 2, the first two calls report the modifiers as they were set
    // and the third releases them. A negative count leaves modifiers_down as the test set it.
    if (modifiers_down_polls >= 0) {
        if (modifiers_down_polls == 0)
            modifiers_down = false;
        else
            --modifiers_down_polls;
    }
    return modifiers_down;
}

void FakeLayer::pause(int ms) {
    events.push_back({QStringLiteral("pause"), double(ms)});
    // Moving the clock in place of sleeping lets a wait run through its timeout at once.
    m_clock += std::chrono::milliseconds(ms);
}

std::unique_ptr<QMimeData> FakeLayer::clipboard_copy() {
    if (!clipboard)
        return nullptr;
    auto copy = std::make_unique<QMimeData>();
    for (const QString &f : clipboard->formats())
        copy->setData(f, clipboard->data(f));
    return copy;
}

bool FakeLayer::clipboard_put(std::unique_ptr<QMimeData> data) {
    clipboard = std::move(data);
    return true;
}

bool FakeLayer::clipboard_set_text(const QString &text) {
    // Emptied before the refusal is checked, so a failed write leaves the clipboard empty and not
    // with its old content.
    clipboard.reset();
    if (!clipboard_writable)
        return false;
    clipboard = std::make_unique<QMimeData>();
    clipboard->setText(text);
    return true;
}

bool FakeLayer::select_group(int g) {
    // A refused switch changes no group and records no event.
    if (!group_switch_ok)
        return false;
    group = g;
    events.push_back({QStringLiteral("group"), double(g)});
    return true;
}

void FakeLayer::reveal(const QString &path) { events.push_back({QStringLiteral("reveal"), 0, 0, 0, false, path}); }

std::optional<std::uintptr_t> FakeLayer::Backend::grab(const QString &spec, std::uint32_t id) {
    if (m_owner.refused_shortcuts.contains(spec))
        return std::nullopt;
    // Each grab gets a new handle, and both maps use it as key: the owner's for the shortcut text,
    // the backend's for the id. ungrab() must therefore erase from both.
    const std::uintptr_t h = m_next++;
    m_owner.grabbed[h] = spec;
    ids[h] = id;
    return h;
}

void FakeLayer::Backend::ungrab(std::uintptr_t handle) {
    m_owner.grabbed.erase(handle);
    ids.erase(handle);
}

bool FakeLayer::press_shortcut(const QString &spec) {
    // Only the wanted text is normalised, so a match needs the grabbed text to be in normal form
    // already. The first match is delivered with the id stored for its handle.
    const QString want = hotkeys::normal(spec);
    for (const auto &[h, s] : grabbed)
        if (s == want)
            return deliver_hotkey_press(HOTKEY_SIGNATURE, m_backend.ids[h]);
    return false;
}

} // namespace velmora::sysutil
