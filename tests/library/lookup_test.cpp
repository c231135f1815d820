// Finding library tracks again: by path, as the current copy, and by Traktor's broadcast names.
#include "library_fixture.h"

using namespace velmora::library;
using namespace velmora::library::testing;

namespace {

class LookupTest : public LibraryTest {
protected:
    // Publishes tracks made from cache rows plus Rekordbox entries for the flagged ones.
    void publish(const std::vector<CacheRow> &rows, const std::vector<std::pair<QString, int>> &known = {}) {
        // Rows and Rekordbox entries are both in place before the reload and rebuild that merge
        // them. The entries have no title, so a song keeps the one from its row.
        insert_rows(lib->db_path(), rows);
        rb->places = {home.path() + "/rb.xml"};
        touch_file(rb->places[0]);
        for (const auto &[path, plays] : known)
            put_track(rb->triple.tracks, program_track(path, "", plays, [](Track &t) { t.in_rekordbox = true; }));
        lib->reload(Program::Rekordbox);
        lib->rebuild();
    }
};

TEST_F(LookupTest, ByPathAndFresh) {
    const QString a = music + "/Caf\u00e9/Song.mp3";
    publish({{a, "Old", "", "", 120}});
    const TrackPtr old = track(a);
    EXPECT_EQ(lib->by_path(music + "/cafe\u0301/SONG.mp3"), old) << "letter case and Unicode form fold";
    EXPECT_EQ(lib->by_path(music + "/none.mp3"), nullptr);
    EXPECT_EQ(lib->fresh(nullptr), nullptr);
    // A track the library does not hold comes back as it is, where by_path would give null.
    auto telegram = std::make_shared<const Track>(QStringLiteral("song.mp3"));
    EXPECT_EQ(lib->fresh(telegram), telegram);

    insert_rows(lib->db_path(), {{a, "New", "", "", 128}});
    // With no files to add, this still publishes a snapshot made from the changed row.
    lib->add_files({});
    {
        // Kept in its own block so that this pointer is gone before the check below that the song
        // is freed; held longer, it would keep the song alive.
        const TrackPtr now = lib->fresh(old);
        ASSERT_NE(now, old);
        EXPECT_EQ(now->bpm, 128.0) << "the new copy after a rebuild";
    }

    // A lookup's index of one snapshot keeps none of its songs once the library has moved on.
    const std::weak_ptr<const Track> was = lib->by_path(a);
    insert_rows(lib->db_path(), {{a, "Newer", "", "", 130}});
    lib->add_files({});
    EXPECT_TRUE(was.expired()) << "the replaced song is freed";
    EXPECT_EQ(lib->by_path(a)->bpm, 130.0);
}

TEST_F(LookupTest, ByPathOverManySongs) {
    std::vector<CacheRow> rows;
    for (int i = 0; i < 500; ++i)
        rows.push_back({music + QStringLiteral("/f%1.mp3").arg(i), QStringLiteral("t%1").arg(i)});
    publish(rows);
    for (int i = 0; i < 500; ++i) {
        // Stored as "f7.mp3", asked for as "F7.MP3": every lookup depends on the folding.
        const TrackPtr t = lib->by_path(music + QStringLiteral("/F%1.MP3").arg(i));
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->title, QStringLiteral("t%1").arg(i));
    }
    // The names end at f499, so this is the first one missing.
    EXPECT_EQ(lib->by_path(music + "/f500.mp3"), nullptr);
}

TEST_F(LookupTest, FindPlayingRanksKnownThenPlayedThenQuality) {
    const QString p1 = music + "/1.mp3", p2 = music + "/2.mp3", p3 = music + "/3.flac", p4 = music + "/4.mp3";
    // Three songs share a title, and only the one with the lowest stated bitrate above zero is
    // known to Rekordbox, so a choice by quality alone would miss it.
    publish({{p1, "Song", "Singer", "", 0, "", 320},
             {p2, "Song", "Other", "", 0, "", 128},
             {p3, "Song", "Singer", "", 0, "", 0},
             {p4, "Night Drive", "Band", "", 0, "", 320}},
            {{p2, 1}});
    EXPECT_EQ(lib->find_playing("", "Song")->path, p2) << "known to a DJ program wins";
    // The artist leaves the first and third songs. The FLAC wins over 320 although its row has
    // bitrate 0.
    EXPECT_EQ(lib->find_playing("Singer", "Song")->path, p3) << "then quality (lossless)";
    EXPECT_EQ(lib->find_playing("singer", "song")->path, p3) << "no exact match: the word match";
    EXPECT_EQ(lib->find_playing("Band", "Night")->path, p4) << "broadcast words found in the search text";
    EXPECT_EQ(lib->find_playing("Band", "Nigh")->path, p4) << "a word may be the start of a longer one";
    EXPECT_EQ(lib->find_playing("", "ight"), nullptr) << "but not an arbitrary piece of one";
    EXPECT_EQ(lib->find_playing("", "a"), nullptr) << "a single letter does not pick a random song";
    // "Drive" is in the title, but every word has to be found.
    EXPECT_EQ(lib->find_playing("Band", "Day Drive"), nullptr) << "one absent word: nothing";
}

TEST_F(LookupTest, FindPlayingTiesAndPlayCounts) {
    const QString p1 = music + "/1.mp3", p2 = music + "/2.mp3", p3 = music + "/3.mp3";
    // The rows differ only in their paths, so the play counts 3 and 4 decide.
    publish({{p1, "Song", "", "", 0, "", 320}, {p2, "Song", "", "", 0, "", 320}, {p3, "Song", "", "", 0, "", 320}},
            {{p2, 3}, {p3, 4}});
    EXPECT_EQ(lib->find_playing("", "Song")->path, p3) << "played more often";
    // The fake is emptied and also moved to a new place, because a program whose stamp is
    // unchanged is not loaded again.
    rb->triple = {};
    rb->places = {home.path() + "/rb2.xml"};
    touch_file(rb->places[0]);
    lib->reload(Program::Rekordbox);
    lib->rebuild();
    // No song is known or played any more, and the bitrates are equal.
    EXPECT_EQ(lib->find_playing("", "Song")->path, p1) << "all equal: the first in the snapshot";
}

TEST_F(LookupTest, BackwardsHebrewBroadcast) {
    const QString p = music + "/a.mp3";
    publish({{p, QStringLiteral("שלום עולם"), QStringLiteral("זמר")}});
    // The title reversed letter by letter, so the two words have also changed places and each
    // starts with the final form of its last letter. The artist is left empty, so the title alone
    // has to match.
    const TrackPtr t = lib->find_playing(QString(), QStringLiteral("םלוע םולש"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->path, p);
}

} // namespace
