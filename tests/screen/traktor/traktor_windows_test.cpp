// Traktor's windows read with real text recognition where the places of the decks mislead: each
// deck is the one whose letter it carries on its header.
#include "fixtures/djfixture.h"
#include "fixtures/paint.h"
#include "fixtures/recall.h"
#include "screen/analysis.h"
#include "../screen_helpers.h"

#include <gtest/gtest.h>

using namespace velmora;
using fixture::Deck;

namespace {

// Empty small decks A and B (no song: no SYNC, no play box, only their letters) over full decks C
// and D, or an empty A over a full C beside a full B: no deck was found above the full ones, so
// they were lettered A and B, and deck A's song went to deck C. Their own letters name them.
TEST(TraktorDeckLetters, ALowerDeckUnderAnEmptyOneIsTheOneItsLetterNames) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        std::array<Deck, 4> decks;
        const char *font;
        double label;
        bool bold;
        fixture::Buttons buttons;
        fixture::Palette palette;
        double scale;
        QSize window;
    };
    constexpr auto S = Deck::Small, F = Deck::Full, N = Deck::None;
    constexpr auto row = fixture::Buttons::Row, column = fixture::Buttons::Column;
    const C cases[] = {
        {{S, S, F, F}, "DejaVu Sans", 10, true, row, fixture::Palette::LightOnDark, 1.0, {1680, 1050}},
        {{S, S, F, F}, "Nimbus Sans", 11, false, column, fixture::Palette::LightOnGrey, 1.5, {2560, 1440}},
        {{S, S, F, F}, "Liberation Sans Narrow", 12, true, row, fixture::Palette::DarkOnLight, 1.25, {1920, 1200}},
        {{S, F, F, N}, "Noto Sans", 10, true, column, fixture::Palette::ActiveSync, 2.0, {2560, 1600}},
        {{S, F, F, N}, "DejaVu Sans Condensed", 9, false, row, fixture::Palette::LightOnDark, 1.0, {1440, 900}},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::Variant v;
        fixture::TraktorLayout &l = v.traktor;
        l.decks = c.decks;
        l.loaded = {false, c.decks[1] != S, true, true};
        l.scale = c.scale;
        l.units = QSizeF(c.window) / c.scale;
        l.prep_slot = 2;
        l.style.font = QString::fromLatin1(c.font);
        l.style.label = c.label;
        l.style.bold = c.bold;
        l.style.buttons = c.buttons;
        l.style.palette = c.palette;
        l.style.busy = true;
        v.name = QStringLiteral("%1 %2 %3, %4x%5 at %6")
                     .arg(c.decks[1] == S ? QStringLiteral("empty A and B over C and D")
                                          : QStringLiteral("empty A over C, B beside"),
                          QLatin1String(c.font))
                     .arg(c.label)
                     .arg(c.window.width())
                     .arg(c.window.height())
                     .arg(c.scale);
        test::ScopedProgram traktor(core::djsoft::TRAKTOR);
        const fixture::Score s = fixture::look_at(v, reader);
        const std::string why = s.faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(s.false_decks, 0) << why;
        EXPECT_EQ(s.found, 2) << why; // the full decks; an empty small deck is no deck the look finds
    }
}

} // namespace
