// The connect windows driven offscreen: the YouTube key is tested without holding the window
// and put back when it fails; the Spotify window checks the Client ID, starts the sign-in in the
// browser and shows its outcome.
#include "online/sources_dialog.h"

#include "core/settings.h"
#include "kit/address.h"
#include "kit/palette.h"
#include "kit/settings_look.h"
#include "http_server.h"
#include "look_checks.h"
#include "online/playlists.h"
#include "qt_print.h"
#include "shown_texts.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::online::playlists;

namespace {

struct Dialogs : ::testing::Test {
    // Spotify's services at the local server, the sign-in's receiver on a port free now.
    void local(SpotifySource &sp) {
        sp.set_api(http.url("/v1").toString(), http.url().toString());
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        sp.set_receiver(port, 20000);
    }
    test::TempHome home;
    core::settings::Settings settings{home.path() + QStringLiteral("/settings.json")};
    test::HttpServer http;
};

} // namespace

TEST_F(Dialogs, YouTubeKeyIsTestedOffTheWindowAndPutBackOnFailure) {
    YouTubeSource yt(&settings);
    yt.set_api(http.url("/yt").toString(), "https://www.youtube.com");
    settings.set("yt_api_key", "WORKING");
    test::HttpHold hold;
    http.route("GET", "/yt/playlists",
               test::HttpReply::json(R"({"error":{"errors":[{"reason":"keyInvalid"}]}})", 400).held_until(hold));
    YouTubeDialog d(&yt, &settings);
    EXPECT_EQ(d.key->text(), "WORKING");
    EXPECT_EQ(d.key->echoMode(), QLineEdit::Password);

    d.key->setText("   ");
    d.check();
    EXPECT_EQ(d.result->text(), "צריך להדביק את המפתח.");
    EXPECT_EQ(http.request_count(), 0);

    d.key->setText("  NEWKEY  ");
    QElapsedTimer t;
    t.start();
    d.check();
    EXPECT_LT(t.elapsed(), 20000) << "the window never waits for the network (held for a minute)";
    EXPECT_EQ(d.result->text(), "בודק…");
    EXPECT_EQ(settings.get("yt_api_key").to_string(), "NEWKEY") << "the key is tested trimmed";
    hold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result->text() != "בודק…"; }, 10000));
    EXPECT_EQ(d.result->text(), "✘ מפתח היוטיוב לא תקין — בדוק אותו ב'יוטיוב: חיבור…'");
    EXPECT_EQ(settings.get("yt_api_key").to_string(), "WORKING");
    EXPECT_TRUE(http.requests().front().raw_query.endsWith("key=NEWKEY"));

    http.route("GET", "/yt/playlists", test::HttpReply::json(R"({"items":[]})"));
    d.check();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result->text() != "בודק…"; }, 10000));
    EXPECT_EQ(d.result->text(), "✔ יוטיוב מחובר! אפשר לסגור וללחוץ על הכפתור האדום בחלון החיפוש.");
    EXPECT_EQ(settings.get("yt_api_key").to_string(), "NEWKEY");
}

TEST_F(Dialogs, SpotifyWindowChecksTheIdSignsInAndOut) {
    SpotifySource sp(&settings);
    local(sp);
    http.route("POST", "/api/token", test::HttpReply::json(R"({"access_token":"AT","refresh_token":"RT"})"));
    http.route("GET", "/v1/me", test::HttpReply::json(R"({"id":"u1","display_name":"DJ Noa"})"));

    SpotifyDialog d(&sp, &settings);
    EXPECT_TRUE(d.result->text().isEmpty());
    QString opened;
    d.open_url = [&](const QString &url) {
        opened = url;
        return true;
    };
    d.cid->setText(" " + QString(19, 'a') + " ");
    d.login();
    EXPECT_EQ(d.result->text(), "הדבק קודם את ה-Client ID (32 תווים) מהאפליקציה שיצרת.");
    EXPECT_TRUE(opened.isEmpty());

    d.cid->setText(" " + QString(20, 'a') + " ");
    d.login();
    EXPECT_EQ(settings.get("sp_client_id").to_string(), QString(20, 'a'));
    EXPECT_EQ(d.result->text(), "נפתח דפדפן — היכנס לספוטיפיי ואשר את \u2066DJ\u00A0Velmora\u2069. מחכה…");
    const QString state = QUrlQuery(QUrl(opened)).queryItemValue("state");
    ASSERT_FALSE(state.isEmpty());
    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, sp.redirect_port());
    ASSERT_TRUE(browser.waitForConnected(3000));
    browser.write("GET /callback?code=C1&state=" + state.toUtf8() + " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result->text().startsWith("✔"); }, 10000))
        << d.result->text().toStdString();
    EXPECT_EQ(d.result->text(), "✔ מחובר כ-DJ Noa — אפשר לסגור וללחוץ על הכפתור הירוק.");
    EXPECT_TRUE(sp.configured());

    d.logout();
    EXPECT_EQ(d.result->text(), "התנתקת מספוטיפיי.");
    EXPECT_FALSE(sp.configured());
    EXPECT_EQ(settings.get("sp_client_id").to_string(), QString(20, 'a'));
    EXPECT_TRUE(sp_intro(sp_redirect(sp.redirect_port()))
                    .contains("<code>http://127.0.0.1:" + QString::number(sp.redirect_port()) + "/callback</code>"));
}

