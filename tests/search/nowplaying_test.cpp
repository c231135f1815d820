// The now-playing receiver on the loopback addresses, driven by a plain socket client.
#include "ogg_fixture.h"
#include "search/nowplaying.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using velmora::search::nowplaying::ADMIN_REPLY;
using velmora::search::nowplaying::NowPlaying;
using velmora::search::nowplaying::STREAM_REPLY;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

const QByteArray SOURCE_HEAD = "SOURCE /stream.ogg HTTP/1.0\r\nContent-Type: application/ogg\r\n\r\n";

int thread_count() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

struct Receiver {
    Receiver() {
        np = std::make_unique<NowPlaying>(port);
        np->set_clock([this] { return now.load(); });
        QObject::connect(np.get(), &NowPlaying::changed, &changes, &Changes::take);
    }
    // Starts and waits until both loopback addresses listen.
    void start() {
        np->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Client(port).ok() && Client(port, true).ok(); }, 5000));
    }
    // A connection that sent its head and got the stream reply.
    std::unique_ptr<Client> stream(const QByteArray &first = {}) {
        auto c = std::make_unique<Client>(port);
        EXPECT_TRUE(c->send(SOURCE_HEAD + first));
        EXPECT_EQ(c->read(19), QByteArray(STREAM_REPLY));
        return c;
    }

    LogCapture log{"velmora.nowplaying"};
    int port = free_port();
    std::atomic<double> now{1000.0};
    Changes changes;
    std::unique_ptr<NowPlaying> np;
};

using Pair = std::pair<QString, QString>;

TEST(NowPlayingWire, RepliesByteForByte) {
    Receiver r;
    r.start();
    const struct {
        QByteArray request;
        QByteArray reply;
    } cases[] = {
        {"GET /admin/metadata?mode=updinfo&mount=/s&song=Artist%20-%20Song HTTP/1.0\r\n\r\n", ADMIN_REPLY},
        {"POST /x/admin/ HTTP/1.1\r\nHost: a\r\n\r\n", ADMIN_REPLY},
        // Only the request line counts: "/admin/" further down the head is stream.
        {"SOURCE /s HTTP/1.0\r\nX-Note: /admin/\r\n\r\n", STREAM_REPLY},
        {"PUT /stream.ogg HTTP/1.1\r\n\r\n", STREAM_REPLY},
        {"anything\r\n\r\n", STREAM_REPLY},
    };
    EXPECT_EQ(QByteArray(ADMIN_REPLY).size(), 64);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        for (bool v6 : {false, true}) {
            Client cl(r.port, v6, 2s);
            ASSERT_TRUE(cl.ok());
            ASSERT_TRUE(cl.send(c.request));
            if (c.reply == QByteArray(ADMIN_REPLY)) {
                EXPECT_EQ(cl.read_all(), c.reply); // and closed by the receiver
            } else {
                EXPECT_EQ(cl.read(19), c.reply);
                ASSERT_TRUE(QTest::qWaitFor([&] { return r.np->connected(); }, 2000));
                cl.close();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !r.np->connected(); }, 2000));
            }
        }
    }
    // Nothing of an admin request's query reaches the song.
    EXPECT_TRUE(r.changes.seen.isEmpty());
    EXPECT_TRUE(r.np->title().isEmpty());
    EXPECT_TRUE(r.log.has_line("now playing: Traktor disconnected"));
}

TEST(NowPlayingWire, ConnectedFollowsOpenStreams) {
    Receiver r;
    r.start();
    EXPECT_FALSE(r.np->connected());
    auto first = r.stream();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.np->connected(); }, 2000));
    auto second = r.stream();

    // An admin request, a stray connection that closes before its head, and the end of one of two
    // streams leave the broadcast on.
    {
        Client admin(r.port);
        admin.send("GET /admin/metadata HTTP/1.0\r\n\r\n");
        EXPECT_EQ(admin.read_all(), QByteArray(ADMIN_REPLY));
        Client stray(r.port);
        stray.send("GET / HT");
    }
    second.reset();
    QTest::qWait(300);
    EXPECT_TRUE(r.np->connected());

    first.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !r.np->connected(); }, 2000));
}

