#pragma once
// The shell's part of the maker's server: the session reporter (made first, so that every part
// counts from the start) and its counters, the bug-report and privacy windows, the tester
// edition's tray rows, the update check at start, after a Telegram sign-in change and by hand,
// the update offer and the update-finished box.
//
// The update checks and the bug reports' requests run on a pool this class owns; its destructor
// drops the requests not begun, gives the running ones a short grace and stops the rest. Their answers come back to the
// GUI thread through `ServerSignals::checked` and the bug window's own signal.
#include "app/bridges.h"
#include "server/requests.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QAction;
class QApplication;
class QMenu;

namespace velmora::core::settings {
class Settings;
}
namespace velmora::server::report {
class Reporter;
}
namespace velmora::server::updater {
class Updater;
}
namespace velmora::loader {
struct LoaderServices;
}
namespace velmora::tools::settings_dialog {
struct Hooks;
}

namespace velmora::app {

class ServerWiring : public QObject {
    Q_OBJECT
public:
    ServerWiring(QApplication &app, core::settings::Settings &settings, bool tester);
    ~ServerWiring() override;

    server::report::Reporter &reporter() { return *m_reporter; }
    server::updater::Updater &updater() { return *m_updater; }
    // The update checks and the bug reports' requests.
    server::Requests &requests() { return m_requests; }

    // The deck loader's counters and deck misses go to the session report.
    static void fill(loader::LoaderServices &s);
    // The tester edition's rows: the bug report, privacy, a separator and the report switch.
    void add_entries(QMenu &menu);
    // The settings window's bug, privacy and (tester edition with a server) update-check hooks.
    void fill_hooks(tools::settings_dialog::Hooks &h);

    // Start-up: the privacy notice once per version, the waiting reports, the maker's switches
    // and (tester edition with a server) an update check.
    void start();
    // An automatic update check on the pool.
    void check_in_background();
    // Runs the update check; worker threads only. Its answer comes back through `checked`.
    void server_check(bool manual = false);
    // The settings window's "בדוק עכשיו": the answer goes to write while window lives.
    void check_update_now(QObject *window, std::function<void(const QString &)> write);
    // Where the answers of checks by hand go from now on: write, while window lives.
    void set_reply(QObject *window, std::function<void(const QString &)> write);
    void on_server_check(const QVariantMap &res);
    void offer_update(const QJsonObject &latest);
    // The update-finished box, 800 ms after a start that found the just-updated mark.
    void greet_update(const QString &version);
    void open_bug_report();
    void show_privacy();

    // The start-up splash is on screen (the offer waits for it to go).
    std::function<bool()> splash_up = [] { return false; };

    QAction *bug_act = nullptr;
    QAction *privacy_act = nullptr;
    QAction *report_act = nullptr; // the report switch

private:
    core::settings::Settings &m_settings;
    const bool m_tester;
    std::unique_ptr<server::report::Reporter> m_reporter;
    std::unique_ptr<server::updater::Updater> m_updater;
    ServerSignals *m_checked = nullptr;
    std::function<void(const QString &)> m_reply; // the reply slot of the last check by hand
    QPointer<QObject> m_reply_window;             // the window that reply belongs to
    bool m_reply_window_set = false;
    server::Requests m_requests; // last: joined first, while what its work reads still lives
};

} // namespace velmora::app
