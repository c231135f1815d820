// Where the layout readers have the window's text read: the rows of lists left out, and Serato's
// snippets next to a blue tab.
#include "core/djsoft.h"
#include "screen/layout_reader.h"
#include "screen_helpers.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::traktor_view;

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
        bool keep_last;
        std::vector<QRect> want;
    };
    const C cases[] = {
        {"a list keeps its first row", list, false, {list[0]}},
        {"and its last when asked", list, true, {list[0], list[5]}},
        {"three rows are no list", column(100, {100, 125, 150}, {20}), false, column(100, {100, 125, 150}, {20})},
        {"an uneven pitch is no list", column(100, {100, 125, 160, 185, 220}, {20}), false,
         column(100, {100, 125, 160, 185, 220}, {20})},
        {"a header at its own pitch is kept", join({header}, list), false, {header, list[0]}},
        {"columns are lists of their own",
         join(list, column(400, {100, 124, 151, 175, 199, 226}, {20})),
         false,
         {list[0], QRect(400, 100, 80, 20)}},
        {"figures aligned on the right", figures, false, {figures[0]}},
        {"rows of another height are no list", column(100, {100, 125, 150, 175, 200, 225}, {20, 44}), false,
         column(100, {100, 125, 150, 175, 200, 225}, {20, 44})},
        {"rows out of line are no list",
         [] {
             std::vector<QRect> r;
             for (int i = 0; i < 6; ++i)
                 r.emplace_back(100 + 12 * i, 100 + 25 * i, 80, 20);
             return r;
         }(),
         false,
         [] {
             std::vector<QRect> r;
             for (int i = 0; i < 6; ++i)
                 r.emplace_back(100 + 12 * i, 100 + 25 * i, 80, 20);
             return r;
         }()},
    };
    for (const C &c : cases)
        EXPECT_EQ(without_list_rows(c.snippets, c.keep_last), c.want) << c.name;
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
    const Choose choose = layout_reader(djsoft::SERATO).text_areas();
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose(picture, {next_to, far_right, short_run, left_half, no_blue, over_the_middle}),
              (std::vector<QRect>{next_to, over_the_middle}));
}

TEST(LayoutReader, EveryProgramButTraktorChoosesItsText) {
    EXPECT_FALSE(layout_reader(djsoft::TRAKTOR).text_areas());
    for (const djsoft::DJApp *app : {&djsoft::REKORDBOX, &djsoft::SERATO, &djsoft::VIRTUALDJ})
        EXPECT_TRUE(layout_reader(*app).text_areas()) << QString(app->name).toStdString();
}

} // namespace