TEST(NowPlayingSongs, DecisionsInStreamOrder) {
    Receiver r;
    r.start();
    // The first song arrives in the same packet as the head and is read before any further receive.
    auto c = r.stream(song_stream(1, "Avicii", "Levels"));
    ASSERT_TRUE(r.changes.wait_for(1));
    EXPECT_EQ(r.changes.seen.last(), Pair("Avicii", "Levels"));
    EXPECT_EQ(r.np->artist(), "Avicii");
    EXPECT_EQ(r.np->title(), "Levels");
    EXPECT_EQ(r.np->since(), 1000.0);
    EXPECT_TRUE(r.np->path().isEmpty());

    // The same song again, a header without title and one with an empty title change nothing;
    // two new songs in one receive are both shown, in order. Values are taken as they are.
    c->send(song_stream(2, "Avicii", "Levels") + song_stream(3, "Only Artist", QString()) +
            song_stream(4, "x", QString("")) + song_stream(5, "עומר אדם", " שני משוגעים ") +
            song_stream(6, "Daft Punk", "One More Time"));
    ASSERT_TRUE(r.changes.wait_for(3));
    EXPECT_EQ(r.changes.seen,
              (QList<Pair>{{"Avicii", "Levels"}, {"עומר אדם", " שני משוגעים "}, {"Daft Punk", "One More Time"}}));
    EXPECT_TRUE(r.log.wait_for_line("now playing: stream info {ARTIST=Only Artist}"));
    EXPECT_TRUE(r.log.has_line("now playing: Daft Punk - One More Time"));
}

TEST(NowPlayingSongs, StepBackWithinTenMinutesIsIgnored) {
    Receiver r;
    r.start();
    auto c = r.stream();
    const struct {
        double at;
        const char *title;
        bool shown;
    } steps[] = {
        {1000, "A", true},  {1200, "B", true}, {1300, "A", false}, // the crossfader went back during the mix
        {1599, "A", false},                                        // 599 s after A was shown
        {1600, "A", true},                                         // 600 s after A was shown: the line moves on
        {1700, "B", false},                                        // B was shown 500 s ago
        {1800, "B", true}, // 600 s after B was shown; the ignored try did not restart its time
    };
    int serial = 1;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.at);
        r.now = s.at;
        const qsizetype changes = r.changes.seen.size();
        const qsizetype ignored = r.log.lines().count(QString("now playing: ignored step back to DJ - ") + s.title);
        c->send(song_stream(serial++, "DJ", s.title));
        if (s.shown) {
            ASSERT_TRUE(r.changes.wait_for(int(changes) + 1));
            EXPECT_EQ(r.changes.seen.last(), Pair("DJ", s.title));
            EXPECT_EQ(r.np->since(), s.at);
        } else {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return r.log.lines().count(QString("now playing: ignored step back to DJ - ") + s.title) > ignored;
                },
                5000));
            EXPECT_EQ(r.changes.seen.size(), changes);
        }
    }
    EXPECT_EQ(r.np->title(), "B");
}

TEST(NowPlayingSongs, HeaderSplitAcrossReceivesGivesOneChange) {
    Receiver r;
    r.start();
    auto c = r.stream();
    const QByteArray song = song_stream(1, "Split", "In Two");
    const qsizetype cut = song.indexOf("TITLE=") + 3;
    c->send(song.left(cut));
    QTest::qWait(300);
    EXPECT_TRUE(r.changes.seen.isEmpty());
    c->send(song.mid(cut));
    ASSERT_TRUE(r.changes.wait_for(1));
    QTest::qWait(200);
    EXPECT_EQ(r.changes.seen, (QList<Pair>{{"Split", "In Two"}}));
}

