// The disk scan: which files are opened, what is kept and removed, one scan at a time, and the
// single-file updates.
#include "core/paths.h"
#include "library/scan.h"
#include "cache_log.h"
#include "library_fixture.h"
#include "log_capture.h"

#include <QSet>
#include <QtEndian>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace velmora::library;
using namespace velmora::library::testing;

namespace {

// A tag reader that counts what it opens and names each song after its file.
struct CountingReader {
    std::mutex lock;
    QStringList opened;
    TagMap operator()(const QString &path) {
        std::lock_guard g(lock);
        opened << path;
        TagMap m;
        m.title = QFileInfo(path).completeBaseName();
        m.bitrate = 320;
        return m;
    }
    QStringList take() {
        std::lock_guard g(lock);
        QStringList out = opened;
        out.sort();
        opened.clear();
        return out;
    }
};

class ScanTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        lib->tag_reader = [this](const QString &p) { return reader(p); };
    }
    void scan() {
        lib->rescan();
        lib->wait_for_scans();
    }
    struct Row {
        double mtime;
        qint64 size;
        QString title;
        std::optional<double> added;
    };
    Row row(const QString &path) {
        auto db = detail::open_cache(lib->db_path());
        Statement q(db->handle(), "SELECT mtime, size, title, added FROM files WHERE path = ?");
        q.bind(1, path);
        if (!q.step())
            return {-1, -1, "<none>", std::nullopt};
        return {q.real(0), q.integer(1), q.text(2), q.is_null(3) ? std::nullopt : std::optional(q.real(3))};
    }
    CountingReader reader;
};

// Whether the process holds a descriptor open on the folder (a drive with one cannot be unmounted).
bool holds_open(const QString &folder) {
    const QString want = QFileInfo(folder).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == want)
            return true;
    return false;
}

TEST(WalkAudio, WhatIsListedAndInWhichOrder) {
    velmora::test::TempHome home;
    const QString root = home.path() + "/root";
    for (const char *f : {"a.mp3", "b.MP3", "._c.mp3", "notes.txt", ".mp3", "sub1/d.flac", "sub2/e.wav",
                          "sub2/deeper/f.ogg", ".hidden/g.mp3", "node_modules/h.mp3", "X.app/i.mp3"})
        touch_file(root + "/" + f);
    ASSERT_TRUE(QFile::link(root + "/sub1", root + "/linked"));
    ASSERT_TRUE(QFile::link(root + "/a.mp3", root + "/alias.mp3"));

    QStringList got;
    WalkReport report;
    walk_audio(
        root,
        [&](const QString &p, const FileStatus &st) {
            got << p.mid(root.size() + 1);
            EXPECT_EQ(st.is_link, p.endsWith("alias.mp3"));
            EXPECT_FALSE(holds_open(QFileInfo(p).absolutePath())) << "its folder is closed before a song is handed on";
            return true;
        },
        &report);
    // A folder's files come before its sub-folders; sub-folders are taken last-listed first.
    QStringList top = got.mid(0, 3);
    top.sort();
    EXPECT_EQ(top, QStringList({"a.mp3", "alias.mp3", "b.MP3"}));
    QStringList rest = got.mid(3);
    rest.sort();
    EXPECT_EQ(rest, QStringList({"sub1/d.flac", "sub2/deeper/f.ogg", "sub2/e.wav"}));
    EXPECT_LT(got.indexOf("sub2/e.wav"), got.indexOf("sub2/deeper/f.ogg"));
    EXPECT_TRUE(report.unlisted.isEmpty());

    walk_audio(
        home.path() + "/missing", [](const QString &, const FileStatus &) { return true; }, &report);
    EXPECT_EQ(report.unlisted, QStringList{home.path() + "/missing"});
}

