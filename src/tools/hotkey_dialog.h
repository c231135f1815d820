#pragma once
// The windows that record a shortcut: the search shortcut, the DJ key and Rekordbox's tag-list
// keystroke. The DJ presses the keys, sees them written out large, is warned when they are
// commonly used, and saves through a hook that may refuse (the window then stays open). While a
// recorder is open the shell's global shortcuts are paused (hook hotkey_pause), so pressing them
// records them. Keys are recorded by the physical key, so a Hebrew layout records ctrl+l for
// Control and the key of L, as an English one does.
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::tools::hotkey_dialog {

// What the shell hands the recorders (the settings hooks they use).
struct Hooks {
    std::function<QString()> hotkey_label;                // the shortcut shown when the window opens
    std::function<bool(const QString &)> set_hotkey;      // saves; false: refused
    std::function<void(bool)> hotkey_pause;               // true while a recorder is open
    std::function<bool(const QString &)> hotkey_conflict; // the first-run window's clash check
    std::function<QString()> dj_key_label;
    std::function<bool(const QString &)> set_dj_key;
    std::optional<QString> main_spec; // the search shortcut, for the DJ-key window
};

// The shortcut text of a key press as the recorders read it: the event's key when it is one of
// the usable keys, else the US-layout key at the same physical place (Hebrew and other layouts).
std::optional<QString> spec_of(const QKeyEvent *event);

class HotkeyDialog : public QDialog {
    Q_OBJECT
public:
    HotkeyDialog(Hooks hooks, QWidget *parent = nullptr);

    virtual bool allowed(const QString &spec) const;
    virtual QString refused() const;
    virtual bool _sure(const QString &use);
    void done(int r) override;

    Hooks h;
    std::optional<QString> spec;
    QLabel *shown = nullptr;
    QLabel *msg = nullptr;
    QPushButton *save = nullptr;
    QPushButton *back = nullptr;

protected:
    struct Kind {
        QString title, default_spec, hint, not_allowed_text;
    };
    HotkeyDialog(Hooks hooks, QWidget *parent, Kind kind);
    void keyPressEvent(QKeyEvent *e) override;
    void _default();
    void _save();
    const Kind kind;

private:
    void build();
};

class DjKeyDialog : public HotkeyDialog {
    Q_OBJECT
public:
    DjKeyDialog(Hooks hooks, QWidget *parent = nullptr);
    bool allowed(const QString &spec) const override;
    QString refused() const override;
    bool _sure(const QString &use) override;
};

class TagKeyDialog : public HotkeyDialog {
    Q_OBJECT
public:
    TagKeyDialog(Hooks hooks, QWidget *parent = nullptr);
    static QString DEFAULT(); // "ctrl+l" on macOS, "alt+l" elsewhere
    QString refused() const override;
    bool _sure(const QString &use) override;
};

QString base_hint(); // the platform hint of the search-shortcut window
QString search_title();

using Factory = std::function<HotkeyDialog *(const Hooks &, QWidget *)>;
// Builds the window, shows, raises and activates it, runs it modally; true when a shortcut was saved.
bool choose(const Hooks &hooks, QWidget *parent = nullptr, const Factory &make = {});
bool choose_dj_key(const Hooks &h, const core::settings::Settings &settings, QWidget *parent);
bool tag_key_ok(const QString &spec);
bool choose_tag_key(core::settings::Settings &settings, QWidget *parent);

} // namespace velmora::tools::hotkey_dialog
