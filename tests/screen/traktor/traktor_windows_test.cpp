// Traktor's windows read with real text recognition where the places of the decks mislead: each
// deck is the one whose letter it carries on its header.
#include "fixtures/djfixture.h"
#include "fixtures/djfixture_measured.h"
#include "fixtures/paint.h"
#include "fixtures/recall.h"
#include "screen/analysis.h"
#include "screen/layout_reader.h"
#include "screen/traktor/traktor_layout.h"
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

// The reading of a busy window leaves the names on the decks (titles, artists) and the tempos
// unread, and still holds every label the look needs: the decks' transport rows, their letters and
// the Favorites row with the Preparation slot, at interface scales and in skins that differ.
TEST(TraktorReading, TheDecksNamesAreLeftUnreadAndTheLabelsRead) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        double scale;
        fixture::Palette palette;
        const char *font;
    };
    const C cases[] = {
        {1.25, fixture::Palette::LightOnDark, "DejaVu Sans"},
        {1.0, fixture::Palette::HighContrast, "Liberation Sans"},
        {1.5, fixture::Palette::LightOnGrey, "Noto Sans"},
    };
    // The full decks' titles and artists (a small deck's title shares its snippet with the deck's
    // letter, and is read).
    const QStringList names{QStringLiteral("Midnight"), QStringLiteral("Drive"), QStringLiteral("Golden"),
                            QStringLiteral("Nova"), QStringLiteral("Harbour")};
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::TraktorLayout l;
        l.decks = {Deck::Full, Deck::Full, Deck::Small, Deck::Small};
        l.scale = c.scale;
        l.units = QSizeF(1360, 760);
        l.prep_slot = 3;
        l.style.busy = true;
        l.style.palette = c.palette;
        l.style.font = QString::fromLatin1(c.font);
        const fixture::DrawnWindow d = fixture::draw_traktor(l);
        const auto [pic, f] = screen::Analyzer::to_reference(d.image, c.scale);
        const QImage text =
            std::abs(f - 1) > 0.02 ? d.image.scaled(pic.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : pic;
        reader.ocr().forget();
        const screen::Words words = screen::layout_reader(core::djsoft::TRAKTOR).read_words(reader.ocr(), text);
        const std::optional<screen::Point> prep = screen::find_prep(words);
        ASSERT_TRUE(prep.has_value()) << c.font << " at " << c.scale;
        int syncs = 0;
        for (const screen::WordBox &w : words) {
            syncs += w.text == QLatin1String("SYNC");
            if (w.y < prep->y) {
                EXPECT_FALSE(names.contains(w.text))
                    << w.text.toStdString() << " read, " << c.font << " at " << c.scale;
            }
        }
        EXPECT_GE(syncs, 2) << c.font << " at " << c.scale;
        test::ScopedProgram traktor(core::djsoft::TRAKTOR);
        reader.forget_last_look();
        reader.ocr().forget();
        const auto look = reader.analyze({d.image, {0, 0, d.image.width(), d.image.height()}, c.scale, 1.0}, false);
        ASSERT_TRUE(look.has_value());
        EXPECT_EQ(look->decks.size(), 4u) << look->decks.to_string().toStdString();
        EXPECT_TRUE(look->prep.has_value());
    }
}

// One fresh look at a window drawn after a real one, placed at (40, 30) of the screen: the look,
// its score and what went wrong, for the failure message.
// One fresh look at a window drawn after a real one: none of its snippets known from an earlier
// window, its faults named as given.
fixture::Score look_at(const fixture::MeasuredWindow &w, screen::Analyzer &reader, const QString &name) {
    reader.ocr().forget();
    return fixture::look_at(fixture::draw_measured(w), core::djsoft::TRAKTOR, w.scale, name, reader);
}

// Traktor's windows drawn after real ones by hands that never saw the reader (maximised on a
// 1920 x 1080 screen, at 1 and 1.25, in several fonts, the skin with 9-pixel narrow labels, four
// decks with C and D on the top row): every deck is loaded inside its own panel and the
// Preparation slot is found. Their SYNC stands some 250 pixels left of the deck's right edge, and
// a point aimed a fixed distance right of it fell on the mixer or off the window, a false deck on
// every window; in DejaVu Sans no deck was read at all.
TEST(TraktorWindows, DrawnAfterRealWindows) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    test::ScopedProgram traktor(core::djsoft::TRAKTOR);
    int windows = 0;
    for (const fixture::MeasuredWindow &w : fixture::measured_windows()) {
        if (w.program != QLatin1String("traktor"))
            continue;
        ++windows;
        const fixture::Score s = look_at(w, reader, w.name);
        const std::string why = s.faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(s.false_decks, 0) << why;
        EXPECT_EQ(s.found, s.decks) << why;
        EXPECT_EQ(s.prep_found, s.preps) << why;
        EXPECT_EQ(s.false_preps, 0) << why;
        EXPECT_LE(s.most_passes, 3) << why;
    }
    EXPECT_GE(windows, 5);
}

// The same windows cut to heights where the end of a band of the window's reading runs through
// the Favorites row (the skin with 9-pixel narrow labels is read enlarged): which snippets share
// a reading changes with the height, and at some of them the Preparation slot was not read while
// the rest of its row was (the skin's window 710 and 718 pixels high). The row above the browser
// is read again then.
TEST(TraktorWindows, ThePreparationSlotWhereverTheReadingsBandsEnd) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    test::ScopedProgram traktor(core::djsoft::TRAKTOR);
    for (const char *name : {"traktor-narrow-9px-1920x1059"}) {
        // The Favorites row's place does not depend on the window's height; the bands' ends do.
        const fixture::MeasuredWindow *base = fixture::measured_window(QString::fromLatin1(name));
        ASSERT_NE(base, nullptr) << name;
        const std::optional<QRect> slot = fixture::draw_measured(*base).prep;
        ASSERT_TRUE(slot) << name;
        std::vector<int> heights;
        for (const double part : screen::Ocr::TOP_PARTS)
            for (int off = -5; off <= 5; ++off)
                heights.push_back(int(std::lround(slot->center().y() / part)) + off);
        for (const int height : heights) {
            fixture::MeasuredWindow w = *base;
            w.size.setHeight(height);
            const fixture::Score s = look_at(w, reader, QStringLiteral("%1 at height %2").arg(w.name).arg(height));
            const std::string why = s.faults.join(QStringLiteral("; ")).toStdString();
            EXPECT_GT(s.passes, 0) << why << ": no look";
            EXPECT_EQ(s.prep_found, 1) << why;
            EXPECT_EQ(s.false_preps, 0) << why;
            EXPECT_EQ(s.false_decks, 0) << why;
            EXPECT_LE(s.most_passes, 3) << why;
        }
    }
}

} // namespace
