/*
 * Runs both mailboxes against an HTTP server on the local machine and compares the requests they
 * make with expected text. Switch parsing and report naming are checked first on their own, as the
 * mailbox tests rely on both: a channel description comes back as Switches, and a report's name
 * travels with it. BotMailbox is handed its token, chat and address, while ServerMailbox takes its
 * address from the scoped base in LocalServer. Routes have to be set before the mailbox call that
 * uses them.
 */
#include "server/mailbox.h"

#include "server_rig.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::server::report;
using velmora::test::HttpReply;

namespace {

// The id is longer than the part used in the file name and the end time has seconds, so the naming
// tests can see both being cut. The filled counts object and the empty errors array serve the
// layout checks on document().
core::jsonvalue::Object sample_report() {
    core::jsonvalue::Object r;
    r.insert(QStringLiteral("id"), QStringLiteral("0f3c9a12aaaabbbbccccddddeeeeffff"));
    r.insert(QStringLiteral("app"), QStringLiteral("DJ Velmora"));
    r.insert(QStringLiteral("ended"), QStringLiteral("2026-12-03T23:41:07"));
    r.insert(QStringLiteral("counts"), core::jsonvalue::Object{{QStringLiteral("load_A"), 2}});
    r.insert(QStringLiteral("errors"), core::jsonvalue::Array{});
    return r;
}

} // namespace

// Commas and white space both part the switches, and a word without an equals sign yields none.
// Keys are lowered while values keep their case, so "REPORTS=OFF" gives reports with "OFF". A
// repeated key takes its last value, and the split is at the first equals sign: "x=1=2" gives x
// with "1=2".
TEST(Switches, FromADescriptionText) {
    using S = Switches;
    const struct {
        const char *description;
        S switches;
    } cases[] = {
        {"reports=off, tg=off", S{{"reports", "off"}, {"tg", "off"}}},
        {"a=1,b=2", S{{"a", "1"}, {"b", "2"}}},
        {"REPORTS=OFF", S{{"reports", "OFF"}}},
        {"reports=on reports=off", S{{"reports", "off"}}},
        {"x=1=2", S{{"x", "1=2"}}},
        {"reports=", S{{"reports", ""}}},
        {"Reports = off", S{{"", ""}}},
        {"just words\nhere", S{}},
        {"", S{}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_switches(QString::fromUtf8(c.description)), c.switches) << c.description;
}

// The name takes the first 8 characters of the id and the first 16 of the end time, with colons
// turned into dashes: "2026-12-03T23:41:07" becomes "2026-12-03T23-41". Shorter fields are used
// whole, and a report without them throws.
TEST(ReportName, FromIdAndEnd) {
    EXPECT_EQ(report_file_name(sample_report()), QStringLiteral("report_0f3c9a12_2026-12-03T23-41.json"));
    core::jsonvalue::Object short_one;
    short_one.insert(QStringLiteral("id"), QStringLiteral("ab"));
    short_one.insert(QStringLiteral("ended"), QStringLiteral("2026"));
    EXPECT_EQ(report_file_name(short_one), QStringLiteral("report_ab_2026.json"));
    EXPECT_THROW(report_file_name(core::jsonvalue::Object{}), std::invalid_argument);
}

TEST(BotMailbox, ReadsTheChannelAndPostsOneDocumentPerReport) {
    test::HttpServer http;
    const QString token = QStringLiteral("123456:AAAAbbbbCCCCddddEEEEffffGGGGhhhh00");
    http.route("POST", "/bot" + token + "/getChat",
               HttpReply::json(R"({"ok": true, "result": {"description": "reports=off tg=1:abc"}})"));
    http.route("POST", "/bot" + token + "/sendDocument", HttpReply::json(R"({"ok": true, "result": {}})"));
    BotMailbox box(token, QStringLiteral("-100777"), http.url().toString());
    ASSERT_TRUE(box.ready());
    EXPECT_EQ(box.owner_switches(), (Switches{{"reports", "off"}, {"tg", "1:abc"}}));
    // front() is the getChat request because owner_switches() is the first call here that has to
    // reach the server.
    EXPECT_EQ(http.requests().front().body, "chat_id=-100777");
    EXPECT_EQ(http.requests().front().header("content-type"), "application/x-www-form-urlencoded");

    // Longer than the 1000 characters that the expected body below keeps of a caption.
    const QString caption = QString(1200, QLatin1Char('c'));
    box.send(sample_report(), caption);
    box.send(sample_report(), QStringLiteral("שני"));
    const QList<test::HttpRequest> sent = http.requests("POST", "/bot" + token + "/sendDocument");
    ASSERT_EQ(sent.size(), 2);
    const QRegularExpression boundary_re(QStringLiteral("^multipart/form-data; boundary=([0-9a-f]{32})$"));
    const auto b1 = boundary_re.match(QString::fromLatin1(sent[0].header("content-type")));
    const auto b2 = boundary_re.match(QString::fromLatin1(sent[1].header("content-type")));
    ASSERT_TRUE(b1.hasMatch());
    ASSERT_TRUE(b2.hasMatch());
    EXPECT_NE(b1.captured(1), b2.captured(1)); // a new boundary each time
    // The boundary can't be known beforehand, so the expected body is built around the one
    // captured from the request's own header.
    const QByteArray b = b1.captured(1).toLatin1();
    // Compared byte for byte, because multipart framing depends on exact CRLFs: a blank line ends
    // a part's headers, and the last boundary carries two more dashes.
    const QByteArray expected =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"chat_id\"\r\n\r\n-100777\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\n" + QByteArray(1000, 'c') + "\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"document\"; "
        "filename=\"report_0f3c9a12_2026-12-03T23-41.json\"\r\nContent-Type: application/json\r\n\r\n" +
        BotMailbox::document(sample_report()) + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(sent[0].body, expected);
    // The layout indents by one space per level, keeps the order of insertion and writes an empty
    // array as [] on one line.
    EXPECT_TRUE(BotMailbox::document(sample_report()).startsWith("{\n \"id\": \"0f3c9a12"));
    EXPECT_TRUE(BotMailbox::document(sample_report()).contains("\"counts\": {\n  \"load_A\": 2\n },"));
    EXPECT_TRUE(BotMailbox::document(sample_report()).contains("\"errors\": []\n}"));
}

TEST(BotMailbox, FailuresReachTheCallerWithoutTheToken) {
    test::HttpServer http;
    const QString token = QStringLiteral("123456:SECRETsecretSECRETsecretSECRET00");
    // Here "ok": false is what makes the call fail, and the description becomes the error's text.
    http.route("POST", "/bot" + token + "/getChat",
               HttpReply::json(R"({"ok": false, "description": "chat not found"})"));
    http.route("POST", "/bot" + token + "/sendDocument", HttpReply::json(R"({"ok": false, "description": "x"})", 403));
    BotMailbox box(token, QStringLiteral("1"), http.url().toString());
    try {
        box.owner_switches();
        // Reached if the call returns normally; without it a missing exception would go unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "chat not found");
    }
    try {
        box.send(sample_report(), QStringLiteral("c"));
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        // The token is part of the request path, so an error text quoting the address would give
        // it away. Looking for a fragment also catches a token that was only partly masked.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("SECRET")));
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("403")));
    }
    EXPECT_THROW(box.send(core::jsonvalue::Object{}, QStringLiteral("c")), std::invalid_argument);
    EXPECT_EQ(http.request_count(), 2); // a report without its id was never sent

    for (const auto &[t, c] : {std::pair{QString(), QStringLiteral("1")}, std::pair{token, QString()}})
        EXPECT_FALSE(BotMailbox(t, c, http.url().toString()).ready());
}

