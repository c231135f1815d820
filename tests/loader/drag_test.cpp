// The drag's end: what the DJ hears about the preparation list, where the search window goes,
// which check follows, and a drag that hangs.
#include "loader_rig.h"

#include "core/osflags.h"

#include <QElapsedTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace velmora;
using namespace velmora::loadertest;
using screen::Point;

namespace {

// One run of the preparation test: the first `songs` rows are selected, the drag ends with
// `answer`, and the DJ then hears `message` and nothing else. `marked` is how many songs the
// window lists as added today afterwards, so it is 0 where the program ignored the drop.
struct PrepCase {
    const char *name;
    const core::djsoft::DJApp *program;
    int songs;
    Qt::DropAction answer;
    QString message;
    int marked;
};

// GoogleTest finds this through argument-dependent lookup and shows the case's name when a test
// fails, instead of the struct's raw bytes.
void PrintTo(const PrepCase &c, std::ostream *os) { *os << c.name; }

class PrepDrop : public ::testing::TestWithParam<PrepCase> {};

TEST_P(PrepDrop, SaysAddedOnlyWhenTheProgramTookTheSongs) {
    const PrepCase &c = GetParam();
    LoaderRig rig;
    ScopedProgram program(*c.program);
    // Three songs are listed even when one is dragged, so the count of dropped files below also
    // proves that unselected rows stay out.
    rig.songs({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    QList<int> rows;
    for (int i = 0; i < c.songs; ++i)
        rows.append(i);
    rig.select_rows(rows);
    // This look holds no deck, just the preparation point.
    rig.set_looks({look({}, Point{200, 640})});
    rig.answer = c.answer;
    rig.loader->load(ui::PREP);
    ASSERT_TRUE(rig.finished());
    ASSERT_EQ(rig.drops.size(), 1);
    EXPECT_EQ(rig.drops[0].size(), c.songs);
    // Comparing the whole list also catches a second message, or none.
    EXPECT_EQ(rig.messages, QStringList{c.message});
    EXPECT_EQ(rig.popup->prep_added_today().size(), c.marked);
}

// Both a copy and a link answer count as taken. The wording changes between one song and several,
// so taken and ignored drops are each tried with 1 and with 3. The case's name becomes part of the
// test's name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Loader, PrepDrop,
    ::testing::Values(PrepCase{"one_song_taken", &core::djsoft::TRAKTOR, 1, Qt::CopyAction,
                               QStringLiteral("נוסף שיר אחד ל-Preparation ✔"), 1},
                      PrepCase{"three_songs_taken", &core::djsoft::TRAKTOR, 3, Qt::CopyAction,
                               QStringLiteral("נוספו 3 שירים ל-Preparation ✔"), 3},
                      PrepCase{"serato_prepare", &core::djsoft::SERATO, 1, Qt::LinkAction,
                               QStringLiteral("נוסף שיר אחד ל-Prepare ✔"), 1},
                      PrepCase{"ignored_drop", &core::djsoft::TRAKTOR, 3, Qt::IgnoreAction,
                               QStringLiteral("Traktor לא קיבל את השירים ל-Preparation. נסה לגרור אותם בעכבר."), 0},
                      PrepCase{"ignored_single", &core::djsoft::VIRTUALDJ, 1, Qt::IgnoreAction,
                               QStringLiteral("VirtualDJ לא קיבל את השיר ל-Automix. נסה לגרור אותו בעכבר."), 0}),
    [](const ::testing::TestParamInfo<PrepCase> &i) { return std::string(i.param.name); });

TEST(Drag, UnpinnedWindowHidesAndPinnedOneComesHome) {
    for (const bool pinned : {false, true}) {
        LoaderRig rig;
        rig.songs({QStringLiteral("one")});
        parts(*rig.popup).pin->setChecked(pinned);
        rig.popup->show();
        rig.popup->move(200, 300);
        // Read back after the move, so the later comparison does not depend on the window landing
        // exactly at 200, 300.
        const QPoint home = rig.popup->pos();
        rig.set_looks({look({{'A', Point{300, 200}}})});
        // Starts as true so that the test fails if the drag never begins and the hook never runs.
        bool shown_during = true;
        rig.before_answer = [&] { shown_during = rig.popup->isVisible(); };
        rig.loader->load(0);
        ASSERT_TRUE(rig.finished());
        EXPECT_FALSE(shown_during) << "the window leaves the screen for the drag";
        EXPECT_EQ(rig.popup->isVisible(), pinned);
        if (pinned) {
            EXPECT_EQ(rig.popup->pos(), home);
        }
    }
}

// The loader goes away while its mouse script holds the button down and waits for the drag: the
// button is let go before the loader is gone, and nothing reaches the pointer afterwards.
TEST(Drag, ALoaderClosedMidDragLetsGoAndLeavesNothingRunning) {
    LoaderRig rig;
    rig.songs({QStringLiteral("one")});
    rig.set_looks({look({{'A', Point{300, 200}}})});
    rig.loader->load(0); // no events are handled below: the drag itself never begins
    QElapsedTimer t;
    t.start();
    // A plain sleep, because QTest::qWait would run the event loop and let the drag begin. The
    // mouse script writes the log from its own thread, and log() takes the desk's lock.
    while (!rig.desk.log().contains(QStringLiteral("down")) && t.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(rig.desk.log().contains(QStringLiteral("down")));
    t.restart();
    rig.loader.reset();
    // Only a hang is caught by time: how soon the button is let go depends on the machine's load.
    EXPECT_LT(t.elapsed(), 30000) << "the loader's end waited for its mouse script for good";
    // A copy taken once the loader is gone. A script that outlived it would add entries during the
    // 2.5 seconds of silence, and the two lists would differ.
    const QStringList at_end = rig.desk.log();
    EXPECT_EQ(at_end.last(), QStringLiteral("up")) << "the button was let go";
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(rig.desk.log(), at_end) << "nothing reached the pointer after the loader went away";
}

TEST(Drag, DeckDropIsJudgedOffMacOnly) {
    for (const bool mac : {false, true}) {
        // Declared before the rig, so the loader is both built and destroyed while this setting
        // stands.
        core::ScopedOs os(mac, false);
        LoaderRig rig;
        rig.songs({QStringLiteral("one")});
        rig.set_looks({look({{'B', Point{1000, 200}}})});
        rig.answer = Qt::IgnoreAction;
        // Decks are counted from 0 here, so 1 is deck B, the one deck in the look.
        rig.loader->load(1);
        ASSERT_TRUE(rig.finished());
        // Gives the event loop a little longer, so that work queued at the end of the load can run
        // before the counts are read.
        QTest::qWait(30);
        if (mac) {
            EXPECT_TRUE(rig.messages.isEmpty());
            EXPECT_FALSE(rig.counts.contains(QStringLiteral("load_miss_screen_none")));
        } else {
            EXPECT_TRUE(rig.counts.contains(QStringLiteral("load_miss_screen_none")));
            EXPECT_TRUE(rig.loader->bad_auto.contains(QStringLiteral("B")));
        }
    }
}

TEST(Drag, SeratoDeckDropIsCheckedFromSeratosRecord) {
    LoaderRig rig;
    ScopedProgram program(core::djsoft::SERATO);
    const ui::TrackList list = rig.songs({QStringLiteral("one")});
    rig.set_looks({look({{'A', Point{300, 200}}})});
    // Serato's record counts decks from 1: load(0) below is matched by entry 1. The path is that
    // of the loaded song, and this single answer is repeated however often the loader asks.
    rig.serato = {loader::SeratoDecks{{1, {1.0, list[0]->path}}}};
    rig.loader->load(0);
    ASSERT_TRUE(rig.finished());
    EXPECT_FALSE(rig.counts.contains(QStringLiteral("load_ok_screen"))) << "not before 800 ms";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.counts.contains(QStringLiteral("load_ok_screen")); }, 2000));
    EXPECT_TRUE(rig.messages.isEmpty());
}

