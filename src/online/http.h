#pragma once
// One blocking HTTP GET for workers of the online sources: the calling thread waits in a local
// event loop for the whole body. Failures come back as values, never as exceptions, and their texts
// never carry a request's query (keys travel there).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace velmora::http {

struct Reply {
    int status = 0; // the HTTP status; 0 when no answer came
    QByteArray body;
    QString error;        // empty when the request went through with a status below 400
    bool network = false; // the failure was the network's or the server's (no answer, time-out, HTTP error)
    QList<QPair<QByteArray, QByteArray>> headers; // the reply's headers, as received
    bool ok() const { return error.isEmpty(); }
    // The first value of a reply header (name in any letter case); empty when absent.
    QByteArray header(const QByteArray &name) const;
};

struct Request {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    int timeout_ms = 15000;                    // for connecting and for each read
    const std::atomic<bool> *cancel = nullptr; // set by the owner to stop waiting
    std::optional<QByteArray> body;            // set: a POST with this body
    bool same_origin = false;                  // redirects to another host are refused
};

// A failed request as an exception, for callers that stop at the first failure. network: no
// answer, a time-out or an HTTP error status (not a reply that could not be read).
struct Error : std::runtime_error {
    Error(const QString &what, bool network, int status = 0)
        : std::runtime_error(what.toStdString()), network(network), status(status) {}
    bool network;
    int status; // the HTTP error status, 0 when none came
};

// Sends the GET (or the POST when a body is given) and waits for the reply on the calling thread (any thread with or
// without an event loop of its own).
Reply get(const Request &request);

// The text with every address's query and fragment removed ("https://h/p?key=x" -> "https://h/p").
QString strip_queries(const QString &text);

// The form encoding of ordered parameters: spaces as "+", every other reserved character
// percent-encoded, pairs joined by "&".
QByteArray form_encode(const QList<QPair<QString, QString>> &params);

} // namespace velmora::http
