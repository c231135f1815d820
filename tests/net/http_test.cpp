// The one HTTP client against the shared local server: every way an exchange ends and the kind it
// reports, the headers it sends and reads, redirects, the per-wait time-out, the deadline of the
// whole exchange, the owner's cancel flag, and the size limit against bodies far beyond it, plain,
// chunked or compressed.
#include "net/http.h"

#include "http_server.h"
#include "qt_print.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

using namespace velmora;
using net::Failure;
using test::HttpReply;

namespace {

// A port nobody listens on.
quint16 free_port() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The process's resident memory in bytes.
qint64 resident() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

std::string kind(const std::optional<Failure> &f) {
    if (!f)
        return "ok";
    switch (*f) {
    case Failure::TimedOut: return "timed out";
    case Failure::Cancelled: return "cancelled";
    case Failure::TooLarge: return "too large";
    case Failure::RefusedRedirect: return "refused redirect";
    case Failure::Network: return "network";
    case Failure::Status: return "status";
    case Failure::CutBody: return "cut body";
    }
    return "?";
}

} // namespace

TEST(Exchange, EveryEndComesBackAsOneKindWithALoggableText) {
    test::HttpServer http;
    const QByteArray body(300000, 'b');
    HttpReply cut = HttpReply::bytes(body);
    cut.cut_after = 1000;
    HttpReply cut_chunked = HttpReply::bytes(body);
    cut_chunked.chunked = true;
    cut_chunked.piece_bytes = 1000;
    cut_chunked.cut_after = 5000;
    HttpReply chunked = HttpReply::bytes(body);
    chunked.chunked = true;
    chunked.piece_bytes = 7000;
    HttpReply dropped;
    dropped.drop = true;
    const struct {
        const char *name;
        HttpReply reply;
        std::string kind;
        int status;
        QByteArray body;
        QString error;
    } cases[] = {
        {"a whole reply", HttpReply::json(R"({"a": 1})"), "ok", 200, R"({"a": 1})", ""},
        {"a whole chunked reply", chunked, "ok", 200, body, ""},
        {"a refusal keeps its body", HttpReply::json(R"({"error": "gone"})", 404), "status", 404,
         R"({"error": "gone"})", "HTTP 404 Not Found"},
        {"a final redirect status", HttpReply::status_only(304), "status", 304, "", ""},
        {"cut after its announced head", cut, "cut body", 200, body.left(1000),
         "connection closed after 1000 of 300000 bytes"},
        {"cut inside a chunked body", cut_chunked, "cut body", 200, body.left(5000),
         "connection closed after 5000 bytes, before the end of the body"},
        {"closed without an answer", dropped, "network", 0, "", ""},
        {"a compressed body that is not",
         HttpReply::bytes("not deflated at all").with_header("Content-Encoding", "deflate"),
         "network",
         200,
         {},
         ""},
    };
    for (const auto &c : cases) {
        http.route("GET", "/x", c.reply);
        const net::Reply r = net::exchange({.url = http.url("/x")});
        EXPECT_EQ(kind(r.failure), c.kind) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(r.ok(), c.kind == "ok") << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        if (!c.body.isNull()) {
            EXPECT_EQ(r.body, c.body) << c.name;
        }
        if (!c.error.isEmpty()) {
            EXPECT_EQ(r.error, c.error) << c.name;
        }
        EXPECT_EQ(r.error.isEmpty(), r.ok()) << c.name;
    }

    // Nobody listens: the text names neither the address's query nor its credentials.
    const net::Reply refused = net::exchange(
        {.url = QUrl(QStringLiteral("http://me:PASSWORD@127.0.0.1:%1/p?key=SECRETKEY").arg(free_port()))});
    EXPECT_EQ(kind(refused.failure), "network");
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_FALSE(refused.error.contains("SECRETKEY") || refused.error.contains("PASSWORD"))
        << refused.error.toStdString();
    try {
        throw net::Error(refused);
    } catch (const net::Error &e) {
        EXPECT_EQ(e.failure, Failure::Network);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(QString::fromStdString(e.what()), refused.error);
    }
}