TEST_F(ScanTest, UnchangedFilesAreNotOpened) {
    const QString a = music + "/a.mp3", b = music + "/b.mp3", c = music + "/c.mp3", d = music + "/d.mp3";
    for (const QString &p : {a, b, c, d})
        touch_file(p, "1234");
    for (const QString &p : {a, b, c, d})
        set_mtime(p, 1.6e9 + 0.25);

    scan();
    EXPECT_EQ(reader.take(), QStringList({a, b, c, d}));
    EXPECT_EQ(lib->scan_count, 4);
    EXPECT_FALSE(lib->scanning);
    EXPECT_EQ(row(a).title, "a");
    EXPECT_EQ(row(a).size, 4);
    EXPECT_DOUBLE_EQ(row(a).mtime, 1.6e9 + 0.25);
    EXPECT_EQ(row(a).added, added_time(*file_status(a)));
    EXPECT_EQ(lib->snapshot()->tracks.size(), 4u);

    set_mtime(a, 1.6e9 + 0.75); // moved by 0.5 s: unchanged
    set_mtime(b, 1.6e9 + 1.25); // moved by exactly 1 s: read again
    touch_file(c, "123456");    // another size: read again
    set_mtime(c, 1.6e9 + 0.25);
    {
        auto db = detail::open_cache(lib->db_path());
        db->exec("UPDATE files SET added = NULL, title = 'kept' WHERE path LIKE '%/d.mp3'");
    }
    scan();
    EXPECT_EQ(reader.take(), QStringList({b, c}));
    EXPECT_DOUBLE_EQ(row(a).mtime, 1.6e9 + 0.25) << "an unchanged row is not rewritten";
    EXPECT_EQ(row(c).size, 6);
    EXPECT_EQ(row(d).title, "kept") << "only the arrival time is filled";
    EXPECT_EQ(row(d).added, added_time(*file_status(d)));
}

// Rows an older tag reader wrote (a cache from before the reader's version was kept: "MP3 321"
// for a song at 320 kbit/s) are read again at the next scan, though their files did not change;
// rows this reader wrote are not, so the first scan's cost does not come back.
TEST_F(ScanTest, RowsOfAnOlderTagReaderAreReadAgainOnce) {
    const QString old_row = music + "/old.mp3", fresh = music + "/fresh.mp3";
    for (const QString &p : {old_row, fresh}) {
        touch_file(p, "1234");
        set_mtime(p, 1.6e9);
    }
    scan();
    EXPECT_EQ(reader.take(), QStringList({fresh, old_row}));
    // The earlier version's row: same time and size as the file, no reader version.
    insert_rows(lib->db_path(), {{.path = old_row, .title = "stale", .bitrate = 321, .size = 4, .mtime = 1.6e9}});

    scan();
    EXPECT_EQ(reader.take(), QStringList{old_row}) << "only the older reader's row is read again";
    EXPECT_EQ(row(old_row).title, "old");
    scan();
    EXPECT_EQ(reader.take(), QStringList{}) << "read once: the row is this reader's now";
}

TEST_F(ScanTest, SkippedTagsAreReadOnceTheReasonIsGone) {
    const QString t = music + "/in traktor.mp3", x = music + "/cloud/x.mp3";
    touch_file(t);
    touch_file(x);
    write_nml({{t, "Traktor's name"}});
    lib->reload_nml();
    gdrive = {music + "/cloud"};

    scan();
    EXPECT_TRUE(reader.take().isEmpty()) << "a song Traktor knows and a cloud-only file are not opened";
    EXPECT_EQ(row(t).title, "");
    EXPECT_EQ(row(x).size, 1);
    EXPECT_EQ(track(t)->title, "Traktor's name");

    scan();
    EXPECT_TRUE(reader.take().isEmpty()) << "still in Traktor, still in the cloud";

    write_nml({});
    lib->reload_nml();
    gdrive.clear();
    scan();
    EXPECT_EQ(reader.take(), QStringList({x, t})) << "read once Traktor dropped it and it was downloaded";
    EXPECT_EQ(track(t)->title, "in traktor");
    scan();
    EXPECT_TRUE(reader.take().isEmpty());
}

