// The window analysis: scale, screen points, the look cache around it, and the dispatch to the
// layout readers of the DJ program in use. The recogniser is scripted here; the drawn-window
// tests run the real one.
#include "screen/analysis.h"
#include "screen_helpers.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::traktor_view;
using velmora::test::canvas;
using velmora::test::grey;
using velmora::test::LogCapture;
using velmora::test::ScopedProgram;
using velmora::test::ScriptedEngine;
using velmora::test::word;

namespace {

// An analyzer over a scripted engine that the test can reach.
struct Rig {
    ScriptedEngine *engine = nullptr;
    std::shared_ptr<Ocr> ocr;
    std::unique_ptr<Analyzer> analyzer;
    explicit Rig(Analyzer::KeepOffDock keep = [](Point p) { return p; }, bool startable = true) {
        ocr = std::make_shared<Ocr>([this, startable]() -> std::unique_ptr<OcrEngine> {
            if (!startable)
                throw OcrStartError("no data", QStringLiteral("no_latin"));
            auto e = std::make_unique<ScriptedEngine>();
            engine = e.get();
            return e;
        });
        analyzer = std::make_unique<Analyzer>(ocr, std::move(keep));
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
    ScopedProgram serato(djsoft::SERATO);
    struct C {
        const char *name;
        ScreenShot shot;
        QSize seen;  // the picture the readers get
        Point want;  // screen point of the image point (100, 40)
    };
    const C cases[] = {
        {"two items: reference scale, one pixel a point", shot({800, 500}, {10, 20, 810, 520}, {}, {}), {800, 500},
         {110, 60}},
        {"a Retina screen", shot({1600, 1000}, {10, 20, 810, 520}, 2.0, 2.0), {1000, 625}, {90, 52}},
        {"within 2 % of the reference: not resized, still divided", shot({800, 500}, {10, 20, 810, 520}, 1.26, 1.0),
         {800, 500}, {111, 60}},
        {"interface scale 1.0", shot({800, 500}, {10, 20, 810, 520}, 1.0, 1.0), {1000, 625}, {90, 52}},
    };
    for (const C &c : cases) {
        Rig rig;
        rig.say({});
        QSize seen;
        OtherReaders readers;
        readers.find_serato_decks = [&](const QImage &img) {
            seen = img.size();
            return DeckMap{{'A', {100, 40}}};
        };
        readers.find_serato_prepare = [](const QImage &, const Words &) { return Point{100, 40}; };
        rig.analyzer->set_readers(readers);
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
    ScopedProgram serato(djsoft::SERATO);
    // The usable area starts at y 70 here (a menu bar); points above are pulled down.
    Rig rig([](Point p) { return Point{p.x, std::max(p.y, 70)}; });
    rig.say({});
    OtherReaders readers;
    readers.find_serato_decks = [](const QImage &) {
        return DeckMap{{'A', {800, 100}}, {'B', {801, 100}}, {'C', {5, 0}}, {'D', {0, 500}}};
    };
    readers.find_serato_prepare = [](const QImage &, const Words &) { return Point{900, 0}; };
    rig.analyzer->set_readers(readers);
    LogCapture log;
    const auto look = rig.analyzer->analyze(shot({800, 500}, {0, 50, 800, 550}, {}, {}));
    ASSERT_TRUE(look);
    // A on the right edge stays, B one beyond goes; C is pulled off the bar; D on the bottom edge stays.
    EXPECT_EQ(look->decks, (DeckMap{{'A', {800, 150}}, {'C', {5, 70}}, {'D', {0, 550}}}));
    EXPECT_EQ(look->prep, (Point{900, 70})) << "the preparation point is not tested against the window";
    EXPECT_TRUE(log.contains(QStringLiteral("traktor view: dropped points outside the window (0, 50, 800, 550): {B: (801, 150)}")));
    EXPECT_TRUE(log.contains(QStringLiteral("traktor view: decks={A: (800, 150), C: (5, 70), D: (0, 550)} prep=(900, 70) (")));
}

// Full decks from their labels on a blank Traktor picture at the reference scale.
const Words TWO_DECKS{word("SYNC", 20, 140), word("CUE", 20, 300), word("SYNC", 820, 140), word("CUE", 820, 300),
                      word("MASTER", 80, 140), word("MASTER", 880, 140), word("Preparation", 20, 460, 80, 14),
                      word("House", 220, 460), word("Techno", 420, 460), word("Wedding", 820, 460)};

TEST(Analysis, TraktorLookIsCachedUntilTheWindowChanges) {
    ScopedProgram traktor(djsoft::TRAKTOR);
    Rig rig;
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
    Rig rig;
    rig.say(TWO_DECKS);
    QImage pic = canvas(1600, 1000, grey(19));
    for (const WordBox &w : TWO_DECKS)
        for (int x = w.x; x < w.x + 20; x += 2)
            pic.setPixelColor(x, w.y + 4, grey(220));
    const ScreenShot s{pic, {0, 0, 1600, 1000}, 1.25, 1.0};
    {
        ScopedProgram traktor(djsoft::TRAKTOR);
        ASSERT_TRUE(rig.analyzer->analyze(s));
        ASSERT_TRUE(rig.analyzer->cache().last());
    }
    ScopedProgram rekordbox(djsoft::REKORDBOX);
    const int before = rig.engine->calls;
    EXPECT_TRUE(rig.analyzer->analyze(s, true));
    EXPECT_EQ(rig.engine->calls, before + 1) << "Rekordbox reads the window";
    EXPECT_FALSE(rig.analyzer->cache().last()) << "and empties the cache";
}

TEST(Analysis, WithoutTextRecognitionOnlyTheCacheAnswers) {
    ScopedProgram traktor(djsoft::TRAKTOR);
    Rig rig([](Point p) { return p; }, false);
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
    ScopedProgram rekordbox(djsoft::REKORDBOX);
    struct C {
        const char *name;
        BrowserInfo info;
        std::optional<Point> row;
        std::optional<bool> selected;
    };
    const C cases[] = {
        {"with a row", {Point{100, 40}, 25, false, {}}, Point{110, 60}, true},
        {"without a row", {std::nullopt, 25, true, {}}, std::nullopt, std::nullopt},
    };
    for (const C &c : cases) {
        Rig rig;
        rig.say({});
        OtherReaders readers;
        std::optional<Point> asked;
        readers.find_rekordbox_browser = [&](const Words &) { return std::optional<BrowserInfo>(c.info); };
        readers.rekordbox_row_selected = [&](const QImage &, Point p) {
            asked = p;
            return true;
        };
        rig.analyzer->set_readers(readers);
        const auto look = rig.analyzer->analyze(shot({800, 500}, {10, 20, 810, 520}, {}, {}));
        ASSERT_TRUE(look && look->browser) << c.name;
        EXPECT_EQ(look->browser->row, c.row) << c.name;
        EXPECT_EQ(look->browser->selected, c.selected) << c.name;
        EXPECT_EQ(look->browser->count, 25) << c.name;
        if (c.row) {
            EXPECT_EQ(asked, (Point{100, 40})) << "the colour is read at the image point";
        }
        EXPECT_TRUE(look->decks.empty()) << "no deck reader: no decks";
    }
}

TEST(Analysis, TraktorDetailLinesWhenADeckOfTheFirstRowIsMissing) {
    ScopedProgram traktor(djsoft::TRAKTOR);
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
        Rig rig;
        rig.say(c.words);
        LogCapture log;
        ASSERT_TRUE(rig.analyzer->analyze(shot({1600, 1000}, {0, 0, 1600, 1000}, {}, {})));
        EXPECT_EQ(log.contains(QStringLiteral("traktor view detail: SYNC [(20, 140)] CUE [(20, 300)]")), c.detail) << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("traktor view detail: image 1600x1000 borders [[], []] PREP* []")), c.detail)
            << c.name;
    }
}

TEST(Analysis, AFailingReaderReleasesTheLock) {
    ScopedProgram serato(djsoft::SERATO);
    Rig rig;
    rig.say({});
    OtherReaders readers;
    readers.find_serato_decks = [](const QImage &) -> DeckMap { throw std::runtime_error("reader broke"); };
    rig.analyzer->set_readers(readers);
    const ScreenShot s = shot({800, 500}, {0, 0, 800, 500}, {}, {});
    EXPECT_THROW(rig.analyzer->analyze(s), std::runtime_error);
    readers.find_serato_decks = [](const QImage &) { return DeckMap{{'B', {500, 50}}}; };
    rig.analyzer->set_readers(readers);
    const auto look = rig.analyzer->analyze(s);
    ASSERT_TRUE(look) << "the lock was released";
    EXPECT_EQ(look->decks.letters(), QStringLiteral("B"));
}

} // namespace
