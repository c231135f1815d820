// The readers of the kernel's process, memory and power files, on recorded contents.
#include "platform/procfs.h"

#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A real line of /proc/<pid>/stat with the fields after the name: the state, utime 250, stime 50,
// starttime 987654, rss 2048 pages.
QByteArray stat_line(const QByteArray &name, char state = 'R') {
    // The name is pasted in unescaped, so a name with its own parentheses gives a line that cannot
    // be split at the first ")". The text " 250 " occurs once in the tail, which lets a case spoil
    // utime alone by replacing it.
    return "4242 (" + name + ") " + QByteArray(1, state) +
           " 1 4242 4242 0 -1 4194304 1200 0 0 0 250 50 0 0 20 0 1 0 987654 123456789 2048 "
           "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

TEST(Procfs, StatLines) {
    struct Case {
        QByteArray line;
        std::optional<platform::procfs::Stat> want;
    };
    // The ticks are utime plus stime: 250 + 50 = 300. The name ") R 9 9" makes the line begin
    // "4242 () R 9 9) T 1", where a split at the first ")" would read state R and shifted fields.
    // A line cut before starttime and rss, or with a letter for utime, must give nothing at all,
    // not a half-filled Stat.
    const Case cases[] = {
        {stat_line("firefox"), platform::procfs::Stat{"firefox", 300, 987654, 2048, 'R'}},
        // Names may hold spaces and parentheses; the fields start after the last ")".
        {stat_line("Web Content (x)", 'S'), platform::procfs::Stat{"Web Content (x)", 300, 987654, 2048, 'S'}},
        {stat_line(") R 9 9", 'T'), platform::procfs::Stat{") R 9 9", 300, 987654, 2048, 'T'}},
        // Stopped by a debugger.
        {stat_line("Traktor", 't'), platform::procfs::Stat{"Traktor", 300, 987654, 2048, 't'}},
        {"4242 (cut) R 1 4242 4242 0 -1 4194304 1200 0 0 0 250 50", std::nullopt},
        {"", std::nullopt},
        {"4242 no parentheses R 1", std::nullopt},
        {QByteArray(stat_line("bad")).replace(" 250 ", " x "), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto got = platform::procfs::parse_stat(c.line);
        // Stops the whole test on a mismatch, because the field checks below read through both
        // optionals.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->name, c.want->name);
        EXPECT_EQ(got->ticks, c.want->ticks);
        EXPECT_EQ(got->start, c.want->start);
        EXPECT_EQ(got->rss_pages, c.want->rss_pages);
        EXPECT_EQ(got->state, c.want->state);
        // The expected answer is derived from the state letter: 'T' and 't' both count as stopped,
        // 'R' and 'S' do not.
        EXPECT_EQ(platform::procfs::stopped(*got), c.want->state == 'T' || c.want->state == 't');
    }
}

TEST(Procfs, Meminfo) {
    // Free, buffers and cached add up to 8214444 kB here, not to MemAvailable's 9123456 kB, so the
    // check on available_bytes shows which source the parser used.
    const auto modern = platform::procfs::parse_meminfo("MemTotal:       16315392 kB\nMemFree:          812344 kB\n"
                                                        "MemAvailable:    9123456 kB\nBuffers:          402100 kB\n"
                                                        "Cached:          7000000 kB\n");
    ASSERT_TRUE(modern);
    EXPECT_DOUBLE_EQ(modern->total_bytes, 16315392.0 * 1024);
    EXPECT_DOUBLE_EQ(modern->available_bytes, 9123456.0 * 1024);

    // Kernels before MemAvailable: free, buffers and page cache together.
    const auto old =
        platform::procfs::parse_meminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\n");
    ASSERT_TRUE(old);
    // 100 + 20 + 300 = 420 kB, times 1024 for bytes.
    EXPECT_DOUBLE_EQ(old->available_bytes, 420.0 * 1024);

    EXPECT_FALSE(platform::procfs::parse_meminfo(""));
    // Without MemTotal there is no result, even though another field is readable.
    EXPECT_FALSE(platform::procfs::parse_meminfo("MemFree: 100 kB\n"));
}

TEST(Procfs, Power) {
    struct Supply {
        QString name;
        QByteArray type, status, online, scope;
    };
    struct Case {
        const char *what;
        std::vector<Supply> supplies;
        QByteArray profile;
        bool on_battery, low_power;
    };
    // Being on battery takes a discharging battery of the computer itself and no other supply
    // online: "1" from either a Mains or a USB supply outweighs "Discharging". The low-power flag
    // comes from the profile text alone, so it can be set while on_battery is false, as with the
    // full battery.
    const Case cases[] = {
        {"no supplies (a desktop)", {}, "", false, false},
        {"battery discharging, mains off",
         {{"BAT0", "Battery", "Discharging", ""}, {"AC", "Mains", "", "0"}},
         "balanced",
         true,
         false},
        {"battery discharging but mains online",
         {{"BAT0", "Battery", "Discharging", ""}, {"AC", "Mains", "", "1"}},
         "",
         false,
         false},
        {"charging over USB-C", {{"BAT0", "Battery", "Discharging", ""}, {"ucsi", "USB", "", "1"}}, "", false, false},
        {"full battery", {{"BAT0", "Battery", "Full", ""}}, "low-power\n", false, true},
        {"a mouse's battery is not the computer's",
         {{"hidpp", "Battery", "Discharging", "", "Device"}},
         "",
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that no supply of an earlier case is still there to be
        // read.
        QTemporaryDir dir;
        for (const Supply &s : c.supplies) {
            QDir(dir.path()).mkdir(s.name);
            // An empty text leaves the file out, which is how a case says that a supply has no
            // such attribute. The lambda returns void because ASSERT_TRUE needs that; a failure
            // there leaves the lambda only. Each file is closed on return, so its text is on disk
            // before read_power looks.
            const auto put = [&](const char *file, const QByteArray &text) {
                if (text.isEmpty())
                    return;
                QFile f(dir.filePath(s.name + QLatin1Char('/') + QLatin1String(file)));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(text + "\n");
            };
            put("type", s.type);
            put("status", s.status);
            put("online", s.online);
            put("scope", s.scope);
        }
        const platform::PowerFacts p = platform::procfs::read_power(dir.path(), c.profile);
        EXPECT_EQ(p.on_battery, c.on_battery);
        EXPECT_EQ(p.low_power, c.low_power);
    }
}

} // namespace
