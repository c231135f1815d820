// VirtualDJ's four-deck windows read with real text recognition: every deck goes by the label on
// its own tab, never by the half or the height it stands at.
#include "fixtures/djfixture.h"
#include "fixtures/paint.h"
#include "fixtures/recall.h"
#include "screen/analysis.h"
#include "../screen_helpers.h"

#include <gtest/gtest.h>

using namespace velmora;
using fixture::VdjDecks;

namespace {

struct FourDecks {
    VdjDecks layout;
    const char *labels; // PRO: left upper, left lower, right upper, right lower; else from the left
    bool numbered;
    bool big_upper_left, big_upper_right;
    bool small_buttons;
    int tab_colours;
    bool letter_top;
    bool lit_cue;
    const char *font;
    bool bold;
    double label;
    fixture::Palette palette;
    double scale;
    QSize window; // pixels
};

fixture::Variant four_decks(const FourDecks &c) {
    fixture::Variant v;
    v.program = QStringLiteral("virtualdj");
    fixture::VirtualDjLayout &l = v.virtualdj;
    l.decks = c.layout;
    l.labels = QString::fromLatin1(c.labels);
    l.numbered = c.numbered;
    l.big_upper = {c.big_upper_left, c.big_upper_right};
    l.small_buttons = c.small_buttons;
    l.tab_colours = c.tab_colours;
    l.letter_top = c.letter_top;
    l.lit_cue = c.lit_cue;
    l.scale = c.scale;
    l.units = QSizeF(c.window) / c.scale;
    l.style.font = QString::fromLatin1(c.font);
    l.style.bold = c.bold;
    l.style.label = c.label;
    l.style.palette = c.palette;
    l.style.busy = true;
    v.name = QStringLiteral("%1 %2%3, %4x%5 at %6, %7 %8%9, %10")
                 .arg(c.layout == VdjDecks::Pro ? QStringLiteral("PRO") : QStringLiteral("side by side"),
                      QLatin1String(c.labels), c.numbered ? QStringLiteral(" numbered") : QString())
                 .arg(c.window.width())
                 .arg(c.window.height())
                 .arg(c.scale)
                 .arg(QLatin1String(c.font))
                 .arg(c.label)
                 .arg(c.bold ? QStringLiteral(" bold") : QString(), QLatin1String(fixture::PALETTES[int(c.palette)]));
    return v;
}

constexpr auto PRO = VdjDecks::Pro, ROW = VdjDecks::SideBySide;
constexpr auto DARK = fixture::Palette::LightOnDark, GREY = fixture::Palette::LightOnGrey,
               LIGHT = fixture::Palette::DarkOnLight, AMBER = fixture::Palette::ActiveSync;

// The PRO layout with the big left deck C over a small A, and the other orders, sizes, fonts and
// fills; four decks side by side as 3 1 2 4 and in other orders, lettered or numbered. Read
// halves and heights, deck A's song went to the big deck labelled C, or to deck 3.
TEST(VirtualDjFourDecks, EveryDeckIsTheOneItsTabNames) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    const FourDecks cases[] = {
        {PRO, "CADB", false, true, true, true, 0, false, false, "DejaVu Sans", true, 10, DARK, 1.0, {1920, 1080}},
        {PRO, "CADB", false, true, true, false, 1, true, true, "Nimbus Sans", false, 11, GREY, 1.5, {2560, 1440}},
        {PRO, "ACBD", true, false, true, true, 2, false, false, "Liberation Sans", true, 9, LIGHT, 1.25, {1680, 1050}},
        {PRO, "DBCA", false, false, false, false, 0, true, false, "Noto Sans", false, 12, AMBER, 2.0, {2560, 1600}},
        {PRO, "BDAC", true, true, false, true, 1, false, true, "Nimbus Sans Narrow", true, 10, DARK, 1.0, {1440, 900}},
        {PRO, "CADB", false, true, true, true, 2, true, false, "URW Gothic", false, 10, GREY, 1.25, {1920, 1200}},
        {ROW, "CABD", false, true, true, true, 0, false, false, "DejaVu Sans", true, 10, DARK, 1.0, {1920, 1080}},
        {ROW,
         "CABD",
         true,
         true,
         true,
         true,
         1,
         false,
         true,
         "Liberation Sans Narrow",
         false,
         11,
         LIGHT,
         1.5,
         {2560, 1440}},
        {ROW,
         "DBAC",
         false,
         true,
         true,
         true,
         2,
         false,
         false,
         "DejaVu Sans Condensed",
         true,
         9,
         AMBER,
         1.25,
         {1600, 1000}},
        {ROW, "BCDA", true, true, true, true, 0, false, false, "Nimbus Sans", true, 12, GREY, 2.0, {2560, 1440}},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const FourDecks &c : cases) {
        const fixture::Variant v = four_decks(c);
        const fixture::DrawnWindow drawn = fixture::draw_variant(v);
        const QPoint origin(100, 50);
        reader.forget_last_look();
        std::vector<screen::LookResult> told;
        const auto look = reader.analyze(
            {drawn.image,
             {origin.x(), origin.y(), origin.x() + drawn.image.width(), origin.y() + drawn.image.height()},
             c.scale,
             1.0},
            core::djsoft::VIRTUALDJ, false, [&](const screen::LookResult &part) { told.push_back(part); });
        const fixture::Score s = fixture::judge(drawn, look, origin);
        const std::string why = v.name.toStdString() + ": " + s.faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(s.false_decks, 0) << why;
        EXPECT_EQ(s.found, 4) << why;
        for (const screen::LookResult &part : told)
            EXPECT_EQ(fixture::judge(drawn, part, origin).false_decks, 0)
                << why << ", told before the look ended: " << part.decks.to_string().toStdString();
    }
}

// Tabs whose labels cannot be read: the decks are seen, four of them, and no song goes to any by
// its place; the look says why. With small decks that show no CUE, the big decks alone looked
// like a two-deck window and were lettered A and B by their halves.
TEST(VirtualDjFourDecks, UnreadableTabsGiveNoDeck) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    const FourDecks cases[] = {
        {PRO, "CADB", false, true, true, false, 1, false, false, "DejaVu Sans", true, 10, DARK, 1.0, {1920, 1080}},
        {PRO, "CADB", false, false, true, true, 1, false, false, "Liberation Sans", false, 11, GREY, 1.5, {2560, 1440}},
        {ROW, "CABD", true, true, true, true, 1, false, false, "Noto Sans", true, 10, LIGHT, 1.25, {1920, 1200}},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const FourDecks &c : cases) {
        fixture::Variant v = four_decks(c);
        v.virtualdj.faint_tabs = true;
        const fixture::DrawnWindow drawn = fixture::draw_variant(v);
        reader.forget_last_look();
        const auto look = reader.analyze({drawn.image, {0, 0, drawn.image.width(), drawn.image.height()}, c.scale, 1.0},
                                         core::djsoft::VIRTUALDJ);
        const fixture::Score s = fixture::judge(drawn, look, {0, 0});
        const std::string why = v.name.toStdString() + ": " + s.faults.join(QStringLiteral("; ")).toStdString();
        ASSERT_TRUE(look) << why;
        EXPECT_EQ(s.false_decks, 0) << why;
        EXPECT_FALSE(look->withheld.empty()) << why << ": " << look->decks.to_string().toStdString();
    }
}

} // namespace
