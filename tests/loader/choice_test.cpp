// Choosing the drop point of a load, and the pointer's way there.
#include "loader_rig.h"
#include "kit/bidi.h"
#include "library/places.h"
#include "log_capture.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace velmora;
using namespace velmora::loadertest;
using core::jsonvalue::Array;
using core::jsonvalue::Value;
using screen::Point;

namespace {

// One row of the table for DropPointChoice: the set-up of a load and what must be seen after it. A
// row with a target expects exactly one drop on that point; a row without one expects neither a
// drop nor a press of the mouse button.
struct ChoiceCase {
    const char *name;
    const core::djsoft::DJApp *program;
    // 0 is deck A, 1 is deck B, and ui::PREP stands for the preparation list; the test derives the
    // expected request counter from this number.
    int deck;
    // Runs after the rig has its two songs and the program is chosen, and before load(), so a row
    // can still replace anything the rig starts with.
    std::function<void(LoaderRig &)> setup;
    std::optional<QPoint> target; // none: nothing is dragged
    // Compared with the loader's state.via just for rows that have a target; in the others it
    // stays empty and is not looked at.
    std::optional<QString> via;
    QString message; // the start of the message the DJ gets (empty: none)
    int captures;    // screen captures the choice took
    // In this table a deck load that finds no usable point counts one miss. Preparation loads
    // count none, and neither do loads refused because the program's window is minimised, closed
    // or not answering.
    int misses;      // miss records for the session report
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChoiceCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }

// Holds no state: each row builds its own LoaderRig in the test body, so settings, taught spots
// and refused points of one row cannot reach another.
class DropPointChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Runs a single load for the row and compares everything it left behind: captures, misses,
// counters, drops, the pointer's log and the messages.
TEST_P(DropPointChoice, DropsOnlyOnAKnownPoint) {
    const ChoiceCase &c = GetParam();
    LoaderRig rig;
    // Kept in a named variable so that it lives until the end of the body; as a temporary it would
    // be gone before load() runs.
    ScopedProgram program(*c.program);
    rig.songs({QStringLiteral("one"), QStringLiteral("two")});
    c.setup(rig);
    rig.loader->load(c.deck);
    // load() returns before its work is over, so nothing about the result may be read until the
    // rig reports the end. The ASSERT leaves the test here rather than comparing half a load.
    ASSERT_TRUE(rig.finished());

    EXPECT_EQ(rig.captures, c.captures);
    EXPECT_EQ(int(rig.misses.size()), c.misses);
    // A request counts once under the name of its target whether or not it ends in a drop: the
    // refused rows are checked against the same counter as the ones that succeed.
    const QString counter = c.deck == ui::PREP ? QStringLiteral("load_prep")
                            : c.deck == 1      ? QStringLiteral("load_B")
                                               : QStringLiteral("load_A");
    EXPECT_EQ(rig.counts.count(counter), 1);
    if (c.target) {
        // An ASSERT, because the drag point read next has no meaning unless there was a drop.
        ASSERT_EQ(rig.drops.size(), 1);
        EXPECT_EQ(rig.last_drag_point(), *c.target);
        EXPECT_EQ(rig.loader->state.via, c.via);
    } else {
        EXPECT_TRUE(rig.drops.isEmpty());
        // Looks for an entry that is exactly "down", the press of the button. Other entries in the
        // pointer's log do not fail a refused row; a press does, even if no drop came of it.
        EXPECT_FALSE(rig.desk.log().contains(QStringLiteral("down")));
    }
    if (c.message.isEmpty()) {
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join(u'|').toStdString();
    } else {
        // Exactly one message, compared by its start, so a row may give a text that stops in the
        // middle of a sentence, as K_NOT_MARKED_A does. A second message fails the row even when
        // the first one is right.
        ASSERT_EQ(rig.messages.size(), 1);
        EXPECT_TRUE(rig.messages.first().startsWith(c.message)) << rig.messages.first().toStdString();
    }
}

const QString K_NOT_MARKED_A = QStringLiteral("עוד לא סימנת איפה דק A. לחץ על האייקון של DJ Velmora ");
const QString K_TRAKTOR_A_NOT_SHOWN = QStringLiteral(
    "דק A לא מוצג עכשיו במסך של Traktor, אז לא טענתי. גרור פעם אחת את השיר בעכבר לדק A — ואז Shift ילמד את המקום.");

// Turns off reading the screen. The rows that use it expect 0 captures, which leaves a calibrated
// position or a taught spot as the places a drop can go.
void auto_off(LoaderRig &r) { r.settings.set(QStringLiteral("auto_positions"), false); }
// The DJ program's whole window is read, wherever it lies, on these screens.
void on_screens(LoaderRig &r, std::initializer_list<QRectF> screens) {
    r.desk.window_first = true;
    // Removes the screens the desk had before, so that just the ones given by the row count when a
    // point is tested for being on a screen.
    r.desk.screen_list.clear();
    for (const QRectF &s : screens)
        r.desk.screen_list.push_back({s, s});
}
// Rekordbox's window with its top 300 px above the screen: each deck's point lies above it, the
// lower part of each deck shows.
const platform::Rect K_ABOVE{0, -300, 1440, 600};
// The geometry for the case where a deck's own point is out of reach while its area is partly in
// view. Both decks have points at y -120, and both areas run from y -200 to 250, so on this screen
// the strip from 0 to 250 shows.
void rekordbox_above_the_screen(LoaderRig &r) {
    on_screens(r, {QRectF(0, 0, 1920, 1080)});
    // The same rectangle is given to the look below. If the two differed, the look would be taken
    // as one made before the window moved.
    r.desk.window = K_ABOVE;
    LookResult l = look({{'A', Point{400, -120}}, {'B', Point{1000, -120}}}, std::nullopt,
                        {K_ABOVE.left, K_ABOVE.top, K_ABOVE.right, K_ABOVE.bottom});
    // Left, top, right, bottom. With deck A's point at (400, -120), the row using this expects a
    // drop on (400, 12): the x is kept and the y is brought down to 12 px inside the screen's top
    // edge.
    l.decks.set_area('A', {100, -200, 700, 250});
    l.decks.set_area('B', {760, -200, 1400, 250});
    r.set_looks({l});
}
// The same with another program's window over what shows of deck B.
void rekordbox_above_the_screen_b_covered(LoaderRig &r) {
    rekordbox_above_the_screen(r);
    // After the name and one number come x, y, width and height: the window spans x 700 to 1500
    // and y 0 to 400. That covers all that shows of deck B (x 760 to 1400, y 0 to 250), so no
    // other point in B's area can be used, while deck A's area ends at x 700 and stays clear.
    r.desk.in_front = {{QStringLiteral("Firefox"), 0, 700, 0, 800, 400, 77}};
}
void calibrate_a(LoaderRig &r) {
    // A calibrated position is stored as an array of x and y. This one is (50, 60), chosen away
    // from the points of the looks and spots used here, so the point of a drop tells which source
    // won.
    r.settings.set(QStringLiteral("deck_a"), core::jsonvalue::Value(core::jsonvalue::Array{
                                                 core::jsonvalue::Value(50), core::jsonvalue::Value(60)}));
}

// Each row scripts its looks with set_looks, one per capture in order, and its last two numbers
// are the captures and misses expected. The row's name becomes part of the test's name, so it must
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Loader, DropPointChoice,
    ::testing::Values(
        // The window partly off the screen's right edge: deck B lies where the pointer cannot go.
        ChoiceCase{"deck_b_on_no_screen", &core::djsoft::TRAKTOR, 1,
                   [](LoaderRig &r) {
                       // The screen ends at x 1200 and deck B's point is at x 1300, so the look
                       // succeeds and still no drop may follow: a point has to be found and also
                       // lie on a screen.
                       on_screens(r, {QRectF(0, 0, 1200, 1080)});
                       r.set_looks({look({{'A', Point{300, 200}}, {'B', Point{1300, 210}}})});
                   },
                   std::nullopt, std::nullopt, QStringLiteral("דק B לא מוצג עכשיו במסך של Traktor, אז לא טענתי."), 1,
                   1},
        // Deck A below a lower left monitor, in the gap beside the taller right one.
        ChoiceCase{"deck_a_in_the_gap_between_monitors", &core::djsoft::VIRTUALDJ, 0,
                   [](LoaderRig &r) {
                       // The screens cover x 0 to 800 down to y 600, and x 800 to 2000 down to y
                       // 1080. Deck A's point (300, 700) lies on neither, yet it is inside the
                       // rectangle around both, so testing against that outer rectangle would
                       // wrongly accept it.
                       on_screens(r, {QRectF(0, 0, 800, 600), QRectF(800, 0, 1200, 1080)});
                       r.set_looks({look({{'A', Point{300, 700}}, {'B', Point{1000, 700}}})});
                   },
                   std::nullopt, std::nullopt, QStringLiteral("דק A לא מוצג עכשיו במסך של VirtualDJ, אז לא טענתי."), 1,
                   1},
        // Another program's window over deck B: a drop there would be that program's.
        ChoiceCase{"deck_b_under_another_programs_window", &core::djsoft::REKORDBOX, 1,
                   [](LoaderRig &r) {
                       on_screens(r, {QRectF(0, 0, 1920, 1080)});
                       // The window spans x 900 to 1300 and y 100 to 400, which holds deck B's
                       // point (1000, 210). Deck A's point (300, 200) is outside it, so the
                       // refusal depends on the asked deck's own point being covered.
                       r.desk.in_front = {{QStringLiteral("Firefox"), 0, 900, 100, 400, 300, 77}};
                       r.set_looks({look({{'A', Point{300, 200}}, {'B', Point{1000, 210}}})});
                   },
                   std::nullopt, std::nullopt,
                   QStringLiteral("חלון של תוכנה אחרת מסתיר את דק 2, אז לא טענתי. הזז אותו ונסה שוב."), 1, 1},
        // A dialog of the DJ program's own over its preparation list: the DJ closes it, the list is
        // open.
        ChoiceCase{"prep_under_the_programs_own_dialog", &core::djsoft::TRAKTOR, ui::PREP,
                   [](LoaderRig &r) {
                       on_screens(r, {QRectF(0, 0, 1920, 1080)});
                       // The dialog spans x 100 to 600 and y 500 to 800, over the list's point
                       // (300, 650).
                       r.desk.in_front = {{QStringLiteral("Traktor"), 1, 100, 500, 500, 300, 78}};
                       // Matches the last number of the window above and marks it as the DJ
                       // program's own. That changes the message: the DJ is asked to close this
                       // window, where another program's window is to be moved away.
                       r.desk.of_dj = {78};
                       r.set_looks({look({{'A', Point{300, 200}}}, Point{300, 650})});
                   },
                   std::nullopt, std::nullopt,
                   QStringLiteral("חלון של Traktor פתוח מעל Preparation, אז לא הוספתי לשם. סגור אותו ונסה שוב."), 1, 0},
        // The deck's point above the screen, the deck's lower part in view: dropped there, clear
        // of the screen's edge.
        ChoiceCase{"deck_a_above_the_screen_dropped_on_its_part_in_view",
                   &core::djsoft::REKORDBOX,
                   0,
                   rekordbox_above_the_screen,
                   QPoint(400, 12),
                   QStringLiteral("screen"),
                   {},
                   1,
                   0},
        // The same with the part in view under another program's window: nothing is dragged.
        ChoiceCase{"deck_b_above_the_screen_its_part_in_view_covered", &core::djsoft::REKORDBOX, 1,
                   rekordbox_above_the_screen_b_covered, std::nullopt, std::nullopt,
                   QStringLiteral("דק 2 לא מוצג עכשיו במסך של Rekordbox, אז לא טענתי."), 1, 1},
        // Across two monitors, a deck on either is reached.
        ChoiceCase{"deck_b_on_the_second_monitor",
                   &core::djsoft::TRAKTOR,
                   1,
                   [](LoaderRig &r) {
                       // The second screen starts at x 800 and ends at 2720, so deck B at x 1000
                       // is beyond the first screen and still on the desk. Testing against the
                       // first screen alone would refuse it.
                       on_screens(r, {QRectF(0, 0, 800, 1080), QRectF(800, 0, 1920, 1080)});
                       r.set_looks({look({{'A', Point{300, 200}}, {'B', Point{1000, 210}}})});
                   },
                   QPoint(1000, 210),
                   QStringLiteral("screen"),
                   {},
                   1,
                   0},
        ChoiceCase{"look_gives_deck_b",
                   &core::djsoft::TRAKTOR,
                   1,
                   [](LoaderRig &r) {
                       r.set_looks({look({{'A', Point{300, 200}}, {'B', Point{1000, 210}}})});
                   },
                   QPoint(1000, 210),
                   QStringLiteral("screen"),
                   {},
                   1,
                   0},
        ChoiceCase{"calibrated_position_unused_with_a_look",
                   &core::djsoft::TRAKTOR,
                   0,
                   [](LoaderRig &r) {
                       // Deck A has a calibrated position (50, 60) and a place in the look (300,
                       // 200). The look wins and via reads "screen": a saved position may be out
                       // of date, while the look shows where the deck is now.
                       calibrate_a(r);
                       r.set_looks({look({{'A', Point{300, 200}}})});
                   },
                   QPoint(300, 200),
                   QStringLiteral("screen"),
                   {},
                   1,
                   0},
        ChoiceCase{"no_look_calibrated_first",
                   &core::djsoft::TRAKTOR,
                   0,
                   [](LoaderRig &r) {
                       auto_off(r);
                       calibrate_a(r);
                       // Both a calibrated position (50, 60) and a taught spot (70, 80) are known
                       // and the screen is not read. The row expects the calibrated one, which
                       // fixes the order between the two.
                       r.loader->session_spots.insert(QStringLiteral("A"), QPoint(70, 80));
                   },
                   QPoint(50, 60),
                   QStringLiteral("manual"),
                   {},
                   0,
                   0},
        ChoiceCase{"no_look_taught_spot_last",
                   &core::djsoft::TRAKTOR,
                   0,
                   [](LoaderRig &r) {
                       auto_off(r);
                       // The same spot as in the row before, now with no calibrated position ahead
                       // of it, so it is used and via reads "spot".
                       r.loader->session_spots.insert(QStringLiteral("A"), QPoint(70, 80));
                   },
                   QPoint(70, 80),
                   QStringLiteral("spot"),
                   {},
                   0,
                   0},
        ChoiceCase{"no_look_nothing_known", &core::djsoft::TRAKTOR, 0, auto_off, std::nullopt, std::nullopt,
                   K_NOT_MARKED_A, 0, 1},
        ChoiceCase{
            "second_look_finds_the_deck",
            &core::djsoft::TRAKTOR,
            0,
            [](LoaderRig &r) {
                // The first look shows deck B and not A, so the load looks again and drops on the
                // place from the second look. The two captures expected are the proof that the
                // first look was not taken as final.
                r.set_looks({look({{'B', Point{1000, 200}}}), look({{'A', Point{310, 220}}, {'B', Point{1000, 200}}})});
            },
            QPoint(310, 220),
            QStringLiteral("screen"),
            {},
            2,
            0},
        ChoiceCase{"second_look_misses_too", &core::djsoft::TRAKTOR, 0,
                   [](LoaderRig &r) {
                       // A calibrated position does not rescue a deck that the look fails to show:
                       // dropping on (50, 60) could put the song on something else there. It
                       // serves when the screen is not read, as the rows with auto_off show.
                       calibrate_a(r);
                       // One look is scripted while two captures are expected; the row holds only
                       // if deck A is missing from the second capture as well.
                       r.set_looks({look({{'B', Point{1000, 200}}})});
                   },
                   std::nullopt, std::nullopt, K_TRAKTOR_A_NOT_SHOWN, 2, 1},
        ChoiceCase{"asked_deck_gets_no_hint", &core::djsoft::TRAKTOR, 0,
                   [](LoaderRig &r) {
                       // Marks deck A as one the DJ has already been asked to teach. The row
                       // expects a single capture, against two in the row before it, where the
                       // look at least held deck B.
                       r.loader->asked.insert(QStringLiteral("A"));
                       r.set_looks({look({})});
                   },
                   std::nullopt, std::nullopt, QStringLiteral("דק A לא מוצג עכשיו במסך של Traktor, אז לא טענתי."), 1,
                   1},
        ChoiceCase{"taught_spot_instead_of_second_look",
                   &core::djsoft::TRAKTOR,
                   0,
                   [](LoaderRig &r) {
                       // Unlike a calibrated position, a taught spot does serve for a deck missing
                       // from the look, and it does so at once: one capture, no second look.
                       r.loader->session_spots.insert(QStringLiteral("A"), QPoint(70, 80));
                       r.set_looks({look({{'B', Point{1000, 200}}})});
                   },
                   QPoint(70, 80),
                   QStringLiteral("spot"),
                   {},
                   1,
                   0},
        ChoiceCase{"refused_screen_point_gives_way_to_learned_spot",
                   &core::djsoft::TRAKTOR,
                   0,
                   [](LoaderRig &r) {
                       // The spot is learned with the window it was seen in, so it follows the
                       // window. That window began at (0, 0) and the look's begins at (100, 50)
                       // with the same size of 1440 by 877, which turns (360, 200) into (460,
                       // 250).
                       r.loader->learn(QStringLiteral("A"), QPoint(360, 200), platform::Rect{0, 0, 1440, 877});
                       // Marks the point read from the screen for deck A as refused, so (300, 200)
                       // is passed over although the look still offers it. Without this line the
                       // row would drop there.
                       r.loader->bad_auto.insert(QStringLiteral("A"));
                       r.set_looks({look({{'A', Point{300, 200}}}, std::nullopt, {100, 50, 1540, 927})});
                   },
                   QPoint(460, 250),
                   QStringLiteral("spot"),
                   {},
                   1,
                   0},
        ChoiceCase{"decks_not_trusted_take_no_drop", &core::djsoft::TRAKTOR, 1,
                   [](LoaderRig &r) {
                       // A deck that was seen but not told apart goes into withheld with the
                       // reason, and not among the decks. The load is refused with a message of
                       // its own, as a song on the wrong deck is worse than one not loaded.
                       LookResult unsure = look({});
                       unsure.withheld['B'] = QStringLiteral("a lone lower deck");
                       r.set_looks({unsure});
                   },
                   std::nullopt, std::nullopt,
                   QStringLiteral("לא טענתי: לא הייתי בטוח איזה דק ראיתי במסך של Traktor, ושיר בדק הלא נכון גרוע משיר "
                                  "שלא נטען. גרור פעם אחת את השיר בעכבר לדק B"),
                   1, 1},
        // Deck C read by its label, deck A seen but its label not read: no song goes to A's
        // place by guess, the DJ is told why (after the second look); C still takes its songs.
        ChoiceCase{"virtualdj_deck_seen_but_not_lettered_takes_no_drop", &core::djsoft::VIRTUALDJ, 0,
                   [](LoaderRig &r) {
                       // Deck C being certain says nothing about A: the row must not work out A's
                       // place from C's. Two captures are expected, so the doubt is checked once
                       // more before the DJ is told.
                       LookResult seen = look({{'C', Point{300, 200}}});
                       seen.withheld['A'] = QStringLiteral("the label of the deck tab at (20, 460) could not be read");
                       r.set_looks({seen});
                   },
                   std::nullopt, std::nullopt,
                   QStringLiteral("לא טענתי: לא הייתי בטוח איזה דק ראיתי במסך של VirtualDJ, ושיר בדק הלא נכון גרוע "
                                  "משיר שלא נטען."),
                   2, 1},
        ChoiceCase{"virtualdj_deck_lettered_beside_one_that_is_not",
                   &core::djsoft::VIRTUALDJ,
                   1,
                   [](LoaderRig &r) {
                       // Doubt about one deck does not block the others. Deck B was read and is
                       // the one asked for, so the first look is enough, and the withheld entry
                       // for A is of no account.
                       LookResult seen = look({{'B', Point{1000, 500}}});
                       seen.withheld['A'] = QStringLiteral("the label of the deck tab at (20, 460) could not be read");
                       r.set_looks({seen});
                   },
                   QPoint(1000, 500),
                   QStringLiteral("screen"),
                   {},
                   1,
                   0},
        ChoiceCase{"serato_deck_missing_by_its_own_label", &core::djsoft::SERATO, 0,
                   [](LoaderRig &r) {
                       // The calibrated position is ignored for Serato too when the look lacks the
                       // deck. The message calls the deck 1 rather than A, following the labels of
                       // that program.
                       calibrate_a(r);
                       r.set_looks({look({{'B', Point{1000, 200}}})});
                   },
                   std::nullopt, std::nullopt, QStringLiteral("דק 1 לא מוצג עכשיו במסך של Serato, אז לא טענתי."), 2, 1},
        ChoiceCase{"serato_without_a_look", &core::djsoft::SERATO, 1, [](LoaderRig &r) { r.capture_ok = false; },
                   std::nullopt, std::nullopt, QStringLiteral("לא הצלחתי לקרוא את המסך של Serato, אז לא טענתי."), 1, 1},
        ChoiceCase{"traktor_prep_from_look_keeps_manual", &core::djsoft::TRAKTOR, ui::PREP,
                   [](LoaderRig &r) {
                       // A saved place for the list, (5, 6), far from the one in the look. The
                       // drop goes to the look's (200, 640) while via is still expected to read
                       // "manual", so for this load via does not tell where the point came from.
                       r.settings.set(QStringLiteral("prep_pos"),
                                      core::jsonvalue::Value(core::jsonvalue::Array{core::jsonvalue::Value(5),
                                                                                    core::jsonvalue::Value(6)}));
                       // Besides the drop this row expects a message: adding to the preparation
                       // list is confirmed to the DJ, while a song dropped on a deck passes
                       // without a word.
                       r.set_looks({look({}, Point{200, 640})});
                   },
                   QPoint(200, 640), QStringLiteral("manual"), QStringLiteral("נוסף שיר אחד ל-Preparation ✔"), 1, 0},
        ChoiceCase{
            "traktor_prep_not_shown", &core::djsoft::TRAKTOR, ui::PREP,
            [](LoaderRig &r) {
                // The look holds a deck but no point for the list. The DJ is told how to bring the
                // list up, after one capture, and no miss is recorded.
                r.set_looks({look({{'A', Point{1, 1}}})});
            },
            std::nullopt, std::nullopt,
            QStringLiteral("Preparation לא מוצג עכשיו ב-Traktor. פתח את הדפדפן של Traktor (שורת המועדפים) ונסה שוב."),
            1, 0},
        ChoiceCase{"virtualdj_automix_not_open", &core::djsoft::VIRTUALDJ, ui::PREP,
                   [](LoaderRig &r) { r.set_looks({look({})}); }, std::nullopt, std::nullopt,
                   QStringLiteral("רשימת AUTOMIX לא פתוחה ב-VirtualDJ."), 1, 0},
        // The DJ program's window is not there to drop on: no look, no drag (not even to a
        // calibrated position or a taught spot), and the DJ hears which.
        ChoiceCase{"minimised_window", &core::djsoft::TRAKTOR, 0,
                   [](LoaderRig &r) {
                       // Both a calibrated position and a good look are on offer, so the refusal
                       // can come from nothing but the state of the window. It is expected with 0
                       // captures, before the screen is read.
                       r.settings.set(QStringLiteral("deck_a"), Array{Value(100), Value(100)});
                       r.set_looks({look({{'A', Point{300, 200}}})});
                       r.desk.window.reset();
                       // With the window gone, these facts choose the message: true in second
                       // place means minimised, false there means not shown on the screen (the
                       // last row), and no facts at all means closed.
                       r.desk.dj_facts = platform::WindowFacts{false, true, TestDesk::TRAKTOR_PID};
                   },
                   std::nullopt, std::nullopt,
                   QStringLiteral("החלון של Traktor ממוזער, אז לא טענתי. פתח אותו ונסה שוב."), 0, 0},
        ChoiceCase{"closed_window_with_a_calibrated_position", &core::djsoft::TRAKTOR, 1,
                   [](LoaderRig &r) {
                       r.settings.set(QStringLiteral("auto_positions"), false);
                       // With the screen not read, a calibrated position would normally be enough
                       // for a drop. Here it would land on whatever lies behind the closed window,
                       // so the window is checked before the position is used.
                       r.settings.set(QStringLiteral("deck_b"), Array{Value(900), Value(100)});
                       r.desk.window.reset();
                       r.desk.dj_facts.reset();
                   },
                   std::nullopt, std::nullopt,
                   QStringLiteral("החלון של Traktor סגור, אז לא טענתי. פתח את Traktor ונסה שוב."), 0, 0},
        ChoiceCase{"stopped_program", &core::djsoft::REKORDBOX, 1,
                   [](LoaderRig &r) {
                       r.set_looks({look({{'B', Point{900, 200}}})});
                       // The window and the look stay in place; the program just does not answer.
                       // A drag onto it would find nobody to take the song, so the load is refused
                       // with 0 captures.
                       r.desk.dj_stopped = true;
                   },
                   std::nullopt, std::nullopt, QStringLiteral("Rekordbox לא מגיב עכשיו, אז לא טענתי. נסה שוב כשיגיב."),
                   0, 0},
        ChoiceCase{"serato_window_taken_off_the_screen", &core::djsoft::SERATO, ui::PREP,
                   [](LoaderRig &r) {
                       r.set_looks({look({}, Point{600, 700})});
                       r.desk.window.reset();
                       r.desk.dj_facts = platform::WindowFacts{false, false, TestDesk::TRAKTOR_PID};
                   },
                   std::nullopt, std::nullopt,
                   QStringLiteral("החלון של Serato לא מוצג עכשיו במסך, אז לא הוספתי ל-Prepare."), 0, 0}),
    [](const ::testing::TestParamInfo<ChoiceCase> &i) { return std::string(i.param.name); });

