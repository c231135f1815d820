// Start-up, the source switch and the reloads of the DJ programs' libraries.
#include "core/settings.h"
#include "library_fixture.h"

#include <QFile>

using namespace velmora::library;
using namespace velmora::library::testing;
using velmora::core::jsonvalue::Array;
using velmora::core::jsonvalue::Value;

namespace {

// The same library is asked after every change of the setting, so use() has to follow the stored
// value. Only a list that contains the program's name switches it off; a null, a bare false, an
// empty list or another program's name leaves it on.
TEST_F(LibraryTest, SourceSwitch) {
    velmora::core::settings::Settings store(home.path() + "/settings.json");
    lib->settings = &store;
    EXPECT_TRUE(lib->use("serato")) << "never stored: the default empty list";
    const struct {
        Value off;
        bool serato;
    } cases[] = {
        {Array{Value("serato")}, false},
        {Array{Value("traktor")}, true},
        {Value(), true},
        {Value(false), true},
        {Array{}, true},
    };
    for (const auto &c : cases) {
        store.set("sources_off", c.off);
        EXPECT_EQ(lib->use("serato"), c.serato);
    }
    // The store is a local that goes before the fixture's library does, so the pointer to it is
    // cleared first.
    lib->settings = nullptr;
}

// With no program's files there, a reload must report no change and publish nothing: the snapshot
// stays at version 0 and no change is signalled.
TEST_F(LibraryTest, NothingFoundNothingRebuilt) {
    EXPECT_FALSE(lib->reload_nml());
    EXPECT_FALSE(lib->reload(Program::Rekordbox));
    EXPECT_FALSE(lib->reload(Program::Serato));
    EXPECT_FALSE(lib->reload(Program::VirtualDj));
    lib->reload_nml_if_changed();
    EXPECT_EQ(lib->snapshot()->version, 0u);
    EXPECT_EQ(changes, 0);
}

TEST_F(LibraryTest, StartPublishesThenScans) {
    const QString a = music + "/a.mp3";
    touch_file(a);
    // Set before start(), which puts the scan under way and with it the reading of tags.
    lib->tag_reader = [](const QString &) { return TagMap{}; };
    lib->start();
    lib->wait_for_refresh();
    // At least 1, not exactly 1, because the scan may already have published again by the time
    // this is read.
    EXPECT_GE(lib->snapshot()->version, 1u) << "published before the scan";
    lib->wait_for_scans();
    EXPECT_EQ(lib->snapshot()->tracks.size(), 1u);
}

// The steps build on one another. reload_nml() returns true only when it took in a collection, and
// false both for an unchanged file and for one it could not read or find.
TEST_F(LibraryTest, TraktorReloadFollowsTheCollectionStamp) {
    const QString a = music + "/a.mp3";
    touch_file(a);
    const QString path = write_nml({{a, "First"}});
    EXPECT_TRUE(lib->reload_nml());
    EXPECT_EQ(lib->nml_path(), path);
    EXPECT_FALSE(lib->reload_nml()) << "unchanged: not read again";

    write_nml({{a, "Second"}});
    lib->reload_nml_if_changed();
    EXPECT_EQ(track(a)->title, "Second");
    // The first reload_nml() signalled nothing by itself; only reload_nml_if_changed() also
    // rebuilt, which makes this the first change.
    EXPECT_EQ(changes, 1);

    // A broken save keeps what was loaded, and the stamp, so the next check tries again.
    write_nml_bytes("<NML><COLLECTION><ENTRY TITLE=\"x\">");
    EXPECT_FALSE(lib->reload_nml());
    EXPECT_EQ(lib->nml()->size(), 1u);
    EXPECT_EQ((*lib->nml()->begin()).second.title, "Second");
    write_nml({{a, "Third"}});
    EXPECT_TRUE(lib->reload_nml());

    // Another library with the same modification time is still read: the path differs.
    const QString other = documents_dir() + "/Native Instruments/Traktor 3.11.1/collection.nml";
    QDir().mkpath(QFileInfo(other).path());
    QFile::copy(path, other);
    // The stamp is set after copying, so that bytes and time both equal the first collection's and
    // only the path can tell them apart.
    set_mtime(other, lib->nml_mtime());
    set_collection_choice([] { return QStringLiteral("Traktor 3.11.1"); });
    EXPECT_TRUE(lib->reload_nml());
    EXPECT_EQ(lib->nml_path(), other);
    set_collection_choice({});

    // Switched off: emptied once; on again: read again because the stamp was reset.
    velmora::core::settings::Settings store(home.path() + "/settings.json");
    store.set("sources_off", Array{Value("traktor")});
    lib->settings = &store;
    // Taken here because only the difference made by switching off matters.
    const int before = changes;
    lib->reload_nml_if_changed();
    EXPECT_TRUE(lib->nml()->empty());
    EXPECT_TRUE(lib->playlists()->empty());
    EXPECT_EQ(lib->nml_path(), std::nullopt);
    EXPECT_EQ(changes, before + 1);
    // Already emptied, so a second reload while switched off has nothing to report.
    EXPECT_FALSE(lib->reload_nml());
    store.set("sources_off", Array{});
    EXPECT_TRUE(lib->reload_nml());
    lib->settings = nullptr;

    // A collection that cannot be found keeps what was loaded.
    QDir(documents_dir() + "/Native Instruments").removeRecursively();
    // Unlike switching the source off, losing the folder does not empty the songs.
    EXPECT_FALSE(lib->reload_nml());
    EXPECT_EQ(lib->nml()->size(), 1u);
}

// For each program the fake reader's places stand for what is found on the disk. Clearing them
// makes the next reload empty that program's data and report a change, where Traktor's collection
// would be kept.
TEST_F(LibraryTest, OtherProgramsEmptyWhenTheirFilesGo) {
    const QString xml = home.path() + "/rb.xml";
    touch_file(xml);
    rb->places = {xml};
    put_track(rb->triple.tracks, program_track(music + "/a.mp3", "A"));
    rb->triple.history = {{"Set", {music + "/a.mp3"}}};
    EXPECT_TRUE(lib->reload(Program::Rekordbox));
    // Same place and same stamp, so the second call reads nothing.
    EXPECT_FALSE(lib->reload(Program::Rekordbox));
    EXPECT_EQ(lib->foreign(Program::Rekordbox)->data.history.size(), 1);
    rb->places.clear();
    EXPECT_TRUE(lib->reload(Program::Rekordbox));
    EXPECT_TRUE(lib->foreign(Program::Rekordbox)->data.tracks.empty() &&
                lib->foreign(Program::Rekordbox)->data.history.isEmpty() &&
                lib->foreign(Program::Rekordbox)->where.empty());

    // An export whose collection held no tracks still had a history set: that is emptied too,
    // and once empty, nothing more changes.
    rb->places = {xml};
    rb->triple = {};
    rb->triple.history = {{"Set", {}}};
    // Tracks are empty before and after, so the change reported once the export goes must come
    // from the history alone.
    EXPECT_TRUE(lib->reload(Program::Rekordbox));
    rb->places.clear();
    EXPECT_TRUE(lib->reload(Program::Rekordbox));
    EXPECT_TRUE(lib->foreign(Program::Rekordbox)->data.history.isEmpty());
    EXPECT_FALSE(lib->reload(Program::Rekordbox));

    se->places = {home.path() + "/_Serato_"};
    se->current = Stamp{{home.path() + "/_Serato_/database V2", 1.0, 10}};
    put_track(se->triple.tracks, program_track(music + "/a.mp3", "A"));
    EXPECT_TRUE(lib->reload(Program::Serato));
    EXPECT_FALSE(lib->reload(Program::Serato));
    // The entry for database V2 stays the same; the stamp differs only by having a second entry,
    // and that is enough for a new read.
    se->current->append({home.path() + "/_Serato_/History/Sessions/1.session", 2.0, 5});
    EXPECT_TRUE(lib->reload(Program::Serato)) << "a new session file changes the stamp";
    // The library hands out the folders the last lookup found.
    EXPECT_EQ(lib->se_dirs(), se->places);

    vd->places = {home.path() + "/VirtualDJ"};
    put_track(vd->triple.tracks, program_track(music + "/a.mp3", "A"));
    EXPECT_TRUE(lib->reload(Program::VirtualDj));
    EXPECT_FALSE(lib->reload(Program::VirtualDj));
    vd->places.clear();
    EXPECT_TRUE(lib->reload(Program::VirtualDj));
    EXPECT_TRUE(lib->foreign(Program::VirtualDj)->data.tracks.empty());
}

// A reader whose lookup fails outright, which is a different answer from finding no places:
// locate() throws before any place is returned.
struct FailingSerato : FakeProgram {
    FailingSerato() : FakeProgram(Program::Serato) {}
    Location locate(const velmora::core::settings::Settings *) override { throw std::runtime_error("disk asleep"); }
};

TEST_F(LibraryTest, FailedLookupKeepsData) {
    se->places = {home.path() + "/_Serato_"};
    put_track(se->triple.tracks, program_track(music + "/a.mp3", "A"));
    EXPECT_TRUE(lib->reload(Program::Serato));
    // Only the reader is exchanged; the songs loaded through the previous one belong to the
    // library and stay.
    lib->set_reader(Program::Serato, std::make_shared<FailingSerato>());
    // The exception must end inside reload() as a plain false. Were it treated like an empty
    // lookup, a drive slow to wake would cost the user every Serato song.
    EXPECT_FALSE(lib->reload(Program::Serato));
    EXPECT_EQ(lib->foreign(Program::Serato)->data.tracks.size(), 1u);
}

} // namespace
