// The duplicates window: the scan's outcomes, the review tree's tick rule, and the move on its
// worker with the window held open.
#include "dup_fixture.h"
#include "tools_support.h"

#include "core/settings.h"
#include "fakelayer.h"
#include "platform/sysutil.h"
#include "dupes/dup_dialog.h"
#include "kit/bidi.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <condition_variable>
#include <mutex>

using namespace velmora;
using namespace velmora::dupes::duplicates;
using velmora::dupes::dup_dialog::DuplicatesDialog;
using velmora::dupes::dup_dialog::gb;

namespace {

// Defaults describe a copy outside Traktor, unticked and in no playlist. move is the tick a row
// starts with, so the tests choose here what is marked before anyone clicks.
CopyPtr copy(const QString &path, qint64 size, bool in_dj = false, bool move = false, QStringList playlists = {}) {
    auto c = std::make_shared<Copy>();
    c->path = path;
    c->size = size;
    c->fmt = QStringLiteral("MP3 320");
    c->in_dj = in_dj;
    c->move = move;
    c->playlists = std::move(playlists);
    return c;
}

// The tests lean on these numbers. Three copies start ticked: 60, 50 and 5 million bytes, which
// the window sums up as 3 files and 0.12 GB. Two groups share the "exact" kind, so four groups
// make three sections. Paths must stay unique, because rows are looked up by path.
std::vector<Group> sample_groups() {
    return {
        {QStringLiteral("exact"),
         QStringLiteral("Song"),
         {copy(QStringLiteral("/m/a/Song.mp3"), 60'000'000),
          copy(QStringLiteral("/m/b/Song.mp3"), 60'000'000, false, true),
          copy(QStringLiteral("/m/c/Song (1).mp3"), 50'000'000, false, true)}},
        {QStringLiteral("exact"),
         QString(),
         {copy(QStringLiteral("/m/t/Hit.mp3"), 5'000'000, true, false,
               {QStringLiteral("Friday"), QStringLiteral("Sat")}),
          copy(QStringLiteral("/m/u/Hit.mp3"), 5'000'000, false, true)}},
        {QStringLiteral("suspect"),
         QStringLiteral("Tune"),
         {copy(QStringLiteral("/m/Tune.wav"), 30'000'000), copy(QStringLiteral("/m/Tune.mp3"), 8'000'000)}},
        {QStringLiteral("kept"),
         QStringLiteral("Both"),
         {copy(QStringLiteral("/m/x/Both.mp3"), 7'000'000, true), copy(QStringLiteral("/m/y/Both.mp3"), 7'000'000)}},
    };
}

// The groups are captured by value, so the finder still has them when the scan calls it later on.
// One progress report comes before the result, as in a scan that found its library.
DuplicatesDialog::Finder returns(std::vector<Group> groups) {
    return [groups](const Progress &p, const Stop &) {
        p(1200, 12345, QStringLiteral("list"));
        return groups;
    };
}

// No test starts a scan itself: opening the window is enough, and the result arrives while the
// event loop runs. An empty notify or mover is passed on as it is.
std::unique_ptr<DuplicatesDialog> open(DuplicatesDialog::Finder finder, DuplicatesDialog::Notify notify = {},
                                       DuplicatesDialog::Mover mover = {},
                                       core::settings::Settings *settings = nullptr) {
    auto w = std::make_unique<DuplicatesDialog>(nullptr, std::move(notify), settings, nullptr, std::move(finder),
                                                std::move(mover));
    w->show();
    return w;
}

// Gives the first row whose copy has exactly this path, or nullptr. Most callers use the result
// unchecked, so they must ask for a path that is in the tree.
QTreeWidgetItem *row_of(DuplicatesDialog &w, const QString &path) {
    for (const auto &[row, c, g] : w.items)
        if (c->path == path)
            return row;
    return nullptr;
}

// The Stop button is hidden once a scan is over, whatever its outcome, which makes it the one sign
// that fits all of them. isHidden() asks about the button's own state and not whether its window
// is on screen.
bool ended(DuplicatesDialog &w) { return w.stop_btn->isHidden(); }

} // namespace

