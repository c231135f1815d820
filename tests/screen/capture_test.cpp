// Window capture through the operating-system functions: permission, window, visible part, the
// window-only picture and the screen picture, and the scales that come with them.
#include "fakelayer.h"
#include "screen/capture.h"
#include "screen_helpers.h"

#include <QEvent>
#include <QWidget>
#include <tuple>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::screen;
using velmora::test::LogCapture;
using velmora::test::ScopedProgram;

namespace {

// A desktop whose DJ program (the one in use when the shot is taken) shows a 1000 x 700 window
// at the top-left, of which a display shows 800 x 500.
class Desk : public platform::FakeLayer {
public:
    Desk() {
        screen_list = {{QRectF(10, 20, 800, 500), QRectF(10, 20, 800, 500)}};
        screen_picture = QImage(800, 500, QImage::Format_RGB32);
        tool = QStringLiteral("false"); // the screenshot program of the last way out finds nothing
    }
    // Shows the window of the program in use now.
    void show(const platform::Rect &r = {0, 0, 1000, 700}) {
        window_list = {{QString(core::djsoft::current().process), 0, r.left, r.top, r.width(), r.height(), 7}};
    }
};

// The shot covers the whole window wherever it lies (off a screen's edge, across two monitors):
// its halves are the window's own. Where the layer takes a window's own pixels, a sliver in sight
// is enough (what must show is the drop point) and a window of ours over it is not in it; a
// picture of the screen shows the part one display shows (over 200 px each way), which lies where
// it is in the window, the rest blank (a part holding deck B alone, from the window's right half,
// stood in the left half of its own picture, where a deck is A). A window no display shows any of
// gives none. On a screen of two pixels a unit as well.
TEST(Capture, TheShotCoversTheWholeWindowWhereverItLies) {
    const QRectF left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080);
    struct C {
        const char *name;
        std::vector<QRectF> screens;
        platform::Rect window;
        QRect part; // window units: what the display showing most of it shows; none under 200 px
        int px = 1; // picture pixels per unit
    };
    const C cases[] = {
        {"300 px off the left edge", {left}, {-300, 40, 900, 740}, QRect(300, 0, 900, 700)},
        {"off the bottom edge", {left}, {200, 700, 1400, 1400}, QRect(0, 0, 1200, 380)},
        {"across two monitors, more of it on the right one",
         {left, right},
         {1360, 130, 2760, 950},
         QRect(560, 0, 840, 820)},
        {"a sliver on the screen", {left}, {-1100, 40, 100, 740}, QRect()},
        {"off the right edge of a screen of two pixels a unit",
         {left},
         {1200, 100, 2400, 800},
         QRect(0, 0, 720, 700),
         2},
    };
    const QColor shown(200, 120, 40);
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    QWidget ours(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    for (const bool window_first : {true, false})
        for (const C &c : cases) {
            const std::string why = std::string(c.name) + (window_first ? ", window first" : ", the screen");
            Desk desk;
            desk.show(c.window);
            desk.screen_list.clear();
            for (const QRectF &sc : c.screens)
                desk.screen_list.push_back({sc, sc});
            desk.window_first = window_first;
            desk.window_picture = QImage(QSize(c.window.width(), c.window.height()) * c.px, QImage::Format_RGB32);
            desk.screen_picture = QImage(c.part.size() * c.px, QImage::Format_RGB32);
            desk.screen_picture.fill(shown);
            platform::ScopedLayer scoped(desk);
            // A window of ours over the DJ program's is not in its own picture.
            ours.setGeometry(std::max(0, c.window.left) + 50, c.window.top + 20, 400, 46);
            if (window_first)
                ours.show();
            const auto shot = capture();
            ours.hide();
            ASSERT_EQ(shot.has_value(), window_first || !c.part.isEmpty()) << why;
            if (!shot)
                continue;
            EXPECT_EQ(shot->rect, (Rect{c.window.left, c.window.top, c.window.right, c.window.bottom})) << why;
            ASSERT_EQ(shot->image.size(), QSize(c.window.width(), c.window.height()) * c.px) << why;
            EXPECT_DOUBLE_EQ(*shot->px_per_coord, c.px) << why;
            EXPECT_EQ(desk.screen_captures, window_first ? 0 : 1) << why;
            if (window_first)
                continue;
            const QRect in(c.part.topLeft() * c.px, c.part.size() * c.px);
            EXPECT_EQ(shot->image.pixelColor(in.topLeft()), shown) << why;
            EXPECT_EQ(shot->image.pixelColor(in.bottomRight()), shown) << why;
            const QPoint out = in.left() > 0                          ? in.topLeft() - QPoint(1, 0)
                               : in.right() + 1 < shot->image.width() ? in.topRight() + QPoint(1, 0)
                                                                      : in.bottomLeft() + QPoint(0, 1);
            EXPECT_EQ(shot->image.pixelColor(out), QColor(Qt::black)) << why;
        }
    Desk desk;
    desk.show({-1300, 40, -100, 740});
    desk.screen_list = {{left, left}};
    desk.window_first = true;
    desk.window_picture = QImage(1200, 700, QImage::Format_RGB32);
    platform::ScopedLayer scoped(desk);
    EXPECT_FALSE(capture()) << "on no screen";
}

// A picture of the screen shows this program's windows over the DJ program's, which would be read
// as the DJ program's labels: one that lies there (a notice, the search window, any other) leaves
// the screen for the picture and comes back after it; one beside the window stays, and so does
// one over it where the window's own pixels are taken.
TEST(Capture, AWindowOfOursOverTheWindowLeavesTheScreenForThePicture) {
    ScopedProgram serato(core::djsoft::SERATO);
    QWidget ours(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    // Whether the window was hidden and shown again.
    struct Watch : QObject {
        QStringList seen;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Hide || e->type() == QEvent::Show)
                seen << (e->type() == QEvent::Hide ? QStringLiteral("hide") : QStringLiteral("show"));
            return false;
        }
    } watch;
    ours.installEventFilter(&watch);
    for (const auto &[where, over, window_first] :
         {std::tuple{QRect(300, 30, 400, 46), true, false}, std::tuple{QRect(900, 30, 400, 46), false, false},
          std::tuple{QRect(300, 30, 400, 46), false, true}}) {
        SCOPED_TRACE(where.x());
        Desk desk;
        desk.show();
        desk.window_first = window_first;
        desk.window_picture = QImage(1000, 700, QImage::Format_RGB32);
        platform::ScopedLayer scoped(desk);
        ours.setGeometry(where);
        ours.show();
        watch.seen.clear();
        EXPECT_TRUE(capture()) << window_first;
        EXPECT_EQ(watch.seen, over ? QStringList({QStringLiteral("hide"), QStringLiteral("show")}) : QStringList());
        EXPECT_TRUE(ours.isVisible()) << "the window is back";
        EXPECT_EQ(desk.screen_captures, window_first ? 0 : 1);
        ours.hide();
    }
}

