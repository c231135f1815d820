/*
 * Holds the rules that turn a load report into advice: which programs are protected, which ones to
 * offer for closing and how the load is graded. The word lists feed two separate decisions, since
 * PROTECTED() can forbid closing a program while KNOWN_HEAVY() only moves one up in the
 * suggestions. Report::suggestions() trusts the closable flag already stored in each App, so
 * is_protected() has to be applied while the report is being built. The closing code applies it
 * once more before it acts. Nothing here changes shared state; the two lists are built on first
 * use and stay constant.
 */
#include "tools/sysload.h"

#include "core/osflags.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSysload, "velmora.sysload")

namespace velmora::tools::sysload {

// Processor shares are divided by this number, so it must not be zero or negative.
int CORES() { return std::max(1, QThread::idealThreadCount()); }

// is_protected() lowers its text before comparing, so an entry with a capital letter would never
// match. The length of an entry matters as well: up to four characters it must be a whole word,
// longer ones match anywhere in the name or path.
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

// Used for ordering only: a program listed here still has to pass App::suggest(), and one that is
// missing can be suggested all the same.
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

// Looks first at where the program runs from and then at its words. The folder rules depend on the
// platform; the words are tested on all of them, in the name and the path together.
bool is_protected(const QString &name, const QString &path) {
    const QString text = (name + QLatin1Char(' ') + path).toLower();
    if (core::is_mac) {
        for (const char *dir : {"/System/", "/usr/", "/sbin/", "/Library/Apple/"})
            if (path.startsWith(QLatin1String(dir)))
                return true;
    } else if (core::is_win) {
        // The Windows folder comes from the environment, with the usual location when the variable
        // is not set. Both sides are lowered because Windows paths do not distinguish case.
        const QByteArray windir = qgetenv("WINDIR");
        const QString folder = windir.isEmpty() ? QStringLiteral("C:\\Windows") : QString::fromLocal8Bit(windir);
        if (path.toLower().startsWith(folder.toLower()))
            return true;
    }
    QString split = text;
    // Breaks names apart so that the short words can stand alone: "avg-ui.exe" becomes the words
    // "avg" and "ui".
    split.replace(QLatin1String(".exe"), QLatin1String(" "))
        .replace(QLatin1String(".app"), QLatin1String(" "))
        .replace(QLatin1Char('-'), QLatin1Char(' '))
        .replace(QLatin1Char('_'), QLatin1Char(' '));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = split.split(space, Qt::SkipEmptyParts);
    for (const QString &w : PROTECTED()) {
        // A short word inside a longer one proves little: "pen" must not match "opener". A longer
        // entry such as "audio" does match inside "myaudiotool".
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
    // Known heavy programs come first whatever their load, so a browser at 4 % stands before an
    // unknown program at 30 %. Within each group the higher processor use wins, and equal ones
    // keep the order of the report.
    std::stable_sort(out.begin(), out.end(), [&](const App &a, const App &b) {
        const bool ha = heavy(a), hb = heavy(b);
        if (ha != hb)
            return ha;
        return a.cpu > b.cpu;
    });
    return out.mid(0, 8);
}

QString Report::level() const {
    // A total of zero means the memory could not be read. The grade then rests on the processor
    // alone, and the division is avoided.
    const bool has_mem = mem_total_mb != 0.0;
    const double free = has_mem ? mem_free_mb / mem_total_mb : 1.0;
    // The stricter limits must be tested first. With 16000 MB in total, 1200 MB free is 0.075 and
    // gives "high", while 2000 MB free is 0.125 and gives "busy".
    if (cpu_total >= 70 || (has_mem && free < 0.08))
        return QStringLiteral("high");
    if (cpu_total >= 40 || (has_mem && free < 0.15))
        return QStringLiteral("busy");
    return QStringLiteral("ok");
}

// --- macOS ----------------------------------------------------------------------------------------

} // namespace velmora::tools::sysload