TEST_F(ScanTest, OnlyFilesListedAsGoneAreRemoved) {
    const QString usb = volumes + "/USB";
    const QString kept = music + "/kept.mp3";
    touch_file(kept);
    roots = {music, usb};
    insert_rows(lib->db_path(), {
                                    {music + "/gone.mp3", "gone"},
                                    {music + "2/next door.mp3", "other folder"},
                                    {QStringLiteral("/elsewhere/x.mp3"), "not under a root"},
                                    {usb + "/Sets/unplugged.mp3", "on a volume that is not there"},
                                });
    scan();
    EXPECT_EQ(cached_paths(lib->db_path()), QStringList({QStringLiteral("/elsewhere/x.mp3"), music + "/kept.mp3",
                                                         music + "2/next door.mp3", usb + "/Sets/unplugged.mp3"}));
}

// A drive unmounted after a scan leaves its empty folder where the volumes are: the next scan
// keeps its songs, as it keeps those of a drive whose folder went with it, while a song deleted
// from a drive that is there leaves.
TEST_F(ScanTest, ADriveUnmountedAfterTheScanKeepsItsSongs) {
    const QString usb = volumes + "/USB", stick = volumes + "/STICK";
    for (const QString &p :
         {usb + "/Sets/a.mp3", usb + "/b.mp3", stick + "/c.mp3", music + "/deleted.mp3", music + "/kept.mp3"})
        touch_file(p);
    roots = {music, usb, stick};
    scan();
    ASSERT_EQ(cached_paths(lib->db_path()).size(), 5);

    ASSERT_TRUE(QDir(usb).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(usb)); // the mount point, empty
    ASSERT_TRUE(QDir(stick).removeRecursively());
    ASSERT_TRUE(QFile::remove(music + "/deleted.mp3"));
    velmora::test::LogCapture log("velmora.library");
    scan();
    EXPECT_EQ(cached_paths(lib->db_path()),
              QStringList({music + "/kept.mp3", stick + "/c.mp3", usb + "/Sets/a.mp3", usb + "/b.mp3"}));
    EXPECT_EQ(lib->snapshot()->tracks.size(), 4u);
    EXPECT_TRUE(log.contains(QStringLiteral("Scan done: 1 audio files, 1 removed")))
        << log.lines().join('\n').toStdString();
}

TEST_F(ScanTest, FolderThatCannotBeListedKeepsItsRows) {
    const QString locked = music + "/locked";
    touch_file(locked + "/song.mp3");
    touch_file(music + "/open.mp3");
    scan();
    ASSERT_EQ(cached_paths(lib->db_path()), QStringList({locked + "/song.mp3", music + "/open.mp3"}));
    reader.take();

    // Everything but the locked folder stays reachable for the ordinary user.
    QStringList opened;
    for (QString dir = velmora::core::paths::data_dir(); dir.size() > 1; dir = QFileInfo(dir).path())
        if (dir.startsWith(QDir::tempPath() + "/"))
            opened << dir;
    for (const QString &dir : opened)
        ::chmod(QFile::encodeName(dir).constData(), 0777);
    ::chmod(QFile::encodeName(lib->db_path()).constData(), 0666);
    ::chmod(QFile::encodeName(locked).constData(), 0);
    for (const QString &dir : {music, QFileInfo(music).path()})
        ::chmod(QFile::encodeName(dir).constData(), 0777);

    as_ordinary_user([&] { scan(); });
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    for (const QString &dir : opened)
        ::chmod(QFile::encodeName(dir).constData(), 0700);

    EXPECT_EQ(cached_paths(lib->db_path()), QStringList({locked + "/song.mp3", music + "/open.mp3"}));
    EXPECT_EQ(lib->snapshot()->tracks.size(), 2u);
}

