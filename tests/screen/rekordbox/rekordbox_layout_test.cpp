// Rekordbox's layout readers on word lists made for each rule: deck labels and the BEAT word
// standing in for a missed one, the EXPORT-mode players, the Tag List header and the main track
// list with its count, columns and selected row.
#include "screen/rekordbox/rekordbox_layout.h"
#include "screen/rekordbox/rekordbox_reader.h"
#include "../screen_helpers.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora::screen;
using velmora::test::canvas;
using velmora::test::grey;
using velmora::test::word;

namespace {

// A deck's point is worked out from its KEY label: KEY at (700, 120) gives (340, 129), 360 left
// and 9 down, and KEY at y 122 with SYNC at y 118 gives y 131, so KEY's height counts and not
// SYNC's. The default word is 40 wide, which sets the pairing cases: SYNC at 779 leaves a gap of
// 39 and pairs, 780 leaves 40 and does not, and 740 touches and does not.
TEST(RekordboxDecks, LabelsOfTheTopRow) {
    struct C {
        const char *name;
        Words words;
        int width;
        DeckMap want;
    };
    // Cases come in pairs on either side of a limit, so a changed comparison shows up in one named
    // case: 6 px against 7 px between the tops of KEY and SYNC, 15 px against 16 px between the
    // labels of one row. Many single-label cases also carry a "1" at x 30, because a lone label
    // needs its number to become a deck at all.
    const C cases[] = {
        {"both labels",
         {word("KEY", 700, 120), word("SYNC", 760, 121), word("KEY", 1900, 122), word("SYNC", 1962, 118)},
         2400,
         {{'A', {340, 129}}, {'B', {1540, 131}}}},
        {"one label and the other deck's BEAT",
         {word("KEY", 700, 120), word("SYNC", 760, 121), word("BEAT", 2003, 116)},
         2400,
         {{'A', {340, 129}}, {'B', {1540, 130}}}},
        {"letter case of KEY and SYNC does not matter",
         {word("Key", 700, 120), word("sync", 760, 121), word("1", 30, 118, 10, 14)},
         2400,
         {{'A', {340, 129}}}},
        {"Beat in small letters is no BEAT",
         {word("KEY", 700, 120), word("SYNC", 760, 121), word("Beat", 2003, 116), word("1", 30, 118, 10, 14)},
         2400,
         {{'A', {340, 129}}}},
        {"a BEAT on the same half is no candidate",
         {word("KEY", 700, 120), word("SYNC", 760, 121), word("BEAT", 900, 116), word("1", 30, 118, 10, 14)},
         2400,
         {{'A', {340, 129}}}},
        {"gap 39 pairs",
         {word("KEY", 700, 120), word("SYNC", 779, 120), word("1", 30, 118, 10, 14)},
         2400,
         {{'A', {340, 129}}}},
        {"gap 40 does not", {word("KEY", 700, 120), word("SYNC", 780, 120)}, 2400, {}},
        {"touching does not", {word("KEY", 700, 120), word("SYNC", 740, 120)}, 2400, {}},
        {"SYNC 6 px higher pairs",
         {word("KEY", 700, 120), word("SYNC", 760, 114), word("1", 30, 118, 10, 14)},
         2400,
         {{'A', {340, 129}}}},
        {"SYNC 7 px lower does not", {word("KEY", 700, 120), word("SYNC", 760, 127)}, 2400, {}},
        // A lone label is its number's deck wherever it stands in the picture (which may show
        // only a part of the window, the rest off the screen), and without its number none.
        {"a lone label right of the middle, numbered 2, is B",
         {word("KEY", 1200, 120), word("SYNC", 1260, 120), word("2", 500, 118, 10, 14)},
         2400,
         {{'B', {840, 129}}}},
        {"a lone label right of the middle, numbered 1 far left of it, is A",
         {word("KEY", 1900, 120), word("SYNC", 1960, 120), word("1", 30, 118, 10, 14)},
         2400,
         {{'A', {1540, 129}}}},
        {"a lone label just left of the middle, numbered 1, is A",
         {word("KEY", 1199, 120), word("SYNC", 1259, 120), word("1", 30, 118, 10, 14)},
         2400,
         {{'A', {839, 129}}}},
        {"a lone label without its number is no deck", {word("KEY", 1199, 120), word("SYNC", 1259, 120)}, 2400, {}},
        {"15 px apart: one row",
         {word("KEY", 700, 120), word("SYNC", 760, 120), word("KEY", 1900, 135), word("SYNC", 1960, 135)},
         2400,
         {{'A', {340, 129}}, {'B', {1540, 144}}}},
        // Decks in more than one row, or more than two in a row, are more than two decks: without
        // their numbers none of them can be told (the upper row may hold decks 3 and 4).
        {"16 px apart: two rows",
         {word("KEY", 700, 120), word("SYNC", 760, 120), word("KEY", 1900, 136), word("SYNC", 1960, 136)},
         2400,
         {}},
        {"three in a row",
         {word("KEY", 700, 120), word("SYNC", 760, 120), word("KEY", 1300, 120), word("SYNC", 1360, 120),
          word("KEY", 1900, 120), word("SYNC", 1960, 120)},
         2400,
         {}},
        {"an upper and a lower deck",
         {word("KEY", 700, 120), word("SYNC", 760, 120), word("KEY", 1900, 520), word("SYNC", 1960, 520)},
         2400,
         {}},
    };
    // The whole map is compared, so a deck too many fails as surely as a missing or misplaced one.
    // EXPECT lets the remaining cases run after a failure, and the case's name tells which rule
    // broke.
    for (const C &c : cases)
        EXPECT_EQ(find_rekordbox_decks(c.words, c.width), c.want) << c.name;
}

// The decks lettered by the numbers their boxes show, never by their places against them, in the
// one-line headers of Rekordbox 7 and the stacked ones of Rekordbox 6.
TEST(RekordboxDecks, LetteredByTheNumbersTheirBoxesShow) {
    // One-line headers at y: KEY, and SYNC right of it.
    auto header = [](int x, int y) { return Words{word("KEY", x, y), word("SYNC", x + 60, y + 1)}; };
    // A digit box is narrower and lower than the default word. The cases put it at x 30 or 1230,
    // left of the KEY it belongs to and 2 px above that label's top, so number and label count as
    // one row without sharing a y.
    auto number = [](const char *text, int x, int y) { return word(text, x, y, 10, 14); };
    // Stacked headers: KEY over SYNC, BEAT over SYNC 69 px right of it, MASTER under BEAT SYNC.
    auto stacked = [](int x, int y, bool key = true, int sync_dx = 0) {
        // The default sync_dx of 0 lines KEY and SYNC up at their left edges. With -4 they share a
        // centre instead: KEY is 22 wide with its middle at x + 11, SYNC is 30 wide from x - 4
        // with its middle also at x + 11. Both alignments have to pair.
        Words w{word("BEAT", x + 69, y, 29, 9), word("SYNC", x + 69, y + 13, 31, 9),
                word("MASTER", x + 69, y + 26, 46, 9)};
        // Without KEY only the BEAT SYNC and MASTER column is left, as when recognition misses the
        // label. The deck is still expected at the place its KEY would have given: 2200 - 360 =
        // 1840.
        if (key)
            w.insert(w.end(), {word("KEY", x, y, 22, 9), word("SYNC", x + sync_dx, y + 13, 30, 9)});
        return w;
    };
    // Joins the parts in the order given, so the numbers come after all the headers and not in
    // reading order. The finder has to match them to headers by position, not by their place in
    // the list.
    auto all = [](std::initializer_list<Words> parts) {
        Words out;
        for (const Words &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Four one-line headers in two rows, and the numbers read.
    auto four_decks = [&](const Words &numbers) {
        // The headers stand at y 120 and 520, so the deck points of the upper row have y 129 and
        // those of the lower row y 529. That y shows which row a case expects decks A and B to
        // come from.
        return all({header(700, 120), header(1900, 120), header(700, 520), header(1900, 520), numbers});
    };
    // Decks 1 and 2 are reported as 'A' and 'B'. This is the answer for plain headers at x 700 and
    // 1900, whether both numbers were read or just the left one.
    const DeckMap two{{'A', {340, 129}}, {'B', {1540, 129}}};
    struct C {
        const char *name;
        Words words;
        DeckMap want;
    };
    // A number settles its own deck, and place fills in only where it leaves no doubt. With two
    // decks and the left read as 2, the right one is B by its place; with 2 left and 1 right,
    // number and place contradict each other and the answer is empty. With four decks, 3, 4 and 2
    // read leave just deck 1 for the last header, while 3 and 2 leave two candidates, so only B is
    // reported. A digit after another word of the row, such as "Take 4", is ignored.
    const C cases[] = {
        {"numbered 1 and 2", all({header(700, 120), header(1900, 120), {number("1", 30, 118), number("2", 1230, 118)}}),
         two},
        {"the box's sides read with the numbers",
         all({header(700, 120), header(1900, 120), {number("[1", 30, 118), number("2]", 1230, 118)}}), two},
        {"the right deck's number not read", all({header(700, 120), header(1900, 120), {number("1", 30, 118)}}), two},
        {"numbers against the places",
         all({header(700, 120), header(1900, 120), {number("2", 30, 118), number("1", 1230, 118)}}),
         {}},
        {"the left deck is deck 3", all({header(700, 120), header(1900, 120), {number("3", 30, 118)}}), {}},
        {"a digit in a song's title is no deck number",
         all({header(700, 120), header(1900, 120), {word("Take", 30, 118), number("4", 90, 118)}}), two},
        {"four decks, 3 and 4 over 1 and 2",
         four_decks({number("3", 30, 118), number("4", 1230, 118), number("1", 30, 518), number("2", 1230, 518)}),
         {{'A', {340, 529}}, {'B', {1540, 529}}}},
        {"four decks, the lower ones' numbers not read",
         four_decks({number("1", 30, 118), number("2", 1230, 118)}),
         {{'A', {340, 129}}, {'B', {1540, 129}}}},
        {"four decks, deck 1's number not read: it is the deck left",
         four_decks({number("3", 30, 118), number("4", 1230, 118), number("2", 1230, 518)}),
         {{'A', {340, 529}}, {'B', {1540, 529}}}},
        {"four decks, two numbers not read: deck 2 still carries its own",
         four_decks({number("3", 30, 118), number("2", 1230, 518)}),
         {{'B', {1540, 529}}}},
        {"four decks, two read as deck 2: deck 1 still carries its own",
         four_decks({number("2", 30, 118), number("2", 1230, 118), number("1", 30, 518)}),
         {{'A', {340, 529}}}},
        {"two decks, the left one read as deck 2: the right one stands by its place",
         all({header(700, 120), header(1900, 120), {number("2", 30, 118)}}),
         {{'B', {1540, 129}}}},
        {"two decks showing one number",
         all({header(700, 120), header(1900, 120), {number("1", 30, 118), number("1", 1230, 118)}}),
         {}},
        {"three in a row, 3 1 2",
         all({header(500, 120),
              header(1300, 120),
              header(2100, 120),
              {number("3", 30, 118), number("1", 700, 118), number("2", 1500, 118)}}),
         {{'A', {940, 129}}, {'B', {1740, 129}}}},
        {"stacked headers",
         all({stacked(1000, 100), stacked(2200, 100), {number("\u201C1", 16, 98), number("2]", 1216, 98)}}),
         {{'A', {640, 109}}, {'B', {1840, 109}}}},
        {"stacked headers centred on each other, without numbers",
         all({stacked(1000, 100, true, -4), stacked(2200, 100, true, -4)}),
         {{'A', {640, 109}}, {'B', {1840, 109}}}},
        {"a BEAT over its SYNC stands in for deck B's KEY SYNC",
         all({stacked(1000, 100), stacked(2200, 100, false), {number("1", 16, 98), number("2", 1216, 98)}}),
         {{'A', {640, 109}}, {'B', {1840, 109}}}},
        {"SYNC three label heights under KEY",
         Words{word("KEY", 1000, 100, 22, 9), word("SYNC", 1000, 127, 30, 9), number("1", 16, 98)},
         {{'A', {640, 109}}}},
        {"SYNC further under KEY is none of its",
         Words{word("KEY", 1000, 100, 22, 9), word("SYNC", 1000, 128, 30, 9), number("1", 16, 98)},
         {}},

        {"a KEY close to its number box: the point between them",
         all({header(300, 120), {number("1", 30, 118)}}),
         {{'A', {169, 129}}}},
    };
    // In the last case KEY at x 300 is too close to the left edge for the usual step, as 300 - 360
    // would be -60. The point falls to 169 instead, about halfway between the number's right end
    // at 40 and KEY.
    for (const C &c : cases)
        EXPECT_EQ(find_rekordbox_decks(c.words, 2400), c.want) << c.name;
}

// Each deck on its own number: the decks left out are said so and the others stand; only decks that
// all carry their numbers are lettered by them (the part of the window read first is told so).
TEST(RekordboxDecks, WhyDecksAreLeftOut) {
    // Two labels in one row are the one layout here that can be lettered without numbers. It
    // therefore gives decks without by_numbers and without an unsure text, and serves as the base
    // for the numbered and the four-deck lists below.
    const Words one_line{word("KEY", 700, 120), word("SYNC", 760, 121), word("KEY", 1900, 120),
                         word("SYNC", 1960, 121)};
    Words numbered = one_line;
    numbered.insert(numbered.end(), {word("1", 30, 118, 10, 14), word("2", 1230, 118, 10, 14)});
    EXPECT_TRUE(read_rekordbox_decks(numbered, 2400).by_numbers);
    EXPECT_FALSE(read_rekordbox_decks(one_line, 2400).by_numbers) << "lettered by their places";
    EXPECT_FALSE(read_rekordbox_decks(one_line, 2400).unsure);

    Words four = one_line;
    // Repeats the row 400 px lower, keeping text and place; the sizes are the default ones in both
    // rows. Four decks without numbers could be any of 1 to 4, so the result is empty although
    // each label pair was found.
    for (const WordBox &w : one_line)
        four.push_back(word(qPrintable(w.text), w.x, w.y + 400));
    const RekordboxDecks unread = read_rekordbox_decks(four, 2400);
    EXPECT_TRUE(unread.decks.empty());
    // The places in the message are the corners of the KEY labels, such as (700, 120), and not the
    // deck points, such as (340, 129). They are listed row by row from the top, left to right.
    EXPECT_EQ(unread.unsure, QStringLiteral("4 decks shown, those at (700, 120), (1900, 120), (700, 520), (1900, 520) "
                                            "without a deck number read"));
    // Both lower decks now claim number 1, the upper left one shows 2, and the upper right one
    // shows nothing. The two alike cancel each other, and deck 2 stands on its own number.
    four.insert(four.end(), {word("1", 30, 518, 10, 14), word("1", 1230, 518, 10, 14), word("2", 30, 118, 10, 14)});
    const RekordboxDecks alike = read_rekordbox_decks(four, 2400);
    // B is reported at the left place, x 340, because its number decides and not its side. The
    // text names both reasons in turn: first the decks that read alike, then the one without a
    // number.
    EXPECT_EQ(alike.decks, (DeckMap{{'B', {340, 129}}}));
    EXPECT_EQ(alike.unsure, QStringLiteral("the decks read (700, 520) as deck 1, (1900, 520) as deck 1 read alike; 4 "
                                           "decks shown, those at (1900, 120) without a deck number read"));
    // The picture is blank and no function for reading again is passed, so the reader has just
    // these words to go by. It must hand on the layout's decks and its explanation unchanged.
    const FoundDecks found = RekordboxReader().read_decks(canvas(2400, 900, grey(20)), four, {}, {}, {});
    EXPECT_EQ(found.decks, alike.decks);
    EXPECT_EQ(found.unsure, alike.unsure) << "the reader says why it left decks out";
}

// The box drawn round a deck number is painted over, and only a box: what comes first from the
// left and encloses something. Recognition reads its sides as marks or letters.
TEST(RekordboxDecks, TheNumbersBoxIsPaintedOver) {
    // Draws a small piece of a deck header on grey 15. With a pen one pixel wide, drawRect(2, 2,
    // 16, 18) puts the box's sides at x 2 and 18 and its top and bottom at y 2 and 20. The
    // number's stroke lies inside at x 9 and 10, and the title starts right of the box at x 26.
    auto header = [](bool box, int box_grey, bool title) {
        QImage img = canvas(60, 24, grey(15));
        QPainter p(&img);
        if (box) {
            p.setPen(grey(box_grey));
            p.drawRect(2, 2, 16, 18);
        }
        p.fillRect(9, 6, 2, 11, grey(230)); // the number's stroke
        if (title)
            p.fillRect(26, 8, 20, 7, grey(200));
        return img;
    };
    // The limit of 40 lies between the background's 15 and the dimmest thing drawn, the box of
    // grey 120. Whatever is painted over must therefore come out close to the background, not
    // merely dimmer.
    auto inked = [](const QImage &img, int x, int y) { return qGray(img.pixel(x, y)) > 40; };
    // One box is darker than the number's stroke of 230 and one is brighter, so the box must be
    // told by its shape and place and not by being the brightest or the dimmest ink.
    for (const int box_grey : {120, 235}) {
        const QImage out = rekordbox_without_number_box(header(true, box_grey, true));
        EXPECT_FALSE(inked(out, 2, 10) || inked(out, 18, 10) || inked(out, 10, 2) || inked(out, 10, 20))
            << "a box of grey " << box_grey << " is painted over";
        EXPECT_TRUE(inked(out, 9, 10) && inked(out, 30, 10)) << "the number and the title stay";
    }
    // Here the number's stroke is what comes first from the left, but it encloses nothing. The
    // image must come back equal pixel for pixel, or a bare digit would be wiped out as if it were
    // a box.
    const QImage plain = header(false, 0, true);
    EXPECT_EQ(rekordbox_without_number_box(plain), plain) << "no box, nothing painted";
    // A picture too small to hold a box must come back at its own size. Only the size is compared,
    // since a QImage made from a size has uninitialised pixels.
    EXPECT_TRUE(rekordbox_without_number_box(QImage(2, 2, QImage::Format_RGB32)).size() == QSize(2, 2));
}

// The first player's point depends on the window's width alone: 0.45 x 2400 = 1080, at a fixed y
// of 97. A second player needs two MEMORY or two MASTER words more than 150 px apart. MEMORY
// counts only left of 0.6 of the width, here 1440, and above the browser; a MASTER at x 1700 still
// counts.
TEST(RekordboxDecks, ExportModePlayers) {
    const WordBox export_word = word("EXPORT", 30, 12);
    struct C {
        const char *name;
        Words words;
        DeckMap want;
    };
    // The browser's top is taken from words such as Collection, Preview or Artwork, in exactly
    // that letter case. With EXPORT at y 12, a browser word at y 102 is 90 px below and leaves
    // room for a player, while one at 101 leaves 89 and gives none. EXPORT itself matches in any
    // letter case, but only near the top left corner: x 200 or y 150 is already too far.
    const C cases[] = {
        {"one player", {export_word, word("Collection", 60, 700)}, {{'A', {1080, 97}}}},
        {"two MEMORY rows make a second player",
         {export_word, word("Collection", 60, 700), word("MEMORY", 300, 150), word("MEMORY", 300, 560)},
         {{'A', {1080, 97}}, {'B', {1080, 625}}}},
        {"two MASTER buttons make a second player",
         {export_word, word("Collection", 60, 700), word("MASTER", 1700, 140), word("MASTER", 1700, 520)},
         {{'A', {1080, 97}}, {'B', {1080, 480}}}},
        {"MEMORY rows exactly 150 apart do not",
         {export_word, word("MEMORY", 300, 150), word("MEMORY", 300, 300)},
         {{'A', {1080, 97}}}},
        {"a MEMORY at 0.6 of the width is left out",
         {export_word, word("MEMORY", 1440, 150), word("MEMORY", 300, 560)},
         {{'A', {1080, 97}}}},
        {"a MEMORY at the browser's edge is left out",
         {export_word, word("Collection", 60, 700), word("MEMORY", 300, 150), word("MEMORY", 300, 700)},
         {{'A', {1080, 97}}}},
        {"full browser", {export_word, word("Collection", 60, 60)}, {}},
        {"browser 90 px below leaves room", {export_word, word("Preview", 60, 102)}, {{'A', {1080, 97}}}},
        {"browser 89 px below does not", {export_word, word("Artwork", 60, 101)}, {}},
        {"collection in small letters marks no browser",
         {export_word, word("collection", 60, 60)},
         {{'A', {1080, 97}}}},
        {"Export in any case", {word("export", 30, 12)}, {{'A', {1080, 97}}}},
        {"EXPORT at x 200 is not the mode word", {word("EXPORT", 200, 12)}, {}},
        {"EXPORT at y 150 is not the mode word", {word("EXPORT", 30, 150)}, {}},
        {"no EXPORT word", {word("MEMORY", 300, 150), word("MEMORY", 300, 560)}, {}},
    };
    for (const C &c : cases) {
        EXPECT_EQ(find_rekordbox_export_players(c.words, 2400), c.want) << c.name;
        // The general finder must give the same answer for these words, as it turns to the players
        // once no KEY and SYNC pair is found. A false pair found here would hide the players.
        EXPECT_EQ(find_rekordbox_decks(c.words, 2400), c.want) << c.name << ": no deck label, so the players answer";
    }
    // A narrower window moves the point sideways only: 0.45 x 1920 = 864, while y stays 97.
    EXPECT_EQ(find_rekordbox_export_players({export_word}, 1920), (DeckMap{{'A', {864, 97}}}));
}

TEST(RekordboxTagList, HeaderAndColumns) {
    // Tag ends at x 70, so List at 76 leaves a gap of 6. Gaps from 0 to 19 make a header and 20
    // does not; unlike KEY and SYNC, the two words may touch.
    const WordBox tag = word("Tag", 40, 300, 30), list = word("List", 76, 301, 30);
    struct C {
        const char *name;
        Words words;
        std::optional<Point> want;
    };
    // The point lies 480 right of Tag, 40 + 480 = 520. Its y is 30 under the column headers if any
    // were read, 326 + 30 = 356, and otherwise 55 under Tag, 300 + 55 = 355. A column word counts
    // from 9 to less than 60 px below Tag and right of Tag's x. The case with a header at 309
    // tells the two ways apart, as it gives 339.
    const C cases[] = {
        {"header and columns", {tag, list, word("Preview", 120, 326), word("Track", 400, 327)}, Point{520, 356}},
        {"no column read", {tag, list}, Point{520, 355}},
        {"any letter case", {word("TAG", 40, 300, 30), word("list", 76, 301, 30)}, Point{520, 355}},
        {"a lone TAG button", {word("TAG", 40, 300, 30)}, std::nullopt},
        {"touching list", {tag, word("List", 70, 300)}, Point{520, 355}},
        {"gap 19", {tag, word("List", 89, 300)}, Point{520, 355}},
        {"gap 20", {tag, word("List", 90, 300)}, std::nullopt},
        {"list left of tag", {tag, word("List", 0, 300)}, std::nullopt},
        {"list 7 px lower", {tag, word("List", 76, 307)}, std::nullopt},
        {"column 8 px below does not count", {tag, list, word("Preview", 120, 308)}, Point{520, 355}},
        {"column 9 px below counts", {tag, list, word("Preview", 120, 309)}, Point{520, 339}},
        {"column 60 px below does not count", {tag, list, word("BPM", 120, 360)}, Point{520, 355}},
        {"column in capitals does not count", {tag, list, word("PREVIEW", 120, 326)}, Point{520, 355}},
        {"Title is no column header", {tag, list, word("Title", 120, 326)}, Point{520, 355}},
        {"column at the tag's own x does not count", {tag, list, word("Genre", 40, 326)}, Point{520, 355}},
        {"the upper of two panels", {word("Tag", 40, 600, 30), word("List", 76, 600, 30), tag, list}, Point{520, 355}},
    };
    for (const C &c : cases)
        EXPECT_EQ(find_rekordbox_taglist(c.words), c.want) << c.name;
}

TEST(RekordboxTrackList, CountColumnsAndRow) {
    // The count is read as two words, "(12" and "Tracks)". The first ends at x 330 and the second
    // starts at 334; a gap of 20, an overlap or a step of 7 px up breaks the pair.
    const WordBox count = word("(12", 300, 500, 30), tracks = word("Tracks)", 334, 501);
    struct C {
        const char *name;
        Words words;
        std::optional<BrowserInfo> want;
    };
    // The row's point lies 30 right of the Time header and 24 under the column headers: 900 + 30 =
    // 930 and 530 + 24 = 554. Column headers are looked for more than 8 and less than 50 px under
    // the count row. If they are found without a Time on their line, no_time is set and there is
    // no row; if none are found, no_time stays false. A count of 0 is a reading, while an empty
    // count means that none was read.
    const C cases[] = {
        {"count, columns and Time",
         {count, tracks, word("Preview", 200, 530), word("Time", 900, 532)},
         BrowserInfo{Point{930, 554}, 12, false, {}}},
        {"no column header", {count, tracks}, BrowserInfo{std::nullopt, 12, false, {}}},
        {"Time 9 px off",
         {count, tracks, word("Preview", 200, 530), word("Time", 900, 539)},
         BrowserInfo{std::nullopt, 12, true, {}}},
        {"a misread Time",
         {count, tracks, word("Artist", 200, 530), word("Tirne", 900, 532)},
         BrowserInfo{Point{930, 554}, 12, false, {}}},
        {"1 and a capital O read 10", {word("(1O", 300, 500, 30), tracks}, BrowserInfo{std::nullopt, 10, false, {}}},
        {"a small o reads 0", {word("(o", 300, 500, 30), tracks}, BrowserInfo{std::nullopt, 0, false, {}}},
        {"with the closing bracket it is no count", {word("(12)", 300, 500, 30), tracks}, std::nullopt},
        {"Tracks) 20 px after", {count, word("Tracks)", 350, 500)}, std::nullopt},
        {"Tracks) 7 px higher", {count, word("Tracks)", 334, 493)}, std::nullopt},
        {"Tracks) overlapping", {count, word("Tracks)", 320, 500)}, std::nullopt},
        {"the lower of two count rows",
         {word("(3", 300, 180, 30), word("Tracks)", 334, 180), count, tracks, word("Preview", 200, 530),
          word("Time", 900, 532)},
         BrowserInfo{Point{930, 554}, 12, false, {}}},
        {"a column 8 px under the count row is not taken",
         {count, tracks, word("Preview", 200, 508)},
         BrowserInfo{std::nullopt, 12, false, {}}},
        {"a column 50 px under is not taken",
         {count, tracks, word("Preview", 200, 550)},
         BrowserInfo{std::nullopt, 12, false, {}}},
        {"the search box stands in for the count",
         {word("Search", 400, 300, 50), word("within", 460, 301), word("Track", 200, 330), word("Time", 700, 331)},
         BrowserInfo{Point{730, 354}, std::nullopt, false, {}}},
        {"nothing of the list", {word("Preview", 200, 530), word("Time", 900, 532)}, std::nullopt},
    };
    for (const C &c : cases) {
        const std::optional<BrowserInfo> got = find_rekordbox_browser(c.words);
        // ASSERT ends the test here, because the lines below reach into both optionals, which is
        // undefined for an empty one. Where both are rightly empty there is nothing more to
        // compare.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got)
            continue;
        EXPECT_EQ(got->row, c.want->row) << c.name;
        EXPECT_EQ(got->count, c.want->count) << c.name;
        EXPECT_EQ(got->no_time, c.want->no_time) << c.name;
    }
}

TEST(RekordboxTrackList, SelectedRowIsTheFocusedBlue) {
    struct C {
        const char *name;
        QColor fill;
        Point row;
        bool want;
    };
    // The blue without the focus must not pass, so the test is for one colour and not for any row
    // that stands out from the background. Close to an edge only the samples inside the picture
    // are counted, and a point with no sample inside is not selected.
    const C cases[] = {
        {"selected with the focus", QColor(53, 113, 227), {300, 100}, true},
        {"selected without the focus", QColor(49, 75, 103), {300, 100}, false},
        {"a plain row", QColor(20, 20, 22), {300, 100}, false},
        {"near the left edge the samples inside decide", QColor(53, 113, 227), {20, 100}, true},
        {"far outside the picture", QColor(53, 113, 227), {5000, 100}, false},
    };
    for (const C &c : cases) {
        QImage img = canvas(600, 200, QColor(20, 20, 22));
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the picture is read.
        QPainter(&img).fillRect(QRect(0, 90, 600, 20), c.fill);
        EXPECT_EQ(rekordbox_row_selected(img, c.row), c.want) << c.name;
    }
    // Exactly half of the samples inside the picture blue: selected. At x 576 of a picture 600
    // wide 14 columns of samples fall inside (42 samples); the middle row and 7 samples of the
    // upper one are blue.
    QImage half = canvas(600, 200, QColor(20, 20, 22));
    // This fills the middle row, 14 blue samples. The next line fills the upper row up to x 555,
    // which adds 7 and makes 21 of 42.
    QPainter(&half).fillRect(QRect(0, 99, 600, 1), QColor(53, 113, 227));
    QPainter(&half).fillRect(QRect(0, 96, 556, 1), QColor(53, 113, 227));
    EXPECT_TRUE(rekordbox_row_selected(half, {576, 99}));
    // The strip takes away a single blue sample of the upper row, leaving 20 of 42, just under
    // half.
    QPainter(&half).fillRect(QRect(550, 96, 10, 1), QColor(20, 20, 22));
    EXPECT_FALSE(rekordbox_row_selected(half, {576, 99})) << "one sample fewer";
}

// The count of the main list read again on its own where the look's words left it unsure: not read,
// read with a gap where digits were lost, or read as one, the count the tag-list script acts on.
TEST(RekordboxTrackList, AnUnsureCountIsReadAgainAlone) {
    const QImage img = canvas(1600, 900, QColor(20, 20, 22));
    // Everything but the count word, which each case puts in front. Tracks) starts at x 334, so
    // the count's right end tells whether digits may be missing: "(1" at 320 ends at 330 and
    // leaves 4 px, while "(1" at 312 ends at 322 and leaves 12.
    const Words list{word("Tracks)", 334, 501), word("Preview", 200, 530), word("Time", 900, 532)};
    struct C {
        const char *name;
        Words count; // the count word as the look read it
        Words again; // what the part reads alone, in its own pixels
        std::optional<int> want;
        int reads;
    };
    // A count of 25 close to Tracks) costs no further reading. A 1 is read again even when it
    // stands close, and the second reading replaces the first only if it holds a count: "(16"
    // turns 1 into 16, whereas "Tracks" without its bracket leaves the 1 in place.
    const C cases[] = {
        {"a count read whole is sure", {word("(25", 300, 500, 30)}, {}, 25, 0},
        {"no count word", {}, {word("(1", 58, 6, 10), word("Tracks)", 72, 6)}, 1, 1},
        {"a one is read again", {word("(1", 320, 500, 10)}, {word("(1", 38, 6, 10), word("Tracks)", 52, 6)}, 1, 1},
        {"a gap where digits were lost",
         {word("(1", 312, 500, 10)},
         {word("(16", 32, 6, 16), word("Tracks)", 52, 6)},
         16,
         1},
        {"a reading without a count changes nothing", {word("(1", 320, 500, 10)}, {word("Tracks", 52, 6)}, 1, 1},
    };
    for (const C &c : cases) {
        int reads = 0;
        // Stands in for text recognition: it ignores the picture it is given, counts the call and
        // returns the case's words, whose places are relative to the cut-out part and not to the
        // window.
        const ReadMore more = [&](const QImage &) {
            ++reads;
            return c.again;
        };
        Words words = c.count;
        words.insert(words.end(), list.begin(), list.end());
        const auto info = RekordboxReader().find_browser(img, words, more);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->count, c.want) << c.name;
        // The row comes from the column headers of the first look, so reading the count again must
        // not move it, although the second reading has its own coordinates.
        EXPECT_EQ(info->row, (Point{930, 554})) << c.name;
        EXPECT_EQ(reads, c.reads) << c.name;
    }
}

// What a look reads again of a Rekordbox window takes one recognition pass for all its parts, not
// one per part: the rows of the deck headers none of which was read (each row at its size, then
// at twice and three times it in one more pass), and the list's unsure counts with its column
// headers read without Time. Four KEY labels without their SYNC in two rows took six passes, two
// unsure counts and the header row three.
TEST(RekordboxRereading, OnePassForAllThePartsReadAgain) {
    struct C {
        const char *name;
        Words words;
        bool decks; // the decks looked for, else the list
        int passes;
    };
    // One row of headers and two rows both cost 2 passes, so the number does not grow with the
    // parts to be read. For the list, two counts that read 1 and a header line without Time share
    // a single pass.
    const C cases[] = {
        {"two rows of headers without SYNC",
         {word("KEY", 700, 120), word("KEY", 1900, 120), word("KEY", 700, 520), word("KEY", 1900, 520)},
         true,
         2},
        {"one row", {word("KEY", 700, 120), word("KEY", 1900, 120)}, true, 2},
        {"two unsure counts and the column headers without Time",
         {word("(1", 320, 300, 10), word("Tracks)", 334, 301), word("(1", 320, 500, 10), word("Tracks)", 334, 501),
          word("Preview", 200, 530), word("Artist", 600, 530), word("BPM", 900, 531)},
         false,
         1},
    };
    const QImage img = canvas(2400, 900, grey(20));
    for (const C &c : cases) {
        int passes = 0;
        // Finding nothing makes the reader go through all its attempts, so the count is that of
        // the costliest look. Words returned here could end the search after the first pass.
        const ReadMore more = [&](const QImage &) {
            ++passes;
            return Words{};
        };
        // The decks and the list take the function for reading again in different places of their
        // argument lists. What they return is not looked at, as only the number of passes matters
        // here.
        if (c.decks)
            RekordboxReader().read_decks(img, c.words, {}, more, {});
        else
            RekordboxReader().find_browser(img, c.words, more);
        EXPECT_EQ(passes, c.passes) << c.name;
    }
}

} // namespace
