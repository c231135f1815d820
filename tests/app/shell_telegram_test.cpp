// The Telegram list's timers as the DJ program comes and goes, over a scripted Telegram and a clock
// the test moves: the list and a quiet sync 15 s after an activation, the list out of memory a
// minute after a standby (tried again every minute while a download keeps the source busy), and
// the quiet sync every 10 minutes, only while a DJ program is active. A download from Enter to
// the library: one Hebrew question, the tags written off the GUI thread.
#include "app/shell.h"
#include "app/shell_life.h"
#include "app/shell_telegram.h"
#include "app/shell_tray.h"

#include "../telegram/fake_td.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_text.h"
#include "hebrew/hebtag_write.h"
#include "library/library.h"
#include "support/audio.h"
#include "shell_fixture.h"
#include "telegram/telegram_source.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;
using telegram::telegram_source::TelegramSource;

namespace {

constexpr qint64 GROUP = -1001000000001;
constexpr qint64 NOW = 1'800'000'000;

// A signed-in account following one group of three songs, the shell over it.
class ShellTelegram : public ::testing::Test, protected test::ShellParts {
protected:
    void SetUp() override {
        make_store();
        store->set(QStringLiteral("tg_api_id"), QStringLiteral("1234"));
        store->set(QStringLiteral("tg_api_hash"), QStringLiteral("0123456789abcdef0123456789abcdef"));
        auto fake = std::make_shared<std::unique_ptr<test::FakeTd>>(
            std::make_unique<test::FakeTd>(home.path() + QStringLiteral("/td")));
        td = fake->get();
        td->signed_in = true;
        for (qint64 i = 1; i <= 3; ++i)
            td->posts[GROUP].push_back(
                {100 - i, NOW - i * 3600, QStringLiteral("audio"), QStringLiteral("Artist %1 - Song %1.mp3").arg(i)});
        options.telegram.td = [fake] { return std::unique_ptr<telegram::tdjson::TdJson>(std::move(*fake)); };
        options.telegram.data_dir = home.path() + QStringLiteral("/tg");
        options.telegram.download_dir = home.path() + QStringLiteral("/downloads");
        options.telegram.now = [] { return NOW; };
    }
    void TearDown() override { drop_shell(); }

    TelegramSource &start() {
        make_shell(options);
        shell->telegram->set_chats({{GROUP, QStringLiteral("Israeli DJs")}});
        shell->start();
        return *shell->telegram;
    }
    void activate() {
        run_dj(QStringLiteral("Traktor"), 4242);
        shell->life->watch();
        ASSERT_TRUE(shell->life->active());
    }
    void standby() {
        close_dj(4242);
        shell->life->watch();
        ASSERT_FALSE(shell->life->active());
    }
    qsizetype syncs() const { return log.lines().filter(QStringLiteral("telegram sync done")).size(); }
    bool in_memory() const { return shell->telegram->in_memory() && !shell->telegram->loading(); }

    test::FakeTd *td = nullptr;
    app::Shell::Options options;
};

TEST_F(ShellTelegram, TheListAndAQuietSyncComeOnlyAfterTheLoadWait) {
    TelegramSource &source = start();
    activate();
    clock.advance(14999ms);
    QTest::qWait(50);
    EXPECT_FALSE(source.in_memory() || source.loading()) << "nothing before 15 s";
    EXPECT_EQ(td->count(QStringLiteral("searchChatMessages")), 0);
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return in_memory() && syncs() == 1; }, 10000));
}

// A DJ program that runs for less than the wait: the load is cancelled at the standby, and a new
// activation counts its 15 s afresh.
TEST_F(ShellTelegram, AShortSessionLoadsNothing) {
    TelegramSource &source = start();
    activate();
    clock.advance(10s);
    standby();
    clock.advance(1h);
    QTest::qWait(50);
    EXPECT_FALSE(source.in_memory() || source.loading());
    EXPECT_EQ(td->count(QStringLiteral("searchChatMessages")), 0) << "no sync either";

    activate();
    clock.advance(10s);
    QTest::qWait(50);
    EXPECT_FALSE(source.in_memory() || source.loading());
    clock.advance(5s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return in_memory(); }, 10000));
}

TEST_F(ShellTelegram, TheUnloadWaitsAMinuteAndIsTriedAgainWhileADownloadKeepsTheSourceBusy) {
    TelegramSource &source = start();
    td->files_complete_at_once = false;
    activate();
    clock.advance(15s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return in_memory() && syncs() == 1 && !source.syncing(); }, 10000));
    source.download(source.tracks()->at(0), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return td->count(QStringLiteral("downloadFile")) == 1; }, 10000));

    standby();
    clock.advance(59s);
    EXPECT_TRUE(source.in_memory()) << "not before a minute";
    clock.advance(3min); // three tries, each refused
    EXPECT_TRUE(source.in_memory()) << "the download holds the list";
    EXPECT_FALSE(log.contains(QStringLiteral("telegram list out of memory")));

    td->release_files();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.downloading_now().isEmpty(); }, 10000));
    EXPECT_TRUE(source.in_memory()) << "until the next try";
    clock.advance(1min);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !source.in_memory(); }, 10000)) << "a later try drops it";
    EXPECT_TRUE(log.contains(QStringLiteral("telegram list out of memory (3 files), DJ software closed")));
}

