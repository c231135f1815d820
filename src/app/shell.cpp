// The shell's construction, the last start-up steps and the shut-down.
#include "app/shell.h"

#include "telegram/telegram_source.h"

#include "kit/rtlmenu.h"

#include "core/djsoft.h"
#include "core/edition.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "hebrew/hebrew_library.h"
#include "library/collections.h"
#include "library/library.h"
#include "loader/calibrator.h"
#include "loader/deckloader.h"
#include "loader/toast.h"
#include "platform/sysutil.h"
#include "search/history.h"
#include "search/nowplaying.h"
#include "search/search.h"
#include "server/reporter.h"
#include "server/updater.h"
#include "tools/duplicates_menu.h"
#include "tools/selfcheck.h"
#include "text/hotkeys.h"
#include "kit/brand.h"
#include "ui/searchpopup.h"
#include "ui/worldbridge.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>

namespace velmora::app {

using log::lcVelmora;

QIcon make_icon() { return kit::tray_icon(); }

namespace {

// The receiver's port as the setting holds it; the receiver reads anything else as its default.
QVariant port_value(const jsonvalue::Value &v) {
    if (v.is_int())
        return QVariant(qlonglong(v.to_int()));
    if (v.is_string())
        return QVariant(v.to_string());
    return QVariant();
}

} // namespace

void Shell::step(const std::function<void()> &f) { guard::call(f); }

Shell::Shell(QApplication &app_, settings::Settings &settings_, Options options)
    : login(options.login), auto_ok(sysutil::can_find_windows()),
      show_request(paths::data_dir() + QStringLiteral("/show_request")), app(app_), settings(settings_) {
    wire_server();
    // ---- core objects, idle until the first activation
    signals_ = new LibSignals(this);
    library = std::make_unique<library::Library>([s = QPointer<LibSignals>(signals_)] {
        if (s)
            emit s->changed();
    });
    library->on_refresh_done = [s = QPointer<LibSignals>(signals_)] {
        if (s)
            emit s->refreshed();
    };
    library::set_collection_choice([this] { return collection_choice(); });
    library::set_traktor_version_source([]() -> std::optional<library::Version> {
        const auto v = sysutil::traktor_version();
        return v ? std::optional(library::Version{(*v)[0], (*v)[1], (*v)[2]}) : std::nullopt;
    });
    library->settings = &settings;
    setup_hebrew();
    setup_telegram();
    searcher = std::make_unique<search::Searcher>(*library, telegram_list());
    popup = std::make_unique<ui::SearchPopup>(library.get(), searcher.get(), &settings,
                                              static_cast<ui::TelegramLink *>(telegram.get()));
    loader = std::make_unique<loader::DeckLoader>(popup.get(), &settings, loader_services());
    calibrator = std::make_unique<loader::Calibrator>(&settings);
    connect(signals_, &LibSignals::changed, this, guarded([this] { popup->on_library_changed(); }));
    connect(signals_, &LibSignals::refreshed, this, guarded([this] { popup->update_status(); }));
    history = std::make_unique<history::History>([this] { return extra_sets(); }, [this] { return use_traktor(); });
    popup->set_history(history.get());
    searcher->history = history.get();
    nowplaying = std::make_unique<nowplaying::NowPlaying>(port_value(settings.get(QStringLiteral("broadcast_port"))));
    popup->set_now_playing(nowplaying.get());
    connect(nowplaying.get(), &nowplaying::NowPlaying::changed, popup.get(), &ui::SearchPopup::on_now_playing);
    setup_world();

    // ---- wiring: the window's requests to the deck loader, notices, the server bridge
    connect(popup.get(), &ui::SearchPopup::deckRequested, this, guard::wrap([this](int deck) { loader->load(deck); }));
    connect(popup.get(), &ui::SearchPopup::manualDrag, this,
            guard::wrap([this](const ui::TrackList &tracks) { loader->manual_drag(tracks); }));
    connect(popup.get(), &ui::SearchPopup::spotAnswered, this,
            guard::wrap([this](bool yes) { loader->answer_spot(yes); }));
    connect(popup.get(), &ui::SearchPopup::tagAnswered, this,
            guard::wrap([this](bool yes) { loader->answer_tag(yes); }));
    QApplication::setWindowIcon(kit::app_icon());
    tray = new QSystemTrayIcon(make_icon(), this);
    toast = std::make_unique<loader::Toast>();
    connect(loader.get(), &loader::DeckLoader::message, this,
            guard::wrap([this](const QString &text) { notify(text); }));
    m_queue_timer.setSingleShot(true);
    connect(&m_queue_timer, &QTimer::timeout, this, guarded([this] { show_next(); }));
    server_sig = new ServerSignals(this);
    connect(server_sig, &ServerSignals::checked, this,
            guard::wrap([this](const QVariantMap &result) { on_server_check(result); }));
    connect(calibrator.get(), &loader::Calibrator::done, this,
            guard::wrap([this](const QString &text) { notify(text); }));
    setup_lists();
    join_services();

    wire_telegram();

    // ---- the tray menu and the tool windows
    install_tool_windows();
    build_tray();

    // ---- the two keys, made now and registered only while a DJ program runs
    hk = std::make_unique<sysutil::Hotkey>(
        &app, [this] { guard::call([this] { popup->toggle(); }); }, settings.get(QStringLiteral("hotkey")).to_string(),
        1);
    QString dj = settings.get(QStringLiteral("dj_key")).to_string();
    if (dj.isEmpty())
        dj = hotkeys::DJ_KEY_DEFAULT;
    dj_key = std::make_unique<sysutil::Hotkey>(
        &app, [this] { guard::call([this] { on_dj_key(); }); }, hotkeys::normal(dj, hotkeys::DJ_KEY_DEFAULT), 2);
    dj_watch.setInterval(250);
    connect(&dj_watch, &QTimer::timeout, this, [this] { dj_watch_refresh(); });
    connect(&app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState) { dj_watch_refresh(); });
    refresh_keys_texts();
}

