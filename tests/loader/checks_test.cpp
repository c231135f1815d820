// Judging a deck drop: from the action the DJ program answered, or from Serato's record.
#include "loader_rig.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::loadertest;

namespace {

// Checks how the loader judges a drop on a deck, through the counters, miss records and messages a
// LoaderRig collects. For most programs the answered drop action decides: the DropCase table pairs
// an action and a program with the expected outcome, and check_drop is called once per row. A
// further test follows what a refusal does to the remembered deck positions. For Serato the
// verdict comes from successive reads of its decks, which the rig hands out from a prepared list.
struct DropCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char *name;
    const core::djsoft::DJApp *program;
    Qt::DropAction action;
    // How the drop point was found. Without a value the counters say "x", as in load_ok_x, and a
    // miss record holds an empty string.
    std::optional<QString> via;
    QString counter;
    QString why;     // the miss record's reason; empty: no miss
    QString message; // empty: none
};

// googletest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const DropCase &c, std::ostream *os) { *os << c.name; }

class DropCheck : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropCheck, JudgesTheAnsweredAction) {
    const DropCase &c = GetParam();
    LoaderRig rig;
    ScopedProgram program(*c.program);
    // Set beforehand so that both outcomes can be seen: a refusal on Traktor must remove the
    // entry, and the other rows must leave it. Deck index 1 is "B".
    rig.loader->asked.insert(QStringLiteral("B"));
    rig.loader->check_drop(c.action, 1, QPoint(1000, 200), c.via);
    // After a success the counter is the last one; after a miss one more follows it, so it is the
    // last but one. value() gives an empty string for an index out of range, so a missing counter
    // fails the comparison instead of crashing.
    EXPECT_EQ(rig.counts.value(rig.counts.size() - (c.why.isEmpty() ? 1 : 2)), c.counter);
    if (c.why.isEmpty()) {
        EXPECT_TRUE(rig.misses.empty());
        EXPECT_TRUE(rig.messages.isEmpty());
        EXPECT_TRUE(rig.loader->asked.contains(QStringLiteral("B")));
        return;
    }
    // The line below reads the first record, so an empty list has to end the test here.
    ASSERT_EQ(rig.misses.size(), 1u);
    EXPECT_EQ(rig.misses[0].why, c.why);
    EXPECT_EQ(rig.misses[0].via, c.via.value_or(QString()));
    EXPECT_EQ(rig.forgets, 1);
    EXPECT_EQ(rig.messages, QStringList{c.message});
    // Only Traktor's taught state changes after a refusal.
    EXPECT_EQ(rig.loader->asked.contains(QStringLiteral("B")), !(*c.program == core::djsoft::TRAKTOR));
}

// The common end of the Traktor messages. It names deck B, so it fits only rows for deck index 1.
const QString K_LONG = QStringLiteral(
    " B: לא מצאתי נכון את הדק במסך. גרור פעם אחת את השיר בעכבר לדק B, ואני אלמד את המקום (גם לפעם הבאה).");

// The same LinkAction is a success for VirtualDJ but means a list for Traktor, so the action
// cannot be judged without the program. The messages number decks from one: index 1 reads as deck
// 2 in the last row.
INSTANTIATE_TEST_SUITE_P(
    Loader, DropCheck,
    ::testing::Values(DropCase{"copy_taken",
                               &core::djsoft::TRAKTOR,
                               Qt::CopyAction,
                               QStringLiteral("screen"),
                               QStringLiteral("load_ok_screen"),
                               {},
                               {}},
                      DropCase{"link_taken_by_virtualdj",
                               &core::djsoft::VIRTUALDJ,
                               Qt::LinkAction,
                               std::nullopt,
                               QStringLiteral("load_ok_x"),
                               {},
                               {}},
                      DropCase{"link_on_traktor_fell_on_a_list", &core::djsoft::TRAKTOR, Qt::LinkAction,
                               QStringLiteral("screen"), QStringLiteral("load_miss_screen_list"),
                               QStringLiteral("list"),
                               QStringLiteral("⚠️ השיר נפל על רשימה במקום על דק") + K_LONG},
                      DropCase{"move_refused", &core::djsoft::TRAKTOR, Qt::MoveAction, QStringLiteral("manual"),
                               QStringLiteral("load_miss_manual_none"), QStringLiteral("refused"),
                               QStringLiteral("⚠️ השיר לא נכנס לדק") + K_LONG},
                      DropCase{"rekordbox_refused", &core::djsoft::REKORDBOX, Qt::IgnoreAction, std::nullopt,
                               QStringLiteral("load_miss_x_none"), QStringLiteral("refused"),
                               QStringLiteral("השיר לא נכנס לדק 2. נסה לגרור אותו בעכבר.")}),
    [](const ::testing::TestParamInfo<DropCase> &i) { return std::string(i.param.name); });

