// The self-check: its rows over scripted services, the window, and whole runs driven offscreen
// with a fake for every service (the DJ program, the screen and its reading, the deck loader, the
// library, the network and the maker's server, Telegram, the bug window).
#include "tools/selfcheck.h"

#include "core/osflags.h"
#include "core/settings.h"
#include "log_capture.h"
#include "qt_print.h"
#include "scoped_program.h"
#include "server/server.h"
#include "test_env.h"
#include "tools_support.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

using namespace velmora;
using velmora::toolstest::RLM;
using namespace velmora::tools::selfcheck;
using core::djsoft::DJApp;
using screen::LookResult;
using screen::ScreenShot;

namespace {

// "✓ name: text" per row: a failure shows the rows as the DJ would read them.
QStringList lines(const Rows &rows) {
    QStringList out;
    for (const Row &r : rows)
        out << r.mark + QLatin1Char(' ') + r.name + QStringLiteral(": ") + r.text;
    return out;
}

// The rectangle starts at (100, 50) rather than the origin, so a size must come from the
// difference of its edges: shot_of(1512, 945, 2.0) spans 100 to 1612 and 50 to 995, and facts()
// prints it as 1512x945 @ 2.00. The image itself is a fixed 8 by 8 and its size plays no part in
// that text.
ScreenShot shot_of(int w, int h, double scale) {
    return ScreenShot{QImage(8, 8, QImage::Format_RGB32), screen::Rect{100, 50, 100 + w, 50 + h}, scale, 2.0};
}

// Decks that are not listed stay absent from the view, and without prep the optional point stays
// empty; that is how a case says "not on the screen". The coordinates are arbitrary, as the rows
// report only whether something was found.
LookResult view_with(std::initializer_list<char> decks, bool prep) {
    LookResult v;
    for (char d : decks)
        v.decks.set(d, {10, 10});
    if (prep)
        v.prep = screen::Point{5, 5};
    v.rect = {0, 0, 1200, 800};
    return v;
}

// A fake for every service; the members say what each answers. Members a run reads on its worker
// are set before the run starts.
struct Fakes {
    // Programs are compared by address, so the entries must be the shared objects of core::djsoft
    // and not copies of them.
    std::set<const DJApp *> running; // programs that run
    bool accessibility = true, screen = true;
    std::optional<QString> ocr_missing;
    std::optional<platform::Version> traktor_version;
    // An empty optional stands for a window that gave no picture; capture still records that it
    // was asked.
    std::optional<ScreenShot> shot = shot_of(1512, 945, 2.0);
    std::function<std::optional<LookResult>(const ScreenShot &, const DJApp &)> analyze = [](const ScreenShot &,
                                                                                             const DJApp &) {
        return view_with({'A', 'B'}, true);
    };
    // Spots taught in this session are keyed by deck letter, while learned_spot is one answer
    // given for whichever deck is asked about.
    QMap<QString, QPoint> spots;
    std::optional<QPoint> learned_spot;
    bool loader = true;
    std::function<qsizetype()> tracks = [] { return qsizetype(1234); };
    bool scanning = false;
    bool server = true;
    std::optional<QString> server_error; // the switches call fails with this code
    bool online = true;
    bool telegram = true;
    bool tg_terms = true, tg_key = true;
    std::function<bool(int)> tg_authorized = [](int) { return true; };
    QList<qint64> tg_chats{1, 2};
    bool tg_in_memory = true;
    qsizetype tg_tracks = 4321;
    QHash<qint64, qint64> tg_coverage;
    bool tester = false;

    // What the services were asked.
    std::atomic<int> accessibility_asked{0}, learned_asked{0}, online_asked{0}, authorized_asked{0}, terms_asked{0};
    std::atomic<int> hide_popup_calls{0};
    // Plain lists without a lock, so a test must read them at a point where the run has finished
    // adding to them: captured once the window is back on screen, analysed once the answer is in.
    QList<const DJApp *> fronted, captured, analysed;
    QList<std::pair<core::settings::Settings *, QString>> bugs;
    int activated = 0;

    // The lambdas hold this and read the members when called, so a test can change an answer after
    // the window has its services, and the Fakes object must outlive the window. Four members are
    // different: loader, telegram, tester and the presence of the functions they govern are fixed
    // at this call, so they have to be set before it.
    Services services() {
        Services s;
        // Walks APPS and not the set, whose order depends on addresses; with several programs
        // running, the first one in APPS is the answer on each run of the test.
        s.detect = [this]() -> const DJApp * {
            for (const DJApp *app : core::djsoft::APPS)
                if (running.count(app))
                    return app;
            return nullptr;
        };
        s.process_running = [this](const QString &prefix) {
            for (const DJApp *app : running)
                if (QString(app->process).startsWith(prefix))
                    return true;
            return false;
        };
        s.accessibility = [this] {
            ++accessibility_asked;
            return accessibility;
        };
        s.screen_allowed = [this] { return screen; };
        s.ocr_missing = [this] { return ocr_missing; };
        s.traktor_version = [this] { return traktor_version; };
        s.bring_front = [this](const DJApp &app) { fronted << &app; };
        s.capture = [this](const DJApp &app) {
            captured << &app;
            return shot;
        };
        s.analyze = [this](const ScreenShot &sh, const DJApp &app) {
            analysed << &app;
            return analyze(sh, app);
        };
        // Without a loader both functions stay empty, which is a different state from a loader
        // that knows no spots. Code under test has to check for them before calling.
        if (loader) {
            s.session_spots = [this] { return spots; };
            s.learned = [this](const QString &, const std::optional<platform::Rect> &) {
                ++learned_asked;
                return learned_spot;
            };
        }
        s.track_count = [this] { return tracks(); };
        s.scanning = [this] { return scanning; };
        s.server_ready = [this] { return server; };
        // Returning normally means that the server answered. The code "offline" is thrown through
        // its own factory and other codes through the constructor, so both kinds of ServerError
        // reach check_net; the code then shows up in the row, as in "(server)".
        s.read_switches = [this] {
            if (server_error && *server_error == QLatin1String("offline"))
                throw server::ServerError::offline();
            if (server_error)
                throw server::ServerError(*server_error);
        };
        s.online = [this] {
            ++online_asked;
            return online;
        };
        // An edition without Telegram leaves this member unset, and then the run has no Telegram
        // row at all instead of a warning.
        if (telegram)
            s.telegram = tg();
        s.hide_popup = [this] { ++hide_popup_calls; };
        s.bug_dialog = [this](core::settings::Settings *st, const QString &text) { bugs.append({st, text}); };
        s.activate_widget = [this](QWidget *) { ++activated; };
        s.tester = tester;
        s.version = QStringLiteral("1.4.2");
        // Short enough to keep the tests quick, yet not zero: a test can still look at the hidden
        // window before the picture is taken.
        s.step_aside_ms = 40;
        return s;
    }