TEST(NowPlayingSongs, OverlongHeadStartsAnEmptyStream) {
    Receiver r;
    r.start();
    Client c(r.port);
    // 70 000 bytes without a blank line: the head takes what arrived by its 64 KiB limit, and a
    // song hidden in it is not read; the stream starts after it.
    QByteArray head = "SOURCE /s HTTP/1.0\r\nX-Pad: " + QByteArray(30000, 'x');
    head += song_stream(1, "in", "the head") + QByteArray(40000, 'y');
    ASSERT_TRUE(c.send(head));
    EXPECT_EQ(c.read(19), QByteArray(STREAM_REPLY));
    c.send(song_stream(2, "after", "the head"));
    ASSERT_TRUE(r.changes.wait_for(1));
    QTest::qWait(200);
    EXPECT_EQ(r.changes.seen, (QList<Pair>{{"after", "the head"}}));
}

TEST(NowPlayingSongs, FromSessionFile) {
    Receiver r;
    const struct {
        QString path, artist, title;
        bool changes;
        QString shown_title;
    } cases[] = {
        {"", "a", "t", false, ""},
        {"/m/Artist - Song.mp3", "", "", true, "Artist - Song"},
        {"/m/Artist - Song.mp3", "x", "y", false, "Artist - Song"}, // same path again
        {"/m/b/Other.tar.flac", "Someone", "", true, "Other.tar"},
        {"/m/.hidden", "", "", true, ".hidden"},
        {"/m/Named.wav", "Artist", " Given Title ", true, " Given Title "},
    };
    int expected = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        r.now = r.now + 1;
        r.np->set_from_file(c.path, c.artist, c.title);
        if (c.changes) {
            ++expected;
            ASSERT_EQ(r.changes.seen.size(), expected); // delivered at once, on this thread
            EXPECT_EQ(r.changes.seen.last(), Pair(c.artist, c.shown_title));
            EXPECT_EQ(r.np->path(), c.path);
            EXPECT_EQ(r.np->since(), r.now.load());
            EXPECT_TRUE(r.log.has_line("now playing (Serato session): " + c.path));
        }
        EXPECT_EQ(r.changes.seen.size(), expected);
        if (expected) {
            EXPECT_EQ(r.np->title(), c.shown_title);
        }
    }
    EXPECT_FALSE(r.np->connected());
}

TEST(NowPlayingLife, PortSetting) {
    const struct {
        QVariant value;
        int port;
        bool logged;
    } cases[] = {
        {28551, 28551, false}, {31000, 31000, false}, {"31001", 31001, false},   {" 31002 ", 31002, false},
        {"abc", 28551, true},  {"", 28551, true},     {QVariant(), 28551, true}, {70000, 28551, true},
        {0, 28551, true},      {"12.5", 28551, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        LogCapture log("velmora.nowplaying");
        NowPlaying np(c.value);
        EXPECT_EQ(np.port(), c.port);
        EXPECT_EQ(log.lines().size(), c.logged ? 1 : 0);
    }
}

TEST(NowPlayingLife, PortInUseIsRetriedUntilFree) {
    Receiver r;
    r.np->set_retry_interval(200ms);
    // Somebody else listens on the IPv4 address.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(r.port));
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);

    r.np->start();
    const QString warning =
        QString("now playing: cannot listen on 127.0.0.1:%1 yet (Address already in use), retrying").arg(r.port);
    ASSERT_TRUE(r.log.wait_for_line(warning));
    ASSERT_TRUE(r.log.wait_for_line(QString("now playing: listening on ::1:%1").arg(r.port)));
    QTest::qWait(700); // several tries, one warning
    EXPECT_EQ(r.log.lines().count(warning), 1);

    ::close(blocker);
    ASSERT_TRUE(r.log.wait_for_line(QString("now playing: listening on 127.0.0.1:%1").arg(r.port), 2000));
    auto c = r.stream(song_stream(1, "a", "b"));
    EXPECT_TRUE(r.changes.wait_for(1));
}

