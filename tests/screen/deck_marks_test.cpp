// What a look saw at each deck (LookResult::marks): the labels nearest to each point, cut from the
// shot with their screen areas, and whether a later picture still shows them there.
#include "screen/lookcache.h"
#include "screen_helpers.h"

#include <gtest/gtest.h>

using namespace velmora::screen;
using velmora::test::canvas;
using velmora::test::grey;
using velmora::test::labelled;
using velmora::test::word;

namespace {

const Words WORDS{word("SYNC", 20, 40, 30, 10),    word("CUE", 20, 200, 24, 10),          word("SYNC", 420, 40, 30, 10),
                  word("B", 560, 20, 10, 12),      word("Preparation", 100, 330, 70, 12), word("Title", 60, 70, 30, 10),
                  word("MASTER", 470, 40, 40, 10), word("KEY", 520, 40, 24, 10)};

// The shot of a window at (100, 50), read at the reference scale as it was taken.
ScreenShot shot_of(const QImage &img, double ppc = 1.0) { return {img, Rect{100, 50, 900, 450}, REF_SCALE, ppc}; }

std::vector<DeckMark> of(const std::vector<DeckMark> &marks, char deck) {
    std::vector<DeckMark> out;
    for (const DeckMark &m : marks)
        if (m.deck == deck)
            out.push_back(m);
    return out;
}

TEST(DeckMarks, TheNearestLabelsOfEachPointCutFromTheShot) {
    const QImage img = labelled(WORDS);
    const DeckMap decks{{'A', Point{40, 60}}, {'B', Point{440, 60}}};
    const std::vector<DeckMark> marks = deck_marks(shot_of(img), 1.0, mark_boxes(WORDS), decks, std::nullopt, {});
    // A: its SYNC and its CUE (a song's title is no label); B: its SYNC, MASTER and KEY, the
    // three nearest, before its letter; Preparation is nearer A than B, but out of reach.
    const std::vector<DeckMark> a = of(marks, 'A'), b = of(marks, 'B');
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].area, (Rect{100 + 18, 50 + 38, 100 + 52, 50 + 52}));
    EXPECT_EQ(a[1].area, (Rect{100 + 18, 50 + 198, 100 + 46, 50 + 212}));
    ASSERT_EQ(b.size(), std::size_t(MARKS_PER_DECK));
    EXPECT_EQ(b[0].area.left, 100 + 418);
    EXPECT_EQ(b[2].area.left, 100 + 518) << "KEY before the letter further off";
    EXPECT_EQ(a[0].patch, img.copy(18, 38, 34, 14));
    EXPECT_TRUE(of(marks, 'P').empty());

    // The preparation list's own name (read where no deck is) marks the list, and only the list.
    const std::vector<DeckMark> with_list =
        deck_marks(shot_of(img), 1.0, mark_boxes(outside(WORDS, {QRect(0, 320, 800, 80)})), decks, Point{135, 336},
                   mark_boxes(WORDS));
    const std::vector<DeckMark> p = of(with_list, 'P');
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].area, (Rect{100 + 98, 50 + 328, 100 + 172, 50 + 344}));
    EXPECT_EQ(of(with_list, 'A').size(), 2u);

    // A picture of twice the pixels per screen unit (read at half of them): the areas stay in screen
    // coordinates.
    const QImage big = img.scaled(1600, 800);
    const std::vector<DeckMark> fine = deck_marks(shot_of(big, 2.0), 0.5, mark_boxes(WORDS), decks, std::nullopt, {});
    ASSERT_EQ(of(fine, 'A').size(), 2u);
    EXPECT_EQ(of(fine, 'A')[0].area, a[0].area);
    EXPECT_EQ(of(fine, 'A')[0].patch.size(), QSize(68, 28));
}

TEST(DeckMarks, ALaterPictureShowsThemOrAnotherLayout) {
    const QImage img = labelled(WORDS);
    const std::vector<DeckMark> marks =
        deck_marks(shot_of(img), 1.0, mark_boxes(WORDS), DeckMap{{'A', Point{40, 60}}}, std::nullopt, {});
    ASSERT_FALSE(marks.empty());
    const DeckMark &sync = marks.front();
    const QRect at(sync.area.left - 100, sync.area.top - 50, sync.area.width(), sync.area.height());
    EXPECT_TRUE(still_shows(sync, img.copy(at)));
    // The same pixels at twice the size (a picture of a scaled desktop's window).
    EXPECT_TRUE(still_shows(sync, img.copy(at).scaled(at.size() * 2)));
    // Another layout: the label gone, another one there, or the label a few pixels off.
    EXPECT_FALSE(still_shows(sync, canvas(at.width(), at.height(), grey(19))));
    EXPECT_FALSE(still_shows(sync, labelled(WORDS, 2).copy(at)));
    EXPECT_FALSE(still_shows(sync, img.copy(at.translated(0, 6))));
    EXPECT_FALSE(still_shows(sync, QImage()));
}

// A place with no label in reach (a list's rows) is marked by what shows round its point: a later
// picture of another layout there (a deck's panel of another colour, plain or drawn on) is told
// from it, while the same rows are not.
TEST(DeckMarks, APlaceWithoutLabelsIsMarkedByWhatShowsAtItsPoint) {
    QImage img = canvas(800, 400, grey(19));
    for (int y = 300; y < 400; y += 12) // the rows of a list, no label among them
        for (int x = 520; x < 700; ++x)
            img.setPixelColor(x, y, grey(150));
    const Point list{600, 340};
    const std::vector<DeckMark> marks =
        deck_marks(shot_of(img), 1.0, mark_boxes(WORDS), DeckMap{{'A', Point{40, 60}}}, list, {});
    const std::vector<DeckMark> p = of(marks, 'P');
    ASSERT_EQ(p.size(), 1u);
    const Rect &a = p[0].area;
    EXPECT_EQ(a, (Rect{100 + 600 - POINT_MARK / 2 - MARK_MARGIN, 50 + 340 - POINT_MARK / 2 - MARK_MARGIN,
                       100 + 600 + POINT_MARK / 2 + MARK_MARGIN, 50 + 340 + POINT_MARK / 2 + MARK_MARGIN}));
    const QRect at(a.left - 100, a.top - 50, a.width(), a.height());
    EXPECT_TRUE(still_shows(p[0], img.copy(at)));
    EXPECT_FALSE(still_shows(p[0], canvas(at.width(), at.height(), grey(60)))) << "a plain panel";
    QImage panel = canvas(at.width(), at.height(), grey(90));
    for (int x = 0; x < panel.width(); x += 5)
        panel.setPixelColor(x, panel.height() / 2, grey(240));
    EXPECT_FALSE(still_shows(p[0], panel)) << "a panel drawn on";
    EXPECT_FALSE(still_shows(p[0], img.copy(at.translated(0, 6)))) << "the rows moved";
}

} // namespace
