// How far a deck reaches around its drop point, as the look gives it for a point that cannot be
// reached (a window partly off the screen): every point of it must take a drop on that deck.
#include "fixtures/djfixture.h"
#include "fixtures/recall.h"
#include "screen/analysis.h"
#include "screen_helpers.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Draws Rekordbox, Traktor and Serato windows at several scales, fonts and palettes, has one
// analyzer read each, and checks the area it gives around a deck's drop point. Small lambdas turn
// each table row into a drawing recipe; the drawing returns both the picture to analyze and the
// true deck rectangles to judge by. The analyzer answers in screen coordinates, so the true
// rectangles are shifted by the window's origin before the two are compared.
TEST(DeckArea, LiesInsideTheDecksOwnDropArea) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        const char *name;
        fixture::Variant v;
        // Only the letters listed here are checked: four-deck Rekordbox lists "AB", so an area
        // given for C or D passes unexamined.
        const char *with_area; // decks that must come with an area
    };
    auto rekordbox = [](int decks, double scale, QSizeF units, const char *font, fixture::Palette palette) {
        fixture::Variant v;
        v.program = QStringLiteral("rekordbox");
        v.rekordbox.decks = decks;
        v.rekordbox.scale = scale;
        v.rekordbox.units = units;
        v.rekordbox.style.font = QString::fromLatin1(font);
        v.rekordbox.style.palette = palette;
        return v;
    };
    // Sets no program, deck count or window size, so these cases rest on the fixture's defaults
    // for all three.
    auto traktor = [](double scale, const char *font, fixture::Palette palette) {
        fixture::Variant v;
        v.traktor.scale = scale;
        v.traktor.style.font = QString::fromLatin1(font);
        v.traktor.style.palette = palette;
        return v;
    };
    auto serato = [](int decks, double scale, QSizeF units, const char *font, fixture::Palette palette,
                     const char *numbers) {
        fixture::Variant v;
        v.program = QStringLiteral("serato");
        v.serato.decks = decks;
        v.serato.scale = scale;
        v.serato.units = units;
        v.serato.numbers = QString::fromLatin1(numbers);
        v.serato.style.font = QString::fromLatin1(font);
        v.serato.style.palette = palette;
        return v;
    };
    const C cases[] = {
        {"Rekordbox, two decks at 1", rekordbox(2, 1.0, {1500, 900}, "Nimbus Sans", fixture::Palette::LightOnDark),
         "AB"},
        {"Rekordbox, four decks at 1.25", rekordbox(4, 1.25, {1536, 864}, "DejaVu Sans", fixture::Palette::LightOnGrey),
         "AB"},
        {"Traktor at 1", traktor(1.0, "DejaVu Sans Condensed", fixture::Palette::LightOnDark), "AB"},
        {"Traktor at 1.5", traktor(1.5, "Liberation Sans", fixture::Palette::DarkOnLight), "AB"},
        {"Serato, two decks at 1", serato(2, 1.0, {1400, 820}, "Nimbus Sans", fixture::Palette::LightOnDark, "12"),
         "AB"},
        {"Serato, two decks at 1.5", serato(2, 1.5, {1400, 820}, "DejaVu Sans", fixture::Palette::HighContrast, "12"),
         "AB"},
        {"Serato, four decks at 1.25",
         serato(4, 1.25, {1536, 864}, "Liberation Sans", fixture::Palette::DarkOnLight, "3412"), "ABCD"},
        {"Serato, four decks at 2", serato(4, 2.0, {1280, 720}, "DejaVu Sans", fixture::Palette::LightOnGrey, "1234"),
         "ABCD"},
    };
    // The identity mapping leaves points in the coordinates of the rectangle passed with the shot.
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        const fixture::DrawnWindow drawn = fixture::draw_variant(c.v);
        // An origin away from zero, with different x and y, exposes an answer left in window
        // coordinates or with its axes swapped.
        const QPoint origin(100, 50);
        // The reader is shared by the cases, so each must start without the previous window's
        // look.
        reader.forget_last_look();
        const auto look = reader.analyze(
            {drawn.image,
             {origin.x(), origin.y(), origin.x() + drawn.image.width(), origin.y() + drawn.image.height()},
             fixture::scale_of(c.v),
             1.0},
            fixture::program_of(c.v));
        ASSERT_TRUE(look) << c.name;
        for (const char letter : std::string_view(c.with_area)) {
            const std::optional<screen::Point> p = look->decks.get(letter);
            const std::optional<screen::Rect> area = look->decks.area(letter);
            // Guards the dereferences below; a failure here ends the whole test, so later cases do
            // not run.
            ASSERT_TRUE(p && area) << c.name << ": deck " << letter << " in " << look->decks.to_string().toStdString();
            // Lying inside the deck is not enough: an area that misses its own drop point would
            // pass the check below.
            EXPECT_TRUE(area->contains(*p)) << c.name << ": deck " << letter << " "
                                            << screen::rect_text(*area).toStdString() << " " << p->x << "," << p->y;
            const QRect truth = drawn.decks.at(letter).translated(origin);
            // QRect counts its second corner as inside, while Rect's right and bottom lie one past
            // the end. Left 118 and right 152 span 34 pixels as a Rect but 53 less 18, that is 35,
            // here, so the check is one pixel stricter on those two sides.
            const QRect given(QPoint(area->left, area->top), QPoint(area->right, area->bottom));
            EXPECT_TRUE(truth.contains(given))
                << c.name << ": deck " << letter << "'s area " << screen::rect_text(*area).toStdString()
                << " reaches out of "
                << screen::rect_text({truth.left(), truth.top(), truth.right(), truth.bottom()}).toStdString();
        }
    }
}

} // namespace
