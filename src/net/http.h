#pragma once
// The program's one HTTP client: a blocking exchange on the calling thread, for worker threads
// (any thread with or without an event loop of its own). libcurl underneath: it reads the reply on
// the calling thread, so a limit or a stop takes effect at the next piece of data, however fast the
// data comes and however it is encoded.
//
// The time-out is per wait: it runs from the start of the request and again from every piece of
// data that moves, so a slow but living transfer never times out by it. Beside it every exchange
// has a deadline for the whole of it and a size limit for its body, unless its caller gives others
// (a download raises the limit to its file's size and runs while data moves): a server trickling
// or flooding its reply holds no caller for long and fills no memory.
// Failures come back in the reply, never as exceptions, and their texts never carry an address's
// query or credentials (keys and tokens travel there).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>

namespace velmora::net {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The agent a request names itself by unless its caller names another.
inline constexpr const char *USER_AGENT = "DJVelmora";
// The body a request takes in unless its caller says otherwise: far more than any answer of the
// services' JSON interfaces, far less than a flood.
inline constexpr qint64 MAX_BYTES = 8 << 20;
// Unless its caller says otherwise, the whole exchange lasts at most this many of its time-outs.
inline constexpr int WAITS_PER_EXCHANGE = 3;

struct Request {
    QByteArray method = "GET";
    QUrl url;
    // Sent after "user-agent: DJVelmora", in their order; a header replaces an earlier one of the
    // same name in any letter case (so a caller's "User-Agent" replaces ours).
    Headers headers;
    QByteArray body;
    int timeout_ms = 20000; // for connecting and for each wait for data
    // For the whole exchange, redirects included ("timed out" too). < 0 (the default):
    // WAITS_PER_EXCHANGE time-outs; 0: none, for a download that goes on while its data moves and
    // that its owner stops.
    int deadline_ms = -1;
    // Set by the owner to stop the exchange ("cancelled"): looked at while waiting and before each
    // piece of the body is taken in.
    const std::atomic<bool> *cancel = nullptr;
    // Called after each piece with the bytes of the body received so far (unpacked, when the body
    // comes compressed) and the announced length of a plain body (-1 when unknown).
    std::function<void(qint64 received, qint64 total)> progress;
    // The exchange stops as soon as the body (unpacked) grows beyond this many bytes, or at once
    // when a longer one is announced ("too large"). A download raises it to its file's size.
    qint64 max_bytes = MAX_BYTES;
    // Redirects are followed (at most 20), never from https to http; with same_origin, only to the
    // same scheme, host and port. A redirect to another origin leaves the "authorization" and
    // "cookie" headers behind.
    bool same_origin = false;
};

// Why an exchange failed. Each kind is handled where it matters; a switch over it needs no default.
enum class Failure {
    TimedOut,        // no data moved within the time-out, or the deadline passed
    Cancelled,       // the owner's flag was set
    TooLarge,        // the body passed the size limit
    RefusedRedirect, // a redirect the policy does not allow (another origin, https to http)
    Network,         // no connection, a broken one, a failed secure connection, an unreadable reply
    Status,          // a complete reply whose final status is outside 200–299
    CutBody,         // the connection closed before the whole body came (its length or last chunk)
};

struct Reply {
    int status = 0;                 // the HTTP status, 0 when no reply head came
    Headers headers;                // the reply's headers, as received
    QByteArray body;                // the body taken in (the whole of it unless cut or stopped)
    std::optional<Failure> failure; // none: a complete reply with a status in 200–299
    QString error;                  // what failed, for the log: never an address's query, never the body

    bool ok() const { return !failure; }
    // The first value of a reply header (name in any letter case); empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// Runs the exchange.
Reply exchange(const Request &request);

// A failed exchange as an exception, for callers that stop at the first failure.
struct Error : std::runtime_error {
    explicit Error(const Reply &reply);
    Failure failure;
    int status; // the HTTP status, 0 when no reply head came
};

// The address without its query, fragment and credentials: what a log line may name.
QString loggable(const QUrl &url);

// The text with every address's query and fragment removed ("https://h/p?key=x" -> "https://h/p").
QString strip_queries(const QString &text);

// The form encoding of ordered parameters: spaces as "+", every character other than ASCII letters,
// digits and "-._~" percent-encoded, pairs joined by "&".
QByteArray form_encode(const QList<QPair<QString, QString>> &params);

} // namespace velmora::net
