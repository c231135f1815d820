#pragma once
// What a screen reader sees of another program on the display: its windows and controls with
// their role, name, place on screen and state, read over the accessibility bus (AT-SPI) of a
// D-Bus session of the test's own. A test finds a control by what it shows ("★", "⚙ הגדרות…") and
// then presses it with the real pointer or keys; nothing is pressed through this bus.
//
//   test::SessionBus bus(env);                  // before the program starts
//   env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
//   env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
//   ... start the program with env ...
//   test::ScreenReader reader(bus.address());
//   const auto button = reader.wait_for(pid, test::Find::named("★").role("push button"));
//   test::click(button->center());
#include "child_process.h"

#include <QDBusConnection>
#include <QMap>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::test {

// A D-Bus session bus for the programs a test starts, ended with it (the accessibility bus that
// the session starts on demand ends with it too). env is the environment it runs in: give it the
// test's private HOME and XDG_RUNTIME_DIR, so the accessibility bus's socket lands there.
class SessionBus {
public:
    explicit SessionBus(const QProcessEnvironment &env);
    bool ok() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    ChildProcess m_daemon;
    QString m_address;
};

// One control or window as the accessibility bus shows it, read at one moment.
struct Seen {
    QString service, path; // where it lives on the bus
    QString role;          // AT-SPI's role name: "push button", "menu item", "label", "dialog", …
    QString name;          // the text it shows (a label's, a button's, a window's title)
    QString description;   // its tool tip, where it has one
    QRect rect;            // on screen
    quint64 states = 0;    // AT-SPI state bits
    int depth = 0;         // 0 for the program itself, 1 for its windows, …
    int window = -1;       // index of the window (depth 1) it belongs to, in the same snapshot

    bool showing() const;
    bool checked() const;
    bool enabled() const;
    bool focused() const;
    QPoint center() const { return rect.center(); }
};

// What to look for: every given part must hold.
struct Find {
    std::optional<QString> role, name, name_part, description_part;
    std::optional<QString> window_part; // the title of the window that holds it
    bool showing_only = true;
    static Find named(const QString &name) { return Find{}.with_name(name); }
    static Find containing(const QString &part) { return Find{}.with_part(part); }
    static Find of_role(const QString &role) { return Find{}.with_role(role); }
    Find &with_name(const QString &n) { return name = n, *this; }
    Find &with_part(const QString &p) { return name_part = p, *this; }
    Find &with_role(const QString &r) { return role = r, *this; }
    Find &with_tip(const QString &p) { return description_part = p, *this; }
    Find &within(const QString &title_part) { return window_part = title_part, *this; }
    // s matches; seen is the snapshot it belongs to (for the window's title).
    bool matches(const Seen &s, const std::vector<Seen> &seen) const;
    QString describe() const;
};

class FocusListener;

// The program's windows are its children on the bus; menus are not (Qt leaves pop-ups out), so a
// menu is read from the item that has the focus: open it, press Down, then read menu().
class ScreenReader {
public:
    // session_address: the address of the session bus the program was started on.
    explicit ScreenReader(const QString &session_address);
    ~ScreenReader();
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    // Every showing control of the program with this process id, windows first in each window's
    // order; empty while the program is not on the bus yet.
    std::vector<Seen> snapshot(qint64 pid);
    // The first showing control that matches; none when there is none now.
    std::optional<Seen> find(qint64 pid, const Find &what);
    std::vector<Seen> find_all(qint64 pid, const Find &what);
    // Waits, running the event loop, until a control matches.
    std::optional<Seen> wait_for(qint64 pid, const Find &what, int ms = 10000);
    // Waits until nothing matches any more.
    bool wait_gone(qint64 pid, const Find &what, int ms = 10000);
    // The text of an editable text field (its name is not its text).
    QString text_of(const Seen &field);
    // The open menu of the program whose item has the focus (the menu first, then its items); empty
    // while no menu item has it.
    std::vector<Seen> menu(qint64 pid);
    // Waits until a menu item has the focus and returns its menu.
    std::vector<Seen> wait_for_menu(qint64 pid, int ms = 10000);
    // Forgets the focus seen so far (before a new menu opens).
    void forget_focus();

    // The program's windows and their named controls now, one line each ("dialog 'הגדרות' at 10,20
    // 600x400", a level deeper for what a window holds), for failures.
    QString windows_text(qint64 pid, int max_lines = 120);

private:
    std::optional<QString> root_of(qint64 pid);
    // Every showing control below the object, itself first (at depth).
    std::vector<Seen> walk(const QString &service, const QString &path, int depth);
    QString m_session_name, m_bus_name;
    std::optional<QDBusConnection> m_bus;
    std::unique_ptr<FocusListener> m_focus;
    // The bus name of the program last found (a process keeps its name while it runs).
    qint64 m_root_pid = -1;
    QString m_root_name;
};

} // namespace velmora::test
