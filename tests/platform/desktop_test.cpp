// The layer's own logic over an in-memory desktop: key and mouse sequences, the paste, the
// wait for the modifiers, permissions, the program in front, the DJ program's window and the
// captures, the keyboard layout switch.
#include "core/djsoft.h"
#include "fakelayer.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace velmora;
using namespace velmora::platform;
using Event = FakeLayer::Event;

namespace {

class Desktop : public ::testing::Test {
protected:
    FakeLayer fake;
    ScopedLayer scoped{fake};

    static Event key(std::uint32_t sym, bool down) { return {QStringLiteral("key"), 0, 0, sym, down}; }
    static Event pause(int ms) { return {QStringLiteral("pause"), double(ms)}; }
    static Event mouse(const char *kind, double x, double y) { return {QString::fromLatin1(kind), x, y}; }

    // Keeps the djsoft row in use for one test.
    struct CurrentDj {
        explicit CurrentDj(const core::djsoft::DJApp &app) { core::djsoft::set_current(app); }
        ~CurrentDj() { core::djsoft::set_current(core::djsoft::TRAKTOR); }
    };
};

} // namespace

TEST_F(Desktop, PressKeysPostsModifiersAsKeysWithTheirPauses) {
    struct Case {
        const char *combo;
        std::vector<Event> want;
    } cases[] = {
        {"option+enter",
         {key(XK_Alt_L, true), pause(20), key(XK_Return, true), pause(30), key(XK_Return, false), pause(20),
          key(XK_Alt_L, false), pause(20)}},
        {"Cmd+F",
         {key(XK_Super_L, true), pause(20), key(XK_f, true), pause(30), key(XK_f, false), pause(20),
          key(XK_Super_L, false), pause(20)}},
        {"cmd+command+f",
         {key(XK_Super_L, true), pause(20), key(XK_Super_L, true), pause(20), key(XK_f, true), pause(30),
          key(XK_f, false), pause(20), key(XK_Super_L, false), pause(20), key(XK_Super_L, false), pause(20)}},
        {"backspace", {key(XK_BackSpace, true), pause(30), key(XK_BackSpace, false), pause(20)}},
    };
    for (const Case &c : cases) {
        fake.clear_events();
        press_keys(QString::fromUtf8(c.combo));
        EXPECT_EQ(fake.events, c.want) << c.combo;
    }
}

TEST_F(Desktop, PressKeysFailsBeforeAnyKeyGoesDown) {
    for (const char *bad : {"cmd", "cmd+", "cmd + f", "ctrl+f5", "hyper+a", "ctrl+shift+"}) {
        fake.clear_events();
        EXPECT_THROW(press_keys(QString::fromUtf8(bad)), std::invalid_argument) << bad;
        EXPECT_TRUE(fake.events.empty()) << bad;
    }
}

TEST_F(Desktop, PasteGivesBackEverythingTheClipboardHeld) {
    // Text and a picture copied by the DJ: both come back after the paste.
    auto held = std::make_unique<QMimeData>();
    held->setText(QStringLiteral("my notes"));
    held->setData(QStringLiteral("image/png"), QByteArray("\x89PNG-bytes", 10));
    held->setData(QStringLiteral("text/uri-list"), QByteArray("file:///music/a.mp3\r\n"));
    fake.clipboard = std::move(held);

    EXPECT_TRUE(paste_text(QStringLiteral("artist title")));
    const std::vector<Event> want{
        pause(30), key(XK_Control_L, true),  pause(20), key(XK_v, true), pause(30), key(XK_v, false),
        pause(20), key(XK_Control_L, false), pause(20), pause(250)};
    EXPECT_EQ(fake.events, want);
    ASSERT_TRUE(fake.clipboard);
    EXPECT_EQ(fake.clipboard->text(), QStringLiteral("my notes"));
    EXPECT_EQ(fake.clipboard->data(QStringLiteral("image/png")), QByteArray("\x89PNG-bytes", 10));
    EXPECT_EQ(fake.clipboard->data(QStringLiteral("text/uri-list")), QByteArray("file:///music/a.mp3\r\n"));
}

TEST_F(Desktop, PasteLeavesAnEmptyClipboardEmptyAndTypesNothingWhenItCannotWrite) {
    EXPECT_TRUE(paste_text(QStringLiteral("x")));
    EXPECT_FALSE(fake.clipboard);

    fake.clear_events();
    fake.clipboard_writable = false;
    EXPECT_FALSE(paste_text(QStringLiteral("x")));
    EXPECT_TRUE(fake.events_of(QStringLiteral("key")).empty());
}