TEST_F(ScanTest, OneScanAtATime) {
    for (int i = 0; i < 3; ++i)
        touch_file(music + QStringLiteral("/%1.mp3").arg(i));
    std::mutex m;
    std::condition_variable cv;
    bool started = false, release = false;
    lib->tag_reader = [&](const QString &p) {
        {
            std::unique_lock l(m);
            started = true;
            cv.notify_all();
            cv.wait(l, [&] { return release; });
        }
        return reader(p);
    };
    lib->rescan();
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return started; });
    }
    EXPECT_TRUE(lib->scanning);
    const int changes_while_running = changes;
    lib->rescan();
    lib->rescan();
    // The extra requests end at once without touching the running scan.
    for (int i = 0; i < 200 && changes == changes_while_running && lib->scanning; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(changes, changes_while_running);
    {
        std::lock_guard l(m);
        release = true;
        cv.notify_all();
    }
    lib->wait_for_scans();
    EXPECT_EQ(reader.take().size(), 3) << "each file read once";
    EXPECT_EQ(lib->scan_count, 3);
    EXPECT_EQ(changes, changes_while_running + 1) << "only the one scan's final rebuild";
}

TEST_F(ScanTest, ALibraryClosedMidScanStopsItAndLeavesNothingRunning) {
    for (int i = 0; i < 60; ++i)
        touch_file(music + QStringLiteral("/%1.mp3").arg(i));
    std::atomic<int> read{0};
    lib->tag_reader = [&](const QString &p) {
        ++read;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return reader(p);
    };
    lib->rescan();
    for (int i = 0; i < 2000 && read == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(read, 0) << "the scan is under way";
    lib.reset();
    const int at_end = read, changes_at_end = changes;
    EXPECT_LT(at_end, 60) << "stopped at its next file";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(read, at_end) << "no file read after the library went away";
    EXPECT_EQ(changes, changes_at_end);
}

TEST_F(ScanTest, LongFirstScanShowsSongsOnTheWay) {
    const int n = Library::REBUILD_ROWS + 100;
    for (int i = 0; i < n; ++i)
        touch_file(music + QStringLiteral("/f%1.mp3").arg(i));
    scan();
    EXPECT_EQ(changes, 3) << "start of the scan, one interim rebuild, the final rebuild";
    EXPECT_EQ(lib->snapshot()->version, 2u);
    EXPECT_EQ(lib->snapshot()->tracks.size(), size_t(n));
}

// The rebuild after a scan takes the songs of rows that did not change as they were, and shows every
// change: new tags, a file gone, a file added.
TEST_F(ScanTest, RescanShowsWhatChangedAndKeepsTheRest) {
    lib->tag_reader = [](const QString &path) { // each song's title is its file's content
        QFile f(path);
        TagMap m;
        if (f.open(QIODevice::ReadOnly))
            m.title = QString::fromUtf8(f.readAll());
        return m;
    };
    const QString kept = music + "/House/kept.mp3", in_traktor = music + "/House/known.mp3",
                  changed = music + "/changed.mp3", gone = music + "/gone.mp3", added = music + "/Deep/added.mp3";
    touch_file(kept, "Kept");
    touch_file(in_traktor, "Own tags");
    touch_file(changed, "Old title");
    touch_file(gone, "Gone");
    write_nml({{in_traktor, "Traktor title", "Traktor artist", 3}});
    ASSERT_TRUE(lib->reload_nml());
    scan();
    const TrackPtr kept_before = track(kept), known_before = track(in_traktor);
    ASSERT_TRUE(kept_before && known_before && track(changed) && track(gone));

    touch_file(changed, "The new title"); // another size: read again
    QFile::remove(gone);
    touch_file(added, "Added");
    scan();
    ASSERT_TRUE(track(changed) && track(added));
    EXPECT_EQ(track(changed)->title, "The new title");
    EXPECT_EQ(track(added)->title, "Added");
    EXPECT_EQ(track(gone), nullptr);
    EXPECT_EQ(track(kept), kept_before) << "an unchanged row keeps its track";
    EXPECT_EQ(track(in_traktor), known_before);
    EXPECT_EQ(track(in_traktor)->title, "Traktor title");
    expect_same_tracks(tracks(), from_scratch());
}

// The first scan of songs Traktor already lists stores what the library showed of them (it reads
// no tags of theirs): the rebuild after it takes every song's track as it was, now in the cache's
// order, Hebrew names included, and puts the last index in that order, instead of making a second
// copy of every song beside the first.
TEST_F(ScanTest, FirstScanOfKnownSongsKeepsTheirTracks) {
    // An index that lists its tracks' paths.
    struct PathIndex : SnapshotIndex {
        std::vector<QString> paths;
        std::shared_ptr<const SnapshotIndex> reordered(const std::vector<quint32> &from) const override {
            auto out = std::make_shared<PathIndex>();
            for (const quint32 f : from)
                out->paths.push_back(paths.at(f));
            return out;
        }
    };
    auto paths_of = [](const std::vector<TrackPtr> &list) {
        std::vector<QString> out;
        for (const TrackPtr &t : list)
            out.push_back(t->path);
        return out;
    };
    lib->set_indexer([&](const std::vector<TrackPtr> &list) {
        auto index = std::make_shared<PathIndex>();
        index->paths = paths_of(list);
        return index;
    });
    std::vector<NmlEntry> entries;
    for (int i = 0; i < 40; ++i) {
        const QString path = music + QStringLiteral("/Folder %1/Song %2.mp3").arg(i % 4).arg(i);
        touch_file(path, QByteArray(i + 1, 'x'));
        entries.push_back({path, i % 3 ? QStringLiteral("Title %1").arg(i) : QStringLiteral("שיר מספר %1").arg(i),
                           i % 2 ? QStringLiteral("Artist") : QStringLiteral("זמר")});
    }
    std::reverse(entries.begin(), entries.end()); // another order than the walk's
    write_nml(entries);
    ASSERT_TRUE(lib->reload_nml());
    lib->rebuild();
    const SnapshotPtr before = lib->snapshot();
    ASSERT_EQ(before->tracks.size(), entries.size());
    for (const TrackPtr &t : before->tracks)
        EXPECT_EQ(t->size, QFileInfo(t->path).size()) << "the file's size, as the scan stores it";

    scan();
    EXPECT_TRUE(reader.take().isEmpty());
    const SnapshotPtr after = lib->snapshot();
    ASSERT_GT(after->version, before->version);
    EXPECT_NE(paths_of(after->tracks), paths_of(before->tracks)) << "the cache's order";
    std::vector<TrackPtr> kept = after->tracks, had = before->tracks;
    std::sort(kept.begin(), kept.end());
    std::sort(had.begin(), had.end());
    EXPECT_TRUE(kept == had) << "every song's track as it was";
    const auto *index = dynamic_cast<const PathIndex *>(after->index.get());
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->paths, paths_of(after->tracks)) << "the index of these tracks in their order";
    expect_same_tracks(tracks(), from_scratch());
}

