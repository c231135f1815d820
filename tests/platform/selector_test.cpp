// The operating-system functions above the layer: the selector, what each missing role leaves
// (capabilities and neutral answers), what they know of the DJ programs (their windows, their
// processes, Traktor's version, the keys and words of each system), the single-instance lock
// and the files.
#include "core/djsoft.h"
#include "core/osflags.h"
#include "fakelayer.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::platform;

namespace {

// Keeps the DJ program in use for one scope.
class CurrentDj {
public:
    // The old program is remembered before the new one is set; the other way round the destructor
    // would restore the wrong one.
    explicit CurrentDj(const core::djsoft::DJApp &app) : m_old(core::djsoft::current()) {
        core::djsoft::set_current(app);
    }
    ~CurrentDj() { core::djsoft::set_current(m_old); }

private:
    // A reference, not a copy: the earlier program must outlive this object. Nested scopes unwind
    // in reverse order, each restoring what it found.
    const core::djsoft::DJApp &m_old;
};

// A desktop where everything is there: Traktor in front with its window, a clipboard with
// text, a Hebrew keyboard with a Latin layout, a Traktor process that tells its version.
void furnish(FakeLayer &fake) {
    // Process 60 owns window 6 and process 61 has window 0, which stands for a process known
    // without a window. The checks need both: the window side looks for 60 and 6, the version is
    // read from 61.
    fake.apps = {{60, QStringLiteral("Traktor"), 6}, {61, QStringLiteral("Traktor"), 0}};
    fake.front_app = AppHandle{60, 6};
    fake.proc_names[60] = QStringLiteral("Traktor");
    fake.window_names[6] = QStringLiteral("NINormalWindow");
    fake.versions[61] = QStringLiteral("3.11.1 12");
    // Number 6 ties this record to the application in front, and its size gives the rectangle (0,
    // 0, 1000, 700) that the role checks expect.
    fake.window_list = {{QStringLiteral("Traktor"), 0, 0, 0, 1000, 700, 6}};
    fake.screen_list = {{QRectF(0, 0, 1920, 1080), QRectF(0, 30, 1920, 1050)}};
    fake.window_picture = fake.screen_picture = QImage(4, 4, QImage::Format_RGB32);
    fake.clipboard = std::make_unique<QMimeData>();
    fake.clipboard->setText(QStringLiteral("kept"));
    // The active layout is 1 and the Latin one 0, so a switch to English would show as a change of
    // group.
    fake.group = 1;
    fake.latin = 0;
}

} // namespace

TEST(Selector, ScopedLayerPutsTheOldOneBack) {
    // Addresses are compared from here on, because layer() returns a reference and the question is
    // which object is in use, not what it holds.
    Layer &before = layer();
    {
        FakeLayer fake;
        ScopedLayer scoped(fake);
        EXPECT_EQ(&layer(), &fake);
        {
            Layer bare;
            ScopedLayer inner(bare);
            EXPECT_EQ(&layer(), &bare);
        }
        // The inner scope must restore the layer it found, the fake, and not go straight back to
        // the first one.
        EXPECT_EQ(&layer(), &fake);
    }
    EXPECT_EQ(&layer(), &before);
}

