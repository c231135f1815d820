// The shell's server check and update offer: the answer of a check at start or by hand reaches
// the settings window's reply callback and the updater's offer box, at most once a day unless
// asked by hand.
#include "app/shell.h"
#include "app/shell_life.h"
#include "app/shell_server.h"
#include "app/shell_telegram.h"
#include "app/shell_tray.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "http_server.h"
#include "server/reporter.h"
#include "shell_fixture.h"
#include "tools/bug_dialog.h"
#include "when_modal.h"
#include "fakelayer.h"
#include "platform/sysutil.h"
#include "server/report.h"
#include "server/server.h"
#include "server/updater.h"
#include "test_env.h"

#include <QApplication>
#include <QAction>
#include <QDate>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QThread>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;
using velmora::test::HttpReply;

namespace {

class ShellServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<core::settings::Settings>(home.data_home() + QStringLiteral("/settings.json"));
        store->set(QStringLiteral("broadcast_port"), 0);
        shell = std::make_unique<Shell>(*qApp, *store, Shell::Options{});
        // The offer box is answered "אחר כך" and its version noted.
        shell->server->updater().ask = [this](QMessageBox &box) {
            offered << box.text();
            return false;
        };
    }
    void TearDown() override {
        shell.reset();
        core::djsoft::set_current(core::djsoft::TRAKTOR);
    }
    static QVariantMap result(bool manual, const QString &version = QString(), const QString &error = QString()) {
        QVariantMap r{{QStringLiteral("manual"), manual}};
        if (!version.isEmpty())
            r.insert(QStringLiteral("latest"), QVariantMap{{QStringLiteral("version"), version}});
        if (!error.isEmpty())
            r.insert(QStringLiteral("error"), error);
        return r;
    }

    test::TempHome home;
    platform::FakeLayer fake;
    platform::ScopedLayer layer{fake};
    std::unique_ptr<core::settings::Settings> store;
    std::unique_ptr<Shell> shell;
    QStringList offered;
};

const QString OFFER = QStringLiteral("יש גרסה חדשה: 0.9.99");

} // namespace

TEST_F(ShellServerTest, AnAutomaticCheckOffersAVersionOnceADayAndOneByHandEveryTime) {
    QStringList written;
    QWidget window;
    shell->server->set_reply(&window, [&](const QString &text) { written << text; });
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    shell->server->on_server_check(result(false, QStringLiteral("0.9.99")));
    EXPECT_EQ(offered, QStringList{OFFER});
    EXPECT_EQ(store->get(QStringLiteral("update_seen")).to_string(), QStringLiteral("0.9.99|") + today);
    shell->server->on_server_check(result(false, QStringLiteral("0.9.99"))); // again today: nothing
    EXPECT_EQ(offered.size(), 1);
    EXPECT_TRUE(written.isEmpty()) << "automatic checks write nothing";
    store->set(QStringLiteral("update_seen"), QStringLiteral("0.9.99|2026-01-01"));
    shell->server->on_server_check(result(false, QStringLiteral("0.9.99"))); // another day
    EXPECT_EQ(offered.size(), 2);

    shell->server->on_server_check(result(true, QStringLiteral("0.9.99"))); // by hand: every time
    EXPECT_EQ(offered.size(), 3);
    EXPECT_EQ(written.last(), OFFER);
    store->set(QStringLiteral("update_seen"), QStringLiteral("x"));
    shell->server->on_server_check(result(true));
    EXPECT_EQ(written.last(),
              QStringLiteral("✔ יש לך את הגרסה האחרונה (") + server::report::VERSION() + QLatin1Char(')'));
    EXPECT_EQ(store->get(QStringLiteral("update_seen")).to_string(), QStringLiteral("x"));
    shell->server->on_server_check(result(true, QString(), QStringLiteral("offline")));
    EXPECT_EQ(written.last(), QStringLiteral("לא הצלחתי לבדוק עכשיו (אין אינטרנט?). נסה שוב בעוד דקה."));
    EXPECT_EQ(offered.size(), 3);
}

TEST_F(ShellServerTest, TheOfferWaitsForTheSplash) {
    int splash_left = 3;
    shell->server->splash_up = [&] { return splash_left-- > 0; };
    shell->server->on_server_check(result(false, QStringLiteral("0.9.99")));
    EXPECT_TRUE(offered.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 3000));
    EXPECT_EQ(offered, QStringList{OFFER});
}

// By hand against the local server; an answer that arrives after the settings window closed
// is not written into it.
TEST_F(ShellServerTest, ACheckByHandAnswersItsWindowOnlyWhileItIsOpen) {
    test::HttpServer http;
    server::ScopedBase base(http.url().toString());
    http.route("POST", "/v1/check", HttpReply::json(R"({"latest": {"version": "0.9.99"}})"));
    QStringList written;
    auto window = std::make_unique<QWidget>();
    shell->server->check_update_now(window.get(), [&](const QString &text) { written << text; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !written.isEmpty(); }, 5000));
    EXPECT_EQ(written, QStringList{OFFER});
    EXPECT_EQ(offered, QStringList{OFFER});

    http.route("POST", "/v1/check", HttpReply::json(R"({"latest": {"version": "0.9.99"}})").after(300));
    shell->server->check_update_now(window.get(), [&](const QString &text) { written << text; });
    window.reset(); // the DJ closed the settings window
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered.size() == 2; }, 5000));
    EXPECT_EQ(written.size(), 1);

    http.route("POST", "/v1/check", HttpReply::json("{}", 503));
    shell->server->server_check(false); // a failed automatic check only logs
    QTest::qWait(100);
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(offered.size(), 2);
}

