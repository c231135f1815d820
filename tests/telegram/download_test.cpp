// Telegram downloads over the scripted TDLib: two at once, ".part" then the final name, clash
// counters, lost posts, and the Hebrew reversal before the rename, on a worker.
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_song.h"
#include "hebrew/hebtag_text.h"
#include "hebrew/hebtag_write.h"
#include "kit/bidi.h"
#include "library/download_name.h"
#include "rig.h"
#include "shown_texts.h"
#include "support/audio.h"
#include "thread_spy.h"

#include <QDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using telegram::telegram_source::TelegramSource;
using test::FakePost;
using test::SourceRig;

namespace {

// The posts and tracks here all sit in this one chat, so the message id alone tells downloads
// apart; the signals must still carry the chat back.
constexpr qint64 G = -1001000000001;

// Builds the request a download starts from: source, chat, message id and a name. The id and name
// need not match a post of the rig, which is how the failure test asks for a message that is not
// there. The fields are set before finalize().
library::TrackPtr post_track(qint64 msg, const QString &name) {
    auto t = std::make_shared<library::Track>(name);
    t->source = library::Source::Telegram;
    t->tg_chat = G;
    t->tg_msg = msg;
    t->finalize();
    return t;
}

// A signed-in account with four posts. 101 and 102 carry the same file name so that they clash in
// the folder, and 104 is posted as a document instead of audio. Tests change the scripted client,
// the store or the options before start() where the source must find them from the beginning.
struct DownloadRig : SourceRig {
    DownloadRig() {
        td->signed_in = true;
        td->posts[G] = {{101, now, QStringLiteral("audio"), QStringLiteral("Song.mp3")},
                        {102, now, QStringLiteral("audio"), QStringLiteral("Song.mp3")},
                        {103, now, QStringLiteral("audio"), QStringLiteral("Other.mp3")},
                        {104, now, QStringLiteral("document"), QStringLiteral("Track.flac")}};
    }
    // Read from the options at each call, so a test that sets another download_dir is followed.
    // Where a folder is chosen through the store, this is still the automatic one.
    QString folder() const { return options.download_dir; }
    // Sorted by name, so tests compare against a sorted list whatever order the downloads ended
    // in. An unfinished ".part" is listed too, and a folder that does not exist gives an empty
    // list.
    QStringList saved() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
};

// A folder whose write test hangs as on a share that stopped answering: a pipe stands where the
// test file goes, so the test's open waits for a reader. release() gives it one until the test is
// done with the pipe.
class SilentFolder {
public:
    // The folder is made first because mkfifo creates no parent directories. The pipe only holds
    // up the write test if it bears the very name that test opens.
    explicit SilentFolder(const QString &folder)
        : m_pipe(QDir(folder).filePath(QStringLiteral(".velmora-write-test"))) {
        QDir().mkpath(folder);
        EXPECT_EQ(::mkfifo(QFile::encodeName(m_pipe).constData(), 0600), 0);
    }
    // Covers a test that stops early at a failed ASSERT. Declared after the rig, this object is
    // destroyed before it, so a worker stuck in open() is let go before the source waits for its
    // workers.
    ~SilentFolder() { release(); }
    SilentFolder(const SilentFolder &) = delete;
    SilentFolder &operator=(const SilentFolder &) = delete;
    void release() {
        if (m_released)
            return;
        m_released = true;
        // Opening the read end lets the blocked writer's open() return. O_NONBLOCK keeps this call
        // from waiting itself when no writer is there yet.
        const int reader = ::open(QFile::encodeName(m_pipe).constData(), O_RDONLY | O_NONBLOCK);
        // The pipe vanishing is the sign that the write test has finished and removed its file.
        // The reader stays open until then, as a write to a pipe without a reader fails with
        // SIGPIPE or EPIPE.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(m_pipe); }, 10000));
        if (reader >= 0)
            ::close(reader);
    }

private:
    QString m_pipe;
    bool m_released = false;
};

} // namespace

