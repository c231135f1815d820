// VirtualDJ's windows read with real text recognition: every deck goes by the label on its own
// tab, never by the half or the height it stands at; where no tab is drawn, by its half. A deck is
// given on its own evidence: what another deck shows, or a spot that reads as nothing, takes
// nothing from it.
#include "fixtures/djfixture.h"
#include "fixtures/djfixture_measured.h"
#include "fixtures/paint.h"
#include "fixtures/recall.h"
#include "platform/rules.h"
#include "screen/analysis.h"
#include "../screen_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

using namespace velmora;
using fixture::VdjDecks;

namespace {

constexpr auto PRO = VdjDecks::Pro, ROW = VdjDecks::SideBySide;
constexpr auto DARK = fixture::Palette::LightOnDark, GREY = fixture::Palette::LightOnGrey,
               LIGHT = fixture::Palette::DarkOnLight, AMBER = fixture::Palette::ActiveSync;

// A window as the tests below draw it.
struct Window {
    VdjDecks decks = VdjDecks::Two;
    fixture::VdjSkin skin = fixture::VdjSkin::Plain;
    const char *labels = "AB"; // two decks with tabs: left, right; four: as VirtualDjLayout::labels
    bool numbered = false;
    bool lit_cue = false;
    bool big_upper_left = true, big_upper_right = true;
    bool small_buttons = true;
    int tab_colours = 0;
    bool letter_top = false;
    bool faint_tabs = false;
    const char *font = "DejaVu Sans";
    bool bold = true;
    double label = 10;
    fixture::Palette palette = DARK;
    double scale = 1.0;
    double told = 0; // the scale the window is read at, where not the one it is drawn at
    QSize size{1920, 1080};
};

fixture::Variant variant_of(const Window &w) {
    fixture::Variant v;
    v.program = QStringLiteral("virtualdj");
    fixture::VirtualDjLayout &l = v.virtualdj;
    l.decks = w.decks;
    l.skin = w.skin;
    (w.decks == VdjDecks::Two ? l.sides : l.labels) = QString::fromLatin1(w.labels);
    l.numbered = w.numbered;
    l.lit_cue = w.lit_cue;
    l.big_upper = {w.big_upper_left, w.big_upper_right};
    l.small_buttons = w.small_buttons;
    l.tab_colours = w.tab_colours;
    l.letter_top = w.letter_top;
    l.faint_tabs = w.faint_tabs;
    l.style.font = QString::fromLatin1(w.font);
    l.style.bold = w.bold;
    l.style.label = w.label;
    l.style.palette = w.palette;
    l.style.busy = true;
    l.scale = w.scale;
    if (w.told > 0)
        l.told_scale = w.told;
    l.units = QSizeF(w.size) / w.scale;
    const char *const skins[] = {"plain", "PRO", "Starter", "Essentials"};
    v.name = QStringLiteral("%1 %2 %3%4%5, %6x%7 at %8%9, %10 %11%12, %13")
                 .arg(QLatin1String(skins[int(w.skin)]),
                      w.decks == VdjDecks::Two ? QStringLiteral("two decks") : QStringLiteral("four decks"),
                      QLatin1String(w.labels), w.numbered ? QStringLiteral(" numbered") : QString(),
                      w.lit_cue ? QStringLiteral(", lit CUE") : QString())
                 .arg(w.size.width())
                 .arg(w.size.height())
                 .arg(w.scale)
                 .arg(w.told > 0 ? QStringLiteral(" read at %1").arg(w.told) : QString())
                 .arg(QLatin1String(w.font))
                 .arg(w.label)
                 .arg(w.bold ? QStringLiteral(" bold") : QString(), QLatin1String(fixture::PALETTES[int(w.palette)]));
    return v;
}

// Every deck drawn in the window is found where it is and nothing else is, in one look at it and in
// what the look tells before it ends.
void every_deck_found_in(screen::Analyzer &reader, const fixture::DrawnWindow &drawn, double scale,
                         const QString &name) {
    const QPoint origin(100, 50);
    reader.forget_last_look();
    std::vector<screen::LookResult> told;
    const auto look =
        reader.analyze({drawn.image,
                        {origin.x(), origin.y(), origin.x() + drawn.image.width(), origin.y() + drawn.image.height()},
                        scale,
                        1.0},
                       core::djsoft::VIRTUALDJ, false, [&](const screen::LookResult &part) { told.push_back(part); });
    const fixture::Score s = fixture::judge(drawn, look, origin);
    const std::string why =
        name.toStdString() + ": " + s.faults.join(QStringLiteral("; ")).toStdString() +
        (look && !look->withheld.empty() ? " (" + look->withheld.begin()->second.toStdString() + ")" : std::string());
    EXPECT_EQ(s.false_decks, 0) << why;
    EXPECT_EQ(s.found, s.decks) << why;
    for (const screen::LookResult &part : told)
        EXPECT_EQ(fixture::judge(drawn, part, origin).false_decks, 0)
            << why << ", told before the look ended: " << part.decks.to_string().toStdString();
}

void every_deck_found(const std::vector<Window> &windows) {
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const Window &w : windows) {
        const fixture::Variant v = variant_of(w);
        every_deck_found_in(reader, fixture::draw_variant(v), fixture::scale_of(v), v.name);
    }
}