    // Same rule as services(): the answers are read at call time, so the object must outlive the
    // returned check. A tg_authorized that throws passes its exception on to check_telegram.
    TelegramCheck tg() {
        TelegramCheck t;
        t.terms_accepted = [this] {
            ++terms_asked;
            return tg_terms;
        };
        t.has_key = [this] { return tg_key; };
        t.is_authorized = [this](int timeout) {
            ++authorized_asked;
            return tg_authorized(timeout);
        };
        t.chats = [this] { return tg_chats; };
        t.in_memory = [this] { return tg_in_memory; };
        t.track_count = [this] { return tg_tracks; };
        t.coverage = [this] { return tg_coverage; };
        return t;
    }
};

// The order of the members matters: settings builds its path from home, so home must be
// constructed first, and it is destroyed last.
struct Store {
    test::TempHome home;
    core::settings::Settings settings{home.data_home() + QStringLiteral("/settings.json")};
};

// ---- the DJ-program and screen rows -------------------------------------------------------------

TEST(SelfCheckScreen, RowsForEveryStateOfTheDjProgramAndItsWindow) {
    // The rows are compared whole and in order, so the table also fixes where the list stops. A
    // missing program or a missing screen permission ends it; missing accessibility adds a row and
    // the deck rows still follow. A missing deck is a problem (✗), a missing preparation list just
    // a warning (!).
    struct Case {
        const char *what;
        const DJApp *app;                 // the program the run looks at
        std::function<void(Fakes &)> set; // the state
        bool manual_traktor = false;      // auto_positions off
        QStringList rows;
        bool mac = false; // on macOS (its permissions and where to grant them); else X11
    };
    const std::optional<ScreenShot> shot = shot_of(1200, 800, 1.25);
    const Case cases[] = {
        {"no DJ program runs",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) { f.running.clear(); },
         false,
         {"✗ תוכנת התקלוט: לא פתוחה. פתח אותה ולחץ \"בדוק שוב\"."}},
        {"everything found",
         &core::djsoft::TRAKTOR,
         [](Fakes &) {},
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה", "✓ דק A: נמצא", "✓ דק B: נמצא", "✓ Preparation: נמצא"}},
        {"accessibility missing on macOS: the rows go on",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) { f.accessibility = false; },
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה", "✗ הרשאת נגישות: חסרה. הגדרות המערכת ← פרטיות ואבטחה ← נגישות.",
          "✓ דק A: נמצא", "✓ דק B: נמצא", "✓ Preparation: נמצא"},
         true},
        {"accessibility missing on X11: no XTest, the rows go on",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) { f.accessibility = false; },
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה",
          "✗ גרירת שירים: לשרת ה-X של התצוגה חסרה ההרחבה XTest, ולכן \u2066DJ\u00A0Velmora\u2069 לא יכול לגרור שירים לדקים.",
          "✓ דק A: נמצא", "✓ דק B: נמצא", "✓ Preparation: נמצא"}},
        {"screen recording missing on macOS: the last row",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) { f.screen = false; },
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה", "✗ הרשאת הקלטת מסך: חסרה. הגדרות המערכת ← פרטיות ואבטחה ← הקלטת מסך."},
         true},
        {"screen not read on X11: the last row",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) { f.screen = false; },
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה", "✗ קריאת המסך: לא הצלחתי לקרוא את המסך של התצוגה."}},
        {"no picture",
         &core::djsoft::REKORDBOX,
         [](Fakes &f) { f.shot.reset(); },
         false,
         {"✓ תוכנת התקלוט: Rekordbox פתוחה",
          "✗ קריאת המסך: החלון של Rekordbox ממוזער או לא על המסך. פתח אותו ולחץ \"בדוק שוב\"."}},
        {"Rekordbox with positions by hand is read from the screen all the same",
         &core::djsoft::REKORDBOX,
         [](Fakes &f) { f.shot.reset(); },
         true,
         {"✓ תוכנת התקלוט: Rekordbox פתוחה",
          "✗ קריאת המסך: החלון של Rekordbox ממוזער או לא על המסך. פתח אותו ולחץ \"בדוק שוב\"."}},
        {"picture, English recognition missing",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) { f.ocr_missing = QStringLiteral("no_latin"); },
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה",
          "✗ קריאת המסך: חסר במחשב רכיב קריאת מסך באנגלית. מתקינים מתוך ⚙ הגדרות, בעמוד הדקים."}},
        {"picture not read",
         &core::djsoft::TRAKTOR,
         [](Fakes &) {},
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה", "✗ קריאת המסך: לא הצלחתי לקרוא את המסך."}},
        {"Traktor by hand, deck A marked only, no picture",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) { f.shot.reset(); },
         true,
         {"✓ תוכנת התקלוט: Traktor פתוחה", "✓ דק A: מיקום ידני מסומן", "✗ דק B: מיקום ידני לא מסומן",
          "! Preparation: מיקום ידני לא מסומן"}},
        {"A seen, B taught this session",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) {
             f.spots = {{"B", QPoint(1, 1)}};
         },
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה", "✓ דק A: נמצא", "✓ דק B: לפי המקום שלימדת בגרירה",
          "! Preparation: לא מוצג עכשיו על המסך. צריך אותו רק בשביל \u2066Shift+↑\u2069."}},
        {"A seen, B learned for this window size",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) { f.learned_spot = QPoint(2, 2); },
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה", "✓ דק A: נמצא", "✓ דק B: לפי המקום שלימדת בגרירה",
          "! Preparation: לא מוצג עכשיו על המסך. צריך אותו רק בשביל \u2066Shift+↑\u2069."}},
        {"Serato: a taught spot is not its reading",
         &core::djsoft::SERATO,
         [](Fakes &f) {
             // The same taught spot that turns deck B into ✓ for Traktor leaves deck 2 at ✗ here.
             // The rows use the program's own deck names, 1 and 2, while the spot keeps the
             // internal letter B.
             f.spots = {{"B", QPoint(1, 1)}};
         },
         false,
         {"✓ תוכנת התקלוט: Serato פתוחה", "✓ דק 1: נמצא", "✗ דק 2: לא נמצא על המסך של Serato",
          "! Prepare: לא מוצג עכשיו על המסך. צריך אותו רק בשביל \u2066Shift+↑\u2069."}},
        {"decks C and D only, no loader",
         &core::djsoft::TRAKTOR,
         [](Fakes &f) {
             // Both a session spot for A and a learned spot are set, yet neither deck is accepted,
             // because there is no loader to use them. Seeing C and D does not help either: the
             // rows are about A and B.
             f.loader = false;
             f.spots = {{"A", QPoint(1, 1)}};
             f.learned_spot = QPoint(2, 2);
         },
         false,
         {"✓ תוכנת התקלוט: Traktor פתוחה", "✗ דק A: לא נמצא על המסך של Traktor", "✗ דק B: לא נמצא על המסך של Traktor",
          "! Preparation: לא מוצג עכשיו על המסך. צריך אותו רק בשביל \u2066Shift+↑\u2069."}},
        {"VirtualDJ names its own lists",
         &core::djsoft::VIRTUALDJ,
         [](Fakes &) {},
         false,
         {"✓ תוכנת התקלוט: VirtualDJ פתוחה", "✓ דק A: נמצא", "✓ דק B: נמצא", "✓ Automix: נמצא"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before anything is asked, since the wording of the permission rows follows the
        // system. The object needs a name: a temporary would be gone at the end of this statement.
        const core::ScopedOs os(c.mac, false);
        Store store;
        store.settings.set(QStringLiteral("auto_positions"), !c.manual_traktor);
        // Only deck A gets a position by hand, and in all cases. With positions by hand this gives
        // A marked and B not marked; with automatic positions it must count for nothing, as the
        // case with C and D shows, where A is still not found.
        store.settings.set(QStringLiteral("deck_a"), core::jsonvalue::Array{0.2, 0.3});
        Fakes f;
        // Serato runs beside the program of the case, so a row that names the wrong one would
        // show. This must come before c.set(f), because the first case empties the set again.
        f.running = {c.app, &core::djsoft::SERATO};
        c.set(f);
        // The Look is filled by hand here in place of the capture and reading steps of a run,
        // which lets check_screen be tested without a window or a worker.
        Look look;
        look.app = c.app;
        look.shot = f.shot;
        look.spots = f.spots;
        const QString what = QString::fromUtf8(c.what);
        // The view is chosen by the beginning of the case's name, so renaming a case can change
        // what it tests. Names that match nothing keep an empty view, which is what "picture not
        // read" needs. The cases with a missing permission get a complete view on purpose: if
        // their list stops early, the permission is the reason and not an unread picture.
        if (what.startsWith(QStringLiteral("A seen")) || what.startsWith(QStringLiteral("Serato")))
            look.view = view_with({'A'}, false);
        else if (what.startsWith(QStringLiteral("decks C")))
            look.view = view_with({'C', 'D'}, false);
        else if (what == QStringLiteral("everything found") || what.startsWith(QStringLiteral("accessibility")) ||
                 what.startsWith(QStringLiteral("screen")) || what.startsWith(QStringLiteral("VirtualDJ")))
            look.view = view_with({'A', 'B'}, true);
        // Built after c.set(f), as the loader flag is read at this moment.
        const Services s = f.services();
        EXPECT_EQ(lines(check_screen(store.settings, s, look)), c.rows);
        if (f.running.empty()) {
            EXPECT_EQ(f.accessibility_asked, 0) << "no permission is asked without a DJ program";
        }
        // The case without a loader is left out, because its learned function is not set and the
        // count would prove nothing.
        if (!f.spots.isEmpty() && f.loader) {
            EXPECT_EQ(f.learned_asked, 0) << "a session spot is enough";
        }
    }
}

