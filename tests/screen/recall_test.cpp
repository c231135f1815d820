// Recall of the whole analysis, with real text recognition, on windows it has never seen: a
// fixed part of the drawn variants (button rows and columns at either side of the deck, light,
// grey, dark and lit buttons, five fonts, labels 8 to 12 units high, four interface scales, two
// and four decks, small decks, with and without the Preparation slot, a busy browser). The
// benchmark bench_screen_recall runs the whole set and prints the table by category.
#include "fixtures/recall.h"
#include "screen_helpers.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Every fourth variant of the benchmark's set.
constexpr int SET = 256, STEP = 4;

TEST(Recall, DecksAndPreparationAreFoundOnWindowsOfManyStyles) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    test::ScopedProgram traktor(core::djsoft::TRAKTOR);
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    fixture::RecallTable table;
    for (const fixture::Variant &v : fixture::variant_set(SET)) {
        if ((v.seed - 1) % STEP)
            continue;
        table.add(v, fixture::look_at(v, reader));
    }
    const fixture::Score &all = table.total();
    const QString why = table.text() + all.faults.join(QLatin1Char('\n'));
    ASSERT_GE(all.decks, 150) << "the part covers enough decks";
    ASSERT_GE(all.preps, 40);
    EXPECT_GE(all.found * 100, all.decks * 99) << why.toStdString();
    EXPECT_EQ(all.false_decks, 0) << why.toStdString();
    EXPECT_GE(all.prep_found * 100, all.preps * 99) << why.toStdString();
    EXPECT_EQ(all.false_preps, 0) << why.toStdString();
}

} // namespace

namespace {

// The drawn windows of the other DJ programs, a few of each: the benchmark runs 100 and more per
// program (bench_screen_recall --program NAME). Nothing may be reported that is not drawn; the
// floors are those the benchmark measures over its whole set.
TEST(Recall, OtherProgramsDecksAndListsAreFoundAndNothingElse) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    constexpr int SAMPLE = 12;
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const char *program : {"rekordbox", "serato", "virtualdj"}) {
        fixture::RecallTable table;
        for (const fixture::Variant &v : fixture::variant_set(QString::fromLatin1(program), SAMPLE))
            table.add(v, fixture::look_at(v, reader));
        const fixture::Score &all = table.total();
        const std::string why = (table.text() + all.faults.join(QLatin1Char('\n'))).toStdString();
        std::printf("%s\n", why.c_str());
        EXPECT_EQ(all.false_decks, 0) << program << "\n" << why;
        EXPECT_EQ(all.false_preps, 0) << program << "\n" << why;
        EXPECT_EQ(all.found, all.decks) << program << "\n" << why;
        EXPECT_GE(all.prep_found * 100, all.preps * 90) << program << "\n" << why;
        EXPECT_EQ(all.lists_read, all.lists) << program << "\n" << why;
    }
}

} // namespace

namespace {

// VirtualDJ's Automix panel at interface scale 1.5, as the set drew it where its header was lost:
// the bold header's upright strokes, brought down to the reference scale, filled more of their
// columns than the panel did and were read away ("AUTOM" "X"). The panel is found inside its list
// and nothing else is reported, in the fonts, fills and window sizes of those windows.
TEST(Recall, VirtualDjAutomixHeaderAtScaleOneAndAHalf) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct Case {
        const char *font;
        fixture::Palette palette;
        bool bold;
        QSize window;
    };
    const Case cases[] = {
        {"DejaVu Sans", fixture::Palette::LightOnGrey, false, {1680, 1050}},
        {"DejaVu Sans", fixture::Palette::LightOnDark, true, {2560, 1440}},
        {"Noto Sans", fixture::Palette::ActiveSync, true, {1680, 1050}},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const Case &c : cases) {
        fixture::Variant v;
        v.program = QStringLiteral("virtualdj");
        fixture::VirtualDjLayout &l = v.virtualdj;
        l.automix = true;
        l.scale = 1.5;
        l.units = QSizeF(c.window) / l.scale;
        l.style.font = QString::fromLatin1(c.font);
        l.style.palette = c.palette;
        l.style.bold = c.bold;
        l.style.label = 11;
        l.style.busy = true;
        v.name = QStringLiteral("%1 %2 at 1.5").arg(QLatin1String(c.font)).arg(c.window.width());
        const fixture::Score s = fixture::look_at(v, reader);
        const std::string why = s.faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(s.prep_found, 1) << v.name.toStdString() << "\n" << why;
        EXPECT_EQ(s.false_preps, 0) << why;
        EXPECT_EQ(s.found, s.decks) << why;
        EXPECT_EQ(s.false_decks, 0) << why;
    }
}

} // namespace
