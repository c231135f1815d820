#pragma once
// What loads the computer during a set, and which programs may safely be closed to make room for
// the DJ software. A check is two quick looks at every process a moment apart, taken only when the
// DJ asks, on a worker; nothing is measured between checks.
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velmora::sysload {

// Logical processors the system reports, at least 1.
int CORES();
// Lower-case words and phrases of programs never offered for closing (DJ, audio, security, system).
const QStringList &PROTECTED();
// Lower-case words of programs that load a computer much (browsers, chat, sync clients, ...).
const QStringList &KNOWN_HEAVY();

// Why a program is not offered for closing.
inline const QString WHY_PROTECTED = QStringLiteral("מוגן (תוכנת תקלוט / שמע / אבטחה / מערכת)");
inline const QString WHY_BACKGROUND = QStringLiteral("רץ ברקע בלי חלון");
inline const QString WHY_SYSTEM = QStringLiteral("חלק מהמערכת");

// One program of a report: every process grouped under one key.
struct App {
    QString name;
    double cpu = 0.0;    // percent of the whole computer (all cores together make 100)
    double mem_mb = 0.0; // MB of 1,048,576 bytes
    QList<qint64> pids;
    QList<quint64> starts; // when each process of `pids` started (Linux): a reused pid is not it
    bool closable = false;
    QString why_not;
    QString key; // what the processes are grouped by and the program is found again by

    // Closable and heavy enough to be offered: 3 % of the processor or 800 MB.
    bool suggest() const { return closable && (cpu >= 3.0 || mem_mb >= 800.0); }
};

struct Report {
    double cpu_total = 0.0;
    double mem_total_mb = 0.0;
    double mem_free_mb = 0.0;
    bool on_battery = false;
    bool low_power = false;
    QList<App> apps;
    double dj_cpu = 0.0;
    QString error; // empty when the check worked

    // The programs to offer for closing: heavy ones first, then by processor use; at most 8.
    QList<App> suggestions() const;
    // The grade of the headline: "ok", "busy" or "high".
    QString level() const;
};

// Whether a program must never be offered for closing (name and the path it runs from).
bool is_protected(const QString &name, const QString &path);
// Whether the name names DJ software.
bool is_dj(const QString &name);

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

// --- closing programs (Linux) -----------------------------------------------------------------------
// Each call looks at the app's processes again and acts only on those that still run with the
// pid AND start time the sample saw, so a report minutes old never touches a reused pid. Apps
// that are not closable are refused, and so are this program and the DJ software whatever the
// report says; none of them throws.

// The gentle close: the close request of the window manager to every window the app's processes
// show, or SIGTERM to a process that shows none. True when at least one request went out.
bool close_app(const App &app);
// Whether at least one of the app's processes still runs.
bool still_running(const App &app);
// The forced end (SIGKILL), only after the DJ agreed. True when at least one process was ended.
bool force_close(const App &app);
// Opens the desktop's own power settings (the first settings program found); logs when none.
void open_power_settings();

} // namespace velmora::sysload
