/*
 * Checks the layout of log lines, whole lines under several threads, and how the log file is
 * opened, appended to and kept private. The tests that use a file send records through Qt's
 * logging macros and read them back from the path of a test::LogFile. Two of them call shutdown
 * and open the same path again, to see what happens to a file that already exists.
 */
#include "core/log.h"

#include "helpers.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

using namespace velmora;

namespace {
// A second category shows that the name in each line comes from the record's category and is not
// fixed.
Q_LOGGING_CATEGORY(lcTestLibrary, "velmora.library")
}

TEST(Log, RecordsInTheProgramsLineFormat) {
    test::LogFile capture;
    qCInfo(core::log::lcVelmora, "Loaded %d Traktor entries from %s", 5120, "collection.nml");
    qCWarning(lcTestLibrary) << "slow scan";
    qCCritical(lcTestLibrary, "שגיאה: %s", "תיקייה");
    // Four records are made but three lines are expected, because this one is below the level that
    // is written.
    qCDebug(core::log::lcVelmora, "not at level INFO");
    const QStringList lines = capture.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << capture.text().toStdString();
    const QRegularExpression format(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} (INFO|WARNING|ERROR) [a-z.]+: .*$)"));
    for (const QString &line : lines)
        EXPECT_TRUE(format.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" INFO velmora: Loaded 5120 Traktor entries from collection.nml")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" WARNING velmora.library: slow scan")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" ERROR velmora.library: שגיאה: תיקייה"))); // UTF-8 in the file
}

TEST(Log, FormatOfOneRecord) {
    // The 67 milliseconds must be padded to three digits, as 067.
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5, 67));
    EXPECT_EQ(core::log::format_record(when, QtCriticalMsg, "velmora", "boom"),
              QStringLiteral("2026-01-02 03:04:05,067 ERROR velmora: boom"));
    // Qt's own category name "default" is written as qt.
    EXPECT_EQ(core::log::format_record(when, QtInfoMsg, "default", "x"),
              QStringLiteral("2026-01-02 03:04:05,067 INFO qt: x"));
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    test::LogFile capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                qCInfo(lcTestLibrary, "thread %d line %d %s", t, i, "----------------------------------------");
        });
    for (std::thread &th : threads)
        th.join();
    const QStringList lines = capture.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 800);
    // The exact count of 40 dashes up to the end of the line exposes a record that was cut short
    // or mixed with another.
    const QRegularExpression whole(QStringLiteral(R"( INFO velmora\.library: thread \d line \d+ -{40}$)"));
    for (const QString &line : lines)
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
}

TEST(Log, AppendsToAnExistingLogAndFallsBackWhenItCannotOpen) {
    test::LogFile capture;
    qCInfo(core::log::lcVelmora, "first");
    // Closes the file so that the next open meets an existing log, whose first line must survive.
    core::log::shutdown();
    ASSERT_TRUE(core::log::open(capture.path()));
    EXPECT_EQ(core::log::file_path(), capture.path());
    qCInfo(core::log::lcVelmora, "second");
    EXPECT_TRUE(capture.contains("velmora: first\n"));
    EXPECT_TRUE(capture.contains("velmora: second\n"));
    // Nothing can be created under /proc, so this open fails whatever rights the test runs with.
    EXPECT_FALSE(core::log::open(QStringLiteral("/proc/no/such/log.txt")));
}

// The log names songs and folders: its owner's alone, a new log and one an earlier version left open.
TEST(Log, LogFileIsPrivate) {
    test::LogFile capture;
    qCInfo(core::log::lcVelmora, "first");
    // A failed stat gives 0, which matches no expected mode, so a missing file fails the check.
    auto mode = [&] {
        struct stat st;
        return ::stat(QFile::encodeName(capture.path()).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode(), 0600u);
    core::log::shutdown();
    // A mode given at creation has no effect on an existing file, so open has to tighten this one
    // itself.
    ASSERT_EQ(::chmod(QFile::encodeName(capture.path()).constData(), 0644), 0);
    ASSERT_TRUE(core::log::open(capture.path()));
    EXPECT_EQ(mode(), 0600u);
    qCInfo(core::log::lcVelmora, "second");
    EXPECT_TRUE(capture.contains("velmora: first\n"));
    EXPECT_TRUE(capture.contains("velmora: second\n"));
}
