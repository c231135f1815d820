// Serato's layout readers on small drawn pictures: the blue edge buttons that give its decks and
// the blue Prepare tab left of History.
#include "screen/serato/serato_layout.h"
#include "screen/serato/serato_panels.h"
#include "../screen_helpers.h"

#include <gtest/gtest.h>

using namespace velmora::screen;
using velmora::test::canvas;
using velmora::test::word;

namespace {

// Each channel clears serato_blue by exactly one: blue 151 against 150, green 71 against 70, and
// blue minus red 81 against 80. Lowering blue or green, or raising red, would make serato_blue
// refuse the drawn squares.
const QColor BLUE(70, 71, 151); // r, g, b: just blue enough
const QColor BG(24, 24, 26);

QImage picture(int w, int h, const std::vector<QRect> &blue) {
    QImage img = canvas(w, h, BG);
    QPainter p(&img);
    for (const QRect &r : blue)
        p.fillRect(r, BLUE);
    return img;
}

TEST(SeratoDecks, ColourTest) {
    // The arguments run blue, green, red, the reverse of QColor's order, so these are BLUE's own
    // channels. Each refusal below sits exactly on one limit and clears the other two.
    EXPECT_TRUE(serato_blue(151, 71, 70));
    EXPECT_FALSE(serato_blue(150, 71, 0)) << "blue must exceed 150";
    EXPECT_FALSE(serato_blue(200, 71, 120)) << "blue minus red must exceed 80";
    EXPECT_FALSE(serato_blue(200, 70, 0)) << "green must exceed 70";
}

TEST(SeratoDecks, EdgeSquaresOfTheTopRow) {
    struct C {
        const char *name;
        int width;
        std::vector<QRect> blue;
        DeckMap want;
    };
    // A point lies 15 % of the width, at most 300 px, inward from its square's inner edge, at the
    // square's middle row. At 1600 the square ends at 20 + 30 = 50 and 240 is added, giving 290;
    // at 2400 the 360 is cut to 300, giving 350, and on the right 2350 - 300 = 2050. Squares are
    // looked for from row 45 to three quarters of the height, here 450: one at row 30 keeps only
    // rows 45 to 59 and is too small, while one begun at 440 is followed past 450.
    const C cases[] = {
        {"both edges, 2400 wide",
         2400,
         {{20, 300, 30, 30}, {2350, 300, 30, 30}},
         {{'A', {350, 315}}, {'B', {2050, 315}}}},
        {"1600 wide: 240 inward", 1600, {{20, 300, 30, 30}}, {{'A', {290, 315}}}},
        {"1000 wide: 150 inward", 1000, {{20, 300, 30, 30}}, {{'A', {200, 315}}}},
        {"22 x 22 is a square", 2400, {{0, 300, 22, 22}}, {{'A', {322, 311}}}},
        {"21 x 21 is not", 2400, {{0, 300, 21, 21}}, {}},
        {"39 x 39 is not", 2400, {{0, 300, 39, 39}}, {}},
        {"22 x 28 is", 2400, {{0, 300, 22, 28}}, {{'A', {322, 314}}}},
        {"22 x 29 is not", 2400, {{0, 300, 22, 29}}, {}},
        {"a square inside the edge strips is ignored", 2400, {{200, 300, 30, 30}}, {}},
        {"only right: only B", 2400, {{2350, 300, 30, 30}}, {{'B', {2050, 315}}}},
        {"a lower row gives nothing", 2400, {{20, 300, 30, 30}, {2350, 316, 30, 30}}, {{'A', {350, 315}}}},
        {"within 15 px: one row",
         2400,
         {{20, 300, 30, 30}, {2350, 315, 30, 30}},
         {{'A', {350, 315}}, {'B', {2050, 330}}}},
        {"starting above row 45 it is cut short", 2400, {{20, 30, 30, 30}}, {}},
        {"reaching below three quarters it is measured whole", 2400, {{20, 440, 30, 30}}, {{'A', {350, 455}}}},
        {"a large blue area is never a square", 2400, {{0, 100, 120, 80}}, {}},
        {"the leftmost of two on the left", 2400, {{60, 300, 30, 30}, {20, 300, 30, 30}}, {{'A', {350, 315}}}},
    };
    for (const C &c : cases)
        EXPECT_EQ(find_serato_decks(picture(c.width, 600, c.blue)), c.want) << c.name;

    // An outline one pixel thick has too little blue in its box.
    QImage outline = canvas(2400, 600, BG);
    QPainter p(&outline);
    p.setPen(BLUE);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's size, so the
    // outline's box is 30 x 30, a size accepted above. Only 116 of its 900 pixels are blue, so it
    // is the filling that is tested here, not the size.
    p.drawRect(QRect(0, 300, 29, 29));
    p.end();
    EXPECT_EQ(find_serato_decks(outline), DeckMap{});

    // Three quarters of 61 is 45 in whole rows, which is also where the search begins, so the
    // range is empty although blue starts on that very row.
    EXPECT_EQ(find_serato_decks(picture(2400, 61, {{0, 45, 30, 16}})), DeckMap{}) << "61 rows: none scanned";
    EXPECT_EQ(find_serato_decks(canvas(1, 1, BLUE)), DeckMap{});
}

// How far a deck reaches under its square: down to where the panel's colour under the square ends,
// and nowhere when no end is seen before the deck below or the picture's end.
TEST(SeratoDecks, AreaDownToThePanelsEdge) {
    // Only 2 to 4 levels per channel separate the panel from BG, so the panel's end has to be
    // noticed from a very faint step.
    const QColor PANEL(26, 26, 30);
    struct C {
        const char *name;
        std::vector<QRect> panels; // drawn in the panel's colour
        // No value means that the deck is still found but has no area; the loop checks the two
        // separately.
        std::optional<Rect> want;  // the left deck's area
        std::optional<QRect> mark; // a light mark on the panel
    };
    // The area starts at the square's right edge, 2 + 30 = 32, and at its top row, 90. Its bottom,
    // 238, lies just inside the panel, whose last row is 40 + 200 - 1 = 239. In the last case the
    // panel runs to row 539, past the lower square at row 300, so no end is seen in time.
    const C cases[] = {
        {"the panel ends over the window's ground", {{0, 40, 1000, 200}}, Rect{32, 90, 334, 238}},
        {"a mark under the square is no edge", {{0, 40, 1000, 200}}, std::nullopt, QRect(0, 180, 40, 4)},
        {"a panel as high as the picture shows no end", {{0, 0, 1000, 600}}, std::nullopt},
        {"the panel runs into the deck below without an edge", {{0, 40, 1000, 500}}, std::nullopt},
    };
    for (const C &c : cases) {
        QImage img = canvas(2000, 600, BG);
        QPainter p(&img);
        for (const QRect &r : c.panels)
            p.fillRect(r, PANEL);
        if (c.mark)
            p.fillRect(*c.mark, QColor(200, 200, 200));
        // The squares are painted last so that neither panel nor mark can cover them. Two stand on
        // the left, and the upper one, at row 90, must become deck A.
        p.fillRect(QRect(2, 90, 30, 30), BLUE);
        p.fillRect(QRect(2, 300, 30, 30), BLUE); // the square of the deck below
        p.end();
        const DeckMap decks = find_serato_decks(img);
        ASSERT_TRUE(decks.contains('A')) << c.name;
        EXPECT_EQ(decks.area('A'), c.want) << c.name;
    }
}

TEST(SeratoPrepare, BlueTabLeftOfHistory) {
    // The Prepare tab: a blue button 60 x 20 at (1300, 200) of a 2000 x 800 window; History right of it.
    const QRect tab(1300, 200, 60, 20);
    struct C {
        const char *name;
        std::vector<QRect> blue;
        Words words;
        std::optional<Point> want;
    };
    // Beside a tab, the point is the window's middle column, 2000 / 2, and 60 px below the tab's
    // last row: 219 + 60 = 279. A tab at row 730 ends at 749, and 809 is outside the 800 rows. The
    // gap to the word counts from the tab's last pixel: 1489 - 1359 = 130 is too far, 129 is not.
    // Tabs in a column follow another rule: History at x = 20 counts although it is left of the
    // middle, and the point lies 80 px right of and below the tab's last pixel (93, 624).
    const C cases[] = {
        {"History right of the blue tab", {tab}, {word("History", 1370, 204)}, Point{1000, 279}},
        {"any case, any language starting hist", {tab}, {word("HISTORIQUE", 1370, 204)}, Point{1000, 279}},
        {"Prepare is not the word", {tab}, {word("Prepare", 1370, 204)}, std::nullopt},
        {"a word left of the middle is passed over", {{700, 200, 60, 20}}, {word("History", 770, 204)}, std::nullopt},
        {"a word exactly at the middle is used", {{920, 200, 60, 20}}, {word("History", 1000, 204)}, Point{1000, 279}},
        {"no words", {tab}, {}, std::nullopt},
        {"a run of 35 pixels is no button", {{1320, 200, 35, 20}}, {word("History", 1361, 204)}, std::nullopt},
        {"a run of 36 pixels is", {{1320, 200, 36, 20}}, {word("History", 1362, 204)}, Point{1000, 279}},
        {"a run ending 130 px left of the word is not met", {tab}, {word("History", 1489, 204)}, std::nullopt},
        {"a run ending 129 px left is", {tab}, {word("History", 1488, 204)}, Point{1000, 279}},
        {"the first word in list order that gives a point decides",
         {tab, {1300, 400, 60, 20}},
         {word("Historia", 1370, 404), word("History", 1370, 204)},
         Point{1000, 479}},
        {"a column of tabs: History under the blue tab, the list right of it",
         {{4, 600, 90, 25}},
         {word("HISTORY", 20, 640)},
         Point{173, 704}},
        {"a blue line over History is an outline, no tab", {{4, 620, 90, 4}}, {word("HISTORY", 20, 640)}, std::nullopt},
        {"a blue run of 35 px is no tab", {{4, 600, 35, 25}}, {word("HISTORY", 4, 640, 35)}, std::nullopt},
        {"a tab more than 40 px over History is another's",
         {{4, 600, 90, 25}},
         {word("HISTORY", 20, 667)},
         std::nullopt},
        {"Browse under the blue tab: Files is open", {{4, 600, 90, 25}}, {word("BROWSE", 20, 640)}, std::nullopt},
        {"a button within 60 px of the bottom gives none",
         {{1300, 730, 60, 20}},
         {word("History", 1370, 734)},
         std::nullopt},
    };
    for (const C &c : cases)
        EXPECT_EQ(find_serato_prepare(picture(2000, 800, c.blue), c.words), c.want) << c.name;
}

} // namespace

