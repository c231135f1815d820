// Word search, its fallbacks, the song order and the Telegram songs after the local ones.
#include "qt_print.h"
#include "library_fixture.h"
#include "search/history.h"
#include "search/search.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using search::Searcher;

namespace {

struct Fixture {
    Snapshots snaps;
    std::shared_ptr<const search::TrackList> telegram = std::make_shared<search::TrackList>();
    Searcher searcher{snaps.source(), [this] { return telegram; }};
};

TEST(WordSearch, Queries) {
    Fixture f;
    f.snaps.publish(songs({
        {"/m/Avicii - Levels.mp3", "Levels", "Avicii", 10},
        {"/m/Avicii - Wake Me Up.mp3", "Wake Me Up", "Avicii", 5},
        {"/m/Levels (Skrillex Remix).mp3", "Levels (Skrillex Remix)", "Avicii", 0},
        {"/m/Daft Punk - One More Time.flac", "One More Time", "Daft Punk", 1},
        {"/m/עומר אדם - שני משוגעים.mp3", "שני משוגעים", "עומר אדם", 2},
        {"/m/Track 2020.mp3", "2020", "Year", 0},
    }));
    const struct {
        const char *query;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {" - . ", {}},
        {"levels avicii", {"Avicii - Levels (Skrillex Remix)", "Avicii - Levels"}},
        {"AVICII levels", {"Avicii - Levels (Skrillex Remix)", "Avicii - Levels"}},
        {"vel", {"Avicii - Levels (Skrillex Remix)", "Avicii - Levels"}}, // inside a word
        {"avicii", {"Avicii - Levels (Skrillex Remix)", "Avicii - Levels", "Avicii - Wake Me Up"}},
        {"ךקהקךד", {"Avicii - Levels (Skrillex Remix)", "Avicii - Levels"}}, // "levels" on the Hebrew layout
        {"משוגעים", {"עומר אדם - שני משוגעים"}},
        {"abh naudgho", {"עומר אדם - שני משוגעים"}}, // Hebrew typed on the English layout
        {"2020", {"Year - 2020"}},
        {"levels wake", {}},
        {"one more time daft", {"Daft Punk - One More Time"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(f.searcher.search(QString::fromUtf8(c.query))), c.expected);
        EXPECT_EQ(names(f.searcher.search_all(QString::fromUtf8(c.query))), c.expected);
    }
    EXPECT_EQ(f.searcher.search("avicii", 2).size(), 2u);
}

TEST(WordSearch, FuzzyFallback) {
    // "levles" is a typo of "levels" (partial score 83).
    const std::vector<Song> literal = {
        {"/m/a/Levles One.mp3", "Levles One", "Band", 0},
        {"/m/a/Levles Two.mp3", "Levles Two", "Band", 0},
        {"/m/a/Levles Three.mp3", "Levles Three", "Band", 0},
    };
    const Song fuzzy{"/m/Avicii - Levels.mp3", "Levels", "Avicii", 40};
    const struct {
        const char *name;
        int literal_songs;
        QStringList expected;
    } cases[] = {
        // With 3 hits there is no fuzzy pass.
        {"three hits", 3, {"Band - Levles One", "Band - Levles Three", "Band - Levles Two"}},
        // With fewer, fuzzy hits join and are ordered with the others: played 40 times comes first.
        {"one hit", 1, {"Avicii - Levels", "Band - Levles One"}},
        {"no hit", 0, {"Avicii - Levels"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::vector<Song> lib(literal.begin(), literal.begin() + c.literal_songs);
        lib.push_back(fuzzy);
        lib.push_back({"/m/Other.mp3", "Something Else", "Nobody", 0});
        f.snaps.publish(songs(lib));
        EXPECT_EQ(names(f.searcher.search("levles")), c.expected);
    }
}

TEST(WordSearch, NewSnapshotIsSearched) {
    Fixture f;
    f.snaps.publish(songs({{"/m/Old.mp3", "Old Song", "Someone"}}));
    EXPECT_EQ(names(f.searcher.search("old")), QStringList{"Someone - Old Song"});
    EXPECT_EQ(names(f.searcher.search("nwe sonf")), QStringList{});
    f.snaps.publish(songs({{"/m/New.mp3", "New Song", "Someone"}}));
    EXPECT_EQ(names(f.searcher.search("old")), QStringList{});
    EXPECT_EQ(names(f.searcher.search("new")), QStringList{"Someone - New Song"});
    EXPECT_EQ(names(f.searcher.search("someone nwe")), QStringList{"Someone - New Song"}); // fuzzy on the new list
}

TEST(SongOrder, Keys) {
    using S = Song;
    const struct {
        const char *name;
        std::vector<Song> library;
        QStringList expected;
    } cases[] = {
        {"remix before plain, whatever the plays",
         {S{"/m/Tune.mp3", "Tune", "Artist", 50}, S{"/m/Tune (Club Remix).mp3", "Tune (Club Remix)", "Artist", 0}},
         {"Artist - Tune (Club Remix)", "Artist - Tune"}},
        {"most played first",
         {S{"/m/a.mp3", "Tune A", "Artist", 3}, S{"/m/b.mp3", "Tune B", "Artist", 7}},
         {"Artist - Tune B", "Artist - Tune A"}},
        {"better quality first",
         {S{"/m/a.mp3", "Tune", "Artist", 1, 0, {}, {}, library::Source::Local, 128},
          S{"/m/b.flac", "Tune", "Artist", 1, 0, {}, {}, library::Source::Local, 0},
          S{"/m/c.mp3", "Tune", "Artist", 1, 0, {}, {}, library::Source::Local, 320}},
         {"Artist - Tune", "Artist - Tune", "Artist - Tune"}},
        {"name in lower case",
         {S{"/m/b.mp3", "B Tune", "Artist"}, S{"/m/a.mp3", "a Tune", "Artist"}},
         {"Artist - a Tune", "Artist - B Tune"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.snaps.publish(songs(c.library));
        EXPECT_EQ(names(f.searcher.search("tune")), c.expected);
    }

    // Quality: flac, 320, 128; equal keys keep the snapshot's order.
    Fixture f;
    f.snaps.publish(songs({{"/m/x/Same.mp3", "Same", "Artist"},
                           {"/m/a/Same.mp3", "Same", "Artist"},
                           {"/m/q.mp3", "Same", "Artist", 0, 0, {}, {}, library::Source::Local, 128},
                           {"/m/z/Same.flac", "Same", "Artist", 0, 0, {}, {}, library::Source::Local, 0}}));
    QStringList paths;
    for (const auto &t : f.searcher.search("same"))
        paths << t->path;
    EXPECT_EQ(paths, (QStringList{"/m/z/Same.flac", "/m/x/Same.mp3", "/m/a/Same.mp3", "/m/q.mp3"}));
}

library::TrackPtr tg_song(const QString &file, const QString &group = "g") {
    auto t = std::make_shared<library::Track>(*song({"tg/" + file, {}, {}, 0, 0, {}, {}, library::Source::Telegram}));
    t->tg_group = group;
    return t;
}

TEST(SearchAll, TelegramSongsAfterLocal) {
    Fixture f;
    f.snaps.publish(songs({
        {"/m/Avicii - Levels.mp3", "Levels", "Avicii", 3},
        {"/other/drive/Daft Punk - Around The World.wav", "", "", 0},
    }));
    const auto newer = tg_song("Daft Punk - One More Time.mp3", "newer group");
    const auto older = tg_song("daft punk_one more time.ogg", "older group");
    auto list = std::make_shared<search::TrackList>(search::TrackList{
        tg_song("AVICII_levels.flac"),               // the DJ has it: differs in case, separators, extension
        tg_song("daft-punk - around the world.mp3"), // has it, in another folder
        newer,
        older, // the same file posted again
        tg_song("Avicii - Levels (Remix).mp3"),
    });
    f.telegram = list;

    auto got = f.searcher.search_all("levels");
    EXPECT_EQ(names(got), (QStringList{"Avicii - Levels", "Avicii - Levels (Remix)"}));
    got = f.searcher.search_all("daft punk");
    EXPECT_EQ(names(got), (QStringList{"Daft Punk - Around The World", "Daft Punk - One More Time"}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], newer);
    EXPECT_EQ(got[1]->tg_group, "newer group");

    // No words: nothing from Telegram either.
    EXPECT_TRUE(f.searcher.search_all(" . - ").empty());
    // Telegram songs are matched by their words only: no other layout, no fuzzy.
    EXPECT_EQ(names(f.searcher.search_all("one mroe")), QStringList{});
}

TEST(SearchAll, TelegramCutTakesTheFirstByName) {
    Fixture f;
    auto list = std::make_shared<search::TrackList>();
    for (int k = 45; k >= 1; --k) // newest post first
        list->push_back(
            tg_song(QString("Tune Song %1%2.mp3").arg(k, 2, 10, QChar('0')).arg(k % 10 == 0 ? " (Remix)" : "")));
    f.telegram = list;
    const auto got = f.searcher.search_all("tune song");
    ASSERT_EQ(got.size(), 30u);
    QStringList expected = {"Tune Song 10 (Remix)", "Tune Song 20 (Remix)", "Tune Song 30 (Remix)",
                            "Tune Song 40 (Remix)"};
    for (int k = 1; expected.size() < 30; ++k)
        if (k % 10 != 0)
            expected << QString("Tune Song %1").arg(k, 2, 10, QChar('0'));
    EXPECT_EQ(names(got), expected);
    EXPECT_EQ(f.searcher.search_all("tune song", 100, 5).size(), 5u);
}

TEST(SearchAll, TelegramFollowsNewListsAndNewLibraries) {
    // What is worked out once per Telegram list and per library version must follow both.
    Fixture f;
    f.snaps.publish(songs({{"/m/Other.mp3", "Other", "DJ"}}));
    f.telegram = std::make_shared<search::TrackList>(search::TrackList{tg_song("Night Drive.mp3")});
    EXPECT_EQ(names(f.searcher.search_all("night")), QStringList{"Night Drive"});
    // The DJ downloads it: the library's new version holds the song, so Telegram's copy leaves.
    f.snaps.publish(songs({{"/m/Other.mp3", "Other", "DJ"}, {"/dl/Night Drive.mp3", "", ""}}));
    EXPECT_EQ(f.searcher.search_all("night").size(), 1u);
    EXPECT_EQ(f.searcher.search_all("night").front()->source, library::Source::Local);
    // A new list from the source (a sync found more): its posts are searched.
    f.telegram =
        std::make_shared<search::TrackList>(search::TrackList{tg_song("Night Fever.mp3"), tg_song("Night Drive.mp3")});
    EXPECT_EQ(names(f.searcher.search_all("night")), (QStringList{"Night Drive", "Night Fever"}));
    // Case and separators do not count in a file name, and the name lookup keeps none of the
    // library's names itself (they would stay in memory after the library moved on).
    f.snaps.publish(songs({{"/m/Other.mp3", "Other", "DJ"}, {"/dl/NIGHT_fever.flac", "", ""}}));
    EXPECT_EQ(names(f.searcher.search_all("fever")), QStringList{"NIGHT_fever"}) << "the own copy only";
    f.searcher.warm();
    f.searcher.wait_for_warming();
    EXPECT_EQ(names(f.searcher.search_all("fever")), QStringList{"NIGHT_fever"}) << "the warmed names";
    for (const library::TrackPtr &t : f.snaps.current->tracks)
        EXPECT_TRUE(t->name_key->isDetached()) << t->path.toStdString();
}

TEST(SearchAll, StyleQueryAndReasons) {
    Fixture f;
    f.snaps.publish(songs({
        {"/m/Techno One.mp3", "Techno One", "DJ", 1, 130},
        {"/m/Plain.mp3", "Plain", "DJ", 1, 128},
        {"/m/Slow.mp3", "Slow", "DJ", 1, 90},
    }));
    f.telegram =
        std::make_shared<search::TrackList>(search::TrackList{tg_song("Techno Two.mp3"), tg_song("House Three.mp3")});
    auto got = f.searcher.search_all("techno");
    EXPECT_EQ(names(got), (QStringList{"DJ - Techno One", "DJ - Plain", "Techno Two"}));
    EXPECT_EQ(f.searcher.last_reasons().size(), 1u); // the tempo tier's song
    EXPECT_EQ(f.searcher.last_reasons().at(got[1]), QString("⏱ BPM 124–133"));

    // A word search empties the reasons.
    f.searcher.search_all("plain");
    EXPECT_TRUE(f.searcher.last_reasons().empty());
}

TEST(SearchAll, WarmingUpLeavesTheGuiThreadFree) {
    // warm() hands the indexes to a thread of the searcher's own and returns: while that thread
    // waits for the snapshot, the GUI thread's events go on and a search answers as it would have;
    // what the warming up made serves its own snapshot, and a newer one is looked up anew.
    Fixture f;
    f.snaps.publish(songs({{"/m/Other.mp3", "Other", "DJ"}, {"/dl/Night Drive.mp3", "", ""}}));
    f.telegram =
        std::make_shared<search::TrackList>(search::TrackList{tg_song("Night Drive.mp3"), tg_song("Night Fever.mp3")});
    const QStringList both{"Night Drive", "Night Fever"};
    f.snaps.hold();
    f.searcher.warm();
    bool beat = false;
    QTimer::singleShot(0, [&] { beat = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.snaps.waiting() == 1; }, 10000))
        << "warm() did not hand its work to a thread of its own";
    EXPECT_TRUE(QTest::qWaitFor([&] { return beat; }, 10000)) << "the GUI thread's events wait for the warming up";
    EXPECT_EQ(names(f.searcher.search_all("night")), both);
    EXPECT_EQ(f.searcher.search_all("night").front()->source, library::Source::Local);
    f.snaps.release();
    f.searcher.wait_for_warming();
    EXPECT_EQ(names(f.searcher.search_all("night")), both);
    EXPECT_EQ(f.searcher.search_all("night").back()->source, library::Source::Telegram);

    // Warmed for this snapshot; the DJ downloads the other song: the next one holds it.
    f.searcher.warm();
    f.searcher.wait_for_warming();
    f.snaps.publish(
        songs({{"/m/Other.mp3", "Other", "DJ"}, {"/dl/Night Drive.mp3", "", ""}, {"/dl/Night Fever.mp3", "", ""}}));
    const search::TrackList got = f.searcher.search_all("night");
    EXPECT_EQ(names(got), both);
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](const auto &t) { return t->source == library::Source::Local; }));
}

TEST(SearchAll, SearcherGoesWhileItWarmsUp) {
    // The warming up stops at its next step when its searcher goes, and touches nothing of it
    // afterwards (shown under the sanitizers).
    Snapshots snaps;
    std::vector<Song> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back({QString("/m/Song %1.mp3").arg(i), QString("Song %1").arg(i), "DJ"});
    snaps.publish(songs(many));
    auto searcher = std::make_unique<Searcher>(snaps.source());
    snaps.hold();
    searcher->warm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return snaps.waiting() == 1; }, 10000));
    snaps.release();
    searcher.reset();
    EXPECT_EQ(snaps.waiting(), 0);
}

TEST(SearchAll, WarmWithEmptyLibraryOnlyReloadsHistory) {
    Fixture f;
    int reloads = 0;
    search::history::History h(
        [&] {
            ++reloads;
            return QList<library::HistorySet>{};
        },
        [] { return false; });
    f.searcher.history = &h;
    f.searcher.warm();
    EXPECT_EQ(reloads, 1);
    f.snaps.publish(songs({{"/m/a.mp3", "A", "B"}}));
    f.searcher.warm();
    EXPECT_EQ(reloads, 2);
}

} // namespace
