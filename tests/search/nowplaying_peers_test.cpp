// The now-playing receiver against real Icecast source clients from Debian (ices2, ffmpeg),
// streaming a chained Ogg Vorbis playlist made here with sox, oggenc and vorbiscomment.
#include "ogg_fixture.h"
#include "search/nowplaying.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <iostream>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using velmora::search::nowplaying::NowPlaying;
using namespace velmora::test;

namespace {

using Pair = std::pair<QString, QString>;

const QList<Pair> SONGS = {
    {"Avicii", "Levels"},
    {"עומר אדם", "שני משוגעים"},
    {"Daft Punk", "One More Time"}, // carries a cover picture of about 100 KB
};

bool run(const QString &program, const QStringList &args, const QString &dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// A METADATA_BLOCK_PICTURE comment line: a FLAC picture block, base64, about 100 KB.
QByteArray picture_comment() {
    QByteArray image(75000, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 2654435761u) >> 13);
    QByteArray block;
    auto be32 = [&](quint32 v) {
        for (int k = 3; k >= 0; --k)
            block.append(char((v >> (8 * k)) & 0xff));
    };
    be32(3);
    be32(10);
    block += "image/jpeg";
    be32(0);
    for (int k = 0; k < 4; ++k)
        be32(0);
    be32(quint32(image.size()));
    block += image;
    return "METADATA_BLOCK_PICTURE=" + block.toBase64();
}

class Peers : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"sox", "oggenc", "vorbiscomment", "ices2", "ffmpeg"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";
        ASSERT_TRUE(dir.isValid());
        for (int k = 0; k < SONGS.size(); ++k) {
            const QString wav = QString("s%1.wav").arg(k);
            QString ogg = QString("s%1.ogg").arg(k);
            ASSERT_TRUE(run("sox",
                            {"-n", "-r", "22050", "-c", "1", "-b", "16", "-e", "signed-integer", wav, "synth", "1.2",
                             "sine", QString::number(300 + 200 * k)},
                            dir.path()));
            ASSERT_TRUE(run("oggenc",
                            {"-Q", "-q", "0", "--serial", QString::number(500 + k), "-a", SONGS[k].first, "-t",
                             SONGS[k].second, "-o", ogg, wav},
                            dir.path()));
            playlist << dir.filePath(ogg);
            if (k == 2) {
                // The last song of the chained file carries the picture. ices2 refuses to stream a
                // file whose headers fill that many pages ("corrupt timing information"), so its
                // playlist keeps the plain copy.
                ASSERT_TRUE(QFile::copy(dir.filePath(ogg), dir.filePath("pic.ogg")));
                QFile c(dir.filePath("comments.txt"));
                ASSERT_TRUE(c.open(QIODevice::WriteOnly));
                c.write("ARTIST=" + SONGS[k].first.toUtf8() + "\nTITLE=" + SONGS[k].second.toUtf8() + "\n" +
                        picture_comment() + "\n");
                c.close();
                ASSERT_TRUE(run("vorbiscomment", {"-w", "-R", "-c", "comments.txt", "pic.ogg"}, dir.path()));
                ASSERT_GT(QFileInfo(dir.filePath("pic.ogg")).size(), 100000);
                ogg = "pic.ogg";
            }
            QFile f(dir.filePath(ogg));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            chain += f.readAll();
        }
        QObject::connect(&np, &NowPlaying::changed, &changes, &Changes::take);
        np.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Client(np.port()).ok(); }, 5000));
    }

    // Runs a source client through the relay that records its request lines. With `input`, the
    // client reads the stream from its standard input, which stays open until every song arrived
    // (a client that closes while its reply is still unread resets the connection, and the reset
    // takes with it whatever the receiver had not read yet).
    void stream(const QString &program, const QStringList &args, const QByteArray &input = {}) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        ASSERT_TRUE(p.waitForStarted());
        if (!input.isEmpty())
            p.write(input);
        ASSERT_TRUE(changes.wait_for(int(SONGS.size()), 30000)) << p.readAll().toStdString();
        p.closeWriteChannel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000))
            << p.readAll().toStdString();
        QTest::qWait(200);
        EXPECT_EQ(changes.seen, SONGS);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !np.connected(); }, 5000));
        const QStringList lines = relay.request_lines();
        for (const QString &line : lines)
            std::cout << "[ request ] " << program.toStdString() << ": " << line.toStdString() << std::endl;
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().endsWith("/stream.ogg HTTP/1.0") || lines.last().endsWith("/stream.ogg HTTP/1.1"))
            << lines.last().toStdString();
    }

    QString ices_config(int port);

    QTemporaryDir dir;
    QStringList playlist;
    QByteArray chain;
    NowPlaying np{free_port()};
    RecordingRelay relay{np.port()};
    Changes changes;
};

