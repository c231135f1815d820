// The whole-library change: planning, writing with a backup, undo that puts back exactly what was
// there, and the windows that drive it, offscreen over a folder of 300 generated songs.
#include "hebrew/hebrew_library.h"
#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_library.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_text.h"
#include "library/library.h"
#include "support/audio.h"
#include "when_modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>

using namespace velmora;
using hebrew::hebrew_library::HebrewLibrary;

namespace {

// 300 songs of every kind with Hebrew file names "אמן N - שיר N"; a third tagged in normal
// Hebrew, the rest untagged (their names come from the file name).
class WholeLibrary : public ::testing::Test {
protected:
    // Only the progress-window test runs with this value; two other tests declare a smaller local
    // SONGS that hides it.
    static constexpr int SONGS = 300;
    // Makes the base songs once for the suite, so that a test only has to copy files. Both lists
    // get one entry per kind in the same order, so index k means the same kind in `untagged`,
    // `tagged` and SONG_KINDS.
    static void SetUpTestSuite() {
        bases = new QTemporaryDir;
        for (const QString &kind : test::SONG_KINDS) {
            untagged << test::make_song(bases->path(), "u", kind, {});
            tagged << test::make_song(bases->path(), "t", kind, {"שיר ישן", "אמן ישן", "אלבום"});
        }
    }
    static void TearDownTestSuite() { delete bases; }

    // The folder of `count` songs, read into the library.
    void make(int count) {
        for (const QString &p : untagged + tagged)
            ASSERT_FALSE(p.isEmpty());
        QDir().mkpath(home.music());
        for (int i = 0; i < count; ++i) {
            // The kind cycles with i, and the multiples of 3 are copied from the tagged base. Song
            // 0 is tagged and song 1 is not, which is why later checks look at paths[1] to see a
            // title taken from the file name. For i = 7 the name is "אמן 7 - שיר 7" plus the
            // extension, since both %1 places are filled by the first arg().
            const int k = i % int(test::SONG_KINDS.size());
            const QString path = home.music() + QStringLiteral("/אמן %1 - שיר %1%2").arg(i).arg(test::SONG_KINDS[k]);
            ASSERT_TRUE(QFile::copy(i % 3 == 0 ? tagged[k] : untagged[k], path));
            paths << path;
        }
        // Built after the copies exist, because add_files is given their paths. It is a fixture
        // member, so it outlives the HebrewLibrary objects that tests create on the stack with a
        // plain pointer to it.
        library = std::make_unique<library::Library>();
        library->add_files(paths);
        // Untagged songs have to be candidates too: their Hebrew is in the file name alone.
        ASSERT_EQ(hebrew::hebrew_library::candidates(*library).size(), count);
    }

    // Reads the tags from disk at every call, in the order of `paths`, so two results compare song
    // by song. A test that shortens `paths` must do so before its first snapshot.
    QList<hebrew::hebtag::Names> names() const {
        QList<hebrew::hebtag::Names> out;
        for (const QString &p : paths)
            out << hebrew::hebtag::read_names(p);
        return out;
    }