TEST(DupDialog, SizesReadInDecimalUnits) {
    // The pairs sit at the edges of the rounding. 1.5 and 2.5 million both read as 2 MB, so a half
    // goes to the even number. 99'999'999 rounds up to 100 MB but stays in MB, because the switch
    // to GB goes by the byte count and not by the rounded figure.
    const std::pair<qint64, const char *> cases[] = {{0, "0 MB"},
                                                     {1'500'000, "2 MB"},
                                                     {2'500'000, "2 MB"},
                                                     {52'400'000, "52 MB"},
                                                     {99'999'999, "100 MB"},
                                                     {100'000'000, "0.10 GB"},
                                                     {1'234'567'890, "1.23 GB"}};
    for (const auto &[n, text] : cases)
        EXPECT_EQ(gb(n), kit::ltr(QString::fromLatin1(text))) << n;
}

TEST(DupDialog, TheScanEndsInOneOfFourOutcomes) {
    // info is only a part of the expected line. tree stands for two things: the tree is on view
    // and the window holds groups.
    struct Case {
        const char *name;
        DuplicatesDialog::Finder finder;
        bool press_stop;
        QString info;
        bool tree;
    };
    const Case cases[] = {
        {"failed", [](const Progress &, const Stop &) -> std::vector<Group> { throw std::runtime_error("disk gone"); },
         false, QStringLiteral("החיפוש נכשל"), false},
        {"nothing", returns({}), false, QStringLiteral("לא נמצאו שירים כפולים 🎉"), false},
        {"found", returns(sample_groups()), false, QStringLiteral("סמן ✔"), true},
        // Stop pressed after the finder's last look: its result is dropped all the same.
        {"stopped",
         [](const Progress &, const Stop &stop) {
             // Without the click this loop would not end, so the case shows that the button
             // reaches the finder. It then returns full groups, so an empty window can only come
             // from dropping them.
             while (!stop())
                 QThread::msleep(5);
             return sample_groups();
         },
         true, QStringLiteral("החיפוש נעצר"), false},
    };
    for (const Case &c : cases) {
        auto w = open(c.finder);
        if (c.press_stop) {
            // The click is handled on this thread before the call returns, so the waiting text and
            // the disabled button are checked before the event loop gets another turn.
            QTest::mouseClick(w->stop_btn, Qt::LeftButton);
            EXPECT_EQ(w->info->text(), QStringLiteral("עוצר…"));
            EXPECT_FALSE(w->stop_btn->isEnabled());
        }
        // qWaitFor runs the event loop while it waits, which lets the worker's results reach the
        // window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*w); }, 5000)) << c.name;
        EXPECT_TRUE(w->info->text().contains(c.info)) << c.name << ": " << w->info->text().toStdString();
        EXPECT_TRUE(w->bar->isHidden()) << c.name;
        EXPECT_EQ(w->tree->isVisible(), c.tree) << c.name;
        EXPECT_EQ(w->groups().empty(), !c.tree) << c.name;
        // Checks one direction only: without a tree the move button must be off. With a tree this
        // line accepts either state.
        EXPECT_FALSE(w->move_btn->isEnabled() && !c.tree) << c.name;
    }
}

TEST(DupDialog, ProgressLinesGroupDigitsAndNeverDivideByZero) {
    // The finder uses these by reference from its worker, so they are declared before the window
    // and outlive it.
    std::mutex lock;
    std::condition_variable cv;
    int step = 0;
    auto w = open([&](const Progress &p, const Stop &) {
        p(1200, 12345, QStringLiteral("list"));
        {
            std::unique_lock l(lock);
            // Holds the worker after its first report, so that line can be read before the next
            // one replaces it. The wait tests step itself, so a notify that comes before the wait
            // is not lost.
            cv.wait(l, [&] { return step == 1; });
        }
        // A total of zero with a label the window has no words for. The bar must get a maximum of
        // 1, since a QProgressBar with a range of 0 to 0 turns into a busy indicator.
        p(0, 0, QStringLiteral("odd"));
        {
            std::unique_lock l(lock);
            cv.wait(l, [&] { return step == 2; });
        }
        return std::vector<Group>{};
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->bar->value() == 1200; }, 5000));
    // The label "list" is replaced by a Hebrew phrase, while "odd" further down is shown just as
    // it was given.
    EXPECT_EQ(w->info->text(), QStringLiteral("עובר על הספרייה… 1,200 / 12,345   (Google Drive לא נסרק)"));
    EXPECT_EQ(w->bar->maximum(), 12345);
    {
        std::lock_guard l(lock);
        // step changes under the lock the worker waits with, and the notify follows once the lock
        // is free.
        step = 1;
    }
    cv.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->info->text().startsWith(QLatin1String("odd")); }, 5000));
    EXPECT_EQ(w->bar->maximum(), 1);
    EXPECT_EQ(w->info->text(), QStringLiteral("odd… 0 / 0   (Google Drive לא נסרק)"));
    {
        std::lock_guard l(lock);
        step = 2;
    }
    cv.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*w); }, 5000));
}

