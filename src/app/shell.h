#pragma once
// The application shell: owns the long-lived objects of the running program, wires them, keeps
// the tray icon and its menu, follows the DJ program's life (standby / active), holds the two
// system-wide keys (the search shortcut and the DJ key) and is the one route for short notices
// to the DJ (`notify`).
//
// Everything here runs on the GUI thread. The shell's state fields keep the names the rest of the
// program knows them by (`active`, `started`, `shown_by_hand`, `paused`, ...); the operations
// keep their names too (`watch`, `activate`, `deactivate`, `notify`, `set_hotkey`, ...).
//
// Order of use: construct (core objects, wiring, tray icon and menu, the two keys made but not
// registered), then `start` (the last start-up steps: the icon, the timers, one direct watch),
// run the event loop, then `shut_down`.
//
// Parts of the program that are not in this build yet have a named wiring point (a comment where
// they join, or a hook that does nothing while empty): the Telegram source and its timers, the
// session reporter (`ReporterHooks`), the Hebrew-tag registry (`hebrew_pending`), the Serato live
// session, the world source and its Israeli-set timers, the playlist sources, the whole-library
// Hebrew change, the duplicate finder, the bug-report and privacy windows, the server check and
// the first-run window. The settings window's hooks (shell_settings.cpp) take what the services
// still on their way offer through settings_extras.
#include "app/bridges.h"
#include "core/guard.h"
#include "library/foreign.h"
#include "search/search.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

class QAction;
class QActionGroup;
class QApplication;
class QMenu;
class QSystemTrayIcon;

namespace velmora::settings {
class Settings;
}
namespace velmora::library {
class Library;
}
namespace velmora::search {
class Searcher;
}
namespace velmora::history {
class History;
}
namespace velmora::nowplaying {
class NowPlaying;
}
namespace velmora::sysutil {
class Hotkey;
}
namespace velmora::report {
class Reporter;
}
namespace velmora::updater {
class Updater;
}
namespace velmora::hebrew_library {
class HebrewLibrary;
}
namespace velmora::duplicates {
class DuplicatesMenu;
}
namespace velmora::telegram_source {
class TelegramSource;
}
namespace velmora::playlists {
class PlaylistSource;
class YouTubeSource;
class DeezerSource;
class SpotifySource;
} // namespace velmora::playlists
namespace velmora::ui {
class SearchPopup;
class WorldBridge;
} // namespace velmora::ui
namespace velmora::selfcheck {
class SelfCheck;
struct Services;
} // namespace velmora::selfcheck

namespace velmora::settings_dialog {
struct Hooks;
}

namespace velmora::loader {
struct LoaderServices;
class DeckLoader;
class Calibrator;
class Toast;
} // namespace velmora::loader

