// The Finder on a real display: the drawn window runs as its own program posing as Traktor,
// and the whole path (capture through the X11 layer, analysis on a worker thread, the look
// cache on the next opening) finds its decks and Preparation slot where they are.
#include "../screen_helpers.h"
#include "child_process.h"
#include "fixtures/djfixture.h"
#include "platform/layer.h"
#include "platform/sysutil.h"
#include "screen/finder.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::screen;

namespace {

// The X11 layer reports one interface unit per pixel, as a DJ program at its plain size draws.
// A DJ program zoomed by its own setting draws larger; this layer passes everything to the
// display's layer and reports that zoom, as a layer that can read it would.
class ZoomedLayer : public platform::Layer, platform::Capture {
public:
    ZoomedLayer(platform::Layer &inner, double zoom) : m_inner(inner), m_zoom(zoom) {}
    platform::Windows *windows() override { return m_inner.windows(); }
    platform::Input *input() override { return m_inner.input(); }
    platform::Capture *capture() override { return this; }
    platform::ClipboardFiles *clipboard_files() override { return m_inner.clipboard_files(); }
    platform::Shortcuts *shortcuts() override { return m_inner.shortcuts(); }
    platform::Processes *processes() override { return m_inner.processes(); }

    bool preflight() override { return m_inner.capture()->preflight(); }
    QImage window_image(std::uint64_t w, const platform::Rect &r) override {
        return m_inner.capture()->window_image(w, r);
    }
    QImage screen_image(const platform::Rect &r) override { return m_inner.capture()->screen_image(r); }
    double ui_scale(const platform::Rect &r, double ppc) override {
        return m_inner.capture()->ui_scale(r, ppc) * m_zoom;
    }
    bool window_capture_first() const override { return m_inner.capture()->window_capture_first(); }

private:
    platform::Layer &m_inner;
    double m_zoom;
};

struct Case {
    const char *name;
    double scale;
    const char *decks;
    int prep;
    const char *size;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class FinderOnDisplay : public ::testing::TestWithParam<Case> {};

TEST_P(FinderOnDisplay, FindsTheDrawnDecksThroughTheWholePath) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    const Case c = GetParam();
    const QStringList args{QStringLiteral("--scale"),    QString::number(c.scale),   QStringLiteral("--decks"),
                           QString::fromLatin1(c.decks), QStringLiteral("--prep"),   QString::number(c.prep),
                           QStringLiteral("--size"),     QString::fromLatin1(c.size)};
    test::ChildProcess program;
    ASSERT_TRUE(program.start(QStringLiteral(VELMORA_BINARY_DIR "/tests/fixtures/djfixture"), args));
    ASSERT_TRUE(program.wait_line(QStringLiteral("ready")));
    const fixture::DrawnWindow drawn = fixture::draw_traktor(fixture::layout_from_arguments(args));

    test::ScopedProgram traktor(core::djsoft::TRAKTOR);
    ZoomedLayer zoomed(platform::layer(), c.scale);
    std::optional<platform::ScopedLayer> use_zoom;
    if (c.scale != 1.0)
        use_zoom.emplace(zoomed);
    ASSERT_TRUE(platform::process_running(QStringLiteral("traktor")));
    auto reader = std::make_shared<Analyzer>();
    Finder finder(reader, {}, std::chrono::minutes(1)); // however long the reading takes on a busy machine
    finder.look_async(platform::traktor_in_front());
    const auto look = finder.result();
    ASSERT_TRUE(look) << "a look of the window";
    EXPECT_EQ(look->rect.width(), drawn.image.width());
    EXPECT_EQ(look->rect.height(), drawn.image.height());

    QString shown;
    for (const auto &[letter, band] : drawn.decks)
        shown += QChar(letter);
    EXPECT_EQ(look->decks.letters(), shown);
    for (const auto &[letter, p] : look->decks) {
        const QRect band = drawn.decks.at(letter).translated(look->rect.left, look->rect.top);
        EXPECT_TRUE(band.contains(p.x, p.y)) << "deck " << letter << " at (" << p.x << ", " << p.y << ")";
    }
    ASSERT_EQ(look->prep.has_value(), drawn.prep.has_value());
    if (drawn.prep) {
        const QRect slot = drawn.prep->translated(look->rect.left, look->rect.top);
        EXPECT_TRUE(slot.contains(look->prep->x, look->prep->y));
    }

    // The next opening of the search window over the unchanged window: the same answer, from the
    // look cache, without reading text.
    test::LogCapture log;
    finder.look_async(platform::traktor_in_front());
    const auto again = finder.result();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->decks, look->decks);
    EXPECT_EQ(again->prep, look->prep);
    EXPECT_TRUE(log.contains(QStringLiteral("no text reading")));
}

INSTANTIATE_TEST_SUITE_P(Traktor, FinderOnDisplay,
                         ::testing::Values(Case{"FullOverSmall_at_100", 1.0, "FFSS", 3, "1280x760"},
                                           Case{"TwoFull_at_200", 2.0, "FFNN", 0, "900x480"},
                                           Case{"FourSmall_at_150", 1.5, "SSSS", -1, "1100x600"}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