// The PRO layout with the big left deck C over a small A, and the other orders, sizes, fonts and
// fills; four decks side by side as 3 1 2 4 and in other orders, lettered or numbered. Read
// halves and heights, deck A's song went to the big deck labelled C, or to deck 3.
TEST(VirtualDjFourDecks, EveryDeckIsTheOneItsTabNames) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    every_deck_found({
        {.decks = PRO, .labels = "CADB"},
        {.decks = PRO,
         .labels = "CADB",
         .lit_cue = true,
         .small_buttons = false,
         .tab_colours = 1,
         .letter_top = true,
         .font = "Nimbus Sans",
         .bold = false,
         .label = 11,
         .palette = GREY,
         .scale = 1.5,
         .size = {2560, 1440}},
        {.decks = PRO,
         .labels = "ACBD",
         .numbered = true,
         .big_upper_left = false,
         .tab_colours = 2,
         .font = "Liberation Sans",
         .label = 9,
         .palette = LIGHT,
         .scale = 1.25,
         .size = {1680, 1050}},
        {.decks = PRO,
         .labels = "DBCA",
         .big_upper_left = false,
         .big_upper_right = false,
         .small_buttons = false,
         .letter_top = true,
         .font = "Noto Sans",
         .bold = false,
         .label = 12,
         .palette = AMBER,
         .scale = 2.0,
         .size = {2560, 1600}},
        {.decks = PRO,
         .labels = "BDAC",
         .numbered = true,
         .lit_cue = true,
         .big_upper_right = false,
         .tab_colours = 1,
         .font = "Nimbus Sans Narrow",
         .size = {1440, 900}},
        {.decks = PRO,
         .labels = "CADB",
         .tab_colours = 2,
         .letter_top = true,
         .font = "URW Gothic",
         .bold = false,
         .palette = GREY,
         .scale = 1.25,
         .size = {1920, 1200}},
        {.decks = ROW, .labels = "CABD"},
        {.decks = ROW,
         .labels = "CABD",
         .numbered = true,
         .lit_cue = true,
         .tab_colours = 1,
         .font = "Liberation Sans Narrow",
         .bold = false,
         .label = 11,
         .palette = LIGHT,
         .scale = 1.5,
         .size = {2560, 1440}},
        {.decks = ROW,
         .labels = "DBAC",
         .tab_colours = 2,
         .font = "DejaVu Sans Condensed",
         .label = 9,
         .palette = AMBER,
         .scale = 1.25,
         .size = {1600, 1000}},
        {.decks = ROW,
         .labels = "BCDA",
         .numbered = true,
         .font = "Nimbus Sans",
         .label = 12,
         .palette = GREY,
         .scale = 2.0,
         .size = {2560, 1440}},
    });
}

