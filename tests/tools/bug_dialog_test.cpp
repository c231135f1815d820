/*
 * Tests a bug report from its ingredients up to the request that carries it: joining pictures of
 * the screens, cutting and scrubbing the log, gathering facts about the program, and sending or
 * refusing. All but the picture test build a Rig, which fills a log in a temporary home, points
 * the server base at a local HTTP server and holds the settings store and the Requests object that
 * the windows use. The window tests press the real buttons, run the event loop until the answer
 * arrives, then compare what the server received with what the window shows.
 */
#include "tools/bug_dialog.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "http_server.h"
#include "server/report.h"
#include "server/requests.h"
#include "server/server.h"
#include "test_env.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::tools::bug_dialog;
using velmora::test::HttpReply;

namespace {

// The size is in device pixels. The screen's ratio is not stored in the pixmap; compose gets it
// beside the geometry.
QPixmap filled(int w, int h, QColor c) {
    QPixmap p(w, h);
    p.fill(c);
    return p;
}

// Parent folders are made first, since the data folder may not exist yet in a new temporary home.
// WriteOnly truncates, so one path can be reused for several contents. The file is flushed and
// closed when f leaves scope, before the caller reads it.
void put_file(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A private home with a log file full of things that must not leave the computer, the local
// server as the maker's, and a picture standing in for the screens.
struct Rig {
    // The order of the members matters, as they are built top down and destroyed bottom up: store
    // needs the path from home, base needs the URL from http, and requests stays last so that it
    // is destroyed first.
    test::TempHome home;
    // The same name stands in the path of each log line below, so the tests can check that it is
    // gone from the tail.
    test::ScopedEnv user{"USER", "djdan"};
    test::HttpServer http;
    server::ScopedBase base{http.url().toString()};
    core::settings::Settings store{home.data_home() + QStringLiteral("/s.json")};
    QImage shot;
    server::Requests requests; // the windows' requests; joined before the server goes

    Rig() {
        QByteArray log;
        // 700 lines against a tail of 600, so the first 100 must be missing from the result. Each
        // line carries a home path, a URL with a token parameter, a key-like string and a CRLF
        // end, which the tests then look for in the output.
        for (int i = 1; i <= 700; ++i)
            log += "2026-12-17 08:00:00,000 ERROR velmora.x: line " + QByteArray::number(i) +
                   " /home/djdan/Music/a.mp3 https://srv.example/x?token=abc "
                   "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0\r\n";
        put_file(core::paths::data_dir() + QStringLiteral("/log.txt"), log);
        QPixmap screen(3000, 1200); // a wide screen at ratio 2
        screen.fill(QColor(30, 90, 160));
        // The temporary painter ends with this statement, so the pixmap is free again when compose
        // reads it. The rectangle is in pixels and covers the top left quarter of the 3000×1200
        // screen.
        QPainter(&screen).fillRect(0, 0, 1500, 600, QColor(240, 200, 40));
        shot = compose({{QRect(0, 0, 1500, 600), 2, screen}});
        // The default answer is success; a test that needs a failure or a delay sets the route
        // again before pressing send.
        http.route("POST", "/v1/bug", HttpReply::json("{}"));
    }
    // Returns a list by value: a snapshot, which must be fetched again after each further request.
    QList<test::HttpRequest> bugs() const { return http.requests("POST", "/v1/bug"); }
};

} // namespace

TEST(BugPicture, AllScreensOnOneCanvas) {
    // 200×150 points at ratio 2 at (0, 0) and 250×200 at ratio 1 at (200, −50).
    const QImage both = compose({{QRect(0, 0, 200, 150), 2, filled(400, 300, Qt::red)},
                                 {QRect(200, -50, 250, 200), 1, filled(250, 200, Qt::green)}});
    // Together the screens span x 0 to 450 and y −50 to 150, which is 450×200 points, or 900×400
    // pixels at the larger ratio 2. The first screen starts 50 points below the top, so its red
    // begins at pixel row 100 and the area above it stays black.
    EXPECT_EQ(both.size(), QSize(900, 400));
    EXPECT_EQ(both.format(), QImage::Format_RGB32);
    EXPECT_EQ(both.pixelColor(10, 50), QColor(Qt::black)); // above the first screen
    EXPECT_EQ(both.pixelColor(10, 110), QColor(Qt::red));
    EXPECT_EQ(both.pixelColor(399, 399), QColor(Qt::red));
    EXPECT_EQ(both.pixelColor(400, 0), QColor(Qt::green)); // stretched to the larger ratio
    EXPECT_EQ(both.pixelColor(899, 399), QColor(Qt::green));

    const struct {
        QRect geometry;
        qreal ratio;
        QSize size;
    } sizes[] = {
        {QRect(0, 0, 333, 10), 1.5, QSize(499, 15)},
        {QRect(0, 0, 2560, 100), 1, QSize(2560, 100)}, // exactly the limit: unchanged
        {QRect(0, 0, 2000, 1000), 2, QSize(2560, 1280)},
    };
    for (const auto &s : sizes) {
        // 333 × 1.5 = 499.5 is cut to 499, the width expected back. 2000×1000 points at ratio 2
        // make 4000×2000 pixels, which are scaled by 0.64 to 2560×1280, keeping the proportions.
        const QSize px(int(s.geometry.width() * s.ratio), int(s.geometry.height() * s.ratio));
        EXPECT_EQ(compose({{s.geometry, s.ratio, filled(px.width(), px.height(), Qt::blue)}}).size(), s.size);
    }
    // With no screens there is no canvas to size, so compose throws instead of returning an empty
    // image.
    EXPECT_THROW(compose({}), std::runtime_error);
    // The screens depend on the machine running the test, so only the width limit is checked, not
    // the content.
    const std::optional<QImage> grabbed = grab_all_screens();
    ASSERT_TRUE(grabbed);
    EXPECT_LE(grabbed->width(), MAX_WIDTH);

    const QString b64 = jpeg_b64(both);
    // The base64 text must be one unbroken line. FF D8 are the bytes that open a JPEG stream.
    EXPECT_FALSE(b64.contains(QLatin1Char('\n')));
    EXPECT_TRUE(QByteArray::fromBase64(b64.toLatin1()).startsWith("\xFF\xD8"));
}

TEST(BugLog, TheLastLinesScrubbed) {
    Rig rig;
    const QString tail = log_tail();
    const QStringList lines = tail.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 601); // 600 lines, each with its end
    EXPECT_TRUE(lines.front().contains(QStringLiteral(": line 101 ")));
    EXPECT_TRUE(lines[599].contains(QStringLiteral(": line 700 ")));
    EXPECT_TRUE(lines.back().isEmpty());
    for (const QString &bad : {QStringLiteral("\r"), QStringLiteral("djdan"), QStringLiteral("token="),
                               QStringLiteral("AAHdqTcv"), QStringLiteral("/home/")})
        EXPECT_FALSE(tail.contains(bad)) << qPrintable(bad);

