/*
 * Runs the shell's main function and turns an exception that escapes it into a log entry and,
 * where fitting, a message to the DJ. A failure before the start is shown in a Qt window by tell;
 * if that throws as well, plain shows it without Qt's widgets. A failure while closing, or in a
 * copy the login started, is just logged. Services supplies the replaceable steps, and most of its
 * empty entries fall back to the defaults here. The log is shut down last, after which the process
 * exits with code 1.
 */
#include "app/startup.h"

#include "app/autostart.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/osflags.h"
#include "server/report.h"
#include "server/requests.h"
#include "server/server.h"
#include "tools/bug_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace velmora::app::startup {

namespace {

constexpr QChar RLM(u'\u200F'); // right-to-left mark
constexpr QChar LRI(u'\u2066'); // left-to-right isolate
constexpr QChar PDI(u'\u2069'); // end of the isolate
constexpr int PLAIN_WAIT_MS = 300 * 1000;

using server::report::first_code_points;

// Used while another failure is being handled, so an exception from describing or logging is
// swallowed here.
void log_failure(const char *what, std::exception_ptr e) {
    try {
        qCCritical(core::log::lcVelmora, "%s\n%s", what, qUtf8Printable(core::guard::describe(e).text()));
    } catch (...) {
    }
}

// A widget application for the window: the running one, else one made from the process's words.
QApplication *widget_app(std::unique_ptr<QApplication> &own, const QStringList &arguments) {
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app;
    // Qt allows one application object, so a QApplication cannot be made beside a plain
    // QCoreApplication. The throw sends handle_failure on to the plain message.
    if (QCoreApplication::instance())
        throw std::runtime_error("the running application has no windows");
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // With no display QApplication ends the process instead of throwing, which would skip the
    // plain message, so this is tested beforehand.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        throw std::runtime_error("no display to show a window on");
#endif
    // QApplication keeps references to its arguments for its whole life.
    static std::vector<QByteArray> words;
    static std::vector<char *> argv;
    static int argc = 0;
    words.clear();
    argv.clear();
    for (const QString &a : arguments)
        words.push_back(a.toLocal8Bit());
    // QApplication needs at least a program name, so argc is never below 1.
    if (words.empty())
        words.push_back(QByteArrayLiteral("DJVelmora"));
    // These pointers lead into words, so words is complete before they are taken and is not
    // changed afterwards.
    for (QByteArray &w : words)
        argv.push_back(w.data());
    // The closing null is not counted: two words give argc 2 and three entries in argv.
    argv.push_back(nullptr);
    argc = int(words.size());
    own = std::make_unique<QApplication>(argc, argv.data());
    return own.get();
}

} // namespace

Services default_services() {
    Services s;
    s.arguments = [] { return app::autostart::process_arguments(); };
    s.report_ready = [] { return server::ready(); };
    // The report's request runs on a pool the hook holds, for as long as the services live.
    s.open_bug_dialog = [requests = std::make_shared<server::Requests>()](core::settings::Settings &store,
                                                                          const QString &text) {
        tools::bug_dialog::open_dialog(store, *requests, text);
    };
    s.open_settings = [] { return std::make_unique<core::settings::Settings>(); };
    return s;
}

int run(const std::function<int()> &shell_main) { return run(shell_main, default_services()); }

int run(const std::function<int()> &shell_main, const Services &services) {
    try {
        return shell_main();
    } catch (...) {
        handle_failure(std::current_exception(), services);
        ::_exit(1);
    }
}

void handle_failure(std::exception_ptr e, const Services &services) {
    log_failure(started ? "error while closing" : "the app could not open", e);
    // Checked in this order, so the process's arguments are not looked at once the app has
    // started.
    if (!started && !with_the_computer(services)) {
        try {
            if (services.tell)
                services.tell(e);
            else
                tell(e, services);
        } catch (...) {
            // Logs why the window failed; the plain message below still reports the first failure,
            // e.
            log_failure("startup message", std::current_exception());
            if (services.plain)
                services.plain(e);
            else
                plain(e);
        }
    }
    core::log::shutdown();
}

bool with_the_computer(const Services &services) {
    try {
        return app::autostart::started_by_login(services.arguments ? services.arguments()
                                                                   : app::autostart::process_arguments());
    } catch (...) {
        // If the arguments cannot be read the start counts as the DJ's own, so the message is
        // shown.
        return false;
    }
}

