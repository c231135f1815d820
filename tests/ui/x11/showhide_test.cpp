// Showing, hiding and pinning the search window on a real X display: the search shortcut opens
// it with a fresh search and the keyboard in the box, closes it and hands the front back, and
// the window gets out of the way when the DJ works in another window unless it is pinned.
#include "../window_rig.h"

#include "platform/fakelayer.h"
#include "screen/finder.h"
#include "platform/sysutil.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
using velmora::uitest::WindowRig;

namespace {

// A recogniser that reads no words, so a look's analysis ends at once.
class NoWords : public traktor_view::OcrEngine {
public:
    traktor_view::Recognition recognize(const QImage &) override { return {}; }
};

// A finder whose captures are counted and give a small blank picture.
std::unique_ptr<traktor_view::Finder> countingFinder(int *captures) {
    auto ocr = std::make_shared<traktor_view::Ocr>([] { return std::make_unique<NoWords>(); });
    auto reader = std::make_shared<traktor_view::Analyzer>(ocr);
    return std::make_unique<traktor_view::Finder>(reader, [captures] {
        ++*captures;
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::black);
        return std::optional<traktor_view::ScreenShot>(traktor_view::ScreenShot{img, {0, 0, 40, 30}, 1.25, 1.0});
    });
}

constexpr std::int64_t TRAKTOR_PID = 4242;

class ShowHide : public ::testing::Test {
protected:
    ShowHide() : layer_scope(fake) {
        fake.apps = {{TRAKTOR_PID, QStringLiteral("Traktor"), 77}};
        fake.proc_names[TRAKTOR_PID] = QStringLiteral("Traktor");
        fake.front_app = sysutil::AppHandle{TRAKTOR_PID, 77};
        w = &rig.window();
        w->finder = countingFinder(&captures);
        other.setWindowTitle(QStringLiteral("DJ program stand-in"));
        other.resize(300, 200);
    }

    std::vector<sysutil::FakeLayer::Event> activations() const { return fake.events_of(QStringLiteral("activate")); }

    // Another window takes the front, as when the DJ clicks into the DJ program.
    void otherTakesFront() {
        other.show();
        other.raise();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }

    sysutil::FakeLayer fake;
    sysutil::ScopedLayer layer_scope;
    int captures = 0;
    WindowRig rig;
    SearchPopup *w = nullptr;
    QWidget other;
};

} // namespace

