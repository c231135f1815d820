/*
 * Feeds exceptions to the start-up guard and checks what it logs and which message the DJ gets: an
 * error window, a plain system alert or nothing. Fixture supplies the services the guard calls,
 * with switches for what fails and counters for what was reached. The window is a real one that
 * blocks handle_failure() until it is closed, so a WindowDriver must exist before the call; its
 * timer fires inside the window's own event loop and presses a button. The texts, the alert's
 * arguments and a shell that returns normally are tested without a window.
 */
#include "app/startup.h"

#include "../core/helpers.h"
#include "core/osflags.h"
#include "test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace velmora;

namespace {

// Waits for the start-up error window, notes what it shows and closes it with the named button
// ("send" or "close"), as the DJ would.
class WindowDriver {
public:
    // The timer starts at once and keeps polling, so the driver may be made well before the window
    // opens. If none opens, shown stays false, which is how a test sees that the DJ was not
    // disturbed.
    explicit WindowDriver(QString press = QStringLiteral("close")) : m_press(std::move(press)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }
    bool shown = false;
    QString title, text, informative;
    QStringList buttons;
    bool right_to_left = false, on_top = false, critical = false;

private:
    // Notes everything before the click, since the click closes the window. It handles one window
    // only and then stops the timer, so m_press has to name a button which that window has;
    // otherwise nobody closes it and the test does not go on.
    void poll() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || shown)
            return;
        shown = true;
        title = box->windowTitle();
        text = box->text();
        informative = box->informativeText();
        // Buttons are noted by object name, so the checks do not depend on their Hebrew labels.
        for (QAbstractButton *b : box->buttons())
            buttons << b->objectName();
        right_to_left = box->layoutDirection() == Qt::RightToLeft;
        on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        critical = box->icon() == QMessageBox::Critical;
        for (QAbstractButton *b : box->buttons())
            if (b->objectName() == m_press)
                b->click();
        m_timer.stop();
    }
    QString m_press;
    QTimer m_timer;
};

// The lambdas hold a pointer to the fixture, so it must outlive the services made from it.
// arguments, report_ready and settings_fail are read when the guard asks, but tell_fails and
// with_dialog are read inside services() and have to be settled before that call.
struct Fixture {
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("/usr/bin/DJVelmora")};
    bool report_ready = false;
    bool tell_fails = false;
    bool settings_fail = false;
    int plain_calls = 0;
    int dialogs = 0;
    QString dialog_text;

    app::startup::Services services(bool with_dialog = false) {
        app::startup::Services s;
        s.arguments = [this] { return arguments; };
        s.report_ready = [this] { return report_ready; };
        s.open_settings = [this] {
            if (settings_fail)
                throw std::runtime_error("settings folder unreadable");
            return std::make_unique<core::settings::Settings>(dir.filePath("settings.json"));
        };
        // Left unset, open_bug_dialog stands for a build that has no bug-report window.
        if (with_dialog)
            s.open_bug_dialog = [this](core::settings::Settings &, const QString &text) {
                ++dialogs;
                dialog_text = text;
            };
        // tell is replaced only to make it fail. Otherwise the default stays and opens the real
        // window, which the driver answers.
        if (tell_fails)
            s.tell = [](std::exception_ptr) { throw std::runtime_error("no window toolkit"); };
        // Replaced in every case, so handle_failure() in these tests counts the alert and does not
        // raise one.
        s.plain = [this](std::exception_ptr) { ++plain_calls; };
        return s;
    }
};

// started is shared by the whole process. The destructor puts it back to false, so a row or test
// that sets it does not change the next one.
struct StartedFlag {
    explicit StartedFlag(bool value) { app::startup::started = value; }
    ~StartedFlag() { app::startup::started = false; }
};

// The right-to-left mark, which the window's Hebrew lines begin with.
const QString RLM(QChar(0x200F));

} // namespace

