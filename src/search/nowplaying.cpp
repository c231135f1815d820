/*
 * Keeps the artist and title on air, taking them from comment headers in an HTTP stream sent to
 * the loopback addresses, or from a session file's path and tags. One thread per address runs
 * listen, which binds and hands its socket to accept_loop; an accepted connection becomes a pool
 * task in handle, which answers the request head and feeds the body through OggCommentReader into
 * take_comments. Song fields, stream ids and the clock are shared under m_mutex, the connection
 * table under m_conn_mutex, and neither lock is taken while the other is held. The changed signal
 * goes out after m_mutex is released, so a directly connected slot can call the locking getters.
 */
#include "search/nowplaying.h"

#include "core/guard.h"
#include "search/oggstream.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcNowPlaying, "velmora.nowplaying")

namespace velmora::search::nowplaying {

namespace {

constexpr QByteArrayView HEAD_END("\r\n\r\n");

// A blocking socket with SO_RCVTIMEO or SO_SNDTIMEO reports an expired wait as EAGAIN; await_input
// passes the same code, so both kinds of time-out read alike in the log.
QString error_text(int err) {
    if (err == EAGAIN || err == EWOULDBLOCK)
        return QStringLiteral("timed out");
    return QString::fromLocal8Bit(std::strerror(err));
}

// A failure of the connection itself: reset, broken pipe, time-out.
struct ConnectionError {
    QString text;
};

void send_all(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; without it SIGPIPE would by
        // default end the whole process.
        const ssize_t n = ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ConnectionError{error_text(errno)};
        }
        // send may take only part of the bytes, so the rest goes round again.
        bytes = bytes.sliced(n);
    }
}

double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits until fd has something to read, at most until the steady time `deadline`.
void await_input(int fd, double deadline) {
    for (;;) {
        const double left = deadline - steady_now();
        if (left <= 0)
            throw ConnectionError{error_text(EAGAIN)};
        pollfd p{fd, POLLIN, 0};
        // Adding one rounds up: with 0.4 ms left the wait is 1 ms, where a plain cast would give 0
        // and spin until the deadline. An early or interrupted return goes round and works out the
        // remaining time afresh.
        const int r = ::poll(&p, 1, int(left * 1000.0) + 1);
        if (r > 0)
            return;
        if (r < 0 && errno != EINTR)
            throw ConnectionError{error_text(errno)};
    }
}

