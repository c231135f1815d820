#pragma once
// The test display's real pointer and keyboard (XTest), as a DJ's hands: what a program under
// test receives is what the X server sends it, key maps and keyboard groups included. Also a look
// at the display's window tree for windows no screen reader shows (a tray host).
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace velmora::test::xinput {

// Moves the pointer there and clicks the button (1 left, 3 right).
void click(QPoint at, int button = 1);
void double_click(QPoint at);
void move_to(QPoint at);
// Presses the left button at from, moves to to in small steps as a hand does, and lets go.
void drag(QPoint from, QPoint to);
// Turns the wheel there: clicks > 0 scroll down, < 0 up.
void wheel(QPoint at, int clicks);
// Presses and releases a key combination as platform::press_keys names it ("ctrl+space",
// "shift+left", "return", "escape").
void press(const QString &combo);
// Types the text key by key. Each character is typed with the key and keyboard group that give
// it in the display's layouts (Hebrew letters need a Hebrew group: see KeyboardLayouts); the group
// in use before is locked again afterwards. False when a character has no key.
bool type_text(const QString &text);

// The place on screen of the first window that shows whose class (either part of WM_CLASS) is
// `klass`, searched through the whole window tree.
std::optional<QRect> window_of_class(const QString &klass);
// The title of the window in front at that point: the topmost window with a title there that
// the window manager manages (pop-ups and the manager's own untitled windows left out), none when
// there is none.
std::optional<QString> top_window_at(QPoint at);
// The process that owns the window in front at that point (as top_window_at finds it), by the
// process id its program put on it; none when there is none or it says none.
std::optional<qint64> top_window_pid_at(QPoint at);
// The window (a top-level one, with the frame the window manager gave it) is the one in front at
// that point: what a press there reaches.
bool in_front_at(unsigned long window, QPoint at);
// Where the point `in_window` of the window (in its own coordinates) shows on the screen, once the
// window stands in front there: read from the display at each try, as the window manager may
// place a window later than its program believes it stands. None when it does not within ms.
std::optional<QPoint> shown_at(unsigned long window, QPoint in_window, int ms = 60000);
// How many pop-ups show now: top-level windows a program places itself (override-redirect) and
// names (WM_CLASS), as Qt's menus, drop-down lists and submenus are. Tool tips do not count, nor
// nameless ones such as a tray host's own, which stay up for good.
int popups_shown();

// The window the window manager holds active (_NET_ACTIVE_WINDOW): its class (WM_CLASS, either
// part) and whether it shows. A window that closed stays the active one until the window manager
// has handed the focus on; a menu opened before then closes when it does.
struct Active {
    unsigned long window = 0; // none: 0
    QString klass;            // empty: none, or a window without a class
    bool showing = false;
};
Active active_window();
// The window manager has taken the window in (it set its WM_STATE): everything it was asked before
// the window showed has been done.
bool managed(unsigned long window);

// The first window that shows whose class (either part of WM_CLASS) is `klass`; none when none
// shows.
std::optional<unsigned long> window_id_of_class(const QString &klass);
// Asks the window manager to minimise a top-level window, as its title bar's button does (ICCCM's
// WM_CHANGE_STATE); false when the request could not be sent.
bool minimise(unsigned long window);
// The window manager keeps the window minimised (ICCCM's iconic state, or EWMH's hidden state): some
// keep a minimised window mapped, and only show it no more.
bool minimised(unsigned long window);

// Moves a top-level window as the DJ does by its title bar, so that its own area (the window
// without the frame the window manager draws round it) has its top-left corner at `to`, in the
// display's pixels: also off the screen's edges. True once the window stands there (asked again
// while the window manager places it a frame's width off), false when it does not within ms or the
// window manager keeps it elsewhere (on the screen).
bool place_window(unsigned long window, QPoint to, int ms = 20000);

// What the screen shows inside rect (on the screen), at any depth, as the test's own look apart
// from the program's capture; null when it cannot be read. With a step, only every step-th pixel
// of every step-th row: a picture that much smaller.
QImage screen_picture(const QRect &rect, int step = 1);
// The top-level window has the keyboard: it is the window manager's active one, or without a
// window manager the focus is in it.
bool has_keyboard(unsigned long window);
// Minimises the window as its title bar's button does (without a window manager: the program
// hides it); true once it is minimised or no longer shows, false when it still does after ms.
bool minimise_now(unsigned long window, int ms = 20000);
// The top-left corner of the window's own area (without the window manager's frame) on the
// screen; none when the window is gone.
std::optional<QPoint> window_origin(unsigned long window);
// Where the window stands on the screen with the window manager's frame round it; none when it
// does not show.
std::optional<QRect> window_frame(unsigned long window);

} // namespace velmora::test::xinput
