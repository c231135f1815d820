// The whole analysis with real text recognition on drawn Traktor windows: every deck shown is
// found with its letter and its point lies where a drop lands on it, no deck is reported that
// is not there, and the Preparation point lies in its slot, at every interface scale.
#include "fixtures/djfixture.h"
#include "fixtures/paint.h"
#include "fixtures/recall.h"
#include "screen/analysis.h"
#include "screen_helpers.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::screen;
using fixture::Deck;

namespace {

// One fresh look at the variant's window: every deck drawn is found in its drop area, and no deck
// where none is drawn.
void expect_every_deck(const fixture::Variant &v, screen::Analyzer &reader) {
    const fixture::Score s = fixture::look_at(v, reader);
    const std::string why = s.faults.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(s.found, s.decks) << why;
    EXPECT_EQ(s.false_decks, 0) << why;
}

struct Layout {
    const char *name;
    std::array<Deck, 4> decks;
    int prep_slot;
};

const Layout LAYOUTS[] = {
    {"TwoFullDecks", {Deck::Full, Deck::Full, Deck::None, Deck::None}, 0},
    {"FullOverSmall", {Deck::Full, Deck::Full, Deck::Small, Deck::Small}, 3},
    {"FourSmallNoPreparation", {Deck::Small, Deck::Small, Deck::Small, Deck::Small}, -1},
    {"FourFull", {Deck::Full, Deck::Full, Deck::Full, Deck::Full}, 5},
    {"SmallOverFull", {Deck::Small, Deck::Small, Deck::Full, Deck::Full}, 1},
};
const double SCALES[] = {1.0, 1.25, 1.5, 2.0};

class DrawnWindow : public ::testing::TestWithParam<std::tuple<int, double>> {};

TEST_P(DrawnWindow, DecksAndPreparationAreFoundWhereTheyAre) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    const Layout &l = LAYOUTS[std::get<0>(GetParam())];
    fixture::TraktorLayout layout;
    layout.decks = l.decks;
    layout.prep_slot = l.prep_slot;
    layout.scale = std::get<1>(GetParam());
    const fixture::DrawnWindow drawn = fixture::draw_traktor(layout);

    test::ScopedProgram traktor(core::djsoft::TRAKTOR);
    Analyzer analyzer(nullptr, [](Point p) { return p; });
    const Rect rect{100, 50, 100 + drawn.image.width(), 50 + drawn.image.height()};
    const auto look = analyzer.analyze({drawn.image, rect, layout.scale, 1.0});
    ASSERT_TRUE(look);

    QString shown;
    for (const auto &[letter, band] : drawn.decks)
        shown += QChar(letter);
    EXPECT_EQ(look->decks.letters(), shown);
    for (const auto &[letter, p] : look->decks) {
        ASSERT_TRUE(drawn.decks.count(letter)) << letter;
        const QRect band = drawn.decks.at(letter).translated(rect.left, rect.top);
        EXPECT_TRUE(band.contains(p.x, p.y))
            << "deck " << letter << " at (" << p.x << ", " << p.y << ") outside (" << band.left() << ", " << band.top()
            << ", " << band.right() << ", " << band.bottom() << ")";
    }
    if (drawn.prep) {
        ASSERT_TRUE(look->prep);
        const QRect slot = drawn.prep->translated(rect.left, rect.top);
        EXPECT_TRUE(slot.contains(look->prep->x, look->prep->y))
            << "preparation at (" << look->prep->x << ", " << look->prep->y << ")";
    } else {
        EXPECT_FALSE(look->prep);
    }
}

INSTANTIATE_TEST_SUITE_P(Traktor, DrawnWindow,
                         ::testing::Combine(::testing::Range(0, int(std::size(LAYOUTS))), ::testing::ValuesIn(SCALES)),
                         [](const ::testing::TestParamInfo<std::tuple<int, double>> &info) {
                             const int percent = int(std::lround(std::get<1>(info.param) * 100));
                             return std::string(LAYOUTS[std::get<0>(info.param)].name) + "_at_" +
                                    std::to_string(percent);
                         });

