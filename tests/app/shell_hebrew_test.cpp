// The shell's Hebrew tags: the whole-library submenu, the one-time Rekordbox offer, the Hebrew
// names written into Traktor's collection while Traktor is closed, and the song menu's Hebrew
// entries.
#include "app/shell.h"
#include "app/shell_hebrew.h"
#include "app/shell_life.h"

#include "../core/helpers.h"
#include "core/djsoft.h"
#include "core/settings.h"
#include "hebrew/hebrew_library.h"
#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_library.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_song.h"
#include "hebrew/hebtag_text.h"
#include "hebrew/hebtag_write.h"
#include "support/audio.h"
#include "loader/deckloader.h"
#include "ui/searchpopup.h"
#include "ui/songmenu.h"
#include "library/places.h"
#include "library/collections.h"
#include "fakelayer.h"
#include "full_disk.h"
#include "platform/sysutil.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QTest>
#include <QThread>

#include <atomic>
#include "shell_fixture.h"

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;

namespace {

class ShellHebrew : public ::testing::Test, protected test::ShellParts {
protected:
    void SetUp() override {
        hebrew::hebtag::reset_registry_for_test();
        make_store();
        make_shell();
    }
    void TearDown() override {
        drop_shell();
        hebrew::hebtag::set_step_hook_for_test({});
        hebrew::hebtag::reset_registry_for_test();
    }
};

TEST_F(ShellHebrew, WholeLibrarySubmenuShowsUndoOnlyWhenThereIsOne) {
    ASSERT_NE(shell->hebrew->lib_menu, nullptr);
    QStringList rows;
    for (QAction *a : shell->hebrew->lib_menu->actions())
        rows << a->text();
    EXPECT_EQ(rows.mid(0, 2), (QStringList{"↩ החזר עברית רגילה לכל הספרייה…", "🔄 התאם ל-Traktor את כל הספרייה…"}));
    emit shell->hebrew->lib_menu->aboutToShow();
    EXPECT_FALSE(shell->hebrew->undo_act->isVisible());
    QDir().mkpath(hebrew::hebtag::backup_dir());
    hebrew::hebtag::save_json(hebrew::hebtag::backup_dir() + "/normal 2026-12-01 23-05-09.json",
                              core::jsonvalue::Object{{"direction", "normal"}, {"files", core::jsonvalue::Array{}}});
    emit shell->hebrew->lib_menu->aboutToShow();
    EXPECT_TRUE(shell->hebrew->undo_act->isVisible());
    EXPECT_EQ(shell->hebrew->undo_act->text(), "↶ בטל: החזרת עברית רגילה לכל הספרייה");
}

TEST_F(ShellHebrew, RekordboxOfferCountsOnlyOnceAnswered) {
    QStringList asked;
    QList<int> answers = {-1, 1};
    shell->hebrew->heb_lib->ask = [&](const kit::Question &spec) {
        asked << spec.title;
        return answers.takeFirst();
    };
    run_dj("rekordbox", 7001);
    shell->life->watch();
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_TRUE(asked.isEmpty()) << "the offer waits 5 s";
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "Rekordbox");
    EXPECT_FALSE(store->get("heb_rekordbox_asked").to_bool()) << "closed without an answer: asked again next time";
    close_dj(7001);
    shell->life->watch();
    run_dj("rekordbox", 7002);
    shell->life->watch();
    clock.advance(std::chrono::seconds(5));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(store->get("heb_rekordbox_asked").to_bool());
    close_dj(7002);
    shell->life->watch();
    run_dj("rekordbox", 7003);
    shell->life->watch();
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(asked.size(), 2) << "once per installation";
}

// The offer's question is modal: it never comes up while the DJ works the search window or a
// load drives the pointer and the keys (the next key would go to the question), but once neither.
TEST_F(ShellHebrew, RekordboxOfferWaitsForTheSearchWindowAndTheLoad) {
    int asked = 0;
    shell->hebrew->heb_lib->ask = [&](const kit::Question &) { return ++asked, 1; };
    run_dj("rekordbox", 7001);
    shell->life->watch();
    shell->popup->show();
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(asked, 0) << "asked over the open search window";
    shell->popup->hide();
    shell->loader->busy = true;
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(asked, 0) << "asked while a load runs";
    shell->loader->busy = false;
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(store->get("heb_rekordbox_asked").to_bool());
    close_dj(7001);
    shell->life->watch();
}

TEST_F(ShellHebrew, NamesWaitingReachTraktorsCollectionOnlyWhileItIsClosed) {
    const QString nml = library::documents_dir() + "/Native Instruments/Traktor 3.11.0/collection.nml";
    const QString song = home.path() + "/Music/a.mp3";
    // The start-up disk as Traktor names it: a volume that leads to "/".
    QDir().mkpath(home.path() + "/Volumes");
    ASSERT_TRUE(QFile::link("/", home.path() + "/Volumes/Macintosh HD"));
    library::set_volume_bases({home.path() + "/Volumes"});
    ASSERT_TRUE(
        test::write_bytes(nml, "<NML><COLLECTION><ENTRY TITLE=\"old\"><LOCATION DIR=\"" +
                                   QString(home.path() + "/Music/").replace("/", "/:").toUtf8() +
                                   "\" FILE=\"a.mp3\" VOLUME=\"Macintosh HD\"></LOCATION></ENTRY></COLLECTION></NML>"));
    hebrew::hebtag::queue_for_traktor(song, {"בוט הליל", "", ""});
    EXPECT_EQ(hebrew::hebtag::pending_count(), 1);

    run_dj("Traktor", 7001);
    shell->hebrew->apply_to_traktor();
    EXPECT_EQ(hebrew::hebtag::pending_count(), 1) << "Traktor runs: the names wait";
    close_dj(7001);
    shell->hebrew->apply_to_traktor();
    library::set_volume_bases({});
    EXPECT_TRUE(test::read_bytes(nml).contains("TITLE=\"בוט הליל\""));
    EXPECT_EQ(hebrew::hebtag::pending_count(), 0);
    EXPECT_EQ(notices().last(), "עדכנתי את העברית ב-Traktor ב-1 שירים ✔");
}

