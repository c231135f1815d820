#include "app/shell.h"

#include "kit/numbers.h"
#include "app/shell_hebrew.h"
#include "app/shell_keys.h"
#include "app/shell_life.h"
#include "app/shell_lists.h"
#include "app/shell_notices.h"
#include "app/shell_serato.h"
#include "app/shell_server.h"
#include "app/shell_settings.h"
#include "app/shell_telegram.h"
#include "app/shell_tools.h"
#include "app/shell_tray.h"
#include "app/shell_world.h"

#include "core/log.h"
#include "core/settings.h"
#include "library/collections.h"
#include "library/library.h"
#include "loader/calibrator.h"
#include "loader/deckloader.h"
#include "loader/services.h"
#include "loader/toast.h"
#include "platform/sysutil.h"
#include "search/history.h"
#include "search/nowplaying.h"
#include "search/search.h"
#include "server/reporter.h"
#include "dupes/duplicates_menu.h"
#include "tools/selfcheck.h"
#include "kit/brand.h"
#include "kit/pointer_through.h"
#include "ui/searchpopup.h"
#include "ui/worldbridge.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace velmora::app {

using core::log::lcVelmora;

QIcon make_icon() { return kit::tray_icon(); }

namespace {

// The receiver's port as the setting holds it; the receiver reads anything else as its default.
QVariant port_value(const core::jsonvalue::Value &v) {
    if (v.is_int())
        return QVariant(qlonglong(v.to_int()));
    if (v.is_string())
        return QVariant(v.to_string());
    return QVariant();
}

} // namespace

Shell::Shell(QApplication &app_, core::settings::Settings &settings_, Options options_)
    : options(std::move(options_)), app(app_), settings(settings_), auto_ok(platform::can_find_windows()) {
    make_core();
    make_wiring();
    build_tray();
}

// The core objects, idle until the first activation, and the signals between them.
void Shell::make_core() {
    server = std::make_unique<ServerWiring>(app, settings, options.tester);
    signals_ = new LibSignals(this);
    library = std::make_unique<library::Library>([s = QPointer<LibSignals>(signals_)] {
        if (s)
            emit s->changed();
    });
    library->on_refresh_done = [s = QPointer<LibSignals>(signals_)] {
        if (s)
            emit s->refreshed();
    };
    library->on_scan_done = [s = QPointer<LibSignals>(signals_)] {
        if (s)
            emit s->scanned();
    };
    connect(signals_, &LibSignals::scanned, this, core::guard::wrap([this] {
                if (!std::exchange(m_scan_asked, false))
                    return;
                const auto tracks = library->tracks();
                notify(QStringLiteral("✔ הסריקה הסתיימה — ") + kit::grouped(qint64(tracks ? tracks->size() : 0)) +
                       QStringLiteral(" שירים בספרייה."));
            }));
    library::set_collection_choice([this] {
        const core::jsonvalue::Value v = settings.get(QStringLiteral("traktor_folder"));
        return v.is_string() ? v.to_string() : QString();
    });
    library::set_traktor_version_source([]() -> std::optional<library::Version> {
        const auto v = platform::traktor_version();
        return v ? std::optional(library::Version{(*v)[0], (*v)[1], (*v)[2]}) : std::nullopt;
    });
    library->settings = &settings;
    hebrew = std::make_unique<HebrewWiring>(*this);
    search::TelegramList telegram_list;
    if (core::edition::TELEGRAM()) {
        telegram::telegram_source::TelegramSource::Options tg = options.telegram;
        if (!tg.tester)
            tg.tester = options.tester;
        telegram = std::make_unique<telegram::telegram_source::TelegramSource>(settings, std::move(tg));
        telegram_list = [t = telegram.get()] { return t->tracks(); };
    }
    searcher = std::make_unique<search::Searcher>(*library, telegram_list);
    popup = std::make_unique<ui::SearchPopup>(library.get(), searcher.get(), &settings,
                                              static_cast<ui::TelegramLink *>(telegram.get()));
    loader::LoaderServices services;
    ServerWiring::fill(services);
    SeratoPoll::fill(services);
    // The key's look at a chosen song knows the volume the scan saw it on.
    services.song_place = library->place_look();
    // A deck under one of the program's own windows (the settings window left open) takes the
    // song: the drag goes through them.
    services.exec_drag = [](QDrag *drag, Qt::DropActions allowed, Qt::DropAction preferred) {
        const kit::PointerThrough through;
        return platform::exec_drag(drag, allowed, preferred);
    };
    loader = std::make_unique<loader::DeckLoader>(popup.get(), &settings, services);
    connect(popup.get(), &ui::SearchPopup::lookRequested, loader.get(), &loader::DeckLoader::look_now);
    calibrator = std::make_unique<loader::Calibrator>(&settings);
    connect(signals_, &LibSignals::changed, this, core::guard::guarded([this] { popup->on_library_changed(); }));
    connect(signals_, &LibSignals::refreshed, this, core::guard::guarded([this] { popup->update_status(); }));
    history = std::make_unique<search::history::History>([this] { return library->foreign_history(); },
                                                         [this] { return library->use(QStringLiteral("traktor")); });
    popup->set_history(history.get());
    searcher->history = history.get();
    nowplaying =
        std::make_unique<search::nowplaying::NowPlaying>(port_value(settings.get(QStringLiteral("broadcast_port"))));
    popup->set_now_playing(nowplaying.get());
    connect(nowplaying.get(), &search::nowplaying::NowPlaying::changed, popup.get(), &ui::SearchPopup::on_now_playing);

    // The window's requests to the deck loader.
    connect(popup.get(), &ui::SearchPopup::deckRequested, this,
            core::guard::wrap([this](int deck) { loader->load(deck); }));
    connect(popup.get(), &ui::SearchPopup::manualDrag, this,
            core::guard::wrap([this](const ui::TrackList &tracks) { loader->manual_drag(tracks); }));
    connect(popup.get(), &ui::SearchPopup::spotAnswered, this,
            core::guard::wrap([this](bool yes) { loader->answer_spot(yes); }));
    connect(popup.get(), &ui::SearchPopup::tagAnswered, this,
            core::guard::wrap([this](bool yes) { loader->answer_tag(yes); }));
    toast = std::make_unique<loader::Toast>();
}