TEST(Capabilities, EachMissingRoleLeavesTheOthersAndGivesNeutralAnswers) {
    // One role is dropped, then check looks at its neutral answers and at some functions that must
    // still work without it.
    struct Case {
        const char *role;
        std::function<void(FakeLayer::Offered &)> drop;
        std::function<void(FakeLayer &)> check;
    };
    // The same rectangle as the window in furnish, so a capture that fails does so for want of a
    // role and not because of a wrong place.
    const Rect window{0, 0, 1000, 700};
    const Case cases[] = {
        {"windows and focus", [](FakeLayer::Offered &o) { o.windows = false; },
         [&](FakeLayer &fake) {
             EXPECT_FALSE(can_find_windows());
             EXPECT_TRUE(can_read_screen() && can_type_keys());
             EXPECT_EQ(traktor_window(), std::nullopt);
             EXPECT_EQ(grab_window(window, window), std::nullopt) << "no window was found to capture";
             // The placeholder for an unknown name, even though the process names are still
             // readable.
             EXPECT_EQ(front_app_name(), QStringLiteral("?"));
             EXPECT_FALSE(traktor_in_front());
             EXPECT_FALSE(own_app_in_front());
             EXPECT_EQ(foreground_window(), std::nullopt);
             EXPECT_EQ(visible_rect(window), std::nullopt);
             // With no screens to ask, the point comes back as it was given.
             EXPECT_EQ(keep_off_dock(5, 5), QPointF(5, 5));
             set_foreground(std::optional<Rect>(window));
             EXPECT_TRUE(fake.events_of(QStringLiteral("activate")).empty());
             EXPECT_TRUE(process_running()) << "the process list still tells";
         }},
        {"input", [](FakeLayer::Offered &o) { o.input = false; },
         [](FakeLayer &fake) {
             EXPECT_FALSE(can_type_keys());
             EXPECT_TRUE(can_find_windows());
             EXPECT_TRUE(has_permissions()) << "nothing to grant";
             EXPECT_THROW(press_keys(QStringLiteral("ctrl+f")), PlatformError);
             // A paste that cannot type has to fail without losing the user's clipboard, which is
             // why the old text is checked next. press_keys throws in the same situation, while
             // paste_text reports false.
             EXPECT_FALSE(paste_text(QStringLiteral("x")));
             EXPECT_EQ(fake.clipboard->text(), QStringLiteral("kept"));
             click(10, 10);
             left_down();
             EXPECT_FALSE(fake.pressed());
             // With no modifier state to read the answer is that the keys are up, so a caller goes
             // on.
             EXPECT_TRUE(wait_modifiers_up(1.5));
             EXPECT_EQ(keyboard_english(), std::nullopt);
             // Still the Hebrew group: without input the layout is left alone.
             EXPECT_EQ(fake.group, 1);
         }},
        {"capture", [](FakeLayer::Offered &o) { o.capture = false; },
         [&](FakeLayer &fake) {
             // True asks for the permission as well; the count on the next line shows that the
             // system is not asked when the role is missing.
             EXPECT_FALSE(can_read_screen(true));
             EXPECT_EQ(fake.screen_requests, 0);
             // Finding the window does not depend on capture, so the rectangle is still exact.
             EXPECT_EQ(traktor_window(), window);
             EXPECT_EQ(grab_window(window, window), std::nullopt);
             EXPECT_TRUE(grab_screen(window).isNull());
             EXPECT_FALSE(GRAB_WINDOW_ALWAYS());
             // Without a picture to measure, the fallback passed in is returned.
             EXPECT_EQ(ui_scale(window, 2.0), 2.0);
         }},
        {"clipboard and files", [](FakeLayer::Offered &o) { o.clipboard_files = false; },
         [](FakeLayer &fake) {
             EXPECT_EQ(get_clipboard_text(), std::nullopt);
             EXPECT_FALSE(set_clipboard_text(QStringLiteral("x")));
             EXPECT_FALSE(paste_text(QStringLiteral("x")));
             EXPECT_TRUE(fake.events_of(QStringLiteral("key")).empty()) << "nothing typed";
             EXPECT_FALSE(trash(QStringLiteral("/no/such/file")));
             EXPECT_THROW(reveal(QStringLiteral("/tmp")), PlatformError);
             EXPECT_TRUE(locked_by(QStringLiteral("/tmp")).isEmpty());
         }},
        {"shortcuts", [](FakeLayer::Offered &o) { o.shortcuts = false; },
         [](FakeLayer &fake) {
             Hotkey hk(nullptr, {});
             EXPECT_FALSE(hk.register_());
             EXPECT_TRUE(fake.grabbed.empty());
         }},
        {"process facts", [](FakeLayer::Offered &o) { o.processes = false; },
         [](FakeLayer &) {
             EXPECT_EQ(traktor_version(), std::nullopt);
             // Process 60's name is out of reach now, so the name of its window 6 is the next
             // source.
             EXPECT_EQ(front_app_name(), QStringLiteral("NINormalWindow")) << "the window names its program";
             EXPECT_TRUE(process_running()) << "the window list still tells";
         }},
        {"every role (a system without a layer)",
         [](FakeLayer::Offered &o) { o = {false, false, false, false, false, false}; },
         [&](FakeLayer &) {
             EXPECT_FALSE(can_find_windows() || can_read_screen() || can_type_keys());
             EXPECT_TRUE(has_permissions());
             EXPECT_FALSE(process_running());
             EXPECT_FALSE(dj_in_front());
             EXPECT_EQ(traktor_window(), std::nullopt);
             EXPECT_EQ(traktor_version(), std::nullopt);
             EXPECT_TRUE(grab_screen(window).isNull());
             EXPECT_FALSE(trash(QStringLiteral("/no/such/file")));
             // These two calls have no result to check; they must simply return without a layer to
             // carry them out.
             move_mouse(1, 2);
             left_up();
         }},
    };
    // Set once for the whole table, since each desktop made by furnish has Traktor in front.
    CurrentDj traktor(core::djsoft::TRAKTOR);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role);
        // A new fake for each role, so that dropped roles do not add up from case to case.
        FakeLayer fake;
        furnish(fake);
        // Everything is there before the role goes.
        {
            ScopedLayer scoped(fake);
            EXPECT_TRUE(can_find_windows() && can_read_screen() && can_type_keys());
            // Proves that the version is readable before the role goes; otherwise a none in the
            // check could come from a badly furnished desktop.
            EXPECT_EQ(traktor_version(), (Version{3, 11, 1}));
        }
        // The first scope has ended by now, so the change is made while the fake is not in use,
        // and the second scope starts with the role missing.
        c.drop(fake.offered);
        // Drops what the checks above may have recorded, so that "no events" below speaks of the
        // role's own check.
        fake.clear_events();
        ScopedLayer scoped(fake);
        c.check(fake);
    }
}

