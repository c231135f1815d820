/*
 * Holds two system-wide keys and decides when each is registered. The search shortcut is
 * registered and released directly by its setters, the recording pause and the life cycle, and a
 * refusal by the system is remembered so that the key texts leave it out. The DJ key mainly
 * follows a repeated check: events and setters change the inputs, then the watch compares the
 * wanted state with the held one and acts on the difference. Settings are stored before
 * keys_changed is emitted, because keys_text reads them again.
 */
#include "app/shell_keys.h"

#include "kit/bidi.h"
#include "app/shell.h"
#include "app/shell_life.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/sysutil.h"
#include "text/hotkeys.h"
#include "tools/hotkey_dialog.h"
#include "ui/searchpopup.h"

#include <QApplication>
#include <QWidget>

namespace velmora::app {

using core::log::lcVelmora;

namespace {

const char *word(bool b) { return b ? "True" : "False"; }

// A log record with its traceback: the message, then the failure's type and message.
void log_failure(const char *what, std::exception_ptr e) {
    qCCritical(lcVelmora).noquote() << QString::fromUtf8(what) + QLatin1Char('\n') + core::guard::describe(e).text();
}

} // namespace

Keys::Keys(QApplication &app, core::settings::Settings &settings, ui::SearchPopup &popup, const LifeCycle &life)
    : m_settings(settings), m_popup(popup), m_life(life) {
    m_search = std::make_unique<platform::Hotkey>(
        &app, [this] { core::guard::call([this] { m_popup.toggle(); }); },
        settings.get(QStringLiteral("hotkey")).to_string(), 1);
    QString dj = settings.get(QStringLiteral("dj_key")).to_string();
    // An empty stored value stands for the default key; keys_text makes the same substitution, so
    // the text and the key agree.
    if (dj.isEmpty())
        dj = text::hotkeys::DJ_KEY_DEFAULT;
    m_dj_key = std::make_unique<platform::Hotkey>(
        &app, [this] { core::guard::call([this] { on_dj_key(); }); },
        text::hotkeys::normal(dj, text::hotkeys::DJ_KEY_DEFAULT), 2);
    m_dj_watch.setInterval(250);
    connect(&m_dj_watch, &QTimer::timeout, this, [this] { dj_watch_refresh(); });
    // Checks at once instead of up to 250 ms later. This connection outlives a stopped timer, so a
    // check can also run in standby; it then finds active() false and wants no key.
    connect(&app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState) { dj_watch_refresh(); });
}

Keys::~Keys() { m_dj_watch.stop(); }

// The DJ key is named whenever its setting is on, held or not, as it comes and goes with the
// program in front. Both keys usable gives two labels joined by the Hebrew "or"; none gives an
// empty list and so the icon's name.
QString Keys::keys_text() const {
    QStringList parts;
    if (m_settings.get(QStringLiteral("hotkey_on")).to_bool(true) && !m_search_refused)
        parts << kit::ltr(text::hotkeys::label(m_settings.get(QStringLiteral("hotkey")).to_string()));
    if (m_settings.get(QStringLiteral("dj_key_on")).to_bool(true)) {
        QString dj = m_settings.get(QStringLiteral("dj_key")).to_string();
        if (dj.isEmpty())
            dj = text::hotkeys::DJ_KEY_DEFAULT;
        parts << kit::ltr(text::hotkeys::label(dj, text::hotkeys::DJ_KEY_DEFAULT));
    }
    const QString text = parts.join(QStringLiteral(" או "));
    return text.isEmpty() ? QStringLiteral("האייקון") : text;
}

// ---- the search shortcut -------------------------------------------------------------------------

QString Keys::hotkey_label() const { return text::hotkeys::label(m_search->spec()); }

