// Where the layout readers have the window's text read: the rows of lists left out, and Serato's
// snippets next to a blue tab.
#include "core/djsoft.h"
#include "screen/layout_reader.h"
#include "qt_print.h"
#include "screen_helpers.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::screen;

namespace {

// Snippets one under the other: left edge, tops and heights.
std::vector<QRect> column(int left, const std::vector<int> &tops, const std::vector<int> &heights, int width = 80) {
    std::vector<QRect> out;
    for (std::size_t i = 0; i < tops.size(); ++i)
        out.emplace_back(left, tops[i], width + int(i % 3) * 14, heights[i % heights.size()]);
    return out;
}

std::vector<QRect> join(std::vector<QRect> a, const std::vector<QRect> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The snippets whose middle lies in none of the areas.
std::vector<QRect> left_out(const std::vector<QRect> &areas, std::vector<QRect> snippets) {
    std::erase_if(snippets, [&](const QRect &r) { return inside_any(areas, {r.center().x(), r.center().y()}); });
    return snippets;
}

TEST(LayoutReader, ListRowsAreLeftUnread) {
    const std::vector<QRect> list = column(100, {100, 124, 151, 175, 199, 226}, {20, 23, 17});
    const QRect header(100, 60, 90, 20);
    // Figures aligned on their right edges, as a BPM column draws them.
    std::vector<QRect> figures;
    for (int i = 0; i < 5; ++i)
        figures.emplace_back(600 - 30 - 6 * (i % 2), 100 + 25 * i, 30 + 6 * (i % 2), 20);
    struct C {
        const char *name;
        std::vector<QRect> snippets;
        ListEnds keep;
        std::vector<QRect> want;
    };
    constexpr ListEnds first = ListEnds::First;
    const C cases[] = {
        {"a list keeps its first row", list, first, {list[0]}},
        {"or its last when asked", list, ListEnds::Last, {list[5]}},
        {"three rows are no list", column(100, {100, 125, 150}, {20}), first, column(100, {100, 125, 150}, {20})},
        {"an uneven pitch is no list", column(100, {100, 125, 160, 185, 220}, {20}), first,
         column(100, {100, 125, 160, 185, 220}, {20})},
        {"a header at its own pitch is kept", join({header}, list), first, {header, list[0]}},
        {"columns are lists of their own",
         join(list, column(400, {100, 124, 151, 175, 199, 226}, {20})),
         first,
         {list[0], QRect(400, 100, 80, 20)}},
        {"figures aligned on the right", figures, first, {figures[0]}},
        {"rows of another height are no list", column(100, {100, 125, 150, 175, 200, 225}, {20, 44}), first,
         column(100, {100, 125, 150, 175, 200, 225}, {20, 44})},
        {"rows out of line are no list",
         [] {
             std::vector<QRect> r;
             for (int i = 0; i < 6; ++i)
                 r.emplace_back(100 + 12 * i, 100 + 25 * i, 80, 20);
             return r;
         }(),
         first,
         [] {
             std::vector<QRect> r;
             for (int i = 0; i < 6; ++i)
                 r.emplace_back(100 + 12 * i, 100 + 25 * i, 80, 20);
             return r;
         }()},
    };
    for (const C &c : cases)
        EXPECT_EQ(without_list_rows(c.snippets, c.keep), c.want) << c.name;
}

// Where the lists stand: each from its first row to its last, its columns taken together, a
// header at its own pitch and whatever is no list left outside. No deck label counts there.
TEST(LayoutReader, ListAreasSpanTheirColumnsAndRowsOnly) {
    const std::vector<QRect> titles = column(100, {100, 124, 151, 175, 199, 226}, {20, 23, 17});
    const std::vector<QRect> bpm = column(400, {101, 125, 152, 176, 200, 227}, {20});
    const QRect header(100, 60, 90, 20), deck_label(700, 20, 40, 14);
    EXPECT_EQ(list_areas(join(join({header, deck_label}, titles), bpm)),
              (std::vector<QRect>{QRect(QPoint(100, 100), QPoint(507, 246))}));
    EXPECT_TRUE(list_areas(column(100, {100, 125, 150}, {20})).empty()) << "three rows are no list";
    // Two lists far apart in height stay apart.
    const std::vector<QRect> lower = column(100, {600, 624, 648, 672}, {20});
    EXPECT_EQ(list_areas(join(titles, lower)).size(), 2u);
    // Readouts stacked on two decks side by side share their rows, but the right deck's title and
    // buttons stand between them: two small areas, the title outside both.
    const std::vector<QRect> left_stack = column(300, {50, 70, 90, 110}, {16}, 60);
    const std::vector<QRect> right_stack = column(1000, {50, 70, 90, 110}, {16}, 60);
    const std::vector<QRect> right_deck{QRect(750, 50, 180, 20), QRect(750, 72, 120, 16), QRect(1100, 50, 90, 20),
                                        QRect(1200, 50, 100, 20)};
    const std::vector<QRect> areas = list_areas(join(join(left_stack, right_deck), right_stack));
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_FALSE(inside_any(areas, {840, 60})) << "the right deck's title";
    // A browser: the playlist tree beside the song list, whose column header row stands level with
    // the tree's first entry; the list's first titles, some starting a little further in, make no
    // run of their own. Text above the rows two runs share does not keep them apart (it kept the
    // lower titles from the BPM column and the list from the tree, and Traktor read the header and
    // the first songs): the tree, the header and every song row are one list.
    const std::vector<QRect> tree = column(20, {383, 416, 449, 482, 515}, {23}, 80);
    const std::vector<QRect> head{QRect(326, 383, 14, 20), QRect(386, 383, 38, 20), QRect(782, 383, 50, 20),
                                  QRect(1106, 383, 44, 20)};
    const std::vector<QRect> first_titles{QRect(380, 413, 116, 18), QRect(386, 431, 98, 18), QRect(380, 449, 110, 18),
                                          QRect(386, 467, 110, 18)};
    const std::vector<QRect> titles_below = column(380, {485, 503, 521, 539}, {18}, 100);
    const std::vector<QRect> bpm_column = column(1106, {413, 431, 449, 467, 485, 503, 521, 539}, {18}, 44);
    const std::vector<QRect> browser =
        list_areas(join(join(join(tree, head), join(first_titles, titles_below)), bpm_column));
    EXPECT_EQ(browser, (std::vector<QRect>{QRect(QPoint(20, 383), QPoint(1177, 556))}));
    // Traktor's browser drawn at 1.5 and read at 1.25: a row's box is padded by at most half the
    // gap to the next and the titles' descenders narrow it, so the titles' tops step by 21, 16,
    // 23, 16 while their middles keep to the pitch. Taken by their tops the titles made no run,
    // they kept the tree and the columns right of them apart, and Traktor read the songs.
    const std::vector<QRect> small_tree = column(20, {689, 719, 752, 785}, {20, 26, 23, 26}, 100);
    const std::vector<QRect> numbers = column(320, {686, 719, 738, 756, 776, 795}, {20, 19, 18, 19, 19, 19}, 20);
    const std::vector<QRect> songs{QRect(380, 686, 38, 20),  QRect(380, 719, 110, 20), QRect(380, 740, 98, 16),
                                   QRect(380, 756, 110, 22), QRect(380, 779, 104, 16), QRect(380, 795, 170, 22)};
    const std::vector<QRect> artists = column(782, {686, 719, 738, 756, 777, 795}, {20, 19, 18, 21, 18, 19}, 80);
    const std::vector<QRect> tempo = column(1106, {686, 719, 738, 756, 777, 795}, {20, 19, 18, 21, 18, 19}, 56);
    const std::vector<QRect> read_small =
        list_areas(join(join(join(small_tree, numbers), join(songs, artists)), tempo));
    ASSERT_EQ(read_small.size(), 1u);
    EXPECT_EQ(left_out(read_small, songs), std::vector<QRect>{});
    // The same drawn at 2: "Tel Aviv Nights" starts a pixel further in than the titles above and
    // below it, a cell (6 pixels) further in, and so does the tree's first entry. The titles are
    // one column of the list all the same; the Favorites row above the tree, a cell off from the
    // tree's entries and at another pitch, stays outside it.
    const std::vector<QRect> favorites{QRect(14, 449, 50, 20), QRect(146, 449, 50, 20), QRect(272, 449, 62, 23),
                                       QRect(398, 449, 62, 23)};
    const std::vector<QRect> tree_at_2{QRect(14, 488, 110, 20), QRect(20, 521, 62, 23), QRect(20, 554, 110, 23),
                                       QRect(20, 584, 80, 26), QRect(20, 617, 62, 26)};
    const std::vector<QRect> numbers_at_2 = column(320, {518, 537, 557, 576, 594, 612}, {19, 19, 19, 18, 18, 19}, 20);
    const std::vector<QRect> songs_at_2{QRect(380, 518, 104, 20), QRect(380, 539, 86, 17),  QRect(386, 557, 98, 20),
                                        QRect(380, 578, 98, 16),  QRect(380, 594, 164, 19), QRect(380, 614, 74, 20)};
    const std::vector<QRect> artists_at_2 = column(782, {518, 537, 557, 576, 594, 612}, {19, 19, 19, 18, 18, 22}, 74);
    const std::vector<QRect> read_at_2 =
        list_areas(join(join(join(favorites, tree_at_2), join(numbers_at_2, songs_at_2)), artists_at_2));
    ASSERT_EQ(read_at_2.size(), 1u);
    EXPECT_EQ(left_out(read_at_2, songs_at_2), std::vector<QRect>{});
    EXPECT_EQ(left_out(read_at_2, favorites), favorites);
    // A deck's column of SYNC, MASTER and KEY under its artist's line, their right ends lined up
    // but MASTER's a cell further out: three rows in line and one a cell off are no list.
    const std::vector<QRect> deck_column{QRect(14, 176, 56, 17), QRect(32, 209, 38, 20), QRect(26, 239, 50, 20),
                                         QRect(32, 269, 38, 20)};
    EXPECT_TRUE(list_areas(deck_column).empty());
}

// Serato's Prepare reader looks only at words in the right half of the window with the open
// tab's blue run (36 pixels or more) ending 6 to 130 pixels left of them.
TEST(LayoutReader, SeratoReadsOnlyNextToABlueTab) {
    QImage picture = test::canvas(1000, 300, test::grey(20));
    QPainter p(&picture);
    p.fillRect(QRect(540, 100, 40, 22), QColor(40, 110, 230)); // 40 blue pixels a row
    p.fillRect(QRect(540, 200, 35, 22), QColor(40, 110, 230)); // 35: too short
    p.fillRect(QRect(100, 100, 60, 22), QColor(40, 110, 230)); // in the left half
    p.end();
    const QRect next_to(590, 100, 70, 22), far_right(716, 100, 70, 22), short_run(585, 200, 70, 22),
        left_half(170, 100, 70, 22), no_blue(700, 30, 70, 22), over_the_middle(480, 100, 120, 22);
    const Choose choose = layout_reader(core::djsoft::SERATO).text_areas();
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose(picture, {next_to, far_right, short_run, left_half, no_blue, over_the_middle}),
              (std::vector<QRect>{next_to, over_the_middle}));
}

// Traktor's labels stand on its decks and its Favorites row: the rows of its browser's lists
// (the songs, the playlist tree), first and last included, are never read.
TEST(LayoutReader, TraktorLeavesItsListsUnread) {
    const std::vector<QRect> songs = column(300, {400, 419, 438, 457, 476, 495}, {14});
    const std::vector<QRect> tree = column(20, {400, 432, 464, 496}, {14}, 140);
    std::vector<QRect> favorites;
    for (int i = 0; i < 8; ++i)
        favorites.emplace_back(20 + 210 * i, 360, 70, 14);
    const std::vector<QRect> decks{QRect(30, 90, 44, 12), QRect(30, 250, 36, 12), QRect(860, 90, 44, 12)};
    const Choose choose = layout_reader(core::djsoft::TRAKTOR).text_areas();
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose(test::canvas(1700, 600, test::grey(20)), join(join(join(decks, favorites), songs), tree)),
              join(decks, favorites));
}

} // namespace