TEST(TelegramDownload, TwoAtOnceEachEndingWithItsPost) {
    DownloadRig rig;
    // Files stay unfinished until release_files(), so the number running at the same time can be
    // seen.
    rig.td->files_complete_at_once = false;
    TelegramSource &source = rig.start();
    test::ThreadSpy done(&source, &TelegramSource::downloaded);
    test::ThreadSpy progress(&source, &TelegramSource::progress);
    for (qint64 msg : {101, 103, 104})
        source.download(post_track(msg, msg == 103   ? QStringLiteral("Other.mp3")
                                        : msg == 104 ? QStringLiteral("Track.flac")
                                                     : QStringLiteral("Song.mp3")),
                        std::nullopt);
    // The same post again while it runs: nothing at all.
    source.download(post_track(101, QStringLiteral("Song.mp3")), std::nullopt);
    EXPECT_TRUE(source.downloading(G, 101));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.td->count(QStringLiteral("downloadFile")) == 2; }, 5000));
    // The wait above ends the moment the second request is in; only some more time can show that a
    // third does not follow.
    QTest::qWait(200);
    EXPECT_EQ(rig.td->count(QStringLiteral("downloadFile")), 2); // the third waits for a free place
    // Returns how many files it let go: the two that were running. Their places are then free, so
    // the running total of downloadFile calls goes from 2 to 3.
    EXPECT_EQ(rig.td->release_files(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.td->count(QStringLiteral("downloadFile")) == 3; }, 5000));
    rig.td->release_files();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 3; }, 5000));

    EXPECT_EQ(rig.saved(),
              (QStringList{QStringLiteral("Other.mp3"), QStringLiteral("Song.mp3"), QStringLiteral("Track.flac")}));
    QSet<qint64> messages;
    // The signal carries the saved path, the chat and the message id, in that order.
    for (const QList<QVariant> &signal : done) {
        EXPECT_EQ(signal.at(1).toLongLong(), G);
        // The order in which downloads end is not fixed, so the ids go into a set. Three signals
        // and three different ids mean one signal for each post.
        messages.insert(signal.at(2).toLongLong());
        EXPECT_TRUE(QFileInfo(signal.at(0).toString()).isAbsolute());
        EXPECT_EQ(test::file_bytes(signal.at(0).toString()), rig.td->file_content);
    }
    EXPECT_EQ(messages, (QSet<qint64>{101, 103, 104}));
    EXPECT_FALSE(source.downloading(G, 101));
    // One lookup for each post: the repeated request for 101 did not even ask for its message.
    EXPECT_EQ(rig.td->count(QStringLiteral("getMessage")), 3);
    // Progress may not be reported at all for files this small, so only the first value, if there
    // is one, is checked.
    EXPECT_TRUE(progress.empty() || progress.first().at(1).toInt() <= 100);
}

TEST(TelegramDownload, NameClashesGetCountersAndNothingIsReplaced) {
    DownloadRig rig;
    QDir().mkpath(rig.folder());
    // Takes the plain name before any download. Post 101 and post 102 both want Song.mp3, so the
    // counters start at 2 and they get (2) and (3); which post gets which is left open.
    test::put_bytes(QDir(rig.folder()).filePath(QStringLiteral("Song.mp3")), "the DJ's own file");
    TelegramSource &source = rig.start();
    test::ThreadSpy done(&source, &TelegramSource::downloaded);
    source.download(post_track(101, QStringLiteral("Song.mp3")), std::nullopt);
    source.download(post_track(102, QStringLiteral("Song.mp3")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, 5000));
    // "Song (2).mp3" sorts before "Song.mp3" because a space comes before a full stop.
    EXPECT_EQ(rig.saved(), (QStringList{QStringLiteral("Song (2).mp3"), QStringLiteral("Song (3).mp3"),
                                        QStringLiteral("Song.mp3")}));
    // The list of names would look the same if the file had been overwritten, so its content is
    // checked too.
    EXPECT_EQ(test::file_bytes(QDir(rig.folder()).filePath(QStringLiteral("Song.mp3"))), "the DJ's own file");
}

