#include "pairwise.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora::test;

namespace {

// Every pair of values meets in a row, every row names a valid value of every dimension, and the
// rows stay few: no more than the pairs of the two largest dimensions need by a margin (the
// sweep's cost grows with every row).
TEST(Pairwise, EveryPairOfValuesMeetsInFewRows) {
    struct Case {
        std::vector<int> sizes;
        std::size_t at_most;
    } cases[] = {
        {{4, 9, 4, 6, 4, 2}, 58},  // the display sweep with nine fonts
        {{4, 1, 4, 6, 4, 2}, 28},  // a machine with a single sans font
        {{4, 14, 4, 6, 4, 2}, 90}, // many fonts
        {{3, 3, 3, 3}, 12},        {{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 10}, {{5, 1}, 5}, {{7}, 7},
    };
    for (const Case &c : cases) {
        const std::vector<std::vector<int>> rows = pairwise(c.sizes);
        SCOPED_TRACE(::testing::PrintToString(c.sizes));
        EXPECT_TRUE(pairs_missing(c.sizes, rows).empty());
        EXPECT_LE(rows.size(), c.at_most);
        const int largest = *std::max_element(c.sizes.begin(), c.sizes.end());
        EXPECT_GE(int(rows.size()), largest);
        for (const auto &row : rows) {
            ASSERT_EQ(row.size(), c.sizes.size());
            for (std::size_t d = 0; d < row.size(); ++d) {
                EXPECT_GE(row[d], 0);
                EXPECT_LT(row[d], c.sizes[d]);
            }
        }
    }
}

// Where any value would do, the values take turns: each value of the display sweep's dimensions
// stands in as many rows as the others, give or take one, so that shares by value compare.
TEST(Pairwise, ValuesTakeEvenShares) {
    for (const std::vector<int> &sizes : {std::vector<int>{4, 9, 4, 6, 4, 2}, std::vector<int>{4, 5, 4, 6, 4, 2}}) {
        const std::vector<std::vector<int>> rows = pairwise(sizes);
        for (std::size_t d = 0; d < sizes.size(); ++d) {
            std::vector<int> uses(static_cast<std::size_t>(sizes[d]));
            for (const auto &row : rows)
                ++uses[std::size_t(row[d])];
            const auto [least, most] = std::minmax_element(uses.begin(), uses.end());
            EXPECT_LE(*most - *least, 1) << ::testing::PrintToString(sizes) << ", dimension " << d << ": "
                                         << ::testing::PrintToString(uses);
        }
    }
}

// The same sizes give the same rows, so a case keeps its number from run to run.
TEST(Pairwise, TheSameSizesGiveTheSameRows) {
    const std::vector<int> sizes{4, 9, 4, 6, 4, 2};
    EXPECT_EQ(pairwise(sizes), pairwise(sizes));
    EXPECT_TRUE(pairwise({}).empty());
    EXPECT_TRUE(pairwise({3, 0, 2}).empty()) << "a dimension without values has no rows";
}

// The check itself names what rows leave out.
TEST(Pairwise, MissingPairsAreNamed) {
    const std::vector<int> sizes{2, 2, 2};
    const std::vector<std::vector<int>> rows{{0, 0, 0}, {1, 1, 1}, {0, 1, 1}};
    const std::vector<ValuePair> missing = pairs_missing(sizes, rows);
    const std::vector<ValuePair> want{{0, 1, 1, 0}, {0, 1, 2, 0}, {1, 0, 2, 1}, {1, 1, 2, 0}};
    EXPECT_EQ(missing, want);
}

} // namespace
