// Processes as /proc lists them.
#include "platform/x11/x11layer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::sysutil::x11 {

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

std::vector<RunningApp> ProcProcesses::list() {
    std::vector<RunningApp> out;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const std::int64_t pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString name = proc_name(pid);
        if (!name.isEmpty())
            out.push_back({pid, name, 0});
    }
    return out;
}

QString ProcProcesses::process_name(std::int64_t pid) { return proc_name(pid); }

} // namespace velmora::sysutil::x11
