// The global shortcut: registration state, change with rollback, and the hand-over of a press
// to the object it belongs to.
#include "core/guard.h"
#include "platform/layer.h"
#include "text/hotkeys.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace velmora::platform {

namespace {

// Live objects in the order they were made; the GUI thread only.
std::vector<Hotkey *> &live_hotkeys() {
    static std::vector<Hotkey *> all;
    return all;
}

QString normal_or_default(const QString &spec) {
    return text::hotkeys::normal(spec.isEmpty() ? text::hotkeys::DEFAULT : spec);
}

} // namespace

bool deliver_hotkey_press(std::optional<std::uint32_t> signature, std::optional<std::uint32_t> id) {
    const std::vector<Hotkey *> snapshot = live_hotkeys();
    for (Hotkey *h : snapshot)
        if (h->on_event(signature, id))
            return true;
    return false;
}

Hotkey::Hotkey(QCoreApplication *, std::function<void()> callback, const QString &spec, std::uint32_t hotkey_id)
    : m_spec(normal_or_default(spec)), m_callback(std::move(callback)), m_id(hotkey_id) {
    live_hotkeys().push_back(this);
}

Hotkey::~Hotkey() {
    unregister();
    auto &all = live_hotkeys();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Hotkey::set_spec(const QString &spec) { m_spec = spec; }

bool Hotkey::register_() {
    if (m_ref)
        return true;
    Shortcuts *backend = layer().shortcuts();
    if (!backend)
        return false;
    const auto handle = backend->grab(m_spec, m_id);
    if (!handle)
        return false;
    m_ref = handle;
    m_backend = backend;
    return true;
}

void Hotkey::unregister() {
    if (!m_ref)
        return;
    if (m_backend)
        m_backend->ungrab(*m_ref);
    m_ref.reset();
    m_backend = nullptr;
}

bool Hotkey::change(const QString &spec) {
    const QString old = m_spec;
    const bool was_on = registered();
    unregister();
    m_spec = text::hotkeys::normal(spec);
    if (register_())
        return true;
    m_spec = old;
    if (was_on)
        register_();
    return false;
}

bool Hotkey::on_event(std::optional<std::uint32_t> signature, std::optional<std::uint32_t> id) {
    // A press that cannot be read is nobody's: it goes on to the next handler.
    if (!signature || !id || *signature != HOTKEY_SIGNATURE || *id != m_id)
        return false;
    auto cb = m_callback;
    QTimer::singleShot(0, QCoreApplication::instance(), [cb] {
        if (cb)
            core::guard::call(cb);
    });
    return true;
}

} // namespace velmora::platform
