// Spotify: the DJ's own and collaborative playlists through the Web API, after a sign-in with
// PKCE through the browser and a one-shot redirect receiver on 127.0.0.1. The access token lives
// in memory only and goes only to the Web API's own host; the refresh token is a secret of the
// settings store.
#include "core/settings.h"
#include "net/http.h"
#include "online/playlists.h"
#include "text/songname.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <future>

Q_DECLARE_LOGGING_CATEGORY(lcPlaylists)

namespace velmora::online::playlists {

namespace {

const QString NOT_CONNECTED = QStringLiteral("ספוטיפיי עוד לא מחובר — תפריט האייקון ← 'ספוטיפיי: חיבור…'");
// Shown when the token endpoint answers a refresh with 400 or 401: the stored refresh token no
// longer works and the user has to sign in again.
const QString EXPIRED = QStringLiteral("החיבור לספוטיפיי פג — התחבר שוב ב'ספוטיפיי: חיבור…'");
const Headers FORM = {{"Content-Type", "application/x-www-form-urlencoded"}};
constexpr int HEAD_MS = 5000;           // each connection's time for its whole request head
constexpr qsizetype HEAD_BYTES = 65536; // the longest request head read
constexpr int STOP_POLL_MS = 100;       // how often the receiver looks at the source's stop flag

// Base64 in the URL alphabet and without padding, so the text can stand in a query unescaped. The
// bytes FB FF give "-_8", where plain Base64 would give "+/8=".
QString b64url(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// n must be a multiple of 4, because the generator fills whole 32-bit words: 64 bytes are 16
// words, while n = 18 would leave the last two bytes zero. The bytes come from the system's
// generator, as the sign-in's verifier and state must not be predictable.
QByteArray secure_bytes(int n) {
    QByteArray out(n, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(out.data()),
                                         reinterpret_cast<quint32 *>(out.data()) + n / 4);
    return out;
}

QString str(const QJsonObject &o, const QString &k) { return o.value(k).toString(); }

// Undefined, null, {}, [] and "" count as empty; 0 and false do not. The playlist code uses this
// to pass over null entries and to decide when to fall back from one key to another.
bool empty_value(const QJsonValue &v) {
    return v.isUndefined() || v.isNull() || (v.isObject() && v.toObject().isEmpty()) ||
           (v.isArray() && v.toArray().isEmpty()) || (v.isString() && v.toString().isEmpty());
}

// "expires_in" as whole seconds: a number, or a number written as text; 3600 when missing.
qint64 expires_in(const QJsonObject &reply) {
    const QJsonValue v = reply.value(QStringLiteral("expires_in"));
    if (v.isDouble())
        return qint64(v.toDouble());
    if (v.isString()) {
        // Text must be a whole number once trimmed: " 3600 " is accepted, while "3600.5" or "1h"
        // throws instead of taking the default. A JSON number 3600.5 is cut to 3600 above.
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        throw SourceError(SourceError::Kind::Decode, QStringLiteral("expires_in is not a number"));
    }
    return 3600;
}

// Fetches a string the token reply can't do without. A missing key, a value that is not a string
// and an empty string all come out of toString() as empty, so one test covers them.
QString required(const QJsonObject &reply, const QString &key) {
    const QString v = reply.value(key).toString();
    if (v.isEmpty())
        throw SourceError(SourceError::Kind::Decode, QStringLiteral("the token reply has no %1").arg(key));
    return v;
}

QString query_string(const QList<QPair<QString, QString>> &params) {
    return QString::fromLatin1(net::form_encode(params));
}

// The page the browser shows after the redirect.
QByteArray callback_page(bool right) {
    const QString body =
        QStringLiteral(
            "<html dir=rtl><body style='font-family:sans-serif;background:#121110;color:#EDE6D8;padding:40px'>") +
        (right ? QStringLiteral("<h2>✔ DJ Velmora מחובר לספוטיפיי</h2>אפשר לסגור את הלשונית הזו.")
               : QStringLiteral("<h2>✘ החיבור לא הושלם</h2>אפשר לסגור את הלשונית ולנסות שוב מ-DJ Velmora.")) +
        QStringLiteral("</body></html>");
    return body.toUtf8();
}

// The query of the sign-in's callback: each key with its first value that is not blank.
using Callback = QMap<QString, QString>;

// Answers one request head. Returns the callback's values when the request is the callback of
// this sign-in (its "state" matches); any other request is answered and ignored.
std::optional<Callback> answer(QTcpSocket &sock, const QByteArray &head, const QString &state) {
    // "GET /callback?code=abc&state=xyz HTTP/1.1" splits into three parts and the second is the
    // target. Here q is 9, so left(9) is "/callback" and the query starts at 10. value(1) yields
    // an empty array for a line without a space, which the size test below then turns away.
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray target = first.value(1);
    const qsizetype q = target.indexOf('?');
    // The redirect address's own path only: "/callbackx" or "/callback/x" is another address.
    if (first.size() < 2 || first[0] != "GET" || (q < 0 ? target : target.left(q)) != "/callback") {
        sock.write("HTTP/1.0 404 Not Found\r\n\r\n");
        return std::nullopt;
    }
    // QUrlQuery leaves '+' as it is, so form-style spaces are put in before decoding. An escaped
    // plus, "%2B", is still escaped at this point and comes out as a real '+'.
    const QUrlQuery query(
        QString::fromUtf8(q >= 0 ? target.mid(q + 1) : QByteArray()).replace(QLatin1Char('+'), QLatin1Char(' ')));
    Callback values;
    // The first value that is not blank wins: "code=&code=abc&code=def" gives "abc".
    for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
        if (!text::songname::trim_space(v).isEmpty() && !values.contains(k))
            values.insert(k, v);
    // A callback without a state gives an empty string here, which can't equal the 22 characters
    // made by login_url(), so it is not taken for ours.
    const bool ours = values.value(QStringLiteral("state")) == state;
    const bool right = ours && values.contains(QStringLiteral("code"));
    sock.write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + callback_page(right));
    // A callback with our state but no code is returned too: that is how a refusal arrives, and it
    // has to end the wait. A stale or foreign callback gets the "not completed" page and the
    // receiver goes on waiting.
    return ours ? std::optional(values) : std::nullopt;
}

// Serves the receiver until this sign-in's callback comes, wait_ms pass or stop() says so. The
// connections are read side by side, each with its own deadline for its request head, so a
// browser's idle spare connection or a slow client never holds up the redirect.
std::optional<Callback> wait_for_callback(QTcpServer &srv, const QString &state, int wait_ms,
                                          const std::function<bool()> &stop) {
    std::optional<Callback> callback;
    QEventLoop loop;
    // Declared after callback and loop, so it is destroyed before them: sockets still open at the
    // end are deleted while the objects their handlers refer to still exist.
    QObject connections; // parent of every open connection
    QTcpSocket *last = nullptr;
    const auto serve = [&](QTcpSocket *sock) {
        // The timer does two jobs: it aborts a connection whose head is late, and its being active
        // marks a request not yet answered. As a child of the socket it goes away with it.
        auto *deadline = new QTimer(sock);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, sock, &QAbstractSocket::abort);
        QObject::connect(sock, &QAbstractSocket::disconnected, sock, &QObject::deleteLater);
        QObject::connect(sock, &QIODevice::readyRead, sock, [&, sock, deadline] {
            // readyRead can fire again after the answer, for a body or late bytes. They are read
            // and dropped, so one connection is never answered twice.
            if (!deadline->isActive()) {
                sock->readAll(); // answered already
                return;
            }
            // peek() leaves the bytes in the buffer, so the next readyRead sees the head from its
            // start again. The extra byte tells a full buffer from an overlong one: 65536 bytes
            // without a blank line still wait for more, 65537 are refused with 431.
            const QByteArray head = sock->peek(HEAD_BYTES + 1);
            const bool whole = head.contains("\r\n\r\n");
            if (!whole && head.size() <= HEAD_BYTES)
                return;
            // Stopped before the answer is written: from here on the connection counts as
            // answered, and the deadline can't abort it while the page is being sent.
            deadline->stop();
            sock->readAll();
            if (!whole) {
                sock->write("HTTP/1.0 431 Request Header Fields Too Large\r\n\r\n");
            } else if ((callback = answer(*sock, head, state))) {
                // The socket is left open here and closed after the loop, where its remaining
                // bytes can be waited for. The other answers are closed by disconnectFromHost()
                // below, with the loop still running to send them.
                last = sock;
                loop.quit();
                return;
            }
            sock->disconnectFromHost();
        });
        deadline->start(HEAD_MS);
    };
    QObject::connect(&srv, &QTcpServer::newConnection, &loop, [&] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket *sock = srv.nextPendingConnection()) {
            // A pending socket starts as a child of the server. The new parent ties its life to
            // this call instead.
            sock->setParent(&connections);
            serve(sock);
        }
    });
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stop())
            loop.quit();
    });
    end.start(wait_ms);
    poll.start(STOP_POLL_MS);
    // quit() has no effect on a loop that is not running yet, so a stop already requested is
    // checked here. Without it the loop would start and run until the first poll, 100 ms later.
    if (!stop())
        loop.exec();
    // The browser sees its page before the receiver closes.
    if (last) {
        last->disconnectFromHost();
        // disconnectFromHost() closes only after pending bytes are written. If they are gone
        // already the socket is unconnected and there is nothing to wait for; otherwise the wait,
        // at most one second, does the sending, since the event loop has ended.
        if (last->state() != QAbstractSocket::UnconnectedState)
            last->waitForDisconnected(1000);
    }
    return callback;
}

} // namespace

