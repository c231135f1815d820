// Showing, hiding and pinning the search window on a real X display: the search shortcut opens
// it with a fresh search and the keyboard in the box, closes it and hands the front back, and
// the window gets out of the way when the DJ works in another window unless it is pinned.
#include "../window_rig.h"

#include "fakelayer.h"
#include "screen/finder.h"
#include "platform/sysutil.h"
#include "popup_parts.h"
#include "x_input.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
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
class NoWords : public screen::OcrEngine {
public:
    screen::Recognition recognize(const QImage &) override { return {}; }
};

// A finder whose captures are counted and give a small blank picture.
std::unique_ptr<screen::Finder> counting_finder(int *captures) {
    auto ocr = std::make_shared<screen::Ocr>([] { return std::make_unique<NoWords>(); });
    auto reader = std::make_shared<screen::Analyzer>(ocr);
    return std::make_unique<screen::Finder>(reader, [captures] {
        ++*captures;
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::black);
        return std::optional<screen::ScreenShot>(screen::ScreenShot{img, {0, 0, 40, 30}, 1.25, 1.0});
    });
}

constexpr std::int64_t TRAKTOR_PID = 4242;

class ShowHide : public ::testing::Test {
protected:
    ShowHide() : layer_scope(fake) {
        fake.apps = {{TRAKTOR_PID, QStringLiteral("Traktor"), 77}};
        fake.proc_names[TRAKTOR_PID] = QStringLiteral("Traktor");
        fake.front_app = platform::AppHandle{TRAKTOR_PID, 77};
        w = &rig.window();
        // The deck loader's part: a look at each opening the window asks for.
        QObject::connect(w, &SearchPopup::lookRequested, [this](bool front) { look->look_async(front); });
        other.setWindowTitle(QStringLiteral("DJ program stand-in"));
        other.resize(300, 200);
    }

    std::vector<platform::FakeLayer::Event> activations() const { return fake.events_of(QStringLiteral("activate")); }

    // Another window takes the front, as when the DJ clicks into the DJ program.
    void other_takes_front() {
        other.show();
        other.raise();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 20000));
    }

    platform::FakeLayer fake;
    platform::ScopedLayer layer_scope;
    int captures = 0;
    std::unique_ptr<screen::Finder> look = counting_finder(&captures);
    WindowRig rig;
    SearchPopup *w = nullptr;
    QWidget other;
};

} // namespace

TEST_F(ShowHide, ShortcutOpensAFreshSearchAndHandsTheFrontBackOnClosing) {
    const auto songs = rig.songs({{"Omer Adam", "Tel Aviv"}, {"Avicii", "Levels"}});
    platform::Hotkey key(
        qApp, [this] { w->toggle(); }, QStringLiteral("ctrl+space"));
    ASSERT_TRUE(key.register_());

    ASSERT_TRUE(fake.press_shortcut(QStringLiteral("ctrl+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, 20000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    EXPECT_TRUE(parts(*w).edit->hasFocus());
    EXPECT_EQ(captures, 1) << "one look per opening";
    EXPECT_TRUE(look->valid()) << "taken with Traktor in front";
    // The count shows at once, while the library may still be refreshing on its worker.
    EXPECT_TRUE(parts(*w).status->text().endsWith(QStringLiteral("2 שירים"))) << parts(*w).status->text().toStdString();
    EXPECT_FALSE(parts(*w).hint->text().isEmpty());

    // The DJ searches, then closes with the shortcut: the front goes back to Traktor.
    QTest::keyClicks(parts(*w).edit, QStringLiteral("omer"));
    w->fill({songs[0]});
    w->set_mode(Mode::Star);
    ASSERT_TRUE(fake.press_shortcut(QStringLiteral("ctrl+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 20000));
    ASSERT_EQ(activations().size(), 1u);
    EXPECT_EQ(activations()[0].x, double(TRAKTOR_PID));

    // Opening again starts afresh, at home.
    ASSERT_TRUE(fake.press_shortcut(QStringLiteral("ctrl+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, 20000));
    EXPECT_TRUE(parts(*w).edit->text().isEmpty());
    EXPECT_EQ(parts(*w).table->rowCount(), 0);
    EXPECT_EQ(w->mode(), Mode::Search);
    EXPECT_EQ(w->pos(), w->home_position());
    EXPECT_EQ(captures, 2);
}

TEST_F(ShowHide, OpeningOverItsOwnWindowKeepsTheRememberedApplication) {
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    fake.front_app = platform::AppHandle{::getpid(), 0};
    w->show_popup();
    w->hide_popup(false);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(activations().empty()) << "closing before another window leaves the front alone";
    w->show_popup();
    w->hide_popup(true);
    ASSERT_EQ(activations().size(), 1u);
    EXPECT_EQ(activations()[0].x, double(TRAKTOR_PID)) << "the front goes back to Traktor, not to this window";
}

TEST_F(ShowHide, HidesWhenAnotherWindowTakesTheFrontUnlessItMustStay) {
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    other_takes_front();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 20000));
    EXPECT_TRUE(activations().empty()) << "hiding this way hands nothing back";

    // A drag runs: it stays.
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    w->set_dragging(true);
    other_takes_front();
    QTest::qWait(400);
    EXPECT_TRUE(w->isVisible());
    w->set_dragging(false);

    // A question box of the window takes the front: the window stays behind it.
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    bool stayed = false, asked = false;
    QTimer::singleShot(0, w, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked = true;
        (void)QTest::qWaitForWindowActive(box, 20000);
        QTest::qWait(400);
        stayed = w->isVisible() && !w->isActiveWindow();
        box->reject();
    });
    w->ask_hebrew(QStringLiteral("שיר.mp3"));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(stayed);
}

// A press on the window's own parts (the now-playing line) is no click into another window: it
// never hides the window, and a drag there moves it, pinned or not; a drag on its edge resizes
// it. The real pointer, as the window manager passes it on.
TEST_F(ShowHide, APressOrADragOnTheWindowsOwnPartsNeverHidesIt) {
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    int releases = 0;
    struct Releases : QObject {
        int *count;
        explicit Releases(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::MouseButtonRelease)
                ++*count;
            return false;
        }
    } seen(&releases);
    qApp->installEventFilter(&seen);
    // Where the line shows on the screen, once the window stands there (a busy window manager
    // places the window later than Qt believes it stands).
    const auto line_at = [&] {
        const std::optional<QPoint> at =
            test::xinput::shown_at(w->winId(), parts(*w).now_line->mapTo(w, parts(*w).now_line->rect().center()));
        EXPECT_TRUE(at) << "the search window does not stand in front where its now-playing line is";
        return at.value_or(parts(*w).now_line->mapToGlobal(parts(*w).now_line->rect().center()));
    };
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "not pinned");
        if (pinned != w->pinned())
            parts(*w).pin->click();
        const int before = releases;
        test::xinput::click(line_at());
        ASSERT_TRUE(QTest::qWaitFor([&] { return releases > before; }, 20000)) << "the press never came";
        QTest::qWait(400); // longer than the window waits before it hides when left
        EXPECT_TRUE(w->isVisible()) << "a press on the now-playing line hid the window";

        const QPoint from = w->pos(), at = line_at();
        test::xinput::drag(at, at + QPoint(60, 40));
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->pos() == from + QPoint(60, 40); }, 20000))
            << "moved to " << w->pos().x() << "," << w->pos().y() << " from " << from.x() << "," << from.y();
        QTest::qWait(400);
        EXPECT_TRUE(w->isVisible()) << "a move hid the window";
    }
    // The right edge follows the pointer.
    const QRect before = w->geometry();
    const std::optional<QPoint> shown_edge =
        test::xinput::shown_at(w->winId(), QPoint(w->width() - 2, w->height() / 2));
    ASSERT_TRUE(shown_edge) << "the search window does not stand in front where its right edge is";
    const QPoint edge = *shown_edge;
    test::xinput::drag(edge, edge + QPoint(50, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->width() == before.width() + 50; }, 20000)) << w->width();
    QTest::qWait(400);
    EXPECT_TRUE(w->isVisible()) << "a resize hid the window";
    EXPECT_EQ(w->pos(), before.topLeft());
    qApp->removeEventFilter(&seen);
}