// A key with no song to send, or one that comes while a load runs, takes no look and counts no
// request: it only says why, in the log and to the DJ.
TEST(Loader, RequestsWithoutSongsOrDuringALoadOnlySayWhy) {
    // Two requests turned away before they count: one with an empty list, one during another load.
    // Both must leave the counters, captures and drops untouched.
    LoaderRig rig;
    const test::LogCapture log("velmora.ui");
    rig.loader->load(0); // empty list: no current row
    rig.songs({QStringLiteral("one")});
    // Set by hand in place of a running load, which makes the refusal certain without any timing.
    // It is cleared by hand as well, since no load is there to clear it.
    rig.loader->busy = true;
    rig.loader->load(1);
    rig.loader->busy = false;
    EXPECT_TRUE(rig.counts.isEmpty());
    EXPECT_EQ(rig.captures, 0);
    EXPECT_TRUE(rig.drops.isEmpty());
    // Collects the closing lines in the order of the requests, so the first belongs to deck A and
    // the second to deck B.
    QStringList ends;
    for (const QString &line : log.lines())
        if (line.contains(QStringLiteral(": nothing dropped: ")))
            ends << line;
    ASSERT_EQ(ends.size(), 2) << log.lines().join(u'|').toStdString();
    EXPECT_TRUE(ends[0].contains(QStringLiteral("deck A: nothing dropped: no song is chosen (the list is empty)")))
        << ends[0].toStdString();
    EXPECT_TRUE(ends[1].contains(QStringLiteral("deck B: nothing dropped: the load before it still runs")))
        << ends[1].toStdString();
    EXPECT_EQ(rig.messages.size(), 2) << "the DJ is told each time";
}

