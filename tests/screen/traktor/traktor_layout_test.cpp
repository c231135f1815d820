// Traktor's layout readers: the Preparation slot, full-deck drop points, the merge into A to D,
// the panel pixel tests and the small decks.
#include "fixtures/djfixture.h"
#include "screen/traktor/traktor_layout.h"
#include "screen/traktor/traktor_reader.h"
#include "../screen_helpers.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora::screen;
using velmora::test::canvas;
using velmora::test::grey;
using velmora::test::word;

namespace {

// Three other words of a Favorites row whose left edges span `spread` pixels.
Words favorites_row(int y, int spread = 600, int first = 300) {
    return {word("House", first, y), word("Techno", first + spread / 2, y), word("Wedding", first + spread, y)};
}

Words plus(Words a, const Words &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct PrepCase {
    const char *name;
    Words words;
    std::optional<Point> want;
};

TEST(FindPrep, FindsTheSlotOnTheFavoritesRowOnly) {
    const WordBox prep = word("Preparation", 100, 400, 90, 14);
    const Point centre{145, 407};
    const PrepCase cases[] = {
        {"empty list", {}, std::nullopt},
        {"no name", favorites_row(400), std::nullopt},
        {"Preparation", plus({prep}, favorites_row(400)), centre},
        {"upper case", plus({word("PREPARATION", 100, 400, 90, 14)}, favorites_row(400)), centre},
        {"misspelt, lower case", plus({word("preperation", 100, 400, 90, 14)}, favorites_row(400)), centre},
        {"text after the name", plus({word("Preparations", 100, 400, 90, 14)}, favorites_row(400)), centre},
        {"name inside a word", plus({word("MyPreparation", 100, 400, 90, 14)}, favorites_row(400)), std::nullopt},
        {"short form", plus({word("Prep", 100, 400, 90, 14)}, favorites_row(400)), std::nullopt},
        {"tree entry alone", {prep}, std::nullopt},
        {"two other words", {prep, word("House", 300, 400), word("Techno", 900, 400)}, std::nullopt},
        {"spread of exactly 500", plus({prep}, favorites_row(400, 500)), std::nullopt},
        {"spread of 501", plus({prep}, favorites_row(400, 501)), centre},
        {"tops 6 apart share a row", plus({prep}, favorites_row(406)), centre},
        {"tops 7 apart do not", plus({prep}, favorites_row(407)), std::nullopt},
        {"bracket at the right edge", plus({prep, word("(12)", 190, 400)}, favorites_row(400)), std::nullopt},
        {"bracket 24 px right", plus({prep, word("(12)", 214, 400)}, favorites_row(400)), std::nullopt},
        {"bracket 25 px right", plus({prep, word("(12)", 215, 400)}, favorites_row(400)), centre},
        {"bracket left of the edge", plus({prep, word("(12)", 189, 400)}, favorites_row(400)), centre},
        {"top bar with Cpu", plus({prep, word("Cpu", 700, 400)}, favorites_row(400)), std::nullopt},
        {"top bar with traktor", plus({prep, word("traktor", 700, 400)}, favorites_row(400)), std::nullopt},
        {"CPU: is another word", plus({prep, word("CPU:", 700, 400)}, favorites_row(400)), centre},
        {"a word at the same x is not on the row",
         {prep, word("House", 100, 402), word("Techno", 400, 400), word("Wedding", 601, 400)},
         std::nullopt},
        {"the worked example", plus({word("Preparation", 1200, 850, 101, 17)}, favorites_row(850, 600, 100)),
         Point{1250, 858}},
    };
    for (const PrepCase &c : cases)
        EXPECT_EQ(find_prep(c.words), c.want) << c.name;
}

TEST(FindPrep, TheHighestAcceptedSlotWinsThenTheEarlierOne) {
    const Words lower = plus({word("Preparation", 100, 600, 90, 14)}, favorites_row(600));
    const Words upper = plus({word("Preperation", 100, 300, 90, 14)}, favorites_row(300));
    EXPECT_EQ(find_prep(plus(lower, upper)), (Point{145, 307}));
    // Same top: the earlier word in the input.
    const Words same = plus({word("Preparation", 100, 300, 90, 14), word("PREPARATION", 900, 300, 60, 14)},
                            favorites_row(300, 700, 200));
    EXPECT_EQ(find_prep(same), (Point{145, 307}));
}

struct DropCase {
    const char *name;
    std::vector<Point> cues;
    int right;
    Point want;
};

TEST(DropPoint, BandFromAboveTheLabelToAboveTheHighestCue) {
    const Point sync{200, 300};
    const DropCase cases[] = {
        {"two cues of the deck", {{190, 520}, {430, 520}}, 800, {530, 345}},
        {"no cue in reach", {}, 800, {530, 338}},
        {"cue at the label's height", {{200, 300}}, 800, {530, 338}},
        {"cue above the label", {{200, 250}}, 800, {530, 338}},
        {"cue 299 below", {{200, 599}}, 800, {530, 384}},
        // The merge takes no CUE 300 or more below; neither does the drop point.
        {"cue 300 below", {{200, 600}}, 800, {530, 338}},
        {"cue 350 below", {{200, 650}}, 800, {530, 338}},
        {"cue 20 left of the label", {{180, 520}}, 800, {530, 345}},
        {"cue 21 left of the label", {{179, 520}}, 800, {530, 338}},
        {"cue at the right end", {{800, 520}}, 800, {530, 338}},
        {"the highest cue sets the row", {{200, 560}, {200, 520}}, 800, {530, 345}},
        {"outside the picture stays", {}, 10, {530, 338}},
    };
    for (const DropCase &c : cases)
        EXPECT_EQ(drop_point(sync, c.right, c.cues), c.want) << c.name;
    EXPECT_EQ(drop_point({0, -50}, 800, {{0, 5}}), (Point{330, -88})) << "floor towards minus infinity";
}

struct MergeCase {
    const char *name;
    Words words;
    DeckMap small;
    DeckMap want;
};

TEST(Merge, LettersDecksByColumnAndHeight) {
    constexpr int W = 1600;
    const MergeCase cases[] = {
        {"nothing", {}, {}, {}},
        {"full deck left of the middle", {word("SYNC", 469, 300), word("CUE", 469, 400)}, {}, {{'A', {799, 285}}}},
        {"drop point on the middle is right", {word("SYNC", 470, 300), word("CUE", 470, 400)}, {}, {{'B', {800, 285}}}},
        {"four full decks in two rows",
         {word("SYNC", 20, 100), word("SYNC", 820, 100), word("SYNC", 20, 500), word("SYNC", 820, 500),
          word("CUE", 20, 250), word("CUE", 820, 250), word("CUE", 20, 650), word("CUE", 820, 650)},
         {},
         {{'A', {350, 110}}, {'B', {1150, 110}}, {'C', {350, 510}}, {'D', {1150, 510}}}},
        {"small point inside a full deck's span",
         {word("SYNC", 20, 300), word("CUE", 20, 400)},
         {{'C', {300, 350}}},
         {{'A', {350, 285}}}},
        {"small point on the span's top line",
         {word("SYNC", 20, 300), word("CUE", 20, 400)},
         {{'A', {300, 190}}},
         {{'A', {300, 190}}, {'C', {350, 285}}}},
        {"small point on the span's bottom line",
         {word("SYNC", 20, 300), word("CUE", 20, 400)},
         {{'C', {300, 460}}},
         {{'A', {350, 285}}, {'C', {300, 460}}}},
        {"small point in the other column",
         {word("SYNC", 20, 300), word("CUE", 20, 400)},
         {{'B', {1000, 350}}},
         {{'A', {350, 285}}, {'B', {1000, 350}}}},
        {"loaded small deck: its panel point stands for its SYNC",
         {word("SYNC", 20, 300)},
         {{'A', {300, 340}}},
         {{'A', {300, 340}}}},
        {"SYNC 60 from the panel point is a candidate too",
         {word("SYNC", 20, 300)},
         {{'A', {300, 360}}},
         {{'A', {350, 338}}}},
        {"SYNC without CUE and without a panel", {word("SYNC", 20, 300)}, {}, {{'A', {350, 338}}}},
        {"CUE 300 below makes no full deck",
         {word("SYNC", 20, 300), word("CUE", 20, 600)},
         {{'C', {300, 420}}},
         {{'A', {350, 338}}, {'C', {300, 420}}}},
        {"CUE 299 below makes a full deck",
         {word("SYNC", 20, 300), word("CUE", 20, 599)},
         {{'C', {300, 420}}},
         {{'A', {350, 384}}}},
        {"CUE at the label's height makes no full deck",
         {word("SYNC", 20, 300), word("CUE", 20, 300)},
         {{'C', {300, 420}}},
         {{'A', {350, 338}}, {'C', {300, 420}}}},
        {"CUE 20 left of the label counts",
         {word("SYNC", 20, 300), word("CUE", 0, 400)},
         {{'C', {300, 350}}},
         {{'A', {350, 285}}}},
        {"two decks on one row in one column: the left one",
         {word("SYNC", 20, 300), word("SYNC", 400, 300), word("CUE", 20, 400), word("CUE", 400, 400)},
         {},
         {{'A', {350, 285}}}},
        {"one label read twice",
         {word("SYNC", 20, 300), word("SYNC", 20, 300), word("CUE", 20, 400)},
         {},
         {{'A', {350, 285}}}},
        {"three stacked decks: the third is dropped",
         {},
         {{'A', {300, 100}}, {'C', {300, 300}}, {'X', {300, 500}}},
         {{'A', {300, 100}}, {'C', {300, 300}}}},
        {"60 below another: same letter, dropped", {}, {{'A', {300, 100}}, {'X', {300, 160}}}, {{'A', {300, 100}}}},
        {"61 below another: the lower letter",
         {},
         {{'A', {300, 100}}, {'C', {300, 161}}},
         {{'A', {300, 100}}, {'C', {300, 161}}}},
        {"lone lower-left deck 151 below B",
         {},
         {{'A', {300, 400}}, {'B', {1000, 249}}},
         {{'C', {300, 400}}, {'B', {1000, 249}}}},
        {"150 apart it stays A", {}, {{'A', {300, 400}}, {'B', {1000, 250}}}, {{'A', {300, 400}}, {'B', {1000, 250}}}},
        {"lone lower-right deck becomes D",
         {},
         {{'A', {300, 100}}, {'B', {1000, 400}}},
         {{'A', {300, 100}}, {'D', {1000, 400}}}},
        // The panel scan saw a full deck's panel above these small decks, whose labels were not
        // read (SYNC off, drawn faint): the letters it gave them stand.
        {"small decks the scan lettered C and D under unread full decks",
         {word("CUE", 20, 250), word("CUE", 820, 250)},
         {{'C', {300, 342}}, {'D', {1100, 342}}},
         {{'C', {300, 342}}, {'D', {1100, 342}}}},
        {"a lone small deck the scan lettered D", {word("CUE", 820, 250)}, {{'D', {1100, 342}}}, {{'D', {1100, 342}}}},
        {"A stays when C is taken",
         {},
         {{'A', {300, 400}}, {'C', {300, 600}}, {'B', {1000, 100}}},
         {{'A', {300, 400}}, {'B', {1000, 100}}, {'C', {300, 600}}}},
        {"label case does not matter", {word("sync", 20, 300), word("Cue", 20, 400)}, {}, {{'A', {350, 285}}}},
        // Skins with SYNC at the right end of the deck: the drop point stays on the deck.
        {"SYNC at the right of A: 40 past the middle comes back", {word("SYNC", 510, 300)}, {}, {{'A', {760, 338}}}},
        {"SYNC at the right of A and B, CUE at their left (B's CUE lies in A's reach)",
         {word("SYNC", 700, 300), word("SYNC", 1500, 300), word("CUE", 20, 500), word("CUE", 820, 500)},
         {},
         {{'A', {760, 335}}, {'B', {1560, 338}}}},
    };
    for (const MergeCase &c : cases)
        EXPECT_EQ(merge(c.words, c.small, W), c.want) << c.name;
}

// Small labels read with one stroke lost or changed still name their deck; the CUP button beside
// CUE, and words that only look alike, stay what they are.
TEST(Labels, NearMissesOfTheDeckLabelsReadAsTheLabels) {
    struct C {
        const char *read, *want;
    };
    const C cases[] = {
        {"SYNC", "SYNC"}, {"sync", "SYNC"},     {"5YNC", "SYNC"}, {"SYNG", "SYNC"}, {"SYNC.", "SYNC"},
        {"SYN", "SYNC"},  {"SYNCC", "SYNC"},    {"$YNC", "SYNC"}, {"GUE", "CUE"},   {"CUE:", "CUE"},
        {"(UE", "CUE"},   {"CUF", "CUE"},       {"CUP", "CUP"},   {"CUT", "CUT"},   {"SYNCED", "SYNCED"},
        {"KEY", "KEY"},   {"MASTER", "MASTER"}, {"5Y", "5Y"},     {"SAND", "SAND"}, {"Sunrise", "Sunrise"},
    };
    for (const C &c : cases) {
        const Words got = known_labels({word(c.read, 10, 20, 30, 9)});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, QString::fromUtf8(c.want)) << c.read;
        EXPECT_EQ(got[0].x, 10) << "the box is kept";
    }
}

// A load for deck A must never land on deck C. Small deck A shows its SYNC (it holds a song) but
// its panel was not seen; full deck C stands under it with its CUE row 350 px below A's SYNC.
// The merge does not count that CUE for A, and neither may A's drop point, or the point would
// sit in the middle of a band reaching down into deck C.
TEST(Merge, ACueFarBelowASmallDeckDoesNotPullItsPointOntoTheDeckUnderIt) {
    const Words words{word("SYNC", 20, 130), word("SYNC", 20, 300), word("CUE", 20, 480)};
    const DeckMap got = merge(words, {}, 1600);
    const int deck_c_top = 300 - DECK_TOP;
    ASSERT_TRUE(got.contains('A'));
    ASSERT_TRUE(got.contains('C'));
    EXPECT_EQ(*got.get('A'), (Point{350, 168}));
    EXPECT_LT(got.get('A')->y, deck_c_top);
    EXPECT_EQ(*got.get('C'), (Point{350, 325}));
}

// Decks whose SYNC stands 250 px left of their panel's right edge, a mixer panel between them
// (each panel on black, 3 px gaps), deck A's CUE row under its SYNC, deck B's at the panel's left
// (no band then): aimed DECK_DX right of SYNC, deck A's point fell on the mixer and deck B's off
// the window. Given the picture, each point stays on its own deck's panel, in the
// two rows of four decks too; without it, or where SYNC's panel reaches further than DECK_DX, the
// point is where it was.
TEST(Merge, AFullDecksPointStaysOnThePanelItsSyncStandsOn) {
    constexpr int W = 1920, deck_w = 784, mixer_w = 340, gap = 3;
    const int a_right = gap + deck_w, b_left = a_right + 2 * gap + mixer_w + gap; // exclusive, inclusive
    QImage img = canvas(W, 720, QColor(0, 0, 0));
    QPainter p(&img);
    for (const QRect &r : {QRect(gap, 100, deck_w, 270), QRect(a_right + gap, 100, mixer_w, 270),
                           QRect(b_left, 100, W - gap - b_left, 270), QRect(gap, 373, deck_w, 270),
                           QRect(b_left, 373, W - gap - b_left, 270)})
        p.fillRect(r, grey(20));
    p.end();
    const Words two{word("SYNC", a_right - 250, 122), word("CUE", a_right - 240, 330), word("SYNC", W - gap - 250, 122),
                    word("CUE", b_left + 8, 330)};
    const Words four = plus(two, {word("SYNC", a_right - 250, 395), word("CUE", a_right - 240, 603),
                                  word("SYNC", W - gap - 250, 395), word("CUE", b_left + 8, 603)});
    for (const Words *words : {&two, &four}) {
        const DeckMap got = merge(*words, {}, W, img);
        ASSERT_EQ(got.size(), words == &two ? 2u : 4u) << got.to_string().toStdString();
        for (const auto &[letter, at] : got) {
            const bool left = letter == 'A' || letter == 'C';
            EXPECT_GE(at.x, left ? a_right - 250 : W - gap - 250) << letter;
            EXPECT_LT(at.x, left ? a_right : W - gap) << letter;
            if (const std::optional<Rect> area = got.area(letter)) {
                EXPECT_LT(area->right, left ? a_right : W - gap) << letter;
            }
        }
    }
    const Words wide{word("SYNC", 20, 122), word("CUE", 20, 330)};
    EXPECT_EQ(merge(wide, {}, W, img), merge(wide, {}, W)) << "a point well inside its panel stays";
    EXPECT_EQ(merge(two, {}, W).get('A')->x, a_right - 250 + DECK_DX) << "no picture, no panel";
}

// ---- Pixel tests ------------------------------------------------------------------------------

QImage with_column(int x0, int width, QColor line, int panel = 19) {
    QImage img = canvas(40, 20, grey(panel));
    for (int x = x0; x < x0 + width; ++x)
        for (int y = 0; y < img.height(); ++y)
            img.setPixelColor(x, y, line);
    return img;
}

TEST(PanelPixels, GrayLitAndSafeGray) {
    struct C {
        QColor c;
        int gray;
        bool lit;
    };
    const C cases[] = {
        {QColor(19, 19, 19), 19, false}, {QColor(0, 5, 3), 0, false},    {QColor(0, 6, 0), -1, false},
        {QColor(10, 14, 12), 10, false}, {QColor(30, 18, 18), -1, true}, {QColor(29, 10, 10), -1, false},
        {QColor(60, 50, 49), -1, false},
    };
    for (const C &c : cases) {
        const QImage img = canvas(4, 4, c.c);
        EXPECT_EQ(gray(img, 1, 1), c.gray) << c.c.name().toStdString();
        EXPECT_EQ(lit(img, 1, 1), c.lit) << c.c.name().toStdString();
    }
    const QImage img = canvas(5, 4, grey(19));
    EXPECT_EQ(safe_gray(img, -1, 0), -1);
    EXPECT_EQ(safe_gray(img, 5, 0), -1);
    EXPECT_EQ(safe_gray(img, 0, 4), -1);
    EXPECT_EQ(safe_gray(img, 4, 3), 19);
}

TEST(PanelPixels, VerticalBordersOfEveryWidth) {
    struct C {
        const char *name;
        int width;
        int panel;
        QColor line;
        std::vector<int> border; // columns (from the first line pixel) that are border points
    };
    const C cases[] = {
        {"1 px line, panel 19", 1, 19, Qt::black, {0}},
        {"1 px line, panel 14", 1, 14, Qt::black, {}},
        {"1 px line, panel 15", 1, 15, Qt::black, {0}},
        {"2 px line", 2, 19, Qt::black, {0, 1}},
        {"3 px gap", 3, 19, Qt::black, {0, 1, 2}},
        {"4 px gap: the third pixel", 4, 19, Qt::black, {2}},
        {"5 px gap: the middle", 5, 19, Qt::black, {2}},
        {"6 px gap: none", 6, 19, Qt::black, {}},
        {"1 px coloured line", 1, 19, QColor(200, 40, 40), {0}},
    };
    constexpr int x0 = 15;
    for (const C &c : cases) {
        const QImage img = with_column(x0, c.width, c.line, c.panel);
        for (int x = x0 - 2; x < x0 + c.width + 2; ++x) {
            const bool want = std::find(c.border.begin(), c.border.end(), x - x0) != c.border.end();
            EXPECT_EQ(dot(img, x, 10, true), want) << c.name << " at column " << x - x0;
        }
    }
}

TEST(PanelPixels, HorizontalBorderNextToAHighlight) {
    const QColor lit_colour(40, 90, 200);
    // Panel above, highlight below; and the other way round.
    for (bool panel_above : {true, false}) {
        QImage img = canvas(20, 20, panel_above ? grey(19) : lit_colour);
        for (int y = 11; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                img.setPixelColor(x, y, panel_above ? lit_colour : grey(19));
        for (int x = 0; x < 20; ++x)
            img.setPixelColor(x, 10, Qt::black);
        EXPECT_TRUE(dot(img, 10, 10, false)) << "panel above: " << panel_above;
        // The same picture turned: a vertical line with a highlight on one side is no border.
        const QImage turned = img.transformed(QTransform().rotate(90));
        EXPECT_FALSE(dot(turned, 20 - 1 - 10, 10, true)) << "turned, panel above: " << panel_above;
    }
}

TEST(PanelPixels, DotKeepsAMarginOfThree) {
    // A thin black line at every column; panels at distance 3 are there only inside the picture.
    QImage img = canvas(40, 20, grey(19));
    for (int x : {2, 3, 36, 37})
        for (int y = 0; y < 20; ++y)
            img.setPixelColor(x, y, Qt::black);
    EXPECT_FALSE(dot(img, 2, 10, true));
    EXPECT_TRUE(dot(img, 3, 10, true));
    EXPECT_TRUE(dot(img, 36, 10, true));  // width - 4
    EXPECT_FALSE(dot(img, 37, 10, true)); // width - 3
}

TEST(PanelPixels, IsLineNeedsThePointAndThreeOfFourSidePoints) {
    QImage img = canvas(400, 40, grey(19));
    for (int x = 0; x < 400; ++x)
        img.setPixelColor(x, 20, Qt::black);
    auto break_at = [](QImage im, std::initializer_list<int> xs) {
        for (int x : xs)
            im.setPixelColor(x, 20, grey(19));
        return im;
    };
    EXPECT_TRUE(is_line(img, 200, 20));
    EXPECT_TRUE(is_line(img, 200, 20, false));
    EXPECT_TRUE(is_line(break_at(img, {80}), 200, 20)) << "one side point may fail";
    EXPECT_FALSE(is_line(break_at(img, {80, 260}), 200, 20)) << "two side points fail";
    EXPECT_FALSE(is_line(break_at(img, {200}), 200, 20)) << "the point itself fails";
    EXPECT_FALSE(is_line(img, 62, 20)) << "x below 63";
    EXPECT_TRUE(is_line(img, 63, 20));
    EXPECT_TRUE(is_line(img, 400 - 64, 20));
    EXPECT_FALSE(is_line(img, 400 - 63, 20)) << "x above width - 64";
    EXPECT_FALSE(is_line(img, 200, 20, true)) << "not a vertical line";
}

// ---- Small decks ------------------------------------------------------------------------------

// Panels of one column pair drawn from rows of (top, bottom, play box) in both columns.
struct Panel {
    int top, bottom;
    bool box = true;
};
QImage decks(const std::vector<Panel> &left, const std::vector<Panel> &right, int w = 1600, int h = 900) {
    QImage img = canvas(w, h, grey(30));
    QPainter p(&img);
    const int col_w = (w - 20) / 2;
    // Black around every panel first, then the panels: neighbours 5 rows apart share a 4 px gap.
    auto black = [&](const std::vector<Panel> &panels, int x) {
        for (const Panel &pn : panels)
            p.fillRect(QRect(QPoint(x - 4, pn.top - 4), QPoint(x + col_w + 3, pn.bottom + 4)), Qt::black);
    };
    black(left, 8);
    black(right, 8 + col_w + 4);
    auto draw = [&](const std::vector<Panel> &panels, int x) {
        for (const Panel &pn : panels) {
            p.fillRect(QRect(QPoint(x, pn.top), QPoint(x + col_w - 1, pn.bottom)), grey(19));
            if (pn.box)
                p.fillRect(QRect(QPoint(x + 14, pn.top + (pn.bottom - pn.top) / 2), QPoint(x + 95, pn.bottom - 5)),
                           QColor(52, 52, 52));
        }
    };
    draw(left, 8);
    draw(right, 8 + col_w + 4);
    return img;
}

TEST(SmallDecks, PanelsWithAPlayBoxAreDecks) {
    const int h = 900;
    const std::vector<Panel> two{{50, 150}, {155, 255}};
    struct C {
        const char *name;
        QImage img;
        int y_end;
        QString letters;
    };
    const C cases[] = {
        {"no borders", canvas(1600, h, grey(19)), h, QString()},
        {"search ends at row 3", decks(two, two), 3, QString()},
        {"two small decks a column", decks(two, two), h, QStringLiteral("ABCD")},
        {"search ends above the lower decks", decks(two, two), 155, QStringLiteral("AB")},
        {"no play box: no deck", decks({{50, 150, false}}, {{50, 150, false}}), h, QString()},
        {"full deck above: the small one is C and D", decks({{50, 400}, {405, 505}}, {{50, 400}, {405, 505}}), h,
         QStringLiteral("CD")},
        {"a panel 600 tall shifts nothing", decks({{50, 660}, {665, 765}}, {{50, 660}, {665, 765}}), h,
         QStringLiteral("AB")},
        {"two tall panels leave no letter", decks({{30, 330}, {335, 635}, {640, 740}}, {}), h, QString()},
    };
    for (const C &c : cases)
        EXPECT_EQ(find_small_decks(c.img, c.y_end).letters(), c.letters) << c.name;
}

TEST(SmallDecks, DropPointsLieInsideTheirPanels) {
    const DeckMap got = find_small_decks(decks({{50, 150}, {155, 255}}, {{50, 150}}), 900);
    ASSERT_EQ(got.letters(), QStringLiteral("ABC"));
    EXPECT_TRUE(got.get('A')->y > 50 && got.get('A')->y < 150);
    EXPECT_TRUE(got.get('C')->y > 155 && got.get('C')->y < 255);
    EXPECT_LT(got.get('A')->x, 800);
    EXPECT_GT(got.get('B')->x, 800);
}

TEST(SmallDecks, AColumnInDoubtGivesNothing) {
    // Three small decks in one column.
    velmora::test::LogCapture log;
    const DeckMap three = find_small_decks(decks({{30, 130}, {135, 235}, {240, 340}}, {{30, 130}}), 900);
    EXPECT_TRUE(log.contains(QStringLiteral("small decks: unsure in column 272 (3 found)")));
    EXPECT_EQ(three.letters(), QStringLiteral("B")) << "the right column keeps its deck, no twin placed left";
    // A deck-wide panel without a box just as high as the deck under it.
    const DeckMap alike = find_small_decks(decks({{30, 130, false}, {135, 235}}, {}), 900);
    EXPECT_EQ(alike.letters(), QString());
    const DeckMap differs = find_small_decks(decks({{30, 123, false}, {128, 228}}, {}), 900);
    EXPECT_EQ(differs.letters(), QStringLiteral("A")) << "heights 7 apart are no doubt";
}

TEST(SmallDecks, ADeckHiddenFromTheColumnScanIsFoundByItsTwin) {
    QImage img = decks({{50, 150}}, {{50, 150}});
    // The left column's borders are broken around its scan position (something drawn over them).
    const int x = int(1600 * 0.17);
    for (int y = 40; y < 160; ++y)
        for (int dx = -130; dx <= 130; ++dx)
            if (img.pixelColor(x + dx, y) == QColor(Qt::black))
                img.setPixelColor(x + dx, y, grey(19));
    velmora::test::LogCapture log;
    const DeckMap got = find_small_decks(img, 900);
    EXPECT_EQ(got.letters(), QStringLiteral("AB"));
    EXPECT_TRUE(log.contains(QStringLiteral("small decks: A found by its twin B at (")));
}

TEST(SmallDecks, PlayBoxNeedsOneColourAtTheLowerLeft) {
    QImage img = canvas(800, 200, grey(19));
    EXPECT_FALSE(play_box(img, 10, 20, 120, 700)) << "panel gray";
    QPainter p(&img);
    p.fillRect(QRect(QPoint(24, 70), QPoint(100, 115)), QColor(52, 52, 52));
    p.end();
    EXPECT_TRUE(play_box(img, 10, 20, 120, 700));
    EXPECT_TRUE(play_box(img, 10, 20, 120, 105)) << "nothing right of the box to sample";
    // The same colour across the whole panel is no button.
    QImage flat = canvas(800, 200, QColor(52, 52, 52));
    EXPECT_FALSE(play_box(flat, 10, 20, 120, 700));
    // Several colours, none with 60 %.
    QImage striped = canvas(800, 200, grey(19));
    for (int x = 0; x < 800; ++x)
        for (int y = 0; y < 200; ++y)
            striped.setPixelColor(x, y, (x / 2) % 2 ? QColor(200, 40, 40) : QColor(40, 200, 40));
    EXPECT_FALSE(play_box(striped, 10, 20, 120, 700));
}

TEST(SmallDecks, SideWalksToTheNearestVerticalBorder) {
    const QImage img = decks({{50, 150}}, {});
    EXPECT_EQ(side(img, 300, 51, 149, -1), 6) << "the middle of the black gap left of the panel";
    const QImage bare = canvas(600, 200, grey(19));
    EXPECT_EQ(side(bare, 300, 51, 149, -1), 2);
    EXPECT_EQ(side(bare, 300, 51, 149, 1), 597);
}

// The drawn window's small decks, at the reference scale, without any text reading.
TEST(SmallDecks, DrawnWindowsAtTheReferenceScale) {
    using velmora::fixture::Deck;
    struct C {
        std::array<Deck, 4> decks;
        QString letters;
    };
    const C cases[] = {
        {{Deck::Full, Deck::Full, Deck::Small, Deck::Small}, QStringLiteral("CD")},
        {{Deck::Small, Deck::Small, Deck::Small, Deck::Small}, QStringLiteral("ABCD")},
        {{Deck::Full, Deck::Full, Deck::None, Deck::None}, QString()},
        {{Deck::Small, Deck::Full, Deck::None, Deck::Small}, QStringLiteral("AD")},
    };
    for (const C &c : cases) {
        velmora::fixture::TraktorLayout layout;
        layout.decks = c.decks;
        const auto drawn = velmora::fixture::draw_traktor(layout);
        const DeckMap got = find_small_decks(drawn.image, drawn.image.height());
        EXPECT_EQ(got.letters(), c.letters);
        for (const auto &[letter, p] : got)
            EXPECT_TRUE(drawn.decks.at(letter).contains(p.x, p.y)) << letter;
    }
}

} // namespace

namespace {

// A deck is lettered A or B for want of a deck above it in its column: with other decks' SYNC or
// CUE labels higher up, it is a lower deck whose upper neighbours were missed, and that deck is
// left out, whether it was found alone or beside the other lower deck; the decks whose own
// evidence holds stand. Its own labels, the labels of the other decks found, and decks found
// where the upper decks stand leave it alone.
TEST(LowerDecks, ADeckUnderOtherDecksLabelsIsLeftOut) {
    const QImage blank = canvas(2000, 1000, grey(19));
    const Words own{word("SYNC", 1010, 398, 40, 12), word("CUE", 1000, 585, 30, 12)};
    const DeckMap lone_d{{'B', Point{1340, 425}}};
    // Four full decks: their SYNC labels, their transport rows, and their drop points.
    const Words upper_syncs{word("SYNC", 40, 98, 40, 12), word("SYNC", 1010, 98, 40, 12)};
    const Words upper_cues{word("CUE", 30, 285, 30, 12), word("CUE", 1000, 285, 30, 12)};
    const Words lower_syncs{word("SYNC", 40, 398, 40, 12), word("SYNC", 1010, 398, 40, 12)};
    const Words lower_cues{word("CUE", 30, 585, 30, 12), word("CUE", 1000, 585, 30, 12)};
    const Point at_a{370, 126}, at_b{1340, 126}, at_c{370, 426}, at_d{1340, 426};
    struct C {
        const char *name;
        Words words;
        DeckMap placed;
        const char *given;
    };
    const C cases[] = {
        {"the upper decks' transport rows above it",
         plus(own, {word("CUE", 30, 285, 30, 12), word("CUE", 1000, 285, 30, 12)}), lone_d, ""},
        {"an upper deck's SYNC in the other column", plus(own, {word("SYNC", 40, 98, 40, 12)}), lone_d, ""},
        {"only its own labels", own, lone_d, "B"},
        {"a lone top deck",
         {word("SYNC", 1010, 98, 40, 12), word("CUE", 1000, 285, 30, 12)},
         DeckMap{{'B', Point{1340, 125}}},
         "B"},
        {"two decks found", plus(own, {word("CUE", 30, 285, 30, 12)}),
         DeckMap{{'A', Point{360, 125}}, {'B', Point{1340, 425}}}, "AB"},
        {"no deck found", plus(own, {word("CUE", 30, 285, 30, 12)}), DeckMap{}, ""},
        // The upper decks' SYNC dimmed: the lower decks, lettered A and B, are C and D.
        {"two lower decks under the upper decks' transport rows", plus(plus(lower_syncs, lower_cues), upper_cues),
         DeckMap{{'A', at_c}, {'B', at_d}}, ""},
        {"two lower decks under one upper deck's transport row", plus(plus(lower_syncs, lower_cues), {upper_cues[1]}),
         DeckMap{{'A', at_c}, {'B', at_d}}, ""},
        {"four decks found", plus(plus(upper_syncs, upper_cues), plus(lower_syncs, lower_cues)),
         DeckMap{{'A', at_a}, {'B', at_b}, {'C', at_c}, {'D', at_d}}, "ABCD"},
        {"the upper decks, the lower decks' SYNC dimmed", plus(plus(upper_syncs, upper_cues), lower_cues),
         DeckMap{{'A', at_a}, {'B', at_b}}, "AB"},
        {"two decks side by side", plus(upper_syncs, upper_cues), DeckMap{{'A', at_a}, {'B', at_b}}, "AB"},
        {"deck A and deck D under the missed deck B",
         plus(plus({upper_syncs[0]}, upper_cues), {lower_syncs[1], lower_cues[1]}), DeckMap{{'A', at_a}, {'D', at_d}},
         "AD"},
    };
    for (const C &c : cases) {
        const FoundDecks found = letter_by_labels(blank, c.words, c.placed, {});
        EXPECT_EQ(found.decks.letters(), QString::fromLatin1(c.given)) << c.name;
        EXPECT_EQ(found.unsure.has_value(), found.decks.size() < c.placed.size()) << c.name;
        if (found.unsure && !c.placed.empty()) {
            EXPECT_TRUE(found.unsure->contains(QLatin1String("under other decks' labels")))
                << c.name << ": " << found.unsure->toStdString();
        }
    }
    // The lower left deck carries its letter A, read on its header: it stands beside the lower
    // deck lettered B for want of one above it, which is left out.
    QImage lettered = blank;
    QPainter(&lettered).fillRect(QRect(302, 332, 8, 12), grey(230));
    const FoundDecks found =
        letter_by_labels(lettered, plus(plus(plus(lower_syncs, lower_cues), upper_cues), {word("A", 300, 330, 12, 16)}),
                         DeckMap{{'A', at_c}, {'B', at_d}}, {});
    EXPECT_EQ(found.decks, (DeckMap{{'A', at_c}}));
    ASSERT_TRUE(found.unsure);
    EXPECT_TRUE(found.unsure->contains(QLatin1String("B at (1340, 426): lettered for want of a deck above it")))
        << found.unsure->toStdString();
}

} // namespace
