#pragma once
// Readers of the Linux kernel's process and power files: pure text in, facts out, so that they
// are tested on recorded contents. The X11 layer reads the files and hands their text here.
#include "platform/sysutil.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora::platform::procfs {

// What one /proc/<pid>/stat line tells.
struct Stat {
    QString name;            // the process name between the parentheses (it may hold any byte)
    std::uint64_t ticks = 0; // processor time in clock ticks: user + system
    std::uint64_t start = 0; // when it started, in clock ticks after boot
    std::uint64_t rss_pages = 0;
    char state = 0; // R running, S sleeping, T stopped by a signal, t stopped by a debugger, ...
};
// None when the line is cut short or its numbers do not read.
std::optional<Stat> parse_stat(const QByteArray &line);
// The process of that line is stopped (by a signal or a debugger) and runs nothing until it goes on.
inline bool stopped(const Stat &s) { return s.state == 'T' || s.state == 't'; }

// Installed and available memory from /proc/meminfo (values in kB); none without MemTotal.
// Available is MemAvailable, or on old kernels MemFree + Buffers + Cached.
std::optional<platform::MemoryFacts> parse_meminfo(const QByteArray &text);

// Battery and power saving from a folder laid out like /sys/class/power_supply (one folder per
// supply with its `type`, `status`, `online` files) and the text of the platform's power profile
// (/sys/firmware/acpi/platform_profile; empty when there is none). On battery: a battery is
// discharging and no mains or USB supply is online.
platform::PowerFacts read_power(const QString &supply_dir, const QByteArray &profile);

} // namespace velmora::platform::procfs
