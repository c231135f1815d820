#include "tools/sysload.h"

#include "core/guard.h"
#include "core/osflags.h"
#include "platform/sysutil.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>
#include <stdexcept>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcSysload, "velmora.sysload")

namespace velmora::sysload {

int CORES() { return std::max(1, QThread::idealThreadCount()); }

const QStringList &PROTECTED() {
    static const QStringList words{
        // DJ software and this program
        "traktor", "rekordbox", "serato", "virtualdj", "virtual dj", "djay", "engine dj", "mixxx", "velmora",
        // audio, DJ hardware and their drivers
        "audio", "asio", "coreaudio", "nihardware", "ni hardware", "ntkdaemon", "native instruments", "pioneer",
        "alphatheta", "denon", "rane", "focusrite", "behringer", "allen", "hercules", "numark", "reloop", "roland",
        "motu", "presonus", "steinberg", "realtek", "waves", "midi", "soundflower", "blackhole", "loopback",
        // security
        "defender", "msmpeng", "securityhealth", "smartscreen", "avast", "avg", "norton", "mcafee", "kaspersky", "eset",
        "bitdefender", "malwarebytes", "sophos", "crowdstrike", "sentinel", "trend micro", "webroot", "little snitch",
        "lulu", "xprotect",
        // Windows system processes
        "explorer", "dwm", "csrss", "winlogon", "wininit", "lsass", "services", "svchost", "smss", "system", "registry",
        "fontdrvhost", "sihost", "ctfmon", "taskhost", "runtimebroker", "startmenuexperience", "shellexperience",
        "textinputhost", "searchhost", "searchindexer", "conhost", "dllhost", "spoolsv", "taskmgr",
        // macOS system processes
        "finder", "dock", "systemuiserver", "windowserver", "loginwindow", "controlcenter", "kernel", "launchd",
        "spotlight", "mds", "notificationcenter", "coreservices", "universalcontrol",
        // hardware, drivers and input
        "bluetooth", "wifi", "airport", "driver", "nvidia", "amd", "intel", "radeon", "synaptics", "elan", "keyboard",
        "input", "touch", "pen", "display"};
    return words;
}

const QStringList &KNOWN_HEAVY() {
    static const QStringList words{"chrome",
                                   "edge",
                                   "firefox",
                                   "safari",
                                   "opera",
                                   "brave",
                                   "arc",
                                   "teams",
                                   "zoom",
                                   "slack",
                                   "discord",
                                   "whatsapp",
                                   "telegram desktop",
                                   "spotify",
                                   "steam",
                                   "epic",
                                   "photoshop",
                                   "premiere",
                                   "after effects",
                                   "lightroom",
                                   "word",
                                   "excel",
                                   "powerpoint",
                                   "outlook",
                                   "onedrive",
                                   "dropbox",
                                   "google drive",
                                   "icloud",
                                   "skype",
                                   "vlc",
                                   "obs",
                                   "utorrent",
                                   "qbittorrent",
                                   "bittorrent"};
    return words;
}

bool is_protected(const QString &name, const QString &path) {
    const QString text = (name + QLatin1Char(' ') + path).toLower();
    if (core::is_mac) {
        for (const char *dir : {"/System/", "/usr/", "/sbin/", "/Library/Apple/"})
            if (path.startsWith(QLatin1String(dir)))
                return true;
    } else if (core::is_win) {
        const QByteArray windir = qgetenv("WINDIR");
        const QString folder = windir.isEmpty() ? QStringLiteral("C:\\Windows") : QString::fromLocal8Bit(windir);
        if (path.toLower().startsWith(folder.toLower()))
            return true;
    }
    QString split = text;
    split.replace(QLatin1String(".exe"), QLatin1String(" "))
        .replace(QLatin1String(".app"), QLatin1String(" "))
        .replace(QLatin1Char('-'), QLatin1Char(' '))
        .replace(QLatin1Char('_'), QLatin1Char(' '));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = split.split(space, Qt::SkipEmptyParts);
    for (const QString &w : PROTECTED()) {
        if (w.size() <= 4 ? words.contains(w) : text.contains(w))
            return true;
    }
    return false;
}

bool is_dj(const QString &name) {
    const QString n = name.toLower();
    for (const char *w : {"traktor", "rekordbox", "serato", "virtualdj", "virtual dj", "djay"})
        if (n.contains(QLatin1String(w)))
            return true;
    return false;
}

QList<App> Report::suggestions() const {
    QList<App> out;
    for (const App &a : apps)
        if (a.suggest())
            out << a;
    const auto heavy = [](const App &a) {
        const QString n = a.name.toLower();
        return std::any_of(KNOWN_HEAVY().begin(), KNOWN_HEAVY().end(), [&](const QString &w) { return n.contains(w); });
    };
    std::stable_sort(out.begin(), out.end(), [&](const App &a, const App &b) {
        const bool ha = heavy(a), hb = heavy(b);
        if (ha != hb)
            return ha;
        return a.cpu > b.cpu;
    });
    return out.mid(0, 8);
}

QString Report::level() const {
    const bool has_mem = mem_total_mb != 0.0;
    const double free = has_mem ? mem_free_mb / mem_total_mb : 1.0;
    if (cpu_total >= 70 || (has_mem && free < 0.08))
        return QStringLiteral("high");
    if (cpu_total >= 40 || (has_mem && free < 0.15))
        return QStringLiteral("busy");
    return QStringLiteral("ok");
}

// --- macOS ----------------------------------------------------------------------------------------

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
        if (!ok_pid || !ok_rss)
            continue;
        rows.push_back({pid, {cpu_seconds(m.captured(2)), double(rss) / 1024.0, m.captured(4)}});
    }
    return rows;
}

