#pragma once
// One run of the assembled program as a DJ meets it, for the tests of this folder: DJVelmora
// itself in a home of its own (a music folder of real tagged songs, a Traktor collection, its
// settings), a tray host and a window posing as Traktor (or another DJ program) on the test display, a D-Bus session
// whose accessibility bus shows the program's windows and controls, and one local server standing in for every online
// service (YouTube, Deezer, Spotify, MixesDB, the maker's server and its bug reports). The test drives it with the real
// pointer and keys and reads what it shows.
//
// Each step of a test runs through step(): its name is printed; afterwards the program must still
// run and its log must hold no warning of a crash. A failed step prints the last lines of the log
// and the program's windows.
#include "child_process.h"
#include "held_port.h"
#include "http_server.h"
#include "keyboard_layouts.h"
#include "screen_reader.h"

#include <QJsonValue>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::programtest {

using test::Find;
using test::Seen;

// A label of the program's windows showing part.
inline Find label(const QString &part) { return Find::containing(part).with_role(QStringLiteral("label")); }
// A cell of the program's lists showing part (a row of the search window's songs).
inline Find cell(const QString &part) { return Find::containing(part).with_role(QStringLiteral("cell")); }

// How long a step waits for the program's answer at most: generous, as the machine may be busy
// with other work. A wait ends as soon as the answer shows.
inline constexpr int WAIT_MS = 30000;

// A song of the DJ's music folder.
struct Song {
    QString file; // name in the music folder
    QString artist, title;
    int bpm;
    QString key; // as the tag holds it
    int hz;      // the tone it plays
};
// The songs every run starts with; the last one is a byte copy of the first (a duplicate).
const QList<Song> &songs();

// Makes `path` a real song of a few seconds of a tone of `hz`, tagged by ffmpeg with the artist and
// title; `more` holds further ffmpeg arguments for the output (tags, a bit rate). False, with
// ffmpeg's words printed, when ffmpeg fails.
bool make_tone(const QString &path, int hz, const QString &artist, const QString &title, const QStringList &more = {});

// A song that a Telegram group of the scripted account offers (and no music folder holds).
inline const QString TG_ARTIST = QStringLiteral("Telegram Artist");
inline const QString TG_TITLE = QStringLiteral("Group Song");
inline const QString TG_GROUP = QStringLiteral("DJ Group");
inline constexpr qint64 TG_CHAT = -1001234;

// A look at the DJ program's window as the program logs it: "traktor view: decks={A: (x, y), …}
// prep=(x, y) (N ms OCR, N words, …, N recognition passes)".
struct LoggedLook {
    QString decks, prep; // as logged: "{A: (325, 276), B: (1456, 276)}", "(774, 466)" or "None"
    int ms = 0, words = 0, passes = 0;
};
// Every look the log holds, in its order.
QList<LoggedLook> logged_looks(const QString &log);

class Rig {
public:
    struct Options {
        bool tester = false;   // the tester edition (DJVELMORA_EDITION=tester)
        bool telegram = false; // a signed-in Telegram account (the scripted client library)
        bool opener = true;    // the desktop opens folders and pages (writes them down); false: nothing does
        // The DJ program on the display: djpeer's arguments (the drawn Traktor window by default;
        // {"drawn", "rekordbox"} for Rekordbox's, {"drawn", "measured", NAME} for a window drawn
        // after a real one).
        QStringList dj = {QStringLiteral("traktor")};
    };
    explicit Rig(Options options);
    ~Rig();
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // False (with the reason printed) when this display cannot run the program's tests; a test
    // then skips with NEEDS.
    bool ready() const { return m_ready; }
    static constexpr const char *NEEDS = "needs the test display, D-Bus, trayer and setxkbmap";

    QString home() const;
    QString music() const;
    QString data() const; // the program's data folder
    QString song_path(int i) const;
    test::HttpServer &http() { return *m_http; }

    // Starts the window posing as the DJ program, then the program; false when either did not
    // come up.
    bool start();
    qint64 pid() const { return m_app.pid(); }
    bool running() const { return m_app.running(); }
    // The last step of a run: the tray's "יציאה" entry ends the program with exit code 0.
    bool quit_step();

    // ---- steps
    // Runs one step: prints its name, runs body, then checks that the program runs and logged no
    // crash (an "Uncaught" failure, a fatal record); with ends, the step is the program's last.
    // False when the step failed; the test should stop once the program is gone.
    bool step(const QString &name, const std::function<void()> &body, bool ends = false);
    // The first step of a run that checks nothing else at its start: the program wakes for the DJ
    // program.
    bool wake_step();
    // The DJ program's name as the program logs it ("Traktor", "Rekordbox").
    QString dj_name() const;