TEST(Exchange, HeadersMethodsAndRedirects) {
    test::HttpServer http, elsewhere;
    http.route("*", "/echo", HttpReply::json("{}").with_header("Retry-After", "7"));
    (void)net::exchange({.url = http.url("/echo")});
    (void)net::exchange({.method = "POST",
                         .url = http.url("/echo"),
                         .headers = {{"User-Agent", "Velmora/1.0"}, {"X-One", "1"}, {"x-one", "2"}},
                         .body = "a=1"});
    const QList<test::HttpRequest> got = http.requests();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].header("user-agent"), "DJVelmora");
    EXPECT_EQ(got[1].method, "POST");
    EXPECT_EQ(got[1].body, "a=1");
    EXPECT_EQ(got[1].header("user-agent"), "Velmora/1.0") << "a caller's agent replaces ours";
    EXPECT_EQ(got[1].header("x-one"), "2") << "a later header replaces an earlier one in any letter case";
    int agents = 0;
    for (const auto &[name, value] : got[1].headers)
        agents += name == "user-agent";
    EXPECT_EQ(agents, 1);

    const net::Reply r = net::exchange({.url = http.url("/echo")});
    EXPECT_EQ(r.header("retry-after"), "7");
    EXPECT_EQ(r.header("RETRY-AFTER"), "7");
    EXPECT_TRUE(r.header("x-none").isEmpty());

    // Redirects: followed on the same origin; to another one only when the caller allows it.
    elsewhere.route("GET", "/there", HttpReply::json(R"("there")"));
    http.route("GET", "/here", HttpReply::json(R"("here")"));
    http.route("GET", "/near", HttpReply::status_only(302).with_header("Location", http.url("/here").toEncoded()));
    http.route("GET", "/far", HttpReply::status_only(302).with_header("Location", elsewhere.url("/there").toEncoded()));
    EXPECT_EQ(net::exchange({.url = http.url("/near"), .same_origin = true}).body, R"("here")");
    EXPECT_EQ(net::exchange({.url = http.url("/far")}).body, R"("there")");
    const net::Reply refused = net::exchange({.url = http.url("/far"), .same_origin = true});
    EXPECT_EQ(kind(refused.failure), "refused redirect");
    EXPECT_EQ(refused.status, 302);
    EXPECT_EQ(elsewhere.requests("GET", "/there").size(), 1) << "the refused redirect was not followed";
}

TEST(Exchange, TheTimeOutIsPerWaitTheDeadlineForTheWholeAndTheCancelFlagStopsAnyWait) {
    test::HttpServer http;
    HttpReply slow = HttpReply::bytes(QByteArray(10 * 1000, 's'));
    slow.piece_bytes = 1000;
    slow.piece_interval_ms = 150; // 1.5 s in all, never 1 s without data
    http.route("GET", "/slow", slow);
    http.route("GET", "/late", HttpReply::json("{}").after(3000));
    http.route("GET", "/never", HttpReply::json("{}").after(60000));

    const net::Reply living = net::exchange({.url = http.url("/slow"), .timeout_ms = 1000});
    EXPECT_TRUE(living.ok()) << living.error.toStdString();
    EXPECT_EQ(living.body.size(), 10000);

    // The same living body past a deadline for the whole exchange.
    const net::Reply overdue = net::exchange({.url = http.url("/slow"), .timeout_ms = 1000, .deadline_ms = 500});
    EXPECT_EQ(kind(overdue.failure), "timed out");
    EXPECT_EQ(overdue.error, "no whole answer within 0.5 s");
    EXPECT_LT(overdue.body.size(), 10000);

    const net::Reply late = net::exchange({.url = http.url("/late"), .timeout_ms = 300});
    EXPECT_EQ(kind(late.failure), "timed out");
    EXPECT_EQ(late.error, "no answer within 0.3 s");

    std::atomic<bool> cancel{false};
    std::thread owner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const net::Reply stopped = net::exchange({.url = http.url("/never"), .cancel = &cancel});
    owner.join();
    EXPECT_EQ(kind(stopped.failure), "cancelled") << "the flag stops a wait for the answer's head";
}

