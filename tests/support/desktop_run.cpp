/*
 * Runs the current gtest case again in a child process of the same executable, whose environment
 * spells out the wanted desktop. The text from describe() links the two: the parent stores it in a
 * variable, and the copy compares it with its own parameter to know that it should run the test
 * body. How the copy exits then decides an expectation in the parent's test.
 */
#include "desktop_run.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace velmora::test {

namespace {

constexpr const char *DESKTOP_VAR = "VELMORA_TEST_DESKTOP";

} // namespace

// Leaves out what is at its default: 1280x720 with an xft_dpi of 192 gives "1280x720 Xft.dpi 192".
// on_desktop compares nothing but this text, so two desktops that differ in a field not written
// here would pass for the same one.
QString Desktop::describe() const {
    QString out = QStringLiteral("%1x%2").arg(width).arg(height);
    if (xft_dpi > 0)
        out += QStringLiteral(" Xft.dpi %1").arg(xft_dpi);
    if (!qt_variable.isEmpty())
        out += QStringLiteral(" %1=%2").arg(qt_variable, qt_value);
    if (!monitors.isEmpty())
        out += QStringLiteral(" monitors %1").arg(monitors);
    if (!wm.isEmpty())
        out += QStringLiteral(" under %1").arg(wm);
    if (!compositor.isEmpty())
        out += QStringLiteral(" with %1").arg(compositor);
    if (depth != 24)
        out += QStringLiteral(" depth %1").arg(depth);
    if (!composite)
        out += QStringLiteral(" without Composite");
    return out;
}

bool on_desktop(const Desktop &desktop) { return qEnvironmentVariable(DESKTOP_VAR) == desktop.describe(); }

void run_on_desktop(const Desktop &desktop) {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_TRUE(info);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The copy starts a display of its own, whatever this program runs on.
    env.remove(QStringLiteral("VELMORA_TEST_DISPLAY"));
    // Inherited scale settings would distort the desktop's own. They go before qt_variable is
    // inserted below, which may be one of these names.
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "GDK_SCALE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("VELMORA_TEST_SCREEN"), QStringLiteral("%1x%2").arg(desktop.width).arg(desktop.height));
    if (desktop.xft_dpi > 0)
        env.insert(QStringLiteral("VELMORA_TEST_XFT_DPI"), QString::number(desktop.xft_dpi));
    else
        env.remove(QStringLiteral("VELMORA_TEST_XFT_DPI"));
    if (!desktop.qt_variable.isEmpty())
        env.insert(desktop.qt_variable, desktop.qt_value);
    if (!desktop.monitors.isEmpty())
        env.insert(QStringLiteral("VELMORA_TEST_MONITORS"), desktop.monitors);
    else
        env.remove(QStringLiteral("VELMORA_TEST_MONITORS"));
    // Set or taken away alike: the copy's desktop is this one whatever this program runs on.
    const auto put = [&env](const char *name, const QString &value) {
        if (value.isEmpty())
            env.remove(QString::fromLatin1(name));
        else
            env.insert(QString::fromLatin1(name), value);
    };
    put("VELMORA_TEST_WM", desktop.wm);
    put("VELMORA_TEST_COMPOSITOR", desktop.compositor);
    // The defaults, 24 bits and Composite present, become an empty string, which put turns into a
    // removed variable.
    put("VELMORA_TEST_DEPTH", desktop.depth != 24 ? QString::number(desktop.depth) : QString());
    put("VELMORA_TEST_COMPOSITE", desktop.composite ? QString() : QStringLiteral("off"));
    env.insert(QString::fromLatin1(DESKTOP_VAR), desktop.describe());

    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    // The suite and test names of a parameterised test include its index, as in
    // Prefix/Suite.Name/2, so the copy runs this one case with the same parameter.
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=%1.%2")
                    .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))});
    ASSERT_TRUE(copy.waitForStarted(30000)) << "the copy for " << desktop.describe().toStdString() << " did not start";
    // The copy's own test ends a hung step; this only ends a copy that hangs past all of them.
    if (!copy.waitForFinished(20 * 60 * 1000)) {
        copy.kill();
        copy.waitForFinished(5000);
        FAIL() << "the copy on " << desktop.describe().toStdString() << " did not end";
    }
    // The exit code has a meaning only after a normal exit, so a crash is caught by the exit
    // status.
    EXPECT_TRUE(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0)
        << "the test failed on the desktop " << desktop.describe().toStdString();
}

} // namespace velmora::test