// Rekordbox's main list as its tag-list script reads it after each step: the whole list, the one
// song a search leaves (the short count word "(1" that recognition reads worst), that row
// clicked (selected with the focus) or selected without the focus, at the interface scales.
TEST(DrawnRekordboxList, CountAndFirstRowAsTheTagListScriptReadsThem) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    const QStringList all{QStringLiteral("Sunrise Kayo"), QStringLiteral("Moonwalk Dana"), QStringLiteral("Rain Omer")};
    struct C {
        const char *name;
        QStringList titles;
        int selected;
    };
    const C cases[] = {
        {"the whole list", all, 1},
        {"one song found", {all[0]}, 0},
        {"the one song clicked", {all[0]}, 1},
        {"the one song without the focus", {all[0]}, 2},
        {"ten songs", all + all + all + QStringList{all[0]}, 0},
    };
    Analyzer reader(nullptr, [](Point p) { return p; });
    for (const double scale : {1.0, 1.25, 1.5, 2.0})
        for (const C &c : cases) {
            fixture::RekordboxLayout l;
            l.scale = scale;
            l.units = QSizeF(1300, 760);
            l.tag_list = false;
            l.titles = c.titles;
            l.selected = c.selected;
            const fixture::DrawnWindow drawn = fixture::draw_rekordbox(l);
            const QPoint origin(40, 30);
            reader.forget_last_look();
            const auto look = reader.analyze(
                {drawn.image,
                 {origin.x(), origin.y(), origin.x() + drawn.image.width(), origin.y() + drawn.image.height()},
                 scale,
                 1.0},
                core::djsoft::REKORDBOX);
            const fixture::Score s = fixture::judge(drawn, look, origin);
            EXPECT_EQ(s.lists_read, 1) << c.name << " at " << scale << ": "
                                       << s.faults.join(QStringLiteral("; ")).toStdString();
        }
}

} // namespace

namespace {

// A song named like a deck label in the browser's list is no deck: with the decks' own labels
// readable no deck is added beside them (Traktor once made it deck C), and with them unreadable
// none is found there (it became deck A, under the Favorites row or over the list).
TEST(DrawnDecoy, ASongNamedLikeADeckLabelIsNoDeck) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        const char *program;
        const char *title;
        bool labels;
        bool four_decks; // Traktor: four full decks and the Preparation slot, else two and none
    };
    const C cases[] = {
        {"traktor", "Sync", true, false}, {"traktor", "Sync", false, false}, {"traktor", "Sync", true, true},
        {"traktor", "Sync", false, true}, {"virtualdj", "Cue", true, false}, {"virtualdj", "Cue", false, false},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::Variant v;
        v.program = QString::fromLatin1(c.program);
        v.name =
            QStringLiteral("%1, \"%2\" listed, deck labels %3%4")
                .arg(v.program, QLatin1String(c.title), c.labels ? QStringLiteral("read") : QStringLiteral("faint"),
                     c.four_decks ? QStringLiteral(", four decks") : QString());
        if (v.program == QLatin1String("traktor")) {
            fixture::TraktorLayout &l = v.traktor;
            l.units = QSizeF(1360, 760);
            l.decks = c.four_decks ? std::array{Deck::Full, Deck::Full, Deck::Full, Deck::Full}
                                   : std::array{Deck::Full, Deck::Full, Deck::None, Deck::None};
            l.prep_slot = c.four_decks ? 3 : -1;
            l.list_title = QString::fromLatin1(c.title);
            l.style.deck_labels = c.labels;
            l.style.busy = true;
        } else {
            v.virtualdj.list_title = QString::fromLatin1(c.title);
            v.virtualdj.style.deck_labels = c.labels;
        }
        const fixture::Score s = fixture::look_at(v, reader);
        const std::string why = s.faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(s.false_decks, 0) << why;
        if (c.labels) {
            EXPECT_EQ(s.found, s.decks) << why;
        }
    }
}

} // namespace

namespace {

// SYNC, MASTER and KEY as dark letters on light buttons drawn close round them, stacked at the
// deck's edge: the panel above and below each button came into its snippet and, with the dark
// letters, was taken for what they stand on, so the labels were wiped out and the deck missed.
// Light letters on dark buttons of the same shape were always read; both must be.
TEST(DrawnButtons, DarkLabelsOnLightButtonsCloseRoundThemAreRead) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        const char *font;
        double label;
        fixture::Side side;
        double scale;
    };
    const C cases[] = {
        {"DejaVu Sans", 12, fixture::Side::Right, 1.5},
        {"DejaVu Sans", 10, fixture::Side::Left, 2.0},
        {"Noto Sans", 12, fixture::Side::Left, 1.0},
        {"DejaVu Sans Condensed", 10, fixture::Side::Left, 1.5},
        {"DejaVu Sans Condensed", 12, fixture::Side::Right, 2.0},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases)
        for (const fixture::Palette palette : {fixture::Palette::DarkOnLight, fixture::Palette::LightOnDark}) {
            fixture::Variant v;
            fixture::TraktorLayout &l = v.traktor;
            l.scale = c.scale;
            l.units = QSizeF(1700 / c.scale, 950 / c.scale);
            fixture::Style &st = l.style;
            st.buttons = fixture::Buttons::Column;
            st.side = c.side;
            st.palette = palette;
            st.font = QString::fromLatin1(c.font);
            st.label = c.label;
            st.tight = true;
            st.busy = true;
            v.name = QStringLiteral("%1 %2 at %3, %4")
                         .arg(QLatin1String(c.font))
                         .arg(c.label)
                         .arg(c.scale)
                         .arg(palette == fixture::Palette::DarkOnLight ? QStringLiteral("dark on light")
                                                                       : QStringLiteral("light on dark"));
            expect_every_deck(v, reader);
        }
}

} // namespace