TEST(Drag, AHangingDragIsCancelledAfterFourSeconds) {
    LoaderRig rig;
    rig.songs({QStringLiteral("one")});
    rig.set_looks({look({{'A', Point{300, 200}}})});
    // The hook below already plays out the whole drag. A release during it would be counted before
    // the rig starts waiting for a new one, and that wait could then run its full 3 seconds for
    // nothing.
    rig.wait_release = false;
    rig.answer = Qt::IgnoreAction;
    QElapsedTimer clock;
    // Stays 0 if the hook never runs, which fails the lower bound below.
    qint64 cancelled_at = 0;
    rig.before_answer = [&] {
        clock.start();
        // The drag's own loop runs until the stuck-drag timer cancels it.
        (void)QTest::qWaitFor([&] { return !rig.messages.isEmpty(); }, 30000);
        cancelled_at = clock.elapsed();
    };
    rig.loader->load(0);
    ASSERT_TRUE(rig.finished());
    // Leaves 100 ms of slack under four seconds, as the clock starts inside the drag and not with
    // the loader's timer.
    EXPECT_GE(cancelled_at, 3900);
    EXPECT_LT(cancelled_at, 30000) << "cancelled by the stuck-drag timer, not left hanging";
    // value(0) gives an empty string when no message came, so the check fails cleanly where an
    // index would go out of range.
    EXPECT_EQ(rig.messages.value(0), QStringLiteral("הטעינה לדק נתקעה ובוטלה. נסה שוב."));
    EXPECT_TRUE(rig.desk.released());
    EXPECT_FALSE(rig.popup->auto_loading());
}

} // namespace
