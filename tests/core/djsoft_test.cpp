/*
 * Checks that one supported DJ program is picked from what is running, and that the picked one
 * decides the deck names. Detection gets its answers from a function passed in, so these tests
 * touch no real process. The program in use is shared state, written by set_current and read by
 * current and deck_name, so the tests that change it end by putting Traktor back.
 */
#include "core/djsoft.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

using namespace velmora::core::djsoft;

namespace {

// What the operating-system layer answers: a running application's name starts with the prefix,
// letter case aside. Records the prefixes asked for.
struct FakeDesktop {
    QStringList running;
    // Kept in the order of asking, so a case can check both the sequence and where the asking
    // stopped.
    QStringList asked;
    ProcessRunning fn() {
        // The returned function holds a pointer to this object, so the FakeDesktop must outlive
        // it.
        return [this](const QString &prefix) {
            asked << prefix;
            for (const QString &name : running)
                if (name.toLower().startsWith(prefix.toLower()))
                    return true;
            return false;
        };
    }
};

// Restores the default on every way out of a test, so the next one starts from Traktor.
struct CurrentGuard {
    ~CurrentGuard() { set_current(TRAKTOR); }
};

} // namespace

TEST(DjSoft, DetectsInTableOrderAndStopsAtTheFirst) {
    // The asked list ends at the first match: with rekordbox and Serato both running, only
    // "traktor" and "rekordbox" are tried. "My Traktor Helper" matches nothing, because the prefix
    // must open the name.
    const struct {
        QStringList running;
        const DJApp *expected;
        QStringList asked;
    } cases[] = {
        {{}, nullptr, {"traktor", "rekordbox", "serato", "virtualdj"}},
        {{"Finder", "Traktor Pro 3", "rekordbox 6"}, &TRAKTOR, {"traktor"}},
        {{"rekordbox", "Serato DJ Pro", "VirtualDJ"}, &REKORDBOX, {"traktor", "rekordbox"}},
        {{"serato dj lite"}, &SERATO, {"traktor", "rekordbox", "serato"}},
        {{"VIRTUALDJ 2024"}, &VIRTUALDJ, {"traktor", "rekordbox", "serato", "virtualdj"}},
        {{"My Traktor Helper", "Not rekordbox"}, nullptr, {"traktor", "rekordbox", "serato", "virtualdj"}},
    };
    for (const auto &c : cases) {
        FakeDesktop desktop{c.running, {}};
        EXPECT_EQ(detect(desktop.fn()), c.expected) << c.running.join(",").toStdString();
        EXPECT_EQ(desktop.asked, c.asked);
    }
    EXPECT_EQ(&current(), &TRAKTOR); // detect only reports
}

TEST(DjSoft, FailureOfTheLayerReachesTheCaller) {
    EXPECT_THROW(detect([](const QString &) -> bool { throw std::runtime_error("window server gone"); }),
                 std::runtime_error);
}

TEST(DjSoft, DeckNamesFollowTheProgramInUse) {
    CurrentGuard restore;
    EXPECT_EQ(&current(), &TRAKTOR);
    // Deck 0 takes the first label and any other number here the second, so -1 and 2 both give "B"
    // for Traktor.
    const struct {
        const DJApp *app;
        int deck;
        const char *label;
    } cases[] = {
        {&TRAKTOR, 0, "A"},   {&TRAKTOR, 1, "B"},   {&TRAKTOR, -1, "B"}, {&TRAKTOR, 2, "B"},   {&REKORDBOX, 0, "1"},
        {&REKORDBOX, 1, "2"}, {&REKORDBOX, 2, "2"}, {&SERATO, 1, "2"},   {&VIRTUALDJ, 0, "A"},
    };
    for (const auto &c : cases) {
        set_current(*c.app);
        EXPECT_EQ(&current(), c.app);
        EXPECT_EQ(deck_name(c.deck), QLatin1String(c.label)) << QString(c.app->key).toStdString() << c.deck;
    }
    EXPECT_EQ(QString(TRAKTOR.prep), QStringLiteral("Preparation"));
    EXPECT_EQ(QString(REKORDBOX.prep), QStringLiteral("Tag List"));
}

TEST(DjSoft, RowsAreFixedValues) {
    static_assert(std::is_const_v<decltype(TRAKTOR)>, "rows cannot be changed");
    EXPECT_EQ(APPS.size(), 4u);
    EXPECT_TRUE(TRAKTOR == TRAKTOR);
    EXPECT_FALSE(TRAKTOR == VIRTUALDJ); // same deck labels, other program
    DJApp copy = SERATO;
    EXPECT_TRUE(copy == SERATO);
    // The copy has its own address, yet current() returns &SERATO afterwards, so no pointer to the
    // local copy is kept.
    set_current(copy); // a copy stands for the shared row
    EXPECT_EQ(&current(), &SERATO);
    set_current(TRAKTOR);
    EXPECT_EQ(QString(SERATO.class_prefix), QString());
    EXPECT_EQ(QString(VIRTUALDJ.class_prefix), QStringLiteral("vdjWin"));
}