// After a successful start, or on a start with the computer, the failure is only logged. On a
// start by hand the window opens, and the plain alert comes only if that window fails. The
// record's wording depends on started alone.
TEST(StartupGuard, DecisionTable) {
    const struct {
        bool started, login, window_fails;
        const char *record;
        bool window, alert;
    } rows[] = {
        {false, false, false, "the app could not open", true, false},
        {false, true, false, "the app could not open", false, false},
        {true, false, false, "error while closing", false, false},
        {true, true, false, "error while closing", false, false},
        {false, false, true, "the app could not open", false, true},
        {false, true, true, "the app could not open", false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "started " << row.started << " login " << row.login << " window fails "
                                        << row.window_fails);
        Fixture fx;
        if (row.login)
            fx.arguments << QStringLiteral("--autostart");
        fx.tell_fails = row.window_fails;
        StartedFlag started(row.started);
        test::LogFile log;
        WindowDriver driver;
        app::startup::handle_failure(std::make_exception_ptr(std::runtime_error("boom")), fx.services());
        const QString text = log.text();
        EXPECT_TRUE(text.contains(QStringLiteral("ERROR velmora: %1\nstd::runtime_error: boom\n").arg(row.record)))
            << text.toStdString();
        // The second record is the failure of the window itself. In the last row the window would
        // fail too, but a login start never tries it, so one record remains.
        EXPECT_EQ(text.count(QStringLiteral(" ERROR velmora: ")), row.window_fails && row.alert ? 2 : 1);
        EXPECT_EQ(driver.shown, row.window);
        EXPECT_EQ(fx.plain_calls, row.alert ? 1 : 0);
        if (row.alert) {
            EXPECT_TRUE(
                text.contains(QStringLiteral("ERROR velmora: startup message\nstd::runtime_error: no window toolkit")));
        }
    }
}

TEST(StartupGuard, ErrorWindowWithoutAReport) {
    Fixture fx;
    test::LogFile log;
    WindowDriver driver;
    // The bug dialog is there but report_ready is false, so the window offers only "close" and
    // asks for a photo of the message. The log keeps the type as std::runtime_error, while the
    // window drops std:: and puts a placeholder for the path. That line reads left to right, so
    // U+2066 and U+2069 isolate it from the Hebrew around it.
    app::startup::handle_failure(std::make_exception_ptr(std::invalid_argument("bad deck /home/dj/Music/x.mp3")),
                                 fx.services(true));
    ASSERT_TRUE(driver.shown);
    EXPECT_EQ(driver.title, QStringLiteral("DJ Velmora"));
    EXPECT_EQ(driver.text, RLM + QStringLiteral("התוכנה לא הצליחה להיפתח.\n") + RLM +
                               QStringLiteral("נסה להפעיל מחדש את המחשב ולפתוח שוב."));
    EXPECT_EQ(driver.informative,
              RLM + QStringLiteral("אם זה קורה שוב, צלם את ההודעה הזאת ושלח למי שנתן לך את התוכנה.\n") + QChar(0x2066) +
                  QStringLiteral("invalid_argument: bad deck <קובץ>") + QChar(0x2069));
    EXPECT_EQ(driver.buttons, QStringList{"close"});
    EXPECT_TRUE(driver.right_to_left);
    EXPECT_TRUE(driver.on_top);
    EXPECT_TRUE(driver.critical);
    EXPECT_EQ(fx.dialogs, 0);
}

TEST(StartupGuard, SendOpensTheBugReportWithTheTechnicalLine) {
    // Both answers are tried, to show that offering the report does not open it: with "close" the
    // dialog count stays 0.
    for (const bool press_send : {true, false}) {
        Fixture fx;
        fx.report_ready = true;
        WindowDriver driver(press_send ? QStringLiteral("send") : QStringLiteral("close"));
        app::startup::handle_failure(std::make_exception_ptr(std::runtime_error("no library")), fx.services(true));
        ASSERT_TRUE(driver.shown);
        EXPECT_EQ(driver.buttons, (QStringList{"send", "close"}));
        EXPECT_TRUE(driver.informative.startsWith(RLM + QStringLiteral("אם זה קורה שוב, לחץ \"שלח תקלה\".\n")));
        EXPECT_EQ(fx.dialogs, press_send ? 1 : 0);
        if (press_send) {
            EXPECT_EQ(fx.dialog_text, QStringLiteral("התוכנה לא נפתחה. runtime_error: no library"));
        }
    }
}

