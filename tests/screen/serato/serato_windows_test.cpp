// Serato's windows read with real text recognition: a deck is the one whose number its square
// carries (deck 1 is A), with two decks or four in any order.
#include "fixtures/djfixture.h"
#include "fixtures/djfixture_measured.h"
#include "fixtures/paint.h"
#include "fixtures/recall.h"
#include "screen/analysis.h"
#include "../screen_helpers.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Four decks numbered 3 and 4 over 1 and 2 (or any other way): the top row was taken for decks 1
// and 2, and deck 1's song went to deck 3. Two decks numbered, or plain, keep 1 at the left.
TEST(SeratoDecks, EveryDeckIsTheOneItsNumberNames) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        int decks;
        const char *numbers; // upper row first, left before right
        bool numbered;
        int blue;
        const char *font;
        double scale;
        QSize window;
        fixture::Palette palette;
    };
    const C cases[] = {
        {4, "3412", true, 0, "DejaVu Sans", 1.0, {1920, 1080}, fixture::Palette::LightOnDark},
        {4, "3412", true, 1, "Nimbus Sans", 1.5, {2560, 1440}, fixture::Palette::LightOnGrey},
        {4, "2143", true, 2, "Liberation Sans Narrow", 1.25, {1680, 1050}, fixture::Palette::DarkOnLight},
        {4, "1234", true, 0, "Noto Sans", 2.0, {2560, 1600}, fixture::Palette::ActiveSync},
        {4, "4321", true, 1, "DejaVu Sans Condensed", 1.0, {1440, 900}, fixture::Palette::LightOnDark},
        {2, "12", true, 2, "URW Gothic", 1.25, {1600, 1000}, fixture::Palette::LightOnGrey},
        {2, "12", false, 0, "Liberation Sans", 1.5, {1920, 1200}, fixture::Palette::LightOnDark},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::Variant v;
        v.program = QStringLiteral("serato");
        fixture::SeratoLayout &l = v.serato;
        l.decks = c.decks;
        l.numbers = QString::fromLatin1(c.numbers);
        l.numbered = c.numbered;
        l.blue = c.blue;
        l.scale = c.scale;
        l.units = QSizeF(c.window) / c.scale;
        l.style.font = QString::fromLatin1(c.font);
        l.style.palette = c.palette;
        v.name = QStringLiteral("%1 decks %2%3, %4x%5 at %6, %7")
                     .arg(c.decks)
                     .arg(QLatin1String(c.numbers), c.numbered ? QString() : QStringLiteral(" plain"))
                     .arg(c.window.width())
                     .arg(c.window.height())
                     .arg(c.scale)
                     .arg(QLatin1String(c.font));
        const fixture::Score s = fixture::look_at(v, reader);
        const std::string why = s.faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(s.false_decks, 0) << why;
        EXPECT_EQ(s.found, c.decks) << why;
    }
}

// Four plain squares: which deck is which cannot be told, and no song goes to any.
TEST(SeratoDecks, FourDecksWithoutNumbersGiveNoDeck) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    fixture::SeratoLayout l;
    l.decks = 4;
    l.numbers = QStringLiteral("3412");
    l.numbered = false;
    const fixture::DrawnWindow drawn = fixture::draw_serato(l);
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    const auto look = reader.analyze({drawn.image, {0, 0, drawn.image.width(), drawn.image.height()}, l.scale, 1.0},
                                     core::djsoft::SERATO);
    ASSERT_TRUE(look);
    EXPECT_TRUE(look->decks.empty()) << look->decks.to_string().toStdString();
    EXPECT_FALSE(look->withheld.empty());
}

// Serato zoomed on its own over a desktop at 1: the desktop's scale reads squares too big for
// buttons, so no deck was found. Their size tells the scale to read again at; the decks are still
// those their numbers (or their sides, with two plain squares) name.
TEST(SeratoDecks, ZoomedOnItsOwnOverADesktopAtOne) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        int decks;
        const char *numbers;
        bool numbered;
        double scale;
        const char *font;
        QSize window;
        fixture::Palette palette;
    };
    const C cases[] = {
        {2, "12", true, 1.5, "URW Gothic", {1920, 1080}, fixture::Palette::LightOnDark},
        {2, "12", false, 1.5, "Nimbus Sans Narrow", {1920, 1200}, fixture::Palette::ActiveSync},
        {4, "3412", true, 1.5, "DejaVu Sans", {2560, 1440}, fixture::Palette::DarkOnLight},
        {2, "12", true, 2.0, "Liberation Sans", {2560, 1600}, fixture::Palette::LightOnGrey},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::SeratoLayout l;
        l.decks = c.decks;
        l.numbers = QString::fromLatin1(c.numbers);
        l.numbered = c.numbered;
        l.scale = c.scale;
        l.units = QSizeF(c.window) / c.scale;
        l.style.font = QString::fromLatin1(c.font);
        l.style.palette = c.palette;
        const fixture::DrawnWindow drawn = fixture::draw_serato(l);
        const QPoint origin(100, 50);
        reader.forget_last_look();
        const fixture::Score s =
            fixture::judge(drawn,
                           reader.analyze({drawn.image,
                                           {origin.x(), origin.y(), origin.x() + drawn.image.width(),
                                            origin.y() + drawn.image.height()},
                                           1.0,
                                           1.0},
                                          core::djsoft::SERATO),
                           origin);
        const std::string why =
            QStringLiteral("%1 decks at %2 (%3): ").arg(c.decks).arg(c.scale).arg(c.font).toStdString() +
            s.faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(s.false_decks, 0) << why;
        EXPECT_EQ(s.found, c.decks) << why;
    }
}

} // namespace

namespace {

// Serato DJ Pro's and Lite's own skins, drawn after real windows at their normal and Retina
// sizes: no blue deck squares; each deck is its panel, with its number in a black column at its
// outer edge; their tabs stand in a column left of the library. Both decks are found, inside their
// panels, and the open Prepare list, at every size.
TEST(SeratoDecks, ItsOwnSkinsAtEverySize) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    int windows = 0;
    for (const fixture::MeasuredWindow &w : fixture::measured_windows()) {
        if (w.program != QLatin1String("serato"))
            continue;
        ++windows;
        const fixture::Score s = fixture::look_at(w, reader);
        const std::string why = s.faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(s.false_decks, 0) << why;
        EXPECT_EQ(s.found, 2) << why;
        EXPECT_EQ(s.false_preps, 0) << why;
        EXPECT_EQ(s.prep_found, s.preps) << why << ": the open Prepare tab stands over History";
    }
    EXPECT_GE(windows, 8);
}

} // namespace
