#include "server/http.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace velmora::http {

namespace {

constexpr qint64 PIECE = 262144; // bytes taken in at a time

// An HTTP status answer (404, 500, ...) rather than a failed transfer.
bool is_status_answer(QNetworkReply::NetworkError e) {
    return e == QNetworkReply::NoError ||
           (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           (e >= QNetworkReply::ProtocolInvalidOperationError && e <= QNetworkReply::UnknownServerError);
}

} // namespace

QString loggable(const QUrl &url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

Reply exchange(const Request &request) {
    Reply out;
    QNetworkAccessManager nam;
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setRawHeader("user-agent", USER_AGENT);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);

    QEventLoop loop;
    QTimer wait;
    wait.setSingleShot(true);
    wait.setInterval(request.timeout_ms);
    QNetworkReply *reply = nam.sendCustomRequest(req, request.method, request.body);
    std::unique_ptr<QNetworkReply> owner(reply);

    bool stopped = false;
    const auto stop = [&] {
        stopped = true;
        reply->abort();
    };
    const auto take = [&] {
        while (!stopped && reply->bytesAvailable() > 0) {
            if (request.go_on && !request.go_on()) {
                out.cancelled = true;
                stop();
                return;
            }
            out.body += reply->read(PIECE);
            if (request.max_bytes >= 0 && out.body.size() > request.max_bytes) {
                out.too_large = true;
                stop();
                return;
            }
            if (request.progress)
                request.progress(out.body.size(), reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        }
    };
    QObject::connect(&wait, &QTimer::timeout, &loop, [&] {
        out.timed_out = true;
        stop();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        wait.start();
        take();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&] { wait.start(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        wait.start();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (request.max_bytes >= 0 && length.isValid() && length.toLongLong() > request.max_bytes) {
            out.too_large = true;
            stop();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    wait.start();
    if (!reply->isFinished())
        loop.exec();
    wait.stop();
    if (!stopped)
        take();

    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (out.timed_out)
        out.error = QStringLiteral("no answer within %1 s").arg(request.timeout_ms / 1000.0);
    else if (out.cancelled)
        out.error = QStringLiteral("cancelled");
    else if (out.too_large)
        out.error = QStringLiteral("reply larger than %1 bytes").arg(request.max_bytes);
    else if (!is_status_answer(reply->error()) || out.status == 0)
        out.error = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    else
        out.transport_ok = true;
    // A connection closed before the announced length is a cut transfer, even when the network
    // layer finished without an error (it may, when the close races the last read). A compressed
    // body is announced at its compressed length, so only a plain one is counted.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (out.transport_ok && announced.isValid() && reply->rawHeader("content-encoding").isEmpty() &&
        out.body.size() < announced.toLongLong()) {
        out.transport_ok = false;
        out.error =
            QStringLiteral("connection closed after %1 of %2 bytes").arg(out.body.size()).arg(announced.toLongLong());
    }
    if (out.transport_ok && !out.success())
        out.error = QStringLiteral("HTTP %1").arg(out.status);
    return out;
}

} // namespace velmora::http