TEST(DjProgram, TheWindowIsTheBiggestNormalWindowOfTheProgramInUse) {
    FakeLayer fake;
    ScopedLayer scoped(fake);
    // Front to back, as the system lists them; owners as each program names itself.
    fake.window_list = {
        {QStringLiteral("Traktor"), 1, 0, 0, 1600, 1000, 1}, // a panel of Traktor's
        {QStringLiteral("Traktor"), 0, 10, 20, 1200, 800, 2},
        {QStringLiteral("rekordbox"), 0, 0, 0, 400, 250, 3}, // too small for a DJ program's
        {QStringLiteral("rekordbox"), 0, 50, 60, 1280, 720, 4},
        {QStringLiteral("Serato DJ Pro"), 0, 0, 0, 1440, 900, 5},
        {QStringLiteral("Serato DJ Pro"), 0, 100, 100, 1440, 900, 6}, // as big: the first wins
        {QStringLiteral("VirtualDJ"), 0, -1920, 0, 1920, 1080, 7},    // on a screen to the left
        {QStringLiteral("Firefox"), 0, 0, 0, 1920, 1080, 8},
    };
    fake.window_picture = QImage(2, 2, QImage::Format_RGB32);
    // The expected rectangles are edges worked out from position and size: Traktor's is 10 + 1200
    // = 1210 and 20 + 800 = 820, and VirtualDJ's right edge is -1920 + 1920 = 0.
    const struct {
        const core::djsoft::DJApp *program;
        Rect want;
        std::uint64_t number;
    } cases[] = {
        {&core::djsoft::TRAKTOR, {10, 20, 1210, 820}, 2},
        {&core::djsoft::REKORDBOX, {50, 60, 1330, 780}, 4},
        {&core::djsoft::SERATO, {0, 0, 1440, 900}, 5},
        {&core::djsoft::VIRTUALDJ, {-1920, 0, 0, 1080}, 7},
    };
    for (const auto &c : cases) {
        CurrentDj program(*c.program);
        EXPECT_EQ(traktor_window(), c.want) << c.program->name.data();
        // The number tells windows apart where the size cannot: Serato's two are both 1440 x 900,
        // and 5 is the one listed first.
        EXPECT_EQ(fake.dj_window_number(), c.number) << "the window-only capture takes this one";
        EXPECT_TRUE(grab_window(c.want, c.want).has_value());
    }
}