TEST(TelegramDownload, FailuresNameTheirPost) {
    DownloadRig rig;
    TelegramSource &source = rig.start();
    test::ThreadSpy failed(&source, &TelegramSource::failed);
    // Message 999 is not among the rig's posts. Post 101 exists and downloads well elsewhere as
    // Song.mp3, so here it is the name given with the request that gets it refused.
    struct Case {
        qint64 msg;
        const char *posted;
        QString text;
    } const cases[] = {
        {999, "Gone.mp3", QStringLiteral("ההודעה כבר לא קיימת בקבוצה.")},
        {101, "../../etc/passwd", QStringLiteral("ההורדה נכשלה: הקובץ שפורסם אינו קובץ שמע")},
    };
    // Both cases run on the same source, so the second also shows that a failure does not stop
    // later downloads. The spy is cleared each time to keep the count at one.
    for (const Case &c : cases) {
        failed.clear();
        source.download(post_track(c.msg, QString::fromUtf8(c.posted)), std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 5000)) << c.posted;
        EXPECT_EQ(failed.first().at(0).toString(), c.text);
        EXPECT_EQ(failed.first().at(1).toLongLong(), G);
        EXPECT_EQ(failed.first().at(2).toLongLong(), c.msg);
        EXPECT_FALSE(source.downloading(G, c.msg));
    }
    EXPECT_TRUE(rig.saved().isEmpty());
}

// A folder the song cannot be saved in is named in the failure, reading left to right from its
// root in the Hebrew sentence however its folders are called (a Hebrew name followed by a date).
TEST(TelegramDownload, AFolderThatTakesNothingIsNamedInItsOrder) {
    DownloadRig rig;
    const QString blocked = rig.dir.filePath(QStringLiteral("שירים"));
    // A regular file as the parent makes creating the folder fail for any user, root included,
    // which removing permissions would not.
    test::put_bytes(blocked, "a file where the folder would be");
    rig.options.download_dir = blocked + QStringLiteral("/2026-12-18 טלגרם");
    TelegramSource &source = rig.start();
    test::ThreadSpy failed(&source, &TelegramSource::failed);
    source.download(post_track(101, QStringLiteral("Song.mp3")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 5000));
    const QString text = failed.first().at(0).toString();
    // The wording is compared through unmarked(); the reading order is checked separately below on
    // the text as it is shown. Both helpers there return what they found wrong, so an empty list
    // passes.
    EXPECT_EQ(kit::unmarked(text), QStringLiteral("ההורדה נכשלה: אי אפשר לשמור בתיקייה ") + rig.options.download_dir);
    const QStringList misread = test::loose_latin(text, true) + test::misread(text, true);
    EXPECT_TRUE(misread.isEmpty()) << misread.join(u'\n').toStdString();
}

