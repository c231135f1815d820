// What the operating-system functions know of the DJ programs, over the layer's roles: which
// window and process are the DJ program's, whether it is in front, Traktor's version, and the
// keys and settings of Rekordbox's tag-list script on this system.
#include "core/djsoft.h"
#include "core/osflags.h"
#include "platform/layer.h"
#include "platform/portable.h"

#include <unistd.h>

namespace velmora::platform {

namespace {

// The process-name prefix of the DJ program in use.
QString dj_process() { return QString(core::djsoft::current().process); }

} // namespace

bool program_shown(const QString &prefix) {
    Layer &l = layer();
    // With no window role the best answer left is whether the process runs at all, shown or not.
    Windows *w = l.windows();
    if (!w)
        return process_running(prefix);
    Processes *p = l.processes();
    const QString want = prefix.toLower();
    for (const RunningApp &app : w->app_windows()) {
        // Either the window's own name or its process's name may match. The test below drops a
        // match only when own() is definitely false; an empty answer compares unequal to false and
        // lets the window through.
        const bool named = app.name.toLower().startsWith(want) ||
                           (app.pid > 0 && p && p->process_name(app.pid).toLower().startsWith(want));
        // A window whose process cannot be told is on this display all the same.
        if (named && !(app.pid > 0 && p && p->own(app.pid) == false))
            return true;
    }
    return false;
}

bool traktor_in_front() { return front_app_name().toLower().startsWith(dj_process()); }

bool dj_in_front() { return traktor_in_front(); }

void set_foreground(const std::optional<Rect> &dj_rect) { set_foreground(dj_rect, core::djsoft::current()); }

void set_foreground(const std::optional<Rect> &dj_rect, const core::djsoft::DJApp &program) {
    Layer &l = layer();
    Windows *w = l.windows();
    // The rectangle is only a sign that the DJ window was found; the program is then looked up by
    // name.
    if (!dj_rect || !w)
        return;
    const QString prefix = QString(program.process);
    for (const RunningApp &app : portable::running_apps(l)) {
        if (!app.name.toLower().startsWith(prefix))
            continue;
        // The first match ends the search, and if it is our own process nothing is activated.
        if (app.pid != ::getpid())
            w->activate({app.pid, app.window});
        return;
    }
}

std::optional<Version> traktor_version() {
    Layer &l = layer();
    Processes *p = l.processes();
    if (!p)
        return std::nullopt;
    // Looks for Traktor whichever DJ program is in use, unlike the window functions, which default
    // to the current one.
    const QString prefix = QString(core::djsoft::TRAKTOR.process);
    std::vector<rules::TraktorProcess> running;
    for (const RunningApp &app : p->list()) {
        if (!app.name.toLower().startsWith(prefix))
            continue;
        const std::int64_t pid = app.pid;
        // Reading a version is deferred: the rules call gets a function for each process and can
        // skip those it already knows. The pid is captured by value because the loop variable is
        // gone by then.
        running.push_back({pid, [p, pid]() -> std::optional<Version> {
                               const std::optional<QString> text = p->version_text(pid);
                               return text ? rules::bundle_version(*text) : std::nullopt;
                           }});
    }
    Layer::Memory &mem = l.memory();
    // Held through the whole rules call, including any version it reads, because the remembered
    // versions are passed in.
    std::lock_guard lock(mem.versions_mutex);
    return rules::traktor_version(running, mem.versions);
}

std::optional<Rect> traktor_window() { return traktor_window(core::djsoft::current()); }

std::optional<Rect> traktor_window(const core::djsoft::DJApp &program) {
    Layer &l = layer();
    Windows *w = l.windows();
    if (!w) {
        l.memory().dj_window = 0;
        return std::nullopt;
    }
    const auto best = rules::pick_dj_window(w->window_list(), QString(program.process));
    // dj_window describes this search and drops to 0 when nothing is found, while dj_window_seen
    // keeps the last window that was found. dj_window_state() needs the second to explain why the
    // first is 0.
    l.memory().dj_window = best ? best->number : 0;
    if (best)
        l.memory().dj_window_seen = best->number;
    if (!best)
        return std::nullopt;
    return rules::rect_of(*best);
}

namespace {

// How one window of the DJ program stands now.
DjWindow state_of(Layer &l, Windows &w, std::uint64_t window) {
    // Window 0 is not looked up. It counts as closed, like a window that has no facts.
    const std::optional<WindowFacts> f = window ? w.window_facts(window) : std::nullopt;
    if (!f)
        return DjWindow::Closed;
    // Tested before viewable, since a minimised window is usually not viewable either and would
    // otherwise be reported as hidden.
    if (f->minimised)
        return DjWindow::Minimised;
    if (!f->viewable)
        return DjWindow::Hidden;
    Processes *p = l.processes();
    // Comparing with true means that an unknown answer does not count as not answering.
    if (f->pid > 0 && p && p->stopped(f->pid) == true)
        return DjWindow::NotAnswering;
    return DjWindow::Shown;
}

} // namespace

DjWindow dj_window_state() {
    Layer &l = layer();
    Windows *w = l.windows();
    // Where windows cannot be examined, the program is taken as shown, so no problem is reported
    // without evidence.
    if (!w)
        return DjWindow::Shown;
    // This call also refreshes dj_window, so the state that follows belongs to the window just
    // found.
    if (traktor_window())
        return state_of(l, *w, l.memory().dj_window);
    // No window of the program shows: the one found last, or one the window manager keeps
    // minimised, says why (a window the program took off the screen leaves the window manager's
    // list).
    if (const DjWindow s = state_of(l, *w, l.memory().dj_window_seen);
        s == DjWindow::Minimised || s == DjWindow::Hidden)
        return s;
    Processes *p = l.processes();
    const QString want = dj_process();
    DjWindow out = DjWindow::Closed;
    for (const RunningApp &app : w->app_windows()) {
        if (!app.name.toLower().startsWith(want) &&
            !(app.pid > 0 && p && p->process_name(app.pid).toLower().startsWith(want)))
            continue;
        const DjWindow s = state_of(l, *w, app.window);
        if (s == DjWindow::Minimised)
            return s;
        // The search above found no window to use, so one that still exists counts as hidden
        // whatever its own state says. The loop goes on because a minimised window further down
        // explains more.
        if (s != DjWindow::Closed)
            out = DjWindow::Hidden;
    }
    return out;
}

DjWindow dj_window_state_now() {
    Layer &l = layer();
    Windows *w = l.windows();
    // Does not search again: it judges the window that the last traktor_window() call stored, and
    // says closed if that was 0.
    return w ? state_of(l, *w, l.memory().dj_window) : DjWindow::Shown;
}

std::optional<Rect> dj_window_place_now() {
    Layer &l = layer();
    Windows *w = l.windows();
    const std::uint64_t window = l.memory().dj_window;
    const std::optional<WindowFacts> f = w && window ? w->window_facts(window) : std::nullopt;
    if (!f || !f->bounds)
        return std::nullopt;
    const QRect &b = *f->bounds;
    // Right and bottom are exclusive edges: x = 100 with a width of 800 gives 900.
    return Rect{b.x(), b.y(), b.x() + b.width(), b.y() + b.height()};
}

InFront in_front_at(double x, double y) {
    Layer &l = layer();
    Windows *w = l.windows();
    const std::optional<std::uint64_t> at = w ? w->window_at(x, y) : std::nullopt;
    // No answer about the point is taken as the DJ program being in front.
    if (!at)
        return InFront::Dj;
    // Has to come before the comparison with dj_window, which is 0 while no DJ window is known;
    // the bare desktop would otherwise pass for the DJ program.
    if (*at == 0)
        return InFront::Desktop;
    if (*at == l.memory().dj_window)
        return InFront::Dj;
    const std::optional<WindowFacts> f = w->window_facts(*at);
    // A window without facts counts as another program's.
    return f && f->pid == ::getpid() ? InFront::Own : InFront::Other;
}

bool window_in_front_at(std::uint64_t window, double x, double y) {
    Windows *w = layer().windows();
    const std::optional<std::uint64_t> at = w ? w->window_at(x, y) : std::nullopt;
    // The test of window keeps 0 from matching the 0 that window_at() gives for the desktop. An
    // unknown point is false here, whereas in_front_at() assumes the DJ program.
    return window && at && *at == window;
}

QString RB_SEARCH_KEY() { return core::is_mac ? QStringLiteral("cmd+f") : QStringLiteral("ctrl+f"); }

QString RB_TAG_SETTING() { return core::is_mac ? QStringLiteral("rb_tag_key_mac") : QStringLiteral("rb_tag_key"); }

} // namespace velmora::platform