double vm_stat_free_bytes(const QString &out) {
    const QStringList lines = out.split(QLatin1Char('\n'));
    if (lines.isEmpty() || out.trimmed().isEmpty())
        throw std::runtime_error("vm_stat gave nothing");
    const double page = lines.first().contains(QLatin1String("16384")) ? 16384 : 4096;
    std::map<QString, qint64> counts;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QString count = lines[i].mid(colon + 1).trimmed();
        while (count.endsWith(QLatin1Char('.')))
            count.chop(1);
        bool ok = false;
        const qint64 n = count.toLongLong(&ok);
        if (ok)
            counts[lines[i].left(colon).trimmed()] = n;
    }
    qint64 pages = 0;
    for (const char *label : {"Pages free", "Pages inactive", "Pages speculative", "Pages purgeable"})
        pages += counts[QLatin1String(label)];
    return double(pages) * page;
}

namespace {

// Records sorted heaviest first (2000 MB weigh as one percentage point); equal ones keep their order.
QList<App> heaviest_first(std::vector<App> apps) {
    std::stable_sort(apps.begin(), apps.end(),
                     [](const App &a, const App &b) { return a.cpu + a.mem_mb / 2000 > b.cpu + b.mem_mb / 2000; });
    return QList<App>(apps.begin(), apps.end());
}

} // namespace