// Tabs whose labels cannot be read: the decks are seen, four of them, and no song goes to any by
// its place; the look says why. With small decks that show no CUE, the big decks alone looked
// like a two-deck window and were lettered A and B by their halves.
TEST(VirtualDjFourDecks, UnreadableTabsGiveNoDeck) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    const Window cases[] = {
        {.decks = PRO, .labels = "CADB", .small_buttons = false, .tab_colours = 1, .faint_tabs = true},
        {.decks = PRO,
         .labels = "CADB",
         .big_upper_left = false,
         .tab_colours = 1,
         .faint_tabs = true,
         .font = "Liberation Sans",
         .bold = false,
         .label = 11,
         .palette = GREY,
         .scale = 1.5,
         .size = {2560, 1440}},
        {.decks = ROW,
         .labels = "CABD",
         .numbered = true,
         .tab_colours = 1,
         .faint_tabs = true,
         .font = "Noto Sans",
         .palette = LIGHT,
         .scale = 1.25,
         .size = {1920, 1200}},
    };
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const Window &c : cases) {
        const fixture::Variant v = variant_of(c);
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

constexpr auto PRO_SKIN = fixture::VdjSkin::Pro, STARTER = fixture::VdjSkin::Starter,
               ESSENTIALS = fixture::VdjSkin::Essentials;

// The layouts most VirtualDJ users see: each deck's tab at the window's outer edge beside its
// title row and overview strip, shorter than the ones the PRO layout draws (21 x 58 units), deck
// A's in its colour and B's near-black against panels nearly as dark, their letters in thin
// strokes. The title rows (a key "8A", a title "A Night Like This"), the cue marks on the
// overview strips and the pads were taken for tabs, the real ones missed, and both decks refused.
TEST(VirtualDjSkins, StarterAndEssentialsDecksByTheirTabs) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    every_deck_found({
        {.skin = STARTER, .bold = false},
        {.skin = ESSENTIALS, .bold = false},
        {.skin = STARTER, .lit_cue = true, .font = "Nimbus Sans", .label = 11, .palette = GREY},
        {.skin = ESSENTIALS,
         .font = "Liberation Sans",
         .label = 9,
         .palette = LIGHT,
         .scale = 1.25,
         .size = {1920, 1200}},
        {.skin = STARTER,
         .labels = "CB",
         .font = "DejaVu Sans Condensed",
         .palette = AMBER,
         .scale = 1.5,
         .size = {2560, 1440}},
        {.skin = ESSENTIALS,
         .numbered = true,
         .font = "URW Gothic",
         .bold = false,
         .label = 12,
         .scale = 2.0,
         .size = {2560, 1600}},
        {.skin = STARTER, .labels = "AD", .lit_cue = true, .font = "Liberation Sans Narrow", .size = {1600, 900}},
    });
}

// The PRO layout's tabs by each big deck's top (24 x 89 units, outlined a shade lighter) and, with
// four decks, the small decks' near-black tabs beside their album pictures; windows drawn larger
// than their scale tells (a 1920 x 1080 layout drawn at 2400 x 1350: a point was given in the
// folder list) and at 1.75 and 2, where no tab was found.
TEST(VirtualDjSkins, ProLayoutDecksByTheirTabs) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    every_deck_found({
        {.skin = PRO_SKIN, .scale = 1.25, .told = 1.0, .size = {2400, 1350}},
        {.skin = PRO_SKIN, .font = "Nimbus Sans", .bold = false, .label = 11, .scale = 1.75, .size = {2560, 1440}},
        {.skin = PRO_SKIN, .labels = "CB", .lit_cue = true, .font = "Liberation Sans", .palette = GREY},
        {.decks = PRO, .skin = PRO_SKIN, .labels = "CADB"},
        {.decks = PRO,
         .skin = PRO_SKIN,
         .labels = "ACBD",
         .numbered = true,
         .big_upper_left = false,
         .small_buttons = false,
         .font = "Noto Sans",
         .label = 11,
         .palette = LIGHT,
         .scale = 1.25,
         .size = {1920, 1200}},
        {.decks = PRO,
         .skin = PRO_SKIN,
         .labels = "DBCA",
         .big_upper_right = false,
         .font = "URW Gothic",
         .bold = false,
         .palette = AMBER,
         .scale = 2.0,
         .size = {2560, 1600}},
        {.decks = PRO, .labels = "CADB", .font = "Liberation Sans", .scale = 1.75, .size = {2560, 1440}},
        {.decks = PRO,
         .labels = "BDAC",
         .numbered = true,
         .font = "Nimbus Sans",
         .palette = GREY,
         .scale = 2.0,
         .size = {2560, 1440}},
        {.decks = ROW, .labels = "CABD", .font = "DejaVu Sans Condensed", .scale = 1.75, .size = {2560, 1440}},
        {.decks = PRO,
         .labels = "DBCA",
         .font = "Noto Sans",
         .palette = LIGHT,
         .scale = 1.75,
         .told = 1.0,
         .size = {2560, 1440}},
        {.decks = ROW, .labels = "BCDA", .numbered = true, .scale = 2.0, .told = 1.0, .size = {2560, 1600}},
    });
}

