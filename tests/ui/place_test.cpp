// The window keeps the size and place the DJ gives it, and not the ones it is given.
#include "window_rig.h"

#include "log_capture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
using velmora::uitest::WindowRig;

namespace {

// Moves and resizes a search window and checks what reaches the popup_size and popup_pos settings.
// A change that counts as the DJ's starts save_size_timer or save_pos_timer, and the value is
// written when that timer runs out, so isActive() tells at once whether a change counted. Resizes
// are ignored while the window is hidden, dragging or auto-loading; moves need a left press on the
// window first. The last tests follow stored places back to where the window opens.
core::jsonvalue::Value pair(int a, int b) { return core::jsonvalue::Array{a, b}; }

} // namespace

TEST(Place, ResizeByTheDjIsStoredOnceWithThePosition) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    w.show();
    w.move(100, 80);
    w.resize(760, 400);
    EXPECT_TRUE(parts(w).save_size_timer->isActive());
    EXPECT_TRUE(rig.settings.get("popup_size").is_null()) << "stored 500 ms after the last step";
    // Outlasts the 500 ms rest, so the timer has fired by the time the settings are read.
    QTest::qWait(600);
    EXPECT_EQ(rig.settings.get("popup_size"), pair(760, 400));
    // No press came before the move, so the move alone would not be stored: the resize writes the
    // position along with the size.
    EXPECT_EQ(rig.settings.get("popup_pos"), pair(100, 80));
    EXPECT_EQ(w.saved_size(), QSize(760, 400));
}

TEST(Place, SizesTheWindowGivesItselfAreNotStored) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    w.resize(800, 500); // hidden
    EXPECT_FALSE(parts(w).save_size_timer->isActive());
    w.show();
    struct Case {
        bool dragging, auto_loading;
    };
    // Either flag on its own must be enough to hold the timer back.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        w.set_dragging(c.dragging);
        w.set_auto_loading(c.auto_loading);
        // The width grows each time because Qt sends no resize event for an unchanged size, and
        // the check would then prove nothing.
        w.resize(w.width() + 10, 500);
        EXPECT_FALSE(parts(w).save_size_timer->isActive());
    }
    // Opening brings the stored size back without storing it again.
    w.set_dragging(false);
    // Both flags are cleared first, otherwise they could be what keeps the timer quiet when the
    // window opens.
    w.set_auto_loading(false);
    rig.settings.set("popup_size", pair(760, 420));
    w.show_popup();
    EXPECT_EQ(w.size(), QSize(760, 420));
    EXPECT_FALSE(parts(w).save_size_timer->isActive());
}

TEST(Place, MovesAreStoredOnlyWhenTheDjMovesIt) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    w.show();
    w.move(50, 60);
    EXPECT_FALSE(parts(w).save_pos_timer->isActive()) << "not a move the DJ started";
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(300, 200)); // the DJ takes the window
    // Stepping aside and coming back do move the window, but they neither count as the DJ's move
    // nor use up the press: the move to (412, 530) further down still counts without a new one.
    w.step_aside();
    w.come_back(QPoint(50, 60));
    EXPECT_FALSE(parts(w).save_pos_timer->isActive()) << "stepped aside for a drop and back";
    w.set_dragging(true);
    w.move(70, 60);
    EXPECT_FALSE(parts(w).save_pos_timer->isActive());
    w.set_dragging(false);
    test::LogCapture log("velmora.ui");
    w.move(412, 530);
    EXPECT_TRUE(parts(w).save_pos_timer->isActive());
    // The place is stored once the move has rested; a busy machine may take a while to get there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !parts(w).save_pos_timer->isActive(); }, 10000));
    EXPECT_EQ(rig.settings.get("popup_pos"), pair(412, 530));
    // Storing the place used up the press, so a further move needs a new one.
    w.move(420, 540);
    EXPECT_FALSE(parts(w).save_pos_timer->isActive()) << "the DJ's move ended with the stored place";
    EXPECT_TRUE(log.lines().contains("search window moved to [412, 530]")) << qPrintable(log.lines().join("|"));
}

TEST(Place, OpensOnTheStoredScreenAndForgetsIt) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    w.resize(800, 300);
    const int centred_x = area.left() + (area.width() - 800) / 2;
    // QRect::bottom() is the last row inside the area, so + 1 gives the true lower edge; the
    // window's height of 300 and a gap of 16 are taken off that.
    EXPECT_EQ(w.home_position(), QPoint(centred_x, area.bottom() + 1 - 300 - 16));
    rig.settings.set("popup_pos", pair(area.left() + 10, area.top() + 40));
    // The stored x only picks the screen and the window is centred on it; the stored height is
    // kept.
    EXPECT_EQ(w.home_position(), QPoint(centred_x, area.top() + 40));
    w.show();
    // Moved away first, so that the position checked below can only come from the reset, which
    // moves the window at once as well as forgetting the place.
    w.move(0, 0);
    w.reset_position();
    EXPECT_TRUE(rig.settings.get("popup_pos").is_null());
    EXPECT_EQ(w.pos(), QPoint(centred_x, area.bottom() + 1 - 300 - 16));
}

// Older versions moved the window to (-30000, -30000) for a drag and could store that place: read
// again, it opens the window on the screen, where the DJ's next resize stores it.
TEST(Place, APlaceParkedOffTheScreensByAnOlderVersionOpensOnTheScreen) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    rig.settings.set("popup_pos", pair(-30000, -30000));
    rig.settings.set("popup_size", pair(800, 300));
    w.show_popup();
    // The same place as with nothing stored: centred, 16 above the bottom.
    const QPoint home(area.left() + (area.width() - 800) / 2, area.bottom() + 1 - 300 - 16);
    EXPECT_EQ(w.pos(), home);
    EXPECT_TRUE(area.contains(w.geometry())) << "the window opened off the screen";
    w.resize(760, 300);
    // The settings are written only when the timer runs out, so a timeout stops the test here
    // before stale values are compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !parts(w).save_size_timer->isActive(); }, 10000));
    EXPECT_EQ(rig.settings.get("popup_pos"), pair(home.x(), home.y()));
    EXPECT_EQ(rig.settings.get("popup_size"), pair(760, 300));
}

TEST(Place, APressWhileTheLoaderDrivesTheMouseDoesNothing) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    w.show();
    w.set_auto_loading(true);
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(300, 200));
    w.move(40, 50);
    EXPECT_FALSE(parts(w).save_pos_timer->isActive()) << "the press started no move of the DJ's";
    // With the flag cleared, a left press remembered from the loader's time would let the next
    // move start the timer, so the check after it covers that too.
    w.set_auto_loading(false);
    QTest::mousePress(&w, Qt::RightButton, {}, QPoint(300, 200));
    w.move(60, 70);
    EXPECT_FALSE(parts(w).save_pos_timer->isActive()) << "nor does a right press";
}