SpotifySource::SpotifySource(core::settings::Settings *settings, QObject *parent) : PlaylistSource(settings, parent) {}

// Called here and not left to the base class, because the jobs given to start() use this class's
// own methods and fields, which are gone once this destructor is done.
SpotifySource::~SpotifySource() { shut_down(); }

// True when a client id and a refresh token are both stored. No request is made, so a refresh
// token the service has since withdrawn still counts until token_now() gets it refused.
bool SpotifySource::configured() const {
    return !m_settings->get(QStringLiteral("sp_client_id")).to_string().isEmpty() &&
           !m_settings->get(QStringLiteral("sp_refresh_token")).to_string().isEmpty();
}

// ---- tokens and the authorised GET

QString SpotifySource::token_now() {
    // Held across the whole refresh, so callers that find the token expired at the same time cause
    // one request: the second waits here and then returns the new token. The price is that the
    // lock can be held as long as a network call, which logout() has to allow for.
    QMutexLocker lock(&m_lock);
    // A token is given up 60 seconds before its end, so it does not run out on the way: one valid
    // for 3600 seconds is reused for 3540.
    if (m_token && !m_token->isEmpty() && now() < m_token_until - 60)
        return *m_token;
    const QString rt = m_settings->get(QStringLiteral("sp_refresh_token")).to_string();
    const QString cid = m_settings->get(QStringLiteral("sp_client_id")).to_string();
    if (rt.isEmpty() || cid.isEmpty())
        throw SourceError(NOT_CONNECTED);
    // Read before the request and compared after it. A logout() in between raises the counter,
    // which shows even though the settings were read earlier.
    const int signouts = m_signout.load();
    const QByteArray data = net::form_encode({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                              {QStringLiteral("refresh_token"), rt},
                                              {QStringLiteral("client_id"), text::songname::trim_space(cid)}});
    QJsonObject reply;
    try {
        reply = fetch(m_accounts + QStringLiteral("/api/token"), data, FORM).toObject();
    } catch (const SourceError &e) {
        // Just these two statuses mean that the sign-in itself is refused. Other failures, such as
        // a server error or no network, pass through unchanged and leave the stored token in
        // place.
        if (e.kind == SourceError::Kind::Status && (e.status == 400 || e.status == 401))
            throw SourceError(EXPIRED);
        throw;
    }
    const QString token = required(reply, QStringLiteral("access_token"));
    const qint64 valid = expires_in(reply);
    // A sign-out while the refresh was under way wins: its answer is dropped.
    if (m_signout.load() != signouts)
        throw SourceError(NOT_CONNECTED);
    // The service may replace the refresh token with each refresh. A new one must be stored, as
    // the old one may stop working; a reply without one means the present token stays in use.
    if (const QString fresh = reply.value(QStringLiteral("refresh_token")).toString(); !fresh.isEmpty())
        m_settings->set(QStringLiteral("sp_refresh_token"), fresh);
    m_token = token;
    m_token_until = now() + double(valid);
    return token;
}

