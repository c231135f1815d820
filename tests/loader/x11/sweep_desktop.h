#pragma once
// The sweep's own look at the test display, apart from the program's capture and window code
// that the sweep measures: what the screen shows, which window has the keyboard (with a window
// manager or without one), and a window minimised as the DJ does it.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <optional>

namespace velmora::loadertest::sweep_desktop {

// What the screen shows inside rect (on the screen), at any depth; null when it cannot be read.
// With a step, only every step-th pixel of every step-th row: a picture that much smaller.
QImage screen_picture(const QRect &rect, int step = 1);
// The top-level window that has the keyboard: the window manager's active one, or without a
// window manager the window the focus is in (the root's child that holds it); 0 for none.
unsigned long keyboard_window();
// Minimises the window as its title bar's button does (without a window manager: the program
// hides it); true once it no longer shows, false when it still does after ms.
bool minimise(unsigned long window, int ms = 20000);
// The top-left corner of the window's own area (without the window manager's frame) on the
// screen; none when the window is gone.
std::optional<QPoint> window_origin(unsigned long window);
// Where the window stands on the screen with the window manager's frame round it; none when it
// does not show.
std::optional<QRect> window_frame(unsigned long window);

} // namespace velmora::loadertest::sweep_desktop
