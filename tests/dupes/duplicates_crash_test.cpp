// Crash injection: a child process moves songs into the review folder, or puts them back, and is
// killed at each step that changes the disk; then the work is run again. No song may be lost, no
// song may stand twice at a final name, and nothing of the cut work may stay behind.
#include "dup_fixture.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace velmora;
using namespace velmora::dupes::duplicates;
using namespace velmora::duptest;

namespace {

const QStringList SONGS = {QStringLiteral("Music/House/a.mp3"), QStringLiteral("Music/House/b.mp3"),
                           QStringLiteral("Music/שירים/c.mp3"), QStringLiteral("d.mp3")};

QString at(const QString &home, const QString &rel) { return home + QLatin1Char('/') + rel; }

QStringList song_paths(const QString &home) {
    QStringList out;
    for (const QString &s : SONGS)
        out << at(home, s);
    return out;
}

void put_back_everything() {
    for (const RunSummary &r : runs())
        undo(r.run);
}

// Runs this test program as the child: it does `op` in `home` and dies at step `kill_at`.
// Answers whether the child was killed (false: it finished before reaching that step).
bool run_child(const QString &home, const QString &op, int kill_at, bool across) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_DUP_CHILD_HOME"), home);
    env.insert(QStringLiteral("VELMORA_DUP_CHILD_OP"), op);
    env.insert(QStringLiteral("VELMORA_DUP_CHILD_KILL_AT"), QString::number(kill_at));
    env.insert(QStringLiteral("VELMORA_DUP_CHILD_ACROSS"), across ? QStringLiteral("1") : QStringLiteral("0"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DuplicateCrashChild.Work")});
    EXPECT_TRUE(p.waitForFinished(60000));
    if (p.exitStatus() == QProcess::CrashExit)
        return true;
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    return false;
}

struct Count {
    int lost = 0, twice = 0, leftovers = 0;
    bool review_left = false;
};

// After the work was run again and everything put back: each song at its place with its bytes,
// nothing of it in a review folder, no temporary part of an interrupted copy anywhere, and no
// run folder (nor the review folder) left behind.
Count check(const QString &home) {
    Count c;
    for (int i = 0; i < SONGS.size(); ++i)
        if (read_file(at(home, SONGS[i])) != bytes_of(i, 40000 + i))
            ++c.lost;
    const QString review = at(home, REVIEW_DIR_NAME);
    const auto left = tree(review);
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        if (!it.key().section(u'/', -1).contains(QLatin1String(".part")))
            ++c.twice;
    const auto all = tree(home);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        c.leftovers += it.key().section(u'/', -1).contains(QLatin1String(".part"));
    c.review_left = QFileInfo::exists(review);
    return c;
}

} // namespace

// The child's side; skipped unless the crash test started this program as its child.
TEST(DuplicateCrashChild, Work) {
    const QString home = qEnvironmentVariable("VELMORA_DUP_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the crash test's child";
    qputenv("HOME", QFile::encodeName(home));
    set_force_copy_for_test(qEnvironmentVariable("VELMORA_DUP_CHILD_ACROSS") == QLatin1String("1"));
    const int kill_at = qEnvironmentVariableIntValue("VELMORA_DUP_CHILD_KILL_AT");
    int steps = 0;
    set_step_hook([&](const char *) {
        if (++steps == kill_at)
            ::kill(::getpid(), SIGKILL);
    });
    if (qEnvironmentVariable("VELMORA_DUP_CHILD_OP") == QLatin1String("move"))
        move(song_paths(home));
    else
        put_back_everything();
}

TEST(DuplicateCrash, KilledAtEveryStepNoSongIsLostOrDoubled) {
    for (const bool across : {false, true}) {
        for (const QString &op : {QStringLiteral("move"), QStringLiteral("undo")}) {
            for (int kill_at = 1;; ++kill_at) {
                test::TempHome home;
                const QString h = QDir::homePath();
                QDir().mkpath(h + QStringLiteral("/Desktop"));
                for (int i = 0; i < SONGS.size(); ++i)
                    write_file(at(h, SONGS[i]), bytes_of(i, 40000 + i));
                if (op == QLatin1String("undo")) {
                    set_force_copy_for_test(across);
                    ASSERT_EQ(move(song_paths(h)).moved.size(), SONGS.size());
                    set_force_copy_for_test(false);
                }
                const bool killed = run_child(h, op, kill_at, across);
                // Run the work again, as the DJ would, then put everything back.
                set_force_copy_for_test(across);
                if (op == QLatin1String("move")) {
                    QStringList still;
                    for (const QString &p : song_paths(h))
                        if (QFileInfo::exists(p))
                            still << p;
                    move(still);
                }
                put_back_everything();
                set_force_copy_for_test(false);
                const Count c = check(h);
                std::printf("[ crash    ] %s%s killed at step %d%s: lost %d, twice %d, temporary parts left %d\n",
                            qPrintable(op), across ? " across drives" : "", kill_at, killed ? "" : " (finished)",
                            c.lost, c.twice, c.leftovers);
                EXPECT_EQ(c.lost, 0) << qPrintable(op) << " " << kill_at << " " << across;
                EXPECT_EQ(c.twice, 0) << qPrintable(op) << " " << kill_at << " " << across;
                EXPECT_EQ(c.leftovers, 0) << qPrintable(op) << " " << kill_at << " " << across;
                EXPECT_FALSE(c.review_left) << qPrintable(op) << " " << kill_at << " " << across;
                if (!killed)
                    break;
                ASSERT_LT(kill_at, 100);
            }
        }
    }
}
