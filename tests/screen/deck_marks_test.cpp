// What a look saw at each deck (LookResult::marks): the labels nearest to each point, cut from the
// shot with their screen areas, and whether a later picture still shows them there.
#include "screen/lookcache.h"
#include "screen_helpers.h"

#include <QPainter>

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

namespace {

// A dark picture with the printed labels of `words` and, at (560, 20), a deck's own letter drawn
// as a program draws it: a D where the B stood shares most of the B's strokes.
QImage with_letter(const Words &words, const char *letter, QColor ground = grey(19)) {
    QImage img = labelled(words);
    QPainter p(&img);
    p.fillRect(QRect(554, 14, 22, 24), ground);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(grey(230));
    p.drawText(QRect(560, 20, 10, 12), Qt::AlignCenter, QString::fromLatin1(letter));
    return img;
}

const Words PRINTED{word("SYNC", 20, 40, 30, 10), word("CUE", 20, 200, 24, 10), word("SYNC", 420, 40, 30, 10),
                    word("MASTER", 470, 40, 40, 10), word("KEY", 520, 40, 24, 10)};

} // namespace

// Each deck's own letter or number where the look read it (LookResult::own): the nearest word
// that reads as that deck's label, however far along its header the program prints it; a later
// picture shows the same label there only when its strokes are all but the same, so the deck a
// layout of four put in its place (D where B stood) is told from it where its printed labels
// (SYNC, CUE) pass.
TEST(DeckMarks, ADecksOwnLabelTellsItFromTheDeckPutInItsPlace) {
    Words words = PRINTED;
    words.push_back(word("B", 560, 20, 10, 12));
    words.push_back(word("A", 700, 300, 10, 12)); // another deck's letter
    words.push_back(word("8", 430, 60, 10, 12));  // a figure of the BPM, no label of deck B
    const DeckMap decks{{'A', Point{40, 60}}, {'B', Point{440, 60}}};
    const std::vector<OwnLabel> own = own_labels(words, decks);
    ASSERT_EQ(own.size(), 1u) << "deck A's label stands out of its reach";
    EXPECT_EQ(own[0].deck, 'B');
    EXPECT_EQ(own[0].text, QStringLiteral("B"));
    EXPECT_EQ(own[0].box, (std::array<int, 4>{560, 20, 10, 12}));

    const QImage b = with_letter(PRINTED, "B");
    const std::vector<DeckMark> marks = own_marks(shot_of(b), 1.0, own);
    ASSERT_EQ(marks.size(), 1u);
    const DeckMark &m = marks[0];
    EXPECT_EQ(m.read, QStringLiteral("B"));
    const QRect at(m.area.left - 100, m.area.top - 50, m.area.width(), m.area.height());
    EXPECT_TRUE(same_label(m, b.copy(at)));
    const QImage d = with_letter(PRINTED, "D");
    EXPECT_TRUE(still_shows(m, d.copy(at))) << "the printed labels' test takes a D for the B";
    EXPECT_FALSE(same_label(m, d.copy(at))) << "another deck";
    EXPECT_FALSE(same_label(m, with_letter(PRINTED, "C").copy(at)));
    EXPECT_FALSE(same_label(m, b.copy(at.translated(0, 5)))) << "the header moved";
    // A deck tinted under a drag keeps its label's strokes, not its ground.
    const QImage tinted = with_letter(PRINTED, "B", grey(70));
    EXPECT_FALSE(same_label(m, tinted.copy(at)));
    EXPECT_TRUE(same_label(m, tinted.copy(at), /*ground=*/false));
    EXPECT_FALSE(same_label(m, d.copy(at), /*ground=*/false));

    // The look cache answers only while each deck's own label shows again.
    LookCache cache;
    const LookKey key{QStringLiteral("traktor"), Rect{100, 50, 900, 450}, 800, 400, 125};
    cache.store(b, words, true, key, decks, std::nullopt, own);
    EXPECT_TRUE(cache.reuse(b, key));
    const std::optional<CachedLook> again = cache.reuse(b, key);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->own, own);
    EXPECT_FALSE(cache.reuse(d, key)) << "a D where the look read the B";
}