namespace {

// Deck buttons in a column at the deck's left edge, the left deck's column close to the window's
// left border: SYNC must be read there as in the right deck's identical column. A lit (amber)
// SYNC with light letters on a button drawn close round them put the dark panel above and below
// the button into the label's snippet; the panel outreached the letters and was taken for the
// ink, and the label was wiped out. Light buttons with dark letters: the picture brought to the
// reading scale softened each button's sides into two steps of grey, which passed for a letter's
// two sides, and the sides of SYNC and KEY lined up with MASTER and a title line above them like
// the rows of a list, so the column was left unread. Dark buttons with light letters stand beside
// them.
TEST(DrawnButtons, AColumnAtTheWindowsLeftBorderIsReadAsTheOtherDecks) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        double margin; // window edge to the deck, units
        double inset;  // deck edge to the column
        double width;  // the column's buttons
        fixture::Palette palette;
        const char *font;
        double label;
        bool bold;
        double scale;
        bool tight;
    };
    constexpr auto amber = fixture::Palette::ActiveSyncLight, light = fixture::Palette::DarkOnLight;
    const C cases[] = {
        {0, 4, 48, amber, "Noto Sans", 10, false, 1.5, true},
        {1, 4, 56, amber, "Liberation Sans Narrow", 12, false, 1.5, true},
        {1, 8, 48, amber, "DejaVu Sans Condensed", 11, true, 1.0, true},
        {0, 8, 56, amber, "Noto Sans", 10, false, 1.25, true},
        {2, 8, 64, amber, "Liberation Sans", 9, true, 1.25, true},
        {1, 8, 56, amber, "DejaVu Sans", 10, true, 2.0, false},
        {1, 8, 56, light, "DejaVu Sans", 10, true, 1.25, true},
        {1, 8, 56, light, "DejaVu Sans", 9, false, 1.5, true},
        {2, 9, 58, light, "Liberation Sans Narrow", 11, true, 2.0, true},
        {0, 9, 53, light, "DejaVu Sans", 9, false, 1.5, true},
        {1, 10, 52, light, "DejaVu Sans", 9, true, 1.0, true},
        {1, 7, 57, light, "DejaVu Sans Condensed", 11, false, 1.5, true},
        {1, 8, 53, fixture::Palette::LightOnGrey, "Noto Sans", 9, true, 1.5, true},
        {0, 8, 56, fixture::Palette::ActiveSync, "Liberation Sans", 11, true, 1.0, false},
        {0, 4, 52, fixture::Palette::LightOnDark, "Liberation Sans", 10, true, 1.25, true},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::Variant v;
        fixture::TraktorLayout &l = v.traktor;
        l.scale = c.scale;
        l.units = QSizeF(1680, 1050) / c.scale;
        l.margin = c.margin;
        fixture::Style &st = l.style;
        st.buttons = fixture::Buttons::Column;
        st.side = fixture::Side::Left;
        st.column_inset = c.inset;
        st.column_width = c.width;
        st.palette = c.palette;
        st.font = QString::fromLatin1(c.font);
        st.label = c.label;
        st.bold = c.bold;
        st.tight = c.tight;
        st.busy = true;
        v.name = QStringLiteral("%1 %2 at %3, column %4 wide %5 in, deck %6 from the border, %7%8")
                     .arg(QLatin1String(c.font))
                     .arg(c.label)
                     .arg(c.scale)
                     .arg(c.width)
                     .arg(c.inset)
                     .arg(c.margin)
                     .arg(QLatin1String(fixture::PALETTES[int(c.palette)]))
                     .arg(c.tight ? QStringLiteral(", tight") : QString());
        expect_every_deck(v, reader);
    }
}

} // namespace