QString short_text(std::exception_ptr e) {
    const core::guard::Failure f = core::guard::describe(e);
    QString text;
    try {
        // Scrubbed before it is cut to 200 code points, so the cut cannot split something the
        // scrubbing would have recognised. If scrubbing throws, the type name stands alone.
        text = server::report::scrub(f.short_type() + QLatin1String(": ") + f.message);
    } catch (...) {
        text = f.short_type(); // never shown unscrubbed
    }
    return first_code_points(text, 200);
}

std::unique_ptr<QMessageBox> make_box(const QString &technical, bool offer_report) {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Critical);
    box->setWindowTitle(APP_TITLE.toString());
    box->setText(RLM + INTRO.toString() + QLatin1Char('\n') + RLM + TRY.toString());
    box->setLayoutDirection(Qt::RightToLeft);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The mark at the start of each line makes it run right to left whatever its first letter is;
    // the isolate keeps the technical text, mostly Latin, from being reordered by the Hebrew
    // around it.
    box->setInformativeText(RLM + (offer_report ? INFO_REPORT : INFO_PHOTO).toString() + QLatin1Char('\n') + LRI +
                            technical + PDI);
    // tell recognises the button by its object name, so the label can change freely but "send"
    // cannot.
    if (offer_report)
        box->addButton(SEND.toString(), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("send"));
    box->addButton(CLOSE.toString(), QMessageBox::RejectRole)->setObjectName(QStringLiteral("close"));
    return box;
}

void tell(std::exception_ptr e, const Services &services) {
    // Declared first so that it is destroyed last: the box is a widget and has to go before the
    // application.
    std::unique_ptr<QApplication> own;
    QApplication *app =
        widget_app(own, services.arguments ? services.arguments() : app::autostart::process_arguments());
    // Otherwise closing the box, as the last visible window, would ask the application to quit
    // just before the report window opens.
    app->setQuitOnLastWindowClosed(false);
    // Windows left over from the failed start would stand around or over the box.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();

    bool offer = false;
    std::unique_ptr<core::settings::Settings> store;
    try {
        store = services.open_settings ? services.open_settings() : std::make_unique<core::settings::Settings>();
        // Set after the store is opened, so a failure there leaves offer false and the box appears
        // without its send button. The use of *store below relies on this.
        offer = services.report_ready && services.report_ready() && bool(services.open_bug_dialog);
    } catch (...) {
        log_failure("startup message: settings", std::current_exception());
        offer = false;
    }

    const QString technical = short_text(e);
    std::unique_ptr<QMessageBox> box = make_box(technical, offer);
    box->exec();
    // Null when the box ended without a button, hence the test below.
    const QAbstractButton *clicked = box->clickedButton();
    if (offer && clicked && clicked->objectName() == QLatin1String("send"))
        services.open_bug_dialog(*store, REPORT_START.toString() + technical);
}

QString plain_text(const QString &technical) {
    return INTRO.toString() + QLatin1Char('\n') + TRY.toString() + QLatin1String("\n\n") + technical;
}

// The text travels as an argument to the script, not inside it, so quotes and backslashes in an
// error message need no escaping and cannot break the script.
QStringList plain_arguments(const QString &text) {
    return {QStringLiteral("-e"),
            QStringLiteral("on run a"),
            QStringLiteral("-e"),
            QStringLiteral("display alert \"DJ Velmora\" message (item 1 of a)"),
            QStringLiteral("-e"),
            QStringLiteral("end run"),
            text};
}

void plain(std::exception_ptr e) {
    try {
        const QString text = plain_text(short_text(e));
        if (core::is_mac) {
            // The alert is a separate process, so it needs no QApplication; the waits below work
            // without an event loop.
            QProcess alert;
            alert.start(QStringLiteral("osascript"), plain_arguments(text));
            if (!alert.waitForStarted())
                throw std::runtime_error("osascript could not be started");
            // Waits up to 300,000 ms, five minutes, for the alert to be dismissed. After that the
            // process is killed and waited for, so that the QProcess is not destroyed while it
            // still runs.
            if (!alert.waitForFinished(PLAIN_WAIT_MS)) {
                alert.kill();
                alert.waitForFinished();
                throw std::runtime_error("the alert was not dismissed in time");
            }
        } else {
            const QByteArray bytes = text.toUtf8() + '\n';
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        }
    } catch (...) {
        // The last resort has nothing to fall back on, so its own failure is logged and goes no
        // further.
        log_failure("plain startup message", std::current_exception());
    }
}

} // namespace velmora::app::startup