// The wiring classes, and the notices of the loader and the calibrator.
void Shell::make_wiring() {
    notices = std::make_unique<Notices>(*popup, *toast);
    connect(loader.get(), &loader::DeckLoader::message, this,
            core::guard::wrap([this](const QString &text) { notify(text); }));
    connect(calibrator.get(), &loader::Calibrator::done, this,
            core::guard::wrap([this](const QString &text) { notify(text); }));
    life = std::make_unique<LifeCycle>(*this, options.login);
    keys = std::make_unique<Keys>(app, settings, *popup, *life);
    world = std::make_unique<WorldWiring>(settings, *library, *signals_, *popup, telegram.get());
    lists = std::make_unique<PlaylistWiring>(settings, *popup, options.tester);
    if (telegram)
        tg = std::make_unique<TelegramWiring>(*this, *telegram, *options.clock);
    serato = std::make_unique<SeratoPoll>(*life, *library, *nowplaying, settings);
    settings_window = std::make_unique<SettingsWiring>(*this);
    tray = std::make_unique<Tray>(*this);
    tools = std::make_unique<ToolsWiring>(*this);
}

// The tray menu in its order: each wiring class adds its rows.
void Shell::build_tray() {
    QMenu &menu = *tray->menu;
    tray->add_head();
    if (tg)
        tg->add_hebrew_menu(menu);
    hebrew->add_menu(menu);
    tools->add_dup_menu(menu);
    menu.addSeparator();
    if (tg)
        tg->add_window_entries(menu);
    server->add_entries(menu);
    if (tg)
        tg->add_sync_entries(menu);
    lists->add_entries(menu);
    tray->add_tail();
}

Shell::~Shell() {
    library::set_collection_choice({});
    if (nowplaying)
        nowplaying->stop();
}

void Shell::start() {
    // The settings window opens from the search window and from the tray's settings entry.
    connect(popup.get(), &ui::SearchPopup::settingsRequested, this,
            core::guard::guarded([this] { settings_window->open_settings(); }));
    tray->attach();
    if (life->login) {
        qCInfo(lcVelmora, "started with the computer, waiting hidden for the DJ software (pid %lld)",
               qlonglong(QCoreApplication::applicationPid()));
    } else {
        tray->icon->show();
        qCInfo(lcVelmora, "started by hand (pid %lld)", qlonglong(QCoreApplication::applicationPid()));
    }
    tools->show_first_run();
    if (tg)
        tg->start();
    hebrew->arm_at_start();
    serato->start();
    life->start();
    if (!life->login && !life->active())
        notify(kit::APP_NAME + QStringLiteral(" פועל ומחכה לתוכנת התקלוט."));
    server->start();
}

void Shell::shut_down() {
    keys->release_search();
    if (life->active())
        server->reporter().session_end(false); // kept in the outbox for the next start
    nowplaying->stop();
    tray->icon->hide();
    qCInfo(lcVelmora, "quit by the user");
}

void Shell::notify(const QString &text) { notices->notify(text); }

void Shell::rescan_asked() {
    m_scan_asked = true;
    notify(QStringLiteral("סורק את המחשב מחדש… אודיע כשהסריקה תסתיים."));
    library->rescan();
}

void Shell::reset_popup_place() {
    popup->reset_position();
    notify(popup->isVisible() ? QStringLiteral("חלון החיפוש חזר למקום הרגיל.")
                              : QStringLiteral("חלון החיפוש ייפתח במקום הרגיל."));
}

} // namespace velmora::app