// Covers a request that arrives from inside the first load, while busy is already set by the
// loader itself and not by the test.
TEST(Loader, ASecondRequestDuringTheStepAsideIsRefused) {
    LoaderRig rig;
    rig.songs({QStringLiteral("one")});
    rig.set_looks({look({{'A', Point{300, 200}}, {'B', Point{1000, 200}}})});
    int inner = 0;
    // The step-aside lets events through; a request delivered then must not start a second load.
    rig.on_capture = [&] {
        // The counter lets just the first capture send the extra request. A later capture would
        // otherwise send another and blur which request was refused.
        if (inner++ == 0)
            rig.loader->load(1);
    };
    rig.loader->load(0);
    ASSERT_TRUE(rig.finished());
    // The refused request for deck B is absent from the counters, and the drop below lands on deck
    // A's (300, 200), not on B's (1000, 200), so the inner call changed neither the count nor the
    // target.
    EXPECT_EQ(rig.counts, QStringList{QStringLiteral("load_A")});
    EXPECT_EQ(rig.drops.size(), 1);
    EXPECT_EQ(rig.last_drag_point(), QPoint(300, 200));
}

// Checks that a load which fails before the button goes down cleans up after itself: busy cleared,
// popup out of its loading state, button up, one message, and the next request able to run.
TEST(Loader, APointerFailureBeforeThePressEndsTheLoad) {
    LoaderRig rig;
    rig.songs({QStringLiteral("one")});
    rig.set_looks({look({{'A', Point{300, 200}}})});
    // One failing move. It is used up by the first load, which is why the second one below goes
    // through without resetting anything.
    rig.desk.fail_moves = 1;
    rig.loader->load(0);
    // The load is still marked as running when load() returns, so the failure shows up later, from
    // the event loop. The wait that follows keeps that loop turning until busy clears or three
    // seconds pass.
    EXPECT_TRUE(rig.loader->busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.loader->busy; }, 3000)) << "loads would stay locked";
    EXPECT_FALSE(rig.popup->auto_loading());
    EXPECT_TRUE(rig.drops.isEmpty());
    EXPECT_TRUE(rig.desk.released());
    EXPECT_EQ(rig.messages, QStringList{QStringLiteral("לא הצלחתי להזיז את העכבר, אז לא טענתי. נסה שוב.")})
        << "the DJ is told why nothing was loaded";
    // The next request is served.
    rig.loader->load(0);
    ASSERT_TRUE(rig.finished());
    EXPECT_EQ(rig.drops.size(), 1);
}

