/*
 * Runs HttpServer against real client connections and checks both what the client receives and
 * what the server has recorded. fetch() sends one request through Qt's network classes and blocks
 * in its own event loop until the reply ends, so the tests that use it read as route, fetch,
 * compare. The chunked-body test writes its bytes on a raw socket instead, and the shutdown test
 * holds a reply open while the server is destroyed. Each test builds its own server, so routes and
 * recorded requests do not leak from one to the next.
 */
#include "http_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using namespace velmora::test;

namespace {

// What one request brought back. status stays 0 when the connection ended before a status line
// came, so a dropped answer shows in error and not in status.
struct Fetched {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray retry_after;
    qint64 elapsed_ms = 0;
    int progress_steps = 0;
};

// Returns only when the reply has finished, with an answer or an error; it sets no time limit of
// its own. The manager, reply and loop are all made in the calling thread, which lets a worker
// thread call it too.
Fetched fetch(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
              const QList<QPair<QByteArray, QByteArray>> &headers = {}) {
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    for (const auto &[n, v] : headers)
        request.setRawHeader(n, v);
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    Fetched f;
    // A signal that reports nothing received is not counted, so an answer without a body does not
    // look like progress.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 got, qint64) {
        if (got > 0)
            ++f.progress_steps;
    });
    QEventLoop loop;
    // Connecting after the request was sent loses nothing, as the reply reports its end through
    // the event loop, which runs only from exec() on.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.body = reply->readAll();
    f.error = reply->error();
    f.retry_after = reply->rawHeader("Retry-After");
    f.elapsed_ms = clock.elapsed();
    // The loop has ended and no slot of the reply is running, so it can be deleted at once;
    // everything needed from it was copied into f above.
    delete reply;
    return f;
}

} // namespace

TEST(HttpServer, RoutesByMethodPathAndQueryNewestFirst) {
    HttpServer http;
    http.route("GET", "/a", HttpReply::json("\"a\""));
    http.route("*", "/any", HttpReply::json("\"any\""));
    http.route("POST", "/bot*", HttpReply::json("\"bot\""));
    http.route("GET", "/q", HttpReply::json("\"plain q\""));
    // "/q?v=1" fits this route and the plain one before it, and gets this one because it was added
    // later. Added in the other order, the plain route would take it, since a route without a
    // query accepts any query, as "/q?v=2" shows.
    http.route("GET", "/q", HttpReply::json("\"q v=1\""), {{"v", "1"}});
    http.route("GET", "/over", HttpReply::json("\"old\""));
    http.route("GET", "/over", HttpReply::json("\"new\""));

    const struct {
        const char *method, *path;
        int status;
        const char *body;
    } cases[] = {
        {"GET", "/a", 200, "\"a\""},
        {"POST", "/a", 404, ""},  // wrong method
        {"GET", "/a/b", 404, ""}, // no prefix without "*"
        {"DELETE", "/any", 200, "\"any\""},
        {"POST", "/bot123:abc/sendDocument", 200, "\"bot\""},
        {"GET", "/q?v=1", 200, "\"q v=1\""},
        {"GET", "/q?v=2", 200, "\"plain q\""},
        {"GET", "/q", 200, "\"plain q\""},
        {"GET", "/over", 200, "\"new\""},
        {"GET", "/nowhere", 404, ""},
    };
    for (const auto &c : cases) {
        const Fetched f = fetch(c.method, http.url(QString::fromLatin1(c.path)));
        EXPECT_EQ(f.status, c.status) << c.method << ' ' << c.path;
        EXPECT_EQ(f.body, QByteArray(c.body)) << c.method << ' ' << c.path;
    }
    // Requests that no route took are recorded too: the ten cases count as ten, the three answered
    // with 404 among them.
    EXPECT_EQ(http.request_count(), int(std::size(cases)));
}

TEST(HttpServer, RecordsEveryPartOfARequest) {
    HttpServer http;
    http.route("POST", "/api/report", HttpReply::status_only(204));
    const QByteArray body(100000, 'x'); // larger than one read
    fetch("POST", http.url("/api/report?token=a%20b&n=2"), body,
          {{"User-Agent", "DJVelmora"}, {"Content-Type", "application/json"}});
    // Fatal on purpose: front() below must not be called on an empty list.
    ASSERT_EQ(http.requests().size(), 1);
    const HttpRequest r = http.requests().front();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/report");
    // Query values come back percent-decoded: "a%20b" was sent and "a b" is read.
    EXPECT_EQ(r.query("token"), "a b");
    EXPECT_EQ(r.query("n"), "2");
    EXPECT_FALSE(r.has_query("x"));
    // Header names are matched without regard to case, so the sent "User-Agent" is found as
    // "USER-AGENT".
    EXPECT_EQ(r.header("USER-AGENT"), "DJVelmora");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(http.requests("POST", "/api/report").size(), 1);
    EXPECT_TRUE(http.requests("GET", "/api/report").isEmpty());
    http.clear_requests();
    EXPECT_EQ(http.request_count(), 0);
}