// The Hebrew question is asked once per download: before it when the post shows Hebrew, else
// once the file shows it; the tags are written on a worker into the part, before the rename.
TEST(TelegramDownload, HebrewIsAskedOnceAndWrittenOnAWorkerBeforeTheRename) {
    test::HebrewHome home;
    const QString song = test::make_song(home.music(), QStringLiteral("song"), QStringLiteral(".mp3"),
                                         {QStringLiteral("לילה טוב"), QStringLiteral("שמש"), QString()});
    ASSERT_FALSE(song.isEmpty());
    DownloadRig rig;
    // The scripted client serves these bytes for each post, so post 106 has Hebrew in its tags
    // while its name, track07.mp3, shows none. That is what makes the source ask only after the
    // file has arrived.
    rig.td->file_content = test::file_bytes(song);
    rig.td->posts[G].push_back({105, rig.now, QStringLiteral("audio"), QStringLiteral("שמש - לילה טוב.mp3")});
    rig.td->posts[G].push_back({106, rig.now, QStringLiteral("document"), QStringLiteral("track07.mp3")});

    // The hook runs on the thread that writes the tags while the test reads from its own, so the
    // variables below are touched only under this lock once downloads run.
    std::mutex lock;
    QStringList written;
    bool final_existed = false, on_telegram_thread = false, on_gui = false;
    QString final_path;
    // Called at the steps of a tag write. The flags are only ever raised, so one step in the wrong
    // place stays visible after later correct ones.
    hebrew::hebtag::set_step_hook_for_test([&](hebrew::hebtag::WriteStep, const QString &path) {
        std::lock_guard g(lock);
        written << path;
        final_existed = final_existed || QFileInfo::exists(final_path);
        on_telegram_thread = on_telegram_thread || QThread::currentThread()->objectName() == QLatin1String("telegram");
        on_gui = on_gui || QThread::currentThread() == qApp->thread();
    });
    // The hook holds references to the locals above. This object is declared after them and so
    // destroyed first, taking the hook away even when an ASSERT leaves the test early.
    struct Reset {
        ~Reset() { hebrew::hebtag::set_step_hook_for_test({}); }
    } reset;
    // Takes the lock itself, so the caller must not hold it. It empties the path list for the next
    // round; the three flags keep their values for the whole test.
    auto check_written = [&](const QString &expected_final) {
        std::lock_guard g(lock);
        // Without at least one recorded step the checks below would pass without proving anything.
        ASSERT_FALSE(written.isEmpty());
        for (const QString &path : written)
            EXPECT_EQ(path, expected_final + QStringLiteral(".part"));
        EXPECT_FALSE(final_existed);
        EXPECT_FALSE(on_telegram_thread);
        EXPECT_FALSE(on_gui);
        written.clear();
    };

    TelegramSource &source = rig.start();
    test::ThreadSpy done(&source, &TelegramSource::downloaded);
    test::ThreadSpy asked(&source, &TelegramSource::hebrew_question);
    // Each post is downloaded twice, answered yes and then no. An empty `before` means no answer
    // came with the request, which is when a question is expected.
    struct Case {
        qint64 post;
        QString name;
        std::optional<bool> before; // the answer given before the download
        bool asked_after;           // the source asks once the file is there
        bool reverse;               // the answer given then
        bool reversed;
    } const cases[] = {
        {105, QStringLiteral("שמש - לילה טוב.mp3"), true, false, false, true},
        {105, QStringLiteral("שמש - לילה טוב.mp3"), false, false, false, false},
        {106, QStringLiteral("track07.mp3"), std::nullopt, true, true, true},
        {106, QStringLiteral("track07.mp3"), std::nullopt, true, false, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.name + QStringLiteral(" round %1").arg(round)));
        done.clear();
        asked.clear();
        {
            // Set before the download starts, as the hook compares against it from the first write
            // step.
            std::lock_guard g(lock);
            // Relies on the order of the cases: both rounds of a name follow each other, the first
            // on an even number. Round 2 saves track07.mp3; round 3 finds it there and gets the
            // name numbered 2.
            final_path =
                QDir(rig.folder()).filePath(round % 2 == 0 ? c.name : library::numbered_download_name(c.name, 2));
        }
        source.download(post_track(c.post, c.name), c.before);
        if (c.asked_after) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return asked.count() == 1; }, 20000));
            // The question already carries the final name, counter included, although the file is
            // still a part.
            EXPECT_EQ(asked.first().at(0).toString(), QFileInfo(final_path).fileName());
            EXPECT_EQ(asked.first().at(2).toLongLong(), c.post);
            // The file waits for the answer as a part, and the post is still downloading.
            QTest::qWait(100);
            EXPECT_TRUE(done.empty());
            EXPECT_TRUE(QFileInfo::exists(final_path + QStringLiteral(".part")));
            EXPECT_TRUE(source.downloading(G, c.post));
            source.answer_hebrew(G, c.post, c.reverse);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 20000));
        EXPECT_EQ(done.first().at(0).toString(), final_path);
        // Counted after the download ended, so a question repeated after the answer, or asked
        // despite an answer given beforehand, would show.
        EXPECT_EQ(asked.count(), c.asked_after ? 1 : 0);
        if (c.reversed) {
            check_written(final_path);
        } else {
            std::lock_guard g(lock);
            // A no leaves the tags untouched: not a single write step may run.
            EXPECT_TRUE(written.isEmpty());
        }
        // The file is whole, its tags as the answer said.
        EXPECT_EQ(hebrew::hebtag::read_names(final_path).title,
                  c.reversed ? hebrew::hebtag::flip(QStringLiteral("לילה טוב")) : QStringLiteral("לילה טוב"));
        EXPECT_FALSE(QFileInfo::exists(final_path + QStringLiteral(".part")));
        EXPECT_FALSE(source.downloading(G, c.post));
        ++round;
    }
}