// The path leaves out its start and ends exactly on the target. From (100, 500) to (240, 150) each
// of the 14 steps is 140/14 = 10 across and -350/14 = -25 down, so the first point is (110, 475).
TEST(Loader, PointerPathUsesFourteenFloorSteps) {
    const QList<QPoint> far = loader::drag_path({100, 500}, {240, 150});
    ASSERT_EQ(far.size(), 14);
    EXPECT_EQ(far[0], QPoint(110, 475));
    EXPECT_EQ(far[1], QPoint(120, 450));
    EXPECT_EQ(far[13], QPoint(240, 150));
    // A path shorter than its number of steps shows the rounding: the first point is (100.36,
    // 499.29), floored to (100, 499). Cutting the negative offset toward zero instead would give y
    // 500. Points may repeat, but the last is still the target.
    const QList<QPoint> near = loader::drag_path({100, 500}, {105, 490});
    EXPECT_EQ(near[0], QPoint(100, 499));
    EXPECT_EQ(near[13], QPoint(105, 490));
}

// Every key that ends without a drop says why in one line of the log, and the DJ gets the text
// of that case. A look whose window has moved since is not dropped on: one look more serves when
// the window stands in its new place.
TEST(Loader, EveryKeyWithoutADropSaysWhy) {
    // The fields why and target are independent. A row with both is one where the drop was made
    // and the DJ program did not take it: the log has its line, and the number of messages is left
    // unchecked.
    struct Case {
        const char *name;
        const core::djsoft::DJApp *program;
        int deck;
        std::function<void(LoaderRig &)> setup;
        QString why;                  // the end of the log line; empty: a drop is made
        std::optional<QPoint> target; // where the drop is made
    };
    // The window 100 to the right and 50 down. In the rows that recover, the second look's points
    // are shifted by the same amount, for example (1000, 210) to (1100, 260).
    const platform::Rect moved{100, 50, 1540, 950};
    const Case cases[] = {
        {"no picture of the window", &core::djsoft::REKORDBOX, 0, [](LoaderRig &r) { r.capture_ok = false; },
         QStringLiteral("the look failed (no picture of the DJ program's window)")},
        {"no text recognition", &core::djsoft::SERATO, 1, [](LoaderRig &r) { r.set_looks({std::nullopt}); },
         QStringLiteral("the look failed (no text recognition)")},
        {"the deck is not seen", &core::djsoft::VIRTUALDJ, 1, [](LoaderRig &r) { r.set_looks({look({})}); },
         QStringLiteral("the deck is not on screen")},
        {"the deck's point lies over the list", &core::djsoft::VIRTUALDJ, 0,
         [](LoaderRig &r) {
             LookResult over_the_list = look({});
             // A refused point is kept apart from the decks found, so it can be named in the log,
             // coordinates included, without ever being used as a target.
             over_the_list.refused.set('A', Point{400, 700});
             r.set_looks({over_the_list});
         },
         QStringLiteral("the point found for the deck, (400, 700), lies where no deck is (a list, the browser): "
                        "refused")},
        {"the deck could not be told", &core::djsoft::REKORDBOX, 0,
         [](LoaderRig &r) {
             LookResult unsure = look({});
             // This text reappears unchanged at the end of the expected log line, so the reason
             // given by the look reaches whoever reads the log.
             unsure.withheld['A'] = QStringLiteral("the decks read (700, 120) as deck 2 read alike");
             r.set_looks({unsure});
         },
         QStringLiteral("the deck could not be told among the decks seen: the decks read (700, 120) as deck 2 read "
                        "alike")},
        {"the list is not open", &core::djsoft::SERATO, ui::PREP,
         [](LoaderRig &r) {
             r.set_looks({look({{'A', Point{300, 200}}})});
         },
         QStringLiteral("the preparation list is not on screen")},
        {"Traktor without a look, place or spot", &core::djsoft::TRAKTOR, 0,
         [](LoaderRig &r) { r.settings.set(QStringLiteral("auto_positions"), false); },
         QStringLiteral("no calibrated position or taught spot, and the screen is not read")},
        {"the DJ program takes no drop", &core::djsoft::TRAKTOR, 1,
         [](LoaderRig &r) {
             r.set_looks({look({{'B', Point{1000, 210}}})});
             // The drag ends with no action taken, although it reached the target. The load must
             // log this as a refusal and not as a success, while the rig still records the drop.
             r.answer = Qt::IgnoreAction;
         },
         QStringLiteral("the drag was refused (the DJ program did not take it)"), QPoint(1000, 210)},
        {"the window moved and stands again",
         &core::djsoft::TRAKTOR,
         1,
         [moved](LoaderRig &r) {
             // The window is already in its new place, while the first look carries the default
             // rectangle of the helper. The two disagree, so (1000, 210) is dropped as stale; the
             // second look carries the same rectangle as the window and is used.
             r.desk.window = moved;
             r.set_looks({look({{'B', Point{1000, 210}}}),
                          look({{'B', Point{1100, 260}}}, std::nullopt, {100, 50, 1540, 950})});
         },
         {},
         QPoint(1100, 260)},
        {"the window is still on the move", &core::djsoft::TRAKTOR, 1,
         [moved](LoaderRig &r) {
             // Both looks carry the old rectangle, so neither agrees with the window. The load
             // gives up after the second instead of looking on for as long as the window moves.
             r.desk.window = moved;
             r.set_looks({look({{'B', Point{1000, 210}}}), look({{'B', Point{1000, 210}}})});
         },
         QStringLiteral("the window moved")},
        {"the preparation list after the window moved",
         &core::djsoft::VIRTUALDJ,
         ui::PREP,
         [moved](LoaderRig &r) {
             // The preparation list follows the same rule as the decks: the point (700, 820) is
             // stale, and the second look gives (800, 870).
             r.desk.window = moved;
             r.set_looks({look({}, Point{700, 820}), look({}, Point{800, 870}, {100, 50, 1540, 950})});
         },
         {},
         QPoint(800, 870)},
        {"the preparation list, the window still on the move", &core::djsoft::TRAKTOR, ui::PREP,
         [moved](LoaderRig &r) {
             r.desk.window = moved;
             r.set_looks({look({}, Point{700, 820}), look({}, Point{700, 820})});
         },
         QStringLiteral("the window moved")},
        {"the song was deleted since the scan", &core::djsoft::TRAKTOR, 0,
         [](LoaderRig &r) {
             r.set_looks({look({{'A', Point{300, 200}}})});
             // The file goes after the list was filled and before the key, so the track in the
             // popup still points to a path that no longer exists.
             QFile::remove(r.popup->selected_track()->path);
         },
         QStringLiteral("the song is no longer on the disk")},
        {"the deck's point is on no screen", &core::djsoft::SERATO, 1,
         [](LoaderRig &r) {
             on_screens(r, {QRectF(0, 0, 1200, 1080)});
             // The look gives deck B a point but no area, so with (1300, 210) beyond the screen's
             // edge at 1200 there is nothing to search for another point. The next row has an
             // area, and its log line says that none of it shows.
             r.set_looks({look({{'A', Point{300, 200}}, {'B', Point{1300, 210}}})});
         },
         QStringLiteral("its drop point (1300, 210) is on no screen, and how far the deck reaches around it is not "
                        "known")},
        {"no part of the deck's area is in view", &core::djsoft::REKORDBOX, 1, rekordbox_above_the_screen_b_covered,
         QStringLiteral("its drop point (1000, -120) is on no screen, nor does any other point of the deck's area "
                        "(760, -200, 1400, 250) show")},
        {"the list is empty", &core::djsoft::TRAKTOR, 1, [](LoaderRig &r) { r.songs({}); },
         QStringLiteral("no song is chosen (the list is empty)")},
        {"the chosen songs are not on this computer", &core::djsoft::SERATO, ui::PREP,
         [](LoaderRig &r) {
             ui::TrackList posted;
             // These tracks have an id in place of a file path and Telegram as their source, so
             // there is no local file a drag could carry. They replace the song that the loop put
             // into the list.
             for (const QString &name : {QStringLiteral("posted"), QStringLiteral("shared")}) {
                 auto t = std::make_shared<library::Track>(QStringLiteral("tg:") + name);
                 t->title = t->display = name;
                 t->source = library::Source::Telegram;
                 posted.append(t);
             }
             r.popup->fill(posted);
             r.popup->select_row(0);
             r.select_rows({0, 1});
         },
         QStringLiteral("none of the chosen songs is a file on this computer")},
    };
    // All cases run in one test, each with a rig of its own, and the messages carry the name of
    // the case, as GoogleTest would not otherwise tell which one failed. A failed ASSERT ends the
    // whole loop, not just its case.
    for (const Case &c : cases) {
        LoaderRig rig;
        ScopedProgram program(*c.program);
        rig.songs({QStringLiteral("one")});
        c.setup(rig);
        // Starts after the set-up, so the lines counted below come from the load itself.
        const test::LogCapture log("velmora.ui");
        rig.loader->load(c.deck);
        ASSERT_TRUE(rig.finished()) << c.name;
        QStringList ends;
        for (const QString &line : log.lines())
            if (line.contains(QStringLiteral(": nothing dropped: ")))
                ends << line;
        if (c.why.isEmpty()) {
            EXPECT_TRUE(ends.isEmpty()) << c.name << ": " << ends.join(u'|').toStdString();
        } else {
            ASSERT_EQ(ends.size(), 1) << c.name << ": " << log.lines().join(u'|').toStdString();
            // The reason has to close the line: a match in the middle would let further text after
            // it go unnoticed.
            EXPECT_TRUE(ends.first().endsWith(c.why)) << c.name << ": " << ends.first().toStdString();
            const QString what = c.deck == ui::PREP ? QStringLiteral("prep") : loader::deck_letter(c.deck);
            EXPECT_TRUE(ends.first().contains(what)) << c.name;
            if (!c.target) {
                EXPECT_EQ(rig.messages.size(), 1) << c.name << ": the DJ is told";
            }
        }
        if (c.target) {
            ASSERT_EQ(rig.drops.size(), 1) << c.name;
            EXPECT_EQ(rig.last_drag_point(), *c.target) << c.name;
        } else {
            EXPECT_TRUE(rig.drops.isEmpty()) << c.name;
        }
    }
}

