/*
 * Gives each test a Library whose inputs are all under the test's control. A test first prepares
 * those inputs: rows through insert_rows, a collection through write_nml, tracks in the triples of
 * the fakes. It then has the library reload or rebuild, and reads the outcome from the snapshot
 * through tracks and track. The helpers only change files, the cache or the fakes, so nothing
 * shows in the snapshot until the library is told to look again.
 */
#pragma once
// A library in a private home with fake readers of the other DJ programs, a Traktor collection
// written on demand, and helpers to fill the tag cache directly.
#include "library/collections.h"
#include "library/internal.h"
#include "library/library.h"
#include "library/places.h"
#include "fake_program.h"
#include "qt_print.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmora::library::testing {

using test::FakeProgram;

// A program's track as its reader gives it.
inline TrackPtr program_track(const QString &path, const QString &title, int playcount = 0,
                              std::function<void(Track &)> more = {}) {
    auto t = std::make_shared<Track>(path);
    t->title = title;
    t->playcount = playcount;
    // Calling an empty std::function throws, so the default is skipped. It runs last, so it can
    // override the title and play count set above.
    if (more)
        more(*t);
    return t;
}

// The map is keyed by path_key, not by the path itself, and a second track with the same key
// replaces the first.
inline void put_track(TrackMap &m, const TrackPtr &t) { m.insert_or_assign(path_key(t->path), SongEntry(*t)); }

// Tests fill this by position, so the order of the fields matters: {path, "Song", "Singer", "", 0,
// "", 320} sets the bitrate to 320.
struct CacheRow {
    QString path, title, artist, album;
    double bpm = 0;
    QString key;
    int bitrate = 0;
    qint64 size = 0;
    // Holds 0 unless told otherwise; an empty optional stores NULL.
    std::optional<double> added = 0.0;
    double mtime = 0;
};

// A row that clashes with a stored one replaces it whole, so columns not named here, such as
// reader, fall back to their defaults. The songs need not exist on disk.
inline void insert_rows(const QString &db_file, const std::vector<CacheRow> &rows) {
    auto db = detail::open_cache(db_file);
    Transaction tx(*db);
    Statement ins(db->handle(), "INSERT OR REPLACE INTO files (path, mtime, size, title, artist, album, bpm, key, "
                                "bitrate, added) VALUES (?,?,?,?,?,?,?,?,?,?)");
    for (const CacheRow &r : rows) {
        // The numbers follow the column list of the statement, not the fields of CacheRow: mtime
        // is the last field but is bound second.
        ins.bind(1, r.path).bind(2, r.mtime).bind(3, r.size).bind(4, r.title).bind(5, r.artist).bind(6, r.album);
        ins.bind(7, r.bpm).bind(8, r.key).bind(9, r.bitrate);
        // One statement serves all rows, and a reset in SQLite leaves old values bound, so NULL is
        // bound outright rather than left to the row before.
        if (r.added)
            ins.bind(10, *r.added);
        else
            ins.bind_null(10);
        ins.run();
    }
    tx.commit();
}

// The order is the database's, with capitals before small letters: "Sets/b.mp3" comes before
// "a.mp3". Expected lists must be written that way.
inline QStringList cached_paths(const QString &db_file) {
    auto db = detail::open_cache(db_file);
    Statement q(db->handle(), "SELECT path FROM files ORDER BY path");
    QStringList out;
    while (q.step())
        out << q.text(0);
    return out;
}

