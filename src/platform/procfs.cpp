/*
 * Turns kernel text into facts and keeps no state between calls. The stat and meminfo parsers work
 * on bytes the caller already holds and give none when a required value is missing or unreadable.
 * The power reader opens the supply files itself through one small helper, then combines what all
 * supplies say into two answers.
 */
#include "platform/procfs.h"

#include <QDir>
#include <QFile>

namespace velmora::platform::procfs {

std::optional<Stat> parse_stat(const QByteArray &line) {
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields start
    // after the last ")".
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    // Simplifying drops the blank after the parenthesis, so field n lands at f[n - 3]: starttime,
    // field 22, is f[19].
    const QList<QByteArray> f = line.mid(close + 1).simplified().split(' ');
    // f[0] is field 3 (state); utime is field 14, stime 15, starttime 22, rss 24.
    if (f.size() < 22)
        return std::nullopt;
    bool ok[4] = {};
    Stat s;
    s.name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
    s.state = f[0].size() == 1 ? f[0].at(0) : char(0);
    const std::uint64_t user = f[11].toULongLong(&ok[0]);
    const std::uint64_t system = f[12].toULongLong(&ok[1]);
    s.start = f[19].toULongLong(&ok[2]);
    // Read as signed so that a negative count still parses; it becomes 0 below instead of wrapping
    // to a huge number.
    const qint64 rss = f[21].toLongLong(&ok[3]);
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        return std::nullopt;
    s.ticks = user + system;
    s.rss_pages = rss > 0 ? std::uint64_t(rss) : 0;
    return s;
}

std::optional<platform::MemoryFacts> parse_meminfo(const QByteArray &text) {
    std::map<QByteArray, double> kb;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        bool ok = false;
        // "MemTotal: 2048 kB" gives 2048, later 2097152 bytes; a line without a leading number is
        // skipped.
        const double value = line.mid(colon + 1).simplified().split(' ').value(0).toDouble(&ok);
        if (ok)
            kb[line.left(colon).trimmed()] = value;
    }
    const auto total = kb.find("MemTotal");
    if (total == kb.end())
        return std::nullopt;
    platform::MemoryFacts m;
    m.total_bytes = total->second * 1024.0;
    // In the fallback, operator[] yields 0 for an absent key, so a missing part adds nothing.
    if (const auto avail = kb.find("MemAvailable"); avail != kb.end())
        m.available_bytes = avail->second * 1024.0;
    else
        m.available_bytes = (kb["MemFree"] + kb["Buffers"] + kb["Cached"]) * 1024.0;
    return m;
}

namespace {
QByteArray read_small(const QString &path) {
    QFile f(path);
    // Trimming removes the trailing newline, which would defeat the exact comparisons below; an
    // unopened file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.read(256).trimmed() : QByteArray();
}
} // namespace

platform::PowerFacts read_power(const QString &supply_dir, const QByteArray &profile) {
    platform::PowerFacts p;
    bool discharging = false, external = false;
    const QDir dir(supply_dir);
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = dir.filePath(entry) + QLatin1Char('/');
        const QByteArray type = read_small(base + QStringLiteral("type"));
        // A wireless mouse's or keyboard's battery says scope "Device"; it is not the computer's.
        if (type == "Battery" && read_small(base + QStringLiteral("scope")) != "Device")
            discharging |= read_small(base + QStringLiteral("status")) == "Discharging";
        else if (type == "Mains" || type.startsWith("USB"))
            external |= read_small(base + QStringLiteral("online")) == "1";
    }
    // Decided after the loop, so folder order does not matter: one online supply outweighs a
    // discharging battery.
    p.on_battery = discharging && !external;
    p.low_power = profile.trimmed() == "low-power";
    return p;
}

} // namespace velmora::platform::procfs
