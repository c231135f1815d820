// The window analysis: scale, screen points, the look cache around it, and the dispatch to the
// layout readers of the DJ program in use. The recogniser is scripted here; the drawn-window
// tests run the real one.
#include "screen/analysis.h"
#include "screen_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmora;
using namespace velmora::screen;
using velmora::test::canvas;
using velmora::test::grey;
using velmora::test::LogCapture;
using velmora::test::ScopedProgram;
using velmora::test::ScriptedEngine;
using velmora::test::word;

namespace {

// An analyzer over a scripted engine that the test can reach.
struct AnalysisRig {
    ScriptedEngine *engine = nullptr;
    std::shared_ptr<Ocr> ocr;
    velmora::test::FakeReader serato; // stands in for Serato's reader
    std::unique_ptr<Analyzer> analyzer;
    explicit AnalysisRig(
        Analyzer::KeepOffDock keep = [](Point p) { return p; }, bool startable = true) {
        ocr = std::make_shared<Ocr>([this, startable]() -> std::unique_ptr<OcrEngine> {
            if (!startable)
                throw OcrStartError("no data", QStringLiteral("no_latin"));
            auto e = std::make_unique<ScriptedEngine>();
            engine = e.get();
            return e;
        });
        analyzer = std::make_unique<Analyzer>(ocr, std::move(keep), LookCache::Clock{}, serato.for_serato());
        ocr->words(QImage(1, 1, QImage::Format_RGB32));
    }
    void say(Words words) {
        engine->answer = [words](const QImage &) { return velmora::test::one_line(words); };
    }
};

ScreenShot shot(QSize size, Rect rect, std::optional<double> ui, std::optional<double> ppc) {
    return {canvas(size.width(), size.height(), grey(19)), rect, ui, ppc};
}

TEST(Analysis, TurnsImagePixelsIntoScreenPoints) {
    ScopedProgram serato(core::djsoft::SERATO);
    struct C {
        const char *name;
        ScreenShot shot;
        QSize seen; // the picture the readers get
        Point want; // screen point of the image point (100, 40)
    };
    const C cases[] = {
        {"two items: reference scale, one pixel a point",
         shot({800, 500}, {10, 20, 810, 520}, {}, {}),
         {800, 500},
         {110, 60}},
        {"a Retina screen", shot({1600, 1000}, {10, 20, 810, 520}, 2.0, 2.0), {1000, 625}, {90, 52}},
        {"within 2 % of the reference: not resized, still divided",
         shot({800, 500}, {10, 20, 810, 520}, 1.26, 1.0),
         {800, 500},
         {111, 60}},
        {"interface scale 1.0", shot({800, 500}, {10, 20, 810, 520}, 1.0, 1.0), {1000, 625}, {90, 52}},
    };
    for (const C &c : cases) {
        AnalysisRig rig;
        rig.say({});
        QSize seen;
        rig.serato.decks = [&](const QImage &img, const Words &, const ReadMore &) {
            seen = img.size();
            return DeckMap{{'A', {100, 40}}};
        };
        rig.serato.prep = [](const QImage &, const Words &) { return Point{100, 40}; };
        const auto look = rig.analyzer->analyze(c.shot);
        ASSERT_TRUE(look) << c.name;
        EXPECT_EQ(seen, c.seen) << c.name;
        EXPECT_EQ(look->decks, (DeckMap{{'A', c.want}})) << c.name;
        EXPECT_EQ(look->prep, c.want) << c.name;
        EXPECT_EQ(look->rect, c.shot.rect) << c.name;
        EXPECT_FALSE(look->browser) << c.name;
    }
}

TEST(Analysis, KeepsDeckPointsInsideTheWindowAndOffTheDock) {
    ScopedProgram serato(core::djsoft::SERATO);
    // The usable area starts at y 70 here (a menu bar); points above are pulled down.
    AnalysisRig rig([](Point p) { return Point{p.x, std::max(p.y, 70)}; });
    rig.say({});
    rig.serato.decks = [](const QImage &, const Words &, const ReadMore &) {
        return DeckMap{{'A', {800, 100}}, {'B', {801, 100}}, {'C', {5, 0}}, {'D', {0, 500}}};
    };
    rig.serato.prep = [](const QImage &, const Words &) { return Point{900, 0}; };
    LogCapture log;
    const auto look = rig.analyzer->analyze(shot({800, 500}, {0, 50, 800, 550}, {}, {}));
    ASSERT_TRUE(look);
    // A on the right edge stays, B one beyond goes; C is pulled off the bar; D on the bottom edge stays.
    EXPECT_EQ(look->decks, (DeckMap{{'A', {800, 150}}, {'C', {5, 70}}, {'D', {0, 550}}}));
    EXPECT_EQ(look->prep, (Point{900, 70})) << "the preparation point is not tested against the window";
    EXPECT_TRUE(log.contains(
        QStringLiteral("traktor view: dropped points outside the window (0, 50, 800, 550): {B: (801, 150)}")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("traktor view: decks={A: (800, 150), C: (5, 70), D: (0, 550)} prep=(900, 70) (")));
}

// Full decks from their labels on a blank Traktor picture at the reference scale.
const Words TWO_DECKS{word("SYNC", 20, 140),
                      word("CUE", 20, 300),
                      word("SYNC", 820, 140),
                      word("CUE", 820, 300),
                      word("MASTER", 80, 140),
                      word("MASTER", 880, 140),
                      word("Preparation", 20, 460, 80, 14),
                      word("House", 220, 460),
                      word("Techno", 420, 460),
                      word("Wedding", 820, 460)};

TEST(Analysis, TraktorLookIsCachedUntilTheWindowChanges) {
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    AnalysisRig rig;
    rig.say(TWO_DECKS);
    const ScreenShot s = shot({1600, 1000}, {0, 0, 1600, 1000}, 1.25, 1.0);
    // Light patches under the labels give the cache its fingerprints.
    QImage pic = s.image;
    for (const WordBox &w : TWO_DECKS)
        for (int x = w.x; x < w.x + 20; x += 2)
            pic.setPixelColor(x, w.y + 4, grey(220));
    const ScreenShot labelled{pic, s.rect, s.ui_scale, s.px_per_coord};

    const auto first = rig.analyzer->analyze(labelled, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->decks.letters(), QStringLiteral("AB"));
    EXPECT_EQ(first->prep, (Point{60, 467}));
    EXPECT_EQ(rig.engine->calls, 2);

    LogCapture log;
    const auto again = rig.analyzer->analyze(labelled, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->decks, first->decks);
    EXPECT_EQ(again->prep, first->prep);
    EXPECT_EQ(rig.engine->calls, 2) << "answered without reading text";
    EXPECT_TRUE(log.contains(QStringLiteral("traktor view: same layout, decks={A: ")));

    EXPECT_TRUE(rig.analyzer->analyze(labelled, false));
    EXPECT_EQ(rig.engine->calls, 3) << "reuse not allowed: read again (and stored)";
    rig.analyzer->forget_last_look();
    EXPECT_TRUE(rig.analyzer->analyze(labelled, true));
    EXPECT_EQ(rig.engine->calls, 4) << "forgotten: read again";
}

TEST(Analysis, ReuseServesOnlyTraktorAndVirtualDJ) {
    AnalysisRig rig;
    rig.say(TWO_DECKS);
    QImage pic = canvas(1600, 1000, grey(19));
    for (const WordBox &w : TWO_DECKS)
        for (int x = w.x; x < w.x + 20; x += 2)
            pic.setPixelColor(x, w.y + 4, grey(220));
    const ScreenShot s{pic, {0, 0, 1600, 1000}, 1.25, 1.0};
    {
        ScopedProgram traktor(core::djsoft::TRAKTOR);
        ASSERT_TRUE(rig.analyzer->analyze(s));
        ASSERT_TRUE(rig.analyzer->cache().last());
    }
    ScopedProgram rekordbox(core::djsoft::REKORDBOX);
    const int before = rig.engine->calls;
    EXPECT_TRUE(rig.analyzer->analyze(s, true));
    EXPECT_GT(rig.engine->calls, before) << "Rekordbox reads the window";
    EXPECT_FALSE(rig.analyzer->cache().last()) << "and empties the cache";
}

TEST(Analysis, WithoutTextRecognitionOnlyTheCacheAnswers) {
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    AnalysisRig rig([](Point p) { return p; }, false);
    const ScreenShot s = shot({800, 500}, {0, 0, 800, 500}, {}, {});
    const QImage &img = s.image;
    // A look stored earlier for this very window.
    const Words labels{word("SYNC", 20, 40), word("CUE", 20, 200), word("MASTER", 100, 40)};
    QImage pic = img;
    for (const WordBox &w : labels)
        for (int x = w.x; x < w.x + 20; x += 2)
            pic.setPixelColor(x, w.y + 4, grey(220));
    const ScreenShot labelled{pic, s.rect, {}, {}};
    const LookKey key{QStringLiteral("traktor"), s.rect, 800, 500, scale_cents(1.25)};
    rig.analyzer->cache().store(pic, labels, true, key, {{'A', {300, 100}}}, Point{10, 10});

    EXPECT_FALSE(rig.analyzer->analyze(labelled, false)) << "no recognition, no reuse: no look";
    ASSERT_TRUE(rig.analyzer->cache().last()) << "the cache keeps its look";
    const auto cached = rig.analyzer->analyze(labelled, true);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->decks, (DeckMap{{'A', {300, 100}}}));
    EXPECT_EQ(cached->prep, (Point{10, 10}));
}

