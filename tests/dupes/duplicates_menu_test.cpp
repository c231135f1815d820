// The duplicate finder's menu actions: what waits, the questions, putting back and deleting.
#include "kit/address.h"
#include "kit/bidi.h"
#include "dup_fixture.h"
#include "tools_support.h"

#include "library/library.h"
#include "dupes/duplicates_menu.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::dupes::duplicates;
using namespace velmora::duptest;

namespace {

// The members are built in the order they are declared: the private home comes first, so the menu
// is constructed, used and destroyed while that home is in force.
class Menu : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(h(QStringLiteral("Desktop"))); }
    QString h(const QString &rel) const { return QDir::homePath() + QLatin1Char('/') + rel; }
    // A run folder of the home's review folder holding the given files (name → bytes).
    QString make_run(const QString &name, const QMap<QString, QByteArray> &files) {
        // Builds by hand the layout that a move leaves: the file below the run folder under its
        // path relative to home, and a record pointing from the home path to it. The key "M/a.mp3"
        // serves for both sides.
        const QString run = h(REVIEW_DIR_NAME + QLatin1Char('/') + name);
        std::vector<Record> recs;
        for (auto it = files.begin(); it != files.end(); ++it) {
            write_file(run + QLatin1Char('/') + it.key(), it.value());
            recs.push_back({h(it.key()), run + QLatin1Char('/') + it.key(), QStringLiteral("2026-01-05T09:00:00")});
        }
        // Without the manifest the folder would not count as a run, and nothing would be waiting.
        write_file(run + QLatin1Char('/') + MANIFEST, manifest_text(recs));
        return run;
    }

    test::TempHome home;
    QStringList notices;
    DuplicatesMenu menu{nullptr, [this](const QString &t) { notices << t; }, nullptr};
};

} // namespace

TEST_F(Menu, NothingWaitingAsksNothingAndShowsNothing) {
    EXPECT_EQ(menu.waiting(), std::make_pair(0, qint64(0)));
    // The answer is prepared although no question is expected; box->seen then tells whether one
    // appeared.
    auto box = toolstest::answer_next_box(QStringLiteral("ביטול"));
    menu.undo_all();
    menu.delete_all();
    menu.open_folder();
    // A box that opens from the event loop would come up only after the calls have returned, so
    // the test lets events run before it looks.
    QTest::qWait(50);
    EXPECT_FALSE(box->seen);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(Menu, TheQuestionsDefaultToNo) {
    make_run(QStringLiteral("2026-01-05 09-00-00"), {{QStringLiteral("M/a.mp3"), QByteArray(2'500'000, 'a')}});
    EXPECT_EQ(menu.waiting(), std::make_pair(1, qint64(2'500'000)));
    // Return answers the default button: no.
    auto box = toolstest::answer_next_box(QString(), [](QMessageBox *b) {
        EXPECT_EQ(b->defaultButton()->text(), QStringLiteral("ביטול"));
        QTest::keyClick(b, Qt::Key_Return);
    });
    menu.undo_all();
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->title, QStringLiteral("להחזיר למקום?"));
    // Sizes are shown in whole megabytes: 2,500,000 bytes read as 2 MB, and the 6000 bytes of the
    // delete test further down read as 0 MB.
    EXPECT_EQ(box->text, QStringLiteral("להחזיר 1 קבצים (") + kit::ltr(QStringLiteral("2 MB")) +
                             QStringLiteral(") מתיקיית הבדיקה למקום המקורי שלהם?"));
    EXPECT_EQ(box->buttons, (QStringList{QStringLiteral("↶ החזר הכל"), QStringLiteral("ביטול")}));
    EXPECT_TRUE(notices.isEmpty());
    // After a no the run is still waiting, and no notice is given, since nothing happened that
    // needs telling.
    EXPECT_EQ(menu.waiting().first, 1);
}

TEST_F(Menu, PutBackOverTwoRunsTellsOnceAndReaddsTheSongs) {
    library::Library lib;
    // The fixture's menu has no library, so this test makes its own. Songs that are put back can
    // then be looked up in lib.
    DuplicatesMenu m(
        &lib, [this](const QString &t) { notices << t; }, nullptr);
    make_run(QStringLiteral("2026-01-05 09-00-00"), {{QStringLiteral("M/a.mp3"), bytes_of(1, 2000)}});
    make_run(QStringLiteral("2026-01-06 09-00-00"),
             {{QStringLiteral("M/b.mp3"), bytes_of(2, 2000)}, {QStringLiteral("M/c.mp3"), bytes_of(3, 2000)}});
    // Takes the place of c.mp3 so that its return fails, while the other song of the same run
    // still goes back.
    write_file(h(QStringLiteral("M/c.mp3")), "taken");
    auto yes = toolstest::answer_next_box(QStringLiteral("↶ החזר הכל"));
    m.undo_all();
    // The counts are summed over both runs into one notice: one song from the first and one from
    // the second make 2, and c.mp3 is the 1 that stays.
    EXPECT_EQ(notices, QStringList{QStringLiteral("↶ הוחזרו 2 קבצים למקום · 1 לא הוחזרו (כבר יש קובץ באותו שם במקום "
                                                  "המקורי) — נשארו בתיקיית הבדיקה")});
    EXPECT_EQ(read_file(h(QStringLiteral("M/a.mp3"))), bytes_of(1, 2000));
    EXPECT_EQ(m.waiting().first, 1);
    EXPECT_TRUE(lib.by_path(h(QStringLiteral("M/a.mp3"))));
    EXPECT_TRUE(lib.by_path(h(QStringLiteral("M/b.mp3"))));
}

