// The first keys after a fresh start on Rekordbox's drawn window: the search window opened as the
// program wakes takes every key although the one-time question about Rekordbox's Hebrew falls due
// meanwhile, the question gives way when the search window opens over it, and each Shift+arrow
// drops at once on the deck it names.
#include "program_rig.h"
#include "x_input.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::programtest {
namespace {

namespace xi = test::xinput;

// The milliseconds from each key's "load" line of the log to the drag's result after it.
QStringList key_to_drop(const QString &log) {
    static const QRegularExpression stamp(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3}) "));
    QStringList out;
    std::optional<QDateTime> key;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = stamp.match(line);
        if (!m.hasMatch())
            continue;
        const QDateTime at = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
        if (line.contains(QLatin1String("velmora.ui: load deck")))
            key = at;
        else if (key && line.contains(QLatin1String("drag result")))
            out << QString::number(key->msecsTo(at)), key.reset();
    }
    return out;
}

// Presses the key in the search window: the song lands on the deck, and the pointer let go as soon as
// the deck took it.
void key_lands(Rig &rig, const QString &key, const QString &deck, const QString &song) {
    xi::press(key);
    const auto drop = rig.next_drop(WAIT_MS);
    ASSERT_TRUE(drop) << "the key loaded nothing; the program shows:\n" << rig.windows_text().toStdString();
    EXPECT_EQ(drop->value(1), deck);
    EXPECT_TRUE(drop->value(5).contains(song)) << drop->join(' ').toStdString();
    EXPECT_TRUE(rig.wait_log(QStringLiteral("drag result CopyAction")));
    EXPECT_FALSE(rig.step_log().contains(QStringLiteral("did not take the drop in")));
}

// The question box (AT-SPI names its role so).
const Find QUESTION = Find::of_role(QStringLiteral("alert message"));

TEST(Program, FirstKeysOnRekordbox) {
    Rig rig({.tester = false,
             .telegram = false,
             .opener = true,
             .dj = {QStringLiteral("drawn"), QStringLiteral("rekordbox"), QStringLiteral("--size"),
                    QStringLiteral("1300x760")}});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    ASSERT_TRUE(rig.start());
    if (!rig.wake_step())
        return;
    if (!rig.step("the search shortcut opens the window as the program wakes", [&] {
            xi::press(QStringLiteral("ctrl+space"));
            EXPECT_TRUE(rig.search_box());
        }))
        return;
    if (!rig.step("the first Shift+→ loads deck 2 though the question about Hebrew falls due meanwhile", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
            ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Dana - Moonwalk"))));
            // The question is due 5 s after the program woke: it waits, or (as it once did) shows.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return rig.wait_whole_log(QStringLiteral("rekordbox offer: later"), 0) || rig.find(QUESTION); },
                WAIT_MS));
            key_lands(rig, QStringLiteral("shift+right"), QStringLiteral("B"), QStringLiteral("Moonwalk"));
        }))
        return;
    if (!rig.step("the question gives way when the search window opens, and Shift+← loads deck 1", [&] {
            // Once the search window has gone, the question comes.
            ASSERT_TRUE(rig.wait_for(QUESTION));
            QTest::qWait(400); // a hand's pause
            xi::press(QStringLiteral("ctrl+space"));
            ASSERT_TRUE(rig.search_box()) << "the search window does not have the keyboard";
            EXPECT_TRUE(rig.wait_gone(QUESTION));
            EXPECT_TRUE(rig.wait_log(QStringLiteral("rekordbox offer: withdrawn")));
            ASSERT_TRUE(rig.search(QStringLiteral("sunrise")));
            ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Kayo - Sunrise"))));
            key_lands(rig, QStringLiteral("shift+left"), QStringLiteral("A"), QStringLiteral("Sunrise"));
        }))
        return;
    if (!rig.step("the question comes again later and takes its answer", [&] {
            ASSERT_TRUE(rig.wait_for(QUESTION));
            ASSERT_TRUE(rig.click(Find::named(QStringLiteral("לא עכשיו")).with_role(QStringLiteral("push button"))));
            EXPECT_TRUE(rig.wait_gone(QUESTION));
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return rig.setting(QStringLiteral("heb_rekordbox_asked")).toBool(); }, WAIT_MS));
        }))
        return;
    std::printf("Shift+arrow to drag result (ms): %s\n", qPrintable(key_to_drop(rig.log()).join(QStringLiteral(", "))));
    rig.quit_step();
}

} // namespace
} // namespace velmora::programtest
