/*
 * Builds the failure the online sources throw, where of() sorts a failed exchange by whether its
 * status is what went wrong, and supplies the Hebrew sentences for failures whose own detail is
 * not meant for the DJ.
 */
#include "online/source_error.h"

namespace velmora::online {

SourceError::SourceError(const QString &text_) : SourceError(Kind::Refused, text_) {}

SourceError::SourceError(Kind kind_, const QString &text_)
    : std::runtime_error(text_.toStdString()), kind(kind_), text(text_) {}

// Status 404 gives "HTTP 404" both as what(), which a log line can print, and as text.
SourceError::SourceError(int status_, QList<QPair<QByteArray, QByteArray>> headers_, QByteArray body_)
    : std::runtime_error(QStringLiteral("HTTP %1").arg(status_).toStdString()), kind(Kind::Status),
      text(QStringLiteral("HTTP %1").arg(status_)), status(status_), headers(std::move(headers_)),
      body(std::move(body_)) {}

SourceError SourceError::of(const net::Reply &reply) {
    // A reply that carries no failure value counts as Network.
    switch (reply.failure.value_or(net::Failure::Network)) {
    case net::Failure::Status:
    case net::Failure::RefusedRedirect: return SourceError(reply.status, reply.headers, reply.body);
    case net::Failure::TimedOut:
    case net::Failure::Cancelled:
    case net::Failure::TooLarge:
    case net::Failure::Network:
    case net::Failure::CutBody: break;
    }
    return SourceError(Kind::Network, net::strip_queries(reply.error));
}

QByteArray SourceError::header(const QByteArray &name) const {
    // HTTP header names ignore case; the first match wins when a name repeats, and an absent name
    // gives an empty array.
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QString unreadable_reply_text(const QString &service) {
    return service + QStringLiteral(" החזיר תשובה לא מובנת (אולי הרשת מבקשת להתחבר בדפדפן) — נסה שוב");
}

QString unexpected_failure_text(const QString &service) {
    return QStringLiteral("שגיאה לא צפויה מול ") + service + QStringLiteral(" — נסה שוב");
}

} // namespace velmora::online