TEST(Analysis, RekordboxTrackListIsCompleted) {
    ScopedProgram rekordbox(core::djsoft::REKORDBOX);
    // The main list's count row, column headers and Time column: its first row lies at (130, 154)
    // of the picture, which is at (140, 174) on the screen.
    const Words list{word("(25", 60, 100, 30), word("Tracks)", 94, 101), word("Preview", 60, 130),
                     word("Time", 100, 132)};
    struct C {
        const char *name;
        Words words;
        QColor row; // fill of the first song row
        std::optional<Point> point;
        std::optional<bool> selected;
    };
    const C cases[] = {
        {"a selected row with the focus", list, QColor(53, 113, 227), Point{140, 174}, true},
        {"a selected row without the focus", list, QColor(49, 75, 103), Point{140, 174}, false},
        {"no Time column", {list[0], list[1], list[2]}, QColor(53, 113, 227), std::nullopt, std::nullopt},
    };
    for (const C &c : cases) {
        AnalysisRig rig;
        rig.say(c.words);
        ScreenShot s = shot({800, 500}, {10, 20, 810, 520}, {}, {});
        QPainter(&s.image).fillRect(QRect(0, 146, 800, 16), c.row);
        const auto look = rig.analyzer->analyze(s);
        ASSERT_TRUE(look && look->browser) << c.name;
        EXPECT_EQ(look->browser->row, c.point) << c.name;
        EXPECT_EQ(look->browser->selected, c.selected) << c.name;
        EXPECT_EQ(look->browser->count, 25) << c.name;
        EXPECT_EQ(look->browser->no_time, !c.point) << c.name;
        EXPECT_TRUE(look->decks.empty()) << c.name;
    }
}