namespace {

// Rekordbox with four decks: the upper decks' header rows, readouts stacked beside the songs in
// both, are no list, so decks 1 and 2 are both taken; the songs of the list below, named like
// deck labels, still make no deck.
TEST(DrawnRekordbox, FourDecksGiveBothUpperDecks) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        QSize window; // pixels
        double scale;
        fixture::Palette palette;
        const char *font;
        bool tag_list;
        bool decoys; // list rows titled like deck labels
    };
    const C cases[] = {
        {{1400, 880}, 1.25, fixture::Palette::LightOnDark, "DejaVu Sans", true, false},
        {{1400, 880}, 1.0, fixture::Palette::LightOnGrey, "Liberation Sans", false, true},
        {{1680, 1050}, 1.5, fixture::Palette::DarkOnLight, "Noto Sans", true, true},
        {{1920, 1080}, 1.25, fixture::Palette::LightOnDark, "DejaVu Sans Condensed", false, false},
        {{2560, 1440}, 2.0, fixture::Palette::LightOnGrey, "DejaVu Sans", true, false},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::Variant v;
        v.program = QStringLiteral("rekordbox");
        fixture::RekordboxLayout &l = v.rekordbox;
        l.decks = 4;
        l.scale = c.scale;
        l.units = QSizeF(c.window) / c.scale;
        l.tag_list = c.tag_list;
        l.style.palette = c.palette;
        l.style.font = QString::fromLatin1(c.font);
        if (c.decoys)
            l.titles = {QStringLiteral("Deck A"),   QStringLiteral("Preparation"), QStringLiteral("SYNC"),
                        QStringLiteral("KEY SYNC"), QStringLiteral("Sunrise"),     QStringLiteral("Moonwalk")};
        v.name = QStringLiteral("%1x%2 at %3, %4, %5%6%7")
                     .arg(c.window.width())
                     .arg(c.window.height())
                     .arg(c.scale)
                     .arg(QLatin1String(c.font), QLatin1String(fixture::PALETTES[int(c.palette)]),
                          c.tag_list ? QStringLiteral(", tag list") : QString(),
                          c.decoys ? QStringLiteral(", songs named like deck labels") : QString());
        expect_every_deck(v, reader);
    }
}

} // namespace