TEST_F(Menu, DeleteStopsAtTheFirstRunTheTrashRefuses) {
    const QString oldest =
        make_run(QStringLiteral("2026-01-04 09-00-00"), {{QStringLiteral("M/a.mp3"), bytes_of(1, 2000)}});
    const QString middle =
        make_run(QStringLiteral("2026-01-05 09-00-00"), {{QStringLiteral("M/b.mp3"), bytes_of(2, 2000)}});
    const QString newest =
        make_run(QStringLiteral("2026-01-06 09-00-00"), {{QStringLiteral("M/c.mp3"), bytes_of(3, 2000)}});
    QStringList asked;
    // For the middle run the && ends before removeRecursively, so the refusal leaves that folder
    // untouched.
    menu.trash = [&](const QString &p) {
        asked << p;
        return p != middle && QDir(p).removeRecursively();
    };
    auto box = toolstest::answer_next_box(QStringLiteral("🗑 מחק"));
    menu.delete_all();
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("למחוק 3 קבצים (") + kit::ltr(QStringLiteral("0 MB")) +
                                     QStringLiteral(") שבתיקיית הבדיקה?\n\n")));
    // Runs are offered newest first, and the first refusal ends the work: the oldest is not even
    // asked about.
    EXPECT_EQ(asked, (QStringList{newest, middle}));
    EXPECT_FALSE(QFileInfo::exists(newest));
    EXPECT_TRUE(QFileInfo::exists(middle) && QFileInfo::exists(oldest));
    EXPECT_EQ(notices, QStringList{QStringLiteral("חלק מהקבצים לא נמחקו — נסה שוב או מחק ידנית")});

    notices.clear();
    menu.trash = [](const QString &p) { return QDir(p).removeRecursively(); };
    auto again = toolstest::answer_next_box(QStringLiteral("🗑 מחק"));
    menu.delete_all();
    // The second pass counts what it deleted itself, the 2 files of the remaining runs, and not
    // the one from the first pass. With the last run gone, the review folder goes too.
    EXPECT_EQ(notices, QStringList{QStringLiteral("🗑 2 קבצים כפולים עברו לסל המחזור")});
    EXPECT_FALSE(QFileInfo::exists(h(REVIEW_DIR_NAME)));
}

TEST_F(Menu, AFailingActionIsLoggedAndToldNeverThrown) {
    make_run(QStringLiteral("2026-01-05 09-00-00"), {{QStringLiteral("M/a.mp3"), bytes_of(1, 2000)}});
    // The return type has to be written out: a body that only throws would be deduced as void,
    // which does not fit a callback that returns bool.
    menu.trash = [](const QString &) -> bool { throw std::runtime_error("trash broke"); };
    auto yes = toolstest::answer_next_box(QStringLiteral("🗑 מחק"));
    EXPECT_NO_THROW(menu.delete_all());
    EXPECT_EQ(notices, QStringList{QStringLiteral("משהו השתבש בשירים הכפולים — הפרטים בקובץ הלוג")});
}

// No file manager answers "open the review folder": the DJ sees where it is.
TEST_F(Menu, TheReviewFolderThatNothingOpensIsShownByItsPlace) {
    make_run(QStringLiteral("2026-01-05 09-00-00"), {{QStringLiteral("M/a.mp3"), QByteArray(10, 'a')}});
    QList<QUrl> asked;
    kit::set_url_opener([&](const QUrl &url) {
        asked << url;
        return false;
    });
    menu.open_folder();
    // The opener is global and refers to the local list asked. It is reset before the first
    // ASSERT, which could leave the test early and let a later call write into a list that is
    // gone.
    kit::set_url_opener({});
    ASSERT_EQ(asked.size(), 1);
    kit::AddressBox *box = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<kit::AddressBox *>(w); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    // The address is shown with direction marks around it, so they are stripped before it is
    // compared with the plain path.
    EXPECT_EQ(kit::unmarked(box->address->text()), asked.first().toLocalFile());
    EXPECT_TRUE(kit::unmarked(box->address->text()).startsWith(h(REVIEW_DIR_NAME)));
    // The box is still open after open_folder has returned, so the test has to close it, or it
    // would stay visible for later tests.
    box->close();
}