bool Keys::set_hotkey(const QString &given) {
    const QString spec = text::hotkeys::normal(given);
    if (!text::hotkeys::global_ok(spec))
        return false;
    // Only a shortcut in use is put to the system now. In standby or when switched off the spec is
    // just stored, and a refusal shows at the next registration.
    if (m_life.active() && m_settings.get(QStringLiteral("hotkey_on")).to_bool(true)) {
        if (!m_search->change(spec))
            return false;
    } else {
        m_search->set_spec(spec);
    }
    m_search_refused = false; // held now, or not asked yet
    m_settings.set(QStringLiteral("hotkey"), spec);
    emit keys_changed();
    qCInfo(lcVelmora, "search shortcut: %s", qUtf8Printable(spec));
    return true;
}

// The flag is set before the refresh at the end, which reads it. On resuming, the DJ key is not
// registered here: that refresh takes it back only if the DJ software is in front.
void Keys::hotkey_pause(bool on) {
    m_paused = on;
    if (on) {
        m_search->unregister();
        m_dj_key->unregister();
    } else if (m_life.active() && m_settings.get(QStringLiteral("hotkey_on")).to_bool(true)) {
        try_search();
    }
    dj_watch_refresh();
}

// Switching on in standby changes just the setting; register_search reads it at the next
// activation.
void Keys::set_hotkey_on(bool on) {
    m_settings.set(QStringLiteral("hotkey_on"), on);
    if (!on)
        m_search->unregister();
    else if (m_life.active())
        try_search();
    emit keys_changed();
}

tools::hotkey_dialog::Hooks Keys::search_hooks() {
    tools::hotkey_dialog::Hooks hooks;
    // The hooks capture this object, so they must not be called after it is gone.
    hooks.set_hotkey = [this](const QString &spec) { return set_hotkey(spec); };
    hooks.hotkey_pause = [this](bool on) { hotkey_pause(on); };
    hooks.hotkey_label = [this] { return hotkey_label(); };
    hooks.hotkey_conflict = [](const QString &spec) { return text::hotkeys::mac_input_switch_conflict(spec); };
    return hooks;
}

// ---- the life cycle ------------------------------------------------------------------------------

void Keys::start_watch() { m_dj_watch.start(); }

// True also when the shortcut is switched off, so that activation does not announce a refusal that
// never happened.
bool Keys::register_search() { return !m_settings.get(QStringLiteral("hotkey_on")).to_bool(true) || try_search(); }

bool Keys::try_search() {
    const bool held = m_search->register_();
    set_search_refused(!held);
    return held;
}

void Keys::set_search_refused(bool refused) {
    // Repeated tries with the same outcome emit nothing; listeners hear only of a change.
    if (refused == m_search_refused)
        return;
    m_search_refused = refused;
    emit keys_changed();
}

// Each step has its own guard, so a failure to release one key still lets the watch stop and the
// other key go. LifeCycle clears its active flag before calling this, so a late check cannot take
// the DJ key again.
void Keys::standby() {
    core::guard::call([this] { m_search->unregister(); });
    core::guard::call([this] { m_dj_watch.stop(); });
    core::guard::call([this] { m_dj_key->unregister(); });
}

void Keys::release_search() { m_search->unregister(); }

// ---- the DJ key ----------------------------------------------------------------------------------

QString Keys::dj_key_label() const { return text::hotkeys::label(m_dj_key->spec(), text::hotkeys::DJ_KEY_DEFAULT); }

void Keys::on_dj_key() {
    if (m_popup.isVisible() && m_popup.isActiveWindow()) {
        m_popup.cycle_mode(); // the next suggestion mode, as Tab inside the window
    } else {
        m_popup.toggle();
    }
    // Runs once control is back in the event loop, after the key's callback has ended, so the key
    // is not unregistered from inside its own callback.
    QTimer::singleShot(0, this, [this] { dj_watch_refresh(); });
}

