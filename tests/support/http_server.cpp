/*
 * Answers HTTP requests with canned or computed replies and records what was asked, on a thread
 * with its own event loop. Each accepted socket gets a Connection, which gathers bytes until a
 * request is whole, records it, takes the handler of the newest matching route and sends its reply
 * with the delay, hold, pacing or cut it asks for. The test's thread and the server's meet in
 * State, whose mutex covers the routes and the requests. Replies wait on timers and not in sleeps,
 * so a slow one does not hold up other connections.
 */
#include "http_server.h"

#include <QElapsedTimer>
#include <atomic>
#include <optional>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace velmora::test {

namespace {

struct Route {
    QByteArray method;
    QString path;
    QList<QPair<QString, QString>> query;
    HttpHandler handler;

    bool matches(const HttpRequest &r) const {
        if (method != "*" && method != r.method)
            return false;
        // Only a "*" at the end is a wildcard: "/bot*" becomes the prefix "/bot" and takes
        // "/bot12/send" as well as "/bot" itself. Anywhere else the star is compared as a plain
        // character.
        if (path.endsWith(QLatin1Char('*'))) {
            if (!r.path.startsWith(path.chopped(1)))
                return false;
        } else if (path != r.path) {
            return false;
        }
        // Presence is tested apart from the value, because query() gives an empty string both for
        // an absent item and for one sent empty. Items the route does not name are ignored.
        for (const auto &[name, value] : query)
            if (!r.has_query(name) || r.query(name) != value)
                return false;
        return true;
    }
};

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// The clock and the port are set while the server is constructed and only read afterwards, so they
// are used without the mutex.
struct HttpServer::State {
    mutable QMutex mutex;
    QList<Route> routes; // newest last
    QList<HttpRequest> requests;
    QElapsedTimer clock;
    quint16 port = 0;
    QThread thread;
    QObject *worker = nullptr; // lives on `thread`