namespace {

// Four full decks, or full upper decks over small lower ones, and the interface scale the shot
// says is the window's own or not (Traktor told its scale by its own settings, the desktop
// another): the scale the labels' size gives is then a guess, as labels differ by skin. With every
// SYNC readable all four full decks are found, guessed scale or not. With only the lower full
// decks' SYNC readable (the others dimmed while off), one lower deck or both, they were lettered A
// and B, for want of a deck above them, and the song went to a lower deck: no deck is given then
// by its place, neither by the look nor by the part of the window read first; only the letters
// the decks carry, where they are read, name them, and with none the look says why. With only
// the upper decks' SYNC readable, those two are given. Small lower decks under full decks whose
// SYNC is dimmed were lettered A and B too (a lone one A or B, the other empty), though the panel
// scan saw the full decks' panels above them: they are C and D, and read at a guessed scale they
// are not trusted either.
TEST(DrawnWindowScale, ALoneLowerDeckOrAGuessedScaleGivesNoWrongDeck) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        double drawn, told; // the window's interface scale, and the one the shot says
        const char *decks;  // A to D: F full, S small
        // The decks shown: a full deck's SYNC readable (the others' dimmed), a small deck holding
        // a song (the others empty).
        const char *readable;
        const char *given; // the decks the look gives; none: only those its letters name, or none and why
        double label;
        bool bold;
        const char *font;
        fixture::Buttons buttons;
        QSize window;
    };
    constexpr auto row = fixture::Buttons::Row, column = fixture::Buttons::Column;
    const C cases[] = {
        {1.5, 1.0, "FFFF", "D", "", 12, true, "DejaVu Sans", row, {2400, 1350}},
        {1.5, 1.5, "FFFF", "C", "", 10, true, "Liberation Sans", row, {1920, 1200}},
        {2.0, 1.25, "FFFF", "D", "", 11, false, "Noto Sans", row, {2560, 1600}},
        {1.25, 1.25, "FFFF", "D", "", 10, true, "DejaVu Sans Condensed", column, {1920, 1080}},
        {2.0, 1.0, "FFFF", "C", "", 12, true, "DejaVu Sans", row, {3000, 1800}},
        {1.5, 1.0, "FFFF", "ABCD", "ABCD", 12, true, "DejaVu Sans", row, {1920, 1080}},
        {1.5, 1.0, "FFFF", "ABCD", "ABCD", 11, true, "Liberation Sans", row, {2400, 1350}},
        {2.0, 1.0, "FFFF", "ABCD", "ABCD", 12, true, "DejaVu Sans", row, {2560, 1440}},
        {1.0, 1.5, "FFFF", "ABCD", "ABCD", 8, false, "Liberation Sans", row, {1680, 1050}},
        {1.0, 1.0, "FFFF", "CD", "", 10, true, "Liberation Sans", row, {1680, 1050}},
        {1.25, 1.25, "FFFF", "CD", "", 10, true, "DejaVu Sans Condensed", column, {1920, 1080}},
        {1.25, 1.25, "FFFF", "CD", "", 11, true, "DejaVu Sans", row, {1920, 1200}},
        {1.5, 1.5, "FFFF", "CD", "", 12, true, "DejaVu Sans", row, {2400, 1350}},
        {1.5, 1.5, "FFFF", "CD", "", 11, false, "Noto Sans", column, {2560, 1440}},
        {1.5, 1.0, "FFFF", "CD", "", 12, true, "DejaVu Sans", column, {2400, 1350}},
        {1.0, 1.0, "FFFF", "AB", "AB", 10, true, "Liberation Sans", column, {1680, 1050}},
        {1.25, 1.25, "FFFF", "AB", "AB", 11, true, "DejaVu Sans", row, {1920, 1200}},
        {1.5, 1.5, "FFFF", "AB", "AB", 10, true, "DejaVu Sans Condensed", column, {2400, 1350}},
        {1.0, 1.0, "FFSS", "CD", "CD", 10, true, "Liberation Sans", row, {1680, 1050}},
        {1.25, 1.25, "FFSS", "CD", "CD", 11, true, "DejaVu Sans", row, {1920, 1200}},
        {1.25, 1.25, "FFSS", "C", "C", 10, true, "DejaVu Sans Condensed", column, {1920, 1080}},
        {1.5, 1.5, "FFSS", "CD", "CD", 12, true, "DejaVu Sans", column, {2400, 1350}},
        {1.5, 1.5, "FFSS", "D", "D", 11, false, "Noto Sans", row, {2560, 1440}},
        {2.0, 2.0, "FFSS", "CD", "CD", 12, true, "DejaVu Sans", row, {2560, 1600}},
        {1.5, 1.0, "FFSS", "CD", "", 12, true, "DejaVu Sans", row, {2400, 1350}},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        const QString readable = QString::fromLatin1(c.readable), given = QString::fromLatin1(c.given);
        fixture::TraktorLayout l;
        for (std::size_t k = 0; k < l.decks.size(); ++k) {
            const bool shown = readable.contains(QChar(char('A' + k)));
            l.decks[k] = c.decks[k] == 'F' ? Deck::Full : Deck::Small;
            l.faint_sync[k] = !shown;
            l.loaded[k] = shown;
        }
        l.scale = c.drawn;
        l.units = QSizeF(c.window) / c.drawn;
        l.prep_slot = 2;
        l.style.label = c.label;
        l.style.bold = c.bold;
        l.style.font = QString::fromLatin1(c.font);
        l.style.buttons = c.buttons;
        l.style.busy = true;
        const fixture::DrawnWindow drawn = fixture::draw_traktor(l);
        const std::string name = QStringLiteral("%1 drawn at %2, told %3, %4 %5%6, %7, shown %8")
                                     .arg(QLatin1String(c.decks))
                                     .arg(c.drawn)
                                     .arg(c.told)
                                     .arg(QLatin1String(c.font))
                                     .arg(c.label)
                                     .arg(c.bold ? QStringLiteral(" bold") : QString(),
                                          c.buttons == row ? QStringLiteral("row") : QStringLiteral("column"), readable)
                                     .toStdString();
        test::ScopedProgram traktor(core::djsoft::TRAKTOR);
        const QPoint origin(100, 50);
        reader.forget_last_look();
        std::vector<LookResult> told;
        const auto look = reader.analyze(
            {drawn.image,
             {origin.x(), origin.y(), origin.x() + drawn.image.width(), origin.y() + drawn.image.height()},
             c.told,
             1.0},
            core::djsoft::TRAKTOR, false, [&](const LookResult &part) { told.push_back(part); });
        ASSERT_TRUE(look) << name;
        const fixture::Score s = fixture::judge(drawn, look, origin);
        EXPECT_EQ(s.false_decks, 0) << name << ": " << s.faults.join(u';').toStdString();
        // The part read first is told only with both upper decks in it, and only right ones.
        for (const LookResult &part : told) {
            const fixture::Score early = fixture::judge(drawn, part, origin);
            EXPECT_TRUE(given.contains(u'A') && given.contains(u'B') && early.false_decks == 0)
                << name << ", told before the look ended: " << part.decks.to_string().toStdString();
        }
        if (given.isEmpty()) {
            // Lettered by their places these decks went wrong: only decks whose own letters were
            // read come out (in their drop areas, see above), and with none the look says why.
            EXPECT_TRUE(!look->decks.empty() || !look->withheld.empty())
                << name << ": " << look->decks.to_string().toStdString();
            for (const auto &[letter, p] : look->decks)
                EXPECT_TRUE(readable.contains(QChar(letter))) << name << ": " << look->decks.to_string().toStdString();
        } else {
            EXPECT_EQ(look->decks.letters(), given) << name << ": " << s.faults.join(u';').toStdString();
            EXPECT_EQ(s.found, int(given.size())) << name << ": " << s.faults.join(u';').toStdString();
        }
    }
}

} // namespace

