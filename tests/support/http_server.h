#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the online clients. It runs on a thread of its
// own, so it answers while the test's thread waits, blocks or drives widgets; routes may be added
// and the record of requests read from any thread.
//
//   test::HttpServer http;
//   http.route("GET", "/api/switches", test::HttpReply::json(R"({"reports": "off"})"));
//   http.route("POST", "/bot*", [](const test::HttpRequest &r) { ... return test::HttpReply::json(...); });
//   client.set_base(http.url());
//   ...
//   ASSERT_TRUE(http.wait_for_requests(1));
//   EXPECT_EQ(http.requests().front().header("user-agent"), "DJVelmora");
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <memory>

namespace velmora::test {

struct HttpRequest {
    QByteArray method;                            // "GET", "POST", …
    QString path;                                 // decoded path, without the query
    QString raw_query;                            // the query as sent, without "?"
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, in the order sent
    QByteArray body;                              // after undoing a chunked transfer
    qint64 received_ms = 0;                       // since the server started

    // The first value of a header (name in any letter case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    // A query item, fully decoded as a form ("+" is a space); empty when absent.
    QString query(const QString &name) const;
    bool has_query(const QString &name) const;
};

class HttpHold;

struct HttpReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // e.g. {"Retry-After", "2"}
    int delay_ms = 0;                             // wait before the status line
    int piece_bytes = 0;                          // > 0: send the body in pieces of this size …
    int piece_interval_ms = 0;                    // … this far apart (a slow body)
    bool paced = false;   // with pieces: each waits until the one before has left for the client, so a
                          // client that stops reading holds the server back, as a real server's full
                          // socket would (without it, pieces pile up in the server's memory)
    bool chunked = false; // Transfer-Encoding: chunked instead of Content-Length
    int cut_after = -1;   // >= 0: close the connection after this many body bytes
    bool drop = false;    // close the connection without any answer
    std::shared_ptr<const std::atomic<bool>> held; // while set, the answer waits (a minute at most)

    static HttpReply json(const QByteArray &body, int status = 200);
    static HttpReply bytes(const QByteArray &body, const QByteArray &content_type = "application/octet-stream");
    static HttpReply status_only(int status);
    HttpReply &with_header(const QByteArray &name, const QByteArray &value);
    HttpReply &after(int ms);
    // Kept back until the hold is released: a test shows with it that a caller does not wait for
    // the network, whatever the machine's load.
    HttpReply &held_until(const HttpHold &hold);
};

class HttpHold {
public:
    HttpHold() = default;
    ~HttpHold() { release(); }
    HttpHold(const HttpHold &) = delete;
    HttpHold &operator=(const HttpHold &) = delete;
    void release() { *m_held = false; }

private:
    friend struct HttpReply;
    std::shared_ptr<std::atomic<bool>> m_held = std::make_shared<std::atomic<bool>>(true);
};

using HttpHandler = std::function<HttpReply(const HttpRequest &)>;

class HttpServer {
public:
    HttpServer(); // listens on 127.0.0.1, port chosen by the system
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by the given path.
    QUrl url(const QString &path = QString()) const;

    // A route answers requests of one method ("*" for any) whose path equals the pattern, or starts
    // with it when the pattern ends in "*"; each item of `query` must be present with that value.
    // The route added last wins, so a test may override an earlier answer. Unrouted requests get 404.
    void route(const QByteArray &method, const QString &path, const HttpReply &reply,
               const QList<QPair<QString, QString>> &query = {});
    // Answers one after another; the last repeats.
    void route(const QByteArray &method, const QString &path, const QList<HttpReply> &replies,
               const QList<QPair<QString, QString>> &query = {});
    // Dynamic answers; the handler runs on the server's thread.
    void route(const QByteArray &method, const QString &path, HttpHandler handler,
               const QList<QPair<QString, QString>> &query = {});
    void clear_routes();

    // Every request received so far (routed or not), oldest first.
    QList<HttpRequest> requests() const;
    QList<HttpRequest> requests(const QByteArray &method, const QString &path) const;
    int request_count() const;
    void clear_requests();
    // Waits (running the caller's event loop) until at least n requests were received.
    bool wait_for_requests(int n, int timeout_ms = 5000) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace velmora::test