TEST(DjProgram, ForegroundGoesToTheProgramInUseByWindowOrProcess) {
    // The test's own process id, for the case in which the program found is the one asking.
    const std::int64_t self = ::getpid();
    // An entry with window 0 is a process without a window. Entries with a window are preferred
    // wherever they stand in the list: 74 with window 8 beats 73, which comes first but has none.
    // If the chosen entry is this process, the search ends there and does not go on to 75.
    const struct {
        const char *what;
        const core::djsoft::DJApp *program;
        std::vector<RunningApp> apps;
        std::optional<AppHandle> activated;
    } cases[] = {
        {"Traktor's window",
         &core::djsoft::TRAKTOR,
         {{70, QStringLiteral("Firefox"), 9}, {71, QStringLiteral("Traktor"), 7}, {72, QStringLiteral("rekordbox"), 0}},
         AppHandle{71, 7}},
        {"Rekordbox known only as a process",
         &core::djsoft::REKORDBOX,
         {{71, QStringLiteral("Traktor"), 7}, {72, QStringLiteral("rekordbox"), 0}},
         AppHandle{72, 0}},
        {"windows come before processes",
         &core::djsoft::SERATO,
         {{73, QStringLiteral("Serato DJ Pro"), 0}, {74, QStringLiteral("serato dj lite"), 8}},
         AppHandle{74, 8}},
        {"the first match is this program: nothing",
         &core::djsoft::VIRTUALDJ,
         {{self, QStringLiteral("VirtualDJ helper"), 3}, {75, QStringLiteral("VirtualDJ"), 4}},
         std::nullopt},
        {"not running", &core::djsoft::VIRTUALDJ, {{71, QStringLiteral("Traktor"), 7}}, std::nullopt},
    };
    for (const auto &c : cases) {
        FakeLayer fake;
        ScopedLayer scoped(fake);
        CurrentDj program(*c.program);
        fake.apps = c.apps;
        // Only the application list is filled in here, so the choice rests on names, windows and
        // process ids, not on the rectangle.
        set_foreground(std::optional<Rect>(Rect{0, 0, 800, 600}));
        const auto activated = fake.events_of(QStringLiteral("activate"));
        if (!c.activated) {
            EXPECT_TRUE(activated.empty()) << c.what;
            continue;
        }
        // Checked before the first event is read, as an empty list has no element 0.
        ASSERT_EQ(activated.size(), 1u) << c.what;
        // The fake records an activation with the process id in x and the window number in y, both
        // as doubles.
        EXPECT_EQ(activated[0].x, double(c.activated->pid)) << c.what;
        EXPECT_EQ(activated[0].y, double(c.activated->window)) << c.what;
    }
}

TEST(DjProgram, TraktorVersionComesFromTraktorProcessesReadOncePerProcess) {
    FakeLayer fake;
    ScopedLayer scoped(fake);
    CurrentDj rekordbox(core::djsoft::REKORDBOX); // the version is Traktor's whatever program is in use
    fake.apps = {{80, QStringLiteral("Traktor Pro 4"), 0},
                 {81, QStringLiteral("rekordbox"), 0},
                 {82, QStringLiteral("Traktor"), 5}};
    // Each of the three has a version, so a wrong choice would show: 6.8.1 if the program in use
    // counted, and a disagreement with 9.9.9 if entries with a window did.
    fake.versions = {{80, QStringLiteral("4.2.0 34")}, {81, QStringLiteral("6.8.1")}, {82, QStringLiteral("9.9.9")}};
    EXPECT_EQ(traktor_version(), (Version{4, 2, 0})) << "only processes named Traktor, not windows";

    // Changes the answer behind the cache's back; 80 is still running, so 4.2.0 has to stay.
    fake.versions[80] = QStringLiteral("5.0.0");
    EXPECT_EQ(traktor_version(), (Version{4, 2, 0})) << "a running process is not read again";

    // The lower-case name counts as Traktor too. 83 is new and is read as 3.11.1, which differs
    // from the stored 4.2.0.
    fake.apps.push_back({83, QStringLiteral("traktor"), 0});
    fake.versions[83] = QStringLiteral("3.11.1");
    EXPECT_EQ(traktor_version(), std::nullopt) << "two Traktors disagree";

    fake.apps.erase(fake.apps.begin()); // 80 ends
    // With 80 gone its stored version no longer takes part, and 83 stands alone.
    EXPECT_EQ(traktor_version(), (Version{3, 11, 1}));

    // A new process id is needed here, because a known one would answer from the cache and the
    // text "v4" would not be read.
    fake.apps = {{84, QStringLiteral("Traktor"), 0}};
    fake.versions = {{84, QStringLiteral("v4")}};
    EXPECT_EQ(traktor_version(), std::nullopt) << "a text that is no version";
}

