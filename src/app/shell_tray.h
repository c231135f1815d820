#pragma once
// The tray icon and its menu, laid out right to left and kept for the life of the process. The
// tray makes the rows of its own (open, settings, deck positions, the taught spots, swap, reset,
// rescan, quit); the wiring classes add theirs in between, in the menu's order, and the shell puts
// the menu on the icon at start. The check marks and the keys' texts follow the settings.
#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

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

private:
    Shell &m_shell;
};

} // namespace velmora::app
