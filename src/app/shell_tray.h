#pragma once
// The tray icon and its menu, laid out right to left and kept for the life of the process. The
// tray makes the rows of its own (open, settings, deck positions, the taught spots, swap, reset,
// rescan, quit); the wiring classes add theirs in between, in the menu's order, and the shell puts
// the menu on the icon at start. The check marks and the keys' texts follow the settings.
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;

namespace velmora::app {

class Shell;

class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(Shell &shell);
    ~Tray() override;

    // The rows before the wiring classes' rows: open, settings, the deck positions, the spots,
    // swap.
    void add_head();
    // The rows after them: reset the window's place, rescan, quit.
    void add_tail();
    // Start: the menu, right to left, goes on the icon.
    void attach();

    // The keys' texts in the tooltip and the open row.
    void refresh_keys_texts();
    // The check marks from the settings (other windows write the same keys).
    void sync_checks();
    // The spots taught by dragging: the row shows only while there are some.
    void sync_spot_act();
    bool has_spots() const;
    void forget_spots();
    void on_swap(bool on);

    QSystemTrayIcon *icon = nullptr;
    std::unique_ptr<QMenu> menu;
    QAction *open_act = nullptr;
    QAction *settings_act = nullptr;
    QAction *auto_act = nullptr;
    QMenu *manual = nullptr; // the three calibration rows (the menu itself without automatic finding)
    QAction *spot_act = nullptr;
    QAction *swap_act = nullptr;
    QAction *quit_act = nullptr;

protected:
    // Follows the program's modal windows as they show and hide.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // While a window of the program runs modally (perhaps behind a full-screen DJ program), the
    // icon has no menu: a click with any button brings the modal window to the front, and the DJ
    // finishes there first. The menu comes back once no modal window is left. shown: a modal
    // window is about to show (Qt does not count it yet).
    void follow_modal(bool shown);
    void on_click(QSystemTrayIcon::ActivationReason reason);

    Shell &m_shell;
    bool m_attached = false; // the menu is the icon's (while no modal window is open)
};

} // namespace velmora::app
