// Processes as /proc lists them.
#include "platform/x11/x11layer.h"

#include "platform/procfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace velmora::platform::x11 {

QString proc_name(std::int64_t pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) {
        QByteArray bytes = comm.readAll();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (!bytes.isEmpty())
            return rules::decode_name(bytes);
    }
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return exe.isEmpty() ? QString() : QFileInfo(exe).fileName();
}

namespace {

// The ids of the processes running now: the numeric folders of /proc.
std::vector<std::int64_t> pids() {
    std::vector<std::int64_t> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const std::int64_t pid = entry.toLongLong(&numeric);
        if (numeric)
            out.push_back(pid);
    }
    return out;
}

} // namespace

std::vector<RunningApp> ProcProcesses::list() {
    std::vector<RunningApp> out;
    for (const std::int64_t pid : pids()) {
        const QString name = proc_name(pid);
        if (!name.isEmpty())
            out.push_back({pid, name, 0});
    }
    return out;
}

QString ProcProcesses::process_name(std::int64_t pid) { return proc_name(pid); }

std::optional<bool> ProcProcesses::own(std::int64_t pid) {
    struct stat info {};
    if (pid <= 0 || ::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &info) != 0)
        return std::nullopt;
    return info.st_uid == ::getuid();
}

} // namespace velmora::platform::x11

// ---- the load of the computer ---------------------------------------------------------------

namespace velmora::platform::x11 {

namespace {

QByteArray read_file(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

std::optional<ProcessFacts> ProcProcesses::facts_of(std::int64_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    const auto stat = platform::procfs::parse_stat(read_file(dir + QStringLiteral("/stat")));
    if (!stat)
        return std::nullopt;
    static const double ticks_per_second = double(std::max(1L, ::sysconf(_SC_CLK_TCK)));
    static const double page_bytes = double(std::max(1L, ::sysconf(_SC_PAGESIZE)));
    ProcessFacts f;
    f.pid = pid;
    f.cpu_seconds = double(stat->ticks) / ticks_per_second;
    f.rss_bytes = double(stat->rss_pages) * page_bytes;
    f.start = stat->start;
    f.exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    f.name = stat->name;
    f.own = own(pid).value_or(false);
    return f;
}

std::vector<ProcessFacts> ProcProcesses::facts() {
    std::vector<ProcessFacts> out;
    for (const std::int64_t pid : pids()) {
        // A process that ends while the list is read is left out.
        if (auto f = facts_of(pid))
            out.push_back(std::move(*f));
    }
    return out;
}

std::optional<MemoryFacts> ProcProcesses::memory() {
    return platform::procfs::parse_meminfo(read_file(QStringLiteral("/proc/meminfo")));
}

PowerFacts ProcProcesses::power() {
    return platform::procfs::read_power(QStringLiteral("/sys/class/power_supply"),
                                        read_file(QStringLiteral("/sys/firmware/acpi/platform_profile")));
}

std::optional<bool> ProcProcesses::stopped(std::int64_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const auto stat = platform::procfs::parse_stat(read_file(QStringLiteral("/proc/%1/stat").arg(pid)));
    if (!stat)
        return std::nullopt;
    return platform::procfs::stopped(*stat);
}

bool ProcProcesses::stop(std::int64_t pid, StopSignal signal) {
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), signal == StopSignal::Kill ? SIGKILL : SIGTERM) == 0;
}

} // namespace velmora::platform::x11
