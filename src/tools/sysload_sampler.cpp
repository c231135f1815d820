// The sampler of the load report: two looks at every process a moment apart, grouped into
// programs. The Linux sampler reads through the operating-system layer; the macOS parsers read
// the outputs of ps and vm_stat.
#include "tools/sysload_sampler.h"

#include "core/guard.h"
#include "platform/sysutil.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace velmora::tools::sysload {

// Reads a processor time as ps prints it, with an optional day count before a dash. Each colon
// multiplies what was read so far by 60, so minutes and hours need no separate cases: "1-02:03:04"
// gives 86400 + 7384 = 93784 seconds, and "3:25.50" gives 205.5. Empty or malformed text throws
// std::invalid_argument.
double cpu_seconds(const QString &t) {
    qint64 days = 0;
    QString rest = t;
    const qsizetype dash = t.indexOf(QLatin1Char('-'));
    bool ok = true;
    if (dash >= 0) {
        days = t.left(dash).toLongLong(&ok);
        if (!ok)
            throw std::invalid_argument("a processor time that is not a number");
        rest = t.mid(dash + 1);
    }
    double value = 0;
    for (const QString &piece : rest.split(QLatin1Char(':'))) {
        const double v = piece.toDouble(&ok);
        if (!ok)
            throw std::invalid_argument("a processor time that is not a number");
        value = value * 60 + v;
    }
    return double(days) * 86400 + value;
}

// Expects four columns: pid, processor time, resident size and path. Only the last may contain
// spaces, so the pattern lets it take the rest of the line.
std::vector<std::pair<qint64, Proc>> parse_ps(const QString &out) {
    static const QRegularExpression fields(QStringLiteral("^(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(.+)$"));
    std::vector<std::pair<qint64, Proc>> rows;
    for (const QString &raw : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = fields.match(raw.trimmed());
        if (!m.hasMatch())
            continue;
        bool ok_pid = false, ok_rss = false;
        const qint64 pid = m.captured(1).toLongLong(&ok_pid);
        const qint64 rss = m.captured(3).toLongLong(&ok_rss);
        // Skips a heading line, whose first column is not a number. This has to come before
        // cpu_seconds(), which throws on a bad time and would end the whole parse.
        if (!ok_pid || !ok_rss)
            continue;
        // ps gives the resident size in units of 1024 bytes, so 204800 becomes 200 MB.
        rows.push_back({pid, {cpu_seconds(m.captured(2)), double(rss) / 1024.0, m.captured(4)}});
    }
    return rows;
}

// Adds up the memory that is free or can be reclaimed. For 4000 such pages of 16384 bytes the
// result is 65,536,000 bytes, or 62.5 MB. Empty output throws, so that it is not mistaken for a
// computer with no free memory.
double vm_stat_free_bytes(const QString &out) {
    const QStringList lines = out.split(QLatin1Char('\n'));
    if (lines.isEmpty() || out.trimmed().isEmpty())
        throw std::runtime_error("vm_stat gave nothing");
    // The page size stands in the heading line and differs between Macs; a wrong one would make
    // the result wrong by a factor of four.
    const double page = lines.first().contains(QLatin1String("16384")) ? 16384 : 4096;
    std::map<QString, qint64> counts;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QString count = lines[i].mid(colon + 1).trimmed();
        // vm_stat ends its counts with a full stop, which would make the number conversion fail.
        while (count.endsWith(QLatin1Char('.')))
            count.chop(1);
        bool ok = false;
        const qint64 n = count.toLongLong(&ok);
        if (ok)
            counts[lines[i].left(colon).trimmed()] = n;
    }
    qint64 pages = 0;
    // A label missing from the output adds zero, since looking it up in the map creates a zero
    // entry.
    for (const char *label : {"Pages free", "Pages inactive", "Pages speculative", "Pages purgeable"})
        pages += counts[QLatin1String(label)];
    return double(pages) * page;
}

namespace {

// Records sorted heaviest first (2000 MB weigh as one percentage point); equal ones keep their order.
QList<App> heaviest_first(std::vector<App> apps) {
    // A program at 2 % with 6000 MB weighs 5 and comes before one at 4 % with 1000 MB, which
    // weighs 4.5.
    std::stable_sort(apps.begin(), apps.end(),
                     [](const App &a, const App &b) { return a.cpu + a.mem_mb / 2000 > b.cpu + b.mem_mb / 2000; });
    return QList<App>(apps.begin(), apps.end());
}

} // namespace