    void record(const HttpRequest &r) {
        QMutexLocker lock(&mutex);
        requests.append(r);
    }
    // Goes from the newest route back and returns a copy of the handler. The lock is gone before
    // the handler runs, so a handler may itself add routes or read the requests, and
    // clear_routes() cannot pull it away in mid-call. An empty handler means that no route
    // matched.
    HttpHandler find(const HttpRequest &r) const {
        QMutexLocker lock(&mutex);
        for (auto it = routes.crbegin(); it != routes.crend(); ++it)
            if (it->matches(r))
                return it->handler;
        return {};
    }
};

namespace {

// One client connection: reads one request, answers it, closes.
class Connection : public QObject {
public:
    // The connection is a child of its socket and goes with it. Its timers have it as their
    // context, so a delayed or held answer is dropped when the client leaves first.
    Connection(QTcpSocket *socket, HttpServer::State *state) : QObject(socket), m_socket(socket), m_state(state) {
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { read_more(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void read_more() {
        m_buffer += m_socket->readAll();
        // One socket carries one request: bytes that come after it are buffered but not parsed.
        if (m_answering)
            return;
        std::optional<HttpRequest> request = parse();
        if (!request)
            return;
        m_answering = true;
        // Recorded before the handler runs and before any delay or hold, so a test can see a
        // request whose answer is still being kept back.
        m_state->record(*request);
        const HttpHandler handler = m_state->find(*request);
        m_reply = handler ? handler(*request) : HttpReply::status_only(404);
        if (m_reply.delay_ms > 0)
            QTimer::singleShot(m_reply.delay_ms, this, [this] { answer_when_free(); });
        else
            answer_when_free();
    }

    // Looks at the hold every 10 ms and adds up the steps, not the real time; at 60000 the answer
    // goes out even if the hold was never released. A reply without a hold is answered at once.
    // The delay_ms of the reply has already passed when this is first called.
    void answer_when_free(int waited_ms = 0) {
        if (m_reply.held && *m_reply.held && waited_ms < 60000) {
            QTimer::singleShot(10, this, [this, waited_ms] { answer_when_free(waited_ms + 10); });
            return;
        }
        answer();
    }

    // A whole request from the buffer, or nothing while parts are still missing.
    std::optional<HttpRequest> parse() {
        const qsizetype head_end = m_buffer.indexOf("\r\n\r\n");
        if (head_end < 0)
            return std::nullopt;
        // Splitting at "\n" leaves a "\r" on the lines, which the trimming below takes off.
        const QList<QByteArray> lines = m_buffer.left(head_end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        HttpRequest r;
        r.method = first.value(0);
        const QByteArray target = first.value(1);
        const qsizetype q = target.indexOf('?');
        // The target is cut at "?" before decoding, so an escaped "%3F" stays part of the path:
        // "/a%3Fb?c=1" gives the path "/a?b" and the raw query "c=1".
        r.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
        r.raw_query = q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
        const qsizetype body_start = head_end + 4;
        // Parsing starts at the head again on each call, so nothing has to be remembered between
        // reads. For the chunked body "5\r\nhello\r\n0\r\n\r\n" the first size line ends at 1, the
        // data is the 5 bytes from 3, and the next size line starts at 1 + 2 + 5 + 2 = 10, where
        // the 0 ends the body.
        if (r.header("transfer-encoding").toLower() == "chunked") {
            qsizetype at = body_start;
            QByteArray body;
            for (;;) {
                const qsizetype eol = m_buffer.indexOf("\r\n", at);
                if (eol < 0)
                    return std::nullopt;
                bool ok = false;
                // Sizes are hexadecimal, and whatever follows a ";" on the size line is left out.
                const qsizetype size = m_buffer.mid(at, eol - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok)
                    return std::nullopt;
                if (size == 0)
                    break;
                // The chunk counts as arrived only with the line break after its data, since the
                // next size line is looked for behind that.
                if (m_buffer.size() < eol + 2 + size + 2)
                    return std::nullopt;
                body += m_buffer.mid(eol + 2, size);
                at = eol + 2 + size + 2;
            }
            r.body = body;
        } else {
            // Without the header this is 0, so a plain GET is whole as soon as its head is.
            const qsizetype length = r.header("content-length").toLongLong();
            if (m_buffer.size() < body_start + length)
                return std::nullopt;
            r.body = m_buffer.mid(body_start, length);
        }
        // The time at which the last missing part had come in, not that of the first byte.
        r.received_ms = m_state->clock.elapsed();
        return r;
    }

    void answer() {
        // abort() closes at once without sending anything, so the client sees a connection that
        // ends without a status line.
        if (m_reply.drop) {
            m_socket->abort();
            m_socket->deleteLater();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply.status) + ' ' + reason(m_reply.status) + "\r\n";
        bool typed = false;
        for (const auto &[name, value] : m_reply.headers) {
            head += name + ": " + value + "\r\n";
            typed = typed || name.toLower() == "content-type";
        }
        if (!typed && !m_reply.body.isEmpty())
            head += "Content-Type: application/octet-stream\r\n";
        // Content-Length gives the whole body even when cut_after sends less: with 100 bytes and a
        // cut at 40 the client is promised 100 and gets 40 before the close.
        if (m_reply.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else
            head += "Content-Length: " + QByteArray::number(m_reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        m_sent = 0;
        if (m_reply.paced)
            QObject::connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
                // bytesWritten also comes for the head and for parts of a piece, so the next piece
                // goes out only when one is waiting and the socket's buffer is empty. The flag is
                // cleared first because send_piece() may set it again.
                if (m_waiting && m_socket->bytesToWrite() == 0) {
                    m_waiting = false;
                    send_piece();
                }
            });
        send_piece();
    }

    // Sends one piece and arranges for the next, or ends the reply. With a body of 10, cut_after 7
    // and piece_bytes 3, the limit is 7 and the pieces are 3, 3 and 1. With piece_bytes 0
    // everything up to the limit goes in one piece. A paced reply follows the socket and does not
    // use piece_interval_ms.
    void send_piece() {
        qsizetype limit = m_reply.body.size();
        if (m_reply.cut_after >= 0)
            limit = std::min<qsizetype>(limit, m_reply.cut_after);
        if (m_sent < limit) {
            const qsizetype piece =
                m_reply.piece_bytes > 0 ? std::min<qsizetype>(m_reply.piece_bytes, limit - m_sent) : limit - m_sent;
            const QByteArray bytes = m_reply.body.mid(m_sent, piece);
            if (m_reply.chunked)
                m_socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
            else
                m_socket->write(bytes);
            m_sent += piece;
            if (m_sent < limit && m_reply.paced) {
                m_waiting = true; // the next piece follows when this one has left
                return;
            }
            if (m_sent < limit) {
                QTimer::singleShot(m_reply.piece_interval_ms, this, [this] { send_piece(); });
                return;
            }
        }
        // The closing chunk is left out of a cut reply, so the client can tell that the body is
        // not complete.
        if (m_reply.chunked && m_reply.cut_after < 0)
            m_socket->write("0\r\n\r\n");
        // Unlike abort(), this lets the bytes still in the socket's buffer go out before closing.
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    HttpServer::State *m_state;
    QByteArray m_buffer;
    bool m_answering = false;
    HttpReply m_reply;
    qsizetype m_sent = 0;
    bool m_waiting = false; // a paced piece waits for the one before to leave
};

} // namespace

// ---- requests and replies ----

QByteArray HttpRequest::header(const QByteArray &name) const {
    const QByteArray lower = name.toLower();
    for (const auto &[n, v] : headers)
        if (n == lower)
            return v;
    return {};
}

namespace {
// The query as a form: "+" stands for a space (a plus itself arrives as "%2B").
QUrlQuery form_query(const QString &raw) {
    // Spaces are put in before the query is parsed, while "%2B" is still escaped, so "a+b%2Bc"
    // reads as "a b+c".
    return QUrlQuery(QString(raw).replace(QLatin1Char('+'), QStringLiteral("%20")));
}
} // namespace

QString HttpRequest::query(const QString &name) const {
    return form_query(raw_query).queryItemValue(name, QUrl::FullyDecoded);
}

bool HttpRequest::has_query(const QString &name) const { return form_query(raw_query).hasQueryItem(name); }

HttpReply HttpReply::json(const QByteArray &body, int status) {
    HttpReply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

HttpReply HttpReply::bytes(const QByteArray &body, const QByteArray &content_type) {
    HttpReply r;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(content_type)));
    return r;
}

HttpReply HttpReply::status_only(int status) {
    HttpReply r;
    r.status = status;
    return r;
}

HttpReply &HttpReply::with_header(const QByteArray &name, const QByteArray &value) {
    headers.append(qMakePair(name, value));
    return *this;
}

HttpReply &HttpReply::after(int ms) {
    delay_ms = ms;
    return *this;
}

HttpReply &HttpReply::held_until(const HttpHold &hold) {
    // The flag is shared, not the HttpHold, so a reply kept in a route may outlive the hold; the
    // hold's destructor clears the flag and such replies then go out.
    held = hold.m_held;
    return *this;
}

// ---- the server ----

HttpServer::HttpServer() : m_state(std::make_shared<State>()) {
    m_state->clock.start();
    m_state->thread.setObjectName(QStringLiteral("test-http"));
    m_state->worker = new QObject;
    m_state->worker->moveToThread(&m_state->thread);
    // The worker is deleted as its thread finishes, and the listener and its sockets go with it as
    // its children.
    QObject::connect(&m_state->thread, &QThread::finished, m_state->worker, &QObject::deleteLater);
    m_state->thread.start();
    State *state = m_state.get();
    // The listener has to be made on the thread that serves its sockets. The blocking call returns
    // once it listens, so port() and url() are good right after construction; the port stays 0 if
    // listening failed.
    QMetaObject::invokeMethod(
        state->worker,
        [state] {
            auto *listener = new QTcpServer(state->worker);
            QObject::connect(listener, &QTcpServer::newConnection, listener, [listener, state] {
                while (QTcpSocket *socket = listener->nextPendingConnection()) {
                    new Connection(socket, state);
                }
            });
            if (listener->listen(QHostAddress::LocalHost, 0))
                state->port = listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

HttpServer::~HttpServer() {
    State *state = m_state.get();
    // Sockets still open are closed on the server's thread before it stops.
    QMetaObject::invokeMethod(
        state->worker,
        [state] {
            for (QTcpSocket *s : state->worker->findChildren<QTcpSocket *>())
                s->abort();
        },
        Qt::BlockingQueuedConnection);
    // The thread must have ended before State may go, since the connections hold a bare pointer to
    // it.
    state->thread.quit();
    state->thread.wait();
}

quint16 HttpServer::port() const { return m_state->port; }

QUrl HttpServer::url(const QString &path) const {
    // The path is put in last, so a "%20" in it is not taken for a place marker.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_state->port).arg(path));
}

void HttpServer::route(const QByteArray &method, const QString &path, const HttpReply &reply,
                       const QList<QPair<QString, QString>> &query) {
    route(
        method, path, [reply](const HttpRequest &) { return reply; }, query);
}

void HttpServer::route(const QByteArray &method, const QString &path, const QList<HttpReply> &replies,
                       const QList<QPair<QString, QString>> &query) {
    // The counter is shared by the copies of the handler that find() gives out, so they go on
    // through one sequence. With two replies the requests get indexes 0, 1, 1 and so on; an empty
    // list answers 404.
    auto next = std::make_shared<std::atomic<int>>(0);
    route(
        method, path,
        [replies, next](const HttpRequest &) {
            const int i = next->fetch_add(1);
            return replies.isEmpty() ? HttpReply::status_only(404)
                                     : replies.value(std::min<int>(i, replies.size() - 1));
        },
        query);
}

void HttpServer::route(const QByteArray &method, const QString &path, HttpHandler handler,
                       const QList<QPair<QString, QString>> &query) {
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.append(Route{method, path, query, std::move(handler)});
}

void HttpServer::clear_routes() {
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.clear();
}

QList<HttpRequest> HttpServer::requests() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

QList<HttpRequest> HttpServer::requests(const QByteArray &method, const QString &path) const {
    QList<HttpRequest> out;
    // requests() returns a copy, so the filtering runs without the lock.
    for (const HttpRequest &r : requests())
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

int HttpServer::request_count() const {
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->requests.size());
}

// The count starts again from 0, so a later wait_for_requests(1) waits for a new request.
void HttpServer::clear_requests() {
    QMutexLocker lock(&m_state->mutex);
    m_state->requests.clear();
}

bool HttpServer::wait_for_requests(int n, int timeout_ms) const {
    return QTest::qWaitFor([&] { return request_count() >= n; }, timeout_ms);
}

} // namespace velmora::test
