// Search by music style: tags, the DJ's habits and the tempo range, with the reasons shown.
#include "qt_print.h"
#include "library_fixture.h"
#include "search/history.h"
#include "search/search.h"
#include "text/styles.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velmora;
using namespace velmora::test;

namespace {

// The query must name a style that detect_style knows, because the result is handed back as a
// reference into what that lookup returned.
const text::styles::Style &style(const QString &query) {
    const text::styles::Style *s = text::styles::detect_style(query);
    EXPECT_TRUE(s) << query.toStdString();
    return *s;
}

// Tag kinds as the songs carry them. The kind is also the first half of a tag reason, as in kind,
// colon, tag value, so the expected rows repeat these exact words.
const QString FOLDER = QStringLiteral("תיקייה"), PLAYLIST = QStringLiteral("פלייליסט"), GENRE = QStringLiteral("ז'אנר");

// snaps stands before searcher because members are built in order and the searcher takes its
// source from snaps.
struct StyleFixture {
    Snapshots snaps;
    search::Searcher searcher{snaps.source()};
    // (title, reason or "" when none), in result order.
    std::vector<std::pair<QString, QString>> run(const QString &query, int limit = 600) {
        std::vector<std::pair<QString, QString>> out;
        // Reasons are kept per track pointer and belong to the latest search, so they are read
        // right after it. A song without an entry gives an empty string.
        for (const auto &t : searcher.style_search(style(query), query, limit)) {
            const auto it = searcher.last_reasons().find(t);
            out.emplace_back(t->title, it == searcher.last_reasons().end() ? QString() : it->second);
        }
        return out;
    }
};

using Rows = std::vector<std::pair<QString, QString>>;

TEST(StyleSearch, TiersAndReasons) {
    StyleFixture f;
    search::history::History h;
    f.searcher.history = &h;
    // The history's sets hold path keys, not plain paths, so both sides must go through path_key
    // to meet.
    const auto key = [](const char *p) { return library::path_key(p); };
    // Afro house: match word "afro", 118 to 127 BPM.
    f.snaps.publish(songs({
        {"/m/p1.mp3", "Playlist Song", "a", 1, 122, "", {{FOLDER, "Deep"}, {PLAYLIST, "Sunset Afrobeats"}}},
        {"/m/p2.mp3", "Genre Song", "a", 5, 100, "", {{GENRE, "Afro House"}}},
        {"/m/p3.mp3", "Afro Dance", "a", 2, 0}, // title only, no tempo
        {"/m/h1.mp3", "Played Right After", "a", 0, 120},
        {"/m/h2.mp3", "Played Twice Far", "a", 0, 125},
        {"/m/h3.mp3", "Played After But Slow", "a", 0, 100},
        {"/m/h4.mp3", "Played After No Tempo", "a", 0, 0},
        {"/m/r1.mp3", "Range Top", "a", 1, 127.4},
        {"/m/r2.mp3", "Range Over", "a", 9, 127.5},
        {"/m/r3.mp3", "Range Under", "a", 9, 117.9},
        {"/m/r4.mp3", "Range Bottom Popular", "a", 7, 118},
        {"/m/r5.mp3", "Range Remix Popular (Remix)", "a", 7, 126},
        {"/m/r6.mp3", "Telegram In Range", "a", 50, 120, "", {}, library::Source::Telegram},
    }));
    // h1 right after a tier-1 song; h2 twice at distance 4 (0.5); h3 and h4 right after.
    h._build({{key("/m/p1.mp3"), key("/m/h1.mp3")},
              {key("/m/p2.mp3"), key("/m/x1"), key("/m/x2"), key("/m/x3"), key("/m/h2.mp3")},
              {key("/m/p2.mp3"), key("/m/x1"), key("/m/x2"), key("/m/x3"), key("/m/h2.mp3")},
              {key("/m/p3.mp3"), key("/m/h3.mp3"), key("/m/h4.mp3")}});

    // The label shows whole numbers, but the upper end reaches further: 127.4 is still in while
    // 127.5 is out. The lower end is strict, since 117.9 is out.
    const QString habit = QStringLiteral("🎧 מנוגן אצלך עם אפרו האוס");
    const QString range = QStringLiteral("⏱ BPM 118–127");
    // Genre Song is in at 100 BPM because a tag match needs no tempo. Playlist Song, at 122, fits
    // the range too but is listed once, in its first tier. Played Twice Far gathers only 0.5, too
    // little for tier 2, and comes in by its tempo. The Telegram song stays out despite its 50
    // plays.
    const Rows expected = {
        // Tier 1 in song order (most played first).
        {"Genre Song", "🏷 ז'אנר: Afro House"},
        {"Afro Dance", ""},
        {"Playlist Song", "🏷 פלייליסט: Sunset Afrobeats"},
        // Tier 2.
        {"Played Right After", habit},
        // Tier 3: most played, remixes before plain ones, then quality and name.
        {"Range Remix Popular (Remix)", range},
        {"Range Bottom Popular", range},
        {"Range Top", range},
        {"Played Twice Far", range},
    };
    EXPECT_EQ(f.run("afro house"), expected);
    // The limit counts across the tiers: three tagged songs, one habit and one from the range.
    EXPECT_EQ(f.run("afro house", 5).size(), 5u);

    // Without the history, or when it cannot be reloaded, tier 2 is empty.
    f.searcher.history = nullptr;
    Rows no_habits = expected;
    // Row 3 is the habit song. At 120 BPM it falls to the range tier, where with 0 plays it lands
    // after Range Top and, by name, before Played Twice Far.
    no_habits.erase(no_habits.begin() + 3);
    no_habits.insert(no_habits.begin() + 6, {"Played Right After", range});
    EXPECT_EQ(f.run("afro house"), no_habits);
    search::history::History broken({}, []() -> bool { throw std::runtime_error("settings unreadable"); });
    // The sets are filled in first, so the missing tier comes from the throwing callback and not
    // from an empty history. The exception must not leave the search either.
    broken._build(h.sets);
    f.searcher.history = &broken;
    EXPECT_EQ(f.run("afro house"), no_habits);
}

TEST(StyleSearch, TagAcrossTwoTags) {
    StyleFixture f;
    // "tech house" spans the end of one tag and the start of the next.
    f.snaps.publish(songs({{"/m/a.mp3", "Song", "a", 0, 0, "", {{FOLDER, "Deep Tech"}, {PLAYLIST, "House Classics"}}},
                           {"/m/b.mp3", "Other", "a", 0, 0, "", {{PLAYLIST, "Best Tech House"}}}}));
    // A single tag holding the whole style is quoted in the reason. When only the joined tags
    // match, the reason names the style instead.
    EXPECT_EQ(f.run("tech house"),
              (Rows{{"Other", "🏷 פלייליסט: Best Tech House"}, {"Song", "🏷 תגית: טק האוס"}}));
}

TEST(StyleSearch, StyleWithoutTempoRange) {
    StyleFixture f;
    search::history::History h;
    f.searcher.history = &h;
    f.snaps.publish(songs({{"/m/a.mp3", "Mizrahi Hit", "a", 0, 0},
                           {"/m/b.mp3", "Fast Neighbour", "a", 0, 170},
                           {"/m/c.mp3", "Untimed Neighbour", "a", 0, 0},
                           {"/m/d.mp3", "Unrelated", "a", 9, 100}}));
    // With no range to check, 170 BPM does not keep b out. There is no tempo tier either, so d is
    // absent despite its 9 plays.
    h._build({{library::path_key("/m/a.mp3"), library::path_key("/m/b.mp3"), library::path_key("/m/c.mp3")}});
    // c is near a at weight 0.5 only; b right after it.
    EXPECT_EQ(f.run("מזרחית"), (Rows{{"Mizrahi Hit", ""}, {"Fast Neighbour", "🎧 מנוגן אצלך עם מזרחית"}}));
}

TEST(StyleSearch, ThreeTiersHoldEachSongOnceAndCutAt600) {
    StyleFixture f;
    search::history::History h;
    f.searcher.history = &h;
    std::vector<Song> lib;
    QStringList set;
    // 100 songs match by title and all 700 share one tempo and one set, so a song such as number
    // 100, right after a Techno one, qualifies by habit and by tempo alike.
    for (int k = 0; k < 700; ++k) {
        const QString p = QString("/m/%1.mp3").arg(k);
        lib.push_back({p, k < 100 ? QString("Techno %1").arg(k) : QString("Song %1").arg(k), "a", k % 7, 130});
        set << library::path_key(p);
    }
    f.snaps.publish(songs(lib));
    h._build({set});
    const auto got = f.searcher.style_search(style("techno"), "techno");
    ASSERT_EQ(got.size(), 600u);
    // Raw pointers are enough to spot a repeat, as got keeps the tracks alive meanwhile.
    std::set<const library::Track *> seen;
    for (const auto &t : got)
        EXPECT_TRUE(seen.insert(t.get()).second) << t->title.toStdString();
    EXPECT_TRUE(got[0]->title.startsWith("Techno"));
    // A limit below the 100 title matches cuts inside the first tier.
    EXPECT_EQ(f.searcher.style_search(style("techno"), "techno", 10).size(), 10u);
}

} // namespace
