// Crash injection: a child process writes a song's tags and is killed at a step of the write
// (after the safety copy, after the journal, in the middle of rewriting the song, after the
// write); then the start-up repair runs, as at the next start. Every song must decode to
// exactly the sound it had. VELMORA_CRASH_WRITES sets the number of writes (200 by default).
#include "hebrew/hebtag.h"
#include "support/audio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <iostream>

using namespace velmora;

namespace {

struct Kill {
    const char *step;
    int nth, tear;
};

TEST(CrashInjection, EverySongKeepsItsSoundAfterACutWriteAndTheRepair) {
    test::HebrewHome home;
    const int writes =
        qEnvironmentVariableIsSet("VELMORA_CRASH_WRITES") ? qEnvironmentVariableIntValue("VELMORA_CRASH_WRITES") : 200;
    const QString bases = home.music() + "/bases";
    QStringList base_paths;
    for (const QString &kind : test::SONG_KINDS) {
        const QString p = test::make_song(bases, "base", kind, {"לילה טוב", "שמש", "אוסף"});
        ASSERT_FALSE(p.isEmpty()) << kind.toStdString();
        base_paths << p;
    }
    const QList<QByteArray> base_sound = test::pcm_many(base_paths);
    for (const QByteArray &s : base_sound)
        ASSERT_FALSE(s.isEmpty());

    const Kill kills[] = {{"copy", 1, 0}, {"journal", 1, 0}, {"mid", 1, 0},   {"mid", 1, 1},
                          {"mid", 1, 2},  {"mid", 2, 0},     {"after", 1, 0}, {"none", 1, 0}};
    QRandomGenerator rng(20261217);
    QStringList songs;
    QList<int> kind_of;
    int put_back = 0, killed = 0, written = 0;
    for (int i = 0; i < writes; ++i) {
        const int k = rng.bounded(int(test::SONG_KINDS.size()));
        const Kill kill = kills[rng.bounded(int(std::size(kills)))];
        const QString song = home.music() + QStringLiteral("/song %1%2").arg(i).arg(test::SONG_KINDS[k]);
        ASSERT_TRUE(QFile::copy(base_paths[k], song));
        QProcess child;
        child.start(HEBREW_CRASH_CHILD, {song, kill.step, QString::number(kill.nth), QString::number(kill.tear),
                                         QStringLiteral("כותרת %1").arg(i)});
        ASSERT_TRUE(child.waitForFinished(60000));
        killed += child.exitStatus() == QProcess::CrashExit;
        // The next start.
        put_back += hebtag::recover();
        EXPECT_TRUE(QDir(home.data("song safety copies")).isEmpty()) << "write " << i;
        written += hebtag::read_names(song).title == QStringLiteral("כותרת %1").arg(i);
        songs << song;
        kind_of << k;
    }
    const QList<QByteArray> sound = test::pcm_many(songs);
    int damaged = 0;
    for (int i = 0; i < songs.size(); ++i)
        if (sound.value(i) != base_sound[kind_of[i]]) {
            ++damaged;
            ADD_FAILURE() << "damaged: " << songs[i].toStdString();
        }
    std::cout << "crash injection: " << writes << " writes, " << killed << " killed, " << put_back << " put back, "
              << written << " with their new tags, damaged songs: " << damaged << std::endl;
    EXPECT_EQ(damaged, 0);
    EXPECT_GT(put_back, 0) << "the torn writes were repaired";
    EXPECT_GT(written, 0);
}

} // namespace
