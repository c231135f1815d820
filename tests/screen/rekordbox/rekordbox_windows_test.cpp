// Rekordbox's windows read with real text recognition, drawn as machines vary them (the sans
// families installed, window sizes, palettes, interface scales): each deck is given on its own
// evidence, whatever the look made of the others, and a deck whose drop point lies off the screen
// carries an area that reaches over what shows of its panel.
#include "fixtures/djfixture.h"
#include "fixtures/djfixture_measured.h"
#include "fixtures/paint.h"
#include "fixtures/recall.h"
#include "screen/analysis.h"
#include "../screen_helpers.h"

#include <gtest/gtest.h>

#include <array>

using namespace velmora;

namespace {

constexpr fixture::Palette SOME_PALETTES[] = {fixture::Palette::LightOnDark, fixture::Palette::LightOnGrey,
                                              fixture::Palette::DarkOnLight, fixture::Palette::ActiveSync};

struct Seen {
    std::optional<screen::LookResult> look;
    fixture::Score score;
    std::string why;
};

// The deck numbers as the decks show them, left to right and top to bottom ("3412").
QString deck_numbers(const std::array<int, 4> &n) {
    return QStringLiteral("%1%2%3%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

// One fresh look at a drawn Rekordbox window whose top-left corner lies at `origin` of the screen,
// the shot telling the window's own interface scale.
Seen look_at(const fixture::RekordboxLayout &l, const QString &name, screen::Analyzer &reader,
             QPoint origin = {40, 30}) {
    const fixture::DrawnWindow drawn = fixture::draw_rekordbox(l);
    reader.forget_last_look();
    Seen s;
    s.look = reader.analyze(
        {drawn.image,
         {origin.x(), origin.y(), origin.x() + drawn.image.width() - 1, origin.y() + drawn.image.height() - 1},
         l.scale,
         1.0},
        core::djsoft::REKORDBOX);
    s.score = fixture::judge(drawn, s.look, origin);
    s.why = name.toStdString() + ": " + s.score.faults.join(QStringLiteral("; ")).toStdString();
    if (s.look)
        s.why += ", decks " + s.look->decks.to_string().toStdString();
    return s;
}

QString style_name(const fixture::Style &st) {
    return QStringLiteral("%1%2 %3, %4")
        .arg(st.font, st.bold ? QStringLiteral(" bold") : QString())
        .arg(st.label)
        .arg(QLatin1String(fixture::PALETTES[int(st.palette)]));
}

// The two-deck PERFORMANCE layout at the interface scale 1 the shot tells, its labels drawn large
// (KEY some 40 pixels wide at the reference scale, SYNC 60 right of it): their height says a
// scale of 1.5 and more. The decks read at the told scale were right, and a second reading at the
// labels' scale, which found none, withheld both; the look took a reading of each deck number
// alone besides. Read at the told scale, the decks stand, in one pass and the list's re-readings.
TEST(RekordboxWindows, TwoDecksAtTheToldScaleWhateverTheLabelsSize) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    const QSize sizes[] = {{1500, 900}, {1280, 720}, {1400, 1010}};
    const QStringList fonts = QStringList{QStringLiteral("Nimbus Sans")} + fixture::sans_families();
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    int disputed = 0; // windows whose labels' height says another scale
    for (int i = 0; i < int(fonts.size()); ++i) {
        fixture::RekordboxLayout l;
        l.scale = 1.0;
        l.units = QSizeF(sizes[i % 3]);
        l.style.font = fonts[i];
        l.style.bold = i % 2 == 1;
        l.style.label = 17 + i % 3;
        l.style.palette = SOME_PALETTES[i % 4];
        l.tag_list = i % 2 == 0;
        const Seen s = look_at(l,
                               QStringLiteral("%1x%2 at 1, %3")
                                   .arg(sizes[i % 3].width())
                                   .arg(sizes[i % 3].height())
                                   .arg(style_name(l.style)),
                               reader);
        ASSERT_TRUE(s.look) << s.why;
        const QImage text = fixture::draw_rekordbox(l).image.scaled(QSize(l.units.toSize() * 1.25),
                                                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const std::optional<double> labels =
            screen::scale_of_labels(screen::layout_reader(core::djsoft::REKORDBOX).read_words(reader.ocr(), text), 1.0);
        disputed += labels && !screen::scale_agrees(*labels, 1.0);
        EXPECT_EQ(s.score.found, 2) << s.why;
        EXPECT_EQ(s.score.false_decks, 0) << s.why;
        EXPECT_LE(s.look->passes, 3) << s.why;
    }
    EXPECT_GE(disputed * 2, int(fonts.size())) << "most windows' labels say another scale";
}

// Four decks in two rows, numbered 1 and 2 over 3 and 4 or 3 and 4 over 1 and 2, at the interface
// scales 1, 1.25 and 1.75, in the fonts installed, Rekordbox 7's headers (their labels large, as
// above) and Rekordbox 6's: decks 1 and 2 carry their numbers, and each is given by its own,
// whatever was read of the others. A number of decks 3 and 4 not read withheld both keys, and so
// did a reading at the scale the labels' size gives; the right decks' number areas reached over
// the left decks' numbers, and deck 2 was taken for deck 1.
TEST(RekordboxWindows, FourDecksEachByItsOwnNumber) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    const double scales[] = {1.0, 1.25, 1.75};
    const std::array<int, 4> orders[] = {{1, 2, 3, 4}, {3, 4, 1, 2}};
    const QStringList fonts = fixture::sans_families();
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (int i = 0; i < 2 * int(fonts.size()); ++i) {
        fixture::RekordboxLayout l;
        l.decks = 4;
        l.numbers = orders[i % 2];
        l.version = i % 5 == 4 ? 6 : 7;
        l.scale = scales[i % 3];
        // Windows wide enough for each deck's buttons at the labels' size, as the program lays them
        // out.
        l.units = l.version == 6 ? QSizeF(1512, 982)
                                 : QSizeF(l.scale > 1.5 ? QSizeF(2560, 1440) : QSizeF(1920, 1080)) / l.scale;
        l.style.font = fonts[i / 2];
        l.style.bold = i % 4 < 2;
        l.style.label = l.version == 6 ? 7.5 + i % 3 : 17 + i % 3;
        l.style.palette = SOME_PALETTES[i % 4];
        const Seen s = look_at(l,
                               QStringLiteral("Rekordbox %1, four decks %2 at %3, %4")
                                   .arg(l.version)
                                   .arg(deck_numbers(l.numbers))
                                   .arg(l.scale)
                                   .arg(style_name(l.style)),
                               reader);
        ASSERT_TRUE(s.look) << s.why;
        EXPECT_EQ(s.score.found, 2) << s.why;
        EXPECT_EQ(s.score.false_decks, 0) << s.why;
    }
}

// Decks on windows narrow for their interface scale. Four: the deck before's last labels are cut
// by the right deck's edge (Rekordbox 6's BEAT over SYNC stack, Rekordbox 7's MASTER button), and
// what is left of them stood first in the right deck's number area and was taken for its number
// ("?" beside the "2" of deck 2, a cut "M" read as 1 on deck 4), so deck 2 was withheld while its
// header showed its number as deck 1's did. Two, their numbers unread: at its distance from KEY
// deck B's point fell on deck A, and deck A's off the window.
TEST(RekordboxWindows, DecksNarrowForTheirScale) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        int version;
        double scale;
        QSize window; // pixels
        std::array<int, 4> numbers;
        int decks;
    };
    const C cases[] = {
        {6, 2.0, {1920, 1080}, {1, 2, 3, 4}, 4}, {6, 2.0, {1920, 1059}, {3, 4, 1, 2}, 4},
        {6, 1.5, {1440, 900}, {1, 2, 3, 4}, 4},  {7, 1.5, {1440, 900}, {1, 2, 3, 4}, 4},
        {7, 2.0, {1920, 1059}, {1, 2, 3, 4}, 4}, {6, 2.0, {1280, 1024}, {1, 2, 3, 4}, 2},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::RekordboxLayout l;
        l.decks = c.decks;
        l.numbers = c.numbers;
        l.version = c.version;
        l.scale = c.scale;
        l.units = QSizeF(c.window) / c.scale;
        l.style.busy = true;
        const Seen s = look_at(l,
                               QStringLiteral("Rekordbox %1, %2 decks %3, %4x%5 at %6")
                                   .arg(c.version)
                                   .arg(c.decks)
                                   .arg(deck_numbers(c.numbers))
                                   .arg(c.window.width())
                                   .arg(c.window.height())
                                   .arg(c.scale),
                               reader);
        ASSERT_TRUE(s.look) << s.why;
        EXPECT_EQ(s.score.found, 2) << s.why;
        EXPECT_EQ(s.score.false_decks, 0) << s.why;
    }
}