// Listed as plain DropCheck, while the table's runs are listed under Loader/DropCheck, so a filter
// of DropCheck.* selects this test alone.
TEST(DropCheck, RefusedPointsStopServing) {
    LoaderRig rig;
    // A learned spot is stored and looked up with a window, so learn, learned and the rig's desk
    // must all use this one.
    const platform::Rect window{0, 0, 1440, 900};
    rig.desk.window = window;
    // A refused screen point: the deck's screen point is distrusted for the session.
    rig.loader->check_drop(Qt::IgnoreAction, 1, QPoint(1000, 200), QStringLiteral("screen"));
    EXPECT_TRUE(rig.loader->bad_auto.contains(QStringLiteral("B")));
    // A refused taught spot: this session's spot and the learned one go.
    rig.loader->session_spots.insert(QStringLiteral("A"), QPoint(300, 200));
    // Stored next to the session's spot, because one refusal has to clear both; with only one of
    // them set, half of the check would prove nothing.
    rig.loader->learn(QStringLiteral("A"), QPoint(300, 200), window);
    rig.loader->check_drop(Qt::IgnoreAction, 0, QPoint(300, 200), QStringLiteral("spot"));
    EXPECT_FALSE(rig.loader->session_spots.contains(QStringLiteral("A")));
    EXPECT_FALSE(rig.loader->learned(QStringLiteral("A"), window));
    // A refused "spot" says nothing about the screen point, so deck A must not become distrusted
    // as B did above.
    EXPECT_FALSE(rig.loader->bad_auto.contains(QStringLiteral("A")));
}

TEST(SeratoCheck, ReadsUntilTheSongShowsOrTheLastRead) {
    const QString path = QStringLiteral("/music/Song.mp3");
    {
        // Found at the third read: counted once, no fourth read, no message.
        LoaderRig rig;
        ScopedProgram program(core::djsoft::SERATO);
        // The reads are answered from this list in order. Its decks are numbered from one, so deck
        // 1 here is index 0 in the call below.
        rig.serato = {loader::SeratoDecks{{1, {1.0, QStringLiteral("/music/old.mp3")}}},
                      loader::SeratoDecks{{1, {1.0, QStringLiteral("/music/old.mp3")}}},
                      loader::SeratoDecks{{1, {2.0, path}}}};
        rig.loader->check_serato(0, path, QPoint(300, 200), QStringLiteral("spot"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.counts.contains(QStringLiteral("load_ok_spot")); }, 3000));
        // Two of the three records are used up, so the song was found at the third read and not
        // sooner.
        EXPECT_EQ(rig.serato.size(), 1u);
        // Gives a read too many the time to happen; it would add a second counter and break the
        // exact comparison below.
        QTest::qWait(800);
        EXPECT_EQ(rig.counts, QStringList{QStringLiteral("load_ok_spot")});
        EXPECT_TRUE(rig.messages.isEmpty());
    }
    {
        // The last read still shows another song on deck 2.
        LoaderRig rig;
        ScopedProgram program(core::djsoft::SERATO);
        rig.serato = {loader::SeratoDecks{{2, {1.0, QStringLiteral("/music/old.mp3")}}}};
        // The final 1 makes this the last read, so the verdict is in when the call returns and no
        // wait is needed.
        rig.loader->check_serato(1, path, QPoint(1000, 200), std::nullopt, 1);
        EXPECT_EQ(rig.counts, QStringList{QStringLiteral("load_miss_x_serato")});
        EXPECT_EQ(rig.messages, QStringList{QStringLiteral("השיר לא נכנס לדק 2. נסה לגרור אותו בעכבר.")});
    }
    {
        // No live session and no record: nothing to judge by.
        LoaderRig rig;
        ScopedProgram program(core::djsoft::SERATO);
        // The rig's list is empty here. Even at the last read, the lack of a record is neither a
        // success nor a miss.
        rig.loader->check_serato(0, path, QPoint(300, 200), std::nullopt, 1);
        EXPECT_TRUE(rig.counts.isEmpty());
        EXPECT_TRUE(rig.messages.isEmpty());
    }
}

} // namespace