TEST(Analysis, TheProgramAskedForIsReadWhateverProgramIsInUse) {
    // The self-check reads a program that is not the one in use.
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    AnalysisRig rig;
    rig.say({word("AUTOMIX", 300, 200, 70), word("Sidelist", 250, 781)});
    const ScreenShot s = shot({1600, 1000}, {0, 0, 1600, 1000}, {}, {});
    const auto vdj = rig.analyzer->analyze(s, core::djsoft::VIRTUALDJ);
    ASSERT_TRUE(vdj);
    EXPECT_EQ(vdj->prep, (Point{450, 746}));
    const auto own = rig.analyzer->analyze(s);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->prep) << "Traktor's reader sees no Automix list";
}

TEST(Analysis, TraktorDetailLinesWhenADeckOfTheFirstRowIsMissing) {
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    struct C {
        const char *name;
        Words words;
        bool detail;
    };
    const C cases[] = {
        {"A and B seen", TWO_DECKS, false},
        {"only A seen", {word("SYNC", 20, 140), word("CUE", 20, 300)}, true},
    };
    for (const C &c : cases) {
        AnalysisRig rig;
        rig.say(c.words);
        LogCapture log;
        ASSERT_TRUE(rig.analyzer->analyze(shot({1600, 1000}, {0, 0, 1600, 1000}, {}, {})));
        EXPECT_EQ(log.contains(QStringLiteral("traktor view detail: SYNC [(20, 140)] CUE [(20, 300)]")), c.detail)
            << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("traktor view detail: image 1600x1000 borders [[], []] PREP* []")),
                  c.detail)
            << c.name;
    }
}

