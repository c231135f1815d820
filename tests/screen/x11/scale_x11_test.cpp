// The interface scale on this desktop, given each way Linux programs take it (Xft.dpi in the
// display's resource database, GDK_SCALE, QT_SCALE_FACTOR), reaches the screen reading through
// the X11 layer: every program's drawn window at 1.0, 1.25, 1.5 and 2.0 has its decks and its
// preparation list found where they are. Given nothing, the layer says 1.0, and a window drawn at
// 2.0 is still read right.
#include "../screen_helpers.h"
#include "fixtures/recall.h"
#include "platform/sysutil.h"

#include <gtest/gtest.h>

#include "desktop_scale.h" // last: it brings in Xlib

using namespace velmora;
using Way = test::DesktopScale::Way;

namespace {

fixture::Variant at_scale(const char *program, double scale) {
    fixture::Variant v;
    v.program = QString::fromLatin1(program);
    v.traktor.scale = v.rekordbox.scale = v.serato.scale = v.virtualdj.scale = scale;
    return v;
}

// The look at the variant's window with the interface scale the operating-system layer gives.
fixture::Score look_with_the_layers_scale(const fixture::Variant &v, screen::Analyzer &reader) {
    const fixture::DrawnWindow drawn = fixture::draw_variant(v);
    const QPoint origin(100, 50);
    const screen::Rect rect{origin.x(), origin.y(), origin.x() + drawn.image.width(),
                            origin.y() + drawn.image.height()};
    const double ui = platform::ui_scale({rect.left, rect.top, rect.right, rect.bottom}, 1.0);
    reader.forget_last_look();
    return fixture::judge(drawn, reader.analyze({drawn.image, rect, ui, 1.0}, fixture::program_of(v)), origin);
}

TEST(InterfaceScale, EveryProgramsWindowIsReadAtTheDesktopsScale) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const char *program : {"traktor", "rekordbox", "serato", "virtualdj"})
        for (const double scale : {1.0, 1.25, 1.5, 2.0})
            for (const Way way : {Way::XftDpi, Way::GdkScale, Way::QtScaleFactor}) {
                const test::DesktopScale desktop(way, scale);
                const fixture::Score s = look_with_the_layers_scale(at_scale(program, scale), reader);
                const std::string what = std::string(program) + " at " + std::to_string(scale) + " by " +
                                         test::DesktopScale::name(way) + ": " +
                                         s.faults.join(QStringLiteral("; ")).toStdString();
                EXPECT_EQ(s.found, s.decks) << what;
                EXPECT_EQ(s.false_decks, 0) << what;
                EXPECT_EQ(s.prep_found, s.preps) << what;
                EXPECT_EQ(s.false_preps, 0) << what;
            }
}

// Nothing on the desktop says the scale: the layer gives 1.0 for a window drawn at 2.0. What that
// reads stands where the window bears it out (Rekordbox's deck numbers); otherwise the labels'
// scale checks it or, where it read no deck, is tried next. Serato's reading reads no labels of
// its decks: it has the layer's scale only.
TEST(InterfaceScale, GivenNothingTheLabelsShowTheScale) {
    if (test::SLOW_RECOGNITION)
        GTEST_SKIP() << "whole-window text recognition runs in the normal build";
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    for (const char *program : {"traktor", "rekordbox", "virtualdj"}) {
        const fixture::Score s = look_with_the_layers_scale(at_scale(program, 2.0), reader);
        const std::string what = std::string(program) + ": " + s.faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(s.found, s.decks) << what;
        EXPECT_EQ(s.false_decks, 0) << what;
        EXPECT_EQ(s.false_preps, 0) << what;
    }
}

} // namespace
