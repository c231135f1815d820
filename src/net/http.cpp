/*
 * Carries out HTTP requests with curl and follows redirects itself, so that each new address
 * passes this code's own rules. Each hop gets a fresh transfer record, which curl's callbacks fill
 * while a polling loop watches for cancelling, silence and the overall deadline. A callback that
 * hits a limit notes the reason in the record and makes curl stop; the loop's end turns that
 * reason, or curl's result, into a failure kind. The last hop's reply goes back to the caller,
 * with a readable error text if it failed. Small helpers keep queries out of logged text and
 * encode forms.
 */
#include "net/http.h"

#include <QRegularExpression>

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace velmora::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int POLL_MS = 50; // how often a wait looks at the cancel flag and the time-out
// Hops count from 0, so up to 21 requests go out. A redirect in answer to the last one is returned
// as a plain status failure.
constexpr int MAX_REDIRECTS = 20;

bool same_name(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The deadline of the whole exchange in milliseconds; 0: none.
qint64 deadline_ms(const Request &r) {
    // A negative setting asks for the default, a multiple of the silence time-out; 0 is passed on
    // and means no limit.
    return r.deadline_ms < 0 ? qint64(WAITS_PER_EXCHANGE) * r.timeout_ms : r.deadline_ms;
}

// The headers as sent: ours first, a later one replacing an earlier of the same name.
Headers merged(const Headers &callers) {
    Headers out = {{"user-agent", USER_AGENT}};
    for (const auto &[name, value] : callers) {
        // Names compare without regard to case, so a caller's "User-Agent" replaces ours. It also
        // means that of two headers with one name only the later is sent.
        out.removeIf([&name = name](const auto &h) { return same_name(h.first, name); });
        out.append({name, value});
    }
    return out;
}

// These owners free their handles on each way out of transfer, the early return included. Locals
// die in reverse order, so there the header list goes first and the easy handle last.
struct Easy {
    CURL *handle = curl_easy_init();
    ~Easy() { curl_easy_cleanup(handle); }
};
struct Multi {
    CURLM *handle = curl_multi_init();
    ~Multi() { curl_multi_cleanup(handle); }
};
// curl uses this list without copying it, so it must live until the transfer is over.
struct HeaderList {
    curl_slist *list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
};

// One request and its reply: the exchange makes one per redirect.
struct Transfer {
    // Only a reference: the request must outlive the transfer.
    const Request &request;
    Reply reply;
    QByteArray reason;    // of the status line
    qint64 length = -1;   // announced by "content-length"
    bool encoded = false; // the body comes compressed (curl unpacks it)
    bool headed = false;  // a reply head came whole
    curl_off_t uploaded = 0;
    Clock::time_point moved = Clock::now(); // when data last moved
    Clock::time_point until;                // the deadline of the whole exchange
    bool overdue = false;                   // stopped by that deadline
    std::optional<Failure> stopped;         // by a limit or the owner, from a callback

    bool cancelled() const { return request.cancel && request.cancel->load(); }
};

// curl hands over one header line at a time. Returning anything but the number of bytes received
// makes curl give up, so stopped is set first to keep the real reason.
size_t on_header(char *data, size_t size, size_t count, void *user) {
    auto &t = *static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    t.moved = Clock::now();
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) { // a new reply head (after "100 Continue" too)
        const QList<QByteArray> parts = line.split(' ');
        t.reply.status = parts.value(1).toInt();
        // The text after the second space: "HTTP/1.1 404 Not Found" gives "Not Found", while
        // "HTTP/2 200" has only two parts and gives an empty reason.
        t.reason = parts.size() > 2 ? line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1) : QByteArray();
        // Drops what an interim reply left behind, so its headers and length do not mix with those
        // of the final one.
        t.reply.headers.clear();
        t.length = -1;
        t.encoded = false;
        t.headed = false;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        const QByteArray name = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
        t.reply.headers.append({name, value});
        if (same_name(name, "content-length"))
            t.length = value.toLongLong();
        else if (same_name(name, "content-encoding"))
            t.encoded = !value.isEmpty() && !same_name(value, "identity");
    } else if (line.isEmpty() && t.reply.status >= 200) {
        // The blank line ends the head. A 1xx reply does not count, because the real one is still
        // to come.
        t.headed = true;
        // Turns an oversized reply away before its body is loaded. An unannounced length is -1 and
        // passes; on_body then watches the size.
        if (t.length > t.request.max_bytes) {
            t.stopped = Failure::TooLarge;
            return 0;
        }
    }
    return bytes;
}

size_t on_body(char *data, size_t size, size_t count, void *user) {
    auto &t = *static_cast<Transfer *>(user);
    t.moved = Clock::now();
    if (t.cancelled()) {
        t.stopped = Failure::Cancelled;
        return 0;
    }
    const size_t bytes = size * count;
    t.reply.body.append(data, qsizetype(bytes));
    // Counts unpacked bytes, so a small compressed reply that unpacks beyond the limit is stopped
    // too. The piece that crossed the limit is already in the body.
    if (t.reply.body.size() > t.request.max_bytes) {
        t.stopped = Failure::TooLarge;
        return 0;
    }
    // The announced length of a compressed reply counts packed bytes and would not match the
    // body's size, so the total is given as -1, unknown.
    if (t.request.progress)
        t.request.progress(t.reply.body.size(), t.encoded ? -1 : t.length);
    return bytes;
}

