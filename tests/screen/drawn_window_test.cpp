// The whole analysis with real text recognition on drawn Traktor windows: every deck shown is
// found with its letter and its point lies where a drop lands on it, no deck is reported that
// is not there, and the Preparation point lies in its slot, at every interface scale.
#include "fixtures/djfixture.h"
#include "screen/analysis.h"
#include "screen_helpers.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::traktor_view;
using fixture::Deck;

namespace {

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

    test::ScopedProgram traktor(djsoft::TRAKTOR);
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
        EXPECT_TRUE(band.contains(p.x, p.y)) << "deck " << letter << " at (" << p.x << ", " << p.y << ") outside ("
                                            << band.left() << ", " << band.top() << ", " << band.right() << ", "
                                            << band.bottom() << ")";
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
                             const int percent = int(std::get<1>(info.param) * 100 + 0.5);
                             return std::string(LAYOUTS[std::get<0>(info.param)].name) + "_at_" +
                                    std::to_string(percent);
                         });

} // namespace