// A file waiting for the Hebrew answer when the source goes away leaves no part behind.
TEST(TelegramDownload, AFileWaitingForTheHebrewAnswerIsRemovedWithTheSource) {
    test::HebrewHome home;
    const QString song = test::make_song(home.music(), QStringLiteral("song"), QStringLiteral(".mp3"),
                                         {QStringLiteral("לילה טוב"), QStringLiteral("שמש"), QString()});
    DownloadRig rig;
    rig.td->file_content = test::file_bytes(song);
    rig.td->posts[G].push_back({106, rig.now, QStringLiteral("document"), QStringLiteral("track07.mp3")});
    TelegramSource &source = rig.start();
    test::ThreadSpy asked(&source, &TelegramSource::hebrew_question);
    source.download(post_track(106, QStringLiteral("track07.mp3")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.count() == 1; }, 20000));
    // Makes sure the part is really there, or the empty folder at the end would prove nothing.
    ASSERT_EQ(rig.saved(), QStringList{QStringLiteral("track07.mp3.part")});
    // Destroys the source, so the reference `source` must not be used from here on. The folder is
    // checked right away: the part must be gone by the time the destructor returns.
    rig.source.reset();
    EXPECT_TRUE(rig.saved().isEmpty());
}

// The chosen folder is used while it answers; one that stops answering holds no song: past the
// limit songs go to the automatic folder and the DJ is told once; when it answers again, songs
// go there again.
TEST(TelegramDownload, AChosenFolderThatStopsAnsweringSendsSongsToTheAutomaticOne) {
    using namespace std::chrono_literals;
    DownloadRig rig;
    const QString chosen = rig.dir.filePath(QStringLiteral("share"));
    rig.store.set(QStringLiteral("tg_download_dir"), chosen);
    // The time a folder gets to answer, kept short so that the test does not sit through a long
    // wait.
    rig.options.download_dir_wait = 300ms;
    SilentFolder silent(chosen);
    TelegramSource &source = rig.start();
    test::ThreadSpy done(&source, &TelegramSource::downloaded);
    test::ThreadSpy notices(&source, &TelegramSource::notice);
    auto folders = [&] {
        QStringList out;
        for (const QList<QVariant> &signal : done)
            out << QFileInfo(signal.at(0).toString()).absolutePath();
        return out;
    };

    source.download(post_track(101, QStringLiteral("Song.mp3")), std::nullopt);
    source.download(post_track(103, QStringLiteral("Other.mp3")), std::nullopt);
    source.download(post_track(104, QStringLiteral("Track.flac")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 3; }, 10000));
    // All three songs landed in the automatic folder, though the pipe held the chosen one the
    // whole time.
    EXPECT_EQ(folders(), QStringList(3, QDir(rig.folder()).absolutePath()));
    // Three songs were sent elsewhere, yet there is one notice.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.first().at(0).toString(),
              QStringLiteral("תיקיית ההורדות שבחרת לא עונה, ולכן השירים נשמרים בינתיים בתיקייה האוטומטית."));

    // Returns once the hanging write test is over and the pipe is gone, so the next download finds
    // a folder that answers.
    silent.release();
    done.clear();
    source.download(post_track(102, QStringLiteral("Song.mp3")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 10000));
    EXPECT_EQ(folders(), QStringList{QDir(chosen).absolutePath()});
    // The notices were not cleared, so this is still the first one: going back to the chosen
    // folder is not announced.
    EXPECT_EQ(notices.count(), 1);
}

TEST(TelegramDownload, TheSourceGoesAwayWhileDownloadsRun) {
    DownloadRig rig;
    rig.td->files_complete_at_once = false;
    TelegramSource &source = rig.start();
    source.download(post_track(101, QStringLiteral("Song.mp3")), std::nullopt);
    source.download(post_track(103, QStringLiteral("Other.mp3")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.td->count(QStringLiteral("downloadFile")) == 2; }, 5000));
    // Letting the files finish just before the source is destroyed makes their completion meet the
    // teardown.
    rig.td->release_files();
    rig.source.reset(); // joins its thread and workers; nothing runs on afterwards
    // Gives work that wrongly outlived the source time to run and crash here. The test checks no
    // values; it passes by getting to its end.
    QTest::qWait(100);
    SUCCEED();
}