void Keys::dj_watch_refresh() {
    try {
        watch_dj_key();
    } catch (...) {
        // The check runs four times a second, so only the first failure in this object's life is
        // logged; the flag is never reset.
        if (!m_watch_err) {
            m_watch_err = true;
            log_failure("dj key watch", std::current_exception());
        }
    }
}

void Keys::watch_dj_key() {
    const bool active = m_life.active();
    bool front = false;
    try {
        if (active) {
            front = platform::dj_in_front();
            // This application in front counts as the DJ software in front only if it shows no
            // window besides Qt::Tool ones and the popup is hidden. With an ordinary window open,
            // such as a dialog, front stays false and the key is released.
            if (!front) {
                bool own_windows = false;
                for (const QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->windowType() != Qt::Tool)
                        own_windows = true;
                front = platform::own_app_in_front() && !own_windows && !m_popup.isVisible();
            }
        }
    } catch (...) {
        // When the front program cannot be told, the key is treated as not wanted and is released
        // rather than kept from other programs.
        front = false;
        if (!m_front_err) {
            m_front_err = true;
            log_failure("dj key: which app is in front?", std::current_exception());
        }
    }
    const QString front_name = active ? platform::front_app_name() : QString();
    const bool on = m_settings.get(QStringLiteral("dj_key_on")).to_bool(true);
    const bool held = m_dj_key->registered();
    // held is the state before this check acts. When the DJ software comes to the front, one
    // record says held False, and after a successful registration the next check logs held True.
    const auto parts = std::make_tuple(active, on, m_paused, front, held, front_name);
    if (!m_parts || *m_parts != parts) {
        m_parts = parts;
        qCInfo(lcVelmora,
               "dj key check: active %s, on %s, paused %s, DJ software in front %s, held %s (front app '%s', DJ "
               "software '%s')",
               word(active), word(on), word(m_paused), word(front), word(held), qUtf8Printable(front_name),
               qUtf8Printable(QString(core::djsoft::current().process)));
    }
    const bool want = active && on && front && !m_paused;
    // A refused key stays unheld, so every later check tries again while it is wanted; only the
    // warning is limited to one.
    if (want && !held) {
        if (m_dj_key->register_()) {
            qCInfo(lcVelmora, "dj key %s on (DJ software in front)", qUtf8Printable(m_dj_key->spec()));
        } else if (!m_dj_key_told) {
            m_dj_key_told = true;
            qCWarning(lcVelmora, "dj key %s refused by the system", qUtf8Printable(m_dj_key->spec()));
        }
    } else if (!want && held) {
        m_dj_key->unregister();
        qCInfo(lcVelmora, "dj key %s off", qUtf8Printable(m_dj_key->spec()));
    }
}

bool Keys::set_dj_key(const QString &given) {
    const QString spec = text::hotkeys::normal(given, text::hotkeys::DJ_KEY_DEFAULT);
    // Both specs are compared in normal form, so another spelling of the search shortcut is turned
    // down too.
    if (spec == text::hotkeys::normal(m_search->spec()))
        return false;
    const bool was_held = m_dj_key->registered();
    const QString old = m_dj_key->spec();
    m_dj_key->unregister();
    m_dj_key->set_spec(spec);
    // The system is asked only if the old key was held. On refusal the old spec returns and the
    // setting stays untouched; should taking the old key back fail as well, the next check that
    // wants it tries again.
    if (was_held && !m_dj_key->register_()) {
        m_dj_key->set_spec(old);
        m_dj_key->register_();
        return false;
    }
    m_settings.set(QStringLiteral("dj_key"), spec);
    emit keys_changed();
    qCInfo(lcVelmora, "dj key: %s", qUtf8Printable(spec));
    return true;
}

void Keys::set_dj_key_on(bool on) {
    // Stored first, because the refresh below reads the setting and takes or releases the key at
    // once.
    m_settings.set(QStringLiteral("dj_key_on"), on);
    emit keys_changed();
    dj_watch_refresh();
}

} // namespace velmora::app
