// What loads the computer: the protection rule, the offers and the grade, the macOS tools' outputs
// and the grouping of processes into programs on both systems.
#include "tools/sysload_sampler.h"

#include "core/osflags.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::tools::sysload;

namespace {

// Checks the rules behind the load report on literal inputs, so no running process is read or
// closed. Tool output is parsed into process rows, two looks at the process table are grouped into
// App rows, and a Report turns those rows into totals, offers and a grade. Rules that depend on
// the system are run under core::ScopedOs, which lets one machine check the macOS, Windows and
// Linux cases.
TEST(Sysload, ProtectedPrograms) {
    struct Case {
        bool mac, win;
        QString name, path;
        bool protected_;
    };
    // Names match by whole words, with hyphen and underscore as separators: "Dock-Helper" and
    // "my_dock_tool" are protected, "Docker" is not. A name of several words needs its space, so
    // "Virtual DJ Home" matches and "Virtual-DJ" does not. Folders count too: the same "Tool" is
    // protected under C:\WINDOWS and not under D:\Apps.
    const Case cases[] = {
        {true, false, "Dock", "/System/Library/CoreServices/Dock.app", true},
        {true, false, "Safari", "/Applications/Safari.app", false},
        {true, false, "Helper", "/system/helper", true}, // no folder match, but "system" is a word hit
        {false, true, "Tool", "C:\\WINDOWS\\system32\\tool.exe", true},
        {false, true, "Tool", "D:\\Apps\\tool.exe", false},
        {false, true, "Store", "C:\\WindowsApps\\store.exe", true},
        {false, false, "AVG Antivirus", "", true},
        {false, false, "Savage", "", false},
        {false, false, "Docker", "", false},
        {false, false, "Dock-Helper", "", true},
        {false, false, "my_dock_tool", "", true},
        {false, false, "IntelliJ IDEA", "", true},
        {false, false, "Audio Hijack", "", true},
        {false, false, "Virtual DJ Home", "", true},
        {false, false, "Virtual-DJ", "/opt/x", false},
        {false, false, "DJVelmora", "", true},
        {false, false, "Traktor Pro 3", "", true},
        {false, false, "", "", false},
        {false, false, "Firefox", "/usr/lib/firefox/firefox", false},
    };
    for (const Case &c : cases) {
        // Set inside the loop so that each case's system ends with the case.
        core::ScopedOs os(c.mac, c.win);
        EXPECT_EQ(is_protected(c.name, c.path), c.protected_) << c.name.toStdString() << " " << c.path.toStdString();
    }
}

// Fills only what the offers, the grade and the totals need; key, pids and starts stay empty, so
// such a row cannot stand for a real process.
App app_row(const QString &name, double cpu, double mem, bool closable = true) {
    App a;
    a.name = name;
    a.cpu = cpu;
    a.mem_mb = mem;
    a.closable = closable;
    return a;
}

QStringList names(const QList<App> &apps) {
    QStringList out;
    for (const App &a : apps)
        out << a.name;
    return out;
}

TEST(Sysload, SuggestionsAndGrade) {
    // Either limit is enough alone and both are inclusive: 3.0 of processor or 800 MB. Just under
    // both is no offer, and a row that cannot be closed is not offered however much it uses.
    EXPECT_TRUE(app_row("a", 3.0, 0).suggest());
    EXPECT_TRUE(app_row("a", 0, 800).suggest());
    EXPECT_FALSE(app_row("a", 2.99, 799.9).suggest());
    EXPECT_FALSE(app_row("a", 90, 5000, false).suggest());

    Report r;
    // Processor share is not the first sort key: Word, 1Password and Firefox (5, 5, 3) come before
    // Editor and Telegram (90, 50), and the share falls within each of these runs. Quiet is under
    // both limits and Locked cannot be closed, so neither appears.
    r.apps = {app_row("Editor", 90, 0),        app_row("Firefox", 3, 0),   app_row("Quiet", 1, 10),
              app_row("Microsoft Word", 5, 0), app_row("1Password", 5, 0), app_row("Telegram", 50, 0),
              app_row("Locked", 99, 0, false)};
    EXPECT_EQ(names(r.suggestions()), QStringList({"Microsoft Word", "1Password", "Firefox", "Editor", "Telegram"}));
    r.apps.clear();
    for (int i = 0; i < 10; ++i)
        r.apps << app_row(QStringLiteral("P%1").arg(i), 10, 0);
    // All ten rows qualify; the list is cut to eight.
    EXPECT_EQ(r.suggestions().size(), 8);

    // The worse of processor and memory decides. Processor is "high" from 70 and "busy" from 40;
    // free memory is "high" below 8 % of the total and "busy" below 15 %, so 7.9 of 100 gives
    // "high" at a processor share of 1. A total of 0 leaves memory out instead of reading as none
    // free.
    const struct {
        double cpu, total, free;
        const char *level;
    } grades[] = {{70, 0, 0, "high"},     {69.9, 0, 0, "busy"},  {40, 0, 0, "busy"},
                  {39, 0, 0, "ok"},       {1, 100, 7.9, "high"}, {1, 100, 8, "busy"},
                  {1, 100, 14.9, "busy"}, {1, 100, 15, "ok"},    {0, 0, 0, "ok"}};
    for (const auto &g : grades) {
        Report rep;
        rep.cpu_total = g.cpu;
        rep.mem_total_mb = g.total;
        rep.mem_free_mb = g.free;
        EXPECT_EQ(rep.level(), g.level) << g.cpu << " " << g.free;
    }
}

TEST(Sysload, MacToolOutputs) {
    EXPECT_DOUBLE_EQ(cpu_seconds("1:02.34"), 62.34);
    EXPECT_DOUBLE_EQ(cpu_seconds("12:01:02.34"), 43262.34);
    // Days stand before the hyphen: 86400 + 2 * 3600 + 3 * 60 + 4 = 93784.
    EXPECT_DOUBLE_EQ(cpu_seconds("1-02:03:04"), 93784);
    EXPECT_THROW(cpu_seconds("x:1"), std::invalid_argument);

    // The columns are pid, processor time, memory in KB and the path, which runs to the end of the
    // line and keeps its spaces. Lines with too few fields or a pid that is no number are skipped
    // without failing the rest, so two of four remain.
    const auto rows = parse_ps("  1   0:01.00  1024 /sbin/launchd\n"
                               "short line\n"
                               "x 0:00.00 10 /bad/pid\n"
                               "22 1:00.00 2048 /Applications/Some App.app/Contents/MacOS/Some App\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].first, 22);
    EXPECT_DOUBLE_EQ(rows[1].second.mem_mb, 2.0);
    EXPECT_EQ(rows[1].second.path, "/Applications/Some App.app/Contents/MacOS/Some App");

    // Free, inactive and speculative pages add up to 100 + 20 + 3 = 123; active pages do not count
    // and the unreadable purgeable line adds nothing.
    EXPECT_DOUBLE_EQ(vm_stat_free_bytes("Mach Virtual Memory Statistics: (page size of 16384 bytes)\n"
                                        "Pages free:                               100.\n"
                                        "Pages active:                             999.\n"
                                        "Pages inactive:                            20.\n"
                                        "Pages speculative:                          3.\n"
                                        "Pages purgeable:                        bogus.\n"),
                     123.0 * 16384);
    EXPECT_DOUBLE_EQ(vm_stat_free_bytes("page size of 4096 bytes\nPages free: 1.\n"), 4096);
    // Without a page size there is no answer, and the failure must not pass for zero free bytes.
    EXPECT_THROW(vm_stat_free_bytes(""), std::runtime_error);
}

TEST(Sysload, MacGrouping) {
    core::ScopedOs os(true, false);
    // Of the first look only the processor seconds matter here. Pid 99 is missing from the second
    // look and so gets no row.
    const ProcTable first{{10, {1.0, 0, {}}}, {11, {5.0, 0, {}}}, {12, {2.0, 0, {}}}, {99, {1, 0, {}}}};
    // Pid 11 falls from 5.0 to 4.0 seconds, which one process cannot do, so its share is 0 and not
    // negative. Pid 13 has no earlier value and also counts as 0.
    const std::vector<std::pair<qint64, Proc>> second{
        {10, {2.5, 100, "/Applications/Editor.app/Contents/MacOS/Editor"}},
        {11, {4.0, 50, "/Applications/Editor.app/Contents/Helpers/Inner.app/Contents/MacOS/Inner"}}, // id reused
        {12, {3.5, 10, "/Applications/Editor.app/Contents/MacOS/Editor Helper"}},
        {13, {9.0, 30, "/Applications/Tool.app/Contents/MacOS/tool"}}, // started during the wait
        {14, {0, 5, "/usr/libexec/daemon"}},
        {15, {0, 5, "/Users/dj/bin/agent"}},
        {16, {0, 5, "/Applications/DJVelmora.app/Contents/MacOS/DJVelmora"}},
        {17, {0, 5, ".app/odd"}},
    };
    const QList<RegularApp> regular{{"/Applications/Editor.app", "Editor", 10},
                                    {"/Applications/Editor.app/Contents/Helpers/Inner.app", "Inner", 11},
                                    {"/Applications/DJVelmora.app", "DJVelmora", 16}};
    // The last arguments are the seconds between the looks, the regular programs, this program's
    // own pid and the number of cores.
    const QList<App> apps = group_mac(first, second, 1.5, regular, 16, 8);
    ASSERT_EQ(apps.size(), 7);
    const App &editor = apps[0];
    EXPECT_EQ(editor.key, "/Applications/Editor.app");
    EXPECT_EQ(editor.pids, QList<qint64>({10, 12}));
    // Pid 10 goes from 1.0 to 2.5 and pid 12 from 2.0 to 3.5; each gives 1.5 / 1.5 / 8 * 100 =
    // 12.5.
    EXPECT_DOUBLE_EQ(editor.cpu, 12.5 * 2); // 1.5 s of processor each over 1.5 s on 8 cores
    EXPECT_TRUE(editor.closable);
    const auto find = [&](const QString &key) {
        return *std::find_if(apps.begin(), apps.end(), [&](const App &a) { return a.key == key; });
    };
    EXPECT_DOUBLE_EQ(find("/Applications/Editor.app/Contents/Helpers/Inner.app").cpu, 0.0);
    const App tool = find("/Applications/Tool.app");
    EXPECT_EQ(tool.name, "Tool");
    EXPECT_DOUBLE_EQ(tool.cpu, 0.0);
    EXPECT_EQ(tool.why_not, WHY_BACKGROUND);
    EXPECT_EQ(find("/usr/libexec/daemon").why_not, WHY_SYSTEM);
    EXPECT_EQ(find("/Users/dj/bin/agent").why_not, WHY_BACKGROUND);
    EXPECT_EQ(find("/Applications/DJVelmora.app").why_not, WHY_PROTECTED);
    // Nothing stands before ".app", so this is no bundle: the whole path is the key and its last
    // part the name.
    EXPECT_EQ(find(".app/odd").name, "odd");

    Report r;
    r.apps = apps;
    add_totals(r);
    EXPECT_DOUBLE_EQ(r.cpu_total, 25.0);
    r.apps = {app_row("Serato DJ Pro", 80, 0), app_row("Other", 70, 0)};
    add_totals(r);
    // 80 + 70 is capped at 100, while the DJ share counts Serato alone.
    EXPECT_DOUBLE_EQ(r.cpu_total, 100.0);
    EXPECT_DOUBLE_EQ(r.dj_cpu, 80.0);
}

TEST(Sysload, LinuxGrouping) {
    const std::vector<LinuxProc> first{{1, 10, 0, "/usr/bin/editor", "editor", true},
                                       {2, 10, 0, "/usr/bin/editor", "editor", true}};
    const std::vector<LinuxProc> second{
        {1, 11.5, 300, "/usr/bin/editor", "editor", true},
        {2, 10.75, 200, "/usr/bin/editor", "editor", true},
        {3, 0, 50, "/usr/bin/syncd", "syncd", true},             // no window
        {4, 5, 20, "", "kworker", false},                        // another user's
        {5, 0, 10, "/opt/velmora/DJVelmora", "DJVelmora", true}, // this program
        {6, 0, 10, "/opt/traktor/traktor", "traktor", true},
    };
    // The set holds the pids that show a window: 1, 5 and 6. Pid 1's window makes the whole editor
    // group closable, though pid 2 has none. Pids 5 (this program) and 6 have windows too and are
    // still refused, so protection outranks a window.
    const QList<App> apps = group_linux(first, second, 1.5, {1, 3 + 2, 6}, 5, 4);
    ASSERT_EQ(apps.size(), 5);
    EXPECT_EQ(apps[0].name, "editor");
    // On 4 cores, (11.5 - 10) / 1.5 / 4 is 25 % and (10.75 - 10) / 1.5 / 4 is 12.5 %.
    EXPECT_DOUBLE_EQ(apps[0].cpu, 25.0 + 12.5);
    EXPECT_DOUBLE_EQ(apps[0].mem_mb, 500.0);
    EXPECT_TRUE(apps[0].closable);
    std::map<QString, QString> why;
    for (const App &a : apps)
        why[a.name] = a.why_not;
    EXPECT_EQ(why["syncd"], WHY_BACKGROUND);
    EXPECT_EQ(why["kworker"], WHY_SYSTEM);
    EXPECT_EQ(why["DJVelmora"], WHY_PROTECTED);
    EXPECT_EQ(why["traktor"], WHY_PROTECTED);
}

TEST(Sysload, FailedSampleIsAReport) {
    // The exception does not leave sample_with(); its text becomes the report's error. The other
    // fields keep their defaults, so the grade still reads "ok" and only error tells a failed
    // sample from a quiet computer.
    const Report r = sample_with([](double) -> Report { throw std::runtime_error("ps did not answer"); }, 1.5);
    EXPECT_EQ(r.error, "ps did not answer");
    EXPECT_EQ(r.level(), "ok");
    EXPECT_TRUE(r.apps.isEmpty());
    EXPECT_TRUE(r.suggestions().isEmpty());
}

} // namespace