TEST(DupDialog, ClosingDuringAScanStopsAndJoinsItsWorker) {
    // Atomic because the worker writes it and the test's thread reads it.
    std::atomic<bool> asked_after_close{false};
    auto w = open([&](const Progress &, const Stop &stop) {
        while (!stop())
            QThread::msleep(2);
        asked_after_close = true;
        return sample_groups();
    });
    w.reset(); // must neither hang nor let the worker touch the gone window
    // Read straight after reset() with no wait, so it holds only if destroying the window asked
    // the finder to stop and then waited for it to return.
    EXPECT_TRUE(asked_after_close);
}

TEST(DupDialog, TheTreeLocksTraktorCopiesAndKeepsOneCopyOfEverySong) {
    auto w = open(returns(sample_groups()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->tree->isVisible(); }, 5000));
    QTreeWidget *t = w->tree;
    // Four groups but three sections, as both "exact" groups go under one heading, whose text ends
    // with their number.
    ASSERT_EQ(t->topLevelItemCount(), 3);
    EXPECT_EQ(t->topLevelItem(0)->text(0),
              dupes::dup_dialog::section_text(QStringLiteral("exact")) + QStringLiteral("  (2)"));
    // The second group has no title, so its row shows a question mark.
    EXPECT_EQ(t->topLevelItem(0)->child(1)->text(0), QStringLiteral("?"));
    EXPECT_EQ(t->topLevelItem(0)->child(0)->text(4), QStringLiteral("3 עותקים"));
    EXPECT_FALSE(t->topLevelItem(2)->child(0)->isExpanded()); // left alone: collapsed

    QTreeWidgetItem *traktor = row_of(*w, QStringLiteral("/m/t/Hit.mp3"));
    EXPECT_FALSE(traktor->flags() & Qt::ItemIsUserCheckable);
    // The role must hold no value at all. An unchecked state would still make Qt draw a check box,
    // one that could not be used.
    EXPECT_FALSE(traktor->data(0, Qt::CheckStateRole).isValid());
    // The copy is in two playlists, Friday and Sat, and the row names just the first.
    EXPECT_EQ(traktor->text(4), QStringLiteral("🎛 בתוך Traktor — נשאר · פלייליסט: Friday"));
    EXPECT_EQ(row_of(*w, QStringLiteral("/m/y/Both.mp3"))->text(4), QStringLiteral("לא נגעתי"));
    EXPECT_FALSE(row_of(*w, QStringLiteral("/m/y/Both.mp3"))->data(0, Qt::CheckStateRole).isValid());
    // b, c and u are ticked: 60 + 50 + 5 million bytes is 115 million, shown as 0.12 GB.
    EXPECT_EQ(w->summary->text(), QStringLiteral("מסומנים: 3 קבצים · ") + kit::ltr(QStringLiteral("0.12 GB")));
    EXPECT_TRUE(w->move_btn->isEnabled());

    // Ticking the last unticked copy of a song is refused; unticking first makes room.
    QTreeWidgetItem *first = row_of(*w, QStringLiteral("/m/a/Song.mp3"));
    // b and c are already ticked, so this would leave the song without a copy. The tick is taken
    // back within the call, which is why the next line can check it at once.
    first->setCheckState(0, Qt::Checked);
    EXPECT_EQ(first->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(w->summary->text().contains(QStringLiteral("מכל שיר חייב להישאר לפחות עותק אחד.")));
    // With b kept, a may go: the rule counts what is left of the song and favours no copy.
    row_of(*w, QStringLiteral("/m/b/Song.mp3"))->setCheckState(0, Qt::Unchecked);
    first->setCheckState(0, Qt::Checked);
    EXPECT_EQ(first->checkState(0), Qt::Checked);
    QStringList marked;
    // The list follows the order of the rows and not of the ticks: a was ticked last and still
    // comes first.
    for (const CopyPtr &c : w->marked())
        marked << c->path;
    EXPECT_EQ(marked, (QStringList{QStringLiteral("/m/a/Song.mp3"), QStringLiteral("/m/c/Song (1).mp3"),
                                   QStringLiteral("/m/u/Hit.mp3")}));
    // Suspects: one of two may go, never both.
    row_of(*w, QStringLiteral("/m/Tune.mp3"))->setCheckState(0, Qt::Checked);
    // Tune.mp3 has just been ticked, so this is the last copy left and is refused. The four marked
    // at the end are a, c, u and Tune.mp3.
    row_of(*w, QStringLiteral("/m/Tune.wav"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(row_of(*w, QStringLiteral("/m/Tune.wav"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(w->marked().size(), 4u);
}

// The folder column of a copy whose folder is longer than its cell: what the cell draws (its text
// as the style is handed it, cut as the style cuts it) keeps the copy's own folder, a Hebrew one,
// whole at its end and reads from the root, the "…" in the middle.
TEST(DupDialog, ALongFolderKeepsItsLastFolderWholeInItsCell) {
    // The style the tree draws its cells with, noting each cell's text as it would come out.
    struct Drawn : QProxyStyle {
        // Not owned. The list must outlive each paint made with this style.
        QStringList *texts;
        explicit Drawn(QStringList *t) : texts(t) {}
        void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                         const QWidget *widget) const override {
            // The cast gives null for options of another type, so both the element and the option
            // are checked before the cell is read.
            if (const auto *cell = qstyleoption_cast<const QStyleOptionViewItem *>(option);
                element == CE_ItemViewItem && cell) {
                const QRect room = subElementRect(SE_ItemViewItemText, cell, widget);
                // The same margin Qt's common style leaves on each side of an item's text. Leaving
                // it out would measure a wider cell than the one drawn, and the cut would fall
                // elsewhere.
                const int margin = pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
                *texts << kit::unmarked(
                    cell->fontMetrics.elidedText(cell->text, cell->textElideMode, room.width() - 2 * margin));
            }
            QProxyStyle::drawControl(element, option, painter, widget);
        }
    };
    const QString folder = QStringLiteral("/home/dj/Music/Sets/2026/Weddings/Summer evenings/Outdoor/חתונות קיץ בגן");
    auto w = open(returns({{QStringLiteral("exact"),
                            QStringLiteral("Song"),
                            {copy(QStringLiteral("/home/dj/Music/Song.mp3"), 60'000'000),
                             copy(folder + QStringLiteral("/Song.mp3"), 60'000'000, false, true)}}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->tree->isVisible(); }, 5000));
    // A narrow window with a wide first column leaves the folder column too little room for the
    // long path, which forces the cut.
    w->resize(760, 500);
    w->tree->setColumnWidth(0, 380);
    QStringList drawn;
    auto *style = new Drawn(&drawn);
    w->tree->setStyle(style);
    (void)w->tree->viewport()->grab();
    const QStringList ends = drawn.filter(QStringLiteral("חתונות קיץ בגן"));
    // Makes sure folder cells were painted at all, since the loop over cut texts passes when there
    // are none.
    ASSERT_FALSE(drawn.filter(QStringLiteral("/home/")).isEmpty()) << drawn.join('\n').toStdString();
    EXPECT_FALSE(ends.isEmpty()) << "the copy's folder is cut off:\n" << drawn.join('\n').toStdString();
    for (const QString &text : drawn.filter(QStringLiteral("…")))
        EXPECT_TRUE(text.startsWith(QStringLiteral("/home/")) && text.endsWith(QStringLiteral("/חתונות קיץ בגן")))
            << text.toStdString();
    // setStyle() does not take ownership, so the tree must let go of the style before it is
    // deleted.
    w->tree->setStyle(nullptr);
    delete style;
}

TEST(DupDialog, AMoveRunsOnItsWorkerAndTheWindowCannotBeClosedMeanwhile) {
    std::mutex lock;
    std::condition_variable cv;
    bool release = false;
    QStringList handed;
    QStringList notices;
    // Reports 0 of 3, then blocks until the test releases it, which keeps the window in mid-move
    // for as long as the checks need. The paths come in row order: b, c, u. So b and u are moved
    // and c fails.
    auto mover = [&](const QStringList &paths, const MoveProgress &prog) {
        handed = paths;
        prog(0, int(paths.size()));
        std::unique_lock l(lock);
        cv.wait(l, [&] { return release; });
        prog(int(paths.size()), int(paths.size()));
        MoveResult r;
        r.runs = {QStringLiteral("/home/dj/") + REVIEW_DIR_NAME + QStringLiteral("/2026-01-05 09-00-00")};
        r.moved = {paths[0], paths[2]};
        r.failed = {{paths[1], QStringLiteral("busy")}};
        return r;
    };
    auto w = open(
        returns(sample_groups()), [&](const QString &t) { notices << t; }, mover);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->tree->isVisible(); }, 5000));

    // Cancel first: nothing happens.
    auto cancel = toolstest::answer_next_box(QStringLiteral("ביטול"));
    // The box opens and is answered inside this call, so its answer has to be arranged beforehand.
    w->do_move();
    EXPECT_TRUE(cancel->seen);
    EXPECT_TRUE(cancel->text.startsWith(QStringLiteral("להעביר 3 קבצים (") + kit::ltr(QStringLiteral("0.12 GB")) +
                                        QStringLiteral(") לתיקיית בדיקה באותו כונן")));
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_FALSE(w->busy());

    auto yes = toolstest::answer_next_box(QStringLiteral("העבר"));
    w->do_move();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->info->text() == QStringLiteral("מעביר… 0 / 3"); }, 5000));
    EXPECT_TRUE(w->busy());
    EXPECT_FALSE(w->move_btn->isEnabled());
    EXPECT_FALSE(w->close_btn->isEnabled());
    // Two ways out of a dialog, reject() as with Escape and close() as with the window's own
    // button, and both must be refused while the move runs.
    w->reject();
    w->close();
    EXPECT_TRUE(w->isVisible()); // not closable into a half-done move

    // The spy and the answer to the result box are both in place before the worker is released, so
    // neither the signal nor the box can be missed.
    QSignalSpy done(w.get(), &DuplicatesDialog::move_finished);
    auto result = toolstest::answer_next_box(QStringLiteral("סגור"));
    {
        std::lock_guard l(lock);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->seen; }, 5000));
    // By the time the result box has been seen, the window must have left its busy state and sent
    // the signal once.
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(w->busy());
    EXPECT_EQ(w->info->text(),
              QStringLiteral("הועברו 2 קבצים לבדיקה ✔  ·  1 לא הועברו (אולי פתוחים בתוכנה אחרת) — הם נשארו במקומם."));
    // The notice counts only the files that moved. The failure is told in the window's own line.
    EXPECT_EQ(notices, QStringList{QStringLiteral("הועברו 2 קבצים לבדיקה ✔")});
    EXPECT_TRUE(
        result->text.endsWith(QStringLiteral("\n\n") + kit::path_text(QStringLiteral("/home/dj/") + REVIEW_DIR_NAME +
                                                                      QStringLiteral("/2026-01-05 09-00-00"))));
    // The group lost two of its three copies but keeps the one that failed (still ticked).
    EXPECT_EQ(w->groups().size(), 3u);
    // handed[1] is /m/c/Song (1).mp3. Its song still has a and c, while the Hit group is down to
    // its Traktor copy and drops out, so four groups become three.
    QTreeWidgetItem *failed = row_of(*w, handed[1]);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->checkState(0), Qt::Checked);
    EXPECT_TRUE(w->move_btn->isEnabled());
}