// A file met through two roots, one inside the other, is one file, new or known to the cache.
TEST_F(ScanTest, FilesUnderRootsInsideOneAnotherCountOnce) {
    const QString other = home.path() + "/Other";
    for (const QString &p : {music + "/a.mp3", music + "/Deep/b.mp3", other + "/c.mp3"})
        touch_file(p);
    const std::pair<QStringList, int> cases[] = {
        {{music}, 2},
        {{music, music + "/Deep"}, 2},
        {{music + "/Deep", music + "/", music}, 2},
        {{music, other}, 3},
    };
    for (const auto &[walked, files] : cases) {
        SCOPED_TRACE(walked.join(" | ").toStdString());
        roots = walked;
        lib->remove_files(cached_paths(lib->db_path()));
        for (const char *cache : {"empty", "holding them"}) {
            velmora::test::LogCapture log("velmora.library");
            scan();
            EXPECT_TRUE(log.contains(QStringLiteral("Scan done: %1 audio files").arg(files)))
                << cache << "\n"
                << log.lines().join('\n').toStdString();
        }
    }
}

TEST_F(ScanTest, ManyAddedFilesAreCommittedInBatches) {
    const int n = 2 * Library::FLUSH_ROWS + 50;
    QStringList paths;
    for (int i = 0; i < n; ++i) {
        paths << music + QStringLiteral("/add %1.mp3").arg(i);
        touch_file(paths.last());
    }
    paths.insert(n / 2, music + "/not there.mp3");
    lib->rebuild(); // the cache file exists
    const auto keep = detail::open_cache(lib->db_path());
    const quint32 before = velmora::test::commits_in_log(lib->db_path());
    lib->add_files(paths);
    EXPECT_EQ(cached_paths(lib->db_path()).size(), n) << "every readable file stored, the missing one left out";
    EXPECT_LE(velmora::test::commits_in_log(lib->db_path()) - before, 3u) << "one commit per batch, not one per file";
    EXPECT_EQ(track(paths.first())->title, "add 0");
}