TEST(NowPlayingLife, StartStopStart) {
    Receiver r;
    r.start();
    r.np->start();
    QTest::qWait(100);
    EXPECT_EQ(r.log.lines().filter("now playing: listening on").size(), 2);
    {
        auto c = r.stream(song_stream(1, "kept", "song"));
        ASSERT_TRUE(r.changes.wait_for(1));
        r.np->stop();
        EXPECT_FALSE(r.np->connected());
        // Nothing listens any more; the open connection ends at its next data.
        EXPECT_FALSE(Client(r.port).ok());
        EXPECT_FALSE(Client(r.port, true).ok());
        c->send("more bytes");
        EXPECT_TRUE(c->read_all().isEmpty());
    }
    EXPECT_TRUE(r.log.wait_for_line("now playing: Traktor disconnected"));

    r.start();
    EXPECT_EQ(r.log.lines().filter("now playing: listening on").size(), 4);
    EXPECT_EQ(r.np->title(), "song");
    EXPECT_EQ(r.np->artist(), "kept");
}

TEST(NowPlayingLife, SilentConnectionTimesOut) {
    Receiver r;
    r.np->set_io_timeout(300ms);
    r.start();
    auto c = r.stream();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.np->connected(); }, 2000));
    ASSERT_TRUE(r.log.wait_for_line("now playing: connection closed (timed out)", 3000));
    // The start itself logs a disconnection: wait for the one that follows the time-out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList lines = r.log.lines();
            return lines.indexOf("now playing: connection closed (timed out)") <
                   lines.lastIndexOf("now playing: Traktor disconnected");
        },
        3000));
    EXPECT_FALSE(r.np->connected());
    EXPECT_TRUE(c->read_all().isEmpty()); // closed by the receiver

    // A half-sent head times out the same way.
    Client half(r.port);
    half.send("SOURCE /s HTTP/1.0\r\nHost");
    EXPECT_TRUE(half.read_all().isEmpty());
}

TEST(NowPlayingLife, AllSlotsTakenDropsTheConnectionIdleLongest) {
    Receiver r;
    // No half head ends by its own time-out here: a connection that closes was dropped for room,
    // and a newcomer without that room would wait a minute.
    r.np->set_head_timeout(60s);
    r.start();
    std::vector<std::unique_ptr<Client>> held;
    for (int k = 0; k < NowPlaying::MAX_CONNECTIONS; ++k) {
        held.push_back(std::make_unique<Client>(r.port, k % 2 == 1, 30s));
        ASSERT_TRUE(held.back()->send("SOURCE /s HTTP/1.0\r\n")); // half a head, held open
        // IPv4 and IPv6 are taken by threads of their own: the pause keeps the order the receiver
        // sees them in that of the connections even where the machine is busy with other work.
        QTest::qWait(100);
    }
    QTest::qWait(200);
    // A stream still gets through; the oldest half head made room for it.
    auto c = r.stream(song_stream(1, "room", "at once"));
    ASSERT_TRUE(r.changes.wait_for(1, 20000));
    EXPECT_TRUE(held.front()->read_all().isEmpty());
    EXPECT_TRUE(held.front()->closed_by_peer()) << "closed by the receiver, not timed out";

    // With the stream sending, the next newcomer pushes out a half head, never the stream.
    Client extra(r.port, false, 30s);
    ASSERT_TRUE(extra.send("SOURCE /t HTTP/1.0\r\n"));
    EXPECT_TRUE(held[1]->read_all().isEmpty());
    EXPECT_TRUE(held[1]->closed_by_peer());
    ASSERT_TRUE(c->send(song_stream(2, "stream", "kept")));
    ASSERT_TRUE(r.changes.wait_for(2, 20000));
    EXPECT_EQ(r.changes.seen.last(), Pair("stream", "kept"));
    EXPECT_TRUE(r.log.contains("now playing: every connection taken, dropped the one idle longest"));
    EXPECT_FALSE(r.log.contains("now playing: connection closed (timed out)"));
}