namespace {

// A high-contrast skin: black panels, buttons outlined in a thin white line, white letters on
// black. The outline's upright sides crossed each row as a letter's stroke does, so a label, its
// outline and the buttons beside it came as one snippet as high as the button, its letters were
// enlarged too little and the outline was read as "|[" around them: nothing was read, and decks
// below others took the upper decks' letters. Every deck is found in its place and no deck is
// given that is not there, in every program's window, over fonts, label heights, scales, button
// places and deck layouts.
TEST(DrawnPalette, OutlinedButtonsOfAHighContrastSkinAreRead) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        const char *decks; // A to D: F full, S small, N none
        double scale;
        const char *font;
        double label;
        bool bold;
        fixture::Buttons buttons;
        fixture::Side side;
        bool tight;
        QSize window;
    };
    constexpr auto row = fixture::Buttons::Row, column = fixture::Buttons::Column;
    constexpr auto left = fixture::Side::Left, right = fixture::Side::Right;
    const C cases[] = {
        {"FFSS", 1.25, "DejaVu Sans", 10, true, row, left, false, {1700, 950}},
        {"FFFF", 1.5, "Noto Sans", 8, false, row, left, false, {1600, 1000}},
        {"SSFF", 1.0, "Liberation Sans", 9, false, column, right, false, {1680, 1050}},
        {"SSFF", 2.0, "DejaVu Sans Condensed", 12, true, row, left, false, {1680, 1050}},
        {"SSSS", 1.25, "Noto Sans", 11, false, row, left, false, {1920, 1080}},
        {"FFNN", 1.25, "Liberation Sans Narrow", 11, true, column, left, true, {1920, 1080}},
        {"FFSS", 1.0, "Noto Sans", 8, true, row, right, false, {1440, 900}},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::Variant v;
        fixture::TraktorLayout &l = v.traktor;
        for (std::size_t k = 0; k < l.decks.size(); ++k)
            l.decks[k] = c.decks[k] == 'F' ? Deck::Full : c.decks[k] == 'S' ? Deck::Small : Deck::None;
        l.scale = c.scale;
        l.units = QSizeF(c.window) / c.scale;
        l.prep_slot = 3;
        l.style = {.buttons = c.buttons,
                   .side = c.side,
                   .palette = fixture::Palette::HighContrast,
                   .font = QString::fromLatin1(c.font),
                   .bold = c.bold,
                   .label = c.label,
                   .busy = true,
                   .tight = c.tight};
        v.name = QStringLiteral("%1 at %2, %3 %4%5")
                     .arg(QLatin1String(c.decks))
                     .arg(c.scale)
                     .arg(QLatin1String(c.font))
                     .arg(c.label)
                     .arg(c.bold ? QStringLiteral(" bold") : QString());
        test::ScopedProgram traktor(core::djsoft::TRAKTOR);
        expect_every_deck(v, reader);
    }
    // The other programs' windows with the same buttons.
    for (const char *program : {"rekordbox", "serato", "virtualdj"})
        for (const quint32 seed : {3u, 8u}) {
            fixture::Variant v = fixture::variant(QString::fromLatin1(program), seed);
            for (fixture::Style *st : {&v.rekordbox.style, &v.serato.style, &v.virtualdj.style})
                st->palette = fixture::Palette::HighContrast;
            test::ScopedProgram shown(fixture::program_of(v));
            expect_every_deck(v, reader);
        }
}

} // namespace

