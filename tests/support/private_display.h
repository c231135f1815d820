#pragma once
// The display of a test program that sends keys, moves the pointer or depends on focus: an Xvfb
// and a window manager of its own, started before the application object and ended with the
// program, inside a process space of its own where the system grants one. Nothing another test
// program does — its windows, its focus, its pointer, the programs it starts under a DJ program's
// name — reaches it, however many run at once.
#include <sys/types.h>

namespace velmora::test {

// Runs the rest of the program inside new PID and mount namespaces (its own /proc) when the
// system allows them, and returns there; the process that called it only waits and exits with
// the tests' status. Where namespaces are refused it says so in one line and returns at once.
// Whatever the tests leave running ends with them.
void enter_own_process_space(int argc, char **argv);

// An Xvfb screen of 1920 x 1080 at depth 24 with openbox on it; DISPLAY points at it for its
// lifetime. The environment may ask for another size (VELMORA_TEST_SCREEN, "3840x2160"), an
// Xft.dpi in its resource database (VELMORA_TEST_XFT_DPI), monitors that split the screen as RandR
// lists them (VELMORA_TEST_MONITORS, "1920x1080+0+0,1920x1080+1920+0"), another window manager
// (VELMORA_TEST_WM: openbox, mutter, kwin, metacity, icewm, fluxbox, xfwm4 or none), a
// compositing manager over it (VELMORA_TEST_COMPOSITOR: xcompmgr or picom), another depth
// (VELMORA_TEST_DEPTH, 16) and a server without the Composite extension (VELMORA_TEST_COMPOSITE=off):
// see desktop_run.h.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    // False (after a line on stderr saying why) when the server, the window manager or the
    // compositing manager did not come up.
    bool ok() const { return m_ok; }
    // Stops the display's window manager (and what it started) where it stands, or lets it go on:
    // the windows keep the frames and places it gave them, and what it has not yet done waits. False
    // where the display has none.
    bool hold_window_manager(bool held) const;

private:
    pid_t m_server = -1;
    pid_t m_wm = -1;
    pid_t m_compositor = -1;
    bool m_ok = false;
};

// The running program's display (see above); none before it starts and after it ends.
const PrivateDisplay *private_display();

} // namespace velmora::test