// A standby before the list is in memory leaves nothing to drop; an activation within the minute
// keeps the list.
TEST_F(ShellTelegram, AnActivationWithinTheMinuteKeepsTheList) {
    TelegramSource &source = start();
    activate();
    clock.advance(15s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return in_memory() && syncs() == 1 && !source.syncing(); }, 10000));
    standby();
    clock.advance(50s);
    activate();
    clock.advance(10min - 1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source.syncing(); }, 10000));
    EXPECT_TRUE(source.in_memory());
    EXPECT_FALSE(log.contains(QStringLiteral("telegram list out of memory")));
}

TEST_F(ShellTelegram, TheQuietSyncRunsEveryTenMinutesOnlyWhileActive) {
    TelegramSource &source = start();
    clock.advance(30min);
    QTest::qWait(50);
    EXPECT_EQ(syncs(), 0) << "no DJ program yet";
    EXPECT_EQ(td->count(QStringLiteral("searchChatMessages")), 0);

    activate();
    const auto sync_at = [&](std::chrono::milliseconds step, qsizetype expected) {
        clock.advance(step);
        EXPECT_TRUE(QTest::qWaitFor([&] { return syncs() == expected && !source.syncing(); }, 10000))
            << syncs() << " syncs, expected " << expected;
    };
    sync_at(15s, 1);         // the one after the activation
    sync_at(10min - 15s, 2); // the timer started with the program, 40 minutes ago
    sync_at(10min, 3);
    source.unload(); // the repeating sync loads nothing of its own
    sync_at(10min, 4);
    EXPECT_FALSE(source.in_memory());

    standby();
    clock.advance(1h);
    QTest::qWait(50);
    EXPECT_EQ(syncs(), 4);
}

// "סנכרן טלגרם עכשיו" says what it does: why there is nothing to sync, that a sync started, and
// that it ended.
TEST_F(ShellTelegram, ASyncTheDjAsksForIsSeenStartingAndEnding) {
    make_shell(options);
    shell->start();
    QAction *sync_now = nullptr;
    for (QAction *a : shell->tray->menu->actions())
        if (a->text() == QStringLiteral("סנכרן טלגרם עכשיו"))
            sync_now = a;
    ASSERT_NE(sync_now, nullptr);

    sync_now->trigger();
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_EQ(notices().last(), QStringLiteral("אין קבוצות טלגרם מחוברות, אז אין מה לסנכרן. מחברים קבוצות בתפריט "
                                               "האייקון ← טלגרם: חיבור ובחירת קבוצות."));

    shell->telegram->set_chats({{GROUP, QStringLiteral("Israeli DJs")}});
    sync_now->trigger();
    EXPECT_EQ(notices().last(), QStringLiteral("מסנכרן את קבוצות הטלגרם… אודיע כשיסתיים."));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notices().last() == QStringLiteral("✔ הסנכרון עם טלגרם הסתיים."); }, 10000))
        << notices().join(u'\n').toStdString();
    EXPECT_EQ(syncs(), 1);
}

} // namespace

// The post shows no Hebrew, so nothing is asked before the download; the file's tags hold some:
// the DJ is asked once, and on a yes the file reaches the library with its tags reversed, written
// on a worker before it took its name.
TEST_F(ShellTelegram, AFileThatShowsHebrewIsAskedAboutOnceAndArrivesReversed) {
    hebrew::hebtag::reset_registry_for_test();
    const QString song =
        test::make_song(home.path() + QStringLiteral("/Music"), QStringLiteral("song"), QStringLiteral(".mp3"),
                        {QStringLiteral("לילה טוב"), QStringLiteral("שמש"), QString()});
    ASSERT_FALSE(song.isEmpty());
    td->file_content = test::file_bytes(song);
    QDir().mkpath(home.path() + QStringLiteral("/td")); // where the scripted Telegram keeps its files
    std::atomic<int> writes_on_gui{0}, writes{0};
    hebrew::hebtag::set_step_hook_for_test([&](hebrew::hebtag::WriteStep, const QString &) {
        ++writes;
        if (QThread::currentThread() == qApp->thread())
            ++writes_on_gui;
    });
    struct Reset {
        ~Reset() {
            hebrew::hebtag::set_step_hook_for_test({});
            hebrew::hebtag::reset_registry_for_test();
        }
    } reset;

    TelegramSource &source = start();
    activate();
    clock.advance(15s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return in_memory() && syncs() == 1 && !source.syncing(); }, 10000));
    // Every question the DJ sees is answered "כן".
    int questions = 0;
    QTimer answerer;
    answerer.setInterval(10);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QStringLiteral("כן")) {
                ++questions;
                b->click();
                return;
            }
    });
    answerer.start();
    const library::TrackPtr row = source.tracks()->at(0);
    source.download(row, std::nullopt);
    const QString path = QDir(options.telegram.download_dir).filePath(row->path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->library->by_path(path) != nullptr; }, 20000)) << qPrintable(path);
    QTest::qWait(200);
    EXPECT_EQ(questions, 1);
    EXPECT_GT(writes.load(), 0);
    EXPECT_EQ(writes_on_gui.load(), 0);
    EXPECT_EQ(hebrew::hebtag::read_names(path).title, hebrew::hebtag::flip(QStringLiteral("לילה טוב")));
    EXPECT_TRUE(hebrew::hebtag::was_reversed(path));
}