namespace {

// One fresh look at a drawn Rekordbox window, the shot telling `told` as the interface scale: every
// deck drawn is found in its drop area, and none where none is drawn.
void expect_rekordbox_decks(const fixture::RekordboxLayout &l, double told, const QString &name,
                            screen::Analyzer &reader) {
    const fixture::DrawnWindow drawn = fixture::draw_rekordbox(l);
    const QPoint origin(40, 30);
    reader.forget_last_look();
    const auto look =
        reader.analyze({drawn.image,
                        {origin.x(), origin.y(), origin.x() + drawn.image.width(), origin.y() + drawn.image.height()},
                        told,
                        1.0},
                       core::djsoft::REKORDBOX);
    const fixture::Score s = fixture::judge(drawn, look, origin);
    const std::string why = name.toStdString() + ": " + s.faults.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(s.found, s.decks) << why;
    EXPECT_EQ(s.false_decks, 0) << why;
}

// Rekordbox's labels drawn large in the fonts machines have (Nimbus Sans among them), at interface
// scales 1 to 1.5 the shot tells: the labels' height says a scale half as large again, but the told
// scale reads the decks and what it reads stands. Read again at the labels' scale, the two-deck
// layout put deck A's point outside the window and deck B's inside deck A's panel (the song for B
// went to A), the one-player EXPORT layout was withheld for want of a deck B, and on four decks
// numbered 3 and 4 over 1 and 2 the upper row was taken for A and B.
TEST(DrawnRekordbox, TheToldScaleReadsTheDecksWhateverTheLabelsHeight) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        QSize window; // pixels
        double scale;
        const char *font;
        bool bold;
        fixture::RekordboxMode mode;
        int decks;
        std::array<int, 4> numbers;
    };
    constexpr auto perf = fixture::RekordboxMode::Performance, one = fixture::RekordboxMode::Export1;
    const C cases[] = {
        {{1500, 900}, 1.0, "Nimbus Sans", false, perf, 2, {1, 2, 3, 4}},
        {{1280, 720}, 1.0, "Nimbus Sans", true, perf, 2, {1, 2, 3, 4}},
        {{1500, 900}, 1.0, "Nimbus Sans", false, one, 2, {1, 2, 3, 4}},
        {{1440, 900}, 1.0, "Liberation Sans Narrow", true, one, 2, {1, 2, 3, 4}},
        {{1920, 1080}, 1.25, "Liberation Sans", false, perf, 2, {1, 2, 3, 4}},
        {{2560, 1440}, 1.5, "DejaVu Sans Condensed", true, perf, 2, {1, 2, 3, 4}},
        {{1680, 1050}, 1.25, "Noto Sans", false, perf, 4, {3, 4, 1, 2}},
        {{1920, 1200}, 1.0, "Nimbus Sans Narrow", true, perf, 4, {1, 2, 3, 4}},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::RekordboxLayout l;
        l.mode = c.mode;
        l.decks = c.decks;
        l.numbers = c.numbers;
        l.scale = c.scale;
        l.units = QSizeF(c.window) / c.scale;
        l.style.font = QString::fromLatin1(c.font);
        l.style.bold = c.bold;
        l.style.label = 15;
        expect_rekordbox_decks(l, c.scale,
                               QStringLiteral("%1x%2 at %3, %4%5, %6")
                                   .arg(c.window.width())
                                   .arg(c.window.height())
                                   .arg(c.scale)
                                   .arg(QLatin1String(c.font), c.bold ? QStringLiteral(" bold") : QString(),
                                        c.mode == one  ? QStringLiteral("one EXPORT player")
                                        : c.decks == 2 ? QStringLiteral("two decks")
                                                       : QStringLiteral("four decks numbered %1%2%3%4")
                                                             .arg(c.numbers[0])
                                                             .arg(c.numbers[1])
                                                             .arg(c.numbers[2])
                                                             .arg(c.numbers[3])),
                               reader);
    }
}