TEST_F(Desktop, ClipboardTextOnlyWhenThereIsText) {
    EXPECT_EQ(get_clipboard_text(), std::nullopt);
    fake.clipboard = std::make_unique<QMimeData>();
    fake.clipboard->setData(QStringLiteral("image/png"), "png");
    EXPECT_EQ(get_clipboard_text(), std::nullopt);
    EXPECT_TRUE(set_clipboard_text(QStringLiteral("שלום")));
    EXPECT_EQ(get_clipboard_text(), QStringLiteral("שלום"));
}

TEST_F(Desktop, WaitModifiersUpPollsEveryTwentyMillisecondsUntilTheDeadline) {
    struct Case {
        const char *what;
        bool held;
        int up_after;
        double timeout;
        bool want;
        std::size_t pauses;
    } cases[] = {
        {"nothing held: at once", false, -1, 1.5, true, 0},
        {"released after three looks", true, 3, 1.5, true, 3},
        {"held throughout", true, -1, 1.5, false, 75},
        {"timeout 0 does not look", false, -1, 0, false, 0},
    };
    for (const Case &c : cases) {
        fake.clear_events();
        fake.modifiers_down = c.held;
        fake.modifiers_down_polls = c.up_after;
        EXPECT_EQ(wait_modifiers_up(c.timeout), c.want) << c.what;
        EXPECT_EQ(fake.events_of(QStringLiteral("pause")).size(), c.pauses) << c.what;
    }
}

TEST_F(Desktop, MoveIsADragOnlyWhileTheLayerHoldsTheButton) {
    fake.pointer_at = QPointF(640.7, 300.2);
    move_mouse(10, 20);
    left_down();
    move_mouse(30.5, 40.25);
    left_up();
    move_mouse(50, 60);
    left_up(); // a second release is posted all the same
    const std::vector<Event> want{mouse("move", 10, 20), mouse("down", 641, 300), mouse("drag", 30.5, 40.25),
                                  mouse("up", 641, 300), mouse("move", 50, 60),   mouse("up", 641, 300)};
    EXPECT_EQ(fake.events, want);
    EXPECT_FALSE(fake.pressed());
}

TEST_F(Desktop, ClickMovesPlainlyAndLeavesTheButtonFree) {
    left_down();
    fake.clear_events();
    click(200, 300);
    const std::vector<Event> want{mouse("move", 200, 300), pause(30), mouse("down", 200, 300), pause(30),
                                  mouse("up", 200, 300)};
    EXPECT_EQ(fake.events, want);
    EXPECT_FALSE(fake.pressed());
}

TEST_F(Desktop, CursorPositionRoundsHalvesToEven) {
    const std::pair<QPointF, QPoint> cases[] = {
        {{100.5, 200.5}, {100, 200}}, {{101.5, -0.5}, {102, 0}}, {{-300.4, 10}, {-300, 10}}};
    for (auto [at, want] : cases) {
        fake.pointer_at = at;
        EXPECT_EQ(cursor_pos(), want);
    }
}

TEST_F(Desktop, ScreenPermissionIsAskedAtMostOncePerRun) {
    fake.screen_ok = false;
    EXPECT_FALSE(can_read_screen());
    EXPECT_EQ(fake.screen_requests, 0);
    EXPECT_FALSE(can_read_screen(true));
    EXPECT_FALSE(can_read_screen(true));
    EXPECT_EQ(fake.screen_requests, 1);
    EXPECT_TRUE(fake.asked_screen());
    fake.screen_ok = true; // granted later in the run
    EXPECT_TRUE(can_read_screen(true));
}

TEST_F(Desktop, GrantedPermissionsNeverAsk) {
    EXPECT_TRUE(can_read_screen(true));
    EXPECT_FALSE(fake.asked_screen());
    EXPECT_TRUE(has_permissions());
    fake.input_ok = false;
    EXPECT_FALSE(has_permissions(false));
}

TEST_F(Desktop, AFailedPermissionCheckCountsAsMissing) {
    fake.fail_permissions = true;
    EXPECT_FALSE(has_permissions(true));
    EXPECT_FALSE(can_read_screen(true));
    EXPECT_FALSE(fake.asked_screen());
}

