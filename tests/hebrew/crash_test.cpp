// Crash injection: a child process writes a song's tags and is killed at a step of the write
// (after the safety copy, after the journal, in the middle of rewriting the song, after the
// write); then the start-up repair runs, as at the next start. Every song must decode to
// exactly the sound it had. VELMORA_CRASH_WRITES sets the number of writes (200 by default).
#include "hebrew/hebtag_text.h"
#include "hebrew/hebtag_write.h"
#include "library/tagreader.h"
#include "support/audio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <iostream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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
        put_back += hebrew::hebtag::recover();
        EXPECT_TRUE(QDir(home.data("song safety copies")).isEmpty()) << "write " << i;
        written += hebrew::hebtag::read_names(song).title == QStringLiteral("כותרת %1").arg(i);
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

// A WAV song carries its names twice, in its ID3 chunk and in its INFO list, written one after
// the other. The writer is killed between the two: its INFO temporary is a pipe nobody reads, so
// the writer stops on it with the ID3 chunk saved and the song not yet rewritten. After the
// repair both blocks hold the new names and the sound is the same.
TEST(CrashInjection, AWavWriteKilledBetweenItsTwoTagBlocksEndsWithBothBlocksNew) {
    test::HebrewHome home;
    const QString song = test::make_song(home.music(), "song", ".wav", {"ישן", "אמן", ""});
    ASSERT_FALSE(song.isEmpty());
    hebrew::hebtag::write_song(song, {{"ישן", "", ""}, false});
    const QByteArray sound = test::pcm(song);
    ASSERT_FALSE(sound.isEmpty());
    const auto titles = [&] {
        return std::pair(library::read_tags(song).title.value_or(QString()),
                         library::read_riff_info(song).value("title"));
    };
    const QString tmp = song + ".vlmr-info.tmp";
    QString old_title = "ישן";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString title = QStringLiteral("חדש %1").arg(round);
        ASSERT_EQ(::mkfifo(QFile::encodeName(tmp).constData(), 0600), 0);
        const int fd = ::open(QFile::encodeName(tmp).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        QProcess child;
        child.start(HEBREW_CRASH_CHILD, {song, "none", "1", "0", title});
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, 60000);
        child.kill();
        child.waitForFinished(60000);
        // The pipe gives way to what the writer had written of its temporary.
        QByteArray written(1 << 20, '\0');
        const ssize_t n = ::read(fd, written.data(), size_t(written.size()));
        ::close(fd);
        QFile::remove(tmp);
        ASSERT_EQ(ready, 1) << "the writer never reached its INFO list";
        ASSERT_TRUE(test::put_bytes(tmp, written.left(std::max<qsizetype>(0, n))));
        ASSERT_EQ(titles(), std::pair(title, old_title)) << "killed between the two blocks";

        EXPECT_EQ(hebrew::hebtag::recover(), 1);
        EXPECT_EQ(titles(), std::pair(title, title));
        EXPECT_EQ(test::pcm(song), sound);
        EXPECT_FALSE(QFile::exists(tmp));
        EXPECT_TRUE(QDir(home.data("song safety copies")).isEmpty());
        old_title = title;
    }
}

} // namespace
