/*
 * Connects the session reporter, the updater and the update check to the rest of the app. A check
 * runs on the m_requests pool in server_check, which packs its answer in a map and emits it
 * through m_checked; on_server_check takes it up on the GUI thread, answers the window that asked
 * and may go on to offer_update. Checks by hand and automatic ones share this path, told apart by
 * the map's "manual" entry.
 */
#include "app/shell_server.h"

#include "app/shell.h"

#include "core/log.h"
#include "core/settings.h"
#include "loader/services.h"
#include "server/report.h"
#include "server/reporter.h"
#include "server/server.h"
#include "server/updater.h"
#include "tools/bug_dialog.h"
#include "tools/privacy.h"
#include "tools/settings_dialog.h"
#include "ui/services.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QMenu>
#include <QTimer>

namespace velmora::app {

using core::log::lcVelmora;

namespace {

// An absent seen list goes out as null and an empty one as an empty array, so the report keeps the
// two apart.
core::jsonvalue::Object miss_fields(const loader::MissRecord &m) {
    core::jsonvalue::Object o;
    o.insert(QStringLiteral("deck"), m.deck);
    o.insert(QStringLiteral("why"), m.why);
    o.insert(QStringLiteral("via"), m.via);
    o.insert(QStringLiteral("software"), m.software);
    o.insert(QStringLiteral("version"), m.version);
    o.insert(QStringLiteral("window"), m.window);
    o.insert(QStringLiteral("scale"), m.scale);
    if (m.seen) {
        core::jsonvalue::Array seen;
        for (const QString &s : *m.seen)
            seen.push_back(s);
        o.insert(QStringLiteral("seen"), seen);
    } else {
        o.insert(QStringLiteral("seen"), nullptr);
    }
    o.insert(QStringLiteral("browser"), m.browser);
    return o;
}

} // namespace

ServerWiring::ServerWiring(QApplication &app, core::settings::Settings &settings, bool tester)
    : m_settings(settings), m_tester(tester) {
    // The reporter is made in either edition, just switched off without tester, so reporter() and
    // start() can dereference it unconditionally.
    server::report::Reporter::Options options;
    options.on = tester;
    m_reporter = std::make_unique<server::report::Reporter>(settings, std::move(options));
    m_updater = std::make_unique<server::updater::Updater>(&app);
    m_checked = new ServerSignals(this);
    // server_check emits from a pool thread while this object lives on the GUI thread; the default
    // connection type then queues the call, which keeps on_server_check off the pool.
    connect(m_checked, &ServerSignals::checked, this,
            core::guard::wrap([this](const QVariantMap &result) { on_server_check(result); }));
    ui::services().count = [](const QString &name) { server::report::count(name); };
    ui::services().bug_dialog = [this](core::settings::Settings *store, const QString &text) {
        if (store)
            tools::bug_dialog::open_dialog(*store, m_requests, text);
    };
}

// The hook captures this and sits in a global table, so it is emptied before m_requests, which it
// uses, is destroyed.
ServerWiring::~ServerWiring() { ui::services().bug_dialog = {}; }

void ServerWiring::fill(loader::LoaderServices &s) {
    s.count = [](const QString &name) { server::report::count(name); };
    s.deck_miss = [](const loader::MissRecord &miss) { server::report::deck_miss(miss_fields(miss)); };
}

void ServerWiring::add_entries(QMenu &menu) {
    if (!m_tester)
        return;
    bug_act = menu.addAction(QStringLiteral("🐞 שלח תקלה למפתח…"));
    connect(bug_act, &QAction::triggered, this, core::guard::guarded([this] { open_bug_report(); }));
    privacy_act = menu.addAction(QStringLiteral("פרטיות — מה נשלח ולאן"));
    connect(privacy_act, &QAction::triggered, this, core::guard::guarded([this] { show_privacy(); }));
    menu.addSeparator();
    report_act = new QAction(QStringLiteral("שלח למפתח דיווח טכני אחרי כל תקלוט (תקלות, בלי שם)"), &menu);
    report_act->setCheckable(true);
    // Set before toggled is connected, so building the menu writes nothing to the settings.
    report_act->setChecked(m_settings.get(QStringLiteral("report_tech")).to_bool(true));
    connect(report_act, &QAction::toggled, this,
            core::guard::wrap([this](bool on) { m_settings.set(QStringLiteral("report_tech"), on); }));
    menu.addAction(report_act);
    // The settings window writes the same key: the mark follows the file.
    connect(&menu, &QMenu::aboutToShow, this, core::guard::guarded([this] {
        // Without the blocker, moving the mark would fire toggled and write the value just read
        // back to the settings.
        const QSignalBlocker block(report_act);
        report_act->setChecked(m_settings.get(QStringLiteral("report_tech")).to_bool(true));
    }));
}

void ServerWiring::fill_hooks(tools::settings_dialog::Hooks &h) {
    h.bug = [this] { open_bug_report(); };
    h.privacy = [this] { show_privacy(); };
    if (m_tester && server::ready())
        h.check_update = [this](QObject *context, std::function<void(const QString &)> write) {
            check_update_now(context, std::move(write));
        };
}

void ServerWiring::open_bug_report() { tools::bug_dialog::open_dialog(m_settings, m_requests); }

void ServerWiring::show_privacy() { tools::privacy::show(nullptr); }

void ServerWiring::start() {
    if (m_reporter->on()) {
        if (!tools::privacy::seen(m_settings))
            core::guard::call([this] { tools::privacy::show(&m_settings); });
    }
    m_reporter->send_waiting();
    if (m_reporter->on())
        m_reporter->refresh_switches_async();
    if (m_tester && server::ready())
        check_in_background();
}

void ServerWiring::check_in_background() {
    m_requests.start([this] { core::guard::call([this] { server_check(false); }); });
}

// A failed check by hand emits "error" and manual=true; a failed automatic one is only logged and
// emits nothing. A map with neither "latest" nor "error" is taken by on_server_check as being up
// to date.
void ServerWiring::server_check(bool manual) {
    QVariantMap result;
    try {
        const std::optional<QJsonObject> latest =
            server::check(m_settings, server::report::VERSION(), &m_requests.stop());
        if (latest)
            result.insert(QStringLiteral("latest"), latest->toVariantMap());
    } catch (const server::ServerError &e) {
        qCInfo(lcVelmora, "server check: %s", qUtf8Printable(e.code));
        if (!manual)
            return;
        result.insert(QStringLiteral("error"), e.code);
    }
    result.insert(QStringLiteral("manual"), manual);
    emit m_checked->checked(result);
}

// There is one reply slot, read when an answer arrives and not when its check starts: a second
// check by hand also redirects the answer of the first.
void ServerWiring::set_reply(QObject *window, std::function<void(const QString &)> write) {
    m_reply = std::move(write);
    m_reply_window = window;
    // A QPointer is null both when no window was given and when the window was destroyed. This
    // flag tells them apart: the first case still writes, the second drops the text.
    m_reply_window_set = window != nullptr;
}

void ServerWiring::check_update_now(QObject *window, std::function<void(const QString &)> write) {
    set_reply(window, std::move(write));
    m_requests.start([this] { core::guard::call([this] { server_check(true); }); });
}

void ServerWiring::on_server_check(const QVariantMap &res) {
    const bool manual = res.value(QStringLiteral("manual")).toBool();
    // A reply for a settings window that closed meanwhile is dropped.
    const bool window_gone = m_reply_window_set && m_reply_window.isNull();
    const auto write = [&](const QString &text) {
        if (m_reply && !window_gone)
            m_reply(text);
    };
    // Only a check by hand brings an error here, since server_check returns early for an automatic
    // one; hence no test of manual.
    if (!res.value(QStringLiteral("error")).toString().isEmpty()) {
        write(QStringLiteral("לא הצלחתי לבדוק עכשיו (אין אינטרנט?). נסה שוב בעוד דקה."));
        return;
    }
    const QVariant latest_v = res.value(QStringLiteral("latest"));
    const bool has_latest = latest_v.isValid() && !latest_v.toMap().isEmpty();
    const QJsonObject latest = QJsonObject::fromVariantMap(latest_v.toMap());
    // This edition stops before update_seen is touched and before an offer is made.
    if (core::edition::STORE()) {
        if (manual)
            write(QStringLiteral("הגרסה שלך: ") + server::report::VERSION() +
                  QStringLiteral(". העדכונים מגיעים אוטומטית מ-Microsoft Store."));
        return;
    }
    if (manual)
        write(has_latest ? QStringLiteral("יש גרסה חדשה: ") + latest.value(QStringLiteral("version")).toString()
                         : QStringLiteral("✔ יש לך את הגרסה האחרונה (") + server::report::VERSION() + QLatin1Char(')'));
    if (!has_latest)
        return;
    // Version 2.1 gives "2.1|" followed by the local day, so a new version or a new day changes
    // the mark and lets an automatic check offer again.
    const QString mark = latest.value(QStringLiteral("version")).toString() + QLatin1Char('|') +
                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (!manual && m_settings.get(QStringLiteral("update_seen")).to_string() == mark)
        return; // offered today already
    // Stored before the offer, which may still be waiting for the splash, so a second automatic
    // answer meanwhile does not queue another. A check by hand skips the test above but stores the
    // mark too.
    m_settings.set(QStringLiteral("update_seen"), mark);
    offer_update(latest);
}

void ServerWiring::offer_update(const QJsonObject &latest) {
    if (splash_up()) {
        // Looks again every 150 ms until splash_up returns false. The timer is bound to this
        // object, so a pending retry ends with it.
        QTimer::singleShot(150, this, core::guard::guarded([this, latest] { offer_update(latest); }));
        return;
    }
    m_updater->offer(latest);
}

void ServerWiring::greet_update(const QString &version) {
    qCInfo(lcVelmora, "update finished: now %s", qUtf8Printable(version));
    QTimer::singleShot(800, this, core::guard::guarded([version] {
                           // The box deletes itself when closed; nothing else keeps it.
                           server::updater::show_updated(version);
                       }));
}

} // namespace velmora::app
