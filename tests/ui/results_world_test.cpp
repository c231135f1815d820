// 🌍 The songs DJs played around the reference, over a fake DJ-set source, and matching song
// names from set lists and playlists to the DJ's files and Telegram songs.
#include "results_rig.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
using namespace velmora::uitest;

namespace {

// Never answers by itself: lookup only notes the reference, and the tests call on_world_done
// directly, so they decide the order of early, final and late answers.
class FakeWorld : public WorldLink {
public:
    bool lookup(const TrackPtr &ref) override {
        // Noted before the refusal is decided, so asked holds refused requests too.
        asked << ref;
        return accept;
    }
    bool il_syncing() const override { return syncing; }
    // accept = false plays a busy source; syncing = true adds the note about sets still being
    // gathered to the message for an empty final answer.
    bool accept = true, syncing = false;
    TrackList asked;
};

// One neighbour as the source reports it: the number of sets, then the counts after and before the
// reference. il marks a row from Israeli DJs, and track carries a song already found by sound for
// a name that may match no file.
online::world::Row row(const QString &name, int count, int after, int before, bool il = false,
                       TrackPtr track = nullptr) {
    online::world::Row r{name, count, after, before};
    r.src = il ? QStringLiteral("il") : QString();
    r.track = std::move(track);
    return r;
}

// Each test starts with the window shown and one row, songs[0], as the reference. The tests
// compare track pointers with those the library published, so songs must keep the order of
// fixed_songs: 0 is Tel Aviv (128, Am), 3 Savta (133, Am), 6 Mesibat Boker (128, C), 8 Levels
// (126, C#m).
class World : public ::testing::Test {
protected:
    void SetUp() override {
        songs = rig.songs(fixed_songs());
        SearchPopup &w = rig.win();
        w.set_world_link(&world);
        w.show();
        w.fill({songs[0]});
    }
    // Walks the results rather than the reasons, so the texts come out in row order and a
    // comparison checks the ranking as well.
    QStringList reasons_shown() {
        QStringList out;
        SearchPopup &w = rig.win();
        for (const TrackPtr &t : w.results())
            out << w.reasons().at(t);
        return out;
    }
    ResultsRig rig;
    FakeWorld world;
    std::vector<library::TrackPtr> songs;
};

TEST_F(World, ScoresMatchesAndOrdersTheNeighbours) {
    SearchPopup &w = rig.win();
    w.show_world();
    ASSERT_EQ(world.asked, TrackList{songs[0]});
    EXPECT_EQ(w.mode(), Mode::World);
    EXPECT_EQ(parts(w).status->text(), "🌍 מחפש בסטים של דיג'יים בארץ ובעולם: " + songs[0]->display + "…");

    // Seven rows become six results: both Savta rows resolve to songs[3] and merge, while the two
    // rows of the unknown song stay apart. The count alone does not rank: the unknown song with 4
    // sets ends up last, below "x" with 2.
    const online::world::Rows rows = {
        row("Eden Ben Zaken - Savta", 2, 2, 1, true),
        row("Nobody - Unknown Song", 0, 1, 0, true),
        row("Someone - Else", 0, 0, 3, true, songs[6]),
        row("Eden Ben Zaken - Savta", 3, 1, 0),
        row("Avicii - Levels", 1, 0, 0),
        row("Nobody - Unknown Song", 4, 2, 0),
        row("x", 2, 3, 0),
    };
    w.on_world_done(songs[0], rows, QString(), true);
    // Stops the test here on a wrong size, because the checks below read fixed positions.
    ASSERT_EQ(w.results().size(), 6);
    EXPECT_EQ(w.results()[0], songs[3]) << "2 + 0.7 + 1.5 + 1 = 5.2";
    EXPECT_EQ(w.results()[1], songs[6]) << "the sound-alike track of a row that found nothing by words";
    EXPECT_EQ(w.results()[2]->source, library::Source::World);
    EXPECT_EQ(w.results()[3]->path, "x");
    EXPECT_EQ(w.results()[4], songs[8]);
    EXPECT_EQ(w.results()[5]->source, library::Source::World);
    EXPECT_NE(w.results()[2], w.results()[5]) << "a missing song named twice is two idea rows";
    EXPECT_EQ(w.results()[2]->artist, "Nobody");
    EXPECT_EQ(w.results()[2]->title, "Unknown Song");
    // The merged Savta row shows the Israeli count, 2, not the 3 of the other row. A count of 0
    // still reads as one set. Levels has neither an after nor a before count, so no direction is
    // shown, and C#m against Am leaves only the tempo (126 against 128) as a match.
    EXPECT_EQ(reasons_shown(), (QStringList{
                                   "🇮🇱 ב-2 סטים · לפני ואחרי · מתאים בסולם ובקצב",
                                   "🇮🇱 בסט אחד · לפני · מתאים בסולם ובקצב",
                                   "🇮🇱 בסט אחד · אחרי",
                                   "🌍 ב-2 סטים · אחרי",
                                   "🌍 בסט אחד · מתאים בקצב",
                                   "🌍 ב-4 סטים · אחרי",
                               }));
    // Israeli: Savta, Mesibat Boker and one idea row. Matching: Savta, Mesibat Boker and Levels,
    // which are also the three files the DJ has.
    EXPECT_EQ(parts(w).status->text(),
              "🌍 מה מנגנים ליד (השיר המסומן): " + songs[0]->display +
                  "   ·   🇮🇱 3 מדיג'יים ישראלים   ·   3 מתאימים בסולם/קצב   ·   יש לך 3, בטלגרם 0");
}

TEST_F(World, EarlyAndFinalAnswersAndTheSelectionBetween) {
    SearchPopup &w = rig.win();
    w.show_world();
    // The last argument tells a final answer (true) from an early one (false).
    w.on_world_done(songs[0], {}, QString(), false);
    EXPECT_EQ(w.results(), TrackList{songs[0]}) << "an early answer without rows is ignored";
    w.on_world_done(songs[0], {row("Eden Ben Zaken - Savta", 1, 1, 0, true), row("Avicii - Levels", 1, 1, 0, true)},
                    QString(), false);
    EXPECT_EQ(w.results(), (TrackList{songs[3], songs[8]}));
    EXPECT_TRUE(parts(w).status->text().endsWith("   ·   🌍 עוד מחפש בסטים בעולם…"));
    // The sort swaps the two rows, so row 1 is now Savta; without it, row 1 would be Levels.
    w.on_header_click(1); // by tempo: Levels 126 above Savta 133
    w.select_row(1);
    ASSERT_EQ(w.selected_track(), songs[3]);
    // The final answer replaces the whole list, so the selection has to be found again by track,
    // not by row number.
    w.on_world_done(songs[0],
                    {row("Eden Ben Zaken - Savta", 1, 1, 0, true), row("Avicii - Levels", 1, 1, 0, true),
                     row("Noa Kirel - Unicorn", 1, 1, 0)},
                    QString(), true);
    EXPECT_EQ(w.results().size(), 3);
    EXPECT_EQ(w.selected_track(), songs[3]) << "the DJ's choice among the early rows stays";
    EXPECT_FALSE(parts(w).status->text().contains("עוד מחפש"));
    // A final answer without rows keeps the list and says so.
    world.syncing = true;
    w.on_world_done(songs[0], {}, QString(), true);
    EXPECT_EQ(w.results().size(), 3);
    EXPECT_EQ(parts(w).status->text(), "🌍 אף דיג'יי (בארץ או בעולם) לא תיעד מה ניגן ליד " + songs[0]->display +
                                           " — נסה ★  (הסטים של הדיג'יים הישראלים עוד נאספים מיוטיוב…)");
    // An error text takes the place of the whole message: syncing is still true, yet its note is
    // gone.
    w.on_world_done(songs[0], {}, "אין חיבור", true);
    EXPECT_EQ(parts(w).status->text(), "🌍 אין חיבור");
    EXPECT_EQ(w.mode(), Mode::World);
}

// An answer counts only for the latest request, matched by pointer, and only while the window
// still waits for it. Each case breaks one of these conditions and then delivers a final answer
// with a row that would otherwise change the list.
TEST_F(World, StaleAnswersAreIgnored) {
    SearchPopup &w = rig.win();
    const online::world::Rows rows = {row("Avicii - Levels", 1, 1, 0)};
    struct Case {
        const char *name;
        std::function<void()> after_request;
        std::function<TrackPtr()> answer_for;
    };
    const Case cases[] = {
        {"an equal record is not the request", [] {}, [&] { return std::make_shared<Track>(*songs[0]); }},
        {"a newer request refused by the busy source",
         [&] {
             // The refused request still replaces the one for songs[0], whose late answer must
             // then be dropped. accept goes back to true for the next case.
             world.accept = false;
             w.fill({songs[3]});
             w.show_world();
             world.accept = true;
         },
         [&] { return songs[0]; }},
        {"the DJ typed", [&] { rig.type("a"); }, [&] { return songs[0]; }},
        {"the window was hidden", [&] { w.hide(); }, [&] { return songs[0]; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case left behind, such as typed text or another reference,
        // before a new request is made.
        w.show();
        w.set_mode(Mode::Search);
        parts(w).edit->clear();
        w.fill({songs[0]});
        w.show_world();
        // Without a request really waiting, the unchanged list below would prove nothing.
        ASSERT_EQ(w.mode(), Mode::World);
        c.after_request();
        // Taken after the disturbance, since typing or a new fill changes the list on its own.
        const TrackList before = w.results();
        w.on_world_done(c.answer_for(), rows, QString(), true);
        EXPECT_EQ(w.results(), before);
    }
    // No reference song: the message, and nothing asked.
    w.show();
    w.set_mode(Mode::Search);
    // An empty list leaves no reference, and this rig has no broadcast to supply one.
    w.fill({});
    // Drops the requests noted by the cases above, so that an empty list means none was made now.
    world.asked.clear();
    w.show_world();
    EXPECT_TRUE(world.asked.isEmpty());
    EXPECT_EQ(parts(w).status->text(), "אין שיר לחפש אחריו — חפש ובחר שיר, או הפעל Broadcast ב-Traktor.");
    EXPECT_EQ(w.mode(), Mode::Search);
}

// match_song returns the track and whether the match is approximate: true when the title fits but
// the artist does not. With an empty artist, the name is split at the dash first.
TEST_F(World, MatchingASongName) {
    StubTelegram tg;
    auto post = std::make_shared<Track>("Tzohorayim.mp3");
    post->title = "Tzohorayim";
    post->artist = "Hanan Ben Ari";
    post->source = library::Source::Telegram;
    post->finalize();
    auto levels = std::make_shared<Track>("Levels.mp3");
    levels->title = "Levels";
    levels->artist = "Other";
    levels->source = library::Source::Telegram;
    levels->finalize();
    tg.list->push_back(post);
    tg.list->push_back(levels);
    // The Telegram source is given to the window's constructor, so it takes a new window to add
    // one.
    SearchPopup &w = rig.reopen(&tg);
    struct Case {
        QString artist, title;
        TrackPtr want; // none: an idea row
        bool approx;
    };
    const Case cases[] = {
        {"Eden Ben Zaken", "Savta", songs[3], false},
        {"Omer Adam", "Tel Aviv", songs[1], false},   // the remix comes first in the song order
        {"Omer Adam", "שני משוגעים", songs[2], true}, // the DJ's file names the artist in Hebrew
        {"", "Eden Ben Zaken - Savta", songs[3], false},
        {"", "Unknown - Nothing Here", nullptr, false},
        {"Nobody", "Extended Mix (Live Version)", nullptr, false}, // only generic words
        {"Nobody", "Ab C", nullptr, false},                        // too short alone
        {"Nobody", "Levels", songs[8], true},                      // the own file before Telegram
        {"Nobody", "Tzohorayim", post, true},
        {"Hanan Ben Ari", "Tzohorayim", post, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.artist + " / " + c.title).toStdString());
        const auto [t, approx] = w.match_song(c.artist, c.title);
        if (c.want) {
            EXPECT_EQ(t, c.want);
        } else {
            // A miss is not a null track but a new idea row, recognised by its source.
            EXPECT_EQ(t->source, library::Source::World);
        }
        EXPECT_EQ(approx, c.approx);
    }
    const TrackPtr idea = w.match_song("", "Unknown - Nothing Here").first;
    EXPECT_EQ(idea->artist, "Unknown");
    EXPECT_EQ(idea->title, "Nothing Here");
    // The idea row keeps the full name as its path, although artist and title were split from it.
    EXPECT_EQ(idea->path, "Unknown - Nothing Here");
}

// main_artist cuts at the first joiner, in upper or lower case, but only where it stands as a
// word: "Axwell x Ingrosso" gives "Axwell", while "Xander" stays whole.
TEST(WorldNames, MainArtistAndCoreTitle) {
    const std::pair<QString, QString> artists[] = {
        {"Omer Adam feat. Static", "Omer Adam"},
        {"A & B", "A"},
        {"A, B", "A"},
        {"Axwell x Ingrosso", "Axwell"},
        {"Tom and Jerry", "Tom"},
        {"Ben Ft Noa", "Ben"},
        {"Dj VS Dj", "Dj"},
        {"Xander", "Xander"},
        {"  Solo  ", "Solo"},
    };
    for (const auto &[in, out] : artists)
        EXPECT_EQ(main_artist(in), out) << in.toStdString();
    // Round, square and curly brackets go with their content, then the spaces left over are joined
    // and dashes at the ends trimmed: "A (x) B (y)" gives "A B".
    const std::pair<QString, QString> titles[] = {
        {"Tel Aviv (Extended Mix)", "Tel Aviv"},
        {"Song [Live] {2020} - ", "Song"},
        {"A (x) B (y)", "A B"},
        {"- Intro -", "Intro"},
    };
    for (const auto &[in, out] : titles)
        EXPECT_EQ(core_title(in), out) << in.toStdString();
}

} // namespace