// ---- library, network, Telegram and the facts ----------------------------------------------------

TEST(SelfCheckRows, LibraryCountsWithCommasAndTellsAScan) {
    // Zero tracks has two meanings: during a scan it is a warning that asks for patience, without
    // one it is a problem. A count above zero is fine in both states, with the scan added in
    // brackets. 999 and 1234567 stand on both sides of the first comma: "999" and "1,234,567".
    const struct {
        qsizetype n;
        bool scanning;
        const char *row;
    } cases[] = {
        {0, true, "! ספרייה: סורק עכשיו. נסה שוב בעוד דקה."},
        {1, true, "✓ ספרייה: 1 שירים (סורק עכשיו)"},
        {1234567, false, "✓ ספרייה: 1,234,567 שירים"},
        {999, false, "✓ ספרייה: 999 שירים"},
        {0, false, "✗ ספרייה: לא נמצאו שירים. ⚙ ← ספרייה ← סרוק."},
    };
    for (const auto &c : cases) {
        Fakes f;
        // The count is copied into the lambda, so the fake does not depend on the loop's
        // reference.
        f.tracks = [n = c.n] { return n; };
        f.scanning = c.scanning;
        EXPECT_EQ(lines({check_library(f.services())}), QStringList{QString::fromUtf8(c.row)});
    }
}

