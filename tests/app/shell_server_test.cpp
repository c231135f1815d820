// The shell's server check and update offer: the answer of a check at start or by hand reaches
// the settings window's reply callback and the updater's offer box, at most once a day unless
// asked by hand.
#include "app/shell.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "http_server.h"
#include "platform/fakelayer.h"
#include "platform/sysutil.h"
#include "server/report.h"
#include "server/server.h"
#include "server/updater.h"
#include "test_env.h"

#include <QApplication>
#include <QDate>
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
        store = std::make_unique<settings::Settings>(home.data_home() + QStringLiteral("/settings.json"));
        store->set(QStringLiteral("broadcast_port"), 0);
        shell = std::make_unique<Shell>(*qApp, *store, Shell::Options{});
        // The offer box is answered "אחר כך" and its version noted.
        shell->updater->ask = [this](QMessageBox &box) {
            offered << box.text();
            return false;
        };
    }
    void TearDown() override {
        shell.reset();
        djsoft::set_current(djsoft::TRAKTOR);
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
    sysutil::FakeLayer fake;
    sysutil::ScopedLayer layer{fake};
    std::unique_ptr<settings::Settings> store;
    std::unique_ptr<Shell> shell;
    QStringList offered;
};

const QString OFFER = QStringLiteral("יש גרסה חדשה: 0.9.99");

} // namespace

TEST_F(ShellServerTest, AnAutomaticCheckOffersAVersionOnceADayAndOneByHandEveryTime) {
    QStringList written;
    QWidget window;
    shell->update_cb = [&](const QString &text) { written << text; };
    shell->update_window = &window;
    shell->update_window_set = true;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    shell->on_server_check(result(false, QStringLiteral("0.9.99")));
    EXPECT_EQ(offered, QStringList{OFFER});
    EXPECT_EQ(store->get(QStringLiteral("update_seen")).to_string(), QStringLiteral("0.9.99|") + today);
    shell->on_server_check(result(false, QStringLiteral("0.9.99"))); // again today: nothing
    EXPECT_EQ(offered.size(), 1);
    EXPECT_TRUE(written.isEmpty()) << "automatic checks write nothing";
    store->set(QStringLiteral("update_seen"), QStringLiteral("0.9.99|2026-01-01"));
    shell->on_server_check(result(false, QStringLiteral("0.9.99"))); // another day
    EXPECT_EQ(offered.size(), 2);

    shell->on_server_check(result(true, QStringLiteral("0.9.99"))); // by hand: every time
    EXPECT_EQ(offered.size(), 3);
    EXPECT_EQ(written.last(), OFFER);
    store->set(QStringLiteral("update_seen"), QStringLiteral("x"));
    shell->on_server_check(result(true));
    EXPECT_EQ(written.last(), QStringLiteral("✔ יש לך את הגרסה האחרונה (") + report::VERSION() + QLatin1Char(')'));
    EXPECT_EQ(store->get(QStringLiteral("update_seen")).to_string(), QStringLiteral("x"));
    shell->on_server_check(result(true, QString(), QStringLiteral("offline")));
    EXPECT_EQ(written.last(), QStringLiteral("לא הצלחתי לבדוק עכשיו (אין אינטרנט?). נסה שוב בעוד דקה."));
    EXPECT_EQ(offered.size(), 3);
}

TEST_F(ShellServerTest, TheOfferWaitsForTheSplash) {
    int splash_left = 3;
    shell->splash_up = [&] { return splash_left-- > 0; };
    shell->on_server_check(result(false, QStringLiteral("0.9.99")));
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
    shell->check_update_now(window.get(), [&](const QString &text) { written << text; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !written.isEmpty(); }, 5000));
    EXPECT_EQ(written, QStringList{OFFER});
    EXPECT_EQ(offered, QStringList{OFFER});

    http.route("POST", "/v1/check", HttpReply::json(R"({"latest": {"version": "0.9.99"}})").after(300));
    shell->check_update_now(window.get(), [&](const QString &text) { written << text; });
    window.reset(); // the DJ closed the settings window
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered.size() == 2; }, 5000));
    EXPECT_EQ(written.size(), 1);

    http.route("POST", "/v1/check", HttpReply::json("{}", 503));
    shell->server_check(false); // a failed automatic check only logs
    QTest::qWait(100);
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(offered.size(), 2);
}