// Bodies far beyond the limit, from a server that sends as fast as the client reads: the client
// stops once it has taken in more than the limit, and never holds much more than that, whether the
// body's length is announced, it comes in chunks or it comes compressed.
TEST(Exchange, TheSizeLimitStopsABodyAsSoonAsItPassesWhateverItsEncoding) {
    constexpr qint64 LIMIT = 1 << 20;
    test::HttpServer http;
    const auto chunked = [](const QByteArray &body) {
        HttpReply r = HttpReply::bytes(body);
        r.chunked = true;
        r.piece_bytes = 65536;
        r.paced = true;
        return r;
    };
    const QByteArray plain(64 * LIMIT, 'p');
    const QByteArray bomb = qCompress(QByteArray(64 * LIMIT, '\0'), 9).mid(4); // 64 KB that unpack to 64 MB
    const struct {
        const char *name;
        HttpReply reply;
    } cases[] = {
        {"announced too long", HttpReply::bytes(plain)},
        {"chunked", chunked(plain)},
        {"compressed a thousandfold", chunked(bomb).with_header("Content-Encoding", "deflate")},
    };
    for (const auto &c : cases) {
        http.route("GET", "/big", c.reply);
        qint64 received = 0;
        // The most the process held while the exchange ran, looked at every 2 ms.
        const qint64 before = resident();
        std::atomic<qint64> most{before};
        std::atomic<bool> running{true};
        std::thread watch([&] {
            while (running) {
                most = std::max(most.load(), resident());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const net::Reply r = net::exchange(
            {.url = http.url("/big"), .progress = [&](qint64 got, qint64) { received = got; }, .max_bytes = LIMIT});
        running = false;
        watch.join();
        EXPECT_EQ(kind(r.failure), "too large") << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(r.error, QStringLiteral("reply larger than %1 bytes").arg(LIMIT)) << c.name;
        EXPECT_LE(received, LIMIT) << c.name;
        EXPECT_LT(most - before, 16 * LIMIT)
            << c.name << ": " << (most - before) / LIMIT << " MB held for a limit of 1 MB";
    }
}

// A caller that names no limits still gets both: a flood of a reply ends once the body passes the
// default size, announced or not, and a body trickled so that no wait runs out ends at the default
// deadline of a few time-outs. A download opts out of the deadline and raises the size itself.
TEST(Exchange, EveryRequestHasASizeLimitAndADeadlineByDefault) {
    test::HttpServer http;
    const QByteArray flood(50 << 20, 'f');
    HttpReply chunked = HttpReply::bytes(flood);
    chunked.chunked = true;
    chunked.piece_bytes = 65536;
    chunked.paced = true;
    const struct {
        const char *name;
        HttpReply reply;
    } floods[] = {{"announced", HttpReply::bytes(flood)}, {"chunked", chunked}};
    for (const auto &c : floods) {
        http.route("GET", "/flood", c.reply);
        qint64 received = 0;
        const net::Reply r =
            net::exchange({.url = http.url("/flood"), .progress = [&](qint64 got, qint64) { received = got; }});
        EXPECT_EQ(kind(r.failure), "too large") << c.name << ": " << r.error.toStdString();
        EXPECT_LE(received, net::MAX_BYTES) << c.name;
        EXPECT_LE(r.body.size(), net::MAX_BYTES + 65536) << c.name;
    }

    HttpReply trickle = HttpReply::bytes(QByteArray(20, 't'));
    trickle.piece_bytes = 1;
    trickle.piece_interval_ms = 100; // 2 s in all, never 300 ms without data
    http.route("GET", "/trickle", trickle);
    const net::Reply overdue = net::exchange({.url = http.url("/trickle"), .timeout_ms = 300});
    EXPECT_EQ(kind(overdue.failure), "timed out") << overdue.error.toStdString();
    EXPECT_EQ(overdue.error, "no whole answer within 0.9 s");
    EXPECT_LT(overdue.body.size(), 20);

    const net::Reply download = net::exchange(
        {.url = http.url("/trickle"), .timeout_ms = 300, .deadline_ms = 0, .max_bytes = qint64(flood.size())});
    EXPECT_TRUE(download.ok()) << download.error.toStdString();
    EXPECT_EQ(download.body.size(), 20);
}

TEST(Text, QueriesAndCredentialsNeverReachALogLine) {
    const struct {
        QString in, loggable;
    } addresses[] = {
        {"https://h.example/p/q?key=SECRET#frag", "https://h.example/p/q"},
        {"https://user:pw@h.example:8443/api/send?x=1", "https://h.example:8443/api/send"},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9/"},
    };
    for (const auto &a : addresses)
        EXPECT_EQ(net::loggable(QUrl(a.in)), a.loggable);
    EXPECT_EQ(net::strip_queries("failed: https://h/p?key=SECRET and http://g/x#t then 'https://i/y?z=1'"),
              "failed: https://h/p and http://g/x then 'https://i/y'");
    EXPECT_EQ(net::form_encode({{"q", "a b,c&d=é~"}, {"key", "K"}}), "q=a+b%2Cc%26d%3D%C3%A9~&key=K");
}