TEST(SelfCheckRows, NetworkAndTheMakersServer) {
    // The probes column counts calls of online(). An answering server already proves the
    // connection, so no probe follows; without a server, or after its error, one probe decides the
    // internet row. If that fails too, the server row is left out, as it would report the same
    // outage twice.
    const struct {
        const char *what;
        bool server;
        std::optional<QString> error;
        bool online;
        QStringList rows;
        int probes;
    } cases[] = {
        {"no server, online", false, {}, true, {"✓ אינטרנט: מחובר"}, 1},
        {"no server, offline", false, {}, false, {"✗ אינטרנט: אין חיבור"}, 1},
        {"server answers: the host is never probed",
         true,
         {},
         false,
         {"✓ אינטרנט: מחובר", "✓ השרת של \u2066DJ\u00A0Velmora\u2069: עונה"},
         0},
        {"server refuses without a word",
         true,
         QStringLiteral("server"),
         true,
         {"✓ אינטרנט: מחובר",
          "✗ השרת של \u2066DJ\u00A0Velmora\u2069: לא עונה (server). אולי אנטי-וירוס או הרשת חוסמים."},
         1},
        {"server unreachable, internet works",
         true,
         QStringLiteral("offline"),
         true,
         {"✓ אינטרנט: מחובר",
          "✗ השרת של \u2066DJ\u00A0Velmora\u2069: לא עונה (offline). אולי אנטי-וירוס או הרשת חוסמים."},
         1},
        {"no network at all: one row", true, QStringLiteral("offline"), false, {"✗ אינטרנט: אין חיבור"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fakes f;
        f.server = c.server;
        f.server_error = c.error;
        // In the case of the answering server this is false, so a probe made by mistake would also
        // turn the internet row into ✗.
        f.online = c.online;
        EXPECT_EQ(lines(check_net(f.services())), c.rows);
        EXPECT_EQ(f.online_asked, c.probes);
    }
}

TEST(SelfCheckRows, TheInternetProbeOnlyConnects) {
    // A real local socket instead of a fake. Listening without a port number lets the system
    // choose a free one, so test runs do not collide.
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(online(QStringLiteral("127.0.0.1"), listening.serverPort(), 2000));
    // Kept now because serverPort() returns 0 once the server is closed, and the last check needs
    // the same port with nobody listening.
    const quint16 port = listening.serverPort();
    // online() can succeed before this side has accepted anything, since the system completes the
    // connection; QTcpServer hands it over only when the event loop turns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listening.hasPendingConnections(); }, 2000));
    QTcpSocket *peer = listening.nextPendingConnection();
    // Closed without a byte sent.
    ASSERT_TRUE(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(2000));
    EXPECT_EQ(peer->bytesAvailable(), 0);
    listening.close();
    EXPECT_FALSE(online(QStringLiteral("127.0.0.1"), port, 2000));
}

TEST(SelfCheckRows, TelegramIsOptionalAndOnlyAFailedQueryIsAProblem) {
    // The asked column shows how far the check went: missing terms (tester edition) or a missing
    // key end it before the sign-in query, so it stays 0. Being signed out or having no group is a
    // warning, because Telegram is optional; the one ✗ belongs to a query that throws.
    const struct {
        const char *what;
        std::function<void(Fakes &)> set;
        const char *row;
        int asked; // sign-in queries
    } cases[] = {
        {"tester edition, terms not accepted",
         [](Fakes &f) {
             f.tester = true;
             f.tg_terms = false;
         },
         "! טלגרם: לא מחובר (לא חובה)", 0},
        {"no application key", [](Fakes &f) { f.tg_key = false; }, "! טלגרם: לא מחובר (לא חובה)", 0},
        {"the query fails",
         [](Fakes &f) { f.tg_authorized = [](int) -> bool { throw std::runtime_error("timed out"); }; },
         "✗ טלגרם: לא הצלחתי להתחבר לטלגרם", 1},
        {"not signed in", [](Fakes &f) { f.tg_authorized = [](int) { return false; }; },
         "! טלגרם: לא מחובר (לא חובה). ⚙ ← טלגרם ← חיבור.", 1},
        {"no group", [](Fakes &f) { f.tg_chats.clear(); }, "! טלגרם: מחובר, אבל לא נבחרו קבוצות", 1},
        {"list in memory",
         [](Fakes &f) {
             f.tg_chats = {1, 2, 3};
             f.tg_tracks = 12000;
         },
         "✓ טלגרם: מחובר · 3 קבוצות · 12,000 שירים", 1},
        {"counted from the index, chosen groups only",
         [](Fakes &f) {
             // With no list in memory the count comes from the coverage of the chosen groups: 100
             // for group 10 plus 50 for group 20 gives 150. The 7 of group 30 is left out since
             // that group is not chosen, and tg_tracks, still 4321, must not appear.
             f.tg_in_memory = false;
             f.tg_chats = {10, 20};
             f.tg_coverage = {{10, 100}, {20, 50}, {30, 7}};
         },
         "✓ טלגרם: מחובר · 2 קבוצות · 150 שירים", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fakes f;
        c.set(f);
        // Created before the check, because it can collect only what is logged while it exists.
        const test::LogCapture log("velmora.selfcheck");
        EXPECT_EQ(lines({check_telegram(f.tg(), f.tester)}), QStringList{QString::fromUtf8(c.row)});
        EXPECT_EQ(f.authorized_asked, c.asked);
        EXPECT_EQ(f.terms_asked, f.tester ? 1 : 0) << "the full edition never asks about the terms";
        if (QString::fromUtf8(c.row).contains(QStringLiteral("לא הצלחתי"))) {
            // The whole log is compared: one line, with the type of the exception and its message,
            // while the row shows the DJ a general text.
            EXPECT_EQ(log.lines(), QStringList{"self check: telegram std::runtime_error: timed out"});
        }
    }
    // The query is given 25 s.
    Fakes f;
    int timeout = 0;
    f.tg_authorized = [&](int t) {
        timeout = t;
        return true;
    };
    check_telegram(f.tg(), false);
    EXPECT_EQ(timeout, 25);
}

TEST(SelfCheckRows, FactsForABugReport) {
    const QString head = QStringLiteral("DJ Velmora 1.4.2 · ");
    const struct {
        const char *what;
        std::set<const DJApp *> running;
        // In the first case the Look names Traktor although nothing runs, and the line has no
        // program piece; so the name depends on what runs and not just on Look::app.
        const DJApp *app;
        std::optional<ScreenShot> shot;
        std::optional<platform::Version> version;
        const char *tail; // after the system piece; "" for none
    } cases[] = {
        {"nothing runs, no picture", {}, &core::djsoft::TRAKTOR, {}, {}, ""},
        {"Rekordbox with a picture",
         {&core::djsoft::REKORDBOX},
         &core::djsoft::REKORDBOX,
         shot_of(1512, 945, 2.0),
         {},
         " · Rekordbox · 1512x945 @ 2.00"},
        {"Traktor and its version",
         {&core::djsoft::TRAKTOR},
         &core::djsoft::TRAKTOR,
         shot_of(1440, 900, 1.25),
         platform::Version{4, 2, 0},
         " · Traktor 4.2.0 · 1440x900 @ 1.25"},
        {"Traktor, version unreadable", {&core::djsoft::TRAKTOR}, &core::djsoft::TRAKTOR, {}, {}, " · Traktor"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fakes f;
        f.running = c.running;
        f.traktor_version = c.version;
        Look look;
        look.app = c.app;
        look.shot = c.shot;
        const QString line = facts(f.services(), look);
        ASSERT_TRUE(line.startsWith(head)) << line.toStdString();
        // Piece 0 is the name and version, piece 1 the system, which differs between machines and
        // is only checked for not being empty. From piece 2 on the text is fixed and compared with
        // the tail.
        const QStringList parts = line.split(QStringLiteral(" · "));
        EXPECT_FALSE(parts.value(1).isEmpty()); // the system and its release
        // The expected tail starts with the separator, which the split has removed from the actual
        // line, so its first three characters are cut: " · Traktor" becomes "Traktor". The cut is
        // made after decoding, because the dot takes more than one byte in UTF-8. An empty tail
        // has nothing to cut.
        EXPECT_EQ(QStringList(parts.mid(2)).join(QStringLiteral(" · ")),
                  QString::fromUtf8(c.tail).mid(c.tail[0] ? 3 : 0));
    }
    // A failing version read keeps the first two pieces and logs.
    Fakes f;
    f.running = {&core::djsoft::TRAKTOR};
    Services s = f.services();
    // Replaced in the finished services because the fake's own function just returns a member and
    // cannot fail.
    s.traktor_version = []() -> std::optional<platform::Version> { throw std::runtime_error("no proc"); };
    const test::LogCapture log("velmora.selfcheck");
    Look look;
    // The picture is there to show the extent of the loss: after the failure its size is missing
    // from the line as well, not just the version.
    look.shot = shot_of(10, 10, 1);
    EXPECT_EQ(facts(s, look).split(QStringLiteral(" · ")).size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("self check facts")));
}

// ---- the window and its runs ----------------------------------------------------------------------

// The labels of the grid, line by line, as "mark|name|text" without the leading marks.
QStringList grid_lines(const SelfCheck &w) {
    QStringList out;
    // QGridLayout does not lower its row count when items are removed, so after a refill with
    // fewer rows there are empty lines; they are skipped below by their lack of labels.
    for (int r = 0; r < w.grid()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c) {
            // Null for an empty cell, hence the test before the widget is read.
            QLayoutItem *item = w.grid()->itemAtPosition(r, c);
            auto *l = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
            if (l)
                cells << (l->text().startsWith(RLM) ? l->text().mid(1) : l->text());
        }
        if (!cells.isEmpty())
            out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Both conditions are needed. The button is disabled while a worker checks, and the window is
// hidden during the step aside, when the button alone could still reflect the previous answer. A
// test that closes the window during a run must wait on the button by itself, as this would time
// out after 10 s.
bool answered(const SelfCheck &w) {
    return QTest::qWaitFor([&] { return w.again_button()->isEnabled() && w.isVisible(); }, 10000);
}

TEST(SelfCheckWindow, FillColoursTheHeadlineAndReplacesEveryLine) {
    Store store;
    Fakes f;
    SelfCheck w(store.settings, f.services());
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("DJ Velmora · בדיקה עצמית"));
    EXPECT_EQ(w.layoutDirection(), Qt::RightToLeft);
    w.fill(QStringLiteral("⏳ בודק…"), {}, QStringLiteral("tech"));
    // No rows means that no verdict exists yet, so the headline keeps the palette's colour instead
    // of green.
    EXPECT_TRUE(w.head()->styleSheet().contains(QStringLiteral("color: palette(text);")));
    EXPECT_EQ(w.head()->text(), RLM + QStringLiteral("⏳ בודק…"));
    EXPECT_TRUE(grid_lines(w).isEmpty());
    EXPECT_EQ(w.tech()->text(), QStringLiteral("tech"));

    // Warnings do not count as problems: two of them among the rows still leave the headline
    // green. The alternating marks also show that the colours are set row by row.
    const Rows mixed{{OK, "א", "1"}, {WARN, "ב", "2"}, {OK, "ג", "3"}, {WARN, "ד", "4"}};
    w.fill(QStringLiteral("הכול תקין"), mixed, {});
    EXPECT_TRUE(w.head()->styleSheet().contains(QStringLiteral("color: #2FB562;")));
    EXPECT_EQ(grid_lines(w), (QStringList{"✓|א|1", "!|ב|2", "✓|ג|3", "!|ד|4"}));
    const QLabel *warn_mark = qobject_cast<QLabel *>(w.grid()->itemAtPosition(1, 0)->widget());
    EXPECT_TRUE(warn_mark->styleSheet().startsWith(QStringLiteral("color: #D9A520;")));
    // Measured with four rows on screen, to be compared after the refill with one.
    const int tall = w.height();

    w.fill(QStringLiteral("נמצאה בעיה אחת"), {{BAD, "ה", "5"}}, {});
    // The event loop has to turn before the removed labels are gone and the window has taken its
    // smaller size.
    QTest::qWait(20);
    EXPECT_TRUE(w.head()->styleSheet().contains(QStringLiteral("color: #FF5B4D;")));
    EXPECT_EQ(grid_lines(w), QStringList{"✗|ה|5"});
    // One row has three labels: mark, name and text. Searching the children instead of the grid
    // also finds labels that were taken out of the layout but are still shown.
    int visible = 0;
    for (QLabel *l : w.findChildren<QLabel *>())
        visible += l->isVisible() && l != w.head() && l != w.tech();
    EXPECT_EQ(visible, 3) << "no label of the earlier rows is left on screen";
    EXPECT_LT(w.height(), tall);
    EXPECT_GE(w.width(), 560);
    EXPECT_EQ(w.rows(), (Rows{{BAD, "ה", "5"}}));
}

// Dark as every other window of the program, the waiting headline (the palette's text colour)
// included: light text on a dark ground.
TEST(SelfCheckWindow, IsDarkLikeTheOtherWindows) {
    Store store;
    Fakes f;
    SelfCheck w(store.settings, f.services());
    w.show();
    w.fill(QStringLiteral("⏳ בודק…"), {}, QStringLiteral("tech"));
    QTest::qWait(20);
    // Reads real pixels and not the style sheet, so a dark style that is set but not applied would
    // fail.
    const QImage shot = w.grab().toImage();
    EXPECT_LT(QColor(shot.pixel(3, 3)).lightness(), 60) << "the window's ground";
    // The label's position is mapped to the window, because the picture covers the whole window
    // and is indexed from its corner.
    const QRect head(w.head()->mapTo(&w, QPoint(0, 0)), w.head()->size());
    // Text covers few pixels and its edges blend into the ground, so the brightest pixel of the
    // headline is used and not an average. On the scale of 0 to 255 it must exceed 150 while the
    // ground stays below 60.
    int lightest = 0;
    for (int y = head.top(); y <= head.bottom(); ++y)
        for (int x = head.left(); x <= head.right(); ++x)
            lightest = std::max(lightest, QColor(shot.pixel(x, y)).lightness());
    EXPECT_GT(lightest, 150) << "the headline's text";
    EXPECT_LT(QColor(shot.pixel(head.left() + 1, head.top() + 1)).lightness(), 60) << "the headline's ground";
}

TEST(SelfCheckWindow, BugButtonOnlyInTheTesterEditionWithAServer) {
    // Each tuple is tester, server, expected button. Either condition alone is not enough, and in
    // that case bug_button() returns null, so callers have to test it.
    for (const auto &[tester, server, present] :
         {std::tuple{true, true, true}, std::tuple{true, false, false}, std::tuple{false, true, false}}) {
        Store store;
        Fakes f;
        f.tester = tester;
        f.server = server;
        SelfCheck w(store.settings, f.services());
        EXPECT_EQ(w.bug_button() != nullptr, present) << tester << server;
    }
}

// One whole run with every service faked: the window steps aside, looks at the program that runs
// (never changing the one in use), fills its rows and changes no setting.
TEST(SelfCheckRun, StepsAsideLooksAndShowsEveryGroup) {
    Store store;
    // Stores a value first so that there is a settings file to open; its bytes are compared again
    // after the run.
    store.settings.set(QStringLiteral("tg_login"), QStringLiteral("own"));
    QFile file(store.settings.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Makes Traktor the program in use for this test. It is not in the running set, so the run has
    // to fall back on detection.
    const test::ScopedProgram traktor(core::djsoft::TRAKTOR);
    Fakes f;
    f.running = {&core::djsoft::REKORDBOX, &core::djsoft::SERATO}; // Traktor, the program in use, is closed
    f.tester = true;
    const test::LogCapture log("velmora.selfcheck");
    std::unique_ptr<SelfCheck> kept;
    // The factory is called only when kept is still empty; kept then owns the window.
    open_dialog(kept, store.settings, [&] { return f.services(); });
    ASSERT_TRUE(kept);
    SelfCheck &w = *kept;
    // No event loop has turned since the opening, so what holds here was done directly by the
    // call: the window is hidden, the popup is closed and the DJ program is brought to the front.
    // The picture comes later from the timer.
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(f.hide_popup_calls, 1);
    EXPECT_EQ(f.fronted, QList<const DJApp *>{&core::djsoft::REKORDBOX});
    EXPECT_TRUE(f.captured.isEmpty()) << "the picture waits for the step aside";
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 2000));
    // By the time the window is back the picture has been taken; the other order would put the
    // window itself in front of the DJ program.
    EXPECT_EQ(f.captured, QList<const DJApp *>{&core::djsoft::REKORDBOX});
    EXPECT_EQ(f.activated, 1);
    ASSERT_TRUE(answered(w));
    EXPECT_EQ(f.analysed, QList<const DJApp *>{&core::djsoft::REKORDBOX});
    EXPECT_EQ(&core::djsoft::current(), &core::djsoft::TRAKTOR) << "the self-check never changes the program in use";

    // Fixes the order of the groups too: program and decks, library, internet and server,
    // Telegram. The decks are called 1 and 2 and the list Tag List because Rekordbox is looked at.
    EXPECT_EQ(lines(w.rows()),
              (QStringList{"✓ תוכנת התקלוט: Rekordbox פתוחה", "✓ דק 1: נמצא", "✓ דק 2: נמצא", "✓ Tag List: נמצא",
                           "✓ ספרייה: 1,234 שירים", "✓ אינטרנט: מחובר", "✓ השרת של \u2066DJ\u00A0Velmora\u2069: עונה",
                           "✓ טלגרם: מחובר · 2 קבוצות · 4,321 שירים"}));
    EXPECT_EQ(w.head()->text(), RLM + QStringLiteral("הכול תקין"));
    EXPECT_TRUE(w.tech()->text().startsWith(QStringLiteral("DJ Velmora 1.4.2 · ")));
    EXPECT_TRUE(w.tech()->text().endsWith(QStringLiteral(" · Rekordbox · 1512x945 @ 2.00")));
    EXPECT_TRUE(w.copy_button()->isEnabled());
    ASSERT_TRUE(w.bug_button());
    EXPECT_TRUE(w.bug_button()->isEnabled());
    // The log gets the rows in one line, joined by " | ", with the same text that the window
    // shows.
    EXPECT_TRUE(log.has_line(QStringLiteral("self check: ") + lines(w.rows()).join(QStringLiteral(" | "))));

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "no setting changed";
    file.close();

    // A second opening reuses the window and its services.
    SelfCheck *first = kept.get();
    // This reaches the open window because its services read the members of f on each call.
    f.tracks = [] { return qsizetype(0); };
    f.scanning = true;
    open_dialog(kept, store.settings, [] {
        ADD_FAILURE() << "the services of the first opening stay";
        return Services{};
    });
    EXPECT_EQ(kept.get(), first);
    EXPECT_FALSE(w.isVisible());
    // The run number is part of the wait so that it ends with the second run and cannot be met by
    // the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.run_no() == 2 && w.isVisible(); }, 2000));
    ASSERT_TRUE(answered(w));
    EXPECT_TRUE(lines(w.rows()).contains(QStringLiteral("! ספרייה: סורק עכשיו. נסה שוב בעוד דקה.")));
}

TEST(SelfCheckRun, HeldProgramThatRunsStaysTheOneLookedAt) {
    Store store;
    const test::ScopedProgram rekordbox(core::djsoft::REKORDBOX);
    Fakes f;
    // Both programs run, so detection alone might choose the other one; the program in use has
    // priority as long as it runs.
    f.running = {&core::djsoft::TRAKTOR, &core::djsoft::REKORDBOX};
    SelfCheck w(store.settings, f.services());
    w.start();
    ASSERT_TRUE(answered(w));
    EXPECT_EQ(f.captured, QList<const DJApp *>{&core::djsoft::REKORDBOX});
    EXPECT_EQ(lines(w.rows()).value(0), QStringLiteral("✓ תוכנת התקלוט: Rekordbox פתוחה"));
}

// Headlines by the number of problems, failing row groups and the reading, and an edition without
// Telegram.
TEST(SelfCheckRun, ProblemsAreCountedAndAFailingGroupIsOneRow) {
    struct Case {
        const char *what;
        std::function<void(Fakes &)> set;
        QString head;
        QStringList has; // rows among the answer
        QString last;    // the last row
    };
    const Case cases[] = {
        {"only fine and warning rows",
         [](Fakes &f) { f.tg_chats.clear(); },
         "הכול תקין",
         {"! טלגרם: מחובר, אבל לא נבחרו קבוצות"},
         "! טלגרם: מחובר, אבל לא נבחרו קבוצות"},
        {"the library fails",
         [](Fakes &f) { f.tracks = []() -> qsizetype { throw std::runtime_error("db locked"); }; },
         "נמצאה בעיה אחת",
         {"✗ ספרייה: הבדיקה נכשלה", "✓ אינטרנט: מחובר"},
         "✓ טלגרם: מחובר · 2 קבוצות · 4,321 שירים"},
        {"the reading fails",
         [](Fakes &f) {
             // A throwing reading is treated like one that found nothing: it gives the usual
             // "could not read" row, and the later groups still run.
             f.analyze = [](const ScreenShot &, const DJApp &) -> std::optional<LookResult> {
                 throw std::runtime_error("tesseract");
             };
         },
         "נמצאה בעיה אחת",
         {"✗ קריאת המסך: לא הצלחתי לקרוא את המסך."},
         "✓ טלגרם: מחובר · 2 קבוצות · 4,321 שירים"},
        {"two problems, no Telegram",
         [](Fakes &f) {
             // The two problems are the closed program and the missing internet. Without a server
             // there is no server row to count, and without Telegram the internet row comes last.
             f.telegram = false;
             f.online = false;
             f.server = false;
             f.running.clear();
         },
         "נמצאו 2 בעיות",
         {"✗ תוכנת התקלוט: לא פתוחה. פתח אותה ולחץ \"בדוק שוב\"."},
         "✗ אינטרנט: אין חיבור"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        const test::ScopedProgram traktor(core::djsoft::TRAKTOR);
        Fakes f;
        // Set before c.set(f), so that a case can clear it.
        f.running = {&core::djsoft::TRAKTOR};
        c.set(f);
        const test::LogCapture log("velmora.selfcheck");
        SelfCheck w(store.settings, f.services());
        w.start();
        ASSERT_TRUE(answered(w));
        EXPECT_EQ(w.head()->text(), RLM + c.head);
        const QStringList got = lines(w.rows());
        for (const QString &row : c.has)
            EXPECT_TRUE(got.contains(row)) << row.toStdString() << "\n" << got.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(got.last(), c.last);
        if (c.head != QStringLiteral("הכול תקין")) {
            EXPECT_TRUE(w.head()->styleSheet().contains(QStringLiteral("#FF5B4D")));
        }
        if (QString::fromUtf8(c.what) == QStringLiteral("the library fails")) {
            // The log names the group and the exception, which the row itself leaves out; here
            // they stand on two lines of one message.
            EXPECT_TRUE(log.contains(QStringLiteral("self check: ספרייה\nstd::runtime_error: db locked")));
        }
        if (QString::fromUtf8(c.what) == QStringLiteral("two problems, no Telegram")) {
            EXPECT_TRUE(f.captured.isEmpty()) << "no picture without a DJ program";
        }
    }
}

// A run that a newer one replaced: its picture is never taken and its answer never shown.
TEST(SelfCheckRun, AStaleRunsAnswerIsDropped) {
    Store store;
    Fakes f;
    f.running = {&core::djsoft::TRAKTOR};
    // These are declared before the window because a worker may still use them while the window is
    // being destroyed.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> block{false}, waiting{false};
    // With `block` set, the next library answer waits until the test lets it go.
    f.tracks = [&]() -> qsizetype {
        // The exchange reads and clears the flag in one step, so exactly one call is held: run 3
        // takes it, and run 4 passes through with 222 while run 3 is still waiting.
        if (block.exchange(false)) {
            waiting = true;
            std::unique_lock lock(m);
            // The condition is tested under the lock, so a wake-up without cause does not let it
            // go on, and a release set before the wait begins is not missed.
            cv.wait(lock, [&] { return release; });
            return 111;
        }
        return 222;
    };
    Services s = f.services();
    // Longer than the 50 ms between the two starts below, so the second start arrives while the
    // first run is still waiting for its picture.
    s.step_aside_ms = 150;
    SelfCheck w(store.settings, s);

    // Two starts within the step aside: one picture, for the second.
    w.start();
    QTest::qWait(50);
    w.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 2000));
    ASSERT_TRUE(answered(w));
    EXPECT_EQ(f.captured.size(), 1);
    EXPECT_EQ(w.run_no(), 2);

    // A new run while the previous run's worker is still checking: the older answer is dropped.
    block = true;
    w.start(); // run 3: waits in the library row
    // Makes sure that run 3 is really held in the library row; a new start before that could let
    // run 4 take the block instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, 2000));
    EXPECT_FALSE(w.again_button()->isEnabled());
    w.start(); // run 4
    // Run 4 finishes although run 3 is still held, so a new run does not wait for the old worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.run_no() == 4 && w.isVisible(); }, 2000));
    ASSERT_TRUE(answered(w));
    EXPECT_TRUE(lines(w.rows()).contains(QStringLiteral("✓ ספרייה: 222 שירים")));
    // Kept before run 3 is released, so that a late answer changing any row would be noticed.
    const Rows shown = w.rows();
    {
        std::lock_guard lock(m);
        // Changed under the mutex that the waiting call uses, so the notification below cannot
        // fall between its test and its sleep.
        release = true;
    }
    cv.notify_all();
    // Gives the late answer time to arrive through the event loop; without the wait the checks
    // would pass before it had a chance to do harm.
    QTest::qWait(300);
    EXPECT_EQ(w.rows(), shown);
    EXPECT_FALSE(lines(w.rows()).contains(QStringLiteral("✓ ספרייה: 111 שירים")));
    EXPECT_TRUE(w.again_button()->isEnabled());
    EXPECT_TRUE(w.copy_button()->isEnabled());
}

TEST(SelfCheckRun, ClosingWhileCheckingHidesTheAnswerUntilTheNextRun) {
    Store store;
    Fakes f;
    f.running = {&core::djsoft::TRAKTOR};
    std::atomic<bool> go{false};
    // Holds the worker in the library row until go is set, so the window can be examined and
    // closed in the middle of a run.
    f.tracks = [&] {
        while (!go)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return qsizetype(5);
    };
    SelfCheck w(store.settings, f.services());
    w.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 2000));
    // The window comes back before the answer is known, with the waiting headline and nothing to
    // copy yet.
    EXPECT_EQ(w.head()->text(), RLM + QStringLiteral("⏳ בודק…"));
    EXPECT_FALSE(w.copy_button()->isEnabled());
    QPushButton *close = nullptr;
    // Found by its text, as the window is not asked for this button through an accessor as it is
    // for the others.
    for (QPushButton *b : w.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("סגור"))
            close = b;
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isEnabled());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    go = true;
    // Waits on the button alone, since the window is meant to stay hidden and answered() needs it
    // visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.again_button()->isEnabled(); }, 5000));
    EXPECT_FALSE(w.isVisible());
    // The answer is still stored in the closed window; it just does not bring the window back.
    EXPECT_TRUE(lines(w.rows()).contains(QStringLiteral("✓ ספרייה: 5 שירים")));
}