// Rekordbox's EXPORT windows with one and two players, in the fonts machines have and at the
// label heights and scales they use: the mode bar's "EXPORT" is read, so its players are found.
// In Nimbus Sans at scale 1 the end of the T's bar, a soft step after a flat stretch in the
// picture brought to the reference scale, was taken for a button's side and left out of the
// snippet, which then ended at the letter: the word went unread and no player was found.
TEST(DrawnRekordbox, ExportPlayersAreFoundInEveryFont) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        QSize window; // pixels
        double scale;
        const char *font;
        bool bold;
        double label;
        fixture::RekordboxMode mode;
        fixture::Palette palette;
    };
    constexpr auto one = fixture::RekordboxMode::Export1, two = fixture::RekordboxMode::Export2;
    constexpr auto dark = fixture::Palette::LightOnDark, grey = fixture::Palette::LightOnGrey;
    const C cases[] = {
        {{1440, 900}, 1.0, "Nimbus Sans", false, 13, two, grey},
        {{1280, 800}, 1.0, "Nimbus Sans", false, 10, one, dark},
        {{1280, 800}, 1.0, "Nimbus Sans", false, 13, two, dark},
        {{1440, 900}, 1.0, "Nimbus Sans", true, 13, one, dark},
        {{1280, 800}, 1.0, "Nimbus Sans", true, 10, two, dark},
        {{1440, 900}, 1.0, "Nimbus Sans", true, 10, one, grey},
        {{1800, 1125}, 1.25, "Nimbus Sans", false, 13, one, dark},
        {{1280, 800}, 1.0, "DejaVu Sans", false, 13, one, dark},
        {{2160, 1350}, 1.5, "Liberation Sans", true, 10, two, grey},
        {{2880, 1800}, 2.0, "Noto Sans", false, 13, one, dark},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::RekordboxLayout l;
        l.mode = c.mode;
        l.scale = c.scale;
        l.units = QSizeF(c.window) / c.scale;
        l.style.font = QString::fromLatin1(c.font);
        l.style.bold = c.bold;
        l.style.label = c.label;
        l.style.palette = c.palette;
        l.style.busy = true;
        expect_rekordbox_decks(l, c.scale,
                               QStringLiteral("%1x%2 at %3, %4%5 %6, %7")
                                   .arg(c.window.width())
                                   .arg(c.window.height())
                                   .arg(c.scale)
                                   .arg(QLatin1String(c.font), c.bold ? QStringLiteral(" bold") : QString())
                                   .arg(c.label)
                                   .arg(c.mode == one ? QStringLiteral("one player") : QStringLiteral("two players")),
                               reader);
    }
}

// Rekordbox 6's deck headers as its windows show them: "KEY" over "SYNC" in grey and "BEAT" over
// "SYNC" in white, capitals about 6 pixels high at a pixel a point, MASTER under BEAT SYNC, the
// deck number boxed at the deck's top-left, on near black; a capture of a Retina screen told scale
// 2, the window at a pixel a point, and a picture of it 1600 pixels wide told 1; two and four
// decks. No deck was found: the reader paired KEY only with a SYNC beside it on its line.
TEST(DrawnRekordbox, Rekordbox6StackedHeadersGiveTheDecks) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        double drawn, told;
        const char *font;
        double label;
        bool bold, centred;
        int decks;
        std::array<int, 4> numbers;
    };
    const C cases[] = {
        {2.0, 2.0, "Nimbus Sans", 8.5, false, false, 2, {1, 2, 3, 4}},
        {1.0, 1.0, "Nimbus Sans", 8.5, false, true, 2, {1, 2, 3, 4}},
        {1600.0 / 1512, 1.0, "Nimbus Sans", 8.5, false, false, 2, {1, 2, 3, 4}},
        {1.0, 1.0, "Liberation Sans", 8, true, false, 2, {1, 2, 3, 4}},
        {2.0, 2.0, "DejaVu Sans", 7.5, false, true, 2, {1, 2, 3, 4}},
        {1600.0 / 1512, 1.0, "Noto Sans", 9, false, true, 2, {1, 2, 3, 4}},
        {2.0, 2.0, "Liberation Sans Narrow", 8.5, false, false, 4, {1, 2, 3, 4}},
        {1.0, 1.0, "DejaVu Sans Condensed", 8.5, true, true, 4, {3, 4, 1, 2}},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        fixture::RekordboxLayout l;
        l.version = 6;
        l.decks = c.decks;
        l.numbers = c.numbers;
        l.scale = c.drawn;
        l.units = QSizeF(1512, 982);
        l.style.font = QString::fromLatin1(c.font);
        l.style.label = c.label;
        l.style.bold = c.bold;
        l.stacked_centred = c.centred;
        expect_rekordbox_decks(l, c.told,
                               QStringLiteral("%1 wide told %2, %3 %4%5%6, %7 decks numbered %8%9%10%11")
                                   .arg(std::lround(1512 * c.drawn))
                                   .arg(c.told)
                                   .arg(QLatin1String(c.font))
                                   .arg(c.label)
                                   .arg(c.bold ? QStringLiteral(" bold") : QString(),
                                        c.centred ? QStringLiteral(", stacks centred") : QString())
                                   .arg(c.decks)
                                   .arg(c.numbers[0])
                                   .arg(c.numbers[1])
                                   .arg(c.numbers[2])
                                   .arg(c.numbers[3]),
                               reader);
    }
}

} // namespace