namespace velmora::app {

// A slot for a Qt connection that runs f and logs a failure as "Uncaught" instead of letting it
// reach Qt; the signal's arguments are dropped.
template <class F> auto guarded(F f) {
    return [f = std::move(f)]() mutable { guard::call(f); };
}

// The session reporter's part in the life cycle; empty members do nothing (the stand-in until
// the session reports are in the build).
struct ReporterHooks {
    std::function<void(const QString &software)> session_start;
    std::function<void(bool send)> session_end;
};

class Shell : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool login = false; // started by the login entry: the icon stays hidden until a DJ program runs
    };

    // Creates the core objects idle, wires them and builds the tray icon and its menu.
    Shell(QApplication &app, settings::Settings &settings, Options options);
    ~Shell() override;

    // The last start-up steps: the settings entry, the icon shown unless a login start, the
    // shortcuts, the timers, one direct watch (a DJ program already running is activated here).
    void start();
    // The orderly end after the event loop returned: releases the search shortcut, stops the
    // receiver, hides the icon, logs "quit by the user".
    void shut_down();

    // ---- the DJ program's life cycle
    void watch();
    void activate();
    void deactivate();

    // ---- notices
    void notify(const QString &text);

    // ---- the search shortcut
    QString keys_text() const;
    bool set_hotkey(const QString &spec);
    void hotkey_pause(bool on);
    void set_hotkey_on(bool on);
    QString hotkey_label() const;

    // ---- the DJ key
    void on_dj_key();
    void dj_watch_refresh();
    bool set_dj_key(const QString &spec);
    void set_dj_key_on(bool on);

    // ---- tray actions shared with the settings window
    void forget_spots();
    bool has_spots() const;
    void on_swap(bool on);
    void sync_spot_act();
    void sync_checks();
    void open_settings(int page = 0);
    // ---- the settings window (shell_settings.cpp)
    // The hooks of one opening; settings_extras add what other parts of the program offer.
    settings_dialog::Hooks settings_hooks();
    std::vector<std::function<void(settings_dialog::Hooks &)>> settings_extras;
    // Builds and runs the window (tests replace it).
    std::function<void(settings::Settings &, settings_dialog::Hooks, int)> settings_window;
    // What the window's library reloads run on the shell's reload pool: the DJ programs' libraries
    // read again where they changed.
    std::function<void()> reload_libraries;

    // ---- the maker's server: check and update offer (shell_server.cpp)
    // Runs the update check; worker threads only. Its answer comes back through server_sig.
    void server_check(bool manual = false);
    // The settings window's "בדוק עכשיו": the answer goes to write while window lives.
    void check_update_now(QObject *window, std::function<void(const QString &)> write);
    void on_server_check(const QVariantMap &res);
    void offer_update(const QJsonObject &latest);
    // The update-finished box, 800 ms after a start that found the just-updated mark.
    void greet_update(const QString &version);
    // The tray's bug-report and privacy actions (shared with the settings window).
    void open_bug_report();
    void show_privacy();

    // ---- the online playlist sources and their connect windows (shell_lists.cpp)
    // Opens the connect window of "youtube" or "spotify", modally, after hiding the search window.
    void open_source_dialog(const QString &key);
    std::unique_ptr<playlists::YouTubeSource> youtube; // none in the tester edition
    std::unique_ptr<playlists::DeezerSource> deezer;
    std::unique_ptr<playlists::SpotifySource> spotify;
    QAction *yt_act = nullptr;
    QAction *sp_act = nullptr;

    // ---- hooks handed to other parts
    QString collection_choice() const;
    QList<library::HistorySet> extra_sets() const;
    // The world source and its Israeli-set timers.
    void setup_world();
    bool use_traktor() const;

    // ---- state (GUI thread only)
    bool active = false;
    bool started = false;
    bool shown_by_hand = false;
    bool paused = false;
    bool dj_key_told = false;
    bool dj_front_err = false;
    bool dj_watch_err = false;
    std::optional<std::tuple<bool, bool, bool, bool, bool, QString>> dj_parts;

    const bool login;
    const bool auto_ok;         // the DJ program's window can be found and read on this system
    const QString show_request; // the second copy's marker file

    // ---- objects (all live as long as the shell)
    QApplication &app;
    settings::Settings &settings;
    LibSignals *signals_ = nullptr;
    std::unique_ptr<library::Library> library;
    // Editions with Telegram (shell_telegram.cpp); made before, and gone after, what reads it.
    std::unique_ptr<telegram_source::TelegramSource> telegram;
    std::unique_ptr<search::Searcher> searcher;
    std::unique_ptr<history::History> history;
    std::unique_ptr<ui::SearchPopup> popup;
    std::unique_ptr<nowplaying::NowPlaying> nowplaying;
    ServerSignals *server_sig = nullptr;
    std::unique_ptr<loader::DeckLoader> loader;
    std::unique_ptr<loader::Calibrator> calibrator;
    std::unique_ptr<loader::Toast> toast;
    ReporterHooks reporter;
    std::unique_ptr<report::Reporter> session_reports;
    std::unique_ptr<updater::Updater> updater;
    std::function<void(const QString &)> update_cb; // the reply slot of the last check by hand
    QPointer<QObject> update_window;                // the window that reply belongs to
    bool update_window_set = false;
    std::function<bool()> splash_up = [] { return false; };
    std::unique_ptr<QThreadPool> server_pool; // the update checks; joined when the shell ends
    std::unique_ptr<QThreadPool> reload_pool; // the settings window's library reloads; joined when the shell ends
    std::unique_ptr<sysutil::Hotkey> hk;
    std::unique_ptr<sysutil::Hotkey> dj_key;
    QTimer dj_watch;
    QTimer watcher;
    QTimer serato_timer;
    // shell_serato.cpp: the poll reads Serato's records on this pool (one read at a time) and
    // hands the song on air to the GUI thread; joined when the shell ends.
    std::unique_ptr<QThreadPool> serato_pool;
    std::atomic<bool> serato_reading{false};
    library::RepeatedFailure serato_failure; // the poll's failure, logged once until it changes
    void serato_now();                       // the timer's tick
    void serato_on_air(const QString &path);
    static void serato_services(loader::LoaderServices &s);
    std::unique_ptr<ui::WorldBridge> world; // the 🌍 mode's DJ-set source
    QTimer il_sync_timer;                   // the Israeli-set sync, every 6 hours where it can sync

    // ---- tray
    QSystemTrayIcon *tray = nullptr;
    std::unique_ptr<QMenu> menu;
    QAction *open_act = nullptr;
    QAction *settings_act = nullptr;
    QAction *auto_act = nullptr;
    QMenu *manual = nullptr;
    QAction *spot_act = nullptr;
    QAction *ocr_act = nullptr;
    QAction *swap_act = nullptr;
    QAction *report_act = nullptr;
    QAction *bug_act = nullptr;
    QAction *privacy_act = nullptr;
    QAction *quit_act = nullptr;

    // ---- the duplicate finder (shell_tools.cpp)
    std::unique_ptr<duplicates::DuplicatesMenu> dups;
    QMenu *dup_menu = nullptr;
    QAction *dup_open = nullptr;
    QAction *dup_undo = nullptr;
    QAction *dup_del = nullptr;
    void sync_dup_menu();

    // Replaceable for tests: the Hebrew names waiting for Traktor's collection (the Hebrew-tag
    // registry's pending_count) and their writer (shell_hebrew.cpp).
    std::function<int()> hebrew_pending = [] { return 0; };
    std::function<void()> apply_hebrew_to_traktor;

    // ---- Telegram (shell_telegram.cpp)
    QTimer tg_load;   // 15 s after an activation: the list and a quiet sync
    QTimer tg_unload; // 60 s after a standby: the list leaves memory (again a minute later while busy)
    QTimer tg_timer;  // a quiet sync every 10 minutes while active
    QMenu *heb_menu = nullptr;
    QActionGroup *heb_group = nullptr;
    QMenu *depth_menu = nullptr;
    QAction *tg_connect_act = nullptr;
    QAction *tg_terms_act = nullptr;
    // The Telegram connect window and the terms window (their module fills these in); the tray
    // entries show only while set.
    std::function<void()> open_telegram_dialog;
    std::function<void()> show_terms;
    search::TelegramList telegram_list() const;
    void load_telegram();
    void unload_telegram();
    void arm_telegram_load();
    void arm_telegram_unload();
    void on_downloaded(const QString &path, qint64 chat, qint64 message);
    void sync_heb_menu();
    void build_depth_menu();

    // ---- Hebrew tags (shell_hebrew.cpp)
    std::unique_ptr<hebrew_library::HebrewLibrary> heb_lib;
    QMenu *lib_menu = nullptr;
    QAction *undo_act = nullptr;
    int rekordbox_offer_ms = 5000;
    void sync_lib_menu();
    void offer_rekordbox_hebrew();

    // ---- the self-check (shell_perf.cpp)
    // The settings window's "selfcheck" hook: the one self-check window, built on the first call
    // over the shell's objects, starts a run.
    void open_selfcheck();
    // What the self-check asks of the system and of the shell's objects.
    selfcheck::Services selfcheck_services();
    // Replaceable for tests: changes the services before the window is built.
    std::function<void(selfcheck::Services &)> adjust_selfcheck;

