// What a look at the DJ program's window costs in the running program, as a DJ meets it: the
// search window opens over each program's busy window (a full browser, song names on every deck)
// and the program reads it once, in few recognition passes. Its log tells each look's passes and
// milliseconds ("traktor view: decks=... (N ms OCR, ..., N recognition passes)"); the table of
// them is printed. Recognition passes count what the look did, whatever the machine's load.
#include "program_rig.h"
#include "x_input.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace velmora::programtest {
namespace {

namespace xi = test::xinput;

// At most this many recognition passes for a look at a window never seen: one reading of the
// whole window and a few parts read again (a look that re-read every deck took 15 and more).
constexpr int MOST_PASSES = 4;

TEST(Program, ALookAtEachProgramsBusyWindowTakesFewRecognitionPasses) {
    struct C {
        const char *name;
        QStringList dj; // djpeer's arguments
    };
    auto window = [](const char *program, QStringList more) {
        return QStringList{QStringLiteral("window"),   QStringLiteral("--program"), QString::fromLatin1(program),
                           QStringLiteral("--scale"),  QStringLiteral("1.25"),      QStringLiteral("--size"),
                           QStringLiteral("1360x760"), QStringLiteral("--busy")} +
               more;
    };
    const C cases[] = {
        {"Traktor", window("traktor", {QStringLiteral("--decks"), QStringLiteral("FFSS"), QStringLiteral("--prep"),
                                       QStringLiteral("3")})},
        {"Rekordbox", window("rekordbox", {QStringLiteral("--plain")})},
        {"Serato", window("serato", {QStringLiteral("--plain"), QStringLiteral("--decks"), QStringLiteral("4")})},
        {"VirtualDJ", window("virtualdj", {QStringLiteral("--plain")})},
        {"VirtualDJ four decks",
         window("virtualdj", {QStringLiteral("--plain"), QStringLiteral("--decks"), QStringLiteral("4")})},
    };
    QStringList table;
    for (const C &c : cases) {
        Rig rig({.dj = c.dj});
        if (!rig.ready())
            GTEST_SKIP() << Rig::NEEDS;
        ASSERT_TRUE(rig.start()) << c.name;
        if (!rig.wake_step())
            return;
        rig.step(QStringLiteral("the search window opens over ") + QString::fromLatin1(c.name), [&] {
            xi::press(QStringLiteral("ctrl+space"));
            ASSERT_TRUE(rig.search_box());
            ASSERT_TRUE(rig.wait_log(QStringLiteral("recognition passes)")));
            const QList<LoggedLook> looks = logged_looks(rig.step_log());
            ASSERT_FALSE(looks.isEmpty()) << rig.step_log().toStdString();
            const LoggedLook &look = looks.first();
            EXPECT_TRUE(look.decks.contains(QLatin1String("A:")) && look.decks.contains(QLatin1String("B:")))
                << c.name << ": " << look.decks.toStdString();
            EXPECT_LE(look.passes, MOST_PASSES) << c.name;
            table << QStringLiteral("%1 | %2 ms | %3 words | %4 recognition passes")
                         .arg(QString::fromLatin1(c.name))
                         .arg(look.ms)
                         .arg(look.words)
                         .arg(look.passes);
            xi::press(QStringLiteral("escape"));
        });
        rig.quit_step();
    }
    std::printf("the look at each busy window:\n%s\n", qPrintable(table.join(QLatin1Char('\n'))));
}

} // namespace
} // namespace velmora::programtest