// A scan that finds the cache damaged half way (an index page overwritten, songs changed since the
// last scan, so that rows are written) puts a new cache in its place and scans again into it: the
// songs stay in the library this session, and the damaged file is kept aside.
TEST_F(ScanTest, CacheDamagedDuringTheScanIsReplacedAndFilledAgain) {
    QStringList songs;
    for (int i = 0; i < 400; ++i) {
        songs << music + QStringLiteral("/song %1 with a name long enough to fill index pages.mp3").arg(i);
        touch_file(songs.last());
    }
    scan();
    ASSERT_EQ(tracks().size(), std::size_t(songs.size()));
    const QString db_file = lib->db_path();
    lib.reset(); // every connection closed: the cache is whole in its file
    int index_root = 0, page = 0;
    {
        Db db(db_file);
        Statement q(db.handle(), "SELECT rootpage FROM sqlite_master WHERE type = 'index'");
        ASSERT_TRUE(q.step());
        index_root = int(q.integer(0));
        Statement size(db.handle(), "PRAGMA page_size");
        ASSERT_TRUE(size.step());
        page = int(size.integer(0));
    }
    {
        QFile f(db_file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(index_root - 1) * page));
        f.write(QByteArray(page, '\x5a'));
    }
    for (const QString &p : songs.mid(0, 50))
        touch_file(p, "changed");
    lib = std::make_unique<Library>([this] { ++changes; });
    lib->tag_reader = [this](const QString &p) { return reader(p); };
    lib->roots_provider = [this] { return roots; };
    lib->gdrive_provider = [this] { return gdrive; };

    velmora::test::LogCapture log("velmora.library");
    scan();
    EXPECT_TRUE(log.contains("Scan failed")) << log.lines().join('\n').toStdString();
    EXPECT_EQ(tracks().size(), std::size_t(songs.size())) << "the songs on the disk, this session";
    EXPECT_EQ(cached_paths(lib->db_path()).size(), songs.size());
    EXPECT_TRUE(QFile::exists(lib->db_path() + ".damaged"));
    EXPECT_FALSE(lib->scanning);
    scan();
    EXPECT_EQ(tracks().size(), std::size_t(songs.size())) << "the new cache serves the next scan";
}

