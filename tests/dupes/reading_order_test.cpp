// Paths, sizes and formats in the duplicates window keep their own order: every text it shows is
// read for a Latin fragment that a right-to-left line would scramble.
#include "dup_fixture.h"
#include "tools_support.h"

#include "dupes/dup_dialog.h"
#include "kit/address.h"
#include "shown_texts.h"
#include "test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Builds a copy by hand, with no file behind it, so the paths may name folders that do not exist.
// The move mark is the opposite of in_dj: a copy passed with true stays, and one left at the
// default is marked to be moved.
std::shared_ptr<dupes::duplicates::Copy> shown_copy(const QString &path, qint64 size, bool in_dj = false) {
    auto c = std::make_shared<dupes::duplicates::Copy>();
    c->path = path;
    c->size = size;
    c->fmt = QStringLiteral("MP3 320");
    c->in_dj = in_dj;
    c->move = !in_dj;
    return c;
}

} // namespace

TEST(ReadingOrder, TheDuplicatesWindow) {
    // The first group mixes Hebrew and Latin inside single paths and has one copy that stays and
    // one marked; the second is Latin throughout, with both copies marked.
    std::vector<dupes::duplicates::Group> groups{
        {QStringLiteral("exact"),
         QStringLiteral("שיר"),
         {shown_copy(QStringLiteral("/home/dj/Music/a/שיר.mp3"), 1'000'000, true),
          shown_copy(QStringLiteral("/home/dj/Downloads/Velmora - טלגרם/שיר.mp3"), 1'000'000)}},
        {QStringLiteral("suspect"),
         QStringLiteral("Tune"),
         {shown_copy(QStringLiteral("/m/Tune.wav"), 300'000'000),
          shown_copy(QStringLiteral("/m/Tune.mp3"), 8'000'000)}}};
    // The finder passed here returns the prepared groups, so no disk is searched. The last
    // argument, the mover, stays empty because this test moves nothing.
    dupes::dup_dialog::DuplicatesDialog dups(
        nullptr, {}, nullptr, nullptr,
        [groups](const dupes::duplicates::Progress &p, const dupes::duplicates::Stop &) {
            p(1200, 12345, QStringLiteral("list"));
            return groups;
        },
        {});
    dups.show();
    // The hidden stop button is the sign that the search has ended; texts read earlier could miss
    // the groups.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dups.stop_btn->isHidden(); }, 10000));
    const QStringList loose = test::loose_latin_in(&dups);
    EXPECT_TRUE(loose.isEmpty()) << loose.join(u'\n').toStdString();
}

// After a move: the window that says where the copies went, and the address window of that folder
// where no file manager opens it. A review folder is a Hebrew name followed by a date.
TEST(ReadingOrder, TheMovedWindowAndTheAddressOfTheReviewFolder) {
    test::TempHome home;
    const QString run =
        home.path() + u'/' + dupes::duplicates::REVIEW_DIR_NAME + QStringLiteral("/2026-12-18 12-34-38");
    QDir().mkpath(run);
    std::vector<dupes::duplicates::Group> groups{{QStringLiteral("exact"),
                                                  QStringLiteral("שיר"),
                                                  {shown_copy(QStringLiteral("/home/dj/Music/a/שיר.mp3"), 1'000'000),
                                                   shown_copy(QStringLiteral("/home/dj/Music/b/שיר.mp3"), 1'000'000)}}};
    dupes::dup_dialog::DuplicatesDialog dups(
        nullptr, {}, nullptr, nullptr,
        [groups](const dupes::duplicates::Progress &, const dupes::duplicates::Stop &) { return groups; },
        [run](const QStringList &paths, const dupes::duplicates::MoveProgress &) {
            // Touches no file: it reports each path it was given as moved into the one run folder
            // made above.
            dupes::duplicates::MoveResult r;
            r.runs = {run};
            r.moved = paths;
            return r;
        });
    dups.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dups.stop_btn->isHidden(); }, 10000));
    QList<QUrl> asked;
    // The opener notes each address and returns false, which leads to the address window checked
    // below.
    kit::set_url_opener([&](const QUrl &url) {
        asked << url;
        return false;
    });
    QStringList moved_loose;
    // Set up before do_move, so that the question is answered while that call runs.
    auto yes = toolstest::answer_next_box(QStringLiteral("העבר"));
    dups.do_move();
    // The callback reads the texts while the box is open, so moved_loose is filled only once the
    // box has been seen.
    auto open = toolstest::answer_next_box(QStringLiteral("📂 פתח את התיקייה"),
                                           [&](QMessageBox *box) { moved_loose = test::loose_latin_in(box); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->seen; }, 10000));
    // The opener writes to the local list asked, so it must not outlive this test.
    kit::set_url_opener({});
    EXPECT_TRUE(moved_loose.isEmpty()) << moved_loose.join(u'\n').toStdString();
    // Comparing whole lists also checks that the folder was asked for exactly once.
    EXPECT_EQ(asked, QList<QUrl>{QUrl::fromLocalFile(run)});
    auto *address = dups.findChild<kit::AddressBox *>();
    ASSERT_NE(address, nullptr);
    const QStringList address_loose = test::loose_latin_in(address);
    EXPECT_TRUE(address_loose.isEmpty()) << address_loose.join(u'\n').toStdString();
    // What is copied is the path itself.
    address->copy->click();
    // The comparison is exact: an invisible direction mark in the copied text would fail it.
    EXPECT_EQ(QApplication::clipboard()->text(), run);
    // The second way to copy, by selection and keyboard, must give the same plain path as the
    // button.
    address->address->selectAll();
    QTest::keySequence(address->address, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), run);
    address->close();
}
