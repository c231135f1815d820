// The X11 layer's input: XTest for the pointer and the keys, XKB for the keyboard layout.

#include "platform/x11/connection.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velmora::platform::x11 {

// False covers both a missing display and a server without XTEST. The three numbers are outputs
// the query requires, and they are dropped.
bool X11Input::allowed() {
    if (!m_c.open())
        return false;
    std::lock_guard lock(m_c.mutex);
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(m_c.dpy, "XTEST", &opcode, &event, &error);
}

QPointF X11Input::pointer() {
    if (!m_c.open())
        throw PlatformError("no X display");
    // open() has already released the mutex it took for itself, so it is taken again here to cover
    // the Xlib call.
    std::lock_guard lock(m_c.mutex);
    Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // The query fails when the pointer is not on the root window's X screen. On success rx and ry
    // are root coordinates.
    if (!XQueryPointer(m_c.dpy, m_c.root, &r, &child, &rx, &ry, &wx, &wy, &mask))
        throw PlatformError("the pointer is on another screen");
    return QPointF(rx, ry);
}

void X11Input::post_mouse(Mouse kind, double x, double y) {
    if (!m_c.open())
        throw PlatformError("no X display");
    std::lock_guard lock(m_c.mutex);
    // A press or release happens wherever the pointer is, and x and y count for moves only: a
    // click at a place needs a Moved first.
    switch (kind) {
    case Mouse::Moved:
    case Mouse::Dragged:
        // X needs no separate kind of move while the button is held.
        XTestFakeMotionEvent(m_c.dpy, -1, rules::round_even(x), rules::round_even(y), CurrentTime);
        break;
    case Mouse::Down: XTestFakeButtonEvent(m_c.dpy, 1, True, CurrentTime); break;
    case Mouse::Up: XTestFakeButtonEvent(m_c.dpy, 1, False, CurrentTime); break;
    }
    XFlush(m_c.dpy);
}

void X11Input::post_key(std::uint32_t keysym, bool down) {
    if (!m_c.open())
        throw PlatformError("no X display");
    std::lock_guard lock(m_c.mutex);
    // This finds a key, not a character: XK_a and XK_A give the same code, and what it types
    // depends on the layout group and modifiers in force.
    const KeyCode code = XKeysymToKeycode(m_c.dpy, keysym);
    if (!code)
        throw PlatformError("the keyboard has no key for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(m_c.dpy, code, down ? True : False, CurrentTime);
    XFlush(m_c.dpy);
}

bool X11Input::modifiers_held() {
    if (!m_c.open())
        return false;
    std::lock_guard lock(m_c.mutex);
    const auto state = m_c.keyboard();
    if (!state)
        throw PlatformError("cannot read the keyboard state");
    // Caps Lock is outside the mask, so leaving it on does not count as a held modifier.
    return (state->mods & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)) != 0;
}

std::optional<int> X11Input::active_group() {
    if (!m_c.open())
        return std::nullopt;
    std::lock_guard lock(m_c.mutex);
    const auto state = m_c.keyboard();
    return state ? std::optional(int(state->group)) : std::nullopt;
}

std::optional<int> X11Input::latin_group() {
    if (!m_c.open())
        return std::nullopt;
    std::lock_guard lock(m_c.mutex);
    const auto state = m_c.keyboard();
    if (!state)
        return std::nullopt;
    const KeyCode a = XKeysymToKeycode(m_c.dpy, XK_a);
    if (!a)
        return std::nullopt;
    // The layout in use is Latin when its 'a' key gives a; else the first layout where it does.
    if (XkbKeycodeToKeysym(m_c.dpy, a, state->group, 0) == XK_a)
        return int(state->group);
    // With Russian as group 0 (active) and US as group 1, the key gives a Cyrillic letter in group
    // 0, so the loop returns 1.
    for (int g = 0; g < XkbNumKbdGroups; ++g)
        if (XkbKeycodeToKeysym(m_c.dpy, a, g, 0) == XK_a)
            return g;
    return std::nullopt;
}

bool X11Input::select_group(int group) {
    if (!m_c.open())
        return false;
    std::lock_guard lock(m_c.mutex);
    const bool ok = XkbLockGroup(m_c.dpy, XkbUseCoreKbd, unsigned(group));
    // Waits until the server has handled the lock, so keys posted next are read in the new group;
    // ok tells only that the request was sent.
    XSync(m_c.dpy, False);
    return ok;
}

} // namespace velmora::platform::x11