TEST(Capture, NoShotWithoutPermissionWindowOrPicture) {
    struct C {
        const char *name;
        std::function<void(Desk &)> set_up;
    };
    const C cases[] = {
        {"permission missing", [](Desk &d) { d.screen_ok = false; }},
        {"no window", [](Desk &d) { d.window_list.clear(); }},
        {"another program's window", [](Desk &d) { d.window_list[0].owner = QStringLiteral("Firefox"); }},
        {"no display shows enough of it",
         [](Desk &d) {
             d.screen_list = {{QRectF(0, 0, 150, 900), QRectF()}};
         }},
        {"a null screen picture", [](Desk &d) { d.screen_picture = QImage(); }},
        {"a layer that cannot find windows", [](Desk &d) { d.offered.windows = false; }},
        {"a layer that cannot capture", [](Desk &d) { d.offered.capture = false; }},
    };
    ScopedProgram serato(core::djsoft::SERATO);
    for (const C &c : cases) {
        Desk desk;
        desk.show();
        c.set_up(desk);
        platform::ScopedLayer scoped(desk);
        LogCapture log;
        EXPECT_FALSE(capture()) << c.name;
        EXPECT_TRUE(log.lines().isEmpty()) << c.name << ": nothing logged";
        EXPECT_EQ(desk.screen_requests, 0) << c.name << ": no system prompt";
    }
}