    // Declared first, so it is built before the other members and destroyed after them; the songs
    // and the registry live in the folders it provides.
    test::HebrewHome home;
    QStringList paths;
    std::unique_ptr<library::Library> library;
    static inline QTemporaryDir *bases = nullptr;
    static inline QStringList untagged, tagged;
};

// Goes through the functions without any window. The plan is made first and writes nothing;
// apply_library writes tags, registry, queue and backup; undo_library takes the path of that
// backup.
TEST_F(WholeLibrary, PlanApplyAndUndoPutBackExactlyWhatWasThere) {
    make(240);
    QList<std::pair<int, int>> reports;
    // 240 songs are enough to see a second progress report. The callback is expected at 0 and at
    // 200, with no closing call at 240, so it can't serve as a sign that planning has ended.
    const QList<hebrew::hebtag::PlanItem> whole = hebrew::hebtag::plan_library(paths, "traktor", [&](int d, int t) {
        reports.append({d, t});
    });
    ASSERT_EQ(whole.size(), 240);
    EXPECT_EQ(reports, (QList<std::pair<int, int>>{{0, 240}, {200, 240}}));
    // A stop callback that answers true gives an empty plan and not a partial one. The progress
    // callback may be left empty.
    EXPECT_TRUE(hebrew::hebtag::plan_library(paths, "traktor", {}, [] { return true; }).isEmpty());

    // Written and undone: a part of the plan, every kind tagged and untagged.
    const int SONGS = 36;
    // Item i of the plan belongs to paths[i]. Both lists are cut to the same 36 songs so that the
    // index still matches in the loop below.
    const QList<hebrew::hebtag::PlanItem> plan = whole.mid(0, SONGS);
    paths = paths.mid(0, SONGS);
    // Has to be taken before apply_library, as it is what the undo is measured against.
    const QList<hebrew::hebtag::Names> before = names();
    const hebrew::hebtag::Applied applied = hebrew::hebtag::apply_library(plan, "traktor");
    EXPECT_EQ(applied.written.size(), SONGS);
    // Each written song leaves one record waiting for Traktor's collection.
    EXPECT_EQ(hebrew::hebtag::pending_count(), SONGS);
    for (int i = 0; i < SONGS; ++i) {
        EXPECT_TRUE(hebrew::hebtag::was_reversed(paths[i]));
        EXPECT_EQ(hebrew::hebtag::read_names(paths[i]), plan[i].new_names);
    }
    const auto last = hebrew::hebtag::last_backup();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->path, applied.backup);
    EXPECT_EQ(last->direction, "traktor");

    // A damaged backup is a failure and stays on offer.
    const QByteArray good = test::file_bytes(applied.backup);
    // Half of the bytes can't be read as a whole backup. The undo must throw and leave the file
    // where it is, because it is the only record of the old names.
    ASSERT_TRUE(test::put_bytes(applied.backup, good.left(good.size() / 2)));
    EXPECT_THROW(hebrew::hebtag::undo_library(applied.backup), hebrew::hebtag::WriteError);
    EXPECT_TRUE(QFile::exists(applied.backup));
    // With the bytes put back, the same path can be undone, so the failed attempt used nothing up.
    ASSERT_TRUE(test::put_bytes(applied.backup, good));

    const QStringList undone = hebrew::hebtag::undo_library(applied.backup);
    EXPECT_EQ(undone.size(), SONGS);
    EXPECT_EQ(names(), before) << "empty titles are empty again";
    for (const QString &p : paths)
        EXPECT_FALSE(hebrew::hebtag::was_reversed(p));
    // An undone change is no longer offered, although its backup stays on disk under another name.
    EXPECT_FALSE(hebrew::hebtag::last_backup());
    // chopped(5) takes the extension off the backup's name before the new ending is added.
    EXPECT_TRUE(QFile::exists(applied.backup.chopped(5) + " (undone).done"));
}

// Runs two changes in a row, to the Traktor form and back to normal, then undoes the second. The
// songs must end in the state between the two, in their tags and in the registry alike.
TEST_F(WholeLibrary, UndoOfTheNormalChangeRegistersTheSongsAgain) {
    make(12);
    const QStringList some = paths;
    ASSERT_EQ(hebrew::hebtag::apply_library(hebrew::hebtag::plan_library(some, "traktor"), "traktor").written.size(),
              12);
    // The state the undo has to return to: after the first change and before the second.
    const QList<hebrew::hebtag::Names> reversed = names();
    const hebrew::hebtag::Applied normal =
        hebrew::hebtag::apply_library(hebrew::hebtag::plan_library(some, "normal"), "normal");
    EXPECT_EQ(normal.written.size(), 12);
    EXPECT_FALSE(hebrew::hebtag::was_reversed(some[0]));
    // The backup is named by its path, so it is the normal change that is undone and not the
    // reversal before it.
    hebrew::hebtag::undo_library(normal.backup);
    EXPECT_EQ(names(), reversed);
    for (const QString &p : some)
        EXPECT_TRUE(hebrew::hebtag::was_reversed(p)) << "the registry holds them as it did before the change";
    // display_tag answers only when the tag on disk fits what the registry holds, so this shows
    // that the registered texts came back and not merely the entry.
    EXPECT_EQ(hebrew::hebtag::display_tag(some[1], hebrew::hebtag::read_names(some[1]).title),
              hebrew::hebtag::untraktor(reversed[1].title));
}