// The song menu's entries copy, write and check the song on the shell's worker, never on the GUI
// thread (where a large song, or a write waiting for the start-up repair, would freeze the window);
// the window tells the outcome once it comes back, and putting normal Hebrew back undoes the
// reversal to the byte of the sound.
TEST_F(ShellHebrew, SongMenuWritesTheSongOnAWorkerAndUndoesIt) {
    const QString song = test::make_song(home.path() + "/Music", "song", ".mp3", {"לילה טוב", "שמש", ""});
    ASSERT_FALSE(song.isEmpty());
    const QByteArray sound = test::pcm(song);
    std::atomic<int> steps = 0, on_gui = 0;
    hebrew::hebtag::set_step_hook_for_test([&](hebrew::hebtag::WriteStep, const QString &) {
        ++steps;
        if (QThread::currentThread() == qApp->thread())
            ++on_gui;
    });
    auto track = std::make_shared<library::Track>(song);
    track->finalize();

    const struct {
        const char *what;
        bool reverse, traktor_runs;
        hebrew::hebtag::Names names;
        const char *state, *message;
    } cases[] = {
        {"reversed while Traktor runs: its collection waits",
         true,
         true,
         {"בוט הליל", "שמש", ""},
         "reversed",
         "הפכתי את השיר ✔  ·  ב-Traktor השם יתעדכן כשתסגור אותו (אני מעדכן לבד)"},
        {"put back",
         false,
         true,
         {"לילה טוב", "שמש", ""},
         "normal",
         "החזרתי לעברית רגילה את השיר ✔  ·  Traktor נשאר כמו שהוא"},
        {"put back again: nothing to change",
         false,
         false,
         {"לילה טוב", "שמש", ""},
         "normal",
         "לא היה מה לשנות: השם כבר בעברית רגילה"},
        {"reversed while Traktor is closed (no collection of its own here)",
         true,
         false,
         {"בוט הליל", "שמש", ""},
         "reversed",
         "הפכתי את השיר ✔  ·  עודכן גם ב-Traktor (0)"},
        {"put back once more",
         false,
         false,
         {"לילה טוב", "שמש", ""},
         "normal",
         "החזרתי לעברית רגילה את השיר ✔  ·  Traktor נשאר כמו שהוא"},
    };
    for (const auto &c : cases) {
        if (c.traktor_runs)
            run_dj("Traktor", 7001);
        else
            close_dj(7001);
        const QString shown = QStringLiteral("message: ") + QString::fromUtf8(c.message);
        const qsizetype before = log.lines().count(shown);
        shell->popup->song_menu().hebrew_for_traktor({track}, c.reverse);
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.lines().count(shown) > before; }, 60000)) << c.what;
        EXPECT_EQ(hebrew::hebtag::read_names(song), c.names) << c.what;
        EXPECT_EQ(hebrew::hebtag::state(song), QString::fromUtf8(c.state)) << c.what;
    }
    EXPECT_GT(steps.load(), 0) << "the songs were written through the safety net";
    EXPECT_EQ(on_gui.load(), 0) << "a song was written on the GUI thread";
    EXPECT_EQ(test::pcm(song), sound);
}

// A song menu write that fails (the data folder's disk is full, so no safety copy can be made)
// is told as a failure with its reason, never as a song that had nothing to change; the song and
// the registry stay as they were.
TEST_F(ShellHebrew, ASongMenuWriteThatFailsSaysSoAndWhy) {
    const QString song = test::make_song(home.path() + "/Music", "song", ".mp3", {"לילה טוב", "שמש", ""});
    ASSERT_FALSE(song.isEmpty());
    const test::FullDisk full(hebrew::hebtag::data_path("song safety copies"));
    if (!full.mounted())
        GTEST_SKIP() << full.why();
    const QByteArray before = test::read_bytes(song);
    auto track = std::make_shared<library::Track>(song);
    track->finalize();
    const QString shown = QStringLiteral("message: ⚠ לא הצלחתי לשנות את ") + track->display +
                          QStringLiteral(" — אין מקום פנוי בדיסק. הקובץ נשאר כמו שהיה");
    shell->popup->song_menu().hebrew_for_traktor({track}, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.lines().contains(shown); }, 60000))
        << log.lines().join("\n").toStdString();
    EXPECT_FALSE(log.lines().contains(QStringLiteral("message: לא היה מה לשנות")));
    EXPECT_EQ(test::read_bytes(song), before);
    EXPECT_FALSE(hebrew::hebtag::was_reversed(song));
    EXPECT_EQ(hebrew::hebtag::state(song), "normal");
}

} // namespace