private:
    void wire_server();        // made first: the session reporter, the updater, the bug window
    void add_report_entries(); // tray entries of the tester edition
    void start_server();       // privacy notice, waiting reports, switch refresh, update check
    loader::LoaderServices loader_services();
    void setup_hebrew();
    void setup_telegram();
    void wire_telegram();
    void start_telegram();
    void add_telegram_hebrew_menu();
    void add_telegram_window_entries();
    void add_telegram_sync_entries();
    void setup_lists(); // the playlist sources, the song menu's Hebrew hooks
    // The hooks between parts that meet only here (shell_joins.cpp).
    void join_services();
    void telegram_selfcheck(selfcheck::Services &s);
    void add_source_entries(); // the tray's connect entries
    void build_hebrew_menu();
    std::jthread m_heb_repair; // the start-up repair of cut tag writes
    void build_tray();
    void add_settings_entry();
    // A library reload for the settings window: work on reload_pool, then after and the window's
    // done on the GUI thread.
    std::function<void(std::function<void()> done)> reload_hook(std::function<void()> work,
                                                                std::function<void()> after);
    // shell_tools.cpp: the help window behind the search window's ❓, the duplicates submenu, the
    // first-run window.
    void install_tool_windows();
    void build_dup_menu();
    void show_first_run();
    void refresh_keys_texts();
    void _dj_watch_refresh();
    // Runs one step of a longer operation: a failure is logged as "Uncaught" and the caller goes on.
    static void step(const std::function<void()> &f);

    // Notices of one activation are queued and shown one after another.
    void show_now(const QString &text);
    void show_next();
    int m_batch = 0;
    QStringList m_queue;
    QTimer m_queue_timer;

public:
    // Last: it goes first, waiting for its runs, while the objects its rows read still live.
    std::unique_ptr<selfcheck::SelfCheck> self_check;
};

} // namespace velmora::app