TEST(StartupGuard, NoReportWhenTheServerOrTheWindowOrTheSettingsAreMissing) {
    const struct {
        bool ready, dialog, settings_fail;
        bool logged;
    } rows[] = {
        {false, true, false, false}, // no server address
        {true, false, false, false}, // no bug-report window in this build
        {true, true, true, true},    // the settings cannot be opened
    };
    for (const auto &row : rows) {
        Fixture fx;
        fx.report_ready = row.ready;
        fx.settings_fail = row.settings_fail;
        test::LogFile log;
        WindowDriver driver;
        // Whatever is missing costs only the "send" button; the window still opens and can be
        // closed. Settings that cannot be opened also get a log record of their own, beside the
        // one for the error that started it all.
        app::startup::handle_failure(std::make_exception_ptr(std::runtime_error("x")), fx.services(row.dialog));
        EXPECT_TRUE(driver.shown);
        EXPECT_EQ(driver.buttons, QStringList{"close"});
        EXPECT_EQ(
            log.contains("ERROR velmora: startup message: settings\nstd::runtime_error: settings folder unreadable"),
            row.logged);
    }
}

TEST(StartupGuard, TechnicalLine) {
    // Fixes the name to look for. It is replaced whatever its case, so DJ_NOA in a message becomes
    // <user>. A path takes the rest of the text with it: "open /home/dj_noa/set.m3u failed" keeps
    // nothing after "open" but the placeholder.
    test::ScopedEnv user("USER", "dj_noa");
    // The line is cut at 200 characters, type included: "runtime_error: " takes 15, which leaves
    // 185 of the 250 emoji. Each emoji is two QChars, so a cut that counted QChars would keep
    // fewer and could split one in half.
    const QString astral = QString(QStringLiteral("🎧")).repeated(250);
    const struct {
        std::exception_ptr e;
        QString line;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("")), QStringLiteral("runtime_error: ")},
        {std::make_exception_ptr(std::out_of_range("deck 3")), QStringLiteral("out_of_range: deck 3")},
        {std::make_exception_ptr(std::runtime_error("open /home/dj_noa/set.m3u failed")),
         QStringLiteral("runtime_error: open <קובץ>")},
        {std::make_exception_ptr(std::runtime_error("user DJ_NOA here")),
         QStringLiteral("runtime_error: user <user> here")},
        {std::make_exception_ptr(std::runtime_error(astral.toStdString())),
         QStringLiteral("runtime_error: ") + QString(QStringLiteral("🎧")).repeated(200 - 15)},
        {std::make_exception_ptr(7), QStringLiteral("int: ")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::startup::short_text(c.e).toStdString(), c.line.toStdString());
}

TEST(StartupGuard, AlertHandsTheTextOverAsAnArgument) {
    const QString text = app::startup::plain_text(QStringLiteral("runtime_error: \"quoted\" & end run"));
    EXPECT_EQ(text, QStringLiteral("התוכנה לא הצליחה להיפתח.\nנסה להפעיל מחדש את המחשב ולפתוח שוב.\n\nruntime_error: "
                                   "\"quoted\" & end run"));
    // The text travels as the last argument and the script reads it as item 1 of a. Quotes, & or
    // "end run" in a message therefore stay plain text and cannot change the script.
    EXPECT_EQ(app::startup::plain_arguments(text),
              (QStringList{"-e", "on run a", "-e", "display alert \"DJ Velmora\" message (item 1 of a)", "-e",
                           "end run", text}));

    // On macOS without the tool (as here) the failure is logged and plain returns normally.
    core::ScopedOs mac(true, false);
    test::LogFile log;
    app::startup::plain(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_TRUE(log.contains("ERROR velmora: plain startup message\n")) << log.text().toStdString();
}

// A non-zero code is a result and not a failure: run() hands back 3 unchanged and logs nothing.
TEST(StartupGuard, ShellThatReturnsIsLeftAlone) {
    Fixture fx;
    test::LogFile log;
    EXPECT_EQ(app::startup::run([] { return 0; }, fx.services()), 0);
    EXPECT_EQ(app::startup::run([] { return 3; }, fx.services()), 3);
    EXPECT_EQ(log.text(), QString());
}