// No browser answers the sign-in: the window says so and shows the address to open by hand,
// and the sign-in still completes when the DJ opens it.
TEST_F(Dialogs, SpotifySignInWithoutABrowserShowsTheAddress) {
    SpotifySource sp(&settings);
    sp.set_api(http.url("/v1").toString(), http.url().toString());
    QList<QUrl> asked;
    kit::set_url_opener([&](const QUrl &url) {
        asked << url;
        return false;
    });
    SpotifyDialog d(&sp, &settings);
    d.cid->setText(QString(32, 'b'));
    d.login();
    kit::set_url_opener({});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(d.result->text(), "לא נפתח דפדפן. העתק את הכתובת שבחלון שנפתח, פתח אותה בדפדפן, היכנס לספוטיפיי ואשר "
                                "את \u2066DJ\u00A0Velmora\u2069. מחכה…");
    auto *box = d.findChild<kit::AddressBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(QUrl(box->address->text()), asked.first());
    EXPECT_TRUE(QUrlQuery(QUrl(box->address->text())).hasQueryItem("state"));
}

// The set-up steps keep their Latin parts (menu paths, addresses) in order inside the Hebrew.
TEST_F(Dialogs, TheSetUpStepsKeepTheirLatinPartsInOrder) {
    YouTubeSource yt(&settings);
    SpotifySource sp(&settings);
    YouTubeDialog y(&yt, &settings);
    SpotifyDialog s(&sp, &settings);
    for (QWidget *w : std::initializer_list<QWidget *>{&y, &s}) {
        const QStringList loose = test::loose_latin_in(w);
        EXPECT_TRUE(loose.isEmpty()) << loose.join(u'\n').toStdString();
        EXPECT_EQ(w->styleSheet(), kit::STYLE()) << "the program's shared look";
    }
}

// The links of the set-up steps read on the window's near-black ground (the palette's dark blue
// did not), in the one link colour of every window, and open as every address does: where no
// browser answers, the address is shown to copy.
TEST_F(Dialogs, TheLinksReadOnTheDarkWindowAndOpenLikeEveryAddress) {
    YouTubeSource yt(&settings);
    SpotifySource sp(&settings);
    YouTubeDialog y(&yt, &settings);
    SpotifyDialog s(&sp, &settings);
    QList<QUrl> asked;
    kit::set_url_opener([&](const QUrl &url) {
        asked << url;
        return false;
    });
    for (QDialog *w : std::initializer_list<QDialog *>{&y, &s}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        w->show();
        QLabel *steps = nullptr;
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->text().contains(QStringLiteral("<a ")))
                steps = l;
        ASSERT_NE(steps, nullptr) << "no step with a link";
        // As the window draws them: in the kit's gold, none in Qt's blue.
        QTest::qWait(20);
        const QImage drawn = steps->grab().toImage();
        int blue = 0, gold = 0;
        const QColor link(kit::LINK);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
                gold += std::abs(c.red() - link.red()) + std::abs(c.green() - link.green()) +
                            std::abs(c.blue() - link.blue()) <
                        40;
            }
        EXPECT_EQ(blue, 0);
        EXPECT_GT(gold, 20);
        const QStringList faint = test::faint_links(w);
        EXPECT_TRUE(faint.isEmpty()) << faint.join(u'\n').toStdString();
        asked.clear();
        const QString page = QStringLiteral("https://developer.spotify.com/dashboard");
        emit steps->linkActivated(page);
        EXPECT_EQ(asked, QList<QUrl>{QUrl(page)});
        const auto boxes = w->findChildren<kit::AddressBox *>();
        ASSERT_EQ(boxes.size(), 1) << "the address nothing opened is not shown";
        EXPECT_EQ(boxes.first()->address->text(), page);
        delete boxes.first();
    }
    kit::set_url_opener({});
}

// The status line under the Client ID says what happens in words a DJ reads whole: however the
// line wraps at the window's width, the program's name stays on one line.
TEST_F(Dialogs, TheSpotifyStatusLineKeepsTheNameWhole) {
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser ? "a browser opens the sign-in" : "no browser");
        SpotifySource sp(&settings);
        local(sp);
        SpotifyDialog d(&sp, &settings);
        d.open_url = [browser](const QString &) { return browser; };
        d.show();
        d.cid->setText(QString(32, 'b'));
        d.login();
        ASSERT_TRUE(d.result->text().contains(QStringLiteral("Velmora"))) << d.result->text().toStdString();
        // Whatever width the DJ gives the window.
        for (int width = d.minimumWidth(); width <= 1000; width += 7) {
            d.resize(width, d.height());
            QTest::qWait(1); // laid out at that width
            const QStringList broken = test::broken_lines(&d);
            EXPECT_TRUE(broken.isEmpty()) << width << " px: " << broken.join(u'\n').toStdString();
        }
    }
}
