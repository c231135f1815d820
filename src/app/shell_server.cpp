// The shell's part of the maker's server: the session reporter and its life-cycle hooks, the
// counters of the search window and the deck loader, the bug-report and privacy entries, the
// update check at start and by hand, the update offer and the update-finished box.
#include "app/shell.h"

#include "core/edition.h"
#include "core/log.h"
#include "core/settings.h"
#include "loader/deckloader.h"
#include "loader/services.h"
#include "server/report.h"
#include "server/reporter.h"
#include "server/server.h"
#include "server/updater.h"
#include "tools/bug_dialog.h"
#include "tools/privacy.h"
#include "ui/services.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QMenu>
#include <QMessageBox>

namespace velmora::app {

using log::lcVelmora;

namespace {

jsonvalue::Object miss_fields(const loader::MissRecord &m) {
    jsonvalue::Object o;
    o.insert(QStringLiteral("deck"), m.deck);
    o.insert(QStringLiteral("why"), m.why);
    o.insert(QStringLiteral("via"), m.via);
    o.insert(QStringLiteral("software"), m.software);
    o.insert(QStringLiteral("version"), m.version);
    o.insert(QStringLiteral("window"), m.window);
    o.insert(QStringLiteral("scale"), m.scale);
    if (m.seen) {
        jsonvalue::Array seen;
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

void Shell::wire_server() {
    session_reports = std::make_unique<report::Reporter>(settings);
    reporter.session_start = [r = session_reports.get()](const QString &software) { r->session_start(software); };
    reporter.session_end = [r = session_reports.get()](bool send) { r->session_end(send); };
    updater = std::make_unique<updater::Updater>(&app);
    server_pool = std::make_unique<QThreadPool>();
    ui::services().count = [](const QString &name) { report::count(name); };
    ui::services().bug_dialog = [](settings::Settings *store, const QString &text) {
        if (store)
            bug_dialog::open_dialog(*store, text);
    };
}

loader::LoaderServices Shell::loader_services() {
    loader::LoaderServices s;
    s.count = [](const QString &name) { report::count(name); };
    s.deck_miss = [](const loader::MissRecord &miss) { report::deck_miss(miss_fields(miss)); };
    serato_services(s);
    return s;
}

void Shell::add_report_entries() {
    bug_act = menu->addAction(QStringLiteral("🐞 שלח תקלה למפתח…"));
    connect(bug_act, &QAction::triggered, this, guarded([this] { open_bug_report(); }));
    privacy_act = menu->addAction(QStringLiteral("פרטיות — מה נשלח ולאן"));
    connect(privacy_act, &QAction::triggered, this, guarded([this] { show_privacy(); }));
}

void Shell::open_bug_report() { bug_dialog::open_dialog(settings); }

void Shell::show_privacy() { privacy::show(nullptr); }

void Shell::start_server() {
    if (session_reports->on()) {
        if (!privacy::seen(settings))
            guard::call([this] { privacy::show(&settings); });
    }
    session_reports->send_waiting();
    if (session_reports->on())
        session_reports->refresh_switches_async();
    if (edition::TESTER() && server::ready())
        server_pool->start([this] { guard::call([this] { server_check(false); }); });
}

void Shell::server_check(bool manual) {
    QVariantMap result;
    try {
        const std::optional<QJsonObject> latest = server::check(settings, report::VERSION());
        if (latest)
            result.insert(QStringLiteral("latest"), latest->toVariantMap());
    } catch (const server::ServerError &e) {
        qCInfo(lcVelmora, "server check: %s", qUtf8Printable(e.code));
        if (!manual)
            return;
        result.insert(QStringLiteral("error"), e.code);
    }
    result.insert(QStringLiteral("manual"), manual);
    emit server_sig->checked(result);
}

void Shell::check_update_now(QObject *window, std::function<void(const QString &)> write) {
    update_cb = std::move(write);
    update_window = window;
    update_window_set = window != nullptr;
    server_pool->start([this] { guard::call([this] { server_check(true); }); });
}

void Shell::on_server_check(const QVariantMap &res) {
    const bool manual = res.value(QStringLiteral("manual")).toBool();
    // A reply for a settings window that closed meanwhile is dropped.
    const bool window_gone = update_window_set && update_window.isNull();
    const auto write = [&](const QString &text) {
        if (update_cb && !window_gone)
            update_cb(text);
    };
    if (!res.value(QStringLiteral("error")).toString().isEmpty()) {
        write(QStringLiteral("לא הצלחתי לבדוק עכשיו (אין אינטרנט?). נסה שוב בעוד דקה."));
        return;
    }
    const QVariant latest_v = res.value(QStringLiteral("latest"));
    const bool has_latest = latest_v.isValid() && !latest_v.toMap().isEmpty();
    const QJsonObject latest = QJsonObject::fromVariantMap(latest_v.toMap());
    if (edition::STORE()) {
        if (manual)
            write(QStringLiteral("הגרסה שלך: ") + report::VERSION() +
                  QStringLiteral(". העדכונים מגיעים אוטומטית מ-Microsoft Store."));
        return;
    }
    if (manual)
        write(has_latest ? QStringLiteral("יש גרסה חדשה: ") + latest.value(QStringLiteral("version")).toString()
                         : QStringLiteral("✔ יש לך את הגרסה האחרונה (") + report::VERSION() + QLatin1Char(')'));
    if (!has_latest)
        return;
    const QString mark = latest.value(QStringLiteral("version")).toString() + QLatin1Char('|') +
                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (!manual && settings.get(QStringLiteral("update_seen")).to_string() == mark)
        return; // offered today already
    settings.set(QStringLiteral("update_seen"), mark);
    offer_update(latest);
}

void Shell::offer_update(const QJsonObject &latest) {
    if (splash_up()) {
        QTimer::singleShot(150, this, guarded([this, latest] { offer_update(latest); }));
        return;
    }
    updater->offer(latest);
}

void Shell::greet_update(const QString &version) {
    qCInfo(lcVelmora, "update finished: now %s", qUtf8Printable(version));
    QTimer::singleShot(800, this, guarded([version] {
                           // The box deletes itself when closed; nothing else keeps it.
                           updater::show_updated(version);
                       }));
}

} // namespace velmora::app
