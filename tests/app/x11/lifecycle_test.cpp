// The program as the DJ meets it, on the test display: started by hand with a tray host, a
// window posing as Traktor starts and closes, the search shortcut typed through XTest, a second
// copy, and "יציאה" from the tray menu.
#include "child_process.h"
#include "poser.h"
#include "core/edition.h"
#include "core/settings.h"
#include "platform/sysutil.h"
#include "test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

#include <sys/stat.h>

using namespace velmora;

namespace {

// Where the screenshots go, to be looked at after the run.
QString shots_dir() {
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/shots/app");
    QDir().mkpath(dir);
    return dir;
}

void shoot(const QString &name, const platform::Rect &rect) {
    const QImage img = platform::grab_screen(rect);
    if (!img.isNull())
        img.save(shots_dir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A tray host at the top right of the screen for the test's lifetime.
class TrayHost {
public:
    TrayHost() {
        m_ok = m_proc.start(QStringLiteral("trayer"),
                            {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                             QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                             QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("false"),
                             QStringLiteral("--tint"), QStringLiteral("0x303030")},
                            3000);
        QTest::qWait(500);
    }
    bool ok() const { return m_ok && m_proc.running(); }

private:
    test::ChildProcess m_proc;
    bool m_ok = false;
};

// One run of the program in a home of its own.
class Program {
public:
    explicit Program(const QString &home) : m_home(home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_proc.set_environment(env);
        m_proc.forward_output();
    }
    QString data() const { return m_home + QStringLiteral("/.local/share/") + core::edition::DATA_NAME(); }
    QString log() const {
        QFile f(data() + QStringLiteral("/log.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool wait_log(const QString &text, int ms, int count = 1) const {
        return QTest::qWaitFor([&] { return log().count(text) >= count; }, ms);
    }
    void start(const QStringList &args = {}) { ASSERT_TRUE(m_proc.start(QStringLiteral(DJVELMORA_EXE), args)); }
    test::ChildProcess &proc() { return m_proc; }
    qint64 pid() const { return m_proc.pid(); }

private:
    QString m_home;
    test::ChildProcess m_proc;
};

qint64 front_pid() {
    const auto f = platform::foreground_window();
    return f ? f->pid : 0;
}

long rss_kib(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void right_click(int x, int y) {
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XFlush(d);
    XCloseDisplay(d);
}

// Whether a program named like a supported DJ program runs anywhere on this computer (other
// tests' posing windows included: the question is the system's, not the display's).
bool dj_program_running() {
    for (const char *name : {"traktor", "rekordbox", "serato", "virtualdj"})
        if (platform::process_running(QString::fromLatin1(name)))
            return true;
    return false;
}

// A home whose settings start the program quietly (no splash, no start-with-computer entry).
class StartHome : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::on_x_display())
            GTEST_SKIP() << "needs the test display";
        core::settings::Settings store(home.path() + QStringLiteral("/.local/share/") + core::edition::DATA_NAME() +
                                       QStringLiteral("/settings.json"));
        store.set(QStringLiteral("splash"), false);
        store.set(QStringLiteral("auto_start"), false);
    }
    QTemporaryDir home;
};

// The life cycle follows the DJ programs of the whole computer: no other one may run meanwhile.
class LifeCycle : public StartHome {
protected:
    void SetUp() override {
        StartHome::SetUp();
        if (IsSkipped())
            return;
        if (!QTest::qWaitFor([] { return !dj_program_running(); }, 30000))
            GTEST_SKIP() << "another program posing as a DJ program keeps running";
    }
};

TEST_F(LifeCycle, StandbyActiveStandbySecondCopyAndQuit) {
    TrayHost tray;
    Program app(home.path());
    QElapsedTimer clock;
    clock.start();
    app.start();
    ASSERT_TRUE(app.wait_log(QStringLiteral("started by hand (pid "), 30000)) << app.log().toStdString();
    std::printf("[ figures ] start-up to tray icon shown: %lld ms\n", qlonglong(clock.elapsed()));
    ASSERT_TRUE(app.wait_log(QStringLiteral("notify: DJ Velmora פועל ומחכה לתוכנת התקלוט."), 20000))
        << app.log().toStdString();
    QTest::qWait(1500);
    std::printf("[ figures ] resident memory idle: %ld KiB\n", rss_kib(app.pid()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    shoot(QStringLiteral("waiting"), {0, 0, screen.width(), 160});

    // The shortcut does nothing before a DJ program runs: nothing is registered.
    platform::press_keys(QStringLiteral("ctrl+space"));
    QTest::qWait(400);
    EXPECT_NE(front_pid(), app.pid());

    {
        test::Poser traktor({QStringLiteral("--class"), QStringLiteral("Traktor"), QStringLiteral("--geometry"),
                             QStringLiteral("900x600+300+250")});
        traktor.wait_ready();
        ASSERT_TRUE(app.wait_log(QStringLiteral("activated (Traktor running)"), 24000)) << app.log().toStdString();
        ASSERT_TRUE(app.wait_log(QStringLiteral("notify: DJ Velmora מוכן — "), 20000));
        QTest::qWait(300);
        shoot(QStringLiteral("ready_notice"), {0, 0, screen.width(), 160});
        platform::set_foreground(platform::AppHandle{traktor.pid(), traktor.window()});
        EXPECT_TRUE(app.wait_log(QStringLiteral("dj key tab on (DJ software in front)"), 20000))
            << app.log().toStdString();

        // The search shortcut opens the search window and closes it again.
        platform::press_keys(QStringLiteral("ctrl+space"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return front_pid() == app.pid(); }, 20000))
            << "the search window is in front";
        EXPECT_TRUE(app.wait_log(QStringLiteral("dj key tab off"), 20000)) << "Tab belongs to the open window";
        platform::press_keys(QStringLiteral("ctrl+space"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return front_pid() != app.pid(); }, 20000));
        traktor.kill();
        ASSERT_TRUE(app.wait_log(QStringLiteral("standby (Traktor closed)"), 32000)) << app.log().toStdString();
    }
    QTest::qWait(300);
    shoot(QStringLiteral("standby"), {0, 0, screen.width(), screen.height()});
    const auto before = platform::foreground_window();
    platform::press_keys(QStringLiteral("ctrl+space"));
    QTest::qWait(500);
    const auto after = platform::foreground_window();
    EXPECT_EQ(before, after) << "the shortcut was released at standby; front window " << (after ? after->window : 0)
                             << " of " << (after ? after->pid : 0);

    // A second copy leaves the marker and ends; the first one tells the DJ it waits.
    Program second(home.path());
    second.start();
    ASSERT_TRUE(second.proc().wait_finished(40000));
    EXPECT_EQ(second.proc().exit_code(), 0);
    EXPECT_TRUE(app.wait_log(QStringLiteral("notify: DJ Velmora פועל ומחכה לתוכנת התקלוט."), 20000, 2));

    // "יציאה" from the tray menu.
    if (!tray.ok())
        GTEST_SKIP() << "no tray host";
    right_click(screen.width() - 12, 12);
    QTest::qWait(700);
    shoot(QStringLiteral("tray_menu"), {screen.width() - 520, 0, screen.width(), 420});
    platform::press_keys(QStringLiteral("up"));
    QTest::qWait(150);
    platform::press_keys(QStringLiteral("return"));
    ASSERT_TRUE(app.proc().wait_finished(32000)) << "the menu's quit entry ends the program";
    EXPECT_EQ(app.proc().exit_status(), QProcess::NormalExit);
    EXPECT_EQ(app.proc().exit_code(), 0);
    EXPECT_TRUE(app.log().trimmed().endsWith(QStringLiteral("quit by the user"))) << app.log().toStdString();
}

TEST_F(LifeCycle, LoginCopyLeavesNoMarkerAndAnUpdatedCopyWaitsForTheOldOne) {
    Program first(home.path());
    first.start();
    ASSERT_TRUE(first.wait_log(QStringLiteral("started by hand (pid "), 40000));
    ASSERT_TRUE(first.wait_log(QStringLiteral("פועל ומחכה"), 20000));

    Program login(home.path());
    login.start({QStringLiteral("--autostart")});
    ASSERT_TRUE(login.proc().wait_finished(40000));
    EXPECT_EQ(login.proc().exit_code(), 0);
    QTest::qWait(2500); // more than one watcher period
    EXPECT_EQ(first.log().count(QStringLiteral("פועל ומחכה")), 1) << "a login copy asks nothing of the first";

    Program updated(home.path());
    updated.start({QStringLiteral("--updated")});
    QTest::qWait(1500);
    EXPECT_TRUE(updated.proc().running()) << "it waits for the old copy";
    first.proc().kill();
    EXPECT_TRUE(updated.wait_log(QStringLiteral("started by hand (pid "), 24000, 2)) << updated.log().toStdString();
}

// What an earlier version or a fault left in the data folder: files and folders open to other
// users, and a valid settings file of 20 MB. The program starts as usual, closes them, and keeps
// the oversized file aside, starting from the backup instead of reading it.
TEST_F(StartHome, AStartClosesOpenFilesAndSetsAnOversizedSettingsFileAside) {
    Program app(home.path());
    const QString data = app.data(), settings = data + QStringLiteral("/settings.json");
    ASSERT_TRUE(QFile::copy(settings, settings + QStringLiteral(".bak")));
    QFile big(settings);
    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    QByteArray text = big.readAll();
    ASSERT_TRUE(text.endsWith('}'));
    text.chop(1);
    text += ",\n  \"pad\": \"" + QByteArray(20 * 1024 * 1024, 'x') + "\"\n}";
    ASSERT_TRUE(big.resize(0) && big.write(text) == text.size());
    big.close();
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath(QStringLiteral("notes.txt"));
    const QString backups = data + QStringLiteral("/hebrew library backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    for (const QString &f : {elsewhere, backups + QStringLiteral("/traktor 2026-01-01 10-00-00.json")}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("{}") == 2);
    }
    ASSERT_TRUE(QFile::link(elsewhere, data + QStringLiteral("/notes link")));
    const std::pair<QString, mode_t> opened[] = {{data, 0755},
                                                 {settings, 0644},
                                                 {backups, 0755},
                                                 {backups + QStringLiteral("/traktor 2026-01-01 10-00-00.json"), 0644},
                                                 {elsewhere, 0644}};
    for (const auto &[path, mode] : opened)
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);

    app.start();
    ASSERT_TRUE(app.wait_log(QStringLiteral("started by hand (pid "), 10000)) << app.log().toStdString();
    std::printf("[ figures ] resident memory after a start beside a 20 MB settings file: %ld KiB\n",
                rss_kib(app.pid()));
    EXPECT_TRUE(app.log().contains(QStringLiteral("settings file damaged; backup used")));
    EXPECT_EQ(QFileInfo(settings + QStringLiteral(".damaged")).size(), text.size()) << "kept aside whole";
    const std::pair<QString, unsigned> modes[] = {
        {data, 0700u},
        {settings, 0600u},
        {settings + QStringLiteral(".damaged"), 0600u},
        {backups, 0700u},
        {backups + QStringLiteral("/traktor 2026-01-01 10-00-00.json"), 0600u},
        {elsewhere, 0644u}, // outside the data folder, reached through a link: left as it is
    };
    for (const auto &[path, mode] : modes)
        EXPECT_EQ(test::mode_of(path), mode) << path.toStdString();
}

TEST_F(LifeCycle, ADjProgramAlreadyRunningIsActivatedAtStart) {
    test::Poser traktor({QStringLiteral("--class"), QStringLiteral("Traktor")});
    traktor.wait_ready();
    Program app(home.path());
    app.start();
    ASSERT_TRUE(app.wait_log(QStringLiteral("activated (Traktor running)"), 40000)) << app.log().toStdString();
    const QString log = app.log();
    EXPECT_FALSE(log.contains(QStringLiteral("פועל ומחכה"))) << "no waiting notice while a DJ program runs";
}

} // namespace

namespace {

// A display of its own for the test's lifetime (Xvfb); `name` is empty when it did not start.
class OtherDisplay {
public:
    OtherDisplay() {
        if (m_proc.start(QStringLiteral("Xvfb"),
                         {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")}))
            if (const auto line = m_proc.wait_line(QString(), 5000))
                m_name = QLatin1Char(':') + line->trimmed();
    }
    const QString &name() const { return m_name; }

private:
    test::ChildProcess m_proc;
    QString m_name;
};

// A Traktor that runs on another display (its window is not on this one) beside a VirtualDJ
// window here: the program works with VirtualDJ and never flaps over to Traktor.
TEST_F(LifeCycle, ATraktorOfAnotherDisplayIsNotTheDjProgramHere) {
    const OtherDisplay other;
    ASSERT_FALSE(other.name().isEmpty()) << "Xvfb did not start";
    test::ChildProcess traktor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), other.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    traktor.set_environment(env);
    ASSERT_TRUE(traktor.start(QStringLiteral(VELMORA_POSER), {QStringLiteral("--class"), QStringLiteral("Traktor")}));
    ASSERT_TRUE(traktor.wait_line(QStringLiteral("ready "), 10000)) << "Traktor runs on " << other.name().toStdString();

    test::Poser virtualdj({QStringLiteral("--class"), QStringLiteral("VirtualDJ")});
    virtualdj.wait_ready();
    Program app(home.path());
    app.start();
    ASSERT_TRUE(app.wait_log(QStringLiteral("activated (VirtualDJ running)"), 10000)) << app.log().toStdString();
    QTest::qWait(5000); // two periods of the watcher and more
    const QString log = app.log();
    EXPECT_FALSE(log.contains(QStringLiteral("Traktor running"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("standby (VirtualDJ closed)"))) << log.toStdString();
}

} // namespace