TEST(HttpServer, ReadsAChunkedRequestBody) {
    HttpServer http;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, http.port());
    ASSERT_TRUE(socket.waitForConnected(3000));
    // Written by hand to fix the chunk framing: 5 bytes "hello", then 6 bytes " world" whose size
    // line carries an extension to be skipped, then the closing empty chunk. Joined they give the
    // 11 bytes "hello world".
    socket.write("PUT /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n");
    ASSERT_TRUE(socket.waitForBytesWritten(3000));
    ASSERT_TRUE(http.wait_for_requests(1));
    EXPECT_EQ(http.requests().front().body, "hello world");
    QByteArray answer;
    // The answer may come in several reads, so each poll appends to what is there until the blank
    // line that ends the headers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (answer += socket.readAll()).contains("\r\n\r\n"); }, 3000));
    // No route was set, yet the body was read and recorded before the 404.
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 404 "));
}

TEST(HttpServer, SequencesStatusesAndHeaders) {
    HttpServer http;
    http.route("GET", "/limited",
               QList<HttpReply>{HttpReply::json("{}", 429).with_header("Retry-After", "2"), HttpReply::json("[1]")});
    const Fetched first = fetch("GET", http.url("/limited"));
    EXPECT_EQ(first.status, 429);
    EXPECT_EQ(first.retry_after, "2");
    // The list holds two answers and this makes three requests: the first took the 429, the second
    // takes "[1]" and the third gets "[1]" again.
    for (int i = 0; i < 2; ++i) { // the last answer repeats
        const Fetched later = fetch("GET", http.url("/limited"));
        EXPECT_EQ(later.status, 200);
        EXPECT_EQ(later.body, "[1]");
    }
}

TEST(HttpServer, DelaysSlowPiecesChunksAndBrokenAnswers) {
    HttpServer http;
    const QByteArray payload(4000, 'p');
    http.route("GET", "/late", HttpReply::json("{}").after(300));
    HttpReply slow = HttpReply::bytes(payload);
    // 4000 bytes in pieces of 1000 make four pieces with three gaps of 60 ms, about 180 ms in all;
    // the check below asks for 150 to leave room for timer slack.
    slow.piece_bytes = 1000;
    slow.piece_interval_ms = 60;
    http.route("GET", "/slow", slow);
    HttpReply chunked = HttpReply::bytes(payload);
    chunked.chunked = true;
    chunked.piece_bytes = 1500;
    http.route("GET", "/chunked", chunked);
    // A copy of the chunked answer, so the two differ in paced alone and must deliver the same
    // body.
    HttpReply paced = chunked;
    paced.paced = true;
    http.route("GET", "/paced", paced);
    HttpReply cut = HttpReply::bytes(payload);
    cut.cut_after = 1000;
    http.route("GET", "/cut", cut);
    HttpReply drop;
    drop.drop = true;
    http.route("GET", "/drop", drop);

    const Fetched late = fetch("GET", http.url("/late"));
    EXPECT_EQ(late.status, 200);
    EXPECT_GE(late.elapsed_ms, 250);

    const Fetched s = fetch("GET", http.url("/slow"));
    EXPECT_EQ(s.body, payload);
    EXPECT_GE(s.elapsed_ms, 150);
    // Fewer than the four pieces sent, because the client may report several pieces in one signal.
    EXPECT_GE(s.progress_steps, 2);

    const Fetched c = fetch("GET", http.url("/chunked"));
    // The body alone would not show a badly ended chunk stream; the missing error does.
    EXPECT_EQ(c.error, QNetworkReply::NoError);
    EXPECT_EQ(c.body, payload);
    const Fetched p = fetch("GET", http.url("/paced"));
    EXPECT_EQ(p.error, QNetworkReply::NoError);
    EXPECT_EQ(p.body, payload);

    EXPECT_NE(fetch("GET", http.url("/cut")).error, QNetworkReply::NoError);
    EXPECT_NE(fetch("GET", http.url("/drop")).error, QNetworkReply::NoError);
}

// The server answers from its own thread: a test thread that blocks on a client working on another
// thread still gets the answer, and a handler sees the request it answers.
TEST(HttpServer, AnswersWhileTheTestThreadBlocks) {
    HttpServer http;
    http.route("POST", "/echo", [](const HttpRequest &r) { return HttpReply::json("{\"got\":\"" + r.body + "\"}"); });
    std::promise<Fetched> done;
    QThread *client = QThread::create([&] { done.set_value(fetch("POST", http.url("/echo"), "hi")); });
    client->start();
    std::future<Fetched> result = done.get_future();
    // This wait runs no event loop, so a server that needed the test thread to answer would run
    // into the five seconds.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The result is set before the thread has quite ended, and a QThread must not be deleted while
    // it runs.
    client->wait();
    delete client;
    EXPECT_EQ(result.get().body, "{\"got\":\"hi\"}");
}

TEST(HttpServer, StopsWithAConnectionStillOpen) {
    auto http = std::make_unique<HttpServer>();
    // The answer is due after 60 seconds and the wait below lasts 5, so the reply can finish in
    // time only because the server went away.
    http->route("GET", "/forever", HttpReply::json("{}").after(60000));
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(http->url("/forever")));
    // Makes sure the request has reached the server, so that the reset meets a connection waiting
    // for its answer.
    ASSERT_TRUE(http->wait_for_requests(1));
    http.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    delete reply;
}