    const QString dir = rig.home.path();
    const struct {
        const char *name;
        QByteArray content;
        QString tail;
    } cases[] = {
        {"ten lines", QByteArray("a\nb\nc\nd\ne\nf\ng\nh\ni\nj"), QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj")},
        {"old Mac ends", QByteArray("a\rb\r"), QStringLiteral("a\nb\n")},
        {"invalid UTF-8", QByteArray("ok \xFF end\n"), QStringLiteral("ok \uFFFD end\n")},
        {"empty", QByteArray(), QString()},
    };
    // Line ends of either kind come out as \n, but none is added when the last line lacks one. A
    // byte that is not UTF-8 becomes U+FFFD and the rest of the line survives.
    for (const auto &c : cases) {
        put_file(dir + QStringLiteral("/t.log"), c.content);
        EXPECT_EQ(log_tail(dir + QStringLiteral("/t.log")), c.tail) << c.name;
    }
    // A log that can't be read gives a placeholder text, while an empty one, as in the last case
    // above, gives empty text.
    EXPECT_EQ(log_tail(dir + QStringLiteral("/missing.log")), QStringLiteral("(אין יומן)"));
    EXPECT_EQ(log_tail(dir), QStringLiteral("(אין יומן)")); // a folder
}

TEST(BugFacts, VersionSystemProgramScreensAndTenSettings) {
    Rig rig;
    const core::jsonvalue::Object info = tech_info(rig.store);
    QStringList keys;
    // The loop keeps the order of the object, so the comparison below fixes the order of the keys
    // as well as their names.
    for (const auto &[k, v] : info)
        keys << k;
    EXPECT_EQ(keys, QStringList({"version", "system", "dj_software", "screens"}) + SETTINGS_SHOWN());
    EXPECT_EQ(info.value(QStringLiteral("version")).to_string(), server::report::VERSION());
    // Nothing in Rig changes a setting, so these are the values of an untouched store. A deck
    // without a value is still listed, as null.
    EXPECT_EQ(info.value(QStringLiteral("dj_software")).to_string(), QStringLiteral("Traktor"));
    EXPECT_TRUE(info.value(QStringLiteral("deck_a")).is_null());
    EXPECT_EQ(info.value(QStringLiteral("broadcast_port")).to_int(), 28551);
    const core::jsonvalue::Array screens = info.value(QStringLiteral("screens")).to_array();
    ASSERT_FALSE(screens.empty());
    int primaries = 0;
    for (const core::jsonvalue::Value &s : screens) {
        primaries += s.object()->value(QStringLiteral("primary")).to_bool() ? 1 : 0;
        EXPECT_EQ(s.object()->value(QStringLiteral("geometry")).to_array().size(), 4u);
    }
    // Exactly one screen is marked primary, however many there are.
    EXPECT_EQ(primaries, 1);
}

// The JSON the window sends: the words' first 2000 characters, the version, the scrubbed log tail,
// the facts, and the picture only when ticked.
TEST(BugWindow, SendsExactlyTheReportItShows) {
    Rig rig;
    // Trimmed, the words have 1990 + 1 + 509 = 2500 characters. The cut at 2000 leaves 1990 w, the
    // headphones and 9 z. The emoji takes two QChars but counts as one character, so counting
    // QChars would leave only 8 z.
    const QString words = QStringLiteral("  \n") + QString(1990, QLatin1Char('w')) + QStringLiteral("🎧") +
                          QString(509, QLatin1Char('z')) + QStringLiteral(" \n");
    BugDialog window(rig.store, rig.requests, words, rig.shot);
    window.show();
    EXPECT_TRUE(window.use_shot()->isChecked());
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("preview"))->pixmap().width(), 520);
    QTest::mouseClick(window.send_button(), Qt::LeftButton);
    // The press itself disables the button and sets the message; no event loop has to run before
    // these checks.
    EXPECT_FALSE(window.send_button()->isEnabled());
    EXPECT_EQ(window.message()->text(), QStringLiteral("שולח…"));
    QTest::mouseClick(window.send_button(), Qt::LeftButton); // a second press while sending: nothing
    // qWaitFor runs the event loop, which lets the answer reach the window. The button being
    // enabled again marks the end of the sending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.send_button()->isEnabled(); }, 5000));
    ASSERT_EQ(rig.bugs().size(), 1);

    const test::HttpRequest sent = rig.bugs().front();
    EXPECT_EQ(sent.header("user-agent"), "DJVelmora");
    // Checked on the raw bytes, because QJsonObject sorts its keys and so can't show that the text
    // comes first.
    EXPECT_TRUE(sent.body.startsWith("{\"text\": \""));
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.keys(), (QStringList{"image", "info", "log", "text", "version"}));
    const QString text = body.value(QStringLiteral("text")).toString();
    EXPECT_EQ(text, QString(1990, QLatin1Char('w')) + QStringLiteral("🎧") + QString(9, QLatin1Char('z')));
    EXPECT_EQ(window.text_box()->toPlainText(), words); // the box keeps all of it
    EXPECT_EQ(body.value(QStringLiteral("version")).toString(), server::report::VERSION());
    const QString log = body.value(QStringLiteral("log")).toString();
    // The tail's 600 lines arrive with all their ends, the last one included.
    EXPECT_EQ(log.count(QLatin1Char('\n')), 600);
    for (const QString &bad :
         {QStringLiteral("djdan"), QStringLiteral("token="), QStringLiteral("AAHdqTcv"), QStringLiteral("/home/")})
        EXPECT_FALSE(sent.body.contains(bad.toUtf8())) << qPrintable(bad);
    EXPECT_EQ(body.value(QStringLiteral("info")).toObject().value(QStringLiteral("broadcast_port")).toInt(), 28551);
    const QByteArray jpeg = QByteArray::fromBase64(body.value(QStringLiteral("image")).toString().toLatin1());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(jpeg, "JPEG"));
    EXPECT_EQ(decoded.width(), 2560);
    EXPECT_EQ(body.value(QStringLiteral("image")).toString(), jpeg_b64(rig.shot)); // quality 82

    EXPECT_EQ(window.message()->text(), QStringLiteral("נשלח ✔ תודה! המפתח יקבל את זה עכשיו."));
    // After a success the same button closes the window, so a further press can't send the report
    // twice.
    EXPECT_EQ(window.send_button()->text(), QStringLiteral("סגור"));
    QTest::mouseClick(window.send_button(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(rig.bugs().size(), 1); // closing sends nothing more
}

TEST(BugWindow, RefusesEmptyWordsAndBuildsWithoutServerAndRetriesAfterAFailure) {
    Rig rig;
    {
        // Words of white space alone count as empty, and without a picture nothing is left to
        // report. The checkbox is disabled as well as unticked, so a picture that doesn't exist
        // can't be chosen.
        BugDialog window(rig.store, rig.requests, QStringLiteral(" \n\t "), std::nullopt); // no picture
        EXPECT_FALSE(window.use_shot()->isEnabled());
        EXPECT_FALSE(window.use_shot()->isChecked());
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("preview")), nullptr);
        QTest::mouseClick(window.send_button(), Qt::LeftButton);
        EXPECT_EQ(window.message()->text(), QStringLiteral("כתוב בכמה מילים מה קרה."));
        EXPECT_TRUE(window.send_button()->isEnabled());
    }
    {
        // Either words or a picture is enough: the same empty words are refused while the box is
        // unticked and sent once it is ticked.
        BugDialog window(rig.store, rig.requests, QString(), rig.shot); // empty words with the picture: sent
        window.use_shot()->setChecked(false);
        QTest::mouseClick(window.send_button(), Qt::LeftButton);
        EXPECT_EQ(window.message()->text(), QStringLiteral("כתוב בכמה מילים מה קרה."));
        window.use_shot()->setChecked(true);
        QTest::mouseClick(window.send_button(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.send_button()->text() == QStringLiteral("סגור"); }, 5000));
        EXPECT_EQ(QJsonDocument::fromJson(rig.bugs().back().body).object().value(QStringLiteral("text")).toString(),
                  QString());
    }
    {
        // The empty base replaces Rig's until the block ends. The message is there right after the
        // press, with no wait, as no request has to be answered.
        server::ScopedBase none{QString()};
        BugDialog window(rig.store, rig.requests, QStringLiteral("קרס"), std::nullopt);
        QTest::mouseClick(window.send_button(), Qt::LeftButton);
        EXPECT_EQ(window.message()->text(),
                  QStringLiteral("אי אפשר לשלוח מהגרסה הזאת. שלח צילום מסך בווטסאפ למי שנתן לך את התוכנה."));
        EXPECT_TRUE(window.send_button()->isEnabled());
    }
    // One window goes through all the failures below, which shows that each of them leaves it
    // ready for another press.
    BugDialog window(rig.store, rig.requests, QStringLiteral("קרס"), rig.shot);
    window.use_shot()->setChecked(false);
    const struct {
        HttpReply reply;
        QString message;
    } failures[] = {
        {HttpReply::json(R"({"error": "too_many"})", 429), server::ERRORS().value(QStringLiteral("too_many"))},
        {HttpReply::json("{}", 500), QStringLiteral("השליחה לא הצליחה. נסה שוב בעוד דקה.")},
    };
    for (const auto &f : failures) {
        rig.http.route("POST", "/v1/bug", f.reply);
        // The server already holds the request from the picture-only window, so the count is
        // compared with the one before the press.
        const qsizetype before = rig.bugs().size();
        QTest::mouseClick(window.send_button(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.send_button()->isEnabled(); }, 5000));
        // An error code known to the program selects its own message; a 500 without a code falls
        // back to the general one.
        EXPECT_EQ(window.message()->text(), f.message);
        EXPECT_EQ(window.send_button()->text(), QStringLiteral("שלח"));
        EXPECT_EQ(rig.bugs().size(), before + 1);
        EXPECT_FALSE(QJsonDocument::fromJson(rig.bugs().back().body).object().contains(QStringLiteral("image")));
    }
    {
        // The window was built while Rig's base was in force, so this works only because the
        // address is read at the press. Nothing is expected to listen on port 1, so the connection
        // fails.
        server::ScopedBase closed{QStringLiteral("http://127.0.0.1:1")};
        QTest::mouseClick(window.send_button(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.send_button()->isEnabled(); }, 5000));
        EXPECT_EQ(window.message()->text(), server::ERRORS().value(QStringLiteral("offline")));
    }
}

