#pragma once
// A search window over a real library, a real settings file and a real now-playing receiver.
//
// The library's songs come from a VirtualDJ reader that hands over the rig's tracks (their
// files exist, empty, in the rig's folder), so they go through the library's own rebuild. The
// receiver is fed by a real broadcast on the loopback address (an Ogg stream with a Vorbis
// comment header), as Traktor would send it.
#include "core/settings.h"
#include "fake_program.h"
#include "popup_parts.h"
#include "screen/finder.h"
#include "library/library.h"
#include "search/nowplaying.h"
#include "ui/searchpopup.h"
#include "ui/services.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <ogg/ogg.h>

#include <cstdio>
#include <memory>
#include <vector>

using velmora::test::parts;

namespace velmora::uitest {

using test::Parts;
using test::parts;

// A song of the rig's library: its file is "<artist> - <title>.<ext>" in the rig's music folder.
struct Song {
    QString artist, title;
    double bpm = 0;
    QString key;
    int plays = 0;
    int kbps = 320; // lossy files only; lossless files (FLAC, WAV, AIFF, ALAC) have no bit rate
    QString ext = QStringLiteral("mp3");
};

// A Traktor-like broadcast source: one stream connection, songs announced as Vorbis comments.
class Broadcast {
public:
    explicit Broadcast(int port) {
        sock.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (!sock.waitForConnected(3000))
            return;
        sock.write("SOURCE /stream HTTP/1.0\r\nContent-Type: application/ogg\r\n\r\n");
        sock.flush();
        ok = true;
    }
    // Sends a new logical stream whose comment header names the song.
    void announce(const QString &artist, const QString &title) {
        ogg_stream_state os;
        ogg_stream_init(&os, ++serial);
        QByteArray ident("\x01vorbis", 7);
        ident.append(QByteArray(23, '\0'));
        QByteArray comment("\x03vorbis", 7);
        const QByteArray vendor = "rig";
        auto le32 = [](QByteArray &b, quint32 v) {
            for (int i = 0; i < 4; ++i)
                b.append(char((v >> (8 * i)) & 0xff));
        };
        le32(comment, quint32(vendor.size()));
        comment.append(vendor);
        const QByteArray a = "ARTIST=" + artist.toUtf8(), t = "TITLE=" + title.toUtf8();
        le32(comment, 2);
        le32(comment, quint32(a.size()));
        comment.append(a);
        le32(comment, quint32(t.size()));
        comment.append(t);
        comment.append(char(1));
        QByteArray out;
        int no = 0;
        for (QByteArray *pk : {&ident, &comment}) {
            ogg_packet p{};
            p.packet = reinterpret_cast<unsigned char *>(pk->data());
            p.bytes = pk->size();
            p.b_o_s = no == 0;
            p.packetno = no++;
            ogg_stream_packetin(&os, &p);
            ogg_page page;
            while (ogg_stream_flush(&os, &page)) {
                out.append(reinterpret_cast<const char *>(page.header), page.header_len);
                out.append(reinterpret_cast<const char *>(page.body), page.body_len);
            }
        }
        ogg_stream_clear(&os);
        sock.write(out);
        sock.flush();
    }
    QTcpSocket sock;
    bool ok = false;
    int serial = 0;
};

inline int free_port() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class WindowRig {
public:
    WindowRig() : settings(dir.filePath(QStringLiteral("settings.json"))) {
        library.settings = &settings;
        reader = std::make_shared<test::FakeProgram>(library::Program::VirtualDj);
        reader->places = {dir.filePath(QStringLiteral("vdj"))};
        QDir().mkpath(dir.filePath(QStringLiteral("music")));
        library.set_reader(library::Program::VirtualDj, reader);
    }
    ~WindowRig() {
        popup.reset();
        if (np)
            np->stop();
    }

    // Makes the songs the library's own (empty files created, published through the library's
    // own rebuild); returns the tracks as the library published them, in the given order.
    std::vector<library::TrackPtr> songs(const std::vector<Song> &list) {
        library::TrackMap map;
        QStringList paths;
        for (const Song &s : list) {
            const QString path = dir.filePath(QStringLiteral("music/") + s.artist + QStringLiteral(" - ") + s.title +
                                              QLatin1Char('.') + s.ext);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.close();
            auto t = std::make_shared<library::Track>(path);
            t->artist = s.artist;
            t->title = s.title;
            t->bpm = s.bpm;
            t->key = s.key;
            t->playcount = s.plays;
            t->bitrate = library::LOSSLESS().contains(QLatin1Char('.') + s.ext) ? 0 : s.kbps;
            t->size = 8'400'000;
            map.insert_or_assign(library::path_key(path), library::SongEntry(*t));
            paths << path;
        }
        reader->triple.tracks = map;
        reader->current = library::Stamp{{reader->places[0], double(++generation), 0}};
        library.reload(library::Program::VirtualDj);
        library.rebuild();
        std::vector<library::TrackPtr> out;
        for (const QString &p : paths)
            out.push_back(library.by_path(p));
        return out;
    }

    // songs() for a large library, saying on standard error how long the library took to build.
    void songs_timed(const std::vector<Song> &list) {
        QElapsedTimer t;
        t.start();
        songs(list);
        std::fprintf(stderr, "library of %zu songs built in %.1f s\n", library.snapshot()->tracks.size(),
                     double(t.elapsed()) / 1000.0);
    }

    ui::SearchPopup &window(ui::TelegramLink *telegram = nullptr) {
        if (!popup)
            popup = std::make_unique<ui::SearchPopup>(&library, nullptr, &settings, telegram);
        return *popup;
    }

    // A receiver listening on a free loopback port, assigned to the window.
    search::nowplaying::NowPlaying &receiver() {
        if (!np) {
            np = std::make_unique<search::nowplaying::NowPlaying>(free_port());
            np->set_clock([this] { return clock; });
            np->start();
            window().set_now_playing(np.get());
        }
        return *np;
    }
    // Opens a broadcast stream and waits until the receiver counts it connected.
    Broadcast &broadcast() {
        receiver();
        if (!bc) {
            for (int i = 0; i < 50 && !(bc && bc->ok); ++i) {
                bc = std::make_unique<Broadcast>(np->port());
                if (!bc->ok)
                    QTest::qWait(20);
            }
            (void)QTest::qWaitFor([&] { return np->connected(); }, 3000);
        }
        return *bc;
    }
    void announce(const QString &artist, const QString &title) {
        broadcast().announce(artist, title);
        (void)QTest::qWaitFor([&] { return np->title() == title && np->artist() == artist; }, 3000);
    }
    void disconnect_broadcast() {
        if (bc) {
            bc->sock.disconnectFromHost();
            bc.reset();
        }
        (void)QTest::qWaitFor([&] { return !np->connected(); }, 3000);
    }

    QTemporaryDir dir;
    core::settings::Settings settings;
    library::Library library;
    std::shared_ptr<test::FakeProgram> reader;
    int generation = 0;
    std::unique_ptr<ui::SearchPopup> popup;
    std::unique_ptr<search::nowplaying::NowPlaying> np;
    std::unique_ptr<Broadcast> bc;
    double clock = 1000.0;
};

} // namespace velmora::uitest
