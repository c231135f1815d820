// Closing a program that shows a window, on the display: the gentle close is the window's own
// close request, so the program ends the way its close button ends it.
#include "tools/sysload_close.h"
#include "tools/sysload_sampler.h"

#include "child_process.h"
#include "qt_print.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::tools::sysload;

namespace {

TEST(CloseOnDisplay, WindowedProgramIsOfferedAndClosesGently) {
    // The posing window under a plain name in a plain folder: under its own name this program's
    // family is protected and never offered.
    QTemporaryDir dir(QStringLiteral("/tmp/perf-XXXXXX"));
    const QString notes = dir.filePath(QStringLiteral("notes"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_BINARY_DIR "/tests/velmora_poser"), notes));
    test::ChildProcess poser;
    poser.forward_output(/*errors_only=*/true);
    ASSERT_TRUE(poser.start(notes, {QStringLiteral("--class"), QStringLiteral("Notes")}));
    ASSERT_TRUE(poser.wait_line(QStringLiteral("ready "), 40000));

    // The window manager lists the window a moment after the program shows it (later still on a
    // busy machine): until then the program counts as one without a window.
    Report r;
    const App *found = nullptr;
    const auto look = [&] {
        r = sample(0.0);
        found = nullptr;
        for (const App &a : r.apps)
            if (a.pids.contains(poser.pid()))
                found = &a;
        return found && found->closable;
    };
    (void)QTest::qWaitFor(look, 20000); // what it shows then is checked below
    ASSERT_TRUE(found);
    EXPECT_EQ(found->key, notes);
    EXPECT_TRUE(found->closable) << found->why_not.toStdString();

    EXPECT_TRUE(close_app(*found));
    ASSERT_TRUE(poser.wait_finished(20000));
    // Ended by its window's close, not by a signal.
    EXPECT_EQ(poser.exit_status(), QProcess::NormalExit);
    EXPECT_EQ(poser.exit_code(), 0);
    EXPECT_FALSE(still_running(*found));
}

} // namespace