// Pins the complete sequence of pointer actions for one drop, in order, so an added, missing or
// swapped step fails the test.
TEST(Loader, MouseScriptPressesOnTheWindowAndReleasesOnTheTarget) {
    LoaderRig rig;
    rig.songs({QStringLiteral("one")});
    rig.set_looks({look({{'B', Point{1000, 210}}})});
    // A place away from both the popup's drag point and the target, so that its return at the end
    // can be told from the moves of the drag.
    rig.desk.pointer_at = QPoint(900, 40);
    const QPoint source = platform::drag_source(rig.popup.get());
    rig.loader->load(1);
    ASSERT_TRUE(rig.finished());
    // The pointer goes back after the load counts as finished, hence a wait of its own; comparing
    // the log at once could miss the last move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.desk.pointer_at == QPoint(900, 40); }, 1000)) << "the pointer returns";

    QStringList want{QStringLiteral("move %1 %2").arg(source.x()).arg(source.y()), QStringLiteral("down")};
    for (const QPoint &p : loader::drag_path(source, {1000, 210}))
        want << QStringLiteral("drag %1 %2").arg(p.x()).arg(p.y());
    // Before the release the pointer goes 3 px to the right of the target, 3 px to the left and
    // back onto it, so the button comes up on the exact point and not on one beside it.
    want << QStringLiteral("drag 1003 210") << QStringLiteral("drag 997 210") << QStringLiteral("drag 1000 210")
         << QStringLiteral("up") << QStringLiteral("move 900 40");
    EXPECT_EQ(rig.desk.log(), want);
    ASSERT_EQ(rig.drops.size(), 1);
    EXPECT_EQ(rig.drops[0], QList<QUrl>{QUrl::fromLocalFile(rig.dir.filePath(QStringLiteral("one.mp3")))});
    // All three actions are offered because the target picks one: a program that accepts just
    // links or just moves could not take a drag that offers copying alone.
    EXPECT_EQ(rig.allowed_actions, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    EXPECT_FALSE(rig.popup->auto_loading());
    EXPECT_FALSE(rig.popup->dragging());
    // The look does not outlive its load, so the next request cannot drop on points read for this
    // one.
    EXPECT_FALSE(rig.loader->look()->valid());
}

// A song deleted or renamed on the disk since the scan is never handed to the DJ program: the key
// looks at the files first, before any look at the screen, loads the songs still there, tells the
// DJ by name which are gone, and those leave the list and the library. A song whose drive was
// unplugged (its folder under the volumes left empty), or whose folder cannot be listed, is not
// handed over either, but keeps its row and its place in the library: the DJ is told which drive
// or folder is not there.
struct GoneCase {
    const char *name;
    const core::djsoft::DJApp *program;
    int deck;
    QList<int> chosen; // the rows chosen, the first the current row
    QList<int> gone;   // the rows whose file is gone when the key comes
    bool renamed;      // renamed rather than deleted
    // The rows whose files the drag carries, in the order of the list. Empty means that no song
    // was left to load, and then the screen must not be read nor the pointer moved.
    QList<int> dropped;
    // Compared in full, unlike the message in ChoiceCase, since the names of the songs and of the
    // drive come late in the text.
    QString message;
    // Rows here must not be in gone as well: a song that is gone leaves the list and the library,
    // one that is away keeps its place in both. The defaults let a row leave these last two fields
    // out.
    QList<int> away = {};   // the rows on the drive unplugged before the key
    QList<int> locked = {}; // the rows in a folder that cannot be listed
};
void PrintTo(const GoneCase &c, std::ostream *os) { *os << c.name; }
class GoneFromTheDisk : public ::testing::TestWithParam<GoneCase> {};

// Builds three real files, makes some of them unreachable, sends one key and then checks the drop,
// the list and the library, before and after the library's rebuild.
TEST_P(GoneFromTheDisk, IsNotDraggedAndLeavesTheListUnlessItsDriveIsAway) {
    const GoneCase &c = GetParam();
    LoaderRig rig;
    ScopedProgram program(*c.program);
    rig.settings.set(QStringLiteral("rb_tag_ready"), true);
    // The files are created empty and have nothing to read, so the library gets an empty set of
    // tags for each.
    rig.library.tag_reader = [](const QString &) { return library::TagMap{}; };
    const QString usb = rig.dir.filePath(QStringLiteral("volumes/USB"));
    // Makes the temporary "volumes" folder count as the place where drives appear, so its
    // subfolder "USB" is a drive and can be unplugged without real hardware.
    library::set_volume_bases({rig.dir.filePath(QStringLiteral("volumes"))});
    // The setting is shared by the whole process. A destructor resets it even when a failed ASSERT
    // leaves the test early; a plain call at the end would be skipped and later tests would see
    // this folder.
    struct Bases {
        ~Bases() { library::set_volume_bases({}); }
    } bases;
    ui::TrackList list;
    QStringList paths;
    for (const QString &name : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        // The number of paths so far is the index of the row being built, so list, paths and the
        // row numbers in GoneCase all line up.
        const bool on_usb = c.away.contains(int(paths.size()));
        const QString path = (on_usb ? usb : rig.dir.path()) + QLatin1Char('/') + name + QStringLiteral(".mp3");
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        auto t = std::make_shared<library::Track>(path);
        t->title = t->display = name;
        list << t;
        paths << path;
    }
    rig.popup->fill(list);
    rig.library.add_files(paths);
    ASSERT_TRUE(rig.library.by_path(paths[0]));
    // Taken while every song is still there; it stands further down for the result of a search
    // that began before the key.
    const library::SnapshotPtr before = rig.library.snapshot();
    rig.popup->select_row(c.chosen.first());
    rig.select_rows(c.chosen);
    // The look offers both decks and the list, so a load without a drop can be put down to the
    // files and not to the screen.
    rig.set_looks({look({{'A', Point{300, 200}}, {'B', Point{1000, 200}}}, Point{200, 640})});
    // Done after the list and the library were filled: both still know the song, and the check
    // made when the key comes is what finds it missing.
    for (int r : c.gone)
        ASSERT_TRUE(c.renamed ? QFile::rename(paths[r], paths[r] + QStringLiteral(".old")) : QFile::remove(paths[r]));
    // Unplugged: the drive's folder stays, empty.
    ASSERT_TRUE(QDir(usb).removeRecursively());
    // Runs for rows without a song on the drive too. There the folder does not exist yet; removing
    // it counts as success and this line creates it, empty.
    ASSERT_TRUE(QDir().mkpath(usb));
    QStringList locked;
    for (int r : c.locked)
        locked << paths[r];
    // Replaces the disk check with one that reports the locked rows as away, with the folder to
    // name in the message. Other paths go to the real check, so songs on the disk are still judged
    // by their files.
    if (!locked.isEmpty())
        *rig.disk = [locked](const QString &path) {
            return locked.contains(path)
                       ? library::SongPlace{library::SongPlace::Away, QStringLiteral("/srv/share/Sets"), false}
                       : library::song_place(path);
        };

    const test::LogCapture log("velmora.ui");
    rig.loader->load(c.deck);
    ASSERT_TRUE(rig.finished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.messages.isEmpty(); }, 5000));

    // One message holds everything: the songs gone, the drive or folder away and the number added.
    // Sending these one by one would fail here.
    EXPECT_EQ(rig.messages, QStringList{c.message});
    if (c.dropped.isEmpty()) {
        EXPECT_TRUE(rig.drops.isEmpty());
        // The files come first, so a load with nothing left to send ends before it captures the
        // screen.
        EXPECT_EQ(rig.captures, 0) << "no look at the screen";
        EXPECT_TRUE(rig.desk.log().isEmpty())
            << "neither pointer nor keys: " << rig.desk.log().join(u'|').toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral(": nothing dropped: "))) << log.lines().join(u'|').toStdString();
    } else {
        ASSERT_EQ(rig.drops.size(), 1);
        QList<QUrl> want;
        for (int r : c.dropped)
            want << QUrl::fromLocalFile(paths[r]);
        // Compares the order as well: for prep_one_of_three the drag carries rows 0 and 2, closed
        // up over the missing row 1.
        EXPECT_EQ(rig.drops[0], want);
    }
    for (int r = 0; r < list.size(); ++r)
        EXPECT_EQ(rig.popup->results().contains(list[r]), !c.gone.contains(r)) << "row " << r;
    // Rows of the snapshot made before the library's rebuild (a search that ran meanwhile) show
    // the gone songs no more; the library forgets them at once and keeps the others.
    rig.popup->fill(ui::TrackList(before->tracks.begin(), before->tracks.end()));
    for (int r = 0; r < list.size(); ++r) {
        const bool gone = c.gone.contains(r);
        // Compared by path and not by pointer as above, since these tracks come from the library's
        // snapshot and are not the objects in list.
        EXPECT_EQ(std::any_of(rig.popup->results().begin(), rig.popup->results().end(),
                              [&](const library::TrackPtr &t) { return t->path == paths[r]; }),
                  !gone)
            << "row " << r << " of a search meanwhile";
        // Read before the wait for the rebuild, so it shows that the library forgets a gone song
        // at once.
        EXPECT_EQ(rig.library.by_path(paths[r]) == nullptr, gone) << "row " << r << " in the library";
    }
    // The same question is asked again after the rebuild, which must neither bring back a gone
    // song nor lose one whose drive or folder is away.
    rig.library.wait_for_refresh();
    for (int r = 0; r < list.size(); ++r)
        EXPECT_EQ(rig.library.by_path(paths[r]) == nullptr, c.gone.contains(r)) << "row " << r << " after the rebuild";
}

