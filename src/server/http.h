#pragma once
// One blocking HTTP exchange on the calling thread: the clients of the maker's server and of the
// report channel run it on their worker threads. Qt Network underneath; redirects are followed.
//
// The time-out is per wait, not for the whole exchange: it runs from the start of the request and
// again from every piece of data that arrives, so a slow but living download never times out.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

namespace velmora::http {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The agent every request of the program names itself by.
inline constexpr const char *USER_AGENT = "DJVelmora";

struct Request {
    QByteArray method = "GET";
    QUrl url;
    Headers headers; // sent as given, after "user-agent" (a caller's "user-agent" replaces it)
    QByteArray body;
    int timeout_ms = 20000;
    // Called before each piece of the body is taken in; false stops the exchange ("cancelled").
    std::function<bool()> go_on;
    // Called after each piece with the bytes received so far and the whole length when known.
    std::function<void(qint64 received, qint64 total)> progress;
    // Stops the exchange as soon as the body grows beyond this many bytes ("too_large"); < 0: no limit.
    qint64 max_bytes = -1;
};

struct Reply {
    int status = 0;            // HTTP status, 0 when no reply came
    QByteArray body;           // the whole body (of a refusal too)
    bool transport_ok = false; // a complete reply came (any status)
    bool timed_out = false;
    bool cancelled = false;
    bool too_large = false;
    QString error; // what failed, for the log (no address query, no body)

    bool success() const { return transport_ok && status >= 200 && status < 300; }
};

// Runs the exchange; never throws for network trouble.
Reply exchange(const Request &request);

// The address without its query and credentials: what a log line may name.
QString loggable(const QUrl &url);

} // namespace velmora::http