// Whether the receiver has closed the connection within `wait`.
bool ended(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(wait.count())) <= 0)
        return false;
    char b;
    return ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

TEST(NowPlayingLife, NewcomersPushOutIdleHeadsFirstAndNeverAStream) {
    Receiver r;
    r.np->set_head_timeout(60s);
    r.start();
    auto c = r.stream(song_stream(1, "on", "air"));
    ASSERT_TRUE(r.changes.wait_for(1));
    // The other places: older heads that have sent part of themselves, newer ones that sent
    // nothing.
    std::vector<int> partial, idle;
    for (int k = 0; k < NowPlaying::MAX_CONNECTIONS / 2 - 1; ++k) {
        partial.push_back(connect_loopback(r.port, false));
        ASSERT_EQ(::send(partial.back(), "SOURCE /s HTTP/1.0\r\n", 20, MSG_NOSIGNAL), 20);
    }
    QTest::qWait(200);
    for (int k = 0; k < NowPlaying::MAX_CONNECTIONS / 2; ++k)
        idle.push_back(connect_loopback(r.port, k % 2 == 1));
    QTest::qWait(200);

    // A newcomer takes the place of one idle head (the two listeners accept side by side, so
    // which one came first is theirs to tell).
    std::vector<int> flood = {connect_loopback(r.port, false)};
    const auto idle_ended = [&] {
        return int(std::count_if(idle.begin(), idle.end(), [](int fd) { return ended(fd, 0ms); }));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle_ended() > 0; }, 10000));
    EXPECT_EQ(idle_ended(), 1);
    for (const int fd : partial)
        EXPECT_FALSE(ended(fd, 0ms)) << "a head that sent bytes went before an idle one";

    // A flood of newcomers that never send a byte, then the stream goes on.
    for (int k = 0; k < 300; ++k) {
        flood.push_back(connect_loopback(r.port, k % 2 == 1, false));
        if (flood.size() > 40) {
            ::close(flood.front());
            flood.erase(flood.begin());
        }
    }
    ASSERT_TRUE(c->send(song_stream(2, "still", "on air")));
    ASSERT_TRUE(r.changes.wait_for(2, 3000)) << "the stream was pushed out";
    EXPECT_EQ(r.changes.seen.last(), Pair("still", "on air"));
    for (const int fd : partial)
        EXPECT_FALSE(ended(fd, 0ms)) << "a head that sent bytes went before an idle one";

    // Every place a stream that has sent data: a newcomer is turned away.
    for (const int fd : partial)
        ::close(fd);
    for (const int fd : idle)
        ::close(fd);
    for (const int fd : flood)
        ::close(fd);
    std::vector<std::unique_ptr<Client>> streams;
    for (int k = 1; k < NowPlaying::MAX_CONNECTIONS; ++k) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto s = std::make_unique<Client>(r.port);
                if (!s->send(SOURCE_HEAD + song_stream(10 + k, "s", QString::number(k))) ||
                    s->read(19) != QByteArray(STREAM_REPLY))
                    return false;
                streams.push_back(std::move(s));
                return true;
            },
            5000));
    }
    // (A head closed above may still hold its place for a moment: the newcomer then takes it.)
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int turned = connect_loopback(r.port, false);
            const bool refused =
                ended(turned, 1s) && r.log.contains("now playing: every connection is a stream, refused a new one");
            ::close(turned);
            return refused;
        },
        5000));
    ASSERT_TRUE(c->send(song_stream(3, "last", "one")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.changes.seen.contains(Pair("last", "one")); }, 3000));
}

