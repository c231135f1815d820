// The rebuild: the merge of the tag cache with the DJ programs' libraries, the style tags, the
// snapshot and its change callback.
#include "library_fixture.h"
#include "log_capture.h"
#include "core/paths.h"
#include "library/reversed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::library;
using namespace velmora::library::testing;

namespace {

// Follows songs from their sources to the published snapshot. Tests put rows in the tag cache with
// insert_rows, write Traktor's collection with write_nml and fill the fixture's rb, se and vd
// readers; the library reads the programs in a reload, and rebuild merges them with the cache and
// publishes. A rebuild that succeeds raises the version and runs the change callback, while one
// that throws leaves both alone. Tracks whose sources stay the same are kept between rebuilds, so
// several tests compare pointers and also check the result against from_scratch(). The later tests
// damage or block the cache file and expect the songs to come through.
TEST_F(LibraryTest, NewLibraryIsEmpty) {
    EXPECT_EQ(lib->snapshot()->version, 0u);
    EXPECT_TRUE(lib->tracks()->empty());
    EXPECT_FALSE(lib->scanning);
    EXPECT_EQ(lib->scan_count, 0);
    // A new library uses all four programs until told otherwise.
    for (const char *key : {"traktor", "rekordbox", "serato", "virtualdj"})
        EXPECT_TRUE(lib->use(QLatin1String(key)));
    EXPECT_EQ(lib->db_path(), velmora::core::paths::data_file("index.db"));

    lib->rebuild();
    // An empty result is published too: the version goes from 0 to 1 and the callback runs once.
    EXPECT_EQ(lib->snapshot()->version, 1u);
    EXPECT_TRUE(lib->tracks()->empty());
    EXPECT_EQ(changes, 1);
}

TEST_F(LibraryTest, MergeRules) {
    const QString a = music + "/House/a.mp3", b = music + "/b.mp3", c = music + "/c.mp3";
    // D.mp3 and d.mp3 differ in case alone, so they share one path key and must end as one track.
    const QString d_upper = music + "/D.mp3", d = music + "/d.mp3", cached_gone = music + "/cached-gone.mp3";
    const QString t_only = music + "/t.mp3", r_only = music + "/r.mp3", v_only = music + "/v.mp3",
                  gone = music + "/gone.mp3";
    // The files for cached_gone and gone are left out on purpose: one has a cache row and the
    // other has none, and that decides which of them stays.
    for (const QString &p : {a, b, c, d, t_only, r_only, v_only})
        touch_file(p);
    // Gives v_only a known time to fall back on where the file system records no birth time.
    set_mtime(v_only, 1.6e9);

    // Row order counts, because the snapshot lists cached songs in this order. The last row has no
    // added time.
    insert_rows(lib->db_path(), {
                                    {a, "Cache A", "Cache Artist", "", 0, "", 320, 10, 5.0},
                                    {d_upper, "Upper", "", "", 0, "", 0, 1, 6.0},
                                    {b, "", "", "", 0, "", 0, 2, 7.0},
                                    {c, "", "Cache C Artist", "", 0, "", 0, 3, 8.0},
                                    {d, "Lower", "", "", 0, "", 0, 4, 9.0},
                                    {cached_gone, "Still cached", "", "", 0, "", 0, 5, std::nullopt},
                                });

    // For a this gives a play count of 3 and a bit rate of 256 with empty names; for b a count of
    // 5, a bit rate of 192, a key and a genre.
    write_nml({{a, "", "", 3, 256, 0, -1, ""},
               {b, "", "", 5, 192, 0, 21, "Techno"},
               {gone, "Gone", "", 9},
               {cached_gone, "From Traktor", "", 1},
               {t_only, "Traktor Only", "TA", 4, 0, 0, -1, "Music"}},
              playlist_node("Peak", {a}));

    // The number after the title is the play count, here 2. Each reader also marks its own tracks,
    // and the merge joins the marks.
    put_track(rb->triple.tracks, program_track(a, "RB A", 7 - 5, [](Track &t) {
                  t.in_rekordbox = true;
                  t.bpm = 126;
                  t.genre = "House";
                  t.bitrate = 128;
              }));
    put_track(rb->triple.tracks, program_track(b, "RB B", 2, [](Track &t) {
                  t.in_rekordbox = true;
                  t.genre = "Deep";
                  t.key = "Fm";
              }));
    // Rekordbox knows c but has no title for it. That empty title still shuts out Serato's "SE C"
    // below.
    put_track(rb->triple.tracks, program_track(c, "", 0, [](Track &t) {
                  t.in_rekordbox = true;
                  t.artist = "RB C Artist";
              }));
    put_track(rb->triple.tracks, program_track(r_only, "RB Only", 1, [](Track &t) { t.in_rekordbox = true; }));
    put_track(rb->triple.tracks, program_track(t_only, "RB title for t", 9, [](Track &t) { t.in_rekordbox = true; }));
    // The same playlist name as in Traktor's file, to show what becomes of a name that comes
    // twice.
    rb->triple.playlists.insert_or_assign(path_key(a), {"Peak"});
    rb->places = {home.path() + "/rekordbox.xml"};
    touch_file(rb->places[0]);

    put_track(se->triple.tracks, program_track(a, "SE A", 7, [](Track &t) { t.in_serato = true; }));
    put_track(se->triple.tracks, program_track(c, "SE C", 0, [](Track &t) {
                  t.in_serato = true;
                  t.key = "Fm";
                  t.bpm = 99;
              }));
    // Serato has a crate that names b but no track for b, so playlists must be looked up by path
    // key apart from the tracks.
    se->triple.playlists.insert_or_assign(path_key(b), {"Crate"});
    se->places = {home.path() + "/_Serato_"};

    put_track(vd->triple.tracks, program_track(v_only, "VDJ Only", 6, [](Track &t) {
                  t.in_virtualdj = true;
                  t.artist = "VA";
              }));
    vd->places = {home.path() + "/VirtualDJ"};

    // One call takes in Traktor's file and the three readers' data and then rebuilds a single
    // time, which the count of changes confirms.
    lib->reload_nml_if_changed();
    EXPECT_EQ(changes, 1) << "four programs changed, one rebuild";
    ASSERT_EQ(lib->snapshot()->version, 1u);

    QStringList order;
    for (const TrackPtr &t : tracks())
        order << t->path;
    // Cached songs come first in row order, then songs known to programs alone: Traktor's,
    // Rekordbox's, VirtualDJ's. Lower-case d stands second because it takes the place of D.
    EXPECT_EQ(order, QStringList({a, d, b, c, cached_gone, t_only, r_only, v_only}));

    const TrackPtr ta = track(a);
    EXPECT_EQ(ta->title, "Cache A") << "Traktor's empty title keeps the file's; Rekordbox's is not used";
    EXPECT_EQ(ta->artist, "Cache Artist");
    EXPECT_EQ(ta->bpm, 126.0) << "an empty tempo is filled by a later program";
    EXPECT_EQ(ta->genre, "House") << "Traktor's empty genre is filled by Rekordbox";
    EXPECT_EQ(ta->bitrate, 320) << "the file's own bit rate wins";
    // The counts on offer are 3 from Traktor, 2 from Rekordbox and 7 from Serato. They are
    // compared, not added up.
    EXPECT_EQ(ta->playcount, 7) << "the highest count";
    EXPECT_TRUE(ta->in_traktor && ta->in_rekordbox && ta->in_serato && !ta->in_virtualdj);
    EXPECT_EQ(ta->size, 10);
    EXPECT_EQ(ta->added, 5.0);
    // Tags run from folders to playlists to genre. Peak appears twice because Traktor and
    // Rekordbox each supply it and repeats are not merged.
    EXPECT_EQ(ta->tags, (StyleTags{{tag_label_folder(), "House"},
                                   {tag_label_playlist(), "Peak"},
                                   {tag_label_playlist(), "Peak"},
                                   {tag_label_genre(), "House"}}))
        << "the home folder's name and junk names give no folder tag";
    // Lower case with a space at both ends, so that a search for " house " meets a whole name even
    // at the start or the end.
    EXPECT_EQ(ta->tag_hay, " house peak peak house ");
    EXPECT_EQ(ta->display, "Cache Artist - Cache A");

    const TrackPtr tb = track(b);
    // Traktor knows b first and has no title, so Rekordbox's "RB B" is passed over although the
    // field is empty. Names follow this stricter rule; tempo, key and genre may be filled by later
    // programs.
    EXPECT_EQ(tb->title, "") << "a later program never fills an empty title";
    EXPECT_EQ(tb->bitrate, 192) << "a bit rate of 0 is taken from Traktor";
    EXPECT_EQ(tb->genre, "Techno") << "Traktor's genre stays";
    EXPECT_EQ(tb->key, "Am") << "Traktor's key";
    EXPECT_EQ(tb->playcount, 5);
    // With neither artist nor title, the display name falls back to the file name without its
    // ending.
    EXPECT_EQ(tb->display, "b");
    EXPECT_EQ(tb->tags, (StyleTags{{tag_label_playlist(), "Crate"}, {tag_label_genre(), "Techno"}}));

    const TrackPtr tc = track(c);
    EXPECT_EQ(tc->title, "") << "Serato's title is not used once Rekordbox knows the file";
    EXPECT_EQ(tc->artist, "RB C Artist") << "the first program that knows the file supplies names";
    EXPECT_EQ(tc->key, "Fm") << "an empty key is filled by Serato";
    EXPECT_EQ(tc->bpm, 99.0);
    EXPECT_TRUE(!tc->in_traktor && tc->in_rekordbox && tc->in_serato);

    const TrackPtr td = track(d);
    EXPECT_EQ(td->title, "Lower") << "the later of two rows with one key, in the earlier's place";
    EXPECT_FALSE(track(d_upper));

    const TrackPtr tg = track(cached_gone);
    // The cache row says "Still cached", but the first program's title wins when it is not empty.
    // Compare a, where Traktor's title is empty and the row's title stays.
    EXPECT_EQ(tg->title, "From Traktor") << "a cached file stays, merged, though its file is gone";
    // A row without an added time gives 0, even though Traktor also knows the song.
    EXPECT_EQ(tg->added, 0.0);
    EXPECT_FALSE(track(gone)) << "a Traktor entry without file and without row is left out";

    const TrackPtr tt = track(t_only);
    EXPECT_EQ(tt->title, "Traktor Only");
    EXPECT_TRUE(tt->in_traktor && tt->in_rekordbox);
    EXPECT_EQ(tt->playcount, 9);
    EXPECT_TRUE(tt->tags.isEmpty()) << "genre Music gives no tag";
    // Without tags, the two outer spaces are all that is left.
    EXPECT_EQ(tt->tag_hay, "  ");

    const TrackPtr tv = track(v_only);
    EXPECT_EQ(tv->title, "VDJ Only");
    EXPECT_EQ(tv->artist, "VA");
    EXPECT_EQ(tv->playcount, 6);
    EXPECT_TRUE(tv->in_virtualdj && !tv->in_traktor);
    // A song without a cache row takes its added time from the file: birth time where there is
    // one, else the modification time set above.
    EXPECT_EQ(tv->added, file_status(v_only)->birth != 0 ? file_status(v_only)->birth : 1.6e9);
    EXPECT_FALSE(tv->hay.isEmpty()) << "every published track is finalised";

    // The library's own maps are left as the readers gave them.
    EXPECT_EQ(lib->foreign(Program::Rekordbox)->data.tracks.find(path_key(a))->title, "RB A");
    // Traktor's own map still holds just the entry for a; Rekordbox's and Serato's playlists were
    // not merged into it.
    EXPECT_EQ(lib->playlists()->size(), 1u);
}

TEST_F(LibraryTest, UnchangedRebuildReusesTracksAndFollowsChanges) {
    const QString a = music + "/a.mp3", v = music + "/v.mp3";
    touch_file(a);
    touch_file(v);
    insert_rows(lib->db_path(), {{a, "A"}});
    // v has no cache row, so it depends on its file being there; a is held by its row.
    put_track(vd->triple.tracks, program_track(v, "V", 0, [](Track &t) { t.in_virtualdj = true; }));
    vd->places = {home.path()};
    lib->reload(Program::VirtualDj);
    lib->rebuild();
    const auto first = lib->snapshot();
    ASSERT_EQ(first->tracks.size(), 2u);

    lib->rebuild();
    const auto second = lib->snapshot();
    EXPECT_EQ(second->version, first->version + 1);
    // The lists hold pointers, so equality here means the very same track objects and not just
    // equal values.
    EXPECT_EQ(second->tracks, first->tracks) << "nothing changed: the same finalised tracks";
    // Two rebuilds gave two callbacks, so the reload before them published nothing by itself.
    EXPECT_EQ(changes, 2);

    QFile::remove(v);
    lib->rebuild();
    ASSERT_EQ(lib->snapshot()->tracks.size(), 1u) << "a program's song whose file went away leaves";

    // add_file reads the file again and publishes by itself; no rebuild is called before the next
    // check.
    lib->add_file(a);
    EXPECT_NE(lib->snapshot()->tracks.front(), first->tracks.front()) << "a changed cache is read again";
    EXPECT_EQ(lib->snapshot()->tracks.front()->title, "") << "the file's own tags (none) replace the row";
}

// A row written again with one value changed (tags rewritten in place keep the file's size) gives
// its song that value; the row beside it keeps its track.
TEST_F(LibraryTest, ARowWithAnyValueChangedIsReadAgain) {
    const QString a = music + "/a.mp3", b = music + "/b.mp3";
    // The fields are path, title, artist, album, tempo, key, bit rate, size and added time. No
    // file is made for a or b, as a row is enough to keep a song.
    const CacheRow base{a, "Title", "Artist", "Album", 120, "8A", 192, 1000, 1.6e9};
    insert_rows(lib->db_path(), {base, {b, "B"}});
    lib->rebuild();
    // Holding this pointer also keeps the old track alive, so a new track cannot turn up at the
    // same address and pass for it.
    const TrackPtr b_before = track(b);
    // One entry for each field apart from the path, plus one that removes the added time. The name
    // hides the fixture's callback counter inside this test.
    const std::pair<const char *, std::function<void(CacheRow &)>> changes[] = {
        {"title", [](CacheRow &r) { r.title = "Other"; }},  {"artist", [](CacheRow &r) { r.artist = "Other"; }},
        {"album", [](CacheRow &r) { r.album = "Other"; }},  {"bpm", [](CacheRow &r) { r.bpm = 121; }},
        {"key", [](CacheRow &r) { r.key = "9A"; }},         {"bitrate", [](CacheRow &r) { r.bitrate = 320; }},
        {"size", [](CacheRow &r) { r.size = 1001; }},       {"added", [](CacheRow &r) { r.added = 1.7e9; }},
        {"no added", [](CacheRow &r) { r.added.reset(); }},
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        // Starts from base each time, so exactly one value differs from the row in the cache.
        CacheRow row = base;
        change(row);
        insert_rows(lib->db_path(), {row});
        lib->rebuild();
        expect_same_tracks(tracks(), from_scratch());
        EXPECT_EQ(track(b), b_before);
        // Puts the row back, so the next case starts from base; the way back must be noticed as
        // well.
        insert_rows(lib->db_path(), {base});
        lib->rebuild();
        expect_same_tracks(tracks(), from_scratch());
    }
}

// A song whose values stay the same takes a new Traktor playlist into its style tags.
TEST_F(LibraryTest, AnUnchangedSongFollowsANewPlaylist) {
    const QString a = music + "/a.mp3";
    touch_file(a);
    insert_rows(lib->db_path(), {{a, "A"}});
    write_nml({{a, "A", "", 1}});
    ASSERT_TRUE(lib->reload_nml());
    lib->rebuild();
    ASSERT_TRUE(track(a));
    EXPECT_EQ(track(a)->tags.size(), 0);

    // The entry for a is the same as before and its cache row is untouched. The playlist alone has
    // changed, so keeping a track by its row's values would miss the new tag.
    write_nml({{a, "A", "", 1}}, playlist_node("Warm up", {a}));
    ASSERT_TRUE(lib->reload_nml());
    lib->rebuild();
    EXPECT_EQ(track(a)->tags, (StyleTags{{tag_label_playlist(), "Warm up"}}));
    expect_same_tracks(tracks(), from_scratch());
}

// A rebuild keeps the tracks of cache rows it meets again; what the library learns of Hebrew from
// new rows still reaches the kept tracks whose names it may turn.
TEST_F(LibraryTest, KeptTracksFollowWhatTheLibraryLearns) {
    const QString x = music + "/x.mp3", a = music + "/a.mp3";
    // Both words of x are written backwards, but neither holds a clue, so the name is shown as
    // stored at first.
    insert_rows(lib->db_path(), {{x, u"רשג רוא"_qs}, {a, "Artist - Title"}});
    lib->rebuild();
    const TrackPtr a_before = track(a);
    EXPECT_EQ(track(x)->display, u"רשג רוא"_qs) << "nothing tells which way the name reads";

    // Two backwards names with clues teach that both words of x are written backwards.
    insert_rows(lib->db_path(), {{music + "/y.mp3", u"םוקמ רוא"_qs}, {music + "/z.mp3", u"םותכ רשג"_qs}});
    // Both new names begin with the final form of mem, which belongs at the end of a word, so they
    // must be backwards. The first also holds רוא and the second רשג, the two words of x.
    lib->rebuild();
    // The name is turned as a whole, letters and word order alike, though the row for x was not
    // written again.
    EXPECT_EQ(track(x)->display, u"אור גשר"_qs);
    EXPECT_EQ(track(a), a_before) << "a name without Hebrew reads the same whatever was learned";
    expect_same_tracks(tracks(), from_scratch());
}

// Fails from inside a rebuild, at the point where the library asks about a name.
struct ThrowingRegistry : ReversedRegistry {
    bool was_reversed(const QString &) const override { throw std::runtime_error("registry broken"); }
};

TEST_F(LibraryTest, FailedRebuildPublishesNothing) {
    insert_rows(lib->db_path(), {{music + "/a.mp3", "A"}});
    lib->rebuild();
    set_reversed_registry(std::make_shared<ThrowingRegistry>());
    // The cache row has not changed since the last rebuild, yet the new registry is asked, so a
    // kept track does not hide a change of registry.
    EXPECT_THROW(lib->rebuild(), std::runtime_error);
    // Must come before the next rebuild, which would otherwise throw again, and before other
    // tests, since the registry is set outside the library object.
    set_reversed_registry(nullptr);
    EXPECT_EQ(lib->snapshot()->version, 1u);
    EXPECT_EQ(changes, 1);
    lib->rebuild();
    // A lock still held after the throw would leave this rebuild waiting for good.
    EXPECT_EQ(lib->snapshot()->version, 2u) << "the lock was released";
}

TEST_F(LibraryTest, DamagedCacheIsReplaced) {
    const struct {
        const char *what;
        std::function<void(const QString &)> damage;
    } cases[] = {
        {"not a database",
         [](const QString &db) {
             QFile f(db);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Two pages' worth of one letter has no database header, so the file fails as a
             // whole.
             f.write(QByteArray(8192, 'z'));
         }},
        {"malformed",
         [](const QString &db) {
             // Rows spread over many pages, then pages in the middle overwritten.
             std::vector<CacheRow> rows;
             // 400 titles of 200 letters come to at least 80,000 bytes, far more than the stretch
             // overwritten below.
             for (int i = 0; i < 400; ++i)
                 rows.push_back({QStringLiteral("/x/%1.mp3").arg(i), QString(200, u'a')});
             insert_rows(db, rows);
             QFile f(db);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Bytes 12,288 to 28,671 are overwritten in place. The header before them stays
             // whole, so the file still looks like a database and the fault shows up on reading
             // further in.
             f.seek(4096 * 3);
             f.write(QByteArray(4096 * 4, '\x7f'));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The library goes first, so that it no longer uses the files deleted next.
        lib.reset();
        QFile::remove(velmora::core::paths::data_file("index.db"));
        QFile::remove(velmora::core::paths::data_file("index.db.damaged"));
        lib = std::make_unique<Library>();
        // The new library knows nothing of the fixture's folders until this is set again.
        lib->roots_provider = [this] { return roots; };
        c.damage(lib->db_path());
        // Traktor's song has no cache row, so its file must exist or the rebuild would leave it
        // out.
        touch_file(music + "/t.mp3");
        write_nml({{music + "/t.mp3", "From Traktor"}});

        lib->reload_nml();
        ASSERT_NO_THROW(lib->rebuild());
        ASSERT_EQ(lib->snapshot()->tracks.size(), 1u) << "Traktor's collection still comes through";
        EXPECT_TRUE(QFile::exists(lib->db_path() + ".damaged"));

        // The scan runs in the background, so the cache is looked at after the wait.
        lib->rescan();
        lib->wait_for_scans();
        EXPECT_EQ(cached_paths(lib->db_path()), QStringList{music + "/t.mp3"}) << "a fresh scan fills the new cache";
        // The song now comes from both the cache and Traktor, and is still one track.
        EXPECT_EQ(lib->snapshot()->tracks.size(), 1u);
    }
}

// The tag cache holds song names, paths and play history: its owner's alone, a new cache and
// one an earlier version left open.
TEST_F(LibraryTest, CacheFileIsPrivate) {
    // Keeps the permission bits and drops the file type. A failed stat gives 0, which cannot match
    // 0600.
    auto mode = [&] {
        struct stat st;
        return ::stat(QFile::encodeName(lib->db_path()).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    touch_file(music + "/a.mp3");
    lib->rescan();
    lib->wait_for_scans();
    ASSERT_EQ(cached_paths(lib->db_path()).size(), 1);
    EXPECT_EQ(mode(), 0600u);
    // Opens the file to other readers, to show that a scan narrows an existing cache and not just
    // one it creates.
    ASSERT_EQ(::chmod(QFile::encodeName(lib->db_path()).constData(), 0644), 0);
    lib->rescan();
    lib->wait_for_scans();
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(LibraryTest, CacheThatCannotBeOpenedIsReplacedOrKeptInMemory) {
    const QString db = velmora::core::paths::data_file("index.db"), aside = db + ".damaged";
    // moved tells whether what stands at the cache's name can be renamed to the ".damaged" name.
    // If it can, a new cache is written to disk; if not, the library works without the file.
    const struct {
        const char *what;
        std::function<void()> spoil;
        bool moved;
    } cases[] = {
        {"a folder in its place", [&] { QDir().mkpath(db + "/inside"); }, true},
        {"a folder that cannot be moved aside",
         [&] {
             QDir().mkpath(db + "/inside");
             // A folder cannot be renamed over another that is not empty, so this file blocks the
             // move.
             QDir().mkpath(aside + "/kept");
         },
         false},
        {"a file nobody may read",
         [&] {
             insert_rows(db, {{"/x/old.mp3", "Old"}});
             // Nobody may read the file, but renaming needs rights on its folder and not on the
             // file itself.
             QFile::setPermissions(db, QFileDevice::Permissions());
         },
         true},
    };
    touch_file(music + "/t.mp3");
    touch_file(music + "/disk-only.mp3");
    write_nml({{music + "/t.mp3", "From Traktor"}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (QByteArrayView(c.what) == "a file nobody may read" && ::geteuid() == 0)
            continue; // the superuser reads any file
        lib.reset();
        // Either name may hold a folder or a plain file from the case before, so both ways of
        // removing are tried on each.
        QDir(db).removeRecursively();
        QDir(aside).removeRecursively();
        QFile::remove(db);
        QFile::remove(aside);
        c.spoil();
        // Capture begins before the library is built, so a warning from its first opening counts
        // too. The optional lets it end before the checks below.
        std::optional<velmora::test::LogCapture> log(std::in_place, "velmora.library",
                                                     velmora::test::LogCapture::Levels::WarningsUp);
        lib = std::make_unique<Library>();
        lib->roots_provider = [this] { return roots; };
        ASSERT_NO_THROW(lib->start());
        lib->wait_for_refresh();
        lib->wait_for_scans();
        // A second scan and rebuild use the cache again, so a warning repeated at each use would
        // be counted below.
        lib->rescan();
        lib->wait_for_scans();
        lib->rebuild();
        // The lines are copied out before the capture is dropped.
        const QStringList said = log->lines();
        log.reset();

        QStringList paths;
        for (const TrackPtr &t : lib->snapshot()->tracks)
            paths << t->path;
        paths.sort();
        // Traktor does not know disk-only.mp3, so it can reach the snapshot through the scan
        // alone. That holds even where the cache could not be written to disk.
        EXPECT_EQ(paths, (QStringList{music + "/disk-only.mp3", music + "/t.mp3"}))
            << "Traktor's collection and the disk scan both come through";
        EXPECT_EQ(said.filter("tag cache").size(), 1) << said.join("\n").toStdString();
        if (c.moved) {
            EXPECT_TRUE(QFileInfo(db).isFile());
            EXPECT_TRUE(QFileInfo::exists(aside));
            EXPECT_EQ(cached_paths(db).size(), 2) << "the new cache on disk holds the scan";
        } else {
            // The folder that could not be moved is neither deleted nor emptied to make room.
            EXPECT_TRUE(QFileInfo(db).isDir()) << "left as it was";
            EXPECT_TRUE(QFileInfo::exists(aside + "/kept"));
        }
    }
}

// A pipe put at the name of the tag cache's write-ahead log: opening it for reading would wait for
// a writer for good. The rebuild never waits on it (a stuck one is let go afterwards by opening the
// other end), and the cache and Traktor's collection still come through.
TEST_F(LibraryTest, PipeAtTheCachesLogIsNotWaitedFor) {
    // a has a cache row and no file; t has a file and no row. Finding both shows that the cache
    // and Traktor's collection were each read.
    const QString a = music + "/a.mp3", t = music + "/t.mp3";
    insert_rows(lib->db_path(), {{a, "From the cache"}});
    touch_file(t);
    write_nml({{t, "From Traktor"}});
    ASSERT_TRUE(lib->reload_nml());
    const QByteArray fifo = QFile::encodeName(lib->db_path() + "-wal");
    // mkfifo fails if something already has that name, so this also confirms that no real log was
    // there.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Runs on another thread, so the test can give up waiting after 30 seconds.
    auto done = std::async(std::launch::async, [&] { lib->rebuild(); });
    const bool answered = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Must come before the assertion. The future from std::async waits for its task when
    // destroyed, so leaving the test with the rebuild still stuck would hang.
    if (!answered)
        ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK));
    ASSERT_TRUE(answered);
    // get() passes on an exception thrown in the other thread.
    ASSERT_NO_THROW(done.get());
    EXPECT_TRUE(track(a));
    EXPECT_TRUE(track(t));
}

TEST(StyleTags, Folders) {
    const QString home_name = QFileInfo(QDir::homePath()).fileName();
    // The nearest folder comes first, so House/Deep gives Deep, then House. Spaces around a name
    // are ignored when junk is looked up, as with " Downloads ", but stay in a tag that is kept.
    // The path is cleaned first: "/x//y/./z/../a.mp3" counts as "/x/y/a.mp3".
    const struct {
        QString path;
        QStringList folders;
    } cases[] = {
        {"/Music/House/Deep/a.mp3", {"Deep", "House"}},
        {"/x/ Downloads /a.mp3", {"x"}},
        {"/x/" + home_name + "/a.mp3", {"x"}},
        {"/a.mp3", {}},
        {"/x//y/./z/../a.mp3", {"y", "x"}},
        {"/ פלייליסט /a.mp3", {" פלייליסט "}},
    };
    for (const auto &c : cases) {
        QStringList got;
        // With no genre and an empty playlist map, folder tags are all that can come back. The
        // second half of a tag is its name.
        for (const StyleTag &t : style_tags(Track(c.path), NameMap()))
            got << t.second;
        EXPECT_EQ(got, c.folders) << c.path.toStdString();
    }
    Track t("/a.mp3");
    // Junk genres are dropped in any case, while the same word as a playlist name below is kept.
    t.genre = "MUSIC";
    NameMap lists;
    lists.insert_or_assign(path_key("/a.mp3"), {"Music"});
    EXPECT_EQ(style_tags(t, lists), (StyleTags{{tag_label_playlist(), "Music"}})) << "playlist names are not filtered";
}

} // namespace