TEST_F(Desktop, FrontNameFromTheProcessThenTheWindowAndCachedPerProcess) {
    fake.front_app = AppHandle{42, 7};
    fake.proc_names[42] = QStringLiteral("Traktor Pro 4");
    fake.window_names[7] = QStringLiteral("NI Window");
    EXPECT_EQ(front_app_name(), QStringLiteral("Traktor Pro 4"));
    EXPECT_TRUE(dj_in_front());
    EXPECT_TRUE(traktor_in_front());
    // Stored names are not asked again (a reused id keeps its old name).
    fake.proc_names[42] = QStringLiteral("other");
    EXPECT_EQ(front_app_name(), QStringLiteral("Traktor Pro 4"));

    // No process name: the window's; no name at all: empty and nothing stored.
    fake.front_app = AppHandle{43, 7};
    EXPECT_EQ(front_app_name(), QStringLiteral("NI Window"));
    fake.front_app = AppHandle{44, 8};
    EXPECT_EQ(front_app_name(), QString());
    EXPECT_FALSE(traktor_in_front());
    EXPECT_EQ(fake.cached_names(), 2);

    // No process known for the front window: its own name, nothing stored.
    fake.front_app = AppHandle{0, 7};
    EXPECT_EQ(front_app_name(), QStringLiteral("NI Window"));
    EXPECT_EQ(fake.cached_names(), 2);
}

TEST_F(Desktop, DjInFrontFollowsTheProgramInUse) {
    CurrentDj serato(core::djsoft::SERATO);
    fake.front_app = AppHandle{50, 0};
    fake.proc_names[50] = QStringLiteral("SERATO DJ Pro");
    EXPECT_TRUE(dj_in_front());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    EXPECT_FALSE(dj_in_front());
}

TEST_F(Desktop, AFrontThatCannotBeReadIsNobody) {
    fake.fail_front = true;
    EXPECT_FALSE(own_app_in_front());
    EXPECT_EQ(front_app_name(), QString());
    EXPECT_EQ(foreground_window(), std::nullopt);
    fake.fail_front = false;
    fake.front_app = AppHandle{::getpid(), 1};
    EXPECT_TRUE(own_app_in_front());
}

TEST_F(Desktop, SetForegroundNeverActivatesThisProcess) {
    const std::int64_t self = ::getpid();
    fake.apps = {{self, QStringLiteral("traktor-helper"), 5},
                 {60, QStringLiteral("Traktor"), 6},
                 {61, QStringLiteral("traktor"), 7}};
    set_foreground(std::optional<AppHandle>{});
    set_foreground(std::optional<AppHandle>{AppHandle{self, 1}});
    // The DJ program: the first listed match, which here is ours, so nothing happens.
    set_foreground(std::optional<Rect>{Rect{0, 0, 800, 600}});
    EXPECT_TRUE(fake.events.empty());

    fake.apps.erase(fake.apps.begin());
    set_foreground(std::optional<Rect>{Rect{0, 0, 800, 600}});
    set_foreground(std::optional<Rect>{}); // none does nothing
    set_foreground(std::optional<AppHandle>{AppHandle{99, 9}});
    const std::vector<Event> want{{QStringLiteral("activate"), 60, 6}, {QStringLiteral("activate"), 99, 9}};
    EXPECT_EQ(fake.events, want);

    fake.apps.clear();
    fake.clear_events();
    set_foreground(std::optional<Rect>{Rect{0, 0, 800, 600}});
    EXPECT_TRUE(fake.events.empty());
}

TEST_F(Desktop, IsOwnAndProcessRunning) {
    EXPECT_TRUE(is_own(std::nullopt));
    EXPECT_TRUE(is_own(AppHandle{::getpid(), 0}));
    EXPECT_FALSE(is_own(AppHandle{1, 0}));

    fake.apps = {{70, QStringLiteral("Traktor Pro 4"), 0}, {71, QString(), 0}};
    EXPECT_TRUE(process_running());
    EXPECT_TRUE(process_running(QStringLiteral("Traktor")));
    EXPECT_TRUE(process_running(QString()));
    EXPECT_FALSE(process_running(QStringLiteral("rekordbox")));
}