Shell::~Shell() {
    if (server_pool)
        server_pool->waitForDone();
    serato_timer.stop();
    if (serato_pool)
        serato_pool->waitForDone();
    if (reload_pool)
        reload_pool->waitForDone();
    tg_load.stop();
    tg_unload.stop();
    tg_timer.stop();
    library::set_collection_choice({});
    dj_watch.stop();
    watcher.stop();
    serato_timer.stop();
    if (nowplaying)
        nowplaying->stop();
}

void Shell::build_tray() {
    menu = std::make_unique<QMenu>();
    menu->setLayoutDirection(Qt::RightToLeft);
    open_act = menu->addAction(QString());
    connect(open_act, &QAction::triggered, this, guarded([this] { popup->show_popup(); }));
    add_settings_entry();
    menu->addSeparator();

    if (auto_ok) {
        auto_act = menu->addAction(QStringLiteral("מיקום אוטומטי של הדקים ו-Preparation"));
        auto_act->setCheckable(true);
        auto_act->setChecked(settings.get(QStringLiteral("auto_positions")).to_bool(true));
        connect(auto_act, &QAction::toggled, this,
                guard::wrap([this](bool on) { settings.set(QStringLiteral("auto_positions"), on); }));
    }
    manual = auto_ok ? menu->addMenu(QStringLiteral("מיקום ידני (כשהאוטומטי כבוי)")) : menu.get();
    spot_act = menu->addAction(QString());
    connect(spot_act, &QAction::triggered, this, guarded([this] { forget_spots(); }));
    connect(menu.get(), &QMenu::aboutToShow, this, guarded([this] { sync_spot_act(); }));
    ocr_act = menu->addAction(QStringLiteral("🔤 התקן רכיב קריאת מסך (נדרש לזיהוי הדקים)…"));
    ocr_act->setVisible(false);
    connect(menu.get(), &QMenu::aboutToShow, this, [this] { ocr_act->setVisible(false); });
    {
        const std::pair<const char *, int> rows[] = {
            {"הגדר מיקום דק A", 0}, {"הגדר מיקום דק B", 1}, {"הגדר מיקום Preparation (בשורת המועדפים)", 2}};
        for (const auto &[text, deck] : rows) {
            QAction *a = new QAction(QString::fromUtf8(text), menu.get());
            manual->addAction(a);
            connect(a, &QAction::triggered, this, guarded([this, deck = deck] { calibrator->start(deck); }));
        }
    }
    swap_act = new QAction(QStringLiteral("הפוך כיוון (Shift+← = דק B)"), menu.get());
    swap_act->setCheckable(true);
    swap_act->setChecked(settings.get(QStringLiteral("swap")).to_bool(false));
    connect(swap_act, &QAction::toggled, this, guard::wrap([this](bool on) { on_swap(on); }));
    menu->addAction(swap_act);
    add_telegram_hebrew_menu();
    build_hebrew_menu();
    build_dup_menu();
    menu->addSeparator();
    add_telegram_window_entries();
    if (edition::TESTER()) {
        add_report_entries();
        menu->addSeparator();
        report_act = new QAction(QStringLiteral("שלח למפתח דיווח טכני אחרי כל תקלוט (תקלות, בלי שם)"), menu.get());
        report_act->setCheckable(true);
        report_act->setChecked(settings.get(QStringLiteral("report_tech")).to_bool(true));
        connect(report_act, &QAction::toggled, this,
                guard::wrap([this](bool on) { settings.set(QStringLiteral("report_tech"), on); }));
        menu->addAction(report_act);
    }
    add_telegram_sync_entries();
    add_source_entries();
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("החזר את חלון החיפוש למקום הרגיל")), &QAction::triggered, this,
            guarded([this] { popup->reset_position(); }));
    connect(menu->addAction(QStringLiteral("סרוק את המחשב מחדש")), &QAction::triggered, this,
            guarded([this] { library->rescan(); }));
    quit_act = menu->addAction(QStringLiteral("יציאה"));
    connect(quit_act, &QAction::triggered, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // The settings window and other windows write the same keys: the marks follow the file.
    connect(menu.get(), &QMenu::aboutToShow, this, guarded([this] { sync_checks(); }));
}