// The rows leave out fields at the end when they are empty. In prep_one_gone_one_away rows 0, 1
// and 2 are chosen, 1 is deleted and 2 is on the unplugged drive, so the drag carries row 0 alone,
// row 1 leaves the list and row 2 stays in it.
INSTANTIATE_TEST_SUITE_P(
    Loader, GoneFromTheDisk,
    ::testing::Values(
        GoneCase{"deck_A_deleted",
                 &core::djsoft::TRAKTOR,
                 0,
                 {0},
                 {0},
                 false,
                 {},
                 QStringLiteral("השיר 'one' כבר לא נמצא בדיסק (נמחק או ששמו שונה), אז לא טענתי אותו. הורדתי אותו "
                                "מהרשימה.")},
        GoneCase{"deck_B_renamed",
                 &core::djsoft::SERATO,
                 1,
                 {1},
                 {1},
                 true,
                 {},
                 QStringLiteral("השיר 'two' כבר לא נמצא בדיסק (נמחק או ששמו שונה), אז לא טענתי אותו. הורדתי אותו "
                                "מהרשימה.")},
        GoneCase{"prep_one_of_three",
                 &core::djsoft::TRAKTOR,
                 ui::PREP,
                 {0, 1, 2},
                 {1},
                 false,
                 {0, 2},
                 QStringLiteral("השיר 'two' כבר לא נמצא בדיסק (נמחק או ששמו שונה). הורדתי אותו מהרשימה. נוספו 2 "
                                "שירים ל-Preparation ✔")},
        GoneCase{"prep_all_gone",
                 &core::djsoft::VIRTUALDJ,
                 ui::PREP,
                 {0, 2},
                 {0, 2},
                 false,
                 {},
                 QStringLiteral("2 שירים כבר לא נמצאים בדיסק (נמחקו או ששמם שונה): ") +
                     kit::own_direction(QStringLiteral("'one'")) + QStringLiteral(", ") +
                     kit::own_direction(QStringLiteral("'three'")) +
                     QStringLiteral(", אז לא הוספתי אותם ל-Automix. הורדתי אותם מהרשימה.")},
        GoneCase{"rekordbox_tag_list",
                 &core::djsoft::REKORDBOX,
                 ui::PREP,
                 {2},
                 {2},
                 true,
                 {},
                 QStringLiteral("השיר 'three' כבר לא נמצא בדיסק (נמחק או ששמו שונה), אז לא הוספתי אותו ל-Tag List. "
                                "הורדתי אותו מהרשימה.")},
        GoneCase{"deck_A_drive_unplugged",
                 &core::djsoft::TRAKTOR,
                 0,
                 {0},
                 {},
                 false,
                 {},
                 QStringLiteral("הכונן 'USB' של השיר 'one' לא מחובר עכשיו, אז לא טענתי אותו. חבר אותו ונסה שוב."),
                 {0}},
        GoneCase{"prep_one_gone_one_away",
                 &core::djsoft::TRAKTOR,
                 ui::PREP,
                 {0, 1, 2},
                 {1},
                 false,
                 {0},
                 QStringLiteral("השיר 'two' כבר לא נמצא בדיסק (נמחק או ששמו שונה). הורדתי אותו מהרשימה. הכונן 'USB' של "
                                "השיר 'three' לא מחובר עכשיו. חבר אותו ונסה שוב. נוסף שיר אחד ל-Preparation ✔"),
                 {2}},
        GoneCase{"prep_all_on_the_drive",
                 &core::djsoft::VIRTUALDJ,
                 ui::PREP,
                 {0, 2},
                 {},
                 false,
                 {},
                 QStringLiteral("הכונן 'USB' של 2 שירים (") + kit::own_direction(QStringLiteral("'one'")) +
                     QStringLiteral(", ") + kit::own_direction(QStringLiteral("'three'")) +
                     QStringLiteral(") לא מחובר עכשיו, אז לא הוספתי אותם ל-Automix. חבר אותו ונסה שוב."),
                 {0, 2}},
        GoneCase{"deck_B_folder_that_cannot_be_listed",
                 &core::djsoft::SERATO,
                 1,
                 {1},
                 {},
                 false,
                 {},
                 QStringLiteral("התיקייה ") + kit::path_text(QStringLiteral("/srv/share/Sets")) +
                     QStringLiteral(" של השיר 'two' לא נפתחת עכשיו, אז לא טענתי אותו. נסה שוב כשהיא זמינה."),
                 {},
                 {1}}),
    [](const ::testing::TestParamInfo<GoneCase> &i) { return std::string(i.param.name); });