// While a large body goes out no reply data arrives; without this the silence time-out would end a
// healthy upload. It always lets curl go on, as stopping is left to the loop in transfer.
int on_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto &t = *static_cast<Transfer *>(user);
    if (uploaded != t.uploaded) {
        t.uploaded = uploaded;
        t.moved = Clock::now();
    }
    return 0;
}

// Sends one request and waits for its reply, looking at the cancel flag and the time-out between
// the pieces of data. Fills the transfer's reply; leaves redirects to the caller.
void transfer(Transfer &t, const QUrl &url, const QByteArray &method, const QByteArray &body, const Headers &headers) {
    Easy easy;
    Multi multi;
    HeaderList list;
    if (!easy.handle || !multi.handle) {
        t.reply.failure = Failure::Network;
        t.reply.error = QStringLiteral("the HTTP library could not start");
        return;
    }
    for (const auto &[name, value] : headers)
        list.list = curl_slist_append(list.list, (name + ": " + value).constData());
    list.list = curl_slist_append(list.list, "Expect:"); // a large body goes out without waiting for "100 Continue"
    char error[CURL_ERROR_SIZE] = {};
    CURL *e = easy.handle;
    const QByteArray address = url.toEncoded();
    curl_easy_setopt(e, CURLOPT_URL, address.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PROXY, ""); // never a proxy from the environment
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""); // every encoding curl knows, unpacked as it comes
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.list);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // curl calls on_progress only when this is switched off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // Tells curl not to wait for the body that a HEAD reply's length announces.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
        // Other methods, such as PUT, go out as a POST with another verb. curl does not copy the
        // body, so it must stay unchanged until the transfer ends.
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.constData());
    }

    curl_multi_add_handle(multi.handle, e);
    int running = 1;
    t.moved = Clock::now();
    while (running > 0 && !t.stopped) {
        if (curl_multi_perform(multi.handle, &running) != CURLM_OK)
            break;
        // The callbacks run inside curl_multi_perform, so a limit they noted shows up here at
        // once.
        if (running == 0 || t.stopped)
            break;
        const Clock::time_point now = Clock::now();
        if (t.cancelled()) {
            // Cancelling comes first, then silence, then the overall deadline. Silence is measured
            // from the last movement of data, so a slow reply that keeps moving is ended only by
            // the deadline.
            t.stopped = Failure::Cancelled;
        } else if (now - t.moved > std::chrono::milliseconds(t.request.timeout_ms)) {
            t.stopped = Failure::TimedOut;
        } else if (now >= t.until) {
            t.stopped = Failure::TimedOut;
            t.overdue = true;
        } else {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with a wait of 0. The
            // minimum is taken in the wide type because without a deadline the time left does not
            // fit an int.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(t.until - now).count();
            curl_multi_poll(multi.handle, nullptr, 0, int(std::min<decltype(left)>(POLL_MS, left)), nullptr);
        }
    }
    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi.handle, &left))
        if (msg->msg == CURLMSG_DONE)
            result = msg->data.result;
    curl_multi_remove_handle(multi.handle, e);

    // Our own reason goes before curl's result, which for an aborted callback would only be a
    // write error.
    if (t.stopped) {
        t.reply.failure = t.stopped;
    } else if (result == CURLE_OK) {
        // Redirects count as a status failure here too; redirect_target relies on that.
        if (t.reply.status < 200 || t.reply.status > 299)
            t.reply.failure = Failure::Status;
    } else if (t.headed && (result == CURLE_PARTIAL_FILE || result == CURLE_RECV_ERROR)) {
        // The head was whole, so status, headers and the part of the body that came stay in the
        // reply.
        t.reply.failure = Failure::CutBody;
    } else {
        t.reply.failure = Failure::Network;
        // curl's message can quote an address, so its query is removed before the text is passed
        // on.
        t.reply.error = strip_queries(QString::fromUtf8(error[0] ? error : curl_easy_strerror(result)));
    }
}

