/*
 * Runs one request at a time to its end on the calling thread, and offers the text helpers that
 * build queries and keep them out of messages. get spins a local event loop until the reply
 * finishes, fails, times out or is cancelled, then copies all it needs into a Reply.
 */
#include "online/http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace velmora::http {

// A match ends at white space, quotes or angle brackets, so the words around an address in a
// message survive.
QString strip_queries(const QString &text) {
    static const QRegularExpression address(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s?#\"'<>]*)[?#][^\\s\"'<>]*"));
    QString s = text;
    return s.replace(address, QStringLiteral("\\1"));
}

QByteArray form_encode(const QList<QPair<QString, QString>> &params) {
    QByteArray out;
    for (const auto &[name, value] : params) {
        if (!out.isEmpty())
            out += '&';
        // Spaces are left out of the encoding and then become "+", while a real plus is encoded:
        // "a+b c" gives "a%2Bb+c".
        out += name.toUtf8().toPercentEncoding(" ").replace(' ', '+');
        out += '=';
        out += value.toUtf8().toPercentEncoding(" ").replace(' ', '+');
    }
    return out;
}

QByteArray Reply::header(const QByteArray &name) const {
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

Reply get(const Request &request) {
    Reply out;
    QNetworkAccessManager manager;
    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    req.setTransferTimeout(request.timeout_ms);
    if (request.same_origin)
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = request.body ? manager.post(req, *request.body) : manager.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    if (request.cancel) {
        QObject::connect(&poll, &QTimer::timeout, reply, [&] {
            if (request.cancel->load())
                reply->abort();
        });
        poll.start(50);
    }
    // If finished had already been emitted, nothing would be left to end the loop.
    if (!reply->isFinished())
        loop.exec();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const QNetworkReply::RawHeaderPair &h : reply->rawHeaderPairs())
        out.headers.append({h.first, h.second});
    // The order decides the message: an abort by the caller reports the same Qt error as a
    // time-out, and a status from 400 up also sets an error, so both are tested before the general
    // case.
    if (request.cancel && request.cancel->load()) {
        out.error = QStringLiteral("cancelled");
        out.network = true;
    } else if (out.status >= 400) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        out.error = QStringLiteral("HTTP %1 %2").arg(out.status).arg(reason).trimmed();
        out.network = true;
    } else if (reply->error() != QNetworkReply::NoError) {
        out.error = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("timed out")
                                                                            : strip_queries(reply->errorString());
        out.network = true;
    }
    reply->deleteLater();
    return out;
}

} // namespace velmora::http