// Makes missing parent folders and overwrites an existing file. A failed ASSERT leaves only this
// helper, and the calling test goes on.
inline void touch_file(const QString &path, const QByteArray &content = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

inline void set_mtime(const QString &path, double seconds) {
    timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_t(seconds);
    // The fraction becomes nanoseconds: 1.5 gives 1 second and 500000000 ns.
    ts[0].tv_nsec = ts[1].tv_nsec = long((seconds - double(time_t(seconds))) * 1e9);
    // Without the no-follow flag, a symbolic link passes the time on to its target.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, 0), 0);
}

// Runs fn on a thread whose file access is that of an ordinary user, so a folder without
// permission cannot be listed even when the tests run as root. Threads started by fn inherit it.
inline void as_ordinary_user(const std::function<void()> &fn) {
    // Without root there is nothing to give up, so fn runs on the calling thread.
    if (::geteuid() != 0) {
        fn();
        return;
    }
    // The file system ids belong to a single thread on Linux, so the change ends with this thread
    // and the rest of the tests stay root.
    std::thread t([&] {
        ::setfsgid(65534);
        ::setfsuid(65534);
        fn();
    });
    // Waiting here lets fn capture the caller's locals by reference.
    t.join();
}

// One Traktor entry: its file (a path on the start-up disk) and a few fields.
struct NmlEntry {
    QString path;
    QString title, artist;
    int playcount = 0;
    int bitrate = 0; // kbit/s
    double bpm = 0;
    // Negative leaves the key out of the entry; 0 is written as a key.
    int key_index = -1;
    QString genre;
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Acts on state outside the fixture, so it is called before and after each test to keep
        // one test's collection from reaching the next.
        forget_last_collection();
        music = QDir::homePath() + QStringLiteral("/Music");
        QDir().mkpath(music);
        volumes = home.path() + QStringLiteral("/volumes");
        QDir().mkpath(volumes);
        // The entries written below name their volume "Macintosh HD" and carry full paths, so this
        // link to the root makes them lead to the real files.
        QFile::link(QStringLiteral("/"), volumes + QStringLiteral("/Macintosh HD"));
        set_volume_bases({volumes});
        lib = std::make_unique<Library>([this] { ++changes; });
        rb = std::make_shared<FakeProgram>(Program::Rekordbox);
        se = std::make_shared<FakeProgram>(Program::Serato);
        vd = std::make_shared<FakeProgram>(Program::VirtualDj);
        // The fixture keeps its own pointers to the fakes, so a test can change what they give
        // after the library has them.
        lib->set_reader(Program::Rekordbox, rb);
        lib->set_reader(Program::Serato, se);
        lib->set_reader(Program::VirtualDj, vd);
        // The providers read the members at every call, so a test may change roots or gdrive later
        // and the next call sees it.
        lib->roots_provider = [this] { return roots; };
        lib->gdrive_provider = [this] { return gdrive; };
        roots = {music};
    }
    void TearDown() override {
        // The library goes first, because its callbacks use this fixture and the volume bases are
        // put back right after.
        lib.reset();
        set_volume_bases({});
        forget_last_collection();
    }

    // Writes Traktor's collection.nml (Documents/Native Instruments/Traktor 4.4.2).
    QString write_nml(const std::vector<NmlEntry> &entries, const QByteArray &playlists = {}) {
        // The playlists go in as raw XML, as playlist_node makes it; the texts of the entries are
        // escaped here.
        QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<NML VERSION=\"19\"><COLLECTION>";
        for (const NmlEntry &e : entries) {
            const QFileInfo fi(e.path);
            QString dir = fi.path();
            // For "/Music/a.mp3" the folder becomes "/:Music", and the attribute below closes it
            // to "/:Music/:".
            dir.replace(u'/', QStringLiteral("/:"));
            auto esc = [](const QString &s) { return s.toHtmlEscaped().toUtf8(); };
            xml += "<ENTRY TITLE=\"" + esc(e.title) + "\" ARTIST=\"" + esc(e.artist) + "\"><LOCATION DIR=\"" +
                   esc(dir) + "/:\" FILE=\"" + esc(fi.fileName()) + "\" VOLUME=\"Macintosh HD\"></LOCATION>";
            // The file holds bits per second: 320 is written as 320000.
            xml += "<INFO PLAYCOUNT=\"" + QByteArray::number(e.playcount) + "\" BITRATE=\"" +
                   QByteArray::number(e.bitrate * 1000) + "\" GENRE=\"" + esc(e.genre) + "\"></INFO>";
            // Written with six significant digits, so 128.1234 arrives as 128.123.
            xml += "<TEMPO BPM=\"" + QByteArray::number(e.bpm) + "\"></TEMPO>";
            if (e.key_index >= 0)
                xml += "<MUSICAL_KEY VALUE=\"" + QByteArray::number(e.key_index) + "\"></MUSICAL_KEY>";
            xml += "</ENTRY>\n";
        }
        xml += "</COLLECTION><PLAYLISTS>" + playlists + "</PLAYLISTS></NML>\n";
        return write_nml_bytes(xml);
    }
    QString write_nml_bytes(const QByteArray &xml) {
        const QString dir = documents_dir() + QStringLiteral("/Native Instruments/Traktor 4.4.2");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/collection.nml");
        QFile f(path);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
        // Closed before the time is set; a later flush would replace it with the current time.
        f.close();
        // A new modification time for every write, as Traktor's saves have.
        static double stamp = 1.7e9;
        // Static, so it runs on through all tests of the process: 1700000010, then 1700000020.
        // Even a rewrite of equal length gets a new time.
        stamp += 10;
        set_mtime(path, stamp);
        return path;
    }
    // A path "/Music/a.mp3" gets the key "Macintosh HD/:Music/:a.mp3". Order and repeats of the
    // paths are kept.
    static QByteArray playlist_node(const QString &name, const QStringList &paths) {
        QByteArray x = "<NODE TYPE=\"PLAYLIST\" NAME=\"" + name.toHtmlEscaped().toUtf8() + "\"><PLAYLIST>";
        for (QString p : paths) {
            p.replace(u'/', QStringLiteral("/:"));
            x += "<ENTRY><PRIMARYKEY KEY=\"Macintosh HD" + p.toHtmlEscaped().toUtf8() + "\"></PRIMARYKEY></ENTRY>";
        }
        return x + "</PLAYLIST></NODE>";
    }
    std::vector<TrackPtr> tracks() const { return lib->snapshot()->tracks; }
    // Compares the exact path, with no folding of case or Unicode form, unlike by_path. Null when
    // the song is not listed.
    TrackPtr track(const QString &path) const {
        for (const TrackPtr &t : lib->snapshot()->tracks)
            if (t->path == path)
                return t;
        return nullptr;
    }

    // The tracks a library made now gives from the same tag cache and Traktor collection: every
    // one made afresh.
    std::vector<TrackPtr> from_scratch() const {
        // The fakes are not set on this library, so tracks that only they supply are missing from
        // its result.
        Library other;
        other.reload_nml();
        other.rebuild();
        return other.snapshot()->tracks;
    }
    // Field by field, in order.
    static void expect_same_tracks(const std::vector<TrackPtr> &got, const std::vector<TrackPtr> &want) {
        // Stops here on different sizes, since the loop indexes both lists by the size of the
        // first.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(*got[i] == *want[i])
                << got[i]->path.toStdString() << " / " << want[i]->path.toStdString() << ": "
                << got[i]->display.toStdString() << " / " << want[i]->display.toStdString();
    }

    // Declared first and so destroyed last: the folder outlasts the library that works in it.
    velmora::test::TempHome home;
    QString music, volumes;
    QStringList roots, gdrive;
    std::atomic<int> changes{0};
    std::unique_ptr<Library> lib;
    std::shared_ptr<FakeProgram> rb;
    std::shared_ptr<FakeProgram> se;
    std::shared_ptr<FakeProgram> vd;
};

} // namespace velmora::library::testing
