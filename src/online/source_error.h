#pragma once
// The one failure of the online sources (playlists, MixesDB, the Israeli sets), told apart by
// its kind. Each source turns the kinds into its own texts with a switch.
#include "net/http.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

namespace velmora::online {

// Refused: a refusal of the service that the source understands; `text` is a finished Hebrew
//          sentence for the DJ;
// Status:  a final reply status outside 200–299; `status`, `headers` and `body` as received
//          (a refused redirect ends on the redirect's own status);
// Network: no connection, a refused or broken connection, a failed secure connection, a time-out,
//          a reply past the size limit or a stop; `text` says which (without queries, for the log);
// Decode:  a reply that is not UTF-8 JSON or lacks what the source reads; `text` says what.
struct SourceError : std::runtime_error {
    enum class Kind { Refused, Status, Network, Decode };
    // A refusal for the DJ.
    explicit SourceError(const QString &text);
    SourceError(Kind kind, const QString &text);
    SourceError(int status, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body);
    // The failure of an exchange that did not end well (Status or Network).
    static SourceError of(const net::Reply &reply);
    Kind kind;
    QString text;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

// What the DJ reads, naming the service ("YouTube", "MixesDB"), where the English detail goes to
// the log alone: a reply that is no answer of the service (garbage, a network's sign-in page), and
// a failure nobody foresaw.
QString unreadable_reply_text(const QString &service);
QString unexpected_failure_text(const QString &service);

} // namespace velmora::online