// Groups processes by app bundle and measures each by the processor time it used between the two
// looks. Only an app from the regular list can become closable; other processes still appear, with
// a reason why not. elapsed and cores must be above zero, as both are divisors.
QList<App> group_mac(const ProcTable &first, const std::vector<std::pair<qint64, Proc>> &second, double elapsed,
                     QList<RegularApp> regular, qint64 own_pid, int cores) {
    // Longest bundle path first, because the search below stops at the first match. An app nested
    // inside another one's bundle is then found before the outer app.
    std::stable_sort(regular.begin(), regular.end(),
                     [](const RegularApp &a, const RegularApp &b) { return a.bundle.size() > b.bundle.size(); });
    std::vector<App> apps;
    std::map<QString, size_t> by_key;
    for (const auto &[pid, now] : second) {
        const auto before = first.find(pid);
        // A process that appeared between the looks has no earlier value and counts as zero, so
        // its whole lifetime is not charged to this short interval.
        const double was = before == first.end() ? now.cpu_seconds : before->second.cpu_seconds;
        // Using 3 processor seconds within 2 seconds on 8 cores gives 3 / 2 / 8 * 100 = 18.75 %. A
        // negative difference, possible when a pid was reused, is raised to zero.
        const double share = std::max(0.0, now.cpu_seconds - was) / elapsed / cores * 100.0;
        const RegularApp *app = nullptr;
        for (const RegularApp &r : regular)
            if (now.path.startsWith(r.bundle + QLatin1Char('/'))) {
                app = &r;
                break;
            }
        QString key, name;
        if (app) {
            key = app->bundle;
            name = app->name;
        } else {
            const qsizetype at = now.path.indexOf(QLatin1String(".app/"));
            // Cuts after the first ".app", so helpers deeper in a bundle join their outer program:
            // "/Applications/Foo.app/Contents/MacOS/foo" gets the key "/Applications/Foo.app" and
            // the name "Foo". Without a bundle the whole path is the key.
            key = at > 0 ? now.path.left(at + 4) : now.path;
            name = key.section(QLatin1Char('/'), -1).remove(QLatin1String(".app"));
            if (name.isEmpty())
                name = now.path;
        }
        auto found = by_key.find(key);
        if (found == by_key.end()) {
            App a;
            a.name = name;
            a.key = key;
            // The verdict is made once, when the first process of a key turns up; later processes
            // only add their load and pid.
            if (!app)
                a.why_not =
                    now.path.startsWith(QLatin1String("/Applications/")) || now.path.contains(QLatin1String("/Users/"))
                        ? WHY_BACKGROUND
                        : WHY_SYSTEM;
            else if (is_protected(name, key) || app->pid == own_pid)
                a.why_not = WHY_PROTECTED;
            else
                a.closable = true;
            // The map stores a position and not a pointer, because adding to the vector may move
            // its elements.
            found = by_key.emplace(key, apps.size()).first;
            apps.push_back(a);
        }
        App &a = apps[found->second];
        a.cpu += share;
        a.mem_mb += now.mem_mb;
        a.pids << pid;
    }
    return heaviest_first(std::move(apps));
}

// --- Linux ----------------------------------------------------------------------------------------

QList<App> group_linux(const std::vector<LinuxProc> &first, const std::vector<LinuxProc> &second, double elapsed,
                       const QList<qint64> &windowed_pids, qint64 own_pid, int cores) {
    // The earlier times by pid. The loop below runs over the second look, so a process that ended
    // in between drops out of the report.
    std::map<qint64, double> before;
    for (const LinuxProc &p : first)
        before[p.pid] = p.cpu_seconds;
    // Facts collected over all processes of a program, at the same index as its App. The verdict
    // has to wait until all are read: a browser may show its window from one process and run many
    // others without one.
    struct Seen {
        bool own = false, window = false, self = false;
    };
    std::vector<App> apps;
    std::vector<Seen> seen;
    std::map<QString, size_t> by_key;
    for (const LinuxProc &p : second) {
        const auto was = before.find(p.pid);
        const double share = std::max(0.0, p.cpu_seconds - (was == before.end() ? p.cpu_seconds : was->second)) /
                             elapsed / cores * 100.0;
        // When the path of the executable is unknown, the processes are grouped by name instead.
        const QString key = p.exe.isEmpty() ? p.name : p.exe;
        auto found = by_key.find(key);
        if (found == by_key.end()) {
            App a;
            a.key = key;
            a.name = p.name;
            found = by_key.emplace(key, apps.size()).first;
            apps.push_back(a);
            seen.push_back({});
        }
        App &a = apps[found->second];
        a.cpu += share;
        a.mem_mb += p.mem_mb;
        a.pids << p.pid;
        // Pids and start times must be appended together: the closing code pairs them by index to
        // recognise a reused pid.
        a.starts << p.start;
        Seen &s = seen[found->second];
        s.own |= p.own;
        s.window |= windowed_pids.contains(p.pid);
        s.self |= p.pid == own_pid;
    }
    // Only the user's own programs that show a window may be closed, and never a protected one.
    for (size_t i = 0; i < apps.size(); ++i) {
        App &a = apps[i];
        // The order decides which reason is shown when several apply: protection first, then a
        // foreign owner, then the missing window.
        if (seen[i].self || is_protected(a.name, a.key))
            a.why_not = WHY_PROTECTED;
        else if (!seen[i].own)
            a.why_not = WHY_SYSTEM;
        else if (!seen[i].window)
            a.why_not = WHY_BACKGROUND;
        else
            a.closable = true;
    }
    return heaviest_first(std::move(apps));
}