// Two decks without tabs, lettered by their halves, whatever the top bar's icons, the folders'
// arrows and a selected folder read as: a spot in the top bar was taken for a tab and, read as
// nothing, refused both decks.
TEST(VirtualDjSkins, TablessDecksByTheirHalves) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    every_deck_found({
        {},
        {.size = {1280, 720}},
        {.lit_cue = true, .size = {1280, 800}},
        {.font = "Nimbus Sans", .bold = false, .label = 11, .palette = GREY, .scale = 1.25, .size = {1920, 1200}},
        {.lit_cue = true, .font = "Liberation Sans Narrow", .palette = LIGHT, .scale = 1.5, .size = {2560, 1440}},
        {.font = "URW Gothic", .label = 12, .palette = AMBER, .scale = 2.0, .size = {2560, 1600}},
    });
}

// A deck whose drop point no screen shows, or that another window covers, is dropped on where
// the rest of it shows: its area reaches over its own panel, and the nearest point of it that a
// screen shows and nothing covers, 12 px inside, lies on the deck. VirtualDJ's decks had no area,
// and such a deck was refused while most of it showed.
TEST(VirtualDjDecks, ADeckPartlyHiddenIsReachedWhereItShows) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    struct C {
        Window window;
        QPoint at;         // the window's top-left on a 1920 x 1080 screen
        const char *decks; // the decks to reach
        bool cover_b;      // another window over deck B's point
    };
    const C cases[] = {
        {{}, {-500, 0}, "AB", false}, // 500 of deck A's 951 px off the left
        {{}, {0, -286}, "AB", false}, // 250 of the decks' 320 px off the top
        {{.lit_cue = true, .font = "Nimbus Sans", .palette = GREY}, {-560, 40}, "A", false},
        {{.skin = STARTER, .bold = false}, {-500, 0}, "AB", false}, // Starter's tabs by the decks' tops
        {{.skin = PRO_SKIN, .scale = 1.25, .size = {1920, 1080}}, {0, 0}, "B", true},
        {{.skin = ESSENTIALS, .font = "Liberation Sans", .palette = LIGHT}, {300, -400}, "AB", false},
    };
    const QRect screen(0, 0, 1920, 1080);
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const C &c : cases) {
        const fixture::Variant v = variant_of(c.window);
        const fixture::DrawnWindow drawn = fixture::draw_variant(v);
        reader.forget_last_look();
        const auto look =
            reader.analyze({drawn.image,
                            {c.at.x(), c.at.y(), c.at.x() + drawn.image.width(), c.at.y() + drawn.image.height()},
                            fixture::scale_of(v),
                            1.0},
                           core::djsoft::VIRTUALDJ);
        ASSERT_TRUE(look) << v.name.toStdString();
        for (const char letter : std::string_view(c.decks)) {
            const std::string what =
                v.name.toStdString() + ", deck " + letter + " of " + look->decks.to_string().toStdString();
            const std::optional<screen::Point> p = look->decks.get(letter);
            const std::optional<screen::Rect> area = look->decks.area(letter);
            ASSERT_TRUE(p && area) << what;
            const QRect truth = drawn.decks.at(letter).translated(c.at);
            std::vector<QRect> covers;
            if (c.cover_b)
                covers.push_back(QRect(p->x - 150, p->y - 100, 300, 200));
            const std::optional<QPoint> drop = platform::rules::nearest_shown(
                QRect(area->left, area->top, area->width(), area->height()), {p->x, p->y}, {screen}, covers, 12);
            ASSERT_TRUE(drop) << what << ": no point of " << screen::rect_text(*area).toStdString() << " shows";
            EXPECT_TRUE(truth.contains(*drop)) << what << ": (" << drop->x() << ", " << drop->y() << ")";
            EXPECT_TRUE(truth.contains(QRect(QPoint(area->left, area->top), QPoint(area->right, area->bottom))))
                << what << ": " << screen::rect_text(*area).toStdString();
        }
    }
}

// VirtualDJ's PRO layout as real windows show it, drawn from measurements of their pictures: two
// decks with their tabs at the window's outer edges, and four (its default, big C and B over
// small A and D; with a letter tab by every deck; C and D on top), at 1 to 2. Every deck whose tab
// shows is found on its own deck, its area inside the deck, and nothing else is. Deck A's teal tab
// inside its outline (deck C's, with four decks) went unseen where the window's reading missed its
// letter, and every deck's area reached past the deck.
TEST(VirtualDjMeasured, EveryDeckOfThePROLayoutOnItsOwnDeck) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    int windows = 0;
    for (const fixture::MeasuredWindow &w : fixture::measured_windows())
        if (w.program == QLatin1String("virtualdj")) {
            ++windows;
            every_deck_found_in(reader, fixture::draw_measured(w), w.scale, w.name);
        }
    EXPECT_GE(windows, 4);
}