// ices2's configuration for streaming the playlist once to `port`, without reconnecting.
QString Peers::ices_config(int port) {
    QFile list(dir.filePath("playlist.txt"));
    EXPECT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(playlist.join('\n').toUtf8() + "\n");
    list.close();
    const QString config = QString(R"(<?xml version="1.0"?>
<ices>
  <background>0</background>
  <logpath>%1</logpath>
  <logfile>ices.log</logfile>
  <loglevel>3</loglevel>
  <consolelog>1</consolelog>
  <stream>
    <metadata><name>test</name></metadata>
    <input>
      <module>playlist</module>
      <param name="type">basic</param>
      <param name="file">%1/playlist.txt</param>
      <param name="random">0</param>
      <param name="once">1</param>
    </input>
    <instance>
      <hostname>127.0.0.1</hostname>
      <port>%2</port>
      <password>hackme</password>
      <mount>/stream.ogg</mount>
      <reconnectattempts>0</reconnectattempts>
    </instance>
  </stream>
</ices>
)")
                               .arg(dir.path())
                               .arg(port);
    QFile xml(dir.filePath("ices.xml"));
    EXPECT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(config.toUtf8());
    xml.close();
    return xml.fileName();
}

TEST_F(Peers, Ices2Playlist) { stream("ices2", {ices_config(relay.port())}); }

TEST_F(Peers, AFloodOfIdleConnectionsNeverTakesTheStreamsPlace) {
    // Bursts of connections that never send a byte, many more than there are places, from
    // before the broadcast starts until it ends. ices2 does not reconnect: a stream pushed out
    // loses the songs after it.
    std::atomic<bool> done{false};
    std::atomic<int> made{0};
    std::thread flood([&] {
        std::deque<int> open;
        while (!done) {
            for (int k = 0; k < 20; ++k) {
                const int fd = connect_loopback(np.port(), k % 2 == 1, false);
                if (fd < 0)
                    continue;
                ++made;
                open.push_back(fd);
                if (open.size() > 400) {
                    ::close(open.front());
                    open.pop_front();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const int fd : open)
            ::close(fd);
    });
    QTest::qWait(300);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ices2", {ices_config(np.port())});
    ASSERT_TRUE(p.waitForStarted());
    const bool all = changes.wait_for(int(SONGS.size()), 30000);
    done = true;
    flood.join();
    p.kill();
    p.waitForFinished(5000);
    std::cout << "[ flood   ] " << made.load() << " idle connections while the playlist played" << std::endl;
    ASSERT_TRUE(all) << "songs announced: " << changes.seen.size() << "\n" << p.readAll().toStdString();
    EXPECT_EQ(changes.seen, SONGS);
    EXPECT_GT(made.load(), 10 * NowPlaying::MAX_CONNECTIONS);
}

TEST_F(Peers, FfmpegIcecast) {
    // The chained stream goes out byte for byte (ffmpeg's raw data path) through its Icecast client.
    stream("ffmpeg",
           {"-nostdin", "-v", "error", "-f", "data", "-i", "pipe:0", "-map", "0", "-c", "copy", "-f", "data",
            "-content_type", "application/ogg",
            QString("icecast://source:hackme@127.0.0.1:%1/stream.ogg").arg(relay.port())},
           chain);
}

TEST_F(Peers, FfmpegLegacyIcecast) {
    stream("ffmpeg",
           {"-nostdin", "-v", "error", "-f", "data", "-i", "pipe:0", "-map", "0", "-c", "copy", "-f", "data",
            "-legacy_icecast", "1", "-content_type", "application/ogg",
            QString("icecast://source:hackme@127.0.0.1:%1/stream.ogg").arg(relay.port())},
           chain);
}

TEST_F(Peers, SlowClientsCannotLockTheStreamOut) {
    // More slow clients than there are connection slots, each sending a byte now and then and
    // never finishing its head, all held open while the DJ program starts its broadcast.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Client(np.port(), true).ok(); }, 5000)) << "::1 listens too";
    // Without room made for it, the broadcast would wait for the slow heads' time-out, a minute.
    np.set_head_timeout(std::chrono::minutes(1));
    std::vector<int> slow;
    for (int k = 0; k < NowPlaying::MAX_CONNECTIONS + 4; ++k) {
        const int fd = connect_loopback(np.port(), k % 2 == 1);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, "S", 1, MSG_NOSIGNAL), 1);
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (const int fd : slow)
                ::send(fd, "O", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    QTest::qWait(300);

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer took;
    took.start();
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-f", "data", "-i", "pipe:0", "-map", "0", "-c", "copy", "-f", "data",
                       "-content_type", "application/ogg",
                       QString("icecast://source:hackme@127.0.0.1:%1/stream.ogg").arg(np.port())});
    ASSERT_TRUE(p.waitForStarted());
    p.write(chain);
    const bool announced = changes.wait_for(1, 30000);
    const qint64 ms = took.elapsed();
    done = true;
    trickle.join();
    for (const int fd : slow)
        ::close(fd);
    p.closeWriteChannel();
    p.kill();
    p.waitForFinished(5000);
    ASSERT_TRUE(announced) << "no song within 30 s: " << p.readAll().toStdString();
    std::cout << "[ timing  ] first song announced " << ms << " ms after the broadcast started" << std::endl;
    EXPECT_EQ(changes.seen.first(), SONGS.first());
}

} // namespace
