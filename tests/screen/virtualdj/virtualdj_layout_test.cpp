// VirtualDJ's layout readers: decks from the CUE labels (and SYNC labels their row confirms),
// the enlarged re-readings when a side is missing, the decks' tabs, and the open Automix list.
#include "screen/virtualdj/virtualdj_layout.h"
#include "../screen_helpers.h"
#include "qt_print.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora::screen;
using velmora::test::canvas;
using velmora::test::LogCapture;
using velmora::test::word;

namespace {

TEST(VirtualDjDecks, LabelsOfEachHalf) {
    struct C {
        const char *name;
        Words words;
        int width, height;
        DeckMap want;
    };
    const C cases[] = {
        {"a CUE", {word("CUE", 539, 529, 24)}, 1920, 1020, {{'A', {621, 419}}}},
        {"cue in small letters", {word("cue", 539, 529, 24)}, 1920, 1020, {{'A', {621, 419}}}},
        {"a CUE in the top 12 %", {word("CUE", 539, 120, 24)}, 1920, 1020, {}},
        {"a CUE 4 px wide", {word("CUE", 539, 529, 4)}, 1920, 1020, {}},
        {"a SYNC confirmed by OUT, halves to even",
         {word("SYNC", 700, 600, 50), word("OUT", 560, 603, 30)},
         800,
         500,
         {{'B', {612, 418}}}},
        {"OUT 6 px off", {word("SYNC", 700, 600, 50), word("OUT", 560, 606, 30)}, 800, 500, {}},
        {"partner on the other half", {word("SYNC", 700, 600, 50), word("OUT", 100, 600, 30)}, 800, 500, {}},
        {"only another SYNC beside it", {word("SYNC", 700, 600, 50), word("SYNC", 500, 600, 50)}, 800, 500, {}},
        {"the upper CUE of a side",
         {word("CUE", 539, 760, 24), word("CUE", 539, 529, 24)},
         1920,
         1020,
         {{'A', {621, 419}}}},
        {"a CUE and a SYNC on one row: the smaller x wins",
         {word("CUE", 200, 529, 24), word("SYNC", 300, 529, 40)},
         1920,
         1020,
         {{'A', {229, 384}}}},
        {"a centre on the middle is B", {word("CUE", 948, 529, 24)}, 1920, 1020, {{'B', {1030, 419}}}},
    };
    for (const C &c : cases)
        EXPECT_EQ(find_vdj_decks(c.words, c.width, c.height), c.want) << c.name;
}

// The re-readings read only where they can add a deck: below the top 12 % and on the halves
// still missing, a tenth of the width past the middle.
TEST(VirtualDjDecks, ReReadingsReadOnlyWhereADeckIsMissing) {
    struct C {
        const char *name;
        DeckMap found;
        int width, height;
        QRect want;
    };
    const C cases[] = {
        {"none found: the whole width", {}, 1920, 1020, QRect(0, 114, 1920, 549)},
        {"A found: B's half and past the middle", {{'A', {600, 400}}}, 1920, 1020, QRect(768, 114, 1152, 549)},
        {"B found: A's half", {{'B', {1500, 400}}}, 1920, 1020, QRect(0, 114, 1152, 549)},
        {"a low picture starts at the top", {}, 100, 50, QRect(0, 0, 100, 32)},
    };
    for (const C &c : cases)
        EXPECT_EQ(reread_part(c.found, c.width, c.height), c.want) << c.name;
}

TEST(VirtualDjDecks, EnlargedReadingsFillAMissingSide) {
    const QImage img = canvas(1920, 1020, QColor(20, 20, 20));
    const Words only_a{word("CUE", 539, 529, 24)};
    // What a reading of the whole upper part, twice enlarged, gives: deck B's CUE at (1500, 529),
    // 24 wide, at double size (and A's, where that reading covers it).
    const Words both_big{word("CUE", 1100, 1060, 48), word("CUE", 3000, 1056, 48)};
    const QRect a_found(768, 114, 1152, 549), none_found(0, 114, 1920, 549);
    struct C {
        const char *name;
        Words first;
        std::vector<Words> readings; // what each enlarged reading of the whole upper part gives
        QRect part;                  // what is read again
        int reads;
        DeckMap want;
        int lines;
    };
    const C cases[] = {
        {"both seen: no re-reading",
         {word("CUE", 539, 529, 24), word("CUE", 1500, 529, 24)},
         {},
         {},
         0,
         {{'A', {621, 419}}, {'B', {1582, 419}}},
         0},
        {"B from the twice-enlarged reading, A kept",
         only_a,
         {both_big},
         a_found,
         1,
         {{'A', {621, 419}}, {'B', {1582, 418}}},
         1},
        {"nothing anywhere", {}, {{}, {}}, none_found, 2, {}, 2},
        {"B only at three times",
         only_a,
         {{}, {word("CUE", 4500, 1587, 72)}},
         a_found,
         2,
         {{'A', {621, 419}}, {'B', {1582, 419}}},
         2},
    };
    for (const C &c : cases) {
        int reads = 0;
        std::vector<QSize> sizes;
        // The part read again gives the words of the whole upper part that lie in it, from its
        // own corner.
        const ReadMore more = [&](const QImage &big) {
            sizes.push_back(big.size());
            const int k = int(sizes.size()) + 1;
            Words out;
            if (reads < int(c.readings.size()))
                for (WordBox w : c.readings[std::size_t(reads++)]) {
                    w.x -= k * c.part.left(), w.y -= k * c.part.top();
                    if (QRect(QPoint(0, 0), big.size()).contains(QPoint(w.x, w.y)))
                        out.push_back(w);
                }
            return out;
        };
        LogCapture log("velmora");
        EXPECT_EQ(vdj_decks(img, c.first, more).decks, c.want) << c.name;
        EXPECT_EQ(int(sizes.size()), c.reads) << c.name;
        if (!sizes.empty()) {
            EXPECT_EQ(sizes[0], c.part.size() * 2) << "twice the part, " << c.name;
        }
        if (sizes.size() > 1) {
            EXPECT_EQ(sizes[1], c.part.size() * 3) << "three times, " << c.name;
        }
        EXPECT_EQ(int(log.lines().size()), c.lines) << c.name;
    }
    LogCapture log("velmora");
    int n = 0;
    vdj_decks(img, {}, [&](const QImage &) { return ++n == 1 ? both_big : Words{}; });
    EXPECT_TRUE(log.contains(QStringLiteral("virtualdj: 2x look found ['A', 'B'] (had [])")));
}

// Without deck tabs a window's halves letter its decks only while no half shows two: four decks
// side by side (3 1 2 4), or a small deck's CUE under a big one, are decks whose letters the
// window does not show, and none is given. A deck's CUE and SYNC measure one deck.
TEST(VirtualDjDecks, HalvesLetterNoMoreThanOneDeckEach) {
    const QImage img = canvas(1920, 1020, QColor(20, 20, 20));
    struct C {
        const char *name;
        Words words;
        DeckMap want;
        bool unsure;
    };
    const C cases[] = {
        {"a deck on each half, one by its CUE and SYNC",
         {word("CUE", 300, 529, 24), word("SYNC", 430, 529, 31), word("CUE", 1300, 529, 24)},
         {{'A', {375, 416}}, {'B', {1382, 419}}},
         false},
        {"four side by side",
         {word("CUE", 100, 529, 24), word("CUE", 560, 529, 24), word("CUE", 1100, 529, 24), word("CUE", 1560, 529, 24)},
         {},
         true},
        {"a small deck's CUE under the big one",
         {word("CUE", 300, 529, 24), word("CUE", 300, 840, 20), word("CUE", 1300, 529, 24)},
         {},
         true},
    };
    for (const C &c : cases) {
        const FoundDecks found = vdj_decks(img, c.words, {});
        EXPECT_EQ(found.decks, c.want) << c.name;
        EXPECT_EQ(found.unsure.has_value(), c.unsure) << c.name;
    }
}

// Pictures of tabs and of what is no tab: fills with marks on them, each mark a block of ink.
struct Fill {
    QRect box;
    QColor colour;
    QColor outline = QColor(); // a pixel wide round the box, where given
    int radius = 0;            // its corners' (smoothed), where rounded
};
QImage picture_of(QSize size, QColor ground, const std::vector<Fill> &fills, const std::vector<QRect> &ink) {
    QImage img = canvas(size.width(), size.height(), ground);
    QPainter p(&img);
    for (const Fill &f : fills) {
        p.setRenderHint(QPainter::Antialiasing, f.radius > 0);
        p.setPen(Qt::NoPen);
        p.setBrush(f.outline.isValid() ? f.outline : f.colour);
        p.drawRoundedRect(f.box, f.radius, f.radius);
        if (f.outline.isValid()) {
            p.setBrush(f.colour);
            p.drawRoundedRect(f.box.adjusted(1, 1, -1, -1), std::max(0, f.radius - 1), std::max(0, f.radius - 1));
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const QRect &r : ink)
        p.fillRect(r, QColor(235, 235, 235));
    return img;
}

// A deck is a panel, not a spot: the anchors whose points lie on one deck's panel (its jog, its
// title row, a point a label beside it measures) are that deck, never a second deck on its half;
// decks on panels of their own, stacked on a half, are four decks and give none. Read as spots,
// the PRO layout's jog and title row on deck B refused both decks.
TEST(VirtualDjDecks, ADeckIsAPanelNotASpot) {
    const QSize size(1920, 1020);
    const QColor ground(16, 16, 18), panel(28, 28, 32), mixer(24, 24, 28);
    const QRect left(6, 36, 800, 500), right(1114, 36, 800, 500);
    struct C {
        const char *name;
        std::vector<Fill> fills;
        Words words;
        std::vector<QRect> want; // the panel each deck's point lies on, A then B; none: no deck
    };
    const C cases[] = {
        {"a CUE low on deck B and one whose point lies in its title row",
         {{left, panel}, {{810, 36, 300, 500}, mixer}, {right, panel}},
         {word("CUE", 150, 480, 24), word("CUE", 1250, 480, 24), word("CUE", 1600, 300, 24)},
         {left, right}},
        {"a label in the mixer measuring a point on deck B",
         {{left, panel}, {{810, 36, 300, 500}, mixer}, {right, panel}},
         {word("CUE", 150, 480, 24), word("CUE", 1250, 480, 24), word("CUE", 1060, 300, 24)},
         {left, right}},
        {"a small deck on a panel of its own under the big one",
         {{{6, 36, 800, 330}, panel}, {{6, 372, 800, 160}, panel}, {right, panel}},
         {word("CUE", 150, 340, 24), word("CUE", 150, 510, 20), word("CUE", 1250, 480, 24)},
         {}},
    };
    for (const C &c : cases) {
        const QImage img = picture_of(size, ground, c.fills, {});
        const FoundDecks found = vdj_decks(img, c.words, {});
        std::vector<QRect> got;
        for (const char letter : {'A', 'B'})
            if (const std::optional<Point> p = found.decks.get(letter)) {
                const auto on =
                    std::find_if(c.want.begin(), c.want.end(), [&](const QRect &r) { return r.contains(p->x, p->y); });
                got.push_back(on == c.want.end() ? QRect() : *on);
            }
        EXPECT_EQ(got, c.want) << c.name << ": " << found.unsure.value_or(QString()).toStdString();
        EXPECT_EQ(found.unsure.has_value(), c.want.empty()) << c.name;
    }
}

// A window whose deck tabs show but none of whose letters was read letters no deck by its half:
// the PRO layout's two decks, each with its tab at the window's outer edge, and its four-deck
// default with the small decks' tabs under the big ones' (the small decks show no CUE), read by
// halves, put deck A's song on the big deck C. A strip at the edge level with no deck (in the
// browser's rows) is no deck's tab, and the decks keep their halves.
TEST(VirtualDjDecks, UnreadTabsLetterNoDeckByItsHalf) {
    const QSize size(1920, 1020);
    const QColor ground(16, 16, 18), panel(28, 28, 32), teal(12, 86, 95), near_black(21, 21, 23);
    const QRect left(40, 36, 760, 500), right(1120, 36, 760, 500);
    const QRect big_left(40, 36, 760, 330), big_right(1120, 36, 760, 330);
    const Words two_cues{word("CUE", 150, 480, 24), word("CUE", 1250, 480, 24)};
    const Words big_cues{word("CUE", 150, 340, 24), word("CUE", 1250, 340, 24)};
    struct C {
        const char *name;
        std::vector<Fill> fills;
        Words words;
        bool lettered; // by their halves: A left, B right
    };
    const C cases[] = {
        {"two decks, each with its tab by its top",
         {{left, panel}, {right, panel}, {{10, 40, 24, 89}, teal}, {{1886, 40, 24, 89}, near_black}},
         two_cues,
         false},
        {"four decks, the small ones' tabs under the big ones'",
         {{big_left, panel},
          {{40, 372, 760, 100}, panel},
          {big_right, panel},
          {{1120, 372, 760, 100}, panel},
          {{10, 40, 24, 89}, teal},
          {{10, 375, 25, 67}, near_black},
          {{1886, 40, 24, 89}, near_black},
          {{1885, 375, 25, 67}, near_black}},
         big_cues,
         false},
        {"a strip at the edge in the browser's rows",
         {{left, panel}, {right, panel}, {{10, 700, 24, 89}, teal}, {{10, 820, 24, 89}, teal}},
         two_cues,
         true},
    };
    for (const C &c : cases) {
        const QImage img = picture_of(size, ground, c.fills, {});
        const FoundDecks found = vdj_decks(img, c.words, {});
        const std::string why = std::string(c.name) + ": " + found.decks.to_string().toStdString() + " " +
                                found.unsure.value_or(QString()).toStdString();
        EXPECT_EQ(found.decks.contains('A') && found.decks.contains('B'), c.lettered) << why;
        EXPECT_EQ(found.decks.empty(), !c.lettered) << why;
        EXPECT_EQ(found.unsure.has_value(), !c.lettered) << why;
    }
}

// A deck's tab holds its letter and nothing else, upright at the window's edge or across a deck's
// top, and stands apart from what is beside it by its fill alone. A bar holding a word or icons
// beside a lone character (a selected folder with its arrow, the top bar's box of icons, a title
// row with its key) was taken for a tab; Starter's short tabs, a tab a shade off its panel inside
// a faint outline, and a near-black one on a near-black ground were missed.
TEST(VirtualDjTabs, ATabHoldsItsLetterAlone) {
    const QSize size(1600, 900);
    const QColor ground(16, 16, 18), panel(28, 28, 32);
    struct C {
        const char *name;
        std::vector<Fill> fills;
        std::vector<QRect> ink;
        Words words;
        std::vector<QRect> want; // the tabs' fills
    };
    const C cases[] = {
        {"a selected folder with its arrow",
         {{{10, 500, 300, 30}, QColor(44, 62, 96)}},
         {{20, 508, 9, 12}, {40, 507, 110, 14}},
         {word("A", 20, 508, 9, 12), word("Playlists", 40, 507, 110, 14)},
         {}},
        {"the top bar's box of icons",
         {{{0, 0, 1600, 36}, QColor(26, 26, 28)}, {{690, 4, 200, 28}, QColor(38, 38, 42)}},
         {{700, 10, 14, 14}, {730, 11, 2, 16}, {760, 10, 14, 14}, {800, 9, 10, 16}},
         {word("|", 729, 11, 4, 16), word("?", 800, 9, 10, 16)},
         {}},
        {"a title row with its key",
         {{{40, 50, 800, 30}, QColor(42, 44, 50)}},
         {{50, 57, 240, 16}, {700, 57, 10, 16}, {740, 57, 60, 16}},
         {word("Take", 50, 57, 60, 16), word("A", 700, 57, 10, 16), word("120.0", 740, 57, 60, 16)},
         {}},
        {"Starter's short tab, in its deck's colour",
         {{{0, 40, 26, 72}, QColor(22, 116, 142)}, {{26, 40, 800, 400}, QColor(30, 31, 35)}},
         {{8, 68, 10, 15}},
         {word("A", 8, 68, 10, 15)},
         {{0, 40, 26, 72}}},
        {"a near-black tab on a near-black ground",
         {{{1574, 40, 26, 72}, QColor(18, 19, 21)}, {{770, 40, 804, 400}, QColor(30, 31, 35)}},
         {{1582, 68, 10, 15}},
         {word("B", 1582, 68, 10, 15)},
         {{1574, 40, 26, 72}}},
        {"a tab a shade off its panel inside a faint outline",
         {{{30, 40, 800, 400}, panel}, {{2, 40, 30, 111}, QColor(31, 31, 35), QColor(39, 39, 44)}},
         {{12, 88, 11, 16}},
         {word("A", 12, 88, 11, 16)},
         {{3, 41, 28, 109}}},
        // The corners of a rounded tab, its outline's among them, stand on its fill's box.
        {"the PRO layout's rounded tabs inside their outlines, teal and near-black",
         {{{30, 40, 1540, 400}, QColor(19, 19, 21)},
          {{12, 280, 30, 111}, QColor(12, 86, 95), QColor(40, 120, 130), 5},
          {{1558, 280, 30, 111}, QColor(22, 22, 24), QColor(60, 60, 64), 5}},
         {{21, 328, 11, 16}, {1567, 328, 11, 16}},
         {word("A", 21, 328, 11, 16), word("B", 1567, 328, 11, 16)},
         {{13, 281, 28, 109}, {1559, 281, 28, 109}}},
    };
    for (const C &c : cases) {
        const QImage img = picture_of(size, ground, c.fills, c.ink);
        std::vector<QRect> got;
        for (const VdjTab &t : find_vdj_tabs(img, c.words))
            got.push_back(t.box);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// A deck's point lies on its own deck: a lone character in a selected folder read as "A", while
// the deck's tab a shade off its panel reads as nothing in the window, gave deck A a point in the
// folder list. The tab's label read again names the deck; its point lies beside the tab.
TEST(VirtualDjTabs, NoDeckPointInTheFolderList) {
    const QSize size(1600, 900);
    const QImage img = picture_of(size, QColor(16, 16, 18),
                                  {{{30, 40, 730, 400}, QColor(28, 28, 32)},
                                   {{2, 40, 30, 111}, QColor(31, 31, 35), QColor(39, 39, 44)},
                                   {{10, 560, 300, 30}, QColor(44, 62, 96)}},
                                  {{12, 88, 11, 16}, {20, 568, 9, 12}, {40, 567, 110, 14}});
    const Words words{word("e", 12, 88, 11, 16), word("A", 20, 568, 9, 12), word("Playlists", 40, 567, 110, 14)};
    // Read again, every mark reads as the letter A.
    const ReadMore more = [](const QImage &line) { return Words{word("A", 0, 0, line.width(), line.height())}; };
    const FoundDecks found = vdj_decks(img, words, more);
    const std::optional<Point> a = found.decks.get('A');
    ASSERT_TRUE(a) << found.unsure.value_or(QString()).toStdString();
    EXPECT_TRUE(QRect(30, 40, 730, 111).contains(a->x, a->y)) << a->x << ", " << a->y;
    EXPECT_EQ(found.decks.size(), 1u);
}

TEST(VirtualDjAutomix, HeaderAndTabRow) {
    const WordBox header = word("AUTOMIX", 300, 200, 70);
    struct C {
        const char *name;
        Words words;
        std::optional<Point> want;
    };
    const C cases[] = {
        {"header and tabs", {header, word("Sidelist", 250, 781), word("Karaoke", 640, 779)}, Point{450, 744}},
        {"no tab row", {header}, Point{450, 500}},
        {"a tab exactly 100 px under is ignored", {header, word("Sampler", 300, 300)}, Point{450, 500}},
        {"101 px under counts", {header, word("Sampler", 300, 301)}, Point{450, 266}},
        {"400 px to the side is ignored", {header, word("Remixes", 700, 781)}, Point{450, 500}},
        {"399 px counts", {header, word("Remixes", 699, 781)}, Point{450, 746}},
        {"only the Automix tab: closed", {word("Automix", 300, 781)}, std::nullopt},
        {"the upper of two headers", {word("AUTOMIX", 300, 640, 70), header}, Point{450, 500}},
    };
    for (const C &c : cases)
        EXPECT_EQ(find_vdj_automix(c.words), c.want) << c.name;
}

// A header read only in pieces while the tab row is read: the line around the longest piece is
// read again on its own, and its words count when they hold the header.
TEST(VirtualDjAutomix, AHeaderReadInPiecesIsReadAgainAlone) {
    const QImage img = canvas(1600, 1000, QColor(20, 20, 22));
    const Words tabs{word("Sidelist", 250, 781), word("Karaoke", 640, 779)};
    Words pieces = tabs;
    pieces.push_back(word("X", 360, 200, 10));
    pieces.push_back(word("AU", 300, 200, 20));
    std::vector<QSize> asked;
    auto reading = [&](Words answer) {
        return [&asked, answer](const QImage &part) {
            asked.push_back(part.size());
            return answer;
        };
    };
    // The line around "AU" starts at (204, 194); the header comes back in its own pixels. Karaoke
    // lies 400 px or more to the side of the header read again.
    EXPECT_EQ(vdj_automix(img, pieces, reading({word("AUTOMIX", 4, 6, 70)})), (Point{358, 746}));
    EXPECT_EQ(asked, std::vector<QSize>{QSize(212, 24)}) << "the longer piece first, and only its line";
    asked.clear();
    EXPECT_FALSE(vdj_automix(img, {pieces[2], pieces[3]}, reading({word("AUTOMIX", 4, 6, 70)})));
    EXPECT_TRUE(asked.empty()) << "no tab row, no panel: nothing is read again";
    EXPECT_FALSE(vdj_automix(img, pieces, reading({word("Automix", 4, 6, 70)})));
    EXPECT_EQ(asked.size(), 2u) << "each piece's line once";
    asked.clear();
    EXPECT_FALSE(vdj_automix(img, {tabs[0], tabs[1], word("Au", 300, 200, 20)}, reading({word("AUTOMIX", 4, 6, 70)})));
    EXPECT_TRUE(asked.empty()) << "a piece in small letters is no piece of the header";
}

} // namespace
