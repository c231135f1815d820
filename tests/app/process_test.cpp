// The start-up guard seen from outside: a small program whose main fails in a chosen way.
#include "../core/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using velmora::test::read_bytes;

namespace {

// `code` stays -1 when the probe did not end in time, and `log` stays empty when there is no log
// file to read.
struct Outcome {
    int code = -1;
    bool crashed = false;
    QString log; // log.txt of the data folder
    QString stderr_text;
};

// Runs the probe program in a home folder of its own, which is deleted with the object. Runs of
// one Probe share that folder and the environment, so files and variables from one run are still
// there for the next; a test changes `env()` between runs to play another edition or a machine
// without a display.
class Probe {
public:
    Probe() {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", home());
        m_env.insert("XDG_DATA_HOME", home() + "/.local/share");
        m_env.insert("XDG_CONFIG_HOME", home() + "/.config");
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        // The edition, store and server variables of whoever runs the tests would otherwise reach
        // the probe and change what it does.
        m_env.remove("DJVELMORA_EDITION");
        m_env.remove("DJVELMORA_STORE");
        m_env.remove("DJVELMORA_SERVER");
    }
    QString home() const { return m_dir.path() + "/home"; }
    QProcessEnvironment &env() { return m_env; }

    // `data_name` is the data folder that the edition under test logs to, and it must match the
    // environment: "Velmora" by default, "DJVelmoraTest" once the edition is set to tester.
    Outcome run(const QStringList &args, const QString &data_name = "Velmora") {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral(STARTUP_PROBE), args);
        Outcome o;
        // The limit is far above the probe's longest timer of 5 seconds. After the kill, the
        // second wait lets the process end before QProcess is destroyed.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "probe did not end";
            return o;
        }
        // The exit code has a meaning only when `crashed` is false.
        o.crashed = p.exitStatus() == QProcess::CrashExit;
        o.code = p.exitCode();
        o.stderr_text = QString::fromUtf8(p.readAllStandardError());
        QFile log(home() + "/.local/share/" + data_name + "/log.txt");
        if (log.open(QIODevice::ReadOnly))
            o.log = QString::fromUtf8(log.readAll());
        return o;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

} // namespace

// The probe throws before it makes its Application, so the guard alone has to log the failure and
// choose the code. The extra --autostart marks the run as a login start.
TEST(StartupProcess, MainThatThrowsEndsWithCodeOneAndALoggedRecord) {
    Probe probe;
    const Outcome o = probe.run({"before", "--autostart"});
    EXPECT_FALSE(o.crashed);
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(o.log.contains(" ERROR velmora: the app could not open\nstd::runtime_error: shell could not load "))
        << o.log.toStdString();
    EXPECT_FALSE(o.stderr_text.contains(QStringLiteral("התוכנה"))); // a login start shows nothing
}

// With all three variables gone Qt has no platform to show a window on.
TEST(StartupProcess, WithoutADisplayTheAlertTextGoesToStandardError) {
    Probe probe;
    probe.env().remove("QT_QPA_PLATFORM");
    probe.env().remove("DISPLAY");
    probe.env().remove("WAYLAND_DISPLAY");
    const Outcome o = probe.run({"before"});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(o.log.contains("ERROR velmora: the app could not open\n"));
    EXPECT_TRUE(o.log.contains("ERROR velmora: startup message\n")) << o.log.toStdString();
    // The alert is shorter than the log record: "std::" is dropped from the type, and the path
    // /home/someone/secret/file.mp3 is replaced by a placeholder word.
    EXPECT_TRUE(o.stderr_text.contains(QStringLiteral("התוכנה לא הצליחה להיפתח.\nנסה להפעיל מחדש את המחשב ולפתוח "
                                                      "שוב.\n\nruntime_error: shell could not load <קובץ>")))
        << o.stderr_text.toStdString();
}

// The probe sets `startup::started` before its event loop, so a later throw is logged as an error
// while closing and not as a failure to open.
TEST(StartupProcess, FailuresAfterTheLoopAndInsideIt) {
    Probe probe;
    Outcome o = probe.run({"after"});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(o.log.contains(" ERROR velmora: error while closing\nstd::runtime_error: closing failed\n"))
        << o.log.toStdString();
    EXPECT_FALSE(o.log.contains("could not open"));

    o = probe.run({"event"});
    EXPECT_EQ(o.code, 0); // the handler's failure is logged and the loop goes on
    EXPECT_TRUE(o.log.contains(" ERROR velmora: Uncaught\nstd::logic_error: handler failed\n")) << o.log.toStdString();

    o = probe.run({"thread"});
    // The throw ends in std::terminate. Had the process outlived it, the probe's 5 second timer
    // would have ended it normally and `crashed` would be false.
    EXPECT_TRUE(o.crashed); // nothing can save a thread nobody guarded, but it is on record
    EXPECT_TRUE(o.log.contains(" ERROR velmora: Uncaught in a thread\nstd::runtime_error: worker failed\n"))
        << o.log.toStdString();
}

TEST(StartupProcess, ShellThatReturnsEndsWithItsCodeAndLogsNothing) {
    Probe probe;
    const Outcome o = probe.run({"normal"});
    EXPECT_EQ(o.code, 0);
    EXPECT_FALSE(o.log.contains("ERROR"));
}

// Three runs in one home: no edition set, then tester, then tester as a store copy. The owner's
// entry is kept as bytes after the first run and compared after the other two, so even a rewrite
// with other content would show.
TEST(StartupProcess, EachEditionKeepsItsOwnLoginEntryAndAStoreCopyNone) {
    Probe probe;
    const QString folder = probe.home() + "/.config/autostart/";
    const QString full = folder + "com.djvelmora.autostart.owner.desktop";
    const QString tester = folder + "com.djvelmora.autostart.desktop";

    EXPECT_EQ(probe.run({"autostart"}).code, 0);
    ASSERT_TRUE(QFileInfo::exists(full));
    EXPECT_TRUE(read_bytes(full).contains("Name=DJ Velmora (owner)\n"));
    EXPECT_FALSE(QFileInfo::exists(tester));
    const QByteArray full_entry = read_bytes(full);

    probe.env().insert("DJVELMORA_EDITION", "tester");
    const Outcome o = probe.run({"autostart"}, "DJVelmoraTest");
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.log.contains("INFO velmora.autostart: autostart on: " + tester)) << o.log.toStdString();
    EXPECT_TRUE(read_bytes(tester).contains("Name=DJ Velmora\n"));
    EXPECT_EQ(read_bytes(full), full_entry);

    // The tester run left both an entry and a log line about autostart. Both go first, so that
    // what is found afterwards can only come from the store run.
    QFile::remove(tester);
    QFile::remove(probe.home() + "/.local/share/DJVelmoraTest/log.txt");
    probe.env().insert("DJVELMORA_STORE", "1");
    const Outcome store = probe.run({"autostart"}, "DJVelmoraTest");
    EXPECT_EQ(store.code, 0);
    EXPECT_FALSE(QFileInfo::exists(tester));
    EXPECT_FALSE(store.log.contains("autostart"));
    EXPECT_EQ(read_bytes(full), full_entry);
}