// Rekordbox's windows drawn after real ones (four decks with each number in a grey box, two decks
// over a browser taller than they are), by hands that never saw the readers: each deck given is
// its own, in one or two recognition passes. Deck 2 of four was withheld, its number taken from
// the cut MASTER of deck 1 beside it, and on the two-deck window deck B's point fell on deck A.
TEST(RekordboxWindows, DrawnAfterRealWindows) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    int windows = 0;
    for (const fixture::MeasuredWindow &w : fixture::measured_windows()) {
        if (w.program != QLatin1String("rekordbox"))
            continue;
        ++windows;
        reader.ocr().forget(); // each window read afresh, none of its snippets known
        const fixture::Score s = fixture::look_at(w, reader);
        const std::string why = s.faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(s.found, s.decks) << why;
        EXPECT_EQ(s.false_decks, 0) << why;
        EXPECT_LE(s.most_passes, 2) << why;
    }
    EXPECT_GE(windows, 2);
}

// Rekordbox 6 at 1512x982 points off the top of the screen, its decks' headers (and drop points)
// above the screen's top while the rest of their panels shows: each deck's area reaches down its
// own columns to its CUE, so the drop can go where the deck shows. Deck B's reached no further
// than its header (13 pixels, ending above the screen) where its number box was not read: its CUE
// was looked for only from its drop point's column on, right of where the CUE stands.
TEST(RekordboxWindows, Rekordbox6OffTheTopOfTheScreen) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        double scale; // pixels a point
        int above;    // pixels of the window above the screen's top
        int decks;
        bool numbered;
    };
    const C cases[] = {
        {2.0, 300, 2, true}, {2.0, 300, 2, false}, {1.0, 150, 2, false}, {2.0, 240, 4, true}, {1.0, 100, 4, true}};
    const QStringList fonts = fixture::sans_families();
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (int i = 0; i < int(std::size(cases)) * 2; ++i) {
        const C &c = cases[i % std::size(cases)];
        fixture::RekordboxLayout l;
        l.version = 6;
        l.decks = c.decks;
        l.faint_numbers = !c.numbered;
        l.scale = c.scale;
        l.units = QSizeF(1512, 982);
        l.style.font = fonts[(3 * i) % fonts.size()];
        l.style.label = 7.5 + 0.5 * (i % 4);
        l.stacked_centred = i % 2 == 0;
        const QPoint origin(60, -c.above);
        const Seen s = look_at(l,
                               QStringLiteral("Rekordbox 6, %1 decks%2 at %3, %4 px above the screen, %5")
                                   .arg(c.decks)
                                   .arg(c.numbered ? QString() : QStringLiteral(" without numbers"))
                                   .arg(c.scale)
                                   .arg(c.above)
                                   .arg(style_name(l.style)),
                               reader, origin);
        ASSERT_TRUE(s.look) << s.why;
        EXPECT_EQ(s.score.false_decks, 0) << s.why;
        for (const char letter : {'A', 'B'}) {
            const std::optional<screen::Rect> area = s.look->decks.area(letter);
            ASSERT_TRUE(area) << s.why << ": deck " << letter;
            EXPECT_GE(area->bottom, 12) << s.why << ": deck " << letter << "'s area "
                                        << screen::rect_text(*area).toStdString() << " ends above the screen";
        }
    }
}

