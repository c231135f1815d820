#pragma once
// The song on air: received from the DJ program's Ogg Vorbis broadcast on the loopback addresses
// (an Icecast-like HTTP/1.0 receiver), or handed in from a live session file.
#include "search/vorbiscomment.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::search::nowplaying {

inline constexpr int DEFAULT_PORT = 28551;

// Replies sent on the wire, byte for byte.
inline constexpr char ADMIN_REPLY[] = "HTTP/1.0 200 OK\r\n\r\n<iceresponse><return>1</return></iceresponse>";
inline constexpr char STREAM_REPLY[] = "HTTP/1.0 200 OK\r\n\r\n";

class NowPlaying : public QObject {
    Q_OBJECT
public:
    // A song announced again within this many seconds of when it was last shown is the crossfader
    // going back during a transition, not a new song.
    static constexpr double STEP_BACK_WINDOW = 600.0;
    // Connections handled at once. When all are taken, a new one is served in place of one that
    // is not yet a stream: first a connection that has sent nothing, then a head still coming in,
    // then a stream that has sent its head but no data yet, the one quiet longest within each.
    // A connection that has sent a stream's head and data is never dropped for a newcomer: when
    // every place is such a stream, the newcomer is closed at once.
    static constexpr int MAX_CONNECTIONS = 16;
    static constexpr int HEAD_LIMIT = 65536;
    static constexpr int HEAD_CHUNK = 4096;
    static constexpr int STREAM_CHUNK = 65536;

    // port: the setting's value; anything that is not a port number gives DEFAULT_PORT.
    explicit NowPlaying(const QVariant &port = DEFAULT_PORT, QObject *parent = nullptr);
    ~NowPlaying() override;

    int port() const { return m_port; }

    // Starts listening on 127.0.0.1 and ::1; nothing when already running.
    void start();
    // Stops listening; open connections end at their next pass. Song fields are kept.
    void stop();
    bool running() const { return m_running.load(); }

    // The song on air from a live session file (GUI thread).
    void set_from_file(const QString &path, const QString &artist, const QString &title);

    QString artist() const { return locked(m_artist); }
    QString title() const { return locked(m_title); }
    QString path() const { return locked(m_path); }
    // Monotonic seconds (see clock()) when the song on air last changed; 0 before the first song.
    double since() const { return locked(m_since); }
    // True while at least one stream connection is being received.
    bool connected() const;

    // Monotonic seconds; the steady clock unless replaced (tests drive time through it).
    double clock() const;
    void set_clock(std::function<double()> clock);
    // Time-out of every receive and send on a connection (60 s).
    void set_io_timeout(std::chrono::milliseconds timeout) { m_io_timeout_ms.store(int(timeout.count())); }
    // Time a connection has, in total, to send its whole request head (5 s).
    void set_head_timeout(std::chrono::milliseconds timeout) { m_head_timeout_ms.store(int(timeout.count())); }
    // Pause between tries when a loopback address cannot be listened on yet (3 s).
    void set_retry_interval(std::chrono::milliseconds interval) { m_retry_ms.store(int(interval.count())); }

signals:
    void changed(const QString &artist, const QString &title);

private:
    struct Listener;

    // A song field as one whole value, never half-written.
    template <typename T> T locked(const T &field) const {
        std::lock_guard lock(m_mutex);
        return field;
    }

    void listen(Listener *l);
    void accept_loop(Listener *l, int fd);
    void handle(int fd, qint64 id);
    void take_comments(const Comments &c);
    bool is_step_back(const QString &artist, const QString &title) const; // caller holds m_mutex
    bool wait_wake(Listener *l, int ms);

    int m_port;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_io_timeout_ms{60000};
    std::atomic<int> m_head_timeout_ms{5000};
    std::atomic<int> m_retry_ms{3000};

    // Song fields, the stream connections counted in `connected` and the clock.
    mutable std::mutex m_mutex;
    QString m_artist, m_title, m_path;
    double m_since = 0.0;
    std::map<std::pair<QString, QString>, double> m_shown;
    std::set<qint64> m_streams;
    std::function<double()> m_clock;

    // Listener threads of the current start.
    std::vector<std::unique_ptr<Listener>> m_listeners;

    // How far a connection has come, in the order connections are dropped to make room.
    enum class Stage { Idle, Head, StreamHead, Stream };
    // Open connections: the socket, its stage, the steady time it last sent bytes (its start
    // until then), and whether it was dropped to make room.
    struct Connection {
        int fd = -1;
        Stage stage = Stage::Idle;
        double last_bytes = 0.0;
        bool dropped = false;
    };
    void advance(qint64 id, Stage stage);
    std::mutex m_conn_mutex;
    std::map<qint64, Connection> m_conns;
    qint64 m_next_conn = 0;

    // Runs the connections; the destructor ends them and waits for every one.
    QThreadPool m_pool;
};

} // namespace velmora::search::nowplaying
