#pragma once
// The application shell: makes the long-lived objects of the running program and the wiring
// classes that join them, one per concern, and runs the last start-up steps and the shut-down.
//
// The shell itself holds no state of its own beyond what it made: the DJ program's life cycle
// (`LifeCycle`), the two system-wide keys (`Keys`), the tray icon and its menu (`Tray`), the notices
// (`Notices`), the settings window's hooks (`SettingsWiring`), the maker's server and the session
// reports (`ServerWiring`), the online playlist sources (`PlaylistWiring`), the Hebrew tags
// (`HebrewWiring`), the Telegram source's timers, rows and downloads (`TelegramWiring`), Serato's song
// on air (`SeratoPoll`), the 🌍 mode's source (`WorldWiring`) and the tool windows (`ToolsWiring`)
// each keep their own. Everything here runs on the GUI thread.
//
// Order of use: construct (core objects, then the wiring classes, the tray menu, the two keys made
// but not registered), then `start` (the last start-up steps: the icon, the timers, one direct
// watch), run the event loop, then `shut_down`.
#include "app/bridges.h"
#include "app/clock.h"
#include "core/edition.h"
#include "core/guard.h"
#include "telegram/telegram_source.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QApplication;

namespace velmora::core::settings {
class Settings;
}
namespace velmora::library {
class Library;
}
namespace velmora::search {
class Searcher;
}
namespace velmora::search::history {
class History;
}
namespace velmora::search::nowplaying {
class NowPlaying;
}
namespace velmora::ui {
class SearchPopup;
}
namespace velmora::loader {
class DeckLoader;
class Calibrator;
class Toast;
} // namespace velmora::loader

namespace velmora::app {

class HebrewWiring;
class Keys;
class LifeCycle;
class Notices;
class PlaylistWiring;
class SeratoPoll;
class ServerWiring;
class SettingsWiring;
class TelegramWiring;
class ToolsWiring;
class Tray;
class WorldWiring;

class Shell : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool login = false; // started by the login entry: the icon stays hidden until a DJ program runs
        bool tester = core::edition::TESTER(); // the tester edition's rows, reports and checks
        // What the Telegram and Hebrew timers run on (tests give a clock of their own).
        Clock *clock = &Clock::system();
        // The Telegram source's options (editions with Telegram); its edition follows `tester`.
        telegram::telegram_source::TelegramSource::Options telegram{};
    };

    // Creates the core objects idle, then the wiring classes, the tray icon and its menu.
    Shell(QApplication &app, core::settings::Settings &settings, Options options);
    ~Shell() override;

    // The last start-up steps: the settings entry, the icon shown unless a login start, the
    // first-run window, the timers, one direct watch (a DJ program already running is activated
    // here), the waiting reports and the update check.
    void start();
    // The orderly end after the event loop returned: releases the search shortcut, keeps an open
    // session report for the next start, stops the receiver, hides the icon, logs "quit by the user".
    void shut_down();

    // The one route for short notices to the DJ.
    void notify(const QString &text);

    // What the DJ asks for from the tray or the settings window, each with a notice: a new scan of
    // the drives (another when it ends, with the library's size) and the search window back at its
    // usual place.
    void rescan_asked();
    void reset_popup_place();

    const Options options;
    QApplication &app;
    core::settings::Settings &settings;
    const bool auto_ok; // the DJ program's window can be found and read on this system

    // ---- the core objects, idle until the first activation. The server wiring is made first
    // (the session reporter counts from the start) and goes last.
    std::unique_ptr<ServerWiring> server;
    LibSignals *signals_ = nullptr;
    std::unique_ptr<library::Library> library;
    // Editions with Telegram; made before, and gone after, what reads it.
    std::unique_ptr<telegram::telegram_source::TelegramSource> telegram;
    std::unique_ptr<search::Searcher> searcher;
    std::unique_ptr<search::history::History> history;
    std::unique_ptr<ui::SearchPopup> popup;
    std::unique_ptr<search::nowplaying::NowPlaying> nowplaying;
    std::unique_ptr<loader::DeckLoader> loader;
    std::unique_ptr<loader::Calibrator> calibrator;
    std::unique_ptr<loader::Toast> toast;

    // ---- the wiring, one class per concern; gone before the core objects they join.
    std::unique_ptr<Notices> notices;
    std::unique_ptr<LifeCycle> life;
    std::unique_ptr<Keys> keys;
    std::unique_ptr<HebrewWiring> hebrew;
    std::unique_ptr<WorldWiring> world;
    std::unique_ptr<PlaylistWiring> lists;
    std::unique_ptr<TelegramWiring> tg; // none without the Telegram source
    std::unique_ptr<SeratoPoll> serato;
    std::unique_ptr<SettingsWiring> settings_window;
    std::unique_ptr<Tray> tray;
    // Last: it goes first, waiting for the self-check's runs while the objects its rows read live.
    std::unique_ptr<ToolsWiring> tools;

private:
    bool m_scan_asked = false;
    void make_core();
    void make_wiring();
    void build_tray();
};

} // namespace velmora::app