TEST(Capture, ACaptureWithoutThePermissionCheckGrantsIt) {
    struct Unchecked : platform::Capture {
        QImage window_image(std::uint64_t, const platform::Rect &) override { return {}; }
        QImage screen_image(const platform::Rect &) override { return QImage(800, 500, QImage::Format_RGB32); }
    };
    struct Layer : Desk {
        Unchecked unchecked;
        platform::Capture *capture() override { return &unchecked; }
    };
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    Layer desk;
    desk.show();
    desk.screen_ok = false; // the fake's own check, not asked
    platform::ScopedLayer scoped(desk);
    EXPECT_TRUE(capture());
}

TEST(Capture, TriesTheWindowAloneWhereItHelps) {
    const QImage window_only(400, 250, QImage::Format_RGB32);
    struct C {
        const char *name;
        const core::djsoft::DJApp *program;
        bool always;
        QImage picture;
        int window_grabs, screen_grabs;
        QSize size;
        const char *line; // nullptr: no window-only line
    };
    const C cases[] = {
        {"Serato, screen only", &core::djsoft::SERATO, false, window_only, 0, 1, {1000, 700}, nullptr},
        {"Traktor, screen only", &core::djsoft::TRAKTOR, false, window_only, 0, 1, {1000, 700}, nullptr},
        {"Traktor where the layer always grabs the window",
         &core::djsoft::TRAKTOR,
         true,
         window_only,
         1,
         0,
         {400, 250},
         "window-only capture 400x250"},
        {"VirtualDJ, window picture",
         &core::djsoft::VIRTUALDJ,
         false,
         window_only,
         1,
         0,
         {400, 250},
         "window-only capture 400x250"},
        {"Rekordbox, no window picture",
         &core::djsoft::REKORDBOX,
         false,
         QImage(),
         1,
         1,
         {1000, 700},
         "window-only capture unavailable; using the screen"},
    };
    for (const C &c : cases) {
        ScopedProgram program(*c.program);
        Desk desk;
        desk.show();
        desk.window_first = c.always;
        desk.window_picture = c.picture;
        platform::ScopedLayer scoped(desk);
        LogCapture log;
        const auto shot = capture();
        ASSERT_TRUE(shot) << c.name;
        EXPECT_EQ(shot->image.size(), c.size) << c.name;
        EXPECT_EQ(desk.window_captures, c.window_grabs) << c.name;
        EXPECT_EQ(desk.screen_captures, c.screen_grabs) << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("window-only capture")), c.line != nullptr) << c.name;
        if (c.line) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << c.name;
        }
    }
}

TEST(Capture, ANamedProgramIsCapturedWhicheverIsInUse) {
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    Desk desk;
    desk.window_list = {{QStringLiteral("rekordbox"), 0, 0, 0, 1000, 700, 9}};
    desk.window_picture = QImage(400, 250, QImage::Format_RGB32);
    platform::ScopedLayer scoped(desk);
    EXPECT_FALSE(capture()) << "Traktor, in use, shows no window";
    // Rekordbox's own way: the window alone.
    const auto shot = capture(core::djsoft::REKORDBOX);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->image.size(), QSize(400, 250));
    EXPECT_EQ(desk.window_captures, 1);
    EXPECT_EQ(&core::djsoft::current(), &core::djsoft::TRAKTOR);
}

TEST(Capture, ScalesOfTheShot) {
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    Desk desk;
    desk.show({0, 0, 1700, 900});
    desk.screen_list = {{QRectF(100, 0, 1512, 900), QRectF(100, 0, 1512, 900)}};
    desk.screen_picture = QImage(3024, 1800, QImage::Format_RGB32);
    desk.ui_zoom = 1.25;
    platform::ScopedLayer scoped(desk);
    const auto shot = capture();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->rect, (Rect{0, 0, 1700, 900}));
    EXPECT_EQ(shot->image.size(), QSize(3400, 1800));
    EXPECT_DOUBLE_EQ(*shot->px_per_coord, 2.0);
    EXPECT_DOUBLE_EQ(*shot->ui_scale, 2.5);
}

TEST(Capture, AFailingLayerGivesNoShotAndIsLogged) {
    ScopedProgram traktor(core::djsoft::TRAKTOR);
    Desk desk;
    desk.show();
    desk.fail_capture = true;
    desk.tool = QStringLiteral("/nonexistent/screenshot-tool");
    platform::ScopedLayer scoped(desk);
    LogCapture log;
    EXPECT_FALSE(capture());
    EXPECT_TRUE(log.contains(QStringLiteral("traktor capture:")));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot start /nonexistent/screenshot-tool")));
}

} // namespace