namespace {

QStringList rows_of(const QMenu &menu) {
    QStringList out;
    for (const QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

// Triggers the row and answers the modal window it opens; the window's title.
QString window_of(QAction *row) {
    QString title;
    test::when_modal<QDialog>([&](QDialog *d) {
        title = d->windowTitle();
        d->reject();
    });
    row->trigger();
    return title;
}

const QString BUG_ROW = QStringLiteral("🐞 שלח תקלה למפתח…");
const QString PRIVACY_ROW = QStringLiteral("פרטיות — מה נשלח ולאן");
const QString TERMS_ROW = QStringLiteral("תנאי שימוש – טלגרם");
const QString REPORT_ROW = QStringLiteral("שלח למפתח דיווח טכני אחרי כל תקלוט (תקלות, בלי שם)");

} // namespace

// The tester edition's rows: the Telegram terms, the bug report, privacy and the report switch,
// each doing its own thing; the full edition has none of them.
TEST(ShellTesterRows, TermsBugReportPrivacyAndTheReportSwitch) {
    test::ShellParts p;
    test::HttpServer http;
    server::ScopedBase base(http.url().toString());
    http.route("GET", "/v1/switches", HttpReply::json(R"({"description": ""})"));
    http.route("POST", "/v1/report", HttpReply::json("{}"));
    p.make_store();
    p.make_shell();
    for (const QString &row : {BUG_ROW, PRIVACY_ROW, TERMS_ROW, REPORT_ROW})
        EXPECT_FALSE(rows_of(*p.shell->tray->menu).contains(row)) << row.toStdString();
    p.drop_shell();

    p.make_shell({.tester = true});
    app::ServerWiring &server = *p.shell->server;
    const QStringList rows = rows_of(*p.shell->tray->menu);
    const qsizetype at = rows.indexOf(TERMS_ROW);
    ASSERT_GE(at, 1);
    EXPECT_EQ(rows.mid(at - 1, 6), (QStringList{QStringLiteral("טלגרם: חיבור ובחירת קבוצות…"), TERMS_ROW, BUG_ROW,
                                                PRIVACY_ROW, QStringLiteral("---"), REPORT_ROW}));

    ASSERT_NE(p.shell->tg, nullptr);
    EXPECT_EQ(window_of(p.shell->tg->terms_act), QStringLiteral("DJ Velmora · תנאי שימוש – טלגרם"));
    EXPECT_EQ(window_of(server.bug_act), QStringLiteral("DJ Velmora · שלח תקלה"));
    EXPECT_EQ(window_of(server.privacy_act), QStringLiteral("DJ Velmora · פרטיות"));
    EXPECT_EQ(http.requests("POST", "/v1/bug").size(), 0) << "nothing leaves without the DJ's press";

    // The report switch: off, a DJ session's report is neither kept nor sent; on again, it is sent.
    const auto session = [&] {
        p.run_dj(QStringLiteral("Traktor"), 4242);
        p.shell->life->watch();
        p.close_dj(4242);
        p.shell->life->watch();
        server.reporter().wait();
    };
    ASSERT_TRUE(server.report_act->isChecked());
    server.report_act->trigger();
    EXPECT_FALSE(p.store->get(QStringLiteral("report_tech")).to_bool(true));
    session();
    EXPECT_TRUE(QDir(server::report::OUTBOX()).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());
    EXPECT_EQ(http.requests("POST", "/v1/report").size(), 0);
    server.report_act->trigger();
    session();
    EXPECT_TRUE(QTest::qWaitFor([&] { return http.requests("POST", "/v1/report").size() == 1; }, 5000));

    // The settings window writes the same key: the mark follows it when the menu opens.
    p.store->set(QStringLiteral("report_tech"), false);
    emit p.shell->tray->menu->aboutToShow();
    EXPECT_FALSE(server.report_act->isChecked());
    p.drop_shell();
}

// A bug report still on its way when the shell goes: an answer that comes within the grace is
// waited for, so nothing of the request runs after the application's objects are gone; a server
// that does not answer holds the end no longer than the grace (the exchange is stopped, not
// waited out for its 90 s).
TEST(ShellTesterRows, ABugReportOnItsWayGetsAGraceWhenTheShellGoes) {
    struct Case {
        const char *name;
        int answer_ms; // the server's delay; -1: it answers only when the test lets it
        bool answered_before_end;
    };
    for (const Case &c : {Case{"an answer within the grace", 300, true}, Case{"no answer", -1, false}}) {
        SCOPED_TRACE(c.name);
        test::ShellParts p;
        test::HttpServer http;
        server::ScopedBase base(http.url().toString());
        std::atomic<bool> answered{false};
        std::atomic<bool> release{false};
        http.route("POST", "/v1/bug", [&](const test::HttpRequest &) {
            if (c.answer_ms >= 0)
                QThread::msleep(c.answer_ms);
            else
                for (int i = 0; i < 6000 && !release; ++i) // at most a minute, far beyond the grace
                    QThread::msleep(10);
            answered = true;
            return HttpReply::json("{}");
        });
        p.make_store();
        p.make_shell({.tester = true});
        test::when_modal<tools::bug_dialog::BugDialog>([&](tools::bug_dialog::BugDialog *w) {
            w->text_box()->setPlainText(QStringLiteral("השיר לא נטען"));
            w->send();
            EXPECT_TRUE(http.wait_for_requests(1));
            w->reject(); // the DJ closes the window before the answer
        });
        p.shell->server->open_bug_report();
        EXPECT_FALSE(answered) << "the answer is still on its way";
        p.drop_shell();
        EXPECT_EQ(answered.load(), c.answered_before_end);
        release = true;
    }
}
