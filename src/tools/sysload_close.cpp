/*
 * Closes the programs of a load report, gently or by force, and opens the desktop's power
 * settings. Both closes pass the same gate on the stored record, then look the processes up afresh
 * and act on those that still match. Failures inside them are logged and come back as false. The
 * gentle close only sends requests, so still_running() is the way to learn whether the program
 * went before force_close() is considered.
 */
#include "tools/sysload_close.h"

#include "core/guard.h"
#include "platform/sysutil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace velmora::tools::sysload {

// --- closing programs -----------------------------------------------------------------------------

namespace {

// The app's processes that still run as the sample saw them: same pid, same start time, and not
// this program or DJ software now.
std::vector<std::int64_t> live_pids(const App &app) {
    std::vector<std::int64_t> out;
    const qint64 own = QCoreApplication::applicationPid();
    for (qsizetype i = 0; i < app.pids.size(); ++i) {
        const qint64 pid = app.pids[i];
        const auto now = platform::process_facts(pid);
        // A process without a recorded start time is skipped, because nothing could show that the
        // pid still belongs to it. An App without any start times therefore gives an empty list,
        // and neither close acts on it.
        if (!now || i >= app.starts.size() || now->start != app.starts[i] || pid == own)
            continue;
        // Asked again with the current name and path: a process can replace its program while
        // keeping its pid and start time.
        if (is_protected(now->name, now->exe))
            continue;
        out.push_back(pid);
    }
    return out;
}

// The gate of both closes: closable, and neither this program nor DJ software by its record.
bool may_close(const App &app) {
    return app.closable && !app.pids.contains(QCoreApplication::applicationPid()) && !is_protected(app.name, app.key);
}

// Runs a close and turns any exception into a log entry and false, so the callers need no handling
// of their own.
template <class F> bool guarded(const char *what, F &&f) {
    try {
        return f();
    } catch (const std::exception &) {
        qCCritical(lcSysload, "%s\n%s", what, qUtf8Printable(core::guard::describe(std::current_exception()).text()));
    } catch (...) {
        qCCritical(lcSysload, "%s", what);
    }
    return false;
}

} // namespace

bool close_app(const App &app) {
    if (!may_close(app))
        return false;
    qCInfo(lcSysload, "perf: gentle close %s (%s)", qUtf8Printable(app.name), qUtf8Printable(app.key));
    return guarded("close_app", [&] {
        const std::vector<std::int64_t> pids = live_pids(app);
        if (pids.empty())
            return false;
        const std::vector<platform::AppHandle> windows = platform::shown_windows();
        bool any = false;
        for (const std::int64_t pid : pids) {
            bool has_window = false;
            for (const platform::AppHandle &w : windows)
                if (w.pid == pid && w.window != 0) {
                    has_window = true;
                    // The |= makes the call for every window; a short-circuiting || would stop
                    // asking after the first success.
                    any |= platform::request_close(w.window);
                }
            // Only a process without a window gets the signal. One that shows a window was asked
            // through it and can still put up a question about unsaved work.
            if (!has_window)
                any |= platform::stop_process(pid, platform::StopSignal::Terminate);
        }
        return any;
    });
}

bool still_running(const App &app) {
    // Compares pid and start time like the closes do, so a new process with a reused pid does not
    // count as the old program.
    for (qsizetype i = 0; i < app.pids.size() && i < app.starts.size(); ++i) {
        const auto now = platform::process_facts(app.pids[i]);
        if (now && now->start == app.starts[i])
            return true;
    }
    return false;
}

bool force_close(const App &app) {
    if (!may_close(app))
        return false;
    qCInfo(lcSysload, "perf: FORCE close %s (%s)", qUtf8Printable(app.name), qUtf8Printable(app.key));
    return guarded("force_close", [&] {
        bool any = false;
        // Windows play no part here: every matching process is killed, helpers included.
        for (const std::int64_t pid : live_pids(app))
            any |= platform::stop_process(pid, platform::StopSignal::Kill);
        return any;
    });
}

void open_power_settings() {
    const std::pair<const char *, QStringList> tools[] = {
        {"gnome-control-center", {QStringLiteral("power")}},
        {"xfce4-power-manager-settings", {}},
        {"systemsettings", {QStringLiteral("kcm_powerdevilprofilesconfig")}},
    };
    // A tool that is installed but fails to start does not end the search; the next one is tried.
    for (const auto &[tool, args] : tools) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!path.isEmpty() && QProcess::startDetached(path, args))
            return;
    }
    qCCritical(lcSysload, "open power settings\nno power settings program found");
}

} // namespace velmora::tools::sysload