// How the DJ program's window stands at a key: on screen, minimised (also when no window list
// shows it any more), taken off the screen, stopped, or gone; and what a press at a point reaches.
TEST_F(Desktop, DjWindowStateAndWhatIsInFront) {
    const rules::WindowRecord traktor{QStringLiteral("Traktor"), 0, 100, 50, 1200, 800, 77};
    fake.apps = {{70, QStringLiteral("Traktor"), 77}};
    struct Case {
        const char *name;
        bool listed;       // the window list shows it
        WindowFacts facts; // none given: the window is gone
        bool known = true;
        bool stopped = false;
        DjWindow want;
    } cases[] = {
        {"shown", true, {true, false, 70}, true, false, DjWindow::Shown},
        {"shown_by_a_stopped_process", true, {true, false, 70}, true, true, DjWindow::NotAnswering},
        {"minimised_and_unmapped", false, {false, true, 70}, true, false, DjWindow::Minimised},
        {"minimised_stopped", false, {false, true, 70}, true, true, DjWindow::Minimised},
        {"taken_off_the_screen", false, {false, false, 70}, true, false, DjWindow::Hidden},
        {"gone", false, {}, false, false, DjWindow::Closed},
    };
    // Seen once on screen first: the state of the one seen last counts when it no longer shows.
    fake.window_list = {traktor};
    ASSERT_TRUE(traktor_window());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.window_list = c.listed ? std::vector<rules::WindowRecord>{traktor} : std::vector<rules::WindowRecord>{};
        fake.facts.clear();
        fake.facts[999] = {}; // another window, so that a window left out is gone
        if (c.known)
            fake.facts[77] = c.facts;
        fake.stopped.clear();
        if (c.stopped)
            fake.stopped.insert(70);
        EXPECT_EQ(dj_window_state(), c.want);
        if (c.listed) { // the drag's watch of the window found
            EXPECT_EQ(dj_window_state_now(), c.want);
        }
    }

    fake.window_list = {traktor};
    fake.facts = {{77, {true, false, 70}}, {5, {true, false, ::getpid()}}, {6, {true, false, 4000}}};
    ASSERT_TRUE(traktor_window());
    fake.front_at = [](double x, double) -> std::optional<std::uint64_t> {
        return x < 10 ? 0 : x < 20 ? 77 : x < 30 ? 5 : 6;
    };
    EXPECT_EQ(in_front_at(5, 5), InFront::Desktop);
    EXPECT_EQ(in_front_at(15, 5), InFront::Dj);
    EXPECT_EQ(in_front_at(25, 5), InFront::Own);
    EXPECT_EQ(in_front_at(35, 5), InFront::Other);
    // A system that cannot tell: the DJ program's, as before.
    fake.front_at = nullptr;
    EXPECT_EQ(in_front_at(35, 5), InFront::Dj);
}

