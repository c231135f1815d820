#pragma once
// The DJ program's life cycle: standby (no supported DJ program runs) and active (one does).
// `watch`, run every 2 s, notices a second copy that asked to be shown, asks the DJ-program table
// which program runs and calls `activate` or `deactivate` (both, in that order, when another
// program took the current one's place). These are the only places that change
// `core::djsoft::current()` and the active flag; the other wiring classes read `active()`.
//
// Activation and standby run their steps one by one: a failing step is logged as "Uncaught" and
// the others still run, so the system is never left half active. GUI thread only.
#include <QObject>
#include <QString>
#include <QTimer>

namespace velmora::app {

class Shell;

class LifeCycle : public QObject {
    Q_OBJECT
public:
    // shell: the objects the life cycle starts and stops (all made before the first watch).
    LifeCycle(Shell &shell, bool login);

    // Starts the 2 s watcher and runs one watch at once.
    void start();
    void watch();
    void activate();
    void deactivate();

    bool active() const { return m_active; }
    // The library was started once in this process (first activation done).
    bool started() const { return m_started; }
    // A second copy asked this one to show itself; the icon stays for the rest of the run.
    bool shown_by_hand() const { return m_shown_by_hand; }

    const bool login;
    const QString show_request; // the second copy's marker file

private:
    void ready_notice();

    Shell &m_shell;
    bool m_active = false;
    bool m_started = false;
    bool m_shown_by_hand = false;
    QTimer m_watcher;
};

} // namespace velmora::app
