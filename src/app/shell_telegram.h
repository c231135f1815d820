#pragma once
// The Telegram source in the shell (editions with Telegram): the source's signals to the search
// window and the notices (the Hebrew question a download asks among them), the list's timers, the
// tray's Telegram rows and windows, the settings window's and the self-check's Telegram hooks, and
// what happens when a download arrives.
//
// The timers: 15 s after an activation the list is read into memory and a quiet sync starts; 60 s
// after a standby the list leaves memory (and the Israeli-set index with it), tried again every
// 60 s while the source is busy; every 10 minutes a quiet sync while a DJ program is active. The
// life cycle arms the first two. They run on the shell's clock. GUI thread only.
#include "app/clock.h"

#include <QObject>
#include <QString>

#include <chrono>

class QAction;
class QActionGroup;
class QMenu;

namespace velmora::telegram::telegram_source {
class TelegramSource;
}
namespace velmora::tools::settings_dialog {
struct Hooks;
}
namespace velmora::tools::selfcheck {
struct Services;
}

namespace velmora::app {

class Shell;

class TelegramWiring : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds LOAD_WAIT{15000};
    static constexpr std::chrono::milliseconds UNLOAD_WAIT{60000};
    static constexpr std::chrono::milliseconds SYNC_EVERY{600000};

    // shell: the search window, the library, the notices, the life cycle, the world source and the
    // server wiring the source's signals reach; the timers run on clock.
    TelegramWiring(Shell &shell, telegram::telegram_source::TelegramSource &source, Clock &clock);
    ~TelegramWiring() override;

    // ---- the list's timers
    // Activation: a pending unload is cancelled, the quiet-failure flag cleared, the load armed.
    void arm_load();
    // Standby: a load not yet done is cancelled, the unload armed.
    void arm_unload();
    void load();
    void unload();
    void quiet_sync();
    // Start-up: the 10-minute sync timer.
    void start();

    // A download in its final place (its Hebrew settled by the source): the library, the search
    // window and a notice when the window is closed.
    void on_downloaded(const QString &path, qint64 chat, qint64 message);

    // ---- the tray's rows, in the menu's order
    void add_hebrew_menu(QMenu &menu);    // "עברית ב-Traktor אחרי הורדה מטלגרם"
    void add_window_entries(QMenu &menu); // the connect window; the terms in the tester edition
    void add_sync_entries(QMenu &menu);   // sync now; the depth of each group
    void sync_heb_menu();
    void build_depth_menu();
    // "סנכרן טלגרם עכשיו": a sync the DJ asked for, with a notice that it started (or why not)
    // and another when it ended.
    void sync_asked();

    // Hides the search window, then runs the connect window (behind the terms in the tester
    // edition).
    void open_dialog();
    void fill_hooks(tools::settings_dialog::Hooks &h);
    void fill_selfcheck(tools::selfcheck::Services &s);

    QMenu *heb_menu = nullptr;
    QActionGroup *heb_group = nullptr;
    QMenu *depth_menu = nullptr;
    QAction *connect_act = nullptr;
    QAction *terms_act = nullptr;

private:
    Shell &m_shell;
    telegram::telegram_source::TelegramSource &m_source;
    Alarm m_load;
    Alarm m_unload;
    Alarm m_sync;
    bool m_sync_asked = false; // a sync the DJ asked for has not ended yet
};

} // namespace velmora::app
