/*
 * Checks the DJ program, the library, the network and, if supplied, Telegram, and shows the
 * outcome as rows marked OK, WARN or BAD. A run has four steps: start hides the window, look takes
 * the screenshot and copies the current state on the GUI thread, work does the slow checks on a
 * pool thread, and show_rows displays the result back on the GUI thread. Runs are numbered, and
 * look and show_rows ignore a run that is no longer the latest. The check functions get their
 * answers through Services and TelegramCheck; system_services supplies the real calls.
 */
#include "tools/selfcheck.h"
#include "kit/bidi.h"

#include "core/edition.h"
#include "core/guard.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "screen/analysis.h"
#include "screen/capture.h"
#include "server/report.h"
#include "server/server.h"
#include "kit/brand.h"
#include "kit/numbers.h"
#include "kit/question.h"
#include "kit/settings_look.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/utsname.h>

#include <cstdio>

Q_LOGGING_CATEGORY(lcSelfcheck, "velmora.selfcheck")

namespace velmora::tools::selfcheck {

namespace {

// The invisible right-to-left mark. Put in front of a label's text, it makes the first strong
// character a right-to-left one even when the text begins with a Latin program name.
const QChar RLM(0x200F);

// "again": the caption of the window's check-again button, quoted in the rows' texts.
const QString AGAIN = QStringLiteral("בדוק שוב");

QString failure_text(std::exception_ptr e) { return core::guard::describe(e).text(); }

} // namespace

// Built on the first call and then shared. A mark outside the three gives an empty colour from
// value().
const QMap<QString, QString> &COLORS() {
    static const QMap<QString, QString> colors{
        {OK, QStringLiteral("#2FB562")}, {WARN, QStringLiteral("#D9A520")}, {BAD, QStringLiteral("#FF5B4D")}};
    return colors;
}

QString NO_XTEST() {
    return QStringLiteral("לשרת ה-X של התצוגה חסרה ההרחבה XTest, ולכן ") + kit::NAME_IN_TEXT() +
           QStringLiteral(" לא יכול לגרור שירים לדקים.");
}

// ---- the rows -----------------------------------------------------------------------------------

Rows check_screen(const core::settings::Settings &settings, const Services &s, const Look &look) {
    // look.app must not be null; SelfCheck::look falls back to the program in use when none is
    // running.
    const core::djsoft::DJApp &app = *look.app;
    const QString program = QString(app.name);
    const QString dj = QStringLiteral("תוכנת התקלוט");
    if (!s.detect())
        return {{BAD, dj, QStringLiteral("לא פתוחה. פתח אותה ולחץ \"") + AGAIN + QStringLiteral("\".")}};
    Rows rows{{OK, dj, program + QStringLiteral(" פתוחה")}};
    if (s.accessibility && !s.accessibility())
        rows.append(core::is_mac ? Row{BAD, QStringLiteral("הרשאת נגישות"),
                                       QStringLiteral("חסרה. הגדרות המערכת ← פרטיות ואבטחה ← נגישות.")}
                                 : Row{BAD, QStringLiteral("גרירת שירים"), NO_XTEST()});
    // Without screen access no deck could be found, so the function stops at this one reason
    // instead of adding a misleading row for each deck. The accessibility row above only joins the
    // list and lets the checks go on.
    if (s.screen_allowed && !s.screen_allowed()) {
        rows.append(core::is_mac
                        ? Row{BAD, QStringLiteral("הרשאת הקלטת מסך"),
                              QStringLiteral("חסרה. הגדרות המערכת ← פרטיות ואבטחה ← הקלטת מסך.")}
                        : Row{BAD, QStringLiteral("קריאת המסך"), QStringLiteral("לא הצלחתי לקרוא את המסך של התצוגה.")});
        return rows;
    }
    // Hand-set positions count only for Traktor with auto_positions off; an unset value reads as
    // on. Manual mode needs no screen reading, so a missing view is no failure there. In automatic
    // mode the return below guarantees that look.view is set for the rest of the function, which
    // dereferences it.
    const bool manual = app == core::djsoft::TRAKTOR && !settings.get(QStringLiteral("auto_positions")).to_bool(true);
    if (!look.view && !manual) {
        // The causes are tried in the order in which reading depends on them: no screenshot, then
        // no text recognition, then a failure of the reading itself.
        QString text;
        if (!look.shot)
            text = QStringLiteral("החלון של ") + program + QStringLiteral(" ממוזער או לא על המסך. פתח אותו ולחץ \"") +
                   AGAIN + QStringLiteral("\".");
        else if (s.ocr_missing && s.ocr_missing())
            text = QStringLiteral("חסר במחשב רכיב קריאת מסך באנגלית. מתקינים מתוך ⚙ הגדרות, בעמוד הדקים.");
        else
            text = QStringLiteral("לא הצלחתי לקרוא את המסך.");
        rows.append({BAD, QStringLiteral("קריאת המסך"), text});
        return rows;
    }
    std::optional<platform::Rect> rect;
    // An empty rectangle is passed on as "no rectangle", not as a window of zero size.
    if (look.view && look.view->rect.width() > 0 && look.view->rect.height() > 0) {
        const screen::Rect &r = look.view->rect;
        rect = platform::Rect{r.left, r.top, r.right, r.bottom};
    }
    const bool loader = bool(s.learned);
    // The letters A and B are the lookup keys; the row shows the program's own name for the deck.
    // If Traktor's deck A is missing from the view but present in look.spots, the row is OK and
    // s.learned is not asked. In another program the same deck would be BAD.
    for (int deck = 0; deck < 2; ++deck) {
        const QString letter = deck == 0 ? QStringLiteral("A") : QStringLiteral("B");
        const QString name = QStringLiteral("דק ") + QString(app.decks[deck]);
        if (manual) {
            const bool set = !settings.get(deck == 0 ? QStringLiteral("deck_a") : QStringLiteral("deck_b")).is_null();
            rows.append({set ? OK : BAD, name,
                         set ? QStringLiteral("מיקום ידני מסומן") : QStringLiteral("מיקום ידני לא מסומן")});
        } else if (look.view->decks.contains(letter.at(0).toLatin1())) {
            rows.append({OK, name, QStringLiteral("נמצא")});
        } else if (loader && app == core::djsoft::TRAKTOR &&
                   (look.spots.contains(letter) || s.learned(letter, rect).has_value())) {
            rows.append({OK, name, QStringLiteral("לפי המקום שלימדת בגרירה")});
        } else {
            rows.append({BAD, name, QStringLiteral("לא נמצא על המסך של ") + program});
        }
    }
    const QString prep = QString(app.prep);
    if (manual) {
        // A missing prep gives WARN in both modes, never BAD, so it does not count as a problem in
        // the window's heading.
        const bool set = !settings.get(QStringLiteral("prep_pos")).is_null();
        rows.append(
            {set ? OK : WARN, prep, set ? QStringLiteral("מיקום ידני מסומן") : QStringLiteral("מיקום ידני לא מסומן")});
    } else if (look.view->prep) {
        rows.append({OK, prep, QStringLiteral("נמצא")});
    } else {
        rows.append({WARN, prep,
                     QStringLiteral("לא מוצג עכשיו על המסך. צריך אותו רק בשביל ") +
                         kit::ltr(QStringLiteral("Shift+↑")) + QLatin1Char('.')});
    }
    return rows;
}

Row check_library(const Services &s) {
    // Songs already found outweigh a running scan: 500 songs during a scan is OK with a note, 0
    // songs during a scan is WARN, and 0 without a scan is BAD.
    const qsizetype n = s.track_count();
    const bool scanning = s.scanning();
    const QString name = QStringLiteral("ספרייה");
    if (n > 0)
        return {OK, name,
                kit::grouped(n) + QStringLiteral(" שירים") + (scanning ? QStringLiteral(" (סורק עכשיו)") : QString())};
    if (scanning)
        return {WARN, name, QStringLiteral("סורק עכשיו. נסה שוב בעוד דקה.")};
    return {BAD, name, QStringLiteral("לא נמצאו שירים. ⚙ ← ספרייה ← סרוק.")};
}

Rows check_net(const Services &s) {
    const QString net = QStringLiteral("אינטרנט");
    const QString maker = QStringLiteral("השרת של ") + kit::NAME_IN_TEXT();
    const Row connected{OK, net, QStringLiteral("מחובר")};
    const Row offline{BAD, net, QStringLiteral("אין חיבור")};
    if (!s.server_ready())
        return {s.online() ? connected : offline};
    try {
        // An answer from the server also proves the internet connection, so online() is asked only
        // after a failure, to tell a dead connection (one row) from a server that alone does not
        // answer (two rows). Exceptions other than ServerError leave this function and become a
        // failed-check row in work.
        s.read_switches();
        return {connected, {OK, maker, QStringLiteral("עונה")}};
    } catch (const server::ServerError &e) {
        if (!s.online())
            return {offline};
        return {
            connected,
            {BAD, maker, QStringLiteral("לא עונה (") + e.code + QStringLiteral("). אולי אנטי-וירוס או הרשת חוסמים.")}};
    }
}

Row check_telegram(const TelegramCheck &tg, bool tester) {
    const QString name = QStringLiteral("טלגרם");
    const QString optional = QStringLiteral("לא מחובר (לא חובה)");
    // The conditions run from cheap to costly: no connection is tried before the terms, for
    // testers, and the key are in place. Telegram is optional, so an incomplete setup is WARN;
    // only a failed connection attempt is BAD.
    if (tester && !tg.terms_accepted())
        return {WARN, name, optional};
    if (!tg.has_key())
        return {WARN, name, optional};
    bool signed_in = false;
    try {
        signed_in = tg.is_authorized(25);
    } catch (...) {
        qCInfo(lcSelfcheck, "self check: telegram %s", qUtf8Printable(failure_text(std::current_exception())));
        return {BAD, name, QStringLiteral("לא הצלחתי להתחבר לטלגרם")};
    }
    if (!signed_in)
        return {WARN, name, QStringLiteral("לא מחובר (לא חובה). ⚙ ← טלגרם ← חיבור.")};
    const QList<qint64> chats = tg.chats();
    if (chats.isEmpty())
        return {WARN, name, QStringLiteral("מחובר, אבל לא נבחרו קבוצות")};
    qint64 songs = 0;
    // The stored coverage may include chats that are not selected, so only selected ones are
    // summed. With chats 1 and 2 selected and coverage of 100 songs for chat 1 and 50 for chat 3,
    // the total is 100.
    if (tg.in_memory()) {
        songs = tg.track_count();
    } else {
        const QHash<qint64, qint64> coverage = tg.coverage();
        for (auto it = coverage.begin(); it != coverage.end(); ++it)
            if (chats.contains(it.key()))
                songs += it.value();
    }
    return {OK, name,
            QStringLiteral("מחובר · ") + QString::number(chats.size()) + QStringLiteral(" קבוצות · ") +
                kit::grouped(songs) + QStringLiteral(" שירים")};
}

QString facts(const Services &s, const Look &look) {
    QStringList parts{QStringLiteral("DJ Velmora ") + s.version};
    struct utsname u {};
    if (::uname(&u) == 0)
        parts << QString::fromLocal8Bit(u.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(u.release);
    else
        parts << QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    // A failure in this block is logged and the parts gathered so far are still returned, so the
    // technical line at least names the app version and the system.
    try {
        std::optional<platform::Version> version;
        if (*look.app == core::djsoft::TRAKTOR && s.traktor_version)
            version = s.traktor_version();
        // The Traktor version is shown only together with a running program; with none detected, a
        // version read above is dropped.
        if (s.detect()) {
            QString program = QString(look.app->name);
            if (version)
                program += QStringLiteral(" %1.%2.%3").arg((*version)[0]).arg((*version)[1]).arg((*version)[2]);
            parts << program;
        }
        if (look.shot) {
            char scale[32];
            std::snprintf(scale, sizeof scale, "%.2f", look.shot->ui_scale.value_or(screen::REF_SCALE));
            parts << QStringLiteral("%1x%2 @ %3")
                         .arg(look.shot->rect.width())
                         .arg(look.shot->rect.height())
                         .arg(QLatin1String(scale));
        }
    } catch (...) {
        qCCritical(lcSelfcheck, "self check facts\n%s", qUtf8Printable(failure_text(std::current_exception())));
    }
    return parts.join(QStringLiteral(" · "));
}

// Blocks the calling thread for the name lookup and then up to timeout_ms for each address: two
// silent addresses at 3000 ms can take 6 seconds. It belongs on a worker thread. A failed lookup
// yields no addresses and so false.
bool online(const QString &host, quint16 port, int timeout_ms) {
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress &address : info.addresses()) {
        QTcpSocket socket;
        socket.connectToHost(address, port);
        if (socket.waitForConnected(timeout_ms)) {
            // Only the connection itself was the question, so it is dropped at once, with no
            // orderly closing to wait for.
            socket.abort();
            return true;
        }
    }
    return false;
}

// Leaves track_count, scanning, learned, session_spots, hide_popup, telegram and bug_dialog
// unassigned, for the caller to fill in. check_library calls the first two without testing them,
// so they need a target; the others are tested before use.
Services system_services() {
    Services s;
    s.detect = [] {
        return core::djsoft::detect([](const QString &prefix) { return platform::program_shown(prefix); });
    };
    s.process_running = [](const QString &prefix) { return platform::program_shown(prefix); };
    s.accessibility = [] { return platform::has_permissions(false); };
    s.screen_allowed = [] { return platform::can_read_screen(false); };
    s.ocr_missing = [] { return screen::screen_reader()->ocr().missing(); };
    s.traktor_version = [] { return platform::traktor_version(); };
    s.bring_front = [](const core::djsoft::DJApp &app) {
        if (const std::optional<platform::Rect> window = platform::traktor_window(app))
            platform::set_foreground(window, app);
    };
    s.capture = [](const core::djsoft::DJApp &app) { return screen::capture(app); };
    // The screen reader reads the layout of the program in use.
    s.analyze = [](const screen::ScreenShot &shot, const core::djsoft::DJApp &program) {
        return screen::analyze(shot, program, false);
    };
    s.server_ready = [] { return server::ready(); };
    s.read_switches = [] { server::call(QStringLiteral("/v1/switches"), std::nullopt, {}, 12); };
    s.online = [] { return online(); };
    s.activate_widget = [](QWidget *w) { platform::activate_widget(w); };
    s.tester = core::edition::TESTER();
    s.version = server::report::VERSION();
    return s;
}

// ---- the window --------------------------------------------------------------------------------

SelfCheck::SelfCheck(core::settings::Settings &settings, Services services)
    : m_settings(settings), m_services(std::move(services)), m_pool(std::make_unique<QThreadPool>()) {
    // Runs may overlap: a newer run never waits for an older one's network answers.
    m_pool->setMaxThreadCount(4);
    kit::rtl_window(this, kit::title(QStringLiteral("בדיקה עצמית")));
    kit::dark_window(this);
    setMinimumWidth(560);

    auto *lay = new QVBoxLayout(this);
    lay->setSpacing(12);
    m_head = new QLabel;
    m_head->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    lay->addWidget(m_head);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(8);
    m_grid->setColumnStretch(2, 1);
    lay->addLayout(m_grid);
    m_tech = new QLabel;
    m_tech->setStyleSheet(QStringLiteral("color: gray; font-size: 11px;"));
    // The technical line is mostly Latin text and numbers, so it runs left to right inside the
    // right-to-left window.
    m_tech->setLayoutDirection(Qt::LeftToRight);
    m_tech->setWordWrap(true);
    lay->addWidget(m_tech);

    auto *bar = new QHBoxLayout;
    m_again = new QPushButton(AGAIN);
    connect(m_again, &QPushButton::clicked, this, [this] { core::guard::call([this] { start(); }); });
    bar->addWidget(m_again);
    m_copy = new QPushButton(QStringLiteral("העתק תמונה"));
    m_copy->setToolTip(QStringLiteral("ואז הדבק בווטסאפ"));
    connect(m_copy, &QPushButton::clicked, this, [this] { core::guard::call([this] { copy_picture(); }); });
    bar->addWidget(m_copy);
    // Decided once, when the window is built. Otherwise m_bug stays null, which buttons() allows
    // for.
    if (m_services.tester && m_services.server_ready && m_services.server_ready()) {
        m_bug = new QPushButton(QStringLiteral("שלח תקלה"));
        connect(m_bug, &QPushButton::clicked, this, [this] { core::guard::call([this] { send_bug(); }); });
        bar->addWidget(m_bug);
    }
    bar->addStretch(1);
    auto *close_btn = new QPushButton(QStringLiteral("סגור"));
    connect(close_btn, &QPushButton::clicked, this, &QDialog::close);
    bar->addWidget(close_btn);
    lay->addLayout(bar);
}

SelfCheck::~SelfCheck() {
    // Workers use this object's members, so destruction must wait for them. The flag ends a run
    // before its next group of checks, clear() drops runs not yet started, and waitForDone() waits
    // out the rest, including a network call in progress.
    m_stop = true;
    m_pool->clear();
    m_pool->waitForDone();
}

// Prefers the program in use if it is running, even when detect reports another one. With both
// Traktor and Rekordbox open and Rekordbox in use, Rekordbox is checked. Null means that nothing
// is running.
const core::djsoft::DJApp *SelfCheck::target() const {
    const core::djsoft::DJApp *running = m_services.detect();
    if (!running)
        return nullptr;
    const core::djsoft::DJApp &held = core::djsoft::current();
    return m_services.process_running(QString(held.process)) ? &held : running;
}

void SelfCheck::start() {
    // Makes earlier runs stale: if start is called twice quickly, look(1) finds m_run_no at 2 and
    // returns. The window is hidden next, so that it does not cover the DJ program in the
    // screenshot.
    const int no = ++m_run_no;
    hide();
    if (m_services.hide_popup)
        m_services.hide_popup();
    // The program in use stays as it is; the run looks at the one that runs.
    if (const core::djsoft::DJApp *app = target()) {
        try {
            if (m_services.bring_front)
                m_services.bring_front(*app);
        } catch (...) {
            qCCritical(lcSelfcheck, "self check: foreground\n%s",
                       qUtf8Printable(failure_text(std::current_exception())));
        }
    }
    // The pause gives the windows time to change places on the screen before the capture. The
    // timer is tied to this object, so it does not fire after the dialog is destroyed.
    QTimer::singleShot(m_services.step_aside_ms, this, core::guard::wrap([this, no] { look(no); }));
}

void SelfCheck::look(int no) {
    if (no != m_run_no)
        return;
    Look seen;
    // The program is looked up again, since it may have been opened or closed during the pause.
    // The capture must come before show() below, or this window could be in the picture.
    if (const core::djsoft::DJApp *app = target()) {
        seen.app = app;
        if (m_services.capture)
            seen.shot = m_services.capture(*app);
    } else {
        seen.app = &core::djsoft::current();
    }
    // Read here, on the thread that changes them: the spots as they stand now.
    if (m_services.session_spots)
        seen.spots = m_services.session_spots();
    // Empty rows mean "still checking": the heading keeps the normal text colour. The buttons stay
    // off until show_rows, so the waiting state can't be copied or sent as a result.
    fill(QStringLiteral("⏳ בודק…"), {}, {});
    buttons(false);
    show();
    raise();
    if (m_services.activate_widget)
        m_services.activate_widget(this);
    // The worker gets its own copy of the snapshot, so a later run can't change it underneath.
    m_pool->start([this, no, seen] { core::guard::call([&] { work(no, seen); }); });
}

// Runs on a pool thread and must not touch the widgets; its result goes back through the queued
// call at the end. If analysing the screenshot throws, the view stays empty and check_screen
// reports the screen as unread.
void SelfCheck::work(int no, Look seen) {
    if (seen.shot && m_services.analyze) {
        try {
            seen.view = m_services.analyze(*seen.shot, *seen.app);
        } catch (...) {
            qCCritical(lcSelfcheck, "self check: reading the screen\n%s",
                       qUtf8Printable(failure_text(std::current_exception())));
        }
    }
    Rows rows;
    // Keeps the groups independent: one that throws becomes a single BAD row under its own name
    // and the next still runs. Rows are appended only after fn has returned, so a failing group
    // leaves no partial rows.
    auto add = [&](const QString &group, const std::function<Rows()> &fn) {
        if (m_stop)
            return;
        try {
            rows << fn();
        } catch (...) {
            qCCritical(lcSelfcheck, "self check: %s\n%s", qUtf8Printable(group),
                       qUtf8Printable(failure_text(std::current_exception())));
            rows.append({BAD, group, QStringLiteral("הבדיקה נכשלה")});
        }
    };
    add(QStringLiteral("תוכנת התקלוט"), [&] { return check_screen(m_settings, m_services, seen); });
    add(QStringLiteral("ספרייה"), [&] { return Rows{check_library(m_services)}; });
    add(QStringLiteral("אינטרנט"), [&] { return check_net(m_services); });
    if (m_services.telegram)
        add(QStringLiteral("טלגרם"), [&] { return Rows{check_telegram(*m_services.telegram, m_services.tester)}; });
    if (m_stop)
        return;
    QStringList logged;
    for (const Row &r : std::as_const(rows))
        logged << r.mark + QLatin1Char(' ') + r.name + QStringLiteral(": ") + r.text;
    qCInfo(lcSelfcheck, "self check: %s", qUtf8Printable(logged.join(QStringLiteral(" | "))));
    const QString tech = facts(m_services, seen);
    // Queued to the dialog's own thread. If the dialog is destroyed first, Qt discards the call.
    QMetaObject::invokeMethod(
        this, [this, no, rows, tech] { core::guard::call([&] { show_rows(no, rows, tech); }); }, Qt::QueuedConnection);
}

void SelfCheck::show_rows(int no, const Rows &rows, const QString &tech) {
    // A stale run also leaves the buttons off; the newest run turns them on when it finishes.
    if (no != m_run_no)
        return;
    // Only BAD rows are counted. Four OK rows and one WARN therefore still give the "all fine"
    // heading, in green.
    const auto bad = std::count_if(rows.begin(), rows.end(), [](const Row &r) { return r.mark == BAD; });
    QString head;
    if (bad == 0)
        head = QStringLiteral("הכול תקין");
    else if (bad == 1)
        head = QStringLiteral("נמצאה בעיה אחת");
    else
        head = QStringLiteral("נמצאו ") + QString::number(bad) + QStringLiteral(" בעיות");
    fill(head, rows, tech);
    buttons(true);
}

void SelfCheck::fill(const QString &head, const Rows &rows, const QString &tech) {
    // Kept for send_bug, which turns the rows on display into text.
    m_rows = rows;
    m_head->setText(RLM + head);
    QString color = QStringLiteral("palette(text)");
    if (!rows.isEmpty()) {
        const bool bad = std::any_of(rows.begin(), rows.end(), [](const Row &r) { return r.mark == BAD; });
        color = COLORS().value(bad ? BAD : OK);
    }
    m_head->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: ") + color + QLatin1Char(';'));
    m_tech->setText(tech);
    // takeAt hands over the layout item but not its label, so both are disposed of. Hiding the
    // label first takes it off the screen at once, while deleteLater waits for the event loop.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        auto *mark = new QLabel(r.mark);
        mark->setStyleSheet(QStringLiteral("color: ") + COLORS().value(r.mark) +
                            QStringLiteral("; font-size: 20px; font-weight: bold;"));
        auto *name = new QLabel(RLM + r.name);
        name->setStyleSheet(QStringLiteral("font-weight: bold;"));
        auto *text = new QLabel(RLM + r.text);
        text->setWordWrap(true);
        m_grid->addWidget(mark, int(i), 0);
        m_grid->addWidget(name, int(i), 1);
        m_grid->addWidget(text, int(i), 2);
        // Shown now, so that the size below counts them.
        for (QLabel *l : {mark, name, text})
            l->show();
    }
    // Fits the window to the new rows, growing or shrinking it from the previous fill.
    adjustSize();
}