TEST(NowPlayingLife, AHeadMustArriveWithinItsTimeHoweverItTrickles) {
    Receiver r;
    r.np->set_head_timeout(500ms);
    r.start();
    Client slow(r.port, false, 5s);
    std::atomic<bool> done{false};
    // One byte every 100 ms for half a minute: each receive is quick, the head never ends.
    const QByteArray head = "SOURCE /slow HTTP/1.0\r\nX-Pad: " + QByteArray(300, 'a');
    std::thread dribble([&] {
        for (const char ch : head) {
            if (done || !slow.send(QByteArray(1, ch)))
                return;
            std::this_thread::sleep_for(100ms);
        }
    });
    // Closed long before the head could have ended (after 33 s).
    const bool closed = r.log.wait_for_line("now playing: connection closed (timed out)", 20000);
    done = true;
    dribble.join();
    ASSERT_TRUE(closed) << "the time counts for the whole head, not for each receive";
    EXPECT_FALSE(r.np->connected());
}

TEST(NowPlayingLife, HostileConnectionsLeaveNothingBehind) {
    const int before = thread_count();
    {
        Receiver r;
        r.start();
        // 200 connections from 8 threads: garbage, half heads, heads sent byte by byte, and
        // streams of noise; each is held open a moment and then dropped.
        std::vector<std::thread> attackers;
        std::atomic<int> made{0};
        for (int t = 0; t < 8; ++t) {
            attackers.emplace_back([&, t] {
                for (int k = t; k < 200; k += 8) {
                    Client c(r.port, k % 5 == 0, 2s);
                    ++made;
                    switch (k % 4) {
                    case 0: { // garbage, no head terminator
                        QByteArray junk(3000, '\0');
                        for (int i = 0; i < junk.size(); ++i)
                            junk[i] = char((i * 7919 + k) & 0xff);
                        c.send(junk);
                        break;
                    }
                    case 1: // half a head
                        c.send("SOURCE /mount HTTP/1.0\r\nContent-Type: applic");
                        break;
                    case 2: // slow bytes
                        for (char ch : QByteArray("PUT /slow HTTP/1.1\r\n")) {
                            c.send(QByteArray(1, ch));
                            std::this_thread::sleep_for(5ms);
                        }
                        break;
                    case 3: // a stream of noise that looks like pages
                        c.send(SOURCE_HEAD + QByteArray("OggS\0\0\0\0\x03vorbis\xff\xff\xff\xff", 19).repeated(200));
                        break;
                    }
                    std::this_thread::sleep_for(20ms);
                }
            });
        }
        for (auto &t : attackers)
            t.join();
        EXPECT_EQ(made.load(), 200);

        // A real stream still gets its song through.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !r.np->connected(); }, 5000));
        std::unique_ptr<Client> c;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                c = std::make_unique<Client>(r.port);
                return c->send(SOURCE_HEAD + song_stream(1, "still", "here")) &&
                       c->read(19) == QByteArray(STREAM_REPLY);
            },
            5000));
        ASSERT_TRUE(r.changes.wait_for(1));
        EXPECT_EQ(r.changes.seen.last(), Pair("still", "here"));
        c.reset();
        r.np->stop();
    }
    // Every connection thread and both listeners have ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread_count() <= before; }, 5000)) << thread_count() << " > " << before;
}

TEST(NowPlayingLife, DestroyedWhileConnectionsAreOpen) {
    const int before = thread_count();
    auto c = std::make_unique<Client>(0);
    {
        Receiver r;
        r.start();
        c = r.stream(song_stream(1, "a", "b"));
        ASSERT_TRUE(r.changes.wait_for(1));
        Client half(r.port);
        half.send("SOURCE");
        QTest::qWait(100);
    } // the destructor ends the open connections and waits for their threads
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread_count() <= before; }, 2000)) << thread_count() << " > " << before;
    EXPECT_TRUE(c->read_all().isEmpty());
}

} // namespace
