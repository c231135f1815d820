// Where the search window opens and what a press on its frame grabs.
#include "ui/placement.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui::placement;
using core::jsonvalue::Array;
using core::jsonvalue::Value;

TEST(SavedSize, DefaultsAndLowerBounds) {
    struct Case {
        Value stored;
        QSize want;
    };
    const Case cases[] = {
        {Value(), {960, 470}},
        {Value(Array{}), {960, 470}},
        {Value(Array{500, 200}), {620, 300}},
        {Value(Array{1200.7, 640}), {1200, 640}},
        {Value(Array{800, 600, 1}), {960, 470}},
        {Value(Array{5000, 4000}), {5000, 4000}},
        {Value(Array{"wide", 600}), {960, 470}},
        {Value("800x600"), {960, 470}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(saved_size(c.stored), c.want);
}

TEST(HomePosition, StoredScreenHeightOrLowAndCentred) {
    const QRect mac(0, 25, 1440, 875);
    const QRect right(1440, 0, 1920, 1080);
    const QRect left(-1920, 0, 1920, 1080);
    const QSize win(960, 470);
    struct Case {
        std::optional<QPoint> stored;
        QList<QRect> screens;
        QRect pointer;
        QSize window;
        QPoint want;
    };
    const Case cases[] = {
        {QPoint(100, 700), {mac}, mac, win, {240, 426}},  // pulled up 4 above the bottom
        {std::nullopt, {mac}, mac, win, {240, 414}},      // default: 16 above the bottom
        {QPoint(1300, 40), {mac}, mac, win, {240, 40}},   // the stored x only picks the screen
        {QPoint(1420, 40), {mac}, mac, win, {240, 414}},  // probe x 1460 lies off the screen
        {QPoint(100, -300), {mac}, mac, win, {240, 414}}, // probe above every screen
        {QPoint(1500, 100), {mac, right}, mac, win, {1920, 100}},
        {QPoint(1400, 100), {mac, right}, right, win, {1440 + 480, 100}}, // probe (1440, 120) on the second
        {QPoint(100, 10), {mac}, mac, win, {240, 25}},                    // never above the area's top
        {std::nullopt, {QRect(50, 0, 1000, 800)}, QRect(50, 0, 1000, 800), QSize(1001, 470), {49, 314}},
        // Where older versions parked the window for a drag, and could store it: off every screen.
        {QPoint(-30000, -30000), {mac}, mac, win, {240, 414}},
        {QPoint(-30000, -30000), {left, mac}, mac, win, {240, 414}},
        {QPoint(-30000, 400), {left, mac}, mac, win, {240, 414}},
        {QPoint(-30000, -30000), {left, mac}, left, win, {-1920 + 480, 1080 - 470 - 16}}, // by the pointer
        {QPoint(-1900, 100), {left, mac}, mac, win, {-1920 + 480, 100}}, // a screen left of the first is no parking
        {std::nullopt, {mac}, mac, QSize(960, 900), {240, -16}},         // taller than the area: not held at the top
    };
    for (const Case &c : cases)
        EXPECT_EQ(home_position(c.window, c.stored, c.screens, c.pointer), c.want)
            << (c.stored ? c.stored->x() : 0) << "," << (c.stored ? c.stored->y() : 0);
}

TEST(PressEdges, BandsOfEightAndSeven) {
    const QSize w(960, 470);
    struct Case {
        QPoint p;
        Qt::Edges want;
    };
    const Case cases[] = {
        {{3, 3}, Qt::LeftEdge | Qt::TopEdge},
        {{952, 200}, {}},
        {{953, 200}, Qt::RightEdge},
        {{7, 200}, Qt::LeftEdge},
        {{8, 200}, {}},
        {{400, 462}, {}},
        {{400, 463}, Qt::BottomEdge},
        {{959, 469}, Qt::RightEdge | Qt::BottomEdge},
    };
    for (const Case &c : cases)
        EXPECT_EQ(press_edges(c.p, w), c.want) << c.p.x() << "," << c.p.y();
}

TEST(Dragged, AMoveTakesTheWholeWindowAndAnEdgeStopsAtTheSmallestSize) {
    const QRect start(100, 200, 400, 300);
    const QSize minimum(300, 250);
    const struct {
        Qt::Edges edges;
        QPoint by;
        QRect want;
    } cases[] = {
        {{}, {60, -40}, {160, 160, 400, 300}},
        {Qt::RightEdge, {50, 30}, {100, 200, 450, 300}},
        {Qt::LeftEdge, {-20, 0}, {80, 200, 420, 300}},
        {Qt::LeftEdge, {150, 0}, {200, 200, 300, 300}}, // the right edge stays
        {Qt::TopEdge | Qt::RightEdge, {10, 10}, {100, 210, 410, 290}},
        {Qt::BottomEdge, {0, -200}, {100, 200, 400, 250}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dragged(start, c.edges, c.by, minimum), c.want)
            << int(c.edges) << " by " << c.by.x() << "," << c.by.y();
}

TEST(StoredPair, WholeNumbersOrNothing) {
    EXPECT_EQ(stored_pair(Value(Array{412.9, -530.9})), QPoint(412, -530));
    EXPECT_FALSE(stored_pair(Value(Array{1})));
    EXPECT_FALSE(stored_pair(Value()));
    EXPECT_FALSE(stored_pair(Value(Array{Value(), 3})));
}