// Takes a path below m_api or a full address, as the "next" links of paged replies are. It gets
// the token itself, waits out rate limits, renews a refused token once and turns 403 and 404 into
// messages for the user.
QJsonValue SpotifySource::get(const QString &path, const QList<QPair<QString, QString>> &params) {
    QString address = path.startsWith(QLatin1String("http")) ? path : m_api + path;
    // The token goes only to the Web API's own host: a "next" address elsewhere is refused.
    const QUrl api(m_api), target(address);
    // Scheme, host and port must all match, so the same host over plain http or on another port is
    // refused as well. The test comes before any request is built with the token.
    if (target.scheme() != api.scheme() || target.host() != api.host() || target.port() != api.port())
        throw SourceError(QStringLiteral("ספוטיפיי החזיר כתובת של שרת אחר"));
    if (!params.isEmpty())
        address += (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + query_string(params);
    // Four tries at most. The token is asked for anew in each one, so a try after a 401 uses the
    // refreshed token and not the refused one.
    for (int attempt = 0; attempt < 4; ++attempt) {
        try {
            const QString token = token_now();
            return fetch(address, std::nullopt, {{"Authorization", "Bearer " + token.toUtf8()}}, true);
        } catch (const SourceError &e) {
            if (e.kind != SourceError::Kind::Status)
                throw;
            // The first three tries may wait and go on; a 429 on the fourth falls through to the
            // plain throw at the end.
            if (e.status == 429 && attempt < 3) {
                const QByteArray ra = e.header("Retry-After").trimmed();
                double wait = 2;
                if (!ra.isEmpty()) {
                    bool ok = false;
                    const qint64 n = ra.toLongLong(&ok);
                    if (!ok || n < 0)
                        throw SourceError(SourceError::Kind::Decode,
                                          QStringLiteral("Retry-After is not a number of seconds"));
                    wait = double(n);
                }
                // The wait is capped at ten seconds: Retry-After 3 waits 3, 120 waits 10, and no
                // header waits 2.
                pause(std::min(10.0, wait));
                continue;
            }
            // The service can refuse a token before its time is up. Dropping it makes token_now()
            // refresh on the next try. As this is done on the first try alone, a new token that is
            // refused too ends in an error and not in a loop.
            if (e.status == 401 && attempt == 0) {
                QMutexLocker lock(&m_lock);
                m_token.reset();
                continue;
            }
            if (e.status == 403)
                throw SourceError(QStringLiteral("ספוטיפיי לא מאפשר לקרוא את הפלייליסט הזה — רק פלייליסטים שלך. טיפ: "
                                                 "העתק את השירים לפלייליסט משלך בספוטיפיי"));
            if (e.status == 404)
                throw SourceError(QStringLiteral("הפלייליסט לא נמצא בספוטיפיי"));
            throw;
        }
    }
    throw SourceError(NOT_CONNECTED); // not reached: the fourth try returns or throws
}

// ---- sign-in and sign-out

QString SpotifySource::login_url() {
    // The verifier, 86 characters from 64 bytes, stays in the program until exchange() sends it.
    // The browser's address carries just its hash, so a code picked up on the way can't be
    // redeemed without the verifier.
    const QString verifier = b64url(secure_bytes(64));
    // The hash is taken over the verifier's text, not the 64 raw bytes, because the text is what
    // the service receives and hashes to compare.
    const QString challenge = b64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    const QString state = b64url(secure_bytes(16));
    const QString cid = text::songname::trim_space(m_settings->get(QStringLiteral("sp_client_id")).to_string());
    // The receiver listens (or has reported a busy port) before the address goes to the browser.
    auto listening = std::make_shared<std::promise<void>>();
    // The promise is shared because the worker goes on using it after this method has returned:
    // login_url() waits for the listening step and not for the sign-in.
    std::future<void> ready = listening->get_future();
    (void)start([this, cid, verifier, state, listening](int) { receive_code(cid, verifier, state, listening.get()); });
    ready.wait();
    return m_accounts + QStringLiteral("/authorize?") +
           query_string({{QStringLiteral("client_id"), cid},
                         {QStringLiteral("response_type"), QStringLiteral("code")},
                         {QStringLiteral("redirect_uri"), redirect()},
                         {QStringLiteral("scope"), SP_SCOPES},
                         {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                         {QStringLiteral("code_challenge"), challenge},
                         {QStringLiteral("state"), state}});
}

// The worker's half of the sign-in: listen, wait for the redirect, exchange the code. Its outcome
// goes out through loginDone. cid, verifier and state must be the ones login_url() put into the
// address or derived it from.
void SpotifySource::receive_code(const QString &cid, const QString &verifier, const QString &state,
                                 std::promise<void> *listening) {
    QTcpServer srv;
    const bool open = srv.listen(QHostAddress::LocalHost, m_port);
    // Set whether or not the port could be opened. login_url() blocks on it, so returning before
    // this line would leave its caller hanging.
    listening->set_value();
    if (!open) {
        emit loginDone(false, QStringLiteral("הפורט ") + QString::number(m_port) +
                                  QStringLiteral(" תפוס במחשב — סגור תוכנה שמשתמשת בו ונסה שוב"));
        return;
    }
    const std::optional<Callback> callback = wait_for_callback(srv, state, m_wait_ms, [this] { return stopping(); });
    // Frees the port before the exchange, which may take a while, so that another sign-in can
    // listen on it.
    srv.close();
    if (!callback) {
        emit loginDone(false, QStringLiteral("עברו 5 דקות בלי אישור בספוטיפיי — נסה שוב"));
        return;
    }
    // Our state without a code means that the sign-in was not approved; the reason stands in
    // "error", for example "access_denied".
    if (!callback->contains(QStringLiteral("code"))) {
        emit loginDone(false, QStringLiteral("ספוטיפיי לא אישר: ") +
                                  callback->value(QStringLiteral("error"), QStringLiteral("לא ידוע")));
        return;
    }
    try {
        exchange(cid, verifier, callback->value(QStringLiteral("code")));
    } catch (...) {
        // The exception is kept so that it can be looked at twice: rethrown once to read an HTTP
        // status, then handed to error_text() when there is none. Status 0 stands for every
        // failure that is not an HTTP answer.
        const std::exception_ptr failure = std::current_exception();
        int status = 0;
        try {
            std::rethrow_exception(failure);
        } catch (const SourceError &e) {
            status = e.kind == SourceError::Kind::Status ? e.status : 0;
        } catch (...) {
        }
        if (status != 0) {
            qCWarning(lcPlaylists, "spotify token exchange: HTTP %d", status);
            emit loginDone(false, QStringLiteral("ספוטיפיי דחה את החיבור (בדוק את ה-Client ID ושה-Redirect URI הוא ") +
                                      redirect() + QStringLiteral(")"));
        } else {
            qCWarning(lcPlaylists, "spotify login");
            emit loginDone(false, error_text(failure));
        }
    }
}

// Trades the code for tokens, stores them and reads the account's name. The redirect address and
// client id must equal those sent with the authorisation, and the verifier must be the one behind
// the challenge, or the service refuses the code.
void SpotifySource::exchange(const QString &cid, const QString &verifier, const QString &code) {
    const QByteArray data = net::form_encode({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                              {QStringLiteral("code"), code},
                                              {QStringLiteral("redirect_uri"), redirect()},
                                              {QStringLiteral("client_id"), cid},
                                              {QStringLiteral("code_verifier"), verifier}});
    const QJsonObject reply = fetch(m_accounts + QStringLiteral("/api/token"), data, FORM).toObject();
    // Both tokens and the lifetime are checked before anything is stored, so an incomplete reply
    // leaves an earlier sign-in as it was.
    const QString refresh = required(reply, QStringLiteral("refresh_token"));
    const QString access = required(reply, QStringLiteral("access_token"));
    const qint64 valid = expires_in(reply);
    m_settings->set(QStringLiteral("sp_refresh_token"), refresh);
    {
        // The block ends the lock before get() below, whose token_now() takes the same lock.
        QMutexLocker lock(&m_lock);
        m_token = access;
        m_token_until = now() + double(valid);
    }
    {
        // The new sign-in may be for another account, so the user id and the playlist list kept
        // from the last one are dropped.
        QMutexLocker lock(&cache_lock());
        m_me.reset();
        m_mine.reset();
    }
    const QJsonObject me = get(QStringLiteral("/me")).toObject();
    QString name = str(me, QStringLiteral("display_name"));
    // display_name can be null, which str() gives as empty; the id then stands in for it.
    if (name.isEmpty())
        name = str(me, QStringLiteral("id"));
    emit loginDone(true, QStringLiteral("מחובר כ-") + name);
}

void SpotifySource::logout() {
    // Never waits on the GUI thread: a refresh under way notices the sign-out and drops its answer.
    ++m_signout;
    m_settings->set(QStringLiteral("sp_refresh_token"), QString());
    // A failed tryLock() means that another thread holds the lock, perhaps for a whole refresh.
    // The clearing then goes to a worker, which can afford to wait.
    if (m_lock.tryLock()) {
        m_token.reset();
        m_lock.unlock();
    } else {
        (void)start([this](int) {
            QMutexLocker lock(&m_lock);
            m_token.reset();
        });
    }
    QMutexLocker lock(&cache_lock());
    m_me.reset();
    m_mine.reset();
}

// ---- playlists

qint64 SpotifySource::total_of(const QJsonObject &playlist) {
    const QJsonValue items = playlist.value(QStringLiteral("items"));
    if (items.isObject() && !items.toObject().isEmpty())
        return qint64(items.toObject().value(QStringLiteral("total")).toDouble());
    const QJsonValue tracks = playlist.value(QStringLiteral("tracks"));
    if (!empty_value(tracks))
        return qint64(tracks.toObject().value(QStringLiteral("total")).toDouble());
    return 0;
}

// Returns the job's number at once; the list comes later in playlistsDone with the same number.
// Without refresh, a list already kept is sent again with no request.
int SpotifySource::my_playlists(bool refresh) {
    if (refresh) {
        QMutexLocker lock(&cache_lock());
        m_mine.reset();
    }
    return start([this](int no) { run_mine(no); });
}

void SpotifySource::run_mine(int no) {
    try {
        std::optional<std::pair<Playlists, int>> mine;
        {
            // The cache is copied out and its lock released at once. No request below runs under
            // this lock, so logout() can take it without waiting for the network.
            QMutexLocker lock(&cache_lock());
            mine = m_mine;
        }
        if (!mine) {
            std::optional<QString> me;
            {
                QMutexLocker lock(&cache_lock());
                me = m_me;
            }
            if (!me) {
                const QJsonValue id = get(QStringLiteral("/me")).toObject().value(QStringLiteral("id"));
                // An id that is not a string is not cached, so the next run asks again.
                if (id.isString()) {
                    me = id.toString();
                    QMutexLocker lock(&cache_lock());
                    m_me = me;
                }
            }
            Playlists list;
            int left_out = 0;
            QString address = QStringLiteral("/me/playlists?limit=50");
            // "next" is a full address and is null on the last page, which toString() turns into
            // the empty string that ends the loop.
            while (!address.isEmpty()) {
                const QJsonObject reply = get(address).toObject();
                for (const QJsonValue &v : reply.value(QStringLiteral("items")).toArray()) {
                    if (empty_value(v))
                        continue;
                    const QJsonObject el = v.toObject();
                    const QJsonObject owner = el.value(QStringLiteral("owner")).toObject();
                    const QJsonValue oid = owner.value(QStringLiteral("id"));
                    const std::optional<QString> owner_id =
                        oid.isString() ? std::optional(oid.toString()) : std::nullopt;
                    // Someone else's playlist is kept if it is collaborative. The rest, such as
                    // playlists merely followed, are counted in left_out and not listed.
                    if (owner_id != me && !el.value(QStringLiteral("collaborative")).toBool()) {
                        ++left_out;
                        continue;
                    }
                    if (!el.value(QStringLiteral("id")).isString())
                        throw SourceError(SourceError::Kind::Decode, QStringLiteral("a playlist without an id"));
                    list << make_playlist(str(el, QStringLiteral("id")), str(el, QStringLiteral("name")),
                                          str(owner, QStringLiteral("display_name")), total_of(el), std::nullopt,
                                          el.value(QStringLiteral("external_urls"))
                                              .toObject()
                                              .value(QStringLiteral("spotify"))
                                              .toString());
                }
                address = reply.value(QStringLiteral("next")).toString();
            }
            // Cached after the last page and not before, so an error half way leaves no partial
            // list behind.
            mine = std::pair{list, left_out};
            QMutexLocker lock(&cache_lock());
            m_mine = mine;
        }
        // The number left out travels in the last argument: three skipped playlists give "mine:3".
        // A failure sends an empty list, the error text and an empty last argument.
        emit playlistsDone(no, mine->first, QString(), QStringLiteral("mine:") + QString::number(mine->second));
    } catch (...) {
        emit playlistsDone(no, {}, error_text(std::current_exception()), QString());
    }
}

// "fields" limits the reply to what make_playlist() needs. Both items(total) and tracks(total) are
// asked for because total_of() accepts either.
Playlist SpotifySource::playlist_info(const QString &pid) {
    const QJsonObject reply =
        get(QStringLiteral("/playlists/") + pid,
            {{QStringLiteral("fields"),
              QStringLiteral("id,name,owner(display_name,id),items(total),tracks(total),external_urls")}})
            .toObject();
    const QJsonObject owner = reply.value(QStringLiteral("owner")).toObject();
    return make_playlist(
        pid, str(reply, QStringLiteral("name")), str(owner, QStringLiteral("display_name")), total_of(reply),
        std::nullopt,
        reply.value(QStringLiteral("external_urls")).toObject().value(QStringLiteral("spotify")).toString());
}

Songs SpotifySource::tracks(const QString &pid, int cap) {
    if (std::optional<Songs> hit = cached(pid, cap))
        return *hit;
    Songs songs;
    QString address = QStringLiteral("/playlists/") + pid + QStringLiteral("/items?limit=50");
    // The cap is checked between pages, not songs. With cap 120 and full pages of 50, three pages
    // are read, all 150 songs are stored and the first 120 returned.
    while (!address.isEmpty() && songs.size() < cap) {
        const QJsonObject reply = get(address).toObject();
        for (const QJsonValue &v : reply.value(QStringLiteral("items")).toArray()) {
            const QJsonObject entry = v.toObject();
            QJsonValue song = entry.value(QStringLiteral("item"));
            // The song stands under "item" or, failing that, under "track". An entry with neither,
            // such as a song no longer available, is skipped.
            if (empty_value(song))
                song = entry.value(QStringLiteral("track"));
            if (empty_value(song))
                continue;
            const QJsonObject s = song.toObject();
            const QString type =
                s.contains(QStringLiteral("type")) ? str(s, QStringLiteral("type")) : QStringLiteral("track");
            const QString name = str(s, QStringLiteral("name"));
            // Podcast episodes and nameless entries are left out; an entry without a "type" counts
            // as a track.
            if (type != QLatin1String("track") || name.isEmpty())
                continue;
            QStringList artists;
            for (const QJsonValue &a : s.value(QStringLiteral("artists")).toArray())
                if (!empty_value(a))
                    artists << str(a.toObject(), QStringLiteral("name"));
            songs << Song{artists.join(QStringLiteral(", ")), name};
        }
        address = reply.value(QStringLiteral("next")).toString();
    }
    // An empty address means that the last page was read, so the stored list is marked complete. A
    // list cut off by the cap is marked partial.
    store(pid, songs, address.isEmpty());
    return songs.mid(0, cap);
}

// Playlist search is not offered for this source: it throws a message for the user whatever the
// arguments.
Playlists SpotifySource::search_playlists(const QString &, int) {
    throw SourceError(QStringLiteral("בספוטיפיי אפשר רק את הפלייליסטים שלך"));
}

} // namespace velmora::online::playlists
