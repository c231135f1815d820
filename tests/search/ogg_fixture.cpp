/*
 * Builds Ogg Vorbis byte streams in memory and provides loopback TCP endpoints for tests. Header
 * packets are written byte by byte, then ogg_packets hands them to libogg for paging and
 * checksums; song_stream runs that whole path for one artist and title. Client and the relay both
 * open connections through connect_loopback. The relay forwards bytes on its own thread, with a
 * mutex around the recorded lines and a pipe that wakes its polls for shutdown.
 */
#include "ogg_fixture.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QTest>

#include <ogg/ogg.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::test {

namespace {

// Least significant byte first whatever the host's byte order, as Vorbis stores 32-bit fields:
// 44100 (0xAC44) becomes 44 AC 00 00.
void put_u32(QByteArray &b, quint32 v) {
    for (int k = 0; k < 4; ++k)
        b.append(char((v >> (8 * k)) & 0xff));
}

// With force, every buffered byte leaves as pages. Without it, libogg yields a page only once it
// has gathered enough, and the remainder stays in os for a later call.
QByteArray flush_pages(ogg_stream_state &os, bool force, int page_bytes) {
    QByteArray out;
    ogg_page pg;
    while (force ? ogg_stream_flush_fill(&os, &pg, page_bytes) : ogg_stream_pageout_fill(&os, &pg, page_bytes)) {
        // header and body point into buffers owned by os that the next libogg call may reuse, so
        // both are copied before the loop goes round.
        out.append(reinterpret_cast<const char *>(pg.header), pg.header_len);
        out.append(reinterpret_cast<const char *>(pg.body), pg.body_len);
    }
    return out;
}

} // namespace

int connect_loopback(int port, bool ipv6, bool wait) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    int rc;
    if (ipv6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(quint16(port));
        rc = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        rc = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    // A non-blocking connect normally reports EINPROGRESS, which counts as success only when wait
    // is false. The caller owns the returned descriptor.
    if (rc != 0 && !(!wait && errno == EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray comment_packet(const QList<QByteArray> &entries, const QByteArray &vendor) {
    QByteArray b("\x03vorbis", 7);
    put_u32(b, quint32(vendor.size()));
    b += vendor;
    put_u32(b, quint32(entries.size()));
    for (const QByteArray &e : entries) {
        // The length counts bytes, not characters: "TITLE=real" is preceded by 0A 00 00 00.
        // Entries are not checked for a '=' sign.
        put_u32(b, quint32(e.size()));
        b += e;
    }
    b.append('\x01');
    return b;
}

QByteArray id_packet() {
    QByteArray b("\x01vorbis", 7);
    put_u32(b, 0);     // version
    b.append('\x02');  // channels
    put_u32(b, 44100); // rate
    // Maximum, nominal and minimum bit rate, where 0 leaves a bound unset.
    put_u32(b, 0);
    put_u32(b, 128000);
    put_u32(b, 0);
    // Two exponents of two: the low half 8 gives 256 samples, the high half 11 gives 2048.
    b.append('\xb8'); // block sizes
    b.append('\x01'); // framing
    return b;
}

QByteArray ogg_packets(int serial, const QList<QByteArray> &packets, int page_bytes) {
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    QByteArray out;
    for (qsizetype k = 0; k < packets.size(); ++k) {
        ogg_packet p{};
        // The cast only satisfies libogg's non-const field; ogg_stream_packetin copies the bytes
        // into os.
        p.packet = reinterpret_cast<unsigned char *>(const_cast<char *>(packets[k].constData()));
        p.bytes = packets[k].size();
        // A list with a single packet sets both the begin and the end mark on it.
        p.b_o_s = k == 0;
        p.e_o_s = k + 1 == packets.size();
        // The first three packets, the headers in a Vorbis stream, stay at position 0; packet 3
        // then gets 3072 and packet 4 gets 4096.
        p.granulepos = k < 3 ? 0 : 1024 * k;
        p.packetno = k;
        ogg_stream_packetin(&os, &p);
        // Forcing after packets 0 and 1 ends their pages, so the identification header sits alone
        // and the packet after the comment starts a fresh page.
        out += flush_pages(os, k < 2, page_bytes);
    }
    out += flush_pages(os, true, page_bytes);
    ogg_stream_clear(&os);
    return out;
}

QByteArray ogg_stream(int serial, const QByteArray &comment, int audio_pages, int page_bytes) {
    QList<QByteArray> packets{id_packet(), comment, QByteArray("\x05vorbis setup", 13)};
    // Each count adds one 1000-byte packet filled with 0x40, 0x41 and so on; ogg_packets decides
    // how they are grouped on pages.
    for (int k = 0; k < audio_pages; ++k)
        packets << QByteArray(1000, char(0x40 + k));
    return ogg_packets(serial, packets, page_bytes);
}

QByteArray song_stream(int serial, const QString &artist, const QString &title, int audio_pages) {
    // Only a null text drops its entry. An empty but non-null artist still writes "ARTIST=".
    QList<QByteArray> entries;
    if (!artist.isNull())
        entries << "ARTIST=" + artist.toUtf8();
    if (!title.isNull())
        entries << "TITLE=" + title.toUtf8();
    return ogg_stream(serial, comment_packet(entries), audio_pages);
}

// Binding with port 0 lets the kernel choose a port, which is then tried on ::1 too. After 20
// failed attempts the result is 0. Both sockets are closed again, so the number is not held for
// the caller.
int free_port() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            continue;
        }
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        ::close(fd);
        const int port = ntohs(a.sin_port);
        const int fd6 = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 b{};
        b.sin6_family = AF_INET6;
        b.sin6_addr = in6addr_loopback;
        b.sin6_port = htons(quint16(port));
        // If no IPv6 socket can be created at all, the IPv4 result alone decides.
        const bool free6 = fd6 < 0 || ::bind(fd6, reinterpret_cast<sockaddr *>(&b), sizeof b) == 0;
        if (fd6 >= 0)
            ::close(fd6);
        if (free6)
            return port;
    }
    return 0;
}