TEST_F(ShowHide, PinnedWindowStaysAndComesToTheFrontOnTheShortcut) {
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    parts(*w).pin->click();
    ASSERT_TRUE(w->pinned());
    EXPECT_TRUE(rig.settings.get(QStringLiteral("pinned")).to_bool());
    QTest::keyClicks(parts(*w).edit, QStringLiteral("levels"));

    other_takes_front();
    QTest::qWait(400);
    ASSERT_TRUE(w->isVisible());

    // The shortcut brings the inactive pinned window forward with its search unchanged.
    w->toggle();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    EXPECT_EQ(parts(*w).edit->text(), QStringLiteral("levels"));
    EXPECT_TRUE(activations().empty());
    // Pressed again while it is in front, it closes and hands the front back.
    w->toggle();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(activations().size(), 1u);
}

TEST_F(ShowHide, ShortcutDuringADragOpensAfresh) {
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    QTest::keyClicks(parts(*w).edit, QStringLiteral("abc"));
    w->set_dragging(true);
    w->step_aside();
    w->toggle();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(parts(*w).edit->text().isEmpty());
    EXPECT_EQ(w->pos(), w->home_position());
    w->set_dragging(false);
}

TEST_F(ShowHide, NoLookWhenAutomaticPositionsAreOffAndOffersShowAtOpening) {
    rig.settings.set(QStringLiteral("auto_positions"), false);
    w->offer_spot(QStringLiteral("להשתמש במקום שגררת אליו?"));
    w->show_tag_row(QStringLiteral("question"));
    w->show_popup();
    EXPECT_EQ(captures, 0);
    EXPECT_TRUE(parts(*w).offer_row->isVisible());
    EXPECT_EQ(parts(*w).offer_text->text(), QStringLiteral("להשתמש במקום שגררת אליו?"));
    EXPECT_FALSE(parts(*w).tag_row->isVisible());
    w->offer_spot(QString());
    EXPECT_FALSE(parts(*w).offer_row->isVisible());
}

TEST_F(ShowHide, OpeningPlacesButDoesNotStoreThePlace) {
    rig.settings.set(QStringLiteral("popup_size"), core::jsonvalue::Array{760, 380});
    w->show_popup();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 20000));
    QTest::qWait(700);
    EXPECT_EQ(w->size(), QSize(760, 380));
    EXPECT_TRUE(rig.settings.get(QStringLiteral("popup_pos")).is_null());
    EXPECT_EQ(rig.settings.get(QStringLiteral("popup_size")), core::jsonvalue::Value(core::jsonvalue::Array{760, 380}));
}

TEST_F(ShowHide, ALookTakenWithAnotherProgramInFrontIsNotValid) {
    fake.apps.push_back({777, QStringLiteral("Firefox"), 88});
    fake.proc_names[777] = QStringLiteral("Firefox");
    fake.front_app = platform::AppHandle{777, 88};
    w->show_popup();
    EXPECT_EQ(captures, 1);
    EXPECT_FALSE(look->valid());
    w->hide_popup(true);
    ASSERT_EQ(activations().size(), 1u);
    EXPECT_EQ(activations()[0].x, 777.0) << "the front goes back to the program that had it";
}