// The deck tabs at the window's outer edges of a measured PRO window, with their letters painted
// over by the tab's own fill: those beside the decks of `letters`. A tab's fill runs across from a
// few units inside its left side to a few inside its right (its letter stands in the middle), at
// x 10 to 34 units from the edge, level with its deck.
QImage without_tab_letters(const fixture::DrawnWindow &drawn, double scale, std::string_view letters) {
    QImage img = drawn.image.convertToFormat(QImage::Format_RGB32);
    const int W = img.width();
    const QRgb ground = img.pixel(int(2 * scale), img.height() / 2);
    for (const char letter : letters) {
        const QRect deck = drawn.decks.at(letter);
        const bool left = deck.center().x() < W / 2;
        const int x0 = int(std::ceil(11.5 * scale)), x1 = int(32.5 * scale);
        const int a = left ? x0 : W - 1 - x1, b = left ? x1 : W - 1 - x0;
        const int probe_a = left ? int(13 * scale) : W - 1 - int(31 * scale);
        const int probe_b = left ? int(31 * scale) : W - 1 - int(13 * scale);
        for (int y = std::max(0, deck.top() - int(12 * scale)); y <= std::min(img.height() - 1, deck.bottom()); ++y) {
            const QRgb fill = img.pixel(probe_a, y);
            if (fill == ground || img.pixel(probe_b, y) != fill)
                continue;
            for (int x = a; x <= b; ++x)
                img.setPixel(x, y, fill);
        }
    }
    return img;
}

// VirtualDJ's four-deck PRO windows whose deck tabs cannot be read: every deck shows a tab of its
// own, so none may be lettered by the half it stands on. With every letter unreadable no deck is
// given (the big decks C and B were taken for A and B of a two-deck window, and deck A's song went
// to C); with one unreadable, that deck alone is withheld and the others keep their tabs' letters.
TEST(VirtualDjMeasured, AnUnreadTabWithholdsItsDeckNeverLettersItByItsHalf) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    int windows = 0, others = 0, others_found = 0;
    for (const fixture::MeasuredWindow &w : fixture::measured_windows()) {
        if (w.program != QLatin1String("virtualdj") || w.kind == fixture::Measured::VdjProTwo)
            continue;
        ++windows;
        const fixture::DrawnWindow drawn = fixture::draw_measured(w);
        const char big_left = 'C', small_left = 'A';
        for (const std::string_view blanked :
             {std::string_view("ABCD"), std::string_view(&big_left, 1), std::string_view(&small_left, 1)}) {
            fixture::DrawnWindow shown = drawn;
            shown.image = without_tab_letters(drawn, w.scale, blanked);
            reader.forget_last_look();
            const auto look =
                reader.analyze({shown.image, {0, 0, shown.image.width(), shown.image.height()}, w.scale, 1.0},
                               core::djsoft::VIRTUALDJ);
            const fixture::Score s = fixture::judge(shown, look, {0, 0});
            const std::string why = w.name.toStdString() + ", letters of " + std::string(blanked) +
                                    " unreadable: " + s.faults.join(QStringLiteral("; ")).toStdString();
            ASSERT_TRUE(look) << why;
            EXPECT_EQ(s.false_decks, 0) << why << ": " << look->decks.to_string().toStdString();
            for (const char letter : blanked) {
                EXPECT_FALSE(look->decks.contains(letter)) << why << ": " << look->decks.to_string().toStdString();
                EXPECT_TRUE(look->withheld.count(letter)) << why << ": deck " << letter << " not said withheld";
            }
            // The other decks keep their tabs' letters; one whose own letter the recognition misreads
            // (a B read as 3 among the letters "C B D") is withheld too, never left unsaid.
            for (const auto &[letter, area] : shown.decks)
                if (blanked.find(letter) == std::string_view::npos) {
                    EXPECT_TRUE(look->decks.contains(letter) || look->withheld.count(letter))
                        << why << ": deck " << letter << " neither given nor said withheld";
                    others += 1;
                    others_found += look->decks.contains(letter);
                }
        }
    }
    EXPECT_GE(windows, 4);
    // Nearly all of them given: one tab that cannot be read takes no other deck with it.
    EXPECT_GE(others_found, others - 1) << others_found << " of " << others;
}

} // namespace