TEST_F(Desktop, DjWindowIsRememberedForTheWindowCapture) {
    fake.window_list = {{QStringLiteral("Traktor"), 0, 100, 50, 1200, 800, 77}};
    fake.window_picture = QImage(10, 10, QImage::Format_RGB32);
    const Rect r{100, 50, 1300, 850};
    ASSERT_EQ(traktor_window(), r);
    EXPECT_EQ(fake.dj_window_number(), 77u);
    EXPECT_TRUE(grab_window(r, r).has_value());

    // Nothing found: the number is cleared and the window capture answers none without asking.
    fake.window_list.clear();
    EXPECT_EQ(traktor_window(), std::nullopt);
    EXPECT_EQ(fake.dj_window_number(), 0u);
    EXPECT_EQ(grab_window(r, r), std::nullopt);

    // The next look follows the program in use.
    CurrentDj rb(core::djsoft::REKORDBOX);
    fake.window_list = {{QStringLiteral("Traktor"), 0, 0, 0, 1200, 800, 1},
                        {QStringLiteral("rekordbox"), 0, 0, 0, 800, 600, 2}};
    EXPECT_EQ(traktor_window(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(fake.dj_window_number(), 2u);

    // A program named by the caller is looked for and activated whichever is in use.
    EXPECT_EQ(traktor_window(core::djsoft::TRAKTOR), (Rect{0, 0, 1200, 800}));
    EXPECT_EQ(fake.dj_window_number(), 1u);
    EXPECT_EQ(&core::djsoft::current(), &core::djsoft::REKORDBOX);
    fake.apps = {{60, QStringLiteral("rekordbox"), 6}, {61, QStringLiteral("Traktor"), 7}};
    fake.clear_events();
    set_foreground(std::optional<Rect>{Rect{0, 0, 1200, 800}}, core::djsoft::TRAKTOR);
    EXPECT_EQ(fake.events, (std::vector<Event>{{QStringLiteral("activate"), 61, 7}}));
}

TEST_F(Desktop, NeutralPartsOfTheLayer) {
    EXPECT_TRUE(locked_by(QStringLiteral("/no/such/file")).isEmpty());
    EXPECT_EQ(keep_off_dock(5, 5), QPointF(5, 5)); // no screens
}

namespace {

// Writes a fake screenshot program into dir: it runs `body` with the arguments it got.
QString write_tool(const QString &dir, const QByteArray &body) {
    const QString path = dir + QStringLiteral("/capture-tool");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST_F(Desktop, ScreenCaptureFallsBackToAFreshFileOfItsOwn) {
    QTemporaryDir dir;
    const Rect r{0, 50, 1100, 850};

    // The server gives a picture: no tool.
    fake.screen_picture = QImage(4, 4, QImage::Format_RGB32);
    fake.tool = QStringLiteral("/nonexistent/tool");
    EXPECT_EQ(grab_screen(r).size(), QSize(4, 4));

    // No picture from the server: the tool writes the file named by its last argument, which is
    // a new file of ours each time and gone afterwards.
    fake.screen_picture = QImage();
    const QString args_file = dir.filePath(QStringLiteral("args"));
    const QString png = dir.filePath(QStringLiteral("red.png"));
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(png));
    fake.tool = write_tool(dir.path(), "for a; do last=\"$a\"; done; echo \"$@\" >> '" + args_file.toUtf8() +
                                           "'; cp '" + png.toUtf8() + "' \"${last#png:}\"");
    QImage got = grab_screen(r);
    ASSERT_EQ(got.size(), QSize(3, 2));
    EXPECT_EQ(got.pixelColor(1, 1), QColor(Qt::red));
    grab_screen(r);
    QFile args(args_file);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QList<QByteArray> runs = args.readAll().trimmed().split('\n');
    ASSERT_EQ(runs.size(), 2);
    const QByteArray first = runs[0].split(' ').last(), second = runs[1].split(' ').last();
    EXPECT_NE(first, second);
    EXPECT_TRUE(runs[0].startsWith("-silent -window root -crop 1100x800+0+50 +repage png:"));
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(first.mid(4))));

    // A tool that fails or writes nothing gives no picture, never an older file.
    fake.tool = write_tool(dir.path(), "cp '" + png.toUtf8() + "' /dev/null; exit 1");
    EXPECT_TRUE(grab_screen(r).isNull());
    fake.tool = write_tool(dir.path(), "exit 0");
    EXPECT_TRUE(grab_screen(r).isNull());
    // A tool that cannot be started fails the capture.
    fake.tool = dir.filePath(QStringLiteral("missing"));
    EXPECT_THROW(grab_screen(r), PlatformError);
}

TEST_F(Desktop, KeyboardSwitchesToLatinAndBackFromAnyThread) {
    // Latin already active: nothing changes.
    fake.group = 0;
    fake.latin = 0;
    EXPECT_EQ(keyboard_english(), std::nullopt);
    // No group can be read: nothing.
    fake.group.reset();
    EXPECT_EQ(keyboard_english(), std::nullopt);
    EXPECT_TRUE(fake.events.empty());

    // Hebrew active: switch and hand back the old group.
    fake.group = 1;
    const auto old = keyboard_english();
    ASSERT_EQ(old, InputSource{1});
    EXPECT_EQ(fake.group, 0);

    // Restored from a worker thread: it returns at once, the switch happens on the GUI thread.
    QThread *worker = QThread::create([old] { keyboard_restore(old); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(fake.group, 0);
    QTest::qWait(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.group, 1);

    keyboard_restore(std::nullopt); // nothing to do
    EXPECT_EQ(fake.group, 1);

    // A refused switch gives none.
    fake.group_switch_ok = false;
    EXPECT_EQ(keyboard_english(), std::nullopt);
}

TEST_F(Desktop, TraktorVersionOfTheRunningProcesses) {
    EXPECT_EQ(traktor_version(), std::nullopt);
    fake.apps = {{80, QStringLiteral("Traktor Pro 4"), 0}};
    fake.versions[80] = QStringLiteral("4.2.0 34");
    EXPECT_EQ(traktor_version(), (Version{4, 2, 0}));
}
