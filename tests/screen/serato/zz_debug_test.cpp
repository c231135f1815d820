/*
 * Draws each measured Serato window, brings it to the reference scale, saves that picture under
 * /tmp and prints the panels found in it, for comparing by eye; it has no expectations.
 */
#include "fixtures/djfixture_measured.h"
#include "screen/analysis.h"
#include "screen/serato/serato_panels.h"
#include <gtest/gtest.h>
using namespace velmora;
TEST(ZZDebug, Panels) {
    for (const fixture::MeasuredWindow &w : fixture::measured_windows()) {
        if (w.program != QLatin1String("serato")) continue;
        const fixture::DrawnWindow drawn = fixture::draw_measured(w);
        // The panels are read from the rescaled picture, so the printed rectangles match the saved
        // file's pixels, not the window's.
        const auto [pic, f] = screen::Analyzer::to_reference(drawn.image, w.scale);
        pic.save(QStringLiteral("/tmp/hs-ref-%1.png").arg(w.name));
        std::printf("%s %dx%d\n", qPrintable(w.name), pic.width(), pic.height());
        for (const auto &p : screen::serato_panels(pic))
            std::printf("  title %d,%d %dx%d header %d,%d %dx%d letters %d number %s\n", p.title.x(), p.title.y(), p.title.width(), p.title.height(),
                p.header.x(), p.header.y(), p.header.width(), p.header.height(), p.letters,
                p.number ? qPrintable(QStringLiteral("%1,%2 %3x%4").arg(p.number->x()).arg(p.number->y()).arg(p.number->width()).arg(p.number->height())) : "none");
    }
}
