#pragma once
// Hand-made Ogg Vorbis streams and a plain loopback client for the now-playing tests.
#include "log_capture.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <thread>
#include <utility>

namespace velmora::test {

// A Vorbis comment header packet: "\x03vorbis", vendor, the entries as given, framing bit.
QByteArray comment_packet(const QList<QByteArray> &entries, const QByteArray &vendor = "test vendor");
// A Vorbis identification header packet (only its first bytes are ever looked at).
QByteArray id_packet();

// One logical Ogg stream of the given packets, each header packet flushed onto pages of its own
// (the first two packets), the rest packed onto pages of at most pageBytes.
QByteArray ogg_packets(int serial, const QList<QByteArray> &packets, int page_bytes = 4096);
// One logical Ogg stream: identification header on its own page, the comment header on as many
// pages as it needs (pageBytes caps the body of a page), then `audioPages` pages of filler audio.
QByteArray ogg_stream(int serial, const QByteArray &comment, int audio_pages = 2, int page_bytes = 4096);
// A song's stream with ARTIST and TITLE comments (either may be left out with a null text).
QByteArray song_stream(int serial, const QString &artist, const QString &title, int audio_pages = 2);

// A free TCP port on 127.0.0.1 (and, as far as one can tell, on ::1).
int free_port();

// A connected socket to 127.0.0.1 or ::1, or -1. Without `wait` the socket does not block and
// the connection may still be on its way (as a flood's are while the listener's queue is full).
int connect_loopback(int port, bool ipv6, bool wait = true);

// A blocking loopback TCP client with a receive time-out.
class Client {
public:
    explicit Client(int port, bool ipv6 = false, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    Client(Client &&o) noexcept : m_fd(std::exchange(o.m_fd, -1)), m_closed(o.m_closed) {}

    bool ok() const { return m_fd >= 0; }
    bool send(const QByteArray &bytes);
    // Reads until the peer closes or the time-out; everything received.
    QByteArray read_all();
    // The peer closed the connection (a read ended without a time-out).
    bool closed_by_peer() const { return m_closed; }
    // Reads exactly n bytes (fewer on close or time-out).
    QByteArray read(int n);
    void close();

private:
    int m_fd = -1;
    bool m_closed = false;
};

// Relays one loopback connection at a time to `target` and keeps the request line each client
// sent (the first line of its head).
class RecordingRelay {
public:
    explicit RecordingRelay(int target);
    ~RecordingRelay();
    int port() const { return m_port; }
    QStringList request_lines() const;

private:
    void run();
    int m_target, m_port = 0, m_listen = -1;
    int m_wake[2] = {-1, -1};
    mutable QMutex m_mutex;
    QStringList m_lines;
    std::thread m_thread;
};

// Collects the (artist, title) pairs of NowPlaying::changed on the GUI thread.
class Changes : public QObject {
    Q_OBJECT
public:
    QList<std::pair<QString, QString>> seen;
    bool wait_for(int count, int ms = 10000);
public slots:
    void take(const QString &artist, const QString &title) { seen.append({artist, title}); }
};

} // namespace velmora::test