// Call it after the apps are filled in. The total is capped at 100 because the shares come from
// separate measurements and can add up to slightly more.
void add_totals(Report &report) {
    double total = 0, dj = 0;
    for (const App &a : std::as_const(report.apps)) {
        total += a.cpu;
        if (is_dj(a.name))
            dj += a.cpu;
    }
    report.cpu_total = std::min(100.0, total);
    report.dj_cpu = dj;
}

// Turns a failed check into a report that carries an error, so the caller gets a Report either
// way.
Report sample_with(const std::function<Report(double)> &sampler, double wait) {
    try {
        return sampler(wait);
    } catch (const std::exception &e) {
        qCCritical(lcSysload, "sysload.sample\n%s", e.what());
        Report failed;
        failed.error = QString::fromStdString(e.what());
        // An empty error means the check worked, so an exception without a message must still
        // leave some text here; its type name serves.
        if (failed.error.isEmpty())
            failed.error = core::guard::describe(std::current_exception()).type;
        return failed;
    } catch (...) {
        qCCritical(lcSysload, "sysload.sample");
        Report failed;
        failed.error = QStringLiteral("unknown failure");
        return failed;
    }
}

// --- the Linux sampler --------------------------------------------------------------------------

namespace {

constexpr double MB = 1048576.0;

std::vector<LinuxProc> look() {
    std::vector<LinuxProc> out;
    for (const platform::ProcessFacts &f : platform::process_facts())
        out.push_back({f.pid, f.cpu_seconds, f.rss_bytes / MB, f.exe, f.name, f.own, f.start});
    return out;
}

} // namespace

Report sample_linux(double wait, const std::atomic<bool> *stop) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    const std::vector<LinuxProc> first = look();
    // In short steps, so that an owner that goes waits a moment at most.
    const Clock::time_point until =
        t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
    // Sleeps at most 50 ms at a time and never plans past the end of the wait. A null stop means
    // the wait cannot be cut short. After a stop the second look and the report are still made.
    while (Clock::now() < until && !(stop && stop->load()))
        std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(50)));
    const Clock::time_point t1 = Clock::now();
    const std::vector<LinuxProc> second = look();
    // Uses the time that really passed, which can differ from the requested wait. The lower bound
    // keeps an early stop from dividing by almost nothing: 0.01 seconds is counted as 0.2.
    const double elapsed = std::max(0.2, std::chrono::duration<double>(t1 - t0).count());

    QList<qint64> windowed;
    // Windows without a positive pid cannot be matched to a process and are left out. A program
    // known only through such a window counts as running in the background.
    for (const platform::AppHandle &w : platform::shown_windows())
        if (w.pid > 0)
            windowed << w.pid;
    Report r;
    r.apps = group_linux(first, second, elapsed, windowed, QCoreApplication::applicationPid(), CORES());
    add_totals(r);
    // If the memory cannot be read, both values stay zero, and Report::level() then grades by the
    // processor alone.
    if (const auto m = platform::memory_facts()) {
        r.mem_total_mb = m->total_bytes / MB;
        r.mem_free_mb = m->available_bytes / MB;
    }
    const platform::PowerFacts power = platform::power_facts();
    r.on_battery = power.on_battery;
    r.low_power = power.low_power;
    return r;
}

Report sample(double wait, const std::atomic<bool> *stop) {
    return sample_with([stop](double w) { return sample_linux(w, stop); }, wait);
}

} // namespace velmora::tools::sysload