TEST(SelfCheckRun, GoingDuringARunStopsItsWorker) {
    Store store;
    Fakes f;
    std::atomic<int> groups_after{0};
    f.tracks = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return qsizetype(1);
    };
    f.online = true;
    Services s = f.services();
    s.online = [&] {
        ++groups_after;
        return true;
    };
    // With no step aside the check starts as soon as the event loop turns, so the library answer,
    // which takes 200 ms, is still pending when the inner block destroys the window.
    s.step_aside_ms = 0;
    {
        SelfCheck w(store.settings, s);
        w.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 2000));
    }
    QTest::qWait(50);
    EXPECT_EQ(groups_after, 0) << "the rows after the running one are skipped";
}

TEST(SelfCheckWindow, CopyAndBugReport) {
    Store store;
    Fakes f;
    f.running = {&core::djsoft::TRAKTOR};
    f.tester = true;
    // Both the probe and the server fail, which gives a single network row; the report below is
    // checked for it.
    f.online = false;
    f.server_error = QStringLiteral("offline");
    SelfCheck w(store.settings, f.services());
    w.start();
    ASSERT_TRUE(answered(w));

    // Emptied first, so an image found afterwards can only come from the button.
    QApplication::clipboard()->clear();
    QTest::mouseClick(w.copy_button(), Qt::LeftButton);
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    EXPECT_EQ(w.copy_button()->text(), QStringLiteral("הועתק ✔"));
    QTest::qWait(1000);
    // A second press while the label still says "copied" must not extend that time. At 1.3 s after
    // the first press the label is still there; at 2.9 s it has to be back, although just 1.9 s
    // have passed since the second press.
    QTest::mouseClick(w.copy_button(), Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_EQ(w.copy_button()->text(), QStringLiteral("הועתק ✔"));
    QTest::qWait(1600); // 2.9 s after the first press (the timer may run 5 % late)
    EXPECT_EQ(w.copy_button()->text(), QStringLiteral("העתק תמונה"));

    QTest::mouseClick(w.bug_button(), Qt::LeftButton);
    ASSERT_EQ(f.bugs.size(), 1);
    EXPECT_EQ(f.bugs[0].first, &store.settings);
    // The report is the heading, the rows as the DJ reads them and the line of facts, each on its
    // own line. It is built from the rows on screen, so no new run is needed.
    EXPECT_EQ(f.bugs[0].second, QStringLiteral("בדיקה עצמית:\n") + lines(w.rows()).join(QLatin1Char('\n')) +
                                    QLatin1Char('\n') + w.tech()->text());
    EXPECT_TRUE(f.bugs[0].second.contains(QStringLiteral("✗ אינטרנט: אין חיבור")));
    // The window steps out of the way when the bug window opens.
    EXPECT_FALSE(w.isVisible());
}

// A picture of a run with rows of all three kinds, for looking at.
TEST(SelfCheckWindow, Picture) {
    Store store;
    Fakes f;
    f.running = {&core::djsoft::TRAKTOR};
    // Deck A alone gives all three marks in one group: A is found (✓), B is not (✗), and the
    // preparation list is a warning (!).
    f.analyze = [](const ScreenShot &, const DJApp &) { return view_with({'A'}, false); };
    // The internet probe still succeeds, so the picture has a fine internet row followed by a
    // failed server row.
    f.server_error = QStringLiteral("offline");
    f.tg_chats.clear();
    // Needed for the bug button to appear in the picture; the fake server is ready by default.
    f.tester = true;
    f.traktor_version = platform::Version{3, 11, 1};
    SelfCheck w(store.settings, f.services());
    w.start();
    ASSERT_TRUE(answered(w));
    QTest::qWait(50);
    // Nothing compares the picture with an earlier one; the test fails here only if it cannot be
    // saved.
    ASSERT_TRUE(w.grab().save(toolstest::shots_dir() + QStringLiteral("/selfcheck.png")));
}

} // namespace