QList<App> group_mac(const ProcTable &first, const std::vector<std::pair<qint64, Proc>> &second, double elapsed,
                     QList<RegularApp> regular, qint64 own_pid, int cores) {
    std::stable_sort(regular.begin(), regular.end(),
                     [](const RegularApp &a, const RegularApp &b) { return a.bundle.size() > b.bundle.size(); });
    std::vector<App> apps;
    std::map<QString, size_t> by_key;
    for (const auto &[pid, now] : second) {
        const auto before = first.find(pid);
        const double was = before == first.end() ? now.cpu_seconds : before->second.cpu_seconds;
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
            if (!app)
                a.why_not =
                    now.path.startsWith(QLatin1String("/Applications/")) || now.path.contains(QLatin1String("/Users/"))
                        ? WHY_BACKGROUND
                        : WHY_SYSTEM;
            else if (is_protected(name, key) || app->pid == own_pid)
                a.why_not = WHY_PROTECTED;
            else
                a.closable = true;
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
    std::map<qint64, double> before;
    for (const LinuxProc &p : first)
        before[p.pid] = p.cpu_seconds;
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
        a.starts << p.start;
        Seen &s = seen[found->second];
        s.own |= p.own;
        s.window |= windowed_pids.contains(p.pid);
        s.self |= p.pid == own_pid;
    }
    // Only the user's own programs that show a window may be closed, and never a protected one.
    for (size_t i = 0; i < apps.size(); ++i) {
        App &a = apps[i];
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

Report sample_with(const std::function<Report(double)> &sampler, double wait) {
    try {
        return sampler(wait);
    } catch (const std::exception &e) {
        qCCritical(lcSysload, "sysload.sample\n%s", e.what());
        Report failed;
        failed.error = QString::fromStdString(e.what());
        if (failed.error.isEmpty())
            failed.error = guard::describe(std::current_exception()).type;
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
    for (const sysutil::ProcessFacts &f : sysutil::process_facts())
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
    while (Clock::now() < until && !(stop && stop->load()))
        std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(50)));
    const Clock::time_point t1 = Clock::now();
    const std::vector<LinuxProc> second = look();
    const double elapsed = std::max(0.2, std::chrono::duration<double>(t1 - t0).count());

    QList<qint64> windowed;
    for (const sysutil::AppHandle &w : sysutil::shown_windows())
        if (w.pid > 0)
            windowed << w.pid;
    Report r;
    r.apps = group_linux(first, second, elapsed, windowed, QCoreApplication::applicationPid(), CORES());
    add_totals(r);
    if (const auto m = sysutil::memory_facts()) {
        r.mem_total_mb = m->total_bytes / MB;
        r.mem_free_mb = m->available_bytes / MB;
    }
    const sysutil::PowerFacts power = sysutil::power_facts();
    r.on_battery = power.on_battery;
    r.low_power = power.low_power;
    return r;
}

Report sample(double wait, const std::atomic<bool> *stop) {
    return sample_with([stop](double w) { return sample_linux(w, stop); }, wait);
}

// --- closing programs -----------------------------------------------------------------------------

namespace {

// The app's processes that still run as the sample saw them: same pid, same start time, and not
// this program or DJ software now.
std::vector<std::int64_t> live_pids(const App &app) {
    std::vector<std::int64_t> out;
    const qint64 own = QCoreApplication::applicationPid();
    for (qsizetype i = 0; i < app.pids.size(); ++i) {
        const qint64 pid = app.pids[i];
        const auto now = sysutil::process_facts(pid);
        if (!now || i >= app.starts.size() || now->start != app.starts[i] || pid == own)
            continue;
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

template <class F> bool guarded(const char *what, F &&f) {
    try {
        return f();
    } catch (const std::exception &) {
        qCCritical(lcSysload, "%s\n%s", what, qUtf8Printable(guard::describe(std::current_exception()).text()));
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
        const std::vector<sysutil::AppHandle> windows = sysutil::shown_windows();
        bool any = false;
        for (const std::int64_t pid : pids) {
            bool has_window = false;
            for (const sysutil::AppHandle &w : windows)
                if (w.pid == pid && w.window != 0) {
                    has_window = true;
                    any |= sysutil::request_close(w.window);
                }
            if (!has_window)
                any |= sysutil::stop_process(pid, sysutil::StopSignal::Terminate);
        }
        return any;
    });
}

bool still_running(const App &app) {
    for (qsizetype i = 0; i < app.pids.size() && i < app.starts.size(); ++i) {
        const auto now = sysutil::process_facts(app.pids[i]);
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
        for (const std::int64_t pid : live_pids(app))
            any |= sysutil::stop_process(pid, sysutil::StopSignal::Kill);
        return any;
    });
}

void open_power_settings() {
    const std::pair<const char *, QStringList> tools[] = {
        {"gnome-control-center", {QStringLiteral("power")}},
        {"xfce4-power-manager-settings", {}},
        {"systemsettings", {QStringLiteral("kcm_powerdevilprofilesconfig")}},
    };
    for (const auto &[tool, args] : tools) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!path.isEmpty() && QProcess::startDetached(path, args))
            return;
    }
    qCCritical(lcSysload, "open power settings\nno power settings program found");
}

} // namespace velmora::sysload
