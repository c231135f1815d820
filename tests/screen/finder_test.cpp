// The Finder: one look per opening of the search window, analysed in the background, and the
// rule that the result for an opening is that opening's look or none.
#include "screen/finder.h"
#include "screen_helpers.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace velmora;
using namespace velmora::screen;
using namespace std::chrono_literals;
using velmora::test::LogCapture;
using velmora::test::ScopedProgram;
using velmora::test::ScriptedEngine;

namespace {

// Shots the capture hands out one per call (none when the list is empty or holds none), each
// with its own window rectangle so the looks can be told apart.
struct FinderRig {
    ScriptedEngine *engine = nullptr;
    velmora::test::FakeReader serato; // stands in for Serato's reader
    std::shared_ptr<Analyzer> analyzer;
    std::deque<std::optional<ScreenShot>> shots;
    int captures = 0;
    std::unique_ptr<Finder> finder;

    explicit FinderRig(std::chrono::milliseconds delay = 0ms, std::chrono::milliseconds wait = Finder::WAIT) {
        auto ocr = std::make_shared<Ocr>([this, delay] {
            auto e = std::make_unique<ScriptedEngine>();
            e->delay = delay;
            engine = e.get();
            return e;
        });
        ocr->words(QImage(1, 1, QImage::Format_RGB32));
        engine->delay = delay;
        engine->calls = 0;
        serato.decks = [](const QImage &, const Words &, const ReadMore &) { return DeckMap{{'A', {10, 10}}}; };
        analyzer = std::make_shared<Analyzer>(
            ocr, [](Point p) { return p; }, LookCache::Clock{}, serato.for_serato());
        finder = std::make_unique<Finder>(
            analyzer,
            [this]() -> std::optional<ScreenShot> {
                ++captures;
                if (shots.empty())
                    return std::nullopt;
                auto s = shots.front();
                shots.pop_front();
                return s;
            },
            wait);
    }
    static ScreenShot shot(int left) {
        return {QImage(200, 100, QImage::Format_RGB32), Rect{left, 0, left + 200, 100}, 1.25, 1.0};
    }
};

class FinderTest : public ::testing::Test {
protected:
    ScopedProgram serato{core::djsoft::SERATO};
};

// Not waiting is shown against a long wait or a held reading: either would take a minute.
constexpr auto LONG_WAIT = 60s;
constexpr qint64 AT_ONCE_MS = 20000; // a generous bound, far below that minute

TEST_F(FinderTest, ANewFinderHasNoLook) {
    FinderRig rig(0ms, LONG_WAIT);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(rig.finder->result());
    EXPECT_LT(t.elapsed(), AT_ONCE_MS);
    EXPECT_FALSE(rig.finder->valid());
}

TEST_F(FinderTest, AnOpeningWithoutAPictureHasNoLook) {
    FinderRig rig(0ms, LONG_WAIT);
    rig.finder->look_async(true);
    EXPECT_FALSE(rig.finder->valid());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(rig.finder->result());
    EXPECT_LT(t.elapsed(), AT_ONCE_MS);
    EXPECT_EQ(rig.engine->calls, 0) << "nothing analysed";
}

TEST_F(FinderTest, TheLookRunsInTheBackgroundAndResultWaitsForIt) {
    for (bool front : {true, false}) {
        FinderRig rig(0ms, LONG_WAIT);
        rig.shots = {FinderRig::shot(7)};
        rig.engine->held = true;
        QElapsedTimer t;
        t.start();
        rig.finder->look_async(front);
        EXPECT_LT(t.elapsed(), AT_ONCE_MS) << "look_async returns while the reading is held";
        EXPECT_EQ(rig.finder->valid(), front);
        std::thread let_go([&] {
            std::this_thread::sleep_for(300ms);
            rig.engine->held = false;
        });
        const auto look = rig.finder->result();
        let_go.join();
        ASSERT_TRUE(look) << "analysed even when the DJ program was not in front";
        EXPECT_EQ(look->rect.left, 7);
        EXPECT_EQ(look->decks, (DeckMap{{'A', {17, 10}}}));
        EXPECT_GE(t.elapsed(), 250);
    }
}

// A key for a deck pressed while the opening's look still reads the lower part of the window
// (its lists, its preparation list) takes decks A and B as soon as the part that holds them is
// read; a key for a deck that part lacks, and the look as a whole, wait for its end.
TEST_F(FinderTest, AKeyForADeckTakesTheDecksReadBeforeTheLookEnds) {
    FinderRig rig(1500ms);
    // Labels in capitals of the height the interface scale gives: the part is read at its scale.
    rig.engine->upper = {test::word("SYNC", 20, 10, 30, 10), test::word("CUE", 20, 30, 24, 10),
                         test::word("SYNC", 120, 10, 30, 10), test::word("CUE", 120, 30, 24, 10)};
    rig.serato.decks = [](const QImage &, const Words &words, const ReadMore &) {
        return words.size() >= 4 ? DeckMap{{'A', {30, 20}}, {'B', {130, 20}}} : DeckMap{};
    };
    rig.shots = {FinderRig::shot(7)};
    QElapsedTimer t;
    t.start();
    rig.finder->look_async(true);
    const auto decks = rig.finder->result_for('B');
    EXPECT_TRUE(rig.finder->looking()) << "the decks came before the look's end";
    ASSERT_TRUE(decks);
    EXPECT_EQ(decks->decks, (DeckMap{{'A', {37, 20}}, {'B', {137, 20}}}));
    EXPECT_EQ(decks->rect.left, 7);
    EXPECT_TRUE(rig.finder->result_for('C')) << "a deck the part lacks waits for the whole look";
    EXPECT_GE(t.elapsed(), 1400);
    EXPECT_FALSE(rig.finder->looking());
}

TEST_F(FinderTest, AFailedAnalysisIsLoggedAndGivesNoLook) {
    FinderRig rig;
    rig.engine->answer = [](const QImage &) -> Recognition { throw std::runtime_error("engine crashed"); };
    rig.shots = {FinderRig::shot(0)};
    LogCapture log;
    rig.finder->look_async(true);
    EXPECT_FALSE(rig.finder->result());
    EXPECT_TRUE(log.contains(QStringLiteral("traktor view: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("engine crashed")));
}

// The search window closed and opened again while the first look still ran.
TEST_F(FinderTest, ResultForAnOpeningIsNeverAnEarlierOpeningsLook) {
    {
        FinderRig rig(400ms);
        rig.shots = {FinderRig::shot(1), FinderRig::shot(2)};
        rig.finder->look_async(true);
        rig.finder->look_async(true);
        const auto look = rig.finder->result();
        ASSERT_TRUE(look);
        EXPECT_EQ(look->rect.left, 2) << "the second opening's look, not the first one that ended before it";
    }
    {
        FinderRig rig(0ms, LONG_WAIT);
        rig.shots = {FinderRig::shot(1), std::nullopt};
        rig.engine->held = true;
        rig.finder->look_async(true);
        rig.finder->look_async(true); // no picture this time
        EXPECT_FALSE(rig.finder->valid());
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(rig.finder->result()) << "the first opening's look does not stand in";
        EXPECT_LT(t.elapsed(), AT_ONCE_MS) << "nor is it waited for";
        rig.engine->held = false;
        std::this_thread::sleep_for(300ms); // the first look ends about now
        EXPECT_FALSE(rig.finder->result());
    }
}

TEST_F(FinderTest, ALookThatDoesNotFinishInTimeGivesNone) {
    FinderRig rig(0ms, 200ms);
    rig.shots = {FinderRig::shot(1), FinderRig::shot(2)};
    rig.engine->held = true;
    rig.finder->look_async(true);
    EXPECT_FALSE(rig.finder->result()) << "still running after the wait";
    rig.engine->held = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.finder->result().has_value(); }, 20000)) << "finished since";
    rig.engine->held = true;
    rig.finder->look_async(true);
    EXPECT_FALSE(rig.finder->result()) << "the new opening's look is still running; the old one does not stand in";
    rig.engine->held = false;
}

TEST_F(FinderTest, LookNowAnalysesAtOnceWithoutTheCache) {
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    FinderRig rig(200ms);
    rig.shots = {FinderRig::shot(3), FinderRig::shot(4)};
    rig.finder->look_async(true);
    ASSERT_TRUE(rig.finder->valid());
    const auto look = rig.finder->look_now();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->rect.left, 4);
    EXPECT_EQ(rig.engine->calls, 2) << "the background look ended first, then a full read";
    EXPECT_FALSE(rig.finder->valid());
    ASSERT_TRUE(rig.finder->result());
    EXPECT_EQ(rig.finder->result()->rect.left, 4);
    EXPECT_FALSE(rig.finder->look_now()) << "no picture: no look";
}

// A Finder may go away while its look still runs: it waits for that look, and once it is gone
// no worker reads the screen or the reader on its behalf.
TEST_F(FinderTest, AFinderDestroyedDuringALookWaitsForItAndLeavesNothingBehind) {
    auto rig = std::make_unique<FinderRig>(200ms);
    rig->shots = {FinderRig::shot(1)};
    rig->finder->look_async(true);
    std::shared_ptr<Analyzer> analyzer = rig->analyzer;
    ASSERT_TRUE(rig->engine->wait_calls(1)); // the look is under way
    QElapsedTimer t;
    t.start();
    rig->finder.reset();
    EXPECT_GE(t.elapsed(), 100) << "the look was waited for";
    EXPECT_EQ(analyzer.use_count(), 2) << "the worker let go of the reader";
    const int calls = rig->engine->calls;
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(rig->engine->calls, calls) << "nothing ran after the Finder went away";
}

} // namespace
