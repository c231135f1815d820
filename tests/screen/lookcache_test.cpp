// The look cache: label fingerprints, the reuse test's rules and the store step.
#include "screen/lookcache.h"
#include "screen_helpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmora::screen;
using velmora::test::canvas;
using velmora::test::grey;
using velmora::test::labelled;
using velmora::test::word;

namespace {

// Four of these count as labels and "Title" does not. The first two alone are too few for a look
// to be stored. "Preparation" has its middle at (100 + 70 / 2, 330 + 12 / 2) = (135, 336), the
// prep point used below.
const Words LABELS{word("SYNC", 20, 40, 30, 10), word("CUE", 20, 200, 24, 10), word("SYNC", 420, 40, 30, 10),
                   word("Preparation", 100, 330, 70, 12), word("Title", 300, 300, 30, 10)};

// The program is fixed and the picture size comes from the image, so a test changes one part of
// the key at a time through the rectangle or the scale, or by editing a copy.
LookKey key_of(const QImage &img, Rect rect = {100, 50, 900, 450}, double ui = 1.25) {
    return {QStringLiteral("traktor"), rect, img.width(), img.height(), scale_cents(ui)};
}

// A run of n consecutive entries starting at offset. Two runs of n shifted by k share n - k
// entries out of n + k in all, which gives the fractions in the table of the next-but-one helper's
// test.
Mask mask_of(int n, int offset = 0) {
    Mask m;
    for (int i = 0; i < n; ++i)
        m.push_back(quint32(i + offset));
    return m;
}

TEST(LookCache, MasksOfLabelPatches) {
    const QImage flat = canvas(100, 100, grey(19));
    ASSERT_TRUE(LookCache::mask(flat, {10, 10, 20, 8}).has_value());
    EXPECT_TRUE(LookCache::mask(flat, {10, 10, 20, 8})->empty()) << "one colour: tolerance 25, nothing stands out";
    // The patch reaches 2 px beyond the box. Here it is cut off at row 0 and keeps rows 0 to 2,
    // too few for a mask, so the result is absent and not merely empty.
    EXPECT_FALSE(LookCache::mask(flat, {10, 0, 20, 1}).has_value()) << "1 px high at the top edge";
    EXPECT_FALSE(LookCache::mask(flat, {-10, 10, 11, 8}).has_value()) << "under 4 px wide after clipping";
    QImage dotted = flat;
    dotted.setPixelColor(12, 12, grey(200));
    // An entry packs the row into the high 16 bits and the column into the low 16, counted from
    // the patch's corner: (13, 15) less (8, 8) is column 5, row 7. Entries come row by row.
    dotted.setPixelColor(13, 15, grey(200));
    // Patch from (8, 8): the two light pixels at (4, 4) and (5, 7).
    EXPECT_EQ(LookCache::mask(dotted, {10, 10, 20, 8}), (Mask{4u << 16 | 4u, 7u << 16 | 5u}));
}

TEST(LookCache, MasksAreAlikeFromSeventyPercentShared) {
    struct C {
        const char *name;
        std::optional<Mask> a, b;
        bool alike;
    };
    // The share is common entries over the entries of both masks together, and exactly 0.7 still
    // passes. Two empty masks have nothing to divide by and count as alike, whereas an absent mask
    // matches nothing, not even another absent one.
    const C cases[] = {
        {"one absent", std::nullopt, mask_of(3), false},
        {"both absent", std::nullopt, std::nullopt, false},
        {"both empty", Mask{}, Mask{}, true},
        {"ten against empty", mask_of(10), Mask{}, false},
        {"7 of 10 shared", mask_of(10), mask_of(7), true},
        {"6 of 10 shared", mask_of(10), mask_of(6), false},
        {"shifted by one", mask_of(10), mask_of(10, 1), true},  // 9 of 11
        {"shifted by two", mask_of(10), mask_of(10, 2), false}, // 8 of 12
    };
    for (const C &c : cases)
        EXPECT_EQ(LookCache::alike(c.a, c.b), c.alike) << c.name;
}

TEST(LookCache, FingerprintsAreLabelsThinnedToTwelve) {
    for (int n : {30, 15}) {
        Words words;
        for (int i = n - 1; i >= 0; --i) // given bottom-up: the prints come back in (y, x) order
            words.push_back(word(i % 2 ? "SYNC" : "prepared", 10 + (i % 3) * 200, 10 + i * 12, 30, 8));
        // It stands above all the labels, so if it were counted it would take the first print and
        // shift the rest.
        words.push_back(word("Title", 700, 5, 30, 8)); // not a label
        const QImage img = labelled(words);
        const auto prints = LookCache::fingerprints(img, words);
        ASSERT_EQ(prints.size(), 12u) << n;
        // The step is the label count divided by 12, rounded down: 30 / 12 gives 2 and 15 / 12
        // gives 1. With 30 labels the last print is number 22, at y 10 + 11 * 2 * 12 = 274; with
        // 15 the three lowest labels are dropped.
        const int step = n == 30 ? 2 : 1;
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(prints[k].box[1], 10 + k * step * 12) << n << " print " << k;
    }
    // A label on one uniform colour has an empty mask and gives no print.
    const Words blank{word("CUE", 10, 10, 20, 8)};
    EXPECT_TRUE(LookCache::fingerprints(canvas(100, 100, grey(19)), blank).empty());
}

// The function returned by fn reads now through this object, so a later change to now reaches the
// cache, and the Clock must outlive any cache that calls it.
struct Clock {
    double now = 1'000'000;
    LookCache::Clock fn() {
        return [this] { return now; };
    }
};

TEST(LookCache, AnswersEightTimesThenReadsAgain) {
    Clock clock;
    LookCache cache(clock.fn());
    const QImage img = labelled(LABELS);
    const DeckMap found{{'A', {300, 100}}};
    EXPECT_FALSE(cache.reuse(img, key_of(img))) << "empty cache";
    cache.store(img, LABELS, true, key_of(img), found, Point{135, 336});
    for (int i = 1; i <= LookCache::REUSE_MAX; ++i) {
        const auto again = cache.reuse(img, key_of(img));
        ASSERT_TRUE(again) << "answer " << i;
        EXPECT_EQ(again->found, found);
        EXPECT_EQ(again->prep, (Point{135, 336}));
    }
    EXPECT_FALSE(cache.reuse(img, key_of(img))) << "the 9th look reads the window";
    ASSERT_TRUE(cache.last());
    // The refused ninth look neither raises the count nor drops the stored look; only the next
    // store sets the count back to 0.
    EXPECT_EQ(cache.last()->uses, LookCache::REUSE_MAX);
    cache.store(img, LABELS, true, key_of(img), found, std::nullopt);
    EXPECT_EQ(cache.last()->uses, 0);
    EXPECT_TRUE(cache.reuse(img, key_of(img)));
}

TEST(LookCache, RefusesAnOtherWindowAnOldLookOrChangedLabels) {
    const QImage img = labelled(LABELS);
    const Rect rect{100, 50, 900, 450};
    struct C {
        const char *name;
        double age;
        LookKey key;
        QImage picture;
        bool answered;
        double stored_scale = 1.25;
    };
    LookKey other_program = key_of(img);
    other_program.program = QStringLiteral("virtualdj");
    // Each refused row departs from the stored look in one respect. The age limit includes 300 s
    // itself, and the last row keeps the key equal so that only the fingerprints can refuse it.
    const C cases[] = {
        {"same window", 0, key_of(img), img, true},
        {"300 s old", 300, key_of(img), img, true},
        {"301 s old", 301, key_of(img), img, false},
        {"moved by one point", 0, key_of(img, {101, 50, 901, 450}), img, false},
        {"resized", 0, key_of(img, {100, 50, 900, 451}), img, false},
        {"scale 2.0 stored, 1.0 now", 0, key_of(img, rect, 1.0), img, false, 2.0},
        {"another program", 0, other_program, img, false},
        {"a label's patch changed", 0, key_of(img), labelled(LABELS, 2), false},
    };
    for (const C &c : cases) {
        Clock clock;
        LookCache cache(clock.fn());
        cache.store(img, LABELS, true, key_of(img, rect, c.stored_scale), {{'A', {1, 1}}}, std::nullopt);
        // The clock moves only after the store, so the row's age is the time between storing and
        // asking.
        clock.now += c.age;
        EXPECT_EQ(cache.reuse(c.picture, c.key).has_value(), c.answered) << c.name;
        EXPECT_TRUE(cache.last()) << c.name << ": a refused test keeps the look";
    }
}

TEST(LookCache, KeepsOnlyReadsThatCanServeAgain) {
    const QImage img = labelled(LABELS);
    const Words two(LABELS.begin(), LABELS.begin() + 2);
    struct C {
        const char *name;
        Words words;
        bool fingerprinted;
        DeckMap found;
        bool kept;
    };
    const C cases[] = {
        {"labels and a deck", LABELS, true, {{'A', {1, 1}}}, true},
        {"only two labels", two, true, {{'A', {1, 1}}}, false},
        {"no deck found", LABELS, true, {}, false},
        {"a program without prints", LABELS, false, {{'A', {1, 1}}}, false},
    };
    for (const C &c : cases) {
        LookCache cache;
        // A good look for deck B goes in first. A read that is not worth keeping must also empty
        // the cache, or this older look would still be there; for the kept row, finding deck A
        // shows that B was replaced.
        cache.store(img, LABELS, true, key_of(img), {{'B', {2, 2}}}, std::nullopt);
        cache.store(img, c.words, c.fingerprinted, key_of(img), c.found, std::nullopt);
        EXPECT_EQ(bool(cache.last()), c.kept) << c.name;
        if (c.kept) {
            EXPECT_EQ(cache.last()->found, c.found) << c.name;
        }
    }
}

// Emptying the cache from another thread while looks are stored and reused never leaves a
// half-made look behind and never brings a forgotten one back.
TEST(LookCache, ForgettingRacesSafelyWithStoreAndReuse) {
    LookCache cache;
    const QImage img = labelled(LABELS);
    const DeckMap found{{'A', {300, 100}}};
    std::atomic<bool> stop{false};
    std::thread forgetter([&] {
        while (!stop) {
            cache.forget();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 500; ++i) {
        cache.store(img, LABELS, true, key_of(img), found, std::nullopt);
        // The other thread may empty the cache between any two calls, so an empty answer is as
        // valid as a full one and only the content of a full one is checked. EXPECT is used
        // because an early return would destroy a thread that is still joinable, which ends the
        // program.
        if (auto again = cache.reuse(img, key_of(img))) {
            EXPECT_EQ(again->found, found);
        }
        if (auto look = cache.last()) {
            EXPECT_EQ(look->found, found);
        }
    }
    // The flag has to be set before the join, since the other thread loops until it sees it.
    stop = true;
    forgetter.join();
    // With the other thread joined nothing else touches the cache, so from here on an empty result
    // is certain.
    cache.forget();
    EXPECT_FALSE(cache.last());
    EXPECT_FALSE(cache.reuse(img, key_of(img)));
}

} // namespace