// Odd things in the music folder: a pipe named like a song (opening it would wait for a writer
// for good), a link to it, a link leading nowhere, a song whose name is not valid UTF-8. None is
// opened; the scan ends, and says once how many names it left out and why.
TEST_F(ScanTest, OddFilesAreNeverOpenedAndNamesThatAreNotTextAreCounted) {
    const QString song = music + "/song.mp3";
    touch_file(song);
    const QString fifo = music + "/fifo.mp3";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, music + "/to fifo.mp3"));
    ASSERT_TRUE(QFile::link(music + "/gone.mp3", music + "/dangling.mp3"));
    const QByteArray latin1 = QFile::encodeName(music) + "/caf\xe9.mp3";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    velmora::test::LogCapture log("velmora.library");
    lib->tag_reader = [&](const QString &p) {
        if (p != song) // a stand-in would not hang; the scan must not hand it the pipe at all
            ADD_FAILURE() << "opened " << p.toStdString();
        return reader(p);
    };
    scan();
    EXPECT_EQ(reader.take(), QStringList{song});
    EXPECT_EQ(cached_paths(lib->db_path()), QStringList{song});
    const QString said =
        "Left out 1 files and folders whose names are not valid UTF-8: the program keeps paths as text";
    EXPECT_TRUE(log.has_line(said)) << log.lines().join('\n').toStdString();
    scan();
    EXPECT_EQ(log.lines().count(said), 1) << "said once while nothing changed";
}

// Songs taken out are forgotten at once, in the snapshot the lists hold meanwhile too, and the
// worker takes them out of the cache and rebuilds: a song a DJ program still lists shows again,
// the others are gone. A library that goes right after the call takes the songs out and joins.
TEST_F(ScanTest, SongsTakenOutAreForgottenAtOnceAndRebuiltByTheWorker) {
    const QString a = music + "/a.mp3", b = music + "/b.mp3", listed = music + "/listed.mp3";
    for (const QString &p : {a, b, listed})
        touch_file(p);
    write_nml({{listed, "Listed"}});
    lib->reload_nml();
    scan();
    const SnapshotPtr before = lib->snapshot();
    const TrackPtr old_a = track(a), old_listed = track(listed);
    ASSERT_TRUE(old_a && old_listed && track(b));
    const int changes_before = changes;

    lib->remove_files({a, listed});
    EXPECT_TRUE(lib->forgotten(*old_a));
    EXPECT_TRUE(lib->forgotten(*old_listed));
    EXPECT_FALSE(lib->forgotten(*track(b)));
    EXPECT_FALSE(lib->by_path(a));

    lib->wait_for_refresh();
    EXPECT_EQ(cached_paths(lib->db_path()), QStringList{b});
    EXPECT_EQ(changes, changes_before + 1) << "one rebuild";
    EXPECT_FALSE(track(a));
    ASSERT_TRUE(track(listed)) << "Traktor still lists it";
    EXPECT_FALSE(lib->forgotten(*track(listed)));
    EXPECT_TRUE(lib->by_path(listed));
    EXPECT_TRUE(lib->forgotten(*old_a)) << "the list made before still leaves it out";

    // The library goes at once: its worker still takes the song out of the cache.
    lib->remove_files({b});
    lib.reset();
    EXPECT_TRUE(cached_paths(velmora::core::paths::data_dir() + "/index.db").isEmpty());
}

TEST_F(ScanTest, AddAndRemoveFiles) {
    const QString here = music + "/here.mp3";
    touch_file(here);
    lib->add_files({music + "/missing.mp3", here});
    EXPECT_EQ(reader.take(), QStringList{here});
    EXPECT_EQ(cached_paths(lib->db_path()), QStringList{here});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(track(here)->title, "here");

    lib->add_files({});
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(lib->snapshot()->version, 2u);

    lib->remove_files({music + "/never cached.mp3", here});
    EXPECT_FALSE(lib->by_path(here)) << "forgotten at once";
    lib->wait_for_refresh();
    EXPECT_TRUE(cached_paths(lib->db_path()).isEmpty());
    EXPECT_TRUE(lib->snapshot()->tracks.empty());
    EXPECT_EQ(changes, 3);
}

} // namespace