TEST(DjProgram, KeysAndWordsOfEachSystem) {
    const struct {
        bool mac;
        const char *search, *tag_setting, *tray;
        std::uint32_t paste_modifier;
    } cases[] = {
        {false, "ctrl+f", "rb_tag_key", "באזור המגש שבלוח המערכת", XK_Control_L},
        {true, "cmd+f", "rb_tag_key_mac", "בשורת התפריטים למעלה", XK_Super_L},
    };
    for (const auto &c : cases) {
        // Chooses the system for one turn of the loop, and must stand before the calls below,
        // whose answers depend on it.
        core::ScopedOs os(c.mac, false);
        FakeLayer fake;
        ScopedLayer scoped(fake);
        EXPECT_EQ(RB_SEARCH_KEY(), QString::fromLatin1(c.search));
        EXPECT_EQ(RB_TAG_SETTING(), QString::fromLatin1(c.tag_setting));
        EXPECT_EQ(TRAY_PLACE(), QString::fromUtf8(c.tray));
        ASSERT_TRUE(paste_text(QStringLiteral("song")));
        const auto keys = fake.events_of(QStringLiteral("key"));
        // Four key events in all; the first two are checked for their keys. The modifier has to
        // come before the v, or a plain v would be typed into the program.
        ASSERT_EQ(keys.size(), 4u);
        EXPECT_EQ(keys[0].key, c.paste_modifier) << "the paste key of the system";
        EXPECT_EQ(keys[1].key, std::uint32_t(XK_v));
    }
}

TEST(InstanceLock, HeldByAnotherOpenFileMeansRunning) {
    // Points the data folder at a temporary home, so the test neither meets nor disturbs the lock
    // of a copy in real use.
    test::TempHome home;
    const QString path = lock_file_path();
    EXPECT_EQ(path, home.data_home() + QStringLiteral("/Velmora/instance.lock"));

    // First start on a new account: folder and empty file are made, the lock is ours.
    EXPECT_FALSE(already_running());
    EXPECT_TRUE(QFileInfo(path).isFile());
    // The file carries no content: the lock on it is what counts, not its text or its presence.
    EXPECT_EQ(QFileInfo(path).size(), 0);

    // Another copy (another open file of the lock) now fails to take it.
    const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // flock belongs to the open file and not to the process, so a second open conflicts even
    // inside this one process. LOCK_NB makes the call fail at once where it would otherwise wait
    // for good.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

TEST(InstanceLock, AStaleFileDoesNotBlockButAHolderDoes) {
    test::TempHome home;
    const QString path = lock_file_path();
    // The new home has no such folder yet, and opening the file would fail without it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner block closes the file, which writes the text out before the lock is tried.
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("left by a crashed copy");
    }
    // Plays the other copy: a separate open file that holds the lock until it is closed.
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(already_running());
    EXPECT_EQ(QFileInfo(path).size(), 0); // cut to length 0
    ::close(holder);                      // the holder ends
    // Closing the only descriptor of that open file released its lock. The file itself is still
    // there, which shows that presence alone does not count as running.
    EXPECT_FALSE(already_running());
}

