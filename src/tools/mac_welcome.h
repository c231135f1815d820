#pragma once
// The first-run window of the tester edition: walks the DJ through the permissions the program
// needs before a set (Accessibility to drag songs into a deck, Screen Recording to find the decks)
// and the choice of the search shortcut, each on a row with a live state mark refreshed every
// second. Permissions are read through the operating-system layer.
#include "tools/hotkey_dialog.h"

#include <QDialog>
#include <QMap>
#include <QString>
#include <QTimer>

#include <functional>
#include <tuple>

class QLabel;
class QPushButton;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::tools::mac_welcome {

// The System Settings pages of the two permissions, by row key.
const QMap<QString, QString> &PANES();

bool _access_ok();
bool _screen_ok();
// Whether the shell shows the window at start-up: never finished, or a permission missing.
bool needed(const core::settings::Settings &settings);
void show(core::settings::Settings &settings, const tools::hotkey_dialog::Hooks &hooks);
// Opens a System Settings page; the system's `open` by default (tests replace it).
void set_pane_opener(std::function<void(const QString &url)> opener);

class MacWelcome : public QDialog {
    Q_OBJECT
public:
    MacWelcome(core::settings::Settings &settings, tools::hotkey_dialog::Hooks hooks);
    void refresh();
    void done(int r) override;

    void _access();
    void _screen();
    void _key();
    void _finish();

    core::settings::Settings &settings;
    tools::hotkey_dialog::Hooks h;
    QMap<QString, std::tuple<QLabel *, QLabel *, QPushButton *>> rows;
    QPushButton *done_btn = nullptr;
    QPushButton *later_btn = nullptr;
    QTimer timer;

private:
    void _row(const QString &key, const QString &title, const QString &text, const QString &btn_text,
              std::function<void()> fn);
};

} // namespace velmora::tools::mac_welcome