// Answers the boxes of the change as the DJ would, recording what they said.
struct Dj {
    QStringList texts;
    // Button indexes, used up one per question. With none left the answer is -1, the same as a box
    // closed without a choice.
    QList<int> answers;
    // Test and library reach one Dj through a shared_ptr: lib.ask holds a copy of the lambda, and
    // a Dj captured by value would record its texts where the test can't see them.
    int operator()(const kit::Question &spec) {
        texts << spec.text;
        return answers.isEmpty() ? -1 : answers.takeFirst();
    }
};

bool wait_idle(const HebrewLibrary &lib) {
    // qWaitFor keeps the event loop running, which the windows and the run need to move on. It
    // returns false after two minutes.
    return QTest::qWaitFor([&] { return !lib.busy(); }, 120000);
}

// Drives a whole run and its undo through the hooks of HebrewLibrary: `ask` stands for the message
// box, `traktor_running` chooses whether the collection is updated at once, and `apply_traktor`
// does that update.
TEST_F(WholeLibrary, ProgressWindowConfirmationAndUndoDrivenOffscreen) {
    make(SONGS);
    QStringList notices;
    HebrewLibrary lib(library.get(), [&](const QString &t) { notices << t; });
    auto dj = std::make_shared<Dj>();
    lib.ask = [dj](const kit::Question &s) { return (*dj)(s); };
    lib.traktor_running = [] { return false; };
    int collection_writes = 0;
    // Called since Traktor is reported as closed. The 0 it returns is the number in brackets at
    // the end of the notices.
    lib.apply_traktor = [&] {
        ++collection_writes;
        return 0;
    };
    EXPECT_FALSE(lib.undo_label());
    // The sound of every tenth song is decoded (the other tests decode every kind and write).
    QStringList sampled;
    // Takes songs i and i + 1 for i = 0, 10, ... 290, which makes 60 songs, some tagged and some
    // not. The sound is decoded before the run so that it can be compared after the change and
    // again after the undo.
    for (int i = 0; i < SONGS; i += 10)
        sampled << paths[i] << paths[i + 1];
    const QList<QByteArray> sound = test::pcm_many(sampled);

    // The answer is queued before start(), because the question comes up later, while the event
    // loop runs.
    dj->answers = {0};
    QElapsedTimer clock;
    clock.start();
    lib.start("traktor");
    ASSERT_TRUE(lib.busy());
    ASSERT_TRUE(lib.progress_window());
    EXPECT_TRUE(lib.progress_window()->isVisible());
    EXPECT_EQ(lib.progress_window()->labelText(), "בודק 300 שירים עם עברית… (רק קורא, לא משנה כלום)");
    lib.start("normal"); // ignored while a run is under way
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dj->texts.isEmpty(); }, 120000));
    // The text begins with the total. The first bullet follows an empty line, so its newline is
    // counted too and the eight matches below are eight songs out of 300.
    EXPECT_TRUE(dj->texts[0].startsWith("300 שירים ישתנו. דוגמאות (לפני ← אחרי):\n\n• "));
    EXPECT_EQ(dj->texts[0].count("\n• "), 8) << "eight examples";
    // The notice comes at the end of the run, so its arrival marks the writing as done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 120000));
    const double seconds = clock.elapsed() / 1000.0;
    std::cout << "whole-library change: " << SONGS << " songs read and written in " << seconds << " s, "
              << SONGS / seconds << " songs per second" << std::endl;
    EXPECT_EQ(notices.last(), "התאמתי ל-Traktor 300 שירים ✔ עודכן גם ב-Traktor (0).");
    EXPECT_EQ(collection_writes, 1);
    EXPECT_EQ(dj->texts.size(), 1) << "the second start asked nothing";
    EXPECT_EQ(lib.undo_label(), "↶ בטל: התאמה ל-Traktor של כל הספרייה");
    EXPECT_EQ(test::pcm_many(sampled), sound);
    // Song 1 had no tags. Its title "שיר 1" was taken from the file name, and the reversed word
    // stands at the start of what was written.
    EXPECT_TRUE(hebrew::hebtag::read_names(paths[1]).title.startsWith(hebrew::hebtag::flip("שיר")));

    // Undo: refused first, then accepted.
    dj->answers = {1};
    lib.undo();
    EXPECT_FALSE(lib.busy());
    dj->answers = {0};
    lib.undo();
    ASSERT_TRUE(lib.busy());
    EXPECT_EQ(lib.progress_window()->findChildren<QAbstractButton *>().size(), 0) << "the undo is not offered a stop";
    ASSERT_TRUE(wait_idle(lib));
    EXPECT_EQ(notices.last(), "ביטלתי ✔ 300 שירים חזרו למה שהיה. עודכן גם ב-Traktor (0).");
    // The names that came from the file name are gone again, as the tags were empty before the
    // change.
    EXPECT_EQ(hebrew::hebtag::read_names(paths[1]), hebrew::hebtag::Names{});
    EXPECT_EQ(test::pcm_many(sampled), sound);
    EXPECT_FALSE(lib.undo_label());
}

