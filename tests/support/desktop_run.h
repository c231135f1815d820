#pragma once
// One display test run again on a desktop of another size and interface scale: a child copy of
// the test program, running only that test, on a private display of its own whose resource
// database states the desktop's Xft.dpi, with the program's own Qt scale set the way a machine
// sets it (from Xft.dpi alone, QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS). The test program is
// the program under test (its search window, its loader), so its Qt scale must be set before
// its application object exists: hence a copy of its own.
//
//   TEST_P(Suite, Name) {
//       if (!test::on_desktop(GetParam().desktop))
//           return test::run_on_desktop(GetParam().desktop);  // the copy's verdict
//       ...  // runs in the copy
//   }
#include <QString>

namespace velmora::test {

struct Desktop {
    int width = 1920, height = 1080; // the screen, in the display's pixels
    int xft_dpi = 0;                 // stated in the resource database; 0: none
    QString qt_variable;             // set for the program: QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS; empty: none
    QString qt_value;
    QString monitors;      // the screen split into RandR monitors, "WxH+X+Y,..."; empty: one
    QString wm;            // the window manager (private_display.h); empty: openbox
    QString compositor;    // a compositing manager over it, "xcompmgr" or "picom"; empty: none
    int depth = 24;        // the screen's depth in bits
    bool composite = true; // false: a server without the Composite extension
    QString describe() const;
};

// True in the copy started for this desktop.
bool on_desktop(const Desktop &desktop);
// Runs the current test in a copy on the desktop, its output passed on; fails the current test
// when the copy fails or does not end.
void run_on_desktop(const Desktop &desktop);

} // namespace velmora::test