namespace {

// Serato's own skins: no squares; each deck a grey panel, its title and artist in black boxes, its
// number a white figure in a black column at its outer edge.
struct Header {
    QRect column; // the black column (none where empty)
    QString number;
    QRect title, artist; // the black boxes
    // Titles must keep the largest letters: the artist is drawn at 13 px, the deck number at 14
    // and the other boxes at 11.
    int title_px = 20;   // the title's letters
};

QImage panels(QSize size, const std::vector<Header> &decks, const std::vector<QRect> &others = {}) {
    QImage img = canvas(size.width(), size.height(), QColor(37, 37, 37));
    QPainter p(&img);
    p.setPen(Qt::white);
    auto text = [&](const QRect &r, const QString &t, int px) {
        p.setFont(velmora::test::pixel_font(QStringLiteral("DejaVu Sans"), px));
        p.drawText(r, Qt::AlignCenter, t);
    };
    for (const Header &d : decks) {
        if (!d.column.isNull()) {
            p.fillRect(d.column, Qt::black);
            // The number takes its rows from the title, not from the middle of the tall column, so
            // the figure stands level with the title it belongs to.
            text(QRect(d.column.left(), d.title.top(), d.column.width(), d.title.height()), d.number, 14);
        }
        p.fillRect(d.title, Qt::black);
        text(d.title.adjusted(4, 0, -4, 0), QStringLiteral("Song Title Here"), d.title_px);
        if (!d.artist.isNull()) {
            p.fillRect(d.artist, Qt::black);
            text(d.artist.adjusted(4, 0, -4, 0), QStringLiteral("The Artist"), 13);
        }
    }
    for (const QRect &r : others) { // menus and effects: black boxes with small letters
        p.fillRect(r, Qt::black);
        text(r, QStringLiteral("Echo"), 11);
    }
    return img;
}

const Header LEFT{{4, 100, 27, 400}, QStringLiteral("1"), {60, 110, 420, 34}, {60, 148, 300, 22}};
// The column and title mirror LEFT in a window 1600 wide: 1600 - 4 - 27 = 1569 and 1600 - 60 - 420
// = 1120. Pictures made from these two headers need that width.
const Header RIGHT{{1569, 100, 27, 400}, QStringLiteral("2"), {1120, 110, 420, 34}, {1120, 148, 300, 22}};

TEST(SeratoPanels, HeadersAndTheirNumbers) {
    const std::vector<SeratoPanel> found = serato_panels(panels({1600, 1000}, {LEFT, RIGHT}, {{700, 40, 90, 20}}));
    ASSERT_EQ(found.size(), 2u) << "the effects' box has smaller letters than the titles";
    EXPECT_EQ(found[0].title, LEFT.title);
    EXPECT_EQ(found[0].header, LEFT.title.united(LEFT.artist));
    ASSERT_TRUE(found[0].number);
    EXPECT_TRUE(LEFT.column.contains(*found[0].number)) << "the figure is cut inside its column";
    ASSERT_TRUE(found[1].number);
    EXPECT_TRUE(RIGHT.column.contains(*found[1].number));

    // Without its column a deck has no number; a box with a picture in it is no header.
    Header plain = LEFT;
    plain.column = {};
    EXPECT_FALSE(serato_panels(panels({1600, 1000}, {plain}))[0].number);
    Header alone = LEFT;
    // Without the artist's box the title is the only header candidate left, so an empty result can
    // only come from the coloured strip painted into it.
    alone.artist = {};
    QImage wave = panels({1600, 1000}, {alone});
    // The temporary painter is destroyed at the end of this statement, so the strip is finished
    // before the picture is read. Its rows 122 to 131 lie within the title's 110 to 143.
    QPainter(&wave).fillRect(QRect(200, 122, 200, 10), QColor(20, 120, 250));
    EXPECT_TRUE(serato_panels(wave).empty());
}

TEST(SeratoPanels, DecksByTheirNumbersOrTheirSides) {
    const std::vector<SeratoPanel> two = serato_panels(panels({1600, 1000}, {LEFT, RIGHT}));
    ASSERT_EQ(two.size(), 2u);
    Header low_left = LEFT, low_right = RIGHT;
    // The lower pair is moved 500 rows down and loses its columns; the numbers for all four panels
    // come from the cases below, not from the picture.
    low_left.title.translate(0, 500), low_left.artist.translate(0, 500), low_left.column = {};
    low_right.title.translate(0, 500), low_right.artist.translate(0, 500), low_right.column = {};
    const std::vector<SeratoPanel> four = serato_panels(panels({1600, 1000}, {LEFT, RIGHT, low_left, low_right}));
    ASSERT_EQ(four.size(), 4u);
    using N = std::vector<std::optional<char>>;
    struct C {
        const char *name;
        const std::vector<SeratoPanel> &panels;
        N numbers; // by panel, top first
        std::string decks;
        bool unsure;
    };
    // A and C belong to the left side, B and D to the right. Sides may fill in an unread number
    // only when there is one panel on each side and nothing read contradicts A and B: B on the
    // right leaves the left one A, but C on the left leaves the right one unlettered and the
    // result unsure.
    const C cases[] = {
        {"numbers read", two, {'A', 'B'}, "AB", false},
        {"no number read: by the sides", two, {{}, {}}, "AB", false},
        {"one read, the other by its side", two, {{}, 'B'}, "AB", false},
        {"a number on the wrong side is no deck", two, {'B', 'A'}, "", true},
        {"one read as the other side's: the unread one is not lettered by its side", two, {{}, 'A'}, "", true},
        {"3 and 4 on two panels: each by its number", two, {'C', 'D'}, "CD", false},
        {"3 read, the other not: only 3", two, {'C', {}}, "C", true},
        {"two on each side without numbers", four, {{}, {}, {}, {}}, "", true},
        {"two on each side, numbered", four, {'C', 'D', 'A', 'B'}, "ABCD", false},
    };
    for (const C &c : cases) {
        const FoundDecks f = serato_panel_letters(c.panels, c.numbers, 1600);
        std::string letters;
        for (const auto &[l, p] : f.decks)
            letters += l;
        // Sorting makes the comparison independent of the order in which the map hands out its
        // decks.
        std::sort(letters.begin(), letters.end());
        EXPECT_EQ(letters, c.decks) << c.name;
        EXPECT_EQ(f.unsure.has_value(), c.unsure) << c.name;
    }
    const FoundDecks f = serato_panel_letters(two, {{}, {}}, 1600);
    EXPECT_EQ(f.decks.get('A'), (Point{LEFT.title.center().x(), LEFT.title.center().y()}));
    // The area is the whole header, title and artist together, with inclusive ends: 60 + 420 - 1 =
    // 479 and 148 + 22 - 1 = 169.
    EXPECT_EQ(f.decks.area('A'), (Rect{60, 110, 479, 169}));
}

} // namespace