TEST(BugWindow, ClosingWhileSendingLetsTheRequestFinishQuietly) {
    Rig rig;
    // The delay keeps the request open long enough to cancel and destroy the window before the
    // answer.
    rig.http.route("POST", "/v1/bug", HttpReply::json("{}").after(400));
    {
        auto window = std::make_unique<BugDialog>(rig.store, rig.requests, QStringLiteral("קרס"), std::nullopt);
        window->show();
        QTest::mouseClick(window->send_button(), Qt::LeftButton);
        // Waits until the request has reached the server; closing earlier might test a request
        // that never left.
        ASSERT_TRUE(rig.http.wait_for_requests(1));
        // The button is found by its place among the window's push buttons, so adding or
        // reordering buttons there affects this line.
        QTest::mouseClick(window->findChildren<QPushButton *>().at(1), Qt::LeftButton); // "ביטול"
        EXPECT_EQ(window->result(), QDialog::Rejected);
    } // the window is gone before the answer
    // Waits beyond the 400 ms delay with the event loop running, so an answer that still tried to
    // use the destroyed window would do so within the test.
    QTest::qWait(700);
    EXPECT_EQ(rig.bugs().size(), 1);
}

TEST(BugWindow, OpensModallyWithANewPictureEachTime) {
    Rig rig;
    for (int i = 0; i < 2; ++i) {
        QString title;
        // The timer is set before open_dialog, which blocks until the dialog closes. It fires in
        // the dialog's own event loop, inspects the open window and rejects it, which lets
        // open_dialog return.
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            title = modal->windowTitle();
            EXPECT_EQ(static_cast<BugDialog *>(modal)->text_box()->toPlainText(), QStringLiteral("הודעה"));
            EXPECT_TRUE(static_cast<BugDialog *>(modal)->shot().has_value());
            static_cast<QDialog *>(modal)->reject();
        });
        open_dialog(rig.store, rig.requests, QStringLiteral("הודעה"));
        EXPECT_EQ(title, QStringLiteral("DJ Velmora · שלח תקלה"));
    }
    // Opening and cancelling, even with words and a picture ready, must not contact the server.
    EXPECT_EQ(rig.http.request_count(), 0);
}