// Presses "עצור" on the progress window.
void press_stop(QProgressDialog *dialog) {
    // The button is found by its text; if there is none, nothing is pressed and nothing fails
    // here, so callers check the outcome. The dialog must not be null.
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (b->text() == "עצור")
            QTest::mouseClick(b, Qt::LeftButton);
}

TEST_F(WholeLibrary, StopEndsTheReadingAndTheWritingBetweenSongs) {
    const int SONGS = 120;
    make(SONGS);
    QStringList notices;
    HebrewLibrary lib(library.get(), [&](const QString &t) { notices << t; });
    auto dj = std::make_shared<Dj>();
    lib.ask = [dj](const kit::Question &s) { return (*dj)(s); };
    // With Traktor open the collection is left for later, which gives the second run its different
    // closing notice.
    lib.traktor_running = [] { return true; };

    lib.start("traktor");
    ASSERT_TRUE(lib.progress_window());
    // Pressed during the reading, before any question: nothing is written and the DJ is asked
    // nothing.
    press_stop(lib.progress_window());
    ASSERT_TRUE(wait_idle(lib));
    EXPECT_EQ(notices, QStringList{"עצרתי. לא שיניתי כלום."});
    EXPECT_TRUE(dj->texts.isEmpty());

    // Stop while writing: the loop ends between two songs and reports what it wrote.
    dj->answers = {0};
    // The same object is started again, so a stopped run must leave it ready for the next one.
    lib.start("traktor");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dj->texts.isEmpty() && lib.busy(); }, 120000));
    // A value above 0 means the writing has moved, so the stop falls after the first song. The
    // wait also ends when the run is over, and the window is therefore checked again before the
    // press.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !lib.busy() || (lib.progress_window() && lib.progress_window()->value() > 0); }, 120000));
    if (lib.progress_window())
        press_stop(lib.progress_window());
    ASSERT_TRUE(wait_idle(lib));
    ASSERT_EQ(notices.size(), 2);
    int written = 0;
    // Each registered song adds 1. The count must lie strictly between 0 and 120, and the notice
    // and the backup are both held to it.
    for (const QString &p : paths)
        written += hebrew::hebtag::was_reversed(p);
    EXPECT_LT(written, SONGS);
    EXPECT_GT(written, 0);
    EXPECT_EQ(notices.last(),
              QStringLiteral("התאמתי ל-Traktor %1 שירים ✔ ב-Traktor השמות יתעדכנו כשתסגור אותו (אני מעדכן לבד).")
                  .arg(written));
    const auto backup = hebrew::hebtag::last_backup();
    ASSERT_TRUE(backup);
    const QJsonArray files = QJsonDocument::fromJson(test::file_bytes(backup->path)).object().value("files").toArray();
    EXPECT_EQ(files.size(), written) << "the backup lists what was changed";
}