TEST(InstanceLock, AFileInTheWayOfTheFolderFailsTheStart) {
    test::TempHome home;
    // A plain file with the folder's name, so the folder cannot be made.
    QFile blocker(home.data_home() + QStringLiteral("/Velmora"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Failing to make the lock is an error of its own: returning true would claim that another
    // copy runs, and false that the lock is held.
    EXPECT_THROW(already_running(), PlatformError);
    // The file in the way is left as it was, not removed to make room.
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
}

namespace {

QStringList g_warnings;
// Qt takes a plain function as its message handler, so the list it fills has to be global. Other
// message types are dropped to keep the count below exact.
void collect(QtMsgType type, const QMessageLogContext &, const QString &msg) {
    if (type == QtWarningMsg)
        g_warnings << msg;
}

} // namespace

TEST(Files, TrashMovesFilesAndFoldersAndReportsWhatIsGone) {
    test::TempHome home;
    FakeLayer fake;
    ScopedLayer scoped(fake);
    QTemporaryDir music;
    // Blanks, quotes and Hebrew letters in the name, all of which must reach the trash and the
    // warning unchanged.
    const QString song = music.filePath(QStringLiteral("שיר \"חדש\".mp3"));
    QFile f(song);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ID3");
    // Kept open by another program: moved all the same.
    EXPECT_TRUE(trash(song));
    EXPECT_FALSE(QFile::exists(song));
    // Gone from its folder is not enough: the song has to lie in the trash of the temporary home,
    // not be deleted.
    EXPECT_EQ(QDir(home.data_home() + QStringLiteral("/Trash/files")).entryList(QDir::Files).size(), 1);

    g_warnings.clear();
    auto old = qInstallMessageHandler(collect);
    EXPECT_FALSE(trash(song));
    // The old handler goes back before the ASSERT below, which returns from the test on failure
    // and would leave collect installed for later tests.
    qInstallMessageHandler(old);
    ASSERT_EQ(g_warnings.size(), 1);
    // Only the start of the warning is fixed, with the full path in it; the reason after the colon
    // is left open.
    EXPECT_TRUE(g_warnings[0].startsWith(QStringLiteral("trash ") + song + QStringLiteral(": ")));

    const QString folder = music.filePath(QStringLiteral("review"));
    // A folder with a subfolder and a file in it, so a call that handles only single files or
    // empty folders would fail.
    QDir().mkpath(folder + QStringLiteral("/inner"));
    QFile(folder + QStringLiteral("/inner/a.mp3")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(trash(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // A path that no longer exists gives an empty list, not an error.
    EXPECT_TRUE(locked_by(folder).isEmpty());
}

// Without a file manager on the session bus, reveal says so and starts nothing itself: the caller
// opens the folder as an address, and shows it where nothing opens it.
TEST(Files, RevealWithoutAFileManagerSaysSoAndStartsNothing) {
    QTemporaryDir bin;
    const QString out = bin.filePath(QStringLiteral("args"));
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out.toUtf8() + ".tmp' && mv '" + out.toUtf8() +
                 ".tmp' '" + out.toUtf8() + "'\n");
    // Closed before any use: the script must be on disk, and Linux refuses to run a file that is
    // still open for writing.
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::ScopedEnv path("PATH", bin.path().toUtf8() + ":" + qgetenv("PATH"));
    // An address with no socket behind it, so no file manager of the desktop running the test can
    // answer.
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus");

    QTemporaryDir music;
    // Quotes, a dollar sign, a semicolon and Hebrew letters, which would change the meaning of a
    // command put together as shell text.
    const QString folder = music.filePath(QStringLiteral("it's \"my\" $HOME; מוזיקה"));
    QDir().mkpath(folder);
    // The real clipboard and files role, used directly and not through a layer.
    QtClipboardFiles files;
    EXPECT_FALSE(files.reveal(folder + QStringLiteral("/song.mp3")));
    // A process started by reveal would run on its own, so it gets 300 ms to leave its file;
    // checking at once could miss it.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(out)) << "the opener was started";
}