// Receives up to max bytes and appends them; false when the peer closed the connection.
bool receive(int fd, QByteArray &into, qsizetype max) {
    const qsizetype old = into.size();
    into.resize(old + max);
    ssize_t n;
    do {
        n = ::recv(fd, into.data() + old, size_t(max), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Saved first, because the resize may change errno. The buffer goes back to its old
        // length, so a failed read leaves no filler bytes behind.
        const int err = errno;
        into.resize(old);
        throw ConnectionError{error_text(err)};
    }
    into.resize(old + n);
    return n > 0;
}

// Surrounding blanks are allowed: " 8000 " gives 8000, while "0", "70000" and an empty value give
// DEFAULT_PORT with a warning.
int parse_port(const QVariant &v) {
    bool ok = false;
    const int p = v.toString().trimmed().toInt(&ok);
    if (ok && p > 0 && p <= 65535)
        return p;
    qCWarning(lcNowPlaying, "now playing: broadcast port %s is not a port number, using %d",
              qUtf8Printable(v.toString()), DEFAULT_PORT);
    return DEFAULT_PORT;
}

QString stream_info(const Comments &c) {
    QStringList parts;
    for (auto it = c.begin(); it != c.end(); ++it) {
        QString v = it.value();
        // The first 60 characters, never splitting a surrogate pair.
        qsizetype cut = 0;
        int chars = 0;
        while (cut < v.size() && chars < 60) {
            // A surrogate pair counts as one character but two units, so 60 emoji of that kind
            // keep 120 units.
            cut += (v.at(cut).isHighSurrogate() && cut + 1 < v.size() && v.at(cut + 1).isLowSurrogate()) ? 2 : 1;
            ++chars;
        }
        v.truncate(cut);
        parts << it.key() + u'=' + v;
    }
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

} // namespace

struct NowPlaying::Listener {
    int family = AF_INET;
    QString address;
    std::thread thread;
    // A pipe: the thread polls end 0 and stop writes to end 1.
    int wake[2] = {-1, -1};
};

NowPlaying::NowPlaying(const QVariant &port, QObject *parent) : QObject(parent), m_port(parse_port(port)) {
    m_clock = steady_now;
    // Room for every connection, and for dropped ones still on their way out.
    m_pool.setMaxThreadCount(2 * MAX_CONNECTIONS);
}

NowPlaying::~NowPlaying() {
    // Goes first because it joins the listener threads: after it nothing can add to m_conns, and
    // the loop below reaches every connection there is. The shutdown makes a blocked recv return,
    // which ends that connection's handle.
    stop();
    // No connection may outlive the object: wake every open one and wait for them all.
    {
        std::lock_guard lock(m_conn_mutex);
        for (const auto &[id, conn] : m_conns)
            ::shutdown(conn.fd, SHUT_RDWR);
    }
    m_pool.waitForDone();
}

double NowPlaying::clock() const {
    std::lock_guard lock(m_mutex);
    // The clock runs with m_mutex held here and in the song methods, so a replacement must not
    // call back into members that take that lock.
    return m_clock();
}

void NowPlaying::set_clock(std::function<double()> clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

bool NowPlaying::connected() const {
    std::lock_guard lock(m_mutex);
    return !m_streams.empty();
}

void NowPlaying::start() {
    if (m_running.exchange(true))
        return;
    const std::pair<int, QString> addrs[] = {{AF_INET, QStringLiteral("127.0.0.1")}, {AF_INET6, QStringLiteral("::1")}};
    for (const auto &[family, address] : addrs) {
        auto l = std::make_unique<Listener>();
        l->family = family;
        l->address = address;
        if (::pipe2(l->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            qCWarning(lcNowPlaying, "now playing: cannot listen on %s:%d (%s)", qUtf8Printable(address), m_port,
                      qUtf8Printable(error_text(errno)));
            continue;
        }
        // The plain pointer stays good when the owner moves into the vector, since only the
        // unique_ptr moves; stop joins the thread before it destroys the Listener.
        Listener *raw = l.get();
        l->thread = std::thread([this, raw] { listen(raw); });
        m_listeners.push_back(std::move(l));
    }
}

void NowPlaying::stop() {
    // Cleared before the wake-up bytes are written, so a woken thread already sees that it should
    // end.
    m_running.store(false);
    // Each listener closes its own socket and ends as soon as it is woken; that takes no time, and
    // once stop returns no listener accepts again and the port is free for the next start.
    for (auto &l : m_listeners) {
        const char b = 1;
        // The byte is never read back, so the pipe stays readable and every later wait on it
        // returns at once, whether the thread is between tries or in accept_loop.
        [[maybe_unused]] auto r = ::write(l->wake[1], &b, 1);
    }
    for (auto &l : m_listeners) {
        if (l->thread.joinable())
            l->thread.join();
        ::close(l->wake[0]);
        ::close(l->wake[1]);
    }
    m_listeners.clear();
    std::lock_guard lock(m_mutex);
    // Connections may still be finishing; their own erase of an id that is gone does nothing.
    m_streams.clear();
}

bool NowPlaying::wait_wake(Listener *l, int ms) {
    pollfd p{l->wake[0], POLLIN, 0};
    // True means stop has written to the pipe. A time-out or an interrupted poll gives false, and
    // the caller carries on.
    return ::poll(&p, 1, ms) > 0;
}

void NowPlaying::listen(Listener *l) {
    bool warned = false;
    while (m_running.load()) {
        const int fd = ::socket(l->family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int err = 0;
        if (fd < 0) {
            err = errno;
        } else {
            // SO_REUSEADDR lets bind succeed while old connections on the port are still in
            // TIME_WAIT, as after a quick stop and start.
            const int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            int rc;
            if (l->family == AF_INET6) {
                ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
                sockaddr_in6 a{};
                a.sin6_family = AF_INET6;
                a.sin6_port = htons(quint16(m_port));
                a.sin6_addr = in6addr_loopback;
                rc = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            } else {
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(quint16(m_port));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                rc = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            }
            // A full accept queue drops a newcomer's handshake, and its next try comes a second or
            // more later: a deep queue keeps a burst of connections from delaying the DJ program's.
            if (rc != 0 || ::listen(fd, SOMAXCONN) != 0)
                err = errno;
        }
        if (err == 0) {
            qCInfo(lcNowPlaying, "now playing: listening on %s:%d", qUtf8Printable(l->address), m_port);
            accept_loop(l, fd);
            ::close(fd);
            return;
        }
        if (fd >= 0)
            ::close(fd);
        if (!warned) {
            qCWarning(lcNowPlaying, "now playing: cannot listen on %s:%d yet (%s), retrying",
                      qUtf8Printable(l->address), m_port, qUtf8Printable(error_text(err)));
            warned = true;
        }
        // Waiting on the pipe instead of sleeping lets stop end the pause at once.
        if (wait_wake(l, m_retry_ms.load()))
            return;
    }
}

void NowPlaying::accept_loop(Listener *l, int fd) {
    while (m_running.load()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {l->wake[0], POLLIN, 0}};
        const int r = ::poll(p, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake-up is looked at before the socket, so a connection that arrives together with
        // stop is not accepted.
        if (p[1].revents || !m_running.load())
            return;
        if (!(p[0].revents & POLLIN)) {
            if (p[0].revents & (POLLERR | POLLNVAL))
                return;
            continue;
        }
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors for a moment: do not spin on the waiting connection.
                if (wait_wake(l, 100))
                    return;
                continue;
            }
            return;
        }
        qint64 id;
        {
            std::lock_guard lock(m_conn_mutex);
            // All taken: a connection that is not yet a stream makes room, so that idle or
            // dribbling clients can never lock the DJ program's stream out, nor push it out.
            int open = 0;
            Connection *victim = nullptr;
            for (auto &[other, conn] : m_conns) {
                // Already shut down and on its way out; it stays in the table only until its
                // handle erases it, so it takes up no place.
                if (conn.dropped)
                    continue;
                ++open;
                if (conn.stage == Stage::Stream)
                    continue;
                // Stage decides first, then the time of the last bytes: an Idle connection quiet
                // since 50 goes before a Head one quiet since 10, and of two Head ones since 10
                // and 20 the first goes.
                if (!victim || std::pair(conn.stage, conn.last_bytes) < std::pair(victim->stage, victim->last_bytes))
                    victim = &conn;
            }
            if (open >= MAX_CONNECTIONS) {
                if (!victim) {
                    ::close(c);
                    qCInfo(lcNowPlaying, "now playing: every connection is a stream, refused a new one");
                    continue;
                }
                // Only shut down here, not closed: its handle still uses the descriptor, and
                // closing would let the number be reused under it.
                victim->dropped = true;
                ::shutdown(victim->fd, SHUT_RDWR);
                qCInfo(lcNowPlaying, "now playing: every connection taken, dropped the one idle longest");
            }
            id = m_next_conn++;
            // Entered before the task starts, so that handle's first advance finds its entry.
            m_conns.emplace(id, Connection{c, Stage::Idle, steady_now(), false});
        }
        m_pool.start([this, c, id] { handle(c, id); });
    }
}

void NowPlaying::handle(int fd, qint64 id) {
    try {
        const int ms = m_io_timeout_ms.load();
        // Split into seconds and microseconds: 1500 ms gives {1, 500000}. The value is read once,
        // so a later set_io_timeout affects only connections handled afterwards.
        const timeval tv{ms / 1000, (ms % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

        // The whole head within its time, however slowly it trickles in.
        const double head_deadline = steady_now() + m_head_timeout_ms.load() / 1000.0;
        QByteArray buf;
        bool open = true;
        while (buf.indexOf(HEAD_END) < 0 && buf.size() < HEAD_LIMIT) {
            // The earlier limit wins. With the defaults the 5 s for the whole head ends before the
            // 60 s for one receive, and new bytes do not extend it.
            await_input(fd, std::min(head_deadline, steady_now() + ms / 1000.0));
            if (!receive(fd, buf, HEAD_CHUNK)) {
                open = false;
                break;
            }
            advance(id, Stage::Head);
        }
        if (open) {
            QByteArray head, stream;
            const qsizetype end = buf.indexOf(HEAD_END);
            if (end >= 0) {
                head = buf.left(end);
                // Bytes that came in the same read as the end of the head already belong to the
                // stream; losing them would lose the start of its first Ogg page.
                stream = buf.mid(end + HEAD_END.size());
            } else {
                // HEAD_LIMIT was reached without a blank line: everything read counts as the head
                // and the stream starts empty.
                head = std::move(buf);
            }
            const qsizetype eol = head.indexOf("\r\n");
            const QString line = QString::fromLatin1(eol >= 0 ? head.left(eol) : head);
            if (line.contains(QLatin1String("/admin/"))) {
                send_all(fd, ADMIN_REPLY);
            } else {
                // Data that came along with the head makes this a full stream at once, which no
                // newcomer can push out; otherwise it waits in StreamHead for its first bytes.
                advance(id, stream.isEmpty() ? Stage::StreamHead : Stage::Stream);
                send_all(fd, STREAM_REPLY);
                {
                    std::lock_guard lock(m_mutex);
                    m_streams.insert(id);
                }
                qCInfo(lcNowPlaying, "now playing: Traktor connected");
                OggCommentReader reader;
                // The flag is looked at once per receive, so after stop a quiet connection ends
                // only when data, a close or the time-out arrives. The reader lives as long as the
                // connection because a page may be split over several receives.
                while (m_running.load()) {
                    for (const Comments &c : reader.feed(stream))
                        take_comments(c);
                    stream.clear();
                    if (!receive(fd, stream, STREAM_CHUNK))
                        break;
                    advance(id, Stage::Stream);
                }
            }
        }
    } catch (const ConnectionError &e) {
        qCInfo(lcNowPlaying, "now playing: connection closed (%s)", qUtf8Printable(e.text));
    } catch (const std::exception &) {
        qCCritical(lcNowPlaying, "now playing: %s",
                   qUtf8Printable(core::guard::describe(std::current_exception()).text()));
    } catch (...) {
        qCCritical(lcNowPlaying, "now playing: unknown failure");
    }

    {
        std::lock_guard lock(m_mutex);
        m_streams.erase(id);
    }
    {
        // Erasing and closing under one lock means that whoever finds the entry in the table, the
        // destructor or accept_loop, calls shutdown on a descriptor that is still this
        // connection's.
        std::lock_guard lock(m_conn_mutex);
        m_conns.erase(id);
        ::close(fd);
    }
    qCInfo(lcNowPlaying, "now playing: Traktor disconnected");
}

void NowPlaying::advance(qint64 id, Stage stage) {
    std::lock_guard lock(m_conn_mutex);
    const auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    // The stage only rises. The time comes from steady_now and not m_clock, so a replaced clock
    // does not change which connection is dropped.
    it->second.stage = std::max(it->second.stage, stage);
    it->second.last_bytes = steady_now();
}

bool NowPlaying::is_step_back(const QString &artist, const QString &title) const {
    const auto it = m_shown.find({artist, title});
    // Shown at 100, a song announced again at 300 is ignored, and at 700 it counts as new, since
    // 600 is no longer below the window. An ignored announcement does not restart the window.
    return it != m_shown.end() && m_clock() - it->second < STEP_BACK_WINDOW;
}

void NowPlaying::take_comments(const Comments &c) {
    const QString artist = c.value(QStringLiteral("ARTIST"));
    const QString title = c.value(QStringLiteral("TITLE"));
    qCInfo(lcNowPlaying, "now playing: stream info %s", qUtf8Printable(stream_info(c)));
    if (title.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        // A repeat of the current song changes nothing, so m_since keeps the time it began.
        if (artist == m_artist && title == m_title)
            return;
        if (is_step_back(artist, title)) {
            qCInfo(lcNowPlaying, "now playing: ignored step back to %s - %s", qUtf8Printable(artist),
                   qUtf8Printable(title));
            return;
        }
        m_artist = artist;
        m_title = title;
        // The stream names no file. Clearing the path also lets set_from_file accept the same file
        // again later.
        m_path.clear();
        m_since = m_clock();
        m_shown[{artist, title}] = m_since;
    }
    qCInfo(lcNowPlaying, "now playing: %s - %s", qUtf8Printable(artist), qUtf8Printable(title));
    emit changed(artist, title);
}

void NowPlaying::set_from_file(const QString &path, const QString &artist, const QString &title) {
    QString shown;
    {
        std::lock_guard lock(m_mutex);
        // The path alone decides whether the song is new: the same path with other tags is
        // ignored.
        if (path.isEmpty() || path == m_path)
            return;
        m_path = path;
        m_artist = artist;
        if (title.isEmpty()) {
            QString name = QFileInfo(path).fileName();
            // Without a title the file name serves, less its last extension: "Song.v2.mp3" gives
            // "Song.v2". A name with nothing but dots before the last dot, such as ".mp3", is kept
            // whole.
            const qsizetype dot = name.lastIndexOf(u'.');
            bool only_dots = true;
            for (qsizetype k = 0; k < dot; ++k)
                only_dots = only_dots && name.at(k) == u'.';
            if (dot >= 0 && !only_dots)
                name.truncate(dot);
            m_title = name;
        } else {
            m_title = title;
        }
        // Copied under the lock, so that the signal carries the title set here even if another
        // thread changes m_title first.
        shown = m_title;
        m_since = m_clock();
    }
    qCInfo(lcNowPlaying, "now playing (Serato session): %s", qUtf8Printable(path));
    emit changed(artist, shown);
}

} // namespace velmora::search::nowplaying
