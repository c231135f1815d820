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

// Rules narrow the rows: a row the rules refuse never stands, every pair some allowed row holds
// is still held, and dimensions joined in a group take only the combinations listed, each a
// desktop a sweep pays for once however many rows use it.
TEST(Pairwise, RulesNarrowTheRowsAndKeepEveryPairTheyAllow) {
    // Dimensions 0-3 of the rows are swept freely; 4-7 are a desktop: scale (4), window manager
    // (6; 1 and 2 composite themselves, 1 needs Composite), compositing manager (3; none first)
    // and Composite on or off; 3 is the window's place, its value 5 on two monitors (dimension 8)
    // and only there.
    const std::vector<int> desktop_sizes{4, 6, 3, 2, 2};
    PairwiseRules desktop_rules;
    desktop_rules.allowed = [](const std::vector<int> &r) {
        const int wm = r[1], compositor = r[2], off = r[3];
        if (compositor > 0 && (off == 1 || wm == 1 || wm == 2))
            return false;
        return !(wm == 1 && off == 1);
    };
    const std::vector<std::vector<int>> desktops = pairwise(desktop_sizes, desktop_rules);
    EXPECT_TRUE(pairs_missing(desktop_sizes, desktops, desktop_rules).empty());
    EXPECT_LE(desktops.size(), 28u);
    for (const auto &d : desktops)
        EXPECT_TRUE(desktop_rules.allowed(d)) << ::testing::PrintToString(d);
    const std::vector<ValuePair> impossible{{1, 1, 3, 1}, {2, 1, 3, 1}, {1, 2, 2, 2}};
    for (const ValuePair &p : impossible)
        EXPECT_TRUE(std::none_of(desktops.begin(), desktops.end(), [&](const auto &d) {
            return d[std::size_t(p.dim_a)] == p.value_a && d[std::size_t(p.dim_b)] == p.value_b;
        }));

    const std::vector<int> sizes{4, 9, 5, 6, 4, 6, 3, 2, 2};
    PairwiseRules rules;
    rules.joints = {{{4, 5, 6, 7, 8}, desktops}};
    rules.allowed = [](const std::vector<int> &r) { return r[3] < 0 || r[8] < 0 || (r[3] == 5) == (r[8] == 1); };
    const std::vector<std::vector<int>> rows = pairwise(sizes, rules);
    EXPECT_TRUE(pairs_missing(sizes, rows, rules).empty());
    EXPECT_LE(rows.size(), 76u);
    std::vector<std::vector<int>> used;
    for (const auto &row : rows) {
        EXPECT_TRUE(rules.allowed(row)) << ::testing::PrintToString(row);
        const std::vector<int> desktop(row.begin() + 4, row.end());
        EXPECT_NE(std::find(desktops.begin(), desktops.end(), desktop), desktops.end())
            << "a desktop not listed: " << ::testing::PrintToString(desktop);
        if (std::find(used.begin(), used.end(), desktop) == used.end())
            used.push_back(desktop);
    }
    EXPECT_LE(used.size(), desktops.size());
    EXPECT_EQ(pairwise(sizes, rules), rows) << "the same rules give the same rows";
    // The two-monitor place on one monitor is no pair to ask for; on two it is.
    const std::vector<ValuePair> none_held = pairs_missing(sizes, {}, rules);
    EXPECT_EQ(std::find(none_held.begin(), none_held.end(), ValuePair{3, 5, 8, 0}), none_held.end());
    EXPECT_NE(std::find(none_held.begin(), none_held.end(), ValuePair{3, 5, 8, 1}), none_held.end());
}

} // namespace