Client::Client(int port, bool ipv6, std::chrono::milliseconds timeout) : m_fd(connect_loopback(port, ipv6)) {
    if (m_fd < 0)
        return;
    // 1500 ms becomes 1 s and 500000 µs. A time-out of 0 makes the socket wait without limit.
    const timeval tv{long(timeout.count() / 1000), long((timeout.count() % 1000) * 1000)};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

Client::~Client() { close(); }

void Client::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting to -1 makes a second close, or the destructor after it, do nothing.
    m_fd = -1;
}

bool Client::send(const QByteArray &bytes) {
    qsizetype done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        // The kernel may take only part of the bytes, so the loop resumes at done. MSG_NOSIGNAL
        // turns a vanished peer into an error return instead of a SIGPIPE that would end the test
        // process.
        const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return m_fd >= 0;
}

QByteArray Client::read(int n) {
    QByteArray out;
    char buf[4096];
    while (m_fd >= 0 && out.size() < n) {
        // Asks for no more than is still missing, so bytes after the n-th stay in the socket for
        // the next read.
        const ssize_t r = ::recv(m_fd, buf, std::min<size_t>(sizeof buf, size_t(n - out.size())), 0);
        if (r <= 0)
            break;
        out.append(buf, r);
    }
    return out;
}

QByteArray Client::read_all() {
    QByteArray out;
    char buf[4096];
    while (m_fd >= 0) {
        const ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
        if (r <= 0) {
            // An orderly close or a reset counts as closed by the peer; a time-out fails with
            // another errno and leaves this false.
            m_closed = r == 0 || errno == ECONNRESET;
            break;
        }
        out.append(buf, r);
    }
    return out;
}

RecordingRelay::RecordingRelay(int target) : m_target(target) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0)
        return;
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    // The pipe must exist before the thread starts, because run() polls its read end.
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_thread = std::thread([this] { run(); });
}

RecordingRelay::~RecordingRelay() {
    const char b = 1;
    // Nobody reads this byte, so the pipe stays readable and ends both the inner and the outer
    // poll in run(). The join comes before the closes so that the thread never polls a closed
    // descriptor.
    [[maybe_unused]] auto r = ::write(m_wake[1], &b, 1);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

QStringList RecordingRelay::request_lines() const {
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

void RecordingRelay::run() {
    for (;;) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) <= 0 || p[1].revents)
            return;
        const int in = ::accept(m_listen, nullptr, nullptr);
        if (in < 0)
            continue;
        const int out_fd = connect_loopback(m_target, false);
        QByteArray head;
        bool recorded = false;
        char buf[65536];
        // If the target refuses the connection, the loop is skipped and the client simply sees its
        // connection closed.
        while (out_fd >= 0) {
            pollfd q[3] = {{in, POLLIN, 0}, {out_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(q, 3, -1) <= 0 || q[2].revents)
                break;
            // The client goes first when both sides are ready; the next poll reports the other
            // side again. A hang-up also sets revents, and recv then ends the relay.
            const int from = q[0].revents ? in : out_fd;
            const int to = from == in ? out_fd : in;
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            // The first line may arrive in pieces, so head grows until CRLF appears. It is stored
            // before the bytes are forwarded, so a target that has the full line can rely on it
            // being recorded. Later requests on the same connection are not recorded.
            if (from == in && !recorded) {
                head.append(buf, n);
                const qsizetype eol = head.indexOf("\r\n");
                if (eol >= 0) {
                    QMutexLocker lock(&m_mutex);
                    m_lines << QString::fromLatin1(head.left(eol));
                    recorded = true;
                }
            }
            if (::send(to, buf, size_t(n), MSG_NOSIGNAL) != n)
                break;
        }
        if (out_fd >= 0)
            ::close(out_fd);
        ::close(in);
    }
}

bool Changes::wait_for(int count, int ms) {
    // qWaitFor keeps processing events, so queued signals still reach take() meanwhile. More than
    // count entries also succeed.
    return QTest::qWaitFor([&] { return seen.size() >= count; }, ms);
}

} // namespace velmora::test