// The interface scale the shot tells is read first and what it reads stands; the labels' size
// (here 15 pixels high at the reference scale: a scale of 1.5 against the told 1.0) never decides
// which deck is which: no reading at it checks or vetoes the decks the told scale read. The window
// is read again at it only where the told reading gave no deck, and that reading may add decks,
// each inside the window on its own side. Read at 1.0 the 1500x900 picture is 1875 pixels wide, at
// 1.5 1250.
TEST(Analysis, TheToldScaleDecidesAndAGuessedScaleOnlyAdds) {
    ScopedProgram serato(core::djsoft::SERATO);
    const DeckMap told{{'A', {400, 100}}, {'B', {1400, 100}}};
    const DeckMap same{{'A', {270, 68}}, {'B', {930, 68}}};
    struct C {
        const char *name;
        int label_h;
        DeckMap at_told, at_labels;
        int readings;
        DeckMap want; // screen points
    };
    const C cases[] = {
        {"both read at the told scale: not read again", 15, told, {}, 1, {{'A', {320, 80}}, {'B', {1120, 80}}}},
        {"the labels agree with the told scale", 10, {{'A', {400, 100}}}, same, 1, {{'A', {320, 80}}}},
        {"A read at the told scale: it stands, not read again",
         15,
         {{'A', {400, 100}}},
         {{'A', {930, 68}}},
         1,
         {{'A', {320, 80}}}},
        {"nothing at the told scale, both sides at theirs", 15, {}, same, 2, {{'A', {324, 82}}, {'B', {1116, 82}}}},
        {"nothing at the told scale, B on A's side at theirs",
         15,
         {},
         {{'A', {100, 68}}, {'B', {500, 68}}},
         2,
         {{'A', {120, 82}}}},
        {"nothing at the told scale, A outside the window at theirs",
         15,
         {},
         {{'A', {-40, 68}}, {'B', {930, 68}}},
         2,
         {{'B', {1116, 82}}}},
        {"nothing at either", 15, {}, {}, 2, {}},
    };
    for (const C &c : cases) {
        AnalysisRig rig;
        rig.say({word("SYNC", 20, 140, 40, c.label_h), word("CUE", 20, 300, 40, c.label_h),
                 word("MASTER", 80, 140, 60, c.label_h)});
        rig.serato.decks = [&](const QImage &img, const Words &, const ReadMore &) {
            return img.width() == 1875 ? c.at_told : c.at_labels;
        };
        const int before = rig.engine->calls;
        LogCapture log;
        const auto look = rig.analyzer->analyze(shot({1500, 900}, {0, 0, 1500, 900}, 1.0, 1.0));
        ASSERT_TRUE(look) << c.name;
        EXPECT_EQ(rig.engine->calls - before, c.readings) << c.name;
        EXPECT_EQ(look->passes, c.readings) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral(", %1 recognition passes)").arg(c.readings))) << c.name;
        EXPECT_EQ(look->decks, c.want) << c.name;
        EXPECT_TRUE(look->withheld.empty()) << c.name;
    }
}

// A deck the reader left out, its letter not told, withholds no other: the decks given stand, and
// the look says, for each deck not given, why it may be among those seen.
TEST(Analysis, ADeckLeftOutWithholdsOnlyItself) {
    ScopedProgram serato(core::djsoft::SERATO);
    AnalysisRig rig;
    rig.say({});
    rig.serato.decks = [](const QImage &, const Words &, const ReadMore &) { return DeckMap{{'A', {100, 40}}}; };
    rig.serato.left_out = [](const QImage &) {
        return std::optional<QString>(QStringLiteral("the deck number of the square at (700, 40) could not be read"));
    };
    const auto look = rig.analyzer->analyze(shot({800, 500}, {0, 0, 800, 500}, {}, {}));
    ASSERT_TRUE(look);
    EXPECT_EQ(look->decks, (DeckMap{{'A', {100, 40}}}));
    ASSERT_EQ(look->withheld.size(), 3u);
    EXPECT_EQ(look->withheld.at('B'), QStringLiteral("the deck number of the square at (700, 40) could not be read"));
    EXPECT_TRUE(look->withheld.count('C') && look->withheld.count('D'));
}

TEST(Analysis, AFailingReaderReleasesTheLock) {
    ScopedProgram serato(core::djsoft::SERATO);
    AnalysisRig rig;
    rig.say({});
    rig.serato.decks = [](const QImage &, const Words &, const ReadMore &) -> DeckMap {
        throw std::runtime_error("reader broke");
    };
    const ScreenShot s = shot({800, 500}, {0, 0, 800, 500}, {}, {});
    EXPECT_THROW(rig.analyzer->analyze(s), std::runtime_error);
    rig.serato.decks = [](const QImage &, const Words &, const ReadMore &) { return DeckMap{{'B', {500, 50}}}; };
    const auto look = rig.analyzer->analyze(s);
    ASSERT_TRUE(look) << "the lock was released";
    EXPECT_EQ(look->decks.letters(), QStringLiteral("B"));
}

} // namespace