TEST(ServerMailbox, SwitchesAndReportsThroughTheMakersServer) {
    servertest::LocalServer local;
    local.http.route("GET", "/v1/switches", HttpReply::json(R"({"description": "a=1"})"));
    local.http.route("POST", "/v1/report", HttpReply::json("{}"));
    ServerMailbox box;
    ASSERT_TRUE(box.ready());
    EXPECT_EQ(box.owner_switches(), (Switches{{"a", "1"}}));
    const QString caption = QString(1200, QLatin1Char('c'));
    box.send(sample_report(), caption);
    const test::HttpRequest sent = local.http.requests("POST", "/v1/report").front();
    // Checked on the raw bytes, since QJsonObject sorts its keys and would hide the order in which
    // they were written.
    EXPECT_TRUE(sent.body.startsWith(R"({"report": {"id": "0f3c9a12)"));
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.value(QStringLiteral("caption")).toString(), caption); // whole
    EXPECT_EQ(body.value(QStringLiteral("name")).toString(), QStringLiteral("report_0f3c9a12_2026-12-03T23-41.json"));
    EXPECT_TRUE(body.value(QStringLiteral("report")).isObject());

    // The box made earlier stops being ready, so the base address is looked up at the time of the
    // call and not kept from construction.
    server::ScopedBase none{QString()};
    EXPECT_FALSE(box.ready());
}