void Shell::sync_checks() {
    const auto mark = [](QAction *a, bool on) {
        if (!a)
            return;
        const QSignalBlocker block(a);
        a->setChecked(on);
    };
    mark(auto_act, settings.get(QStringLiteral("auto_positions")).to_bool(true));
    mark(swap_act, settings.get(QStringLiteral("swap")).to_bool(false));
    mark(report_act, settings.get(QStringLiteral("report_tech")).to_bool(true));
}

void Shell::refresh_keys_texts() {
    const QString keys = keys_text();
    tray->setToolTip(kit::APP_NAME + QStringLiteral("  (") + keys + QLatin1Char(')'));
    open_act->setText(QStringLiteral("פתח חיפוש   (") + keys + QLatin1Char(')'));
}

void Shell::start() {
    // The settings window opens from the search window and from the tray's settings entry.
    connect(popup.get(), &ui::SearchPopup::settingsRequested, this, guarded([this] { open_settings(); }));
    kit::make_rtl(menu.get());
    tray->setContextMenu(menu.get());
    if (login) {
        qCInfo(lcVelmora, "started with the computer, waiting hidden for the DJ software (pid %lld)",
               qlonglong(QCoreApplication::applicationPid()));
    } else {
        tray->show();
        qCInfo(lcVelmora, "started by hand (pid %lld)", qlonglong(QCoreApplication::applicationPid()));
    }
    show_first_run();
    start_telegram();
    if (hebrew_pending() != 0 && !sysutil::process_running(QStringLiteral("traktor")) && apply_hebrew_to_traktor)
        QTimer::singleShot(3000, this, guarded([this] { apply_hebrew_to_traktor(); }));
    serato_timer.setInterval(2000);
    connect(&serato_timer, &QTimer::timeout, this, guarded([this] { serato_now(); }));
    serato_timer.start();
    watcher.setInterval(2000);
    connect(&watcher, &QTimer::timeout, this, guarded([this] { watch(); }));
    watcher.start();
    // A DJ program that already runs is activated now; a failure here is logged like the timer's
    // and never keeps the application from opening.
    guard::call([this] { watch(); });
    if (!login && !active)
        notify(kit::APP_NAME + QStringLiteral(" פועל ומחכה לתוכנת התקלוט."));
    start_server();
}

void Shell::shut_down() {
    hk->unregister();
    if (active && reporter.session_end)
        reporter.session_end(false); // kept in the outbox for the next start
    nowplaying->stop();
    tray->hide();
    qCInfo(lcVelmora, "quit by the user");
}

// ---- hooks -------------------------------------------------------------------------------------

QString Shell::collection_choice() const {
    const jsonvalue::Value v = settings.get(QStringLiteral("traktor_folder"));
    return v.is_string() ? v.to_string() : QString();
}

QList<library::HistorySet> Shell::extra_sets() const { return library->foreign_history(); }

bool Shell::use_traktor() const { return library->use(QStringLiteral("traktor")); }

} // namespace velmora::app