// Started from a window that runs modally (the settings window's Hebrew page), the progress window
// is the newest modal window, above that one and the one that takes the DJ's input (a window shown
// beside a modal one takes no click), and its "עצור" stops the run.
TEST_F(WholeLibrary, ProgressOverAModalWindowTakesTheStop) {
    make(30);
    QStringList notices;
    HebrewLibrary lib(library.get(), [&](const QString &t) { notices << t; });
    auto dj = std::make_shared<Dj>();
    lib.ask = [dj](const kit::Question &s) { return (*dj)(s); };
    lib.traktor_running = [] { return true; };

    QDialog settings;
    bool stopped = false;
    // Set up before exec(), which blocks until the dialog closes; the callback then runs inside
    // the dialog's own event loop.
    test::when_modal<QDialog>([&](QDialog *d) {
        // Closes the dialog however the callback ends. A failed ASSERT returns early, and without
        // the guard exec() would go on waiting.
        const auto end = qScopeGuard([d] { d->reject(); });
        lib.start("traktor");
        ASSERT_TRUE(lib.progress_window());
        EXPECT_EQ(QApplication::activeModalWidget(), lib.progress_window());
        press_stop(lib.progress_window());
        // The empty texts show that the run ended during the reading and not after a question.
        // `stopped` stays false when the callback returns early.
        stopped = QTest::qWaitFor([&] { return !lib.busy(); }, 120000) && dj->texts.isEmpty();
    });
    settings.setWindowModality(Qt::ApplicationModal);
    settings.show();
    settings.exec();
    ASSERT_TRUE(wait_idle(lib));
    EXPECT_TRUE(stopped) << "the stop button took no click";
    EXPECT_EQ(notices, QStringList{"עצרתי. לא שיניתי כלום."});
}

TEST(WholeLibraryBoxes, CountsTextsAndTheRealBox) {
    // The names are given as title, artist, album, but shown with the artist first. The dash
    // appears only when both are present.
    EXPECT_EQ(hebrew::hebrew_library::display_name({"Title", "Artist", ""}), "Artist - Title");
    EXPECT_EQ(hebrew::hebrew_library::display_name({"", "Artist", ""}), "Artist");
    EXPECT_EQ(hebrew::hebrew_library::display_name({"Title", "", ""}), "Title");
    EXPECT_EQ(hebrew::hebrew_library::display_name({}), "");

    // Return presses the default button: the refusal.
    QTimer::singleShot(200, [] {
        // kit::ask blocks, so the box is examined and answered from a timer that fires in the
        // box's event loop.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), "DJ Velmora · ביטול");
        EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The trailing 1 is the default button, and the returned value is the index of the button
    // pressed: Return gives 1, the refusal.
    EXPECT_EQ(kit::ask({"ביטול", "?", "", {{"כן", QMessageBox::AcceptRole}, {"לא", QMessageBox::RejectRole}}, 1}), 1);

    // The Rekordbox offer answered "not now": no run; closed without an answer: not answered.
    test::HebrewHome home;
    library::Library lib0;
    HebrewLibrary lib(&lib0, [](const QString &) {});
    QStringList asked;
    // Answers 1 to the first offer and -1 to the next, told apart by how many questions were
    // asked. A refusal counts as answered and returns true; a closed box returns false.
    lib.ask = [&](const kit::Question &s) {
        asked << s.title;
        return asked.size() == 1 ? 1 : -1;
    };
    EXPECT_TRUE(lib.offer_for_rekordbox());
    EXPECT_FALSE(lib.offer_for_rekordbox());
    EXPECT_FALSE(lib.busy());
    EXPECT_EQ(asked, (QStringList{"Rekordbox", "Rekordbox"}));
    // Nothing with Hebrew in an empty library.
    lib.ask = [&](const kit::Question &s) {
        asked << s.text;
        return 0;
    };
    // With no candidates the message goes through `ask` and not through the notice callback, and
    // no run begins.
    lib.start("normal");
    EXPECT_EQ(asked.last(), "לא מצאתי שירים עם עברית בספרייה.");
    EXPECT_FALSE(lib.busy());
}

} // namespace