// A drive that does not answer (asleep, a share that stopped answering) holds the key no longer
// than the look's limit: the song counts as there and is dropped while the look still waits.
TEST(Loader, ADiskThatDoesNotAnswerDoesNotHoldTheLoad) {
    LoaderRig rig;
    rig.songs({QStringLiteral("one")});
    rig.set_looks({look({{'A', Point{300, 200}}})});
    // State shared by the test and the blocked disk check, guarded by m: the test sets woken to
    // let the check go on, and the check sets answered when it does.
    struct Disk {
        std::mutex m;
        std::condition_variable cv;
        bool woken = false, answered = false;
    };
    // Shared ownership, because the check may still be waiting when the test body ends early; the
    // copy held by the lambda keeps the mutex and the condition alive until then.
    auto disk = std::make_shared<Disk>();
    *rig.disk = [disk](const QString &) {
        std::unique_lock l(disk->m);
        // The predicate covers a wake-up without cause and also the case where woken was set
        // before the wait began. The wait releases the mutex, so the test can take it to set the
        // flag.
        disk->cv.wait(l, [&] { return disk->woken; });
        disk->answered = true;
        return library::SongPlace{library::SongPlace::Gone, {}, false}; // when it wakes, too late to count
    };
    const test::LogCapture log("velmora.ui");
    rig.loader->load(0);
    ASSERT_TRUE(rig.finished());
    EXPECT_EQ(rig.drops.size(), 1) << "the load waited for the disk";
    {
        // The lock covers both the reading and the change: answered is still false, so the drop
        // was made while the check was waiting. The block ends before the notification, leaving
        // the mutex free for the woken thread.
        std::lock_guard l(disk->m);
        EXPECT_FALSE(disk->answered);
        disk->woken = true;
    }
    disk->cv.notify_all();
    // The log names the limit of 150 ms and the decision taken on it, so a load that went ahead
    // without an answer can be recognised later.
    EXPECT_TRUE(log.contains(QStringLiteral("did not answer in 150 ms; taken as there")));
    EXPECT_TRUE(rig.messages.isEmpty());
    // Waits until the check has passed its own wait, so that it is not left blocked behind the
    // test. The flag is read under the same mutex, as the check sets it from another thread.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard l(disk->m);
            return disk->answered;
        },
        10000));
}

} // namespace