namespace {

// VirtualDJ's enlarged re-readings run under the analysis lock: a look that asks for the lock
// meanwhile (the next opening of the search window) goes before them instead of waiting for both.
TEST(Analysis, AWaitingLookGoesBeforeEnlargedReReadings) {
    using namespace std::chrono_literals;
    AnalysisRig rig;
    rig.engine->delay = 500ms; // room for the second look to ask while the first reading runs
    rig.say({});               // no deck seen: both re-readings run
    const ScreenShot vdj = shot({800, 500}, {0, 0, 800, 500}, {}, {});
    std::atomic<int> order{0};
    int vdj_done = 0, other_done = 0;
    std::thread first([&] {
        rig.analyzer->analyze(vdj, core::djsoft::VIRTUALDJ);
        vdj_done = ++order;
    });
    ASSERT_TRUE(rig.engine->wait_calls(1)); // the first reading of the VirtualDJ look runs
    std::thread second([&] {
        rig.analyzer->analyze(vdj, core::djsoft::SERATO);
        other_done = ++order;
    });
    second.join();
    first.join();
    EXPECT_EQ(other_done, 1) << "it waited for the first reading only, not for the two re-readings";
    EXPECT_EQ(vdj_done, 2);
    EXPECT_EQ(rig.engine->calls, 5) << "the VirtualDJ look still read three times";
}

} // namespace

namespace {

// A reader whose choices lose the words it needs (a colour test that matches nothing of a skin, a
// part it skips) reads the window again plainly when it gave no deck and read far fewer words than
// the window shows text; a reading that gave a deck is not read again.
TEST(Analysis, AReaderThatLosesTheWindowsWordsReadsItPlainly) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    ScopedProgram serato(core::djsoft::SERATO);
    QImage img = canvas(1200, 640, grey(30));
    {
        QPainter p(&img);
        p.setFont(test::pixel_font(QStringLiteral("DejaVu Sans"), 12, true));
        p.setPen(QColor(225, 225, 225));
        const char *labels[] = {"SYNC", "CUE", "PLAY", "LOOP", "MASTER", "KEY", "BPM", "FX"};
        for (int row = 0; row < 5; ++row)
            for (int i = 0; i < 8; ++i)
                for (const int half : {0, 600})
                    p.drawText(QPoint(half + 40 + 68 * i, 60 + 110 * row), QString::fromLatin1(labels[(i + row) % 8]));
    }
    // The decks where the reader sees CUE on the window's lowest row, left and right.
    auto decks = [](const QImage &, const Words &words, const ReadMore &) {
        DeckMap out;
        for (const WordBox &w : words)
            if (w.text == QLatin1String("CUE") && w.y > 480)
                out.set(w.x < 600 ? 'A' : 'B', {w.x, w.y});
        return out;
    };
    const Choose nothing = [](const QImage &, std::vector<QRect>) { return std::vector<QRect>{}; };
    struct C {
        const char *name;
        Choose areas;
        bool plain;
        bool by_pixels = false; // the reader finds its decks without words
    };
    const C cases[] = {
        {"a mask that keeps nothing", nothing, true},
        {"a mask that keeps the upper rows only",
         [](const QImage &, std::vector<QRect> s) {
             std::erase_if(s, [](const QRect &r) { return r.top() > 60; });
             return s;
         },
         true},
        {"no mask", {}, false},
        {"a mask that keeps nothing, the decks found without words", nothing, false, true},
    };
    for (const C &c : cases) {
        velmora::test::FakeReader reader;
        reader.areas = c.areas;
        reader.decks = c.by_pixels ? [](const QImage &, const Words &,
                                        const ReadMore &) { return DeckMap{{'A', {100, 500}}, {'B', {700, 500}}}; }
                                   : std::function<DeckMap(const QImage &, const Words &, const ReadMore &)>(decks);
        Analyzer analyzer(
            nullptr, [](Point p) { return p; }, LookCache::Clock{}, reader.for_serato());
        LogCapture log;
        const auto look = analyzer.analyze({img, {0, 0, 1200, 640}, REF_SCALE, 1.0}, core::djsoft::SERATO);
        ASSERT_TRUE(look) << c.name;
        EXPECT_EQ(look->decks.letters(), QStringLiteral("AB")) << c.name;
        EXPECT_EQ(look->plain, c.plain) << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("reading it plainly")), c.plain) << c.name;
        if (!c.by_pixels) {
            EXPECT_GE(look->words, 60) << c.name << ": the words of the plain reading are the look's";
        }
    }
}

} // namespace
