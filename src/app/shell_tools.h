#pragma once
// The shell's wiring of the tool windows: the help window behind the search window's ❓, the
// duplicate finder and its tray submenu, the first-run window of the tester edition (macOS), the
// performance page and the self-check (one window for the life of the shell, over the shell's
// objects). GUI thread only.
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace velmora::dupes::duplicates {
class DuplicatesMenu;
}
namespace velmora::tools::selfcheck {
class SelfCheck;
struct Services;
} // namespace velmora::tools::selfcheck
namespace velmora::tools::settings_dialog {
struct Hooks;
}

namespace velmora::app {

class Shell;

class ToolsWiring : public QObject {
    Q_OBJECT
public:
    explicit ToolsWiring(Shell &shell);
    // The self-check window goes first, waiting for its runs.
    ~ToolsWiring() override;

    // The tray's "🧹 שירים כפולים" submenu; its last three rows show only while files wait.
    void add_dup_menu(QMenu &menu);
    void sync_dup_menu();
    // The first-run window walks a macOS user of the tester edition through the permissions.
    void show_first_run();
    // The settings window's "selfcheck" hook: the one self-check window, built on the first call
    // over the shell's objects, starts a run.
    void open_selfcheck();
    // What the self-check asks of the system and of the shell's objects.
    tools::selfcheck::Services selfcheck_services();
    // The settings window's duplicate, performance and self-check hooks.
    void fill_hooks(tools::settings_dialog::Hooks &h);

    // Tests change the services before the window is built.
    std::function<void(tools::selfcheck::Services &)> adjust_selfcheck;

    std::unique_ptr<dupes::duplicates::DuplicatesMenu> dups;
    QMenu *dup_menu = nullptr;
    QAction *dup_open = nullptr;
    QAction *dup_undo = nullptr;
    QAction *dup_del = nullptr;
    std::unique_ptr<tools::selfcheck::SelfCheck> self_check;

private:
    Shell &m_shell;
};

} // namespace velmora::app