TEST_F(ShowHide, ShortcutOpensAFreshSearchAndHandsTheFrontBackOnClosing) {
    const auto songs = rig.songs({{"Omer Adam", "Tel Aviv"}, {"Avicii", "Levels"}});
    sysutil::Hotkey key(qApp, [this] { w->toggle(); }, QStringLiteral("ctrl+space"));
    ASSERT_TRUE(key.register_());

    ASSERT_TRUE(fake.press_shortcut(QStringLiteral("ctrl+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, 2000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_TRUE(w->edit->hasFocus());
    EXPECT_EQ(w->prev_fg, (sysutil::AppHandle{TRAKTOR_PID, 77}));
    EXPECT_EQ(captures, 1) << "one look per opening";
    EXPECT_TRUE(w->finder->valid()) << "taken with Traktor in front";
    EXPECT_EQ(w->status->text(), QStringLiteral("2 שירים"));
    EXPECT_FALSE(w->hint->text().isEmpty());

    // The DJ searches, then closes with the shortcut: the front goes back to Traktor.
    QTest::keyClicks(w->edit, QStringLiteral("omer"));
    w->fill({songs[0]});
    w->set_mode(QStringLiteral("star"));
    ASSERT_TRUE(fake.press_shortcut(QStringLiteral("ctrl+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 2000));
    ASSERT_EQ(activations().size(), 1u);
    EXPECT_EQ(activations()[0].x, double(TRAKTOR_PID));

    // Opening again starts afresh, at home.
    ASSERT_TRUE(fake.press_shortcut(QStringLiteral("ctrl+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, 2000));
    EXPECT_TRUE(w->edit->text().isEmpty());
    EXPECT_EQ(w->table->rowCount(), 0);
    EXPECT_EQ(w->mode(), QStringLiteral("search"));
    EXPECT_EQ(w->pos(), w->home_position());
    EXPECT_EQ(captures, 2);
}

TEST_F(ShowHide, OpeningOverItsOwnWindowKeepsTheRememberedApplication) {
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    fake.front_app = sysutil::AppHandle{::getpid(), 0};
    w->show_popup();
    EXPECT_EQ(w->prev_fg, (sysutil::AppHandle{TRAKTOR_PID, 77}));
    w->hide_popup(false);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(activations().empty()) << "closing before another window leaves the front alone";
}

TEST_F(ShowHide, HidesWhenAnotherWindowTakesTheFrontUnlessItMustStay) {
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    otherTakesFront();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 2000));
    EXPECT_TRUE(activations().empty()) << "hiding this way hands nothing back";

    // A question box is open, or a drag runs: it stays.
    for (bool *flag : {&w->_menu_open, &w->dragging}) {
        w->show_popup();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        *flag = true;
        otherTakesFront();
        QTest::qWait(400);
        EXPECT_TRUE(w->isVisible());
        *flag = false;
    }
}

TEST_F(ShowHide, PinnedWindowStaysAndComesToTheFrontOnTheShortcut) {
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->pin->click();
    ASSERT_TRUE(w->pinned());
    EXPECT_TRUE(rig.settings.get(QStringLiteral("pinned")).toBool());
    QTest::keyClicks(w->edit, QStringLiteral("levels"));

    otherTakesFront();
    QTest::qWait(400);
    ASSERT_TRUE(w->isVisible());

    // The shortcut brings the inactive pinned window forward with its search unchanged.
    w->toggle();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(w->edit->text(), QStringLiteral("levels"));
    EXPECT_TRUE(activations().empty());
    // Pressed again while it is in front, it closes and hands the front back.
    w->toggle();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(activations().size(), 1u);
}

TEST_F(ShowHide, ShortcutDuringADragOpensAfresh) {
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClicks(w->edit, QStringLiteral("abc"));
    w->dragging = true;
    w->move(-30000, -30000);
    w->toggle();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->edit->text().isEmpty());
    EXPECT_EQ(w->pos(), w->home_position());
    w->dragging = false;
}

TEST_F(ShowHide, NoLookWhenAutomaticPositionsAreOffAndOffersShowAtOpening) {
    rig.settings.set(QStringLiteral("auto_positions"), false);
    w->pending_spot_text = QStringLiteral("להשתמש במקום שגררת אליו?");
    w->tag_row->show();
    w->show_popup();
    EXPECT_EQ(captures, 0);
    EXPECT_TRUE(w->offer_row->isVisible());
    EXPECT_EQ(w->offer_text->text(), w->pending_spot_text);
    EXPECT_FALSE(w->tag_row->isVisible());
    w->pending_spot_text.clear();
    w->show_spot_offer();
    EXPECT_FALSE(w->offer_row->isVisible());
}

TEST_F(ShowHide, OpeningPlacesButDoesNotStoreThePlace) {
    rig.settings.set(QStringLiteral("popup_size"), jsonvalue::Array{760, 380});
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::qWait(700);
    EXPECT_EQ(w->size(), QSize(760, 380));
    EXPECT_TRUE(rig.settings.get(QStringLiteral("popup_pos")).isNull());
    EXPECT_EQ(rig.settings.get(QStringLiteral("popup_size")), jsonvalue::Value(jsonvalue::Array{760, 380}));
}

TEST_F(ShowHide, ALookTakenWithAnotherProgramInFrontIsNotValid) {
    fake.apps.push_back({777, QStringLiteral("Firefox"), 88});
    fake.proc_names[777] = QStringLiteral("Firefox");
    fake.front_app = sysutil::AppHandle{777, 88};
    w->show_popup();
    EXPECT_EQ(captures, 1);
    EXPECT_FALSE(w->finder->valid());
    EXPECT_EQ(w->prev_fg, (sysutil::AppHandle{777, 88}));
}