TEST(DupDialog, WarnsAboutOtherDjProgramsWhenTraktorIsNotTheWholeStory) {
    platform::FakeLayer fake;
    platform::ScopedLayer scoped(fake);
    test::TempHome home;
    // The window gets a plain pointer to these settings, so they are declared before it and go
    // after it.
    core::settings::Settings s;
    auto w = open(returns({}), {}, {}, &s);
    // No Traktor collection loaded in this window: the warning names that.
    EXPECT_TRUE(w->_other_dj_warning().contains(QStringLiteral("לא מצאתי ספרייה של Traktor במחשב הזה")));
    // Changed while the window is open: the warning must name the missing Traktor library with
    // this setting on as well.
    s.set(QStringLiteral("heb_rekordbox_asked"), true);
    EXPECT_TRUE(w->_other_dj_warning().contains(QStringLiteral("לא מצאתי ספרייה של Traktor")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*w); }, 5000));
}

// The shortcut goes to the system's desktop folder, whatever its name; without one, no text
// promises it.
TEST(DupDialog, TheDesktopShortcutAndItsPromiseFollowTheSystemsDesktopFolder) {
    struct Case {
        const char *name;
        const char *user_dirs; // the line of user-dirs.dirs, or none
        QStringList folders;   // made in the home folder
        QString desktop;       // where the shortcut lands, empty: nowhere
    } cases[] = {
        {"~/Desktop", nullptr, {QStringLiteral("Desktop")}, QStringLiteral("Desktop")},
        {"a renamed desktop folder",
         "XDG_DESKTOP_DIR=\"$HOME/שולחן העבודה\"",
         {QStringLiteral("שולחן העבודה")},
         QStringLiteral("שולחן העבודה")},
        {"no desktop folder", nullptr, {}, {}},
        {"the named desktop folder is gone", "XDG_DESKTOP_DIR=\"$HOME/שולחן העבודה\"", {QStringLiteral("Desktop")}, {}},
    };
    const QString desk_word = QStringLiteral("שולחן העבודה");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so no folder or link is carried over. It must exist before
        // homePath() is read.
        test::TempHome home;
        const QString h = QDir::homePath();
        for (const QString &f : c.folders)
            ASSERT_TRUE(QDir(h).mkpath(f));
        if (c.user_dirs) {
            QDir().mkpath(home.config_home());
            duptest::write_file(home.config_home() + QStringLiteral("/user-dirs.dirs"), QByteArray(c.user_dirs) + '\n');
        }
        const QString song = h + QStringLiteral("/Music/a.mp3");
        // A real file, because the move below works on the disk.
        duptest::write_file(song, duptest::bytes_of(1, 1000));
        const MoveResult moved = dupes::duplicates::move({song});
        ASSERT_EQ(moved.moved, QStringList{song});
        const QString review = h + QLatin1Char('/') + REVIEW_DIR_NAME;
        // Both names are checked in each case. symLinkTarget() is empty where there is no link, so
        // the folder that is not the desktop must have none. In the last case Desktop exists and
        // still gets no link.
        for (const QString &f : {QStringLiteral("Desktop"), desk_word})
            EXPECT_EQ(QFileInfo(h + QLatin1Char('/') + f + QLatin1Char('/') + REVIEW_DIR_NAME).symLinkTarget(),
                      f == c.desktop ? review : QString())
                << f.toStdString();

        auto w = open(returns(sample_groups()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->tree->isVisible(); }, 5000));
        auto box = toolstest::answer_next_box(QStringLiteral("ביטול"));
        // Cancelled at the box, so the made-up sample paths are never moved. Only the wording is
        // wanted here.
        w->do_move();
        ASSERT_TRUE(box->seen);
        const bool promise = !c.desktop.isEmpty();
        // The button, the info line and the question must agree: all three name the desktop when
        // there is one, and none does otherwise.
        for (const QString &text : {w->move_btn->text(), w->info->text(), box->text})
            EXPECT_EQ(text.contains(desk_word), promise) << text.toStdString();
    }
}
