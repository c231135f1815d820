// The toast and the calibrator's countdown: where they show, how long, and what gets saved.
#include "loader/calibrator.h"
#include "loader/toast.h"

#include "core/settings.h"
#include "loader_rig.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::loadertest;

namespace {

// Drives the toast and the calibrator against a running event loop, reading positions relative to
// the primary screen's available area. The toast tests call show_text and then read the window's
// geometry, label and timer. The calibrator tests put a pointer position, and in one case a
// window, into the rig's desk, call start, wait for the done signal and read back what the
// settings hold. Waits run in real time, so the time bounds leave slack.
QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(Toast, ShowsCentredBelowTheTopAndReplacesItsText) {
    loader::Toast toast;
    EXPECT_TRUE(toast.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(toast.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(toast.isVisible());

    toast.show_text(QStringLiteral("נוסף שיר אחד ל-Preparation ✔"));
    EXPECT_TRUE(toast.isVisible());
    const int first_width = toast.width();
    EXPECT_EQ(toast.y(), area().y() + 30);
    // Compares the gap on the left with the gap on the right. QRect::right() is x + width - 1,
    // hence the + 1. An odd remainder can't be split evenly: 1920 wide with a toast of 301 leaves
    // 1619, so gaps of 809 and 810 pass.
    EXPECT_LE(std::abs((toast.x() - area().x()) - (area().right() + 1 - (toast.x() + toast.width()))), 1);
    EXPECT_EQ(toast.timer->remainingTime() > 4000, true);

    QTest::qWait(100);
    toast.show_text(QStringLiteral("קצר"), 3000);
    EXPECT_EQ(toast.label->text(), QStringLiteral("קצר"));
    EXPECT_LT(toast.width(), first_width);
    EXPECT_LE(std::abs((toast.x() - area().x()) - (area().right() + 1 - (toast.x() + toast.width()))), 1);
    // After the short wait the first message would still have roughly 3900 ms or more left, so the
    // two bounds together tell a fresh 3000 ms from a leftover time.
    EXPECT_GT(toast.timer->remainingTime(), 2800) << "the countdown starts afresh";
    EXPECT_LT(toast.timer->remainingTime(), 3500) << "its own time, not the first one's";
}

TEST(Toast, AWideMessageOverhangsBothSidesAlike) {
    loader::Toast toast;
    toast.show_text(QString(400, QChar(u'ש')));
    // Without a toast wider than the area there would be no overhang to compare.
    ASSERT_GT(toast.width(), area().width());
    const int left_over = area().x() - toast.x();
    const int right_over = toast.x() + toast.width() - (area().x() + area().width());
    EXPECT_LE(std::abs(left_over - right_over), 1);
}

TEST(Toast, ZeroTimeHidesAtTheNextTurn) {
    loader::Toast toast;
    toast.show_text(QString(), 0);
    // A zero timer can fire only once the event loop runs, which first happens in the wait below.
    EXPECT_TRUE(toast.isVisible()) << "an empty text still shows the box";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast.isVisible(); }, 500));
}

TEST(Calibrator, CountsDownFromFiveAndSavesThePointer) {
    LoaderRig rig;
    loader::Calibrator cal(&rig.settings);
    QSignalSpy done(&cal, &loader::Calibrator::done);
    rig.settings.set(QStringLiteral("deck_b"), core::jsonvalue::Value(core::jsonvalue::Array{
                                                   core::jsonvalue::Value(1), core::jsonvalue::Value(2)}));
    cal.start(0);
    EXPECT_TRUE(cal.isVisible());
    EXPECT_TRUE(cal.label->text().endsWith(QStringLiteral("  5")));
    EXPECT_EQ(cal.y(), area().y() + 30);
    // A second start takes the new deck and begins again at 5.
    QTest::qWait(1100);
    cal.start(ui::PREP);
    EXPECT_TRUE(cal.label->text().startsWith(QStringLiteral("שים את העכבר על Preparation")));
    // More than a second has passed since the first start, so a count that merely carried on would
    // be below 5.
    EXPECT_TRUE(cal.label->text().endsWith(QStringLiteral("  5")));
    // Set after start, so the saved point shows that the pointer is read later than the start of
    // the countdown.
    rig.desk.pointer_at = QPoint(321, 654);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 6500));
    // The clock starts just after the countdown does, so five full seconds may measure slightly
    // less than 5000 ms.
    EXPECT_GE(clock.elapsed(), 4700);
    EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("מיקום Preparation נשמר ✔"));
    const core::jsonvalue::Array saved = rig.settings.get(QStringLiteral("prep_pos")).to_array();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].to_int(), 321);
    EXPECT_EQ(saved[1].to_int(), 654);
    EXPECT_TRUE(rig.settings.get(QStringLiteral("deck_a")).is_null()) << "only the deck counted down is saved";
    EXPECT_EQ(rig.settings.get(QStringLiteral("deck_b")).to_array()[0].to_int(), 1);
    EXPECT_FALSE(cal.isVisible());
}

TEST(Calibrator, APointOffTheDjProgramsWindowIsRefusedInWords) {
    LoaderRig rig;
    // The last two numbers act as right and bottom edges, not as a size: x 899 is inside and 900
    // is outside, while the left and top edges at 100 belong to the window.
    rig.desk.window = platform::Rect{100, 100, 900, 700};
    loader::Calibrator cal(&rig.settings);
    QSignalSpy done(&cal, &loader::Calibrator::done);
    const struct {
        QPoint pointer;
        bool saved;
    } cases[] = {{{50, 300}, false}, {{900, 300}, false}, {{500, 700}, false}, {{100, 100}, true}, {{899, 699}, true}};
    for (const auto &c : cases) {
        // Cleared for each case, so that a point saved by an earlier one can't pass for this
        // one's.
        rig.settings.set(QStringLiteral("deck_a"), core::jsonvalue::Value());
        rig.desk.pointer_at = c.pointer;
        cal.start(0);
        cal.left = 1; // the next second ends the countdown
        ASSERT_TRUE(QTest::qWaitFor([&] { return !done.isEmpty(); }, 3000));
        // Taking the signal out empties the spy, so the next case waits for its own.
        const QString text = done.takeFirst().at(0).toString();
        EXPECT_FALSE(cal.isVisible());
        const core::jsonvalue::Array kept = rig.settings.get(QStringLiteral("deck_a")).to_array();
        if (c.saved) {
            EXPECT_EQ(text, QStringLiteral("מיקום דק A נשמר ✔"));
            ASSERT_EQ(kept.size(), 2u);
            EXPECT_EQ(QPoint(kept[0].to_int(), kept[1].to_int()), c.pointer);
        } else {
            EXPECT_TRUE(text.startsWith(QStringLiteral("מיקום דק A לא נשמר: העכבר לא היה על החלון של Traktor")))
                << text.toStdString();
            EXPECT_TRUE(kept.empty()) << c.pointer.x() << "," << c.pointer.y();
        }
    }
}

} // namespace