// The two-deck PERFORMANCE layout with one deck out of sight: the window off the screen's right
// edge, so that the picture (of what shows) is deck 1 alone, or off its left edge, deck 2 alone,
// in the fonts installed, at the interface scales 1, 1.5 and 2, in four palettes. Deck 1 alone
// stands in the picture's right half (its labels at its right end): its number area began at the
// picture's middle, its number went unread and its place gave it deck 2's letter, so deck B's key
// dropped the song on deck 1. The deck in view is given by its own number (or refused where that
// number goes unread), and the one off the screen never.
TEST(RekordboxWindows, OneDeckInViewIsItsOwnNumbersDeck) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    const double scales[] = {1.0, 1.5, 2.0};
    const QStringList fonts = fixture::sans_families();
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    const int cases = int(fonts.size()) * 2;
    std::vector<std::string> refused;
    for (int i = 0; i < cases; ++i) {
        fixture::RekordboxLayout l;
        l.scale = scales[i % 3];
        l.units = QSizeF(1400, 820);
        l.style.font = fonts[i / 2];
        l.style.palette = SOME_PALETTES[i % 4];
        const fixture::DrawnWindow drawn = fixture::draw_rekordbox(l);
        const bool left_part = i % 2 == 0; // deck 1 shows; else deck 2
        const QRect a = drawn.decks.at('A'), b = drawn.decks.at('B');
        // The screen's edge between the two decks' panels.
        const int edge = (a.right() + b.left()) / 2;
        const QRect part = left_part ? QRect(0, 0, edge, drawn.image.height())
                                     : QRect(edge, 0, drawn.image.width() - edge, drawn.image.height());
        const QPoint origin = left_part ? QPoint(3840 - edge, 200) : QPoint(0, 200);
        const std::string why = QStringLiteral("deck %1 alone at %2, %3")
                                    .arg(left_part ? 1 : 2)
                                    .arg(l.scale)
                                    .arg(style_name(l.style))
                                    .toStdString();
        reader.forget_last_look();
        const std::optional<screen::LookResult> look =
            reader.analyze({drawn.image.copy(part),
                            {origin.x(), origin.y(), origin.x() + part.width() - 1, origin.y() + part.height() - 1},
                            l.scale,
                            1.0},
                           core::djsoft::REKORDBOX);
        ASSERT_TRUE(look) << why;
        const char shown = left_part ? 'A' : 'B', hidden = left_part ? 'B' : 'A';
        EXPECT_FALSE(look->decks.contains(hidden)) << why << ": decks " << look->decks.to_string().toStdString();
        const std::optional<screen::Point> p = look->decks.get(shown);
        if (!p) {
            // Refused, with why: safe, and counted.
            refused.push_back(why + ": " +
                              (look->withheld.contains(shown) ? look->withheld.at(shown).toStdString() : "-"));
            continue;
        }
        EXPECT_TRUE(drawn.decks.at(shown).contains(QPoint(p->x, p->y) - origin + part.topLeft()))
            << why << ": decks " << look->decks.to_string().toStdString();
    }
    // A lone deck number in some fonts at some scales goes unread, and its deck is refused: no
    // more than one case in six.
    EXPECT_LE(6 * int(refused.size()), cases) << ::testing::PrintToString(refused);
}

} // namespace