// Where a redirect reply points when the exchange may follow it; empty when it is no redirect.
// Sets refused when the policy forbids the target.
QUrl redirect_target(const Transfer &t, const QUrl &from, bool &refused) {
    static const QList<int> redirects = {301, 302, 303, 307, 308};
    const QByteArray location = t.reply.header("location");
    // Leaves refused untouched, so the caller must start it as false.
    if (t.reply.failure != Failure::Status || !redirects.contains(t.reply.status) || location.isEmpty())
        return {};
    // A relative target is resolved against the current address: "next" seen from /a/b leads to
    // /a/next.
    const QUrl to = from.resolved(QUrl::fromEncoded(location));
    // Fills in the scheme's usual port, so an https address with 443 written out equals one
    // without a port.
    const auto port = [](const QUrl &u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    const bool same_origin = to.scheme() == from.scheme() && to.host() == from.host() && port(to) == port(from);
    // A step from https down to http is refused even when the request allows other origins.
    refused = !to.isValid() || (to.scheme() != QLatin1String("http") && to.scheme() != QLatin1String("https")) ||
              (from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http")) ||
              (t.request.same_origin && !same_origin);
    return to;
}

// Call only when a failure is set; it is read without a test.
QString describe(const Transfer &t) {
    const Reply &r = t.reply;
    switch (*r.failure) {
    case Failure::TimedOut:
        return t.overdue ? QStringLiteral("no whole answer within %1 s").arg(deadline_ms(t.request) / 1000.0)
                         : QStringLiteral("no answer within %1 s").arg(t.request.timeout_ms / 1000.0);
    case Failure::Cancelled: return QStringLiteral("cancelled");
    case Failure::TooLarge: return QStringLiteral("reply larger than %1 bytes").arg(t.request.max_bytes);
    case Failure::RefusedRedirect: return QStringLiteral("a redirect to another address was refused");
    case Failure::Network: return r.error;
    case Failure::Status:
        return QStringLiteral("HTTP %1 %2").arg(r.status).arg(QString::fromLatin1(t.reason)).trimmed();
    case Failure::CutBody:
        // "x of y bytes" is given only for an uncompressed body, since otherwise the two numbers
        // would count different things.
        return t.length >= 0 && !t.encoded
                   ? QStringLiteral("connection closed after %1 of %2 bytes").arg(r.body.size()).arg(t.length)
                   : QStringLiteral("connection closed after %1 bytes, before the end of the body").arg(r.body.size());
    }
    return {};
}

} // namespace

// The first header of that name wins; a missing one gives an empty value, the same as a header
// sent empty.
QByteArray Reply::header(const QByteArray &name) const {
    for (const auto &[n, v] : headers)
        if (same_name(n, name))
            return v;
    return {};
}

// A reply without a recorded failure is reported as a network failure.
Error::Error(const Reply &reply)
    : std::runtime_error(reply.error.toStdString()), failure(reply.failure.value_or(Failure::Network)),
      status(reply.status) {}

QString loggable(const QUrl &url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

QString strip_queries(const QString &text) {
    // Keeps an address up to its first ? or # and drops the rest as far as the next space, quote
    // or angle bracket; the text around it stays.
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
        // Spaces are left out of the percent encoding and then become plus signs. A real plus is
        // already %2B by then, so "a b+c" gives "a+b%2Bc".
        out += name.toUtf8().toPercentEncoding(" ").replace(' ', '+');
        out += '=';
        out += value.toUtf8().toPercentEncoding(" ").replace(' ', '+');
    }
    return out;
}

Reply exchange(const Request &request) {
    static std::once_flag started;
    // curl's global setup must come before the first handle and run once, even when several
    // threads start exchanges together.
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    QUrl url = request.url;
    QByteArray method = request.method, body = request.body;
    Headers headers = merged(request.headers);
    // Fixed once for all hops, so a chain of redirects cannot stretch the time allowed.
    const Clock::time_point until = deadline_ms(request) > 0
                                        ? Clock::now() + std::chrono::milliseconds(deadline_ms(request))
                                        : Clock::time_point::max();
    for (int hop = 0;; ++hop) {
        // A new record per hop keeps a redirect's headers and body out of the final reply.
        Transfer t{request};
        t.until = until;
        if (t.cancelled()) {
            t.reply.failure = Failure::Cancelled;
        } else if (Clock::now() >= until) {
            t.reply.failure = Failure::TimedOut;
            t.overdue = true;
        } else {
            transfer(t, url, method, body, headers);
        }
        bool refused = false;
        const QUrl next = redirect_target(t, url, refused);
        if (refused)
            t.reply.failure = Failure::RefusedRedirect;
        if (next.isEmpty() || refused || hop == MAX_REDIRECTS) {
            if (t.reply.failure)
                t.reply.error = describe(t);
            return t.reply;
        }
        // As browsers do: a "see other", and a moved POST, fetch the new address with GET.
        if (t.reply.status == 303 || (method == "POST" && (t.reply.status == 301 || t.reply.status == 302))) {
            // 307 and 308 do not come here: they repeat the same method and body at the new
            // address.
            method = "GET";
            body.clear();
        }
        // Credentials meant for one server must not reach another. Once removed they stay away for
        // the rest of the chain, even if it returns to the first host. The comparison needs the
        // old url, so it comes before the assignment.
        if (next.host() != url.host() || next.scheme() != url.scheme() || next.port() != url.port())
            headers.removeIf(
                [](const auto &h) { return same_name(h.first, "authorization") || same_name(h.first, "cookie"); });
        url = next;
    }
}

} // namespace velmora::net
