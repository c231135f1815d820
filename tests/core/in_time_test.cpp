// Waiting for a look at the disk with a time limit: a late answer counts as the fixed one, a look
// still running is joined rather than started again, and a failing look counts as late.
#include "core/in_time.h"
#include "log_capture.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>

using namespace velmora;
using namespace std::chrono_literals;

TEST(InTime, WaitIsBoundedJoinsTheRunningLookAndCountsFailuresAsLate) {
    std::latch release(1);
    std::atomic<int> started{0};
    const core::in_time::Test hanging = [&](const QString &path) {
        ++started;
        release.wait();
        return QVariant(path + QStringLiteral(" ok"));
    };
    EXPECT_EQ(core::in_time::wait(QStringLiteral("hang"), hanging, QStringLiteral("/a"), QStringLiteral("late"), 100ms),
              QVariant(QStringLiteral("late")));
    // Its limit is long past: a second caller gets the late answer at once, from the same look.
    EXPECT_EQ(
        core::in_time::wait(QStringLiteral("hang"), hanging, QStringLiteral("/a"), QStringLiteral("late too"), 100ms),
        QVariant(QStringLiteral("late too")));
    EXPECT_EQ(started.load(), 1);
    release.count_down();
    EXPECT_EQ(core::in_time::wait(QStringLiteral("hang"), hanging, QStringLiteral("/a"), QStringLiteral("late"), 60s),
              QVariant(QStringLiteral("/a ok")));

    test::LogCapture log("velmora.in_time");
    const core::in_time::Test failing = [](const QString &) -> QVariant { throw std::runtime_error("disk gone"); };
    EXPECT_EQ(core::in_time::wait(QStringLiteral("fail"), failing, QStringLiteral("/b"), false, 60s), QVariant(false));
    EXPECT_TRUE(log.contains(QStringLiteral("folder check")));
    const core::in_time::Test silent = [](const QString &) { return QVariant(); };
    EXPECT_EQ(core::in_time::wait(QStringLiteral("none"), silent, QStringLiteral("/c"), 7, 60s), QVariant(7));
    QThreadPool::globalInstance()->waitForDone();
}