    // A value of the program's settings file as it is now (null when the file or key is missing).
    QJsonValue setting(const QString &key) const;

    // ---- the log
    QString log() const;
    // The log written since the current step began.
    QString step_log() const;
    // Waits until the log written since the current step began holds text.
    bool wait_log(const QString &text, int ms = WAIT_MS) const;
    // Waits until the program's whole log holds text (what it logs as it starts may come before the
    // first step begins).
    bool wait_whole_log(const QString &text, int ms = WAIT_MS) const;
    QString last_log_lines(int n) const;
    // Waits until every look the program began at the DJ program's window has ended (each capture
    // it logged has its reading logged): a key waits for the look of its opening only briefly, and
    // on a busy machine a first look outlasts that wait. False when one still runs after ms.
    bool wait_looks(int ms = WAIT_MS) const;

    // ---- what the program shows, and the hands
    std::vector<Seen> snapshot() { return m_reader->snapshot(pid()); }
    std::optional<Seen> find(const Find &what) { return m_reader->find(pid(), what); }
    // The waits end early once the program has ended.
    std::optional<Seen> wait_for(const Find &what, int ms = WAIT_MS);
    bool wait_gone(const Find &what, int ms = WAIT_MS);
    QString text_of(const Seen &field) { return m_reader->text_of(field); }
    QString windows_text() { return m_reader->windows_text(pid()); }
    // The control that matches once it shows and can be pressed, scrolled into its window's view
    // (a failure names it when none shows).
    std::optional<Seen> reach(const Find &what, int ms = WAIT_MS);
    // Clicks the control that matches once it shows (a failure names it); the control clicked.
    std::optional<Seen> click(const Find &what, int button = 1, int ms = WAIT_MS);
    // Clicks there and reads the menu that opens (the menu, then its items); empty (a failure)
    // when none does. With several attempts, a click that opened nothing is given again.
    std::vector<Seen> open_menu(QPoint at, int button = 3, int attempts = 1);
    // The entry of a menu whose text holds entry (a failure names the entries when none does).
    std::optional<Seen> menu_entry(const std::vector<Seen> &menu, const QString &entry);
    // Presses the entry at the end of path, opening the submenus on the way ({"🧹 שירים
    // כפולים", "🔍 חפש"}).
    bool choose(const std::vector<Seen> &menu, const QStringList &path);
    // Right-clicks the tray icon and reads its menu.
    std::vector<Seen> open_tray_menu();
    // Presses the tray menu's entry at the end of path.
    bool tray_entry(const QStringList &path);
    // The search window's search box, once the window shows and has the keyboard.
    std::optional<Seen> search_box(int ms = WAIT_MS);
    // Opens the search window with the search shortcut (when it is not open) and puts text in
    // its box with real keys.
    bool search(const QString &text);
    // Closes the window whose title holds title with Escape, after a click on one of its labels
    // gives it the keyboard.
    bool close_window(const QString &title);
    // Holds the Spotify sign-in's fixed port for this program's life, once no program of another
    // test holds it (false, a failure said, when none lets it go in minutes).
    bool hold_sign_in_port();
    // What the program asked the desktop to open (xdg-open's arguments, one line each; a file's
    // address as its path).
    QStringList opened() const;
    // Saves the part of the screen that area covers (with a small margin) as name in the build
    // folder's screenshots/; false when it could not.
    static bool shoot(const QString &name, QRect area);
    // The drops the DJ program's window took since it started: "drop <A|B|…> x y ms urls".
    std::optional<QStringList> next_drop(int ms);
    // The DJ switches the DJ program's layout (djpeer's --later or --then-decks, on SIGUSR1): true
    // once its window says it shows the other one.
    bool switch_dj_layout();

private:
    // The menu that opened after a click, once more pop-ups show than `before`.
    std::vector<Seen> menu_opened(int before);
    std::string end_text() const; // how the program ended
    void make_music();
    void make_telegram();
    void make_collection();
    void make_settings();
    void make_services();
    QString data_name() const;

    Options m_options;
    bool m_ready = false;
    QTemporaryDir m_root;
    std::unique_ptr<test::HttpServer> m_http;
    std::unique_ptr<test::KeyboardLayouts> m_layouts;
    std::unique_ptr<test::SessionBus> m_bus;
    std::unique_ptr<test::ScreenReader> m_reader;
    test::ChildProcess m_tray;
    test::ChildProcess m_dj; // the DJ program
    test::ChildProcess m_app;
    qsizetype m_step_from = 0; // log bytes before the current step
    int m_failed_shots = 0;
    std::unique_ptr<test::HeldPort> m_sign_in_port; // let go once the program has ended
};

} // namespace velmora::programtest
