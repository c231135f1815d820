#pragma once
// The shell's side of the settings window: opening it over a hidden search window, and the hooks
// it is handed at each opening, the same operations the tray menu calls, gathered from the
// wiring classes. The library reloads the library page asks for run on a pool of this class's,
// one at a time; their end comes back to the GUI thread.
#include <QObject>

#include <functional>
#include <memory>

class QThreadPool;

namespace velmora::tools::settings_dialog {
struct Hooks;
}

namespace velmora::app {

class Shell;

class SettingsWiring : public QObject {
    Q_OBJECT
public:
    explicit SettingsWiring(Shell &shell);
    // Waits for the reloads asked for; none of their ends runs afterwards.
    ~SettingsWiring() override;

    // Hides the search window and runs the settings window on the given page.
    void open_settings(int page = 0);
    // The hooks of one opening.
    tools::settings_dialog::Hooks hooks();

    // What a reload runs on the pool: the DJ programs' libraries read again where they changed
    // (tests replace it).
    std::function<void()> reload_libraries;

private:
    // A library reload for the settings window: work on the pool, then after and the window's
    // done on the GUI thread.
    std::function<void(std::function<void()> done)> reload_hook(std::function<void()> work,
                                                                std::function<void()> after);

    Shell &m_shell;
    std::unique_ptr<QThreadPool> m_reload_pool;
};

} // namespace velmora::app