void SelfCheck::buttons(bool on) {
    // m_bug is null when the window was built without the report button.
    for (QPushButton *b : {m_again, m_copy, m_bug})
        if (b)
            b->setEnabled(on);
}

void SelfCheck::copy_picture() {
    // grab() renders the dialog itself, so windows lying over it do not appear in the image. It
    // runs before the caption changes, so the picture shows the usual button text.
    QApplication::clipboard()->setImage(grab().toImage());
    m_copy->setText(QStringLiteral("הועתק ✔"));
    // The button is the timer's context object, so the caption is not restored on a button that no
    // longer exists.
    QTimer::singleShot(2500, m_copy, [copy = m_copy] { copy->setText(QStringLiteral("העתק תמונה")); });
}

void SelfCheck::send_bug() {
    QStringList lines;
    for (const Row &r : std::as_const(m_rows))
        lines << r.mark + QLatin1Char(' ') + r.name + QStringLiteral(": ") + r.text;
    const QString text =
        QStringLiteral("בדיקה עצמית:\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + m_tech->text();
    // Hiding takes effect through the event loop, so pending events are processed before the bug
    // dialog opens; otherwise this window could still be visible behind it.
    hide();
    QCoreApplication::processEvents();
    if (m_services.bug_dialog)
        m_services.bug_dialog(&m_settings, text);
}

void open_dialog(std::unique_ptr<SelfCheck> &kept, core::settings::Settings &settings,
                 const std::function<Services()> &services) {
    // services() is called only when the window is first built; later calls reuse that window with
    // its original services and just start a new run.
    if (!kept)
        kept = std::make_unique<SelfCheck>(settings, services());
    kept->start();
}

} // namespace velmora::tools::selfcheck
