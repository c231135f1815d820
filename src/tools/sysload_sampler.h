#pragma once
// The load check: two quick looks at every process a moment apart, taken only when the DJ asks,
// on a worker; nothing is measured between checks.
#include "tools/sysload.h"

#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace velmora::tools::sysload {

// --- macOS: the outputs of ps, vm_stat and the running regular applications -------------------

struct Proc {
    double cpu_seconds = 0.0;
    double mem_mb = 0.0;
    QString path; // the command path
};
using ProcTable = std::map<qint64, Proc>; // ordered by process id

// "1:02.34" -> 62.34, "12:01:02.34" -> 43262.34, "1-02:03:04" -> 93784. Throws on other text.
double cpu_seconds(const QString &t);
// The lines of `ps -axo pid=,time=,rss=,comm=`, in their order.
std::vector<std::pair<qint64, Proc>> parse_ps(const QString &out);
// Free memory in bytes from `vm_stat`'s output (free, inactive, speculative and purgeable pages).
double vm_stat_free_bytes(const QString &out);

struct RegularApp {
    QString bundle; // the bundle's path
    QString name;   // its shown name
    qint64 pid = 0;
};

// The apps of a report from two looks `elapsed` seconds apart (the second in ps order), grouped by
// application bundle; sorted heaviest first.
QList<App> group_mac(const ProcTable &first, const std::vector<std::pair<qint64, Proc>> &second, double elapsed,
                     QList<RegularApp> regular, qint64 own_pid, int cores);

// --- Linux: processes read from /proc ---------------------------------------------------------------

struct LinuxProc {
    qint64 pid = 0;
    double cpu_seconds = 0.0;
    double mem_mb = 0.0;
    QString exe;       // the executable's path; empty when it cannot be read (another user's process)
    QString name;      // the process name
    bool own = false;  // runs as this user
    quint64 start = 0; // when it started
};

// The apps of a report from two looks: grouped by executable; closable when the user's own program
// shows a window and is not protected.
QList<App> group_linux(const std::vector<LinuxProc> &first, const std::vector<LinuxProc> &second, double elapsed,
                       const QList<qint64> &windowed_pids, qint64 own_pid, int cores);

// The report's totals from its apps: processor in use (at most 100) and the DJ software's share.
void add_totals(Report &report);

// The Linux sampler over the operating-system layer: two looks at every process `wait` seconds
// apart (the time between them counts as at least 0.2 s), memory, battery and the processes that
// show a window. The wait ends early once `stop` is set (its owner is going; the report is not
// used then).
Report sample_linux(double wait, const std::atomic<bool> *stop = nullptr);

// One check: two looks `wait` seconds apart through the system's sampler. Never fails: a failure
// comes back as a report with `error` set (and is logged). `stop` as for sample_linux.
Report sample(double wait = 1.5, const std::atomic<bool> *stop = nullptr);
// The same through another sampler (tests).
Report sample_with(const std::function<Report(double)> &sampler, double wait);

} // namespace velmora::tools::sysload
