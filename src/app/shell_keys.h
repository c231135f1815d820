#pragma once
// The two system-wide keys: the search shortcut (registered while a DJ program runs and the
// setting `hotkey_on` is on) and the DJ key (held only while the DJ program is in front, checked
// every 250 ms while active and at each change of the application's state). Both are made at
// start-up and registered by the life cycle. GUI thread only.
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <tuple>

class QApplication;

namespace velmora::core::settings {
class Settings;
}
namespace velmora::platform {
class Hotkey;
}
namespace velmora::ui {
class SearchPopup;
}
namespace velmora::tools::hotkey_dialog {
struct Hooks;
}

namespace velmora::app {

class LifeCycle;

class Keys : public QObject {
    Q_OBJECT
public:
    Keys(QApplication &app, core::settings::Settings &settings, ui::SearchPopup &popup, const LifeCycle &life);
    ~Keys() override;

    // The keys that open the search, as the tray and the notices name them: "האייקון" when none.
    // A search shortcut the system refused at its last registration opens nothing and is not
    // named.
    QString keys_text() const;
    // The system refused the search shortcut when it was last registered (another program holds
    // it); a new shortcut or another try decides again.
    bool search_refused() const { return m_search_refused; }

    // ---- the search shortcut
    // Takes a new shortcut in any spelling: false when it may not be global or, while it is
    // registered, the system refuses it (the old one stays).
    bool set_hotkey(const QString &spec);
    // While a shortcut is being recorded: both keys released; at the end the search shortcut is
    // registered again while active.
    void hotkey_pause(bool on);
    void set_hotkey_on(bool on);
    QString hotkey_label() const;
    // What the shortcut windows (the settings window's, the first-run window's) ask of the search
    // shortcut: its label, the setter, the pause and the clash check.
    tools::hotkey_dialog::Hooks search_hooks();

    // ---- the DJ key
    void on_dj_key();
    void dj_watch_refresh();
    bool set_dj_key(const QString &spec);
    void set_dj_key_on(bool on);
    QString dj_key_label() const;

    // ---- the life cycle
    // Activation: the DJ key's watch starts; the search shortcut is registered when switched on
    // (false: the system refused it).
    void start_watch();
    bool register_search();
    // Standby: both keys released and the watch stopped, each step on its own.
    void standby();
    // Shut-down: the search shortcut is released; the DJ key ends with the process.
    void release_search();
    bool watching() const { return m_dj_watch.isActive(); }

signals:
    // The keys' texts changed (the tray shows them).
    void keys_changed();

private:
    void watch_dj_key();
    // Registers the search shortcut and keeps whether the system refused it; false on refusal.
    bool try_search();
    void set_search_refused(bool refused);

    core::settings::Settings &m_settings;
    ui::SearchPopup &m_popup;
    const LifeCycle &m_life;
    std::unique_ptr<platform::Hotkey> m_search;
    std::unique_ptr<platform::Hotkey> m_dj_key;
    QTimer m_dj_watch;
    bool m_paused = false;
    bool m_search_refused = false;
    bool m_dj_key_told = false; // the refusal of the DJ key was logged
    bool m_front_err = false;   // a failure to tell the program in front was logged
    bool m_watch_err = false;   // a failure of the watch was logged
    // The facts of the last check, logged when they change.
    std::optional<std::tuple<bool, bool, bool, bool, bool, QString>> m_parts;
};

} // namespace velmora::app
