/*
 * Signs an account in to Telegram and lets the user tick the groups to search, all in one window
 * whose rows and buttons are shown or hidden per stage. The stage is a word in m_step: send_code,
 * code and password for the phone route, qr for the scan route, and group, where both routes end.
 * Requests go through run() and come back through finish(), one at a time, while the wait for a
 * scan runs beside them with its own id and round number. Answers that arrive after their request
 * was dropped are recognised by those numbers and ignored. Closing the window cancels whatever is
 * still running.
 */
#include "telegram/tg_dialog.h"

#include "kit/address.h"
#include "kit/bidi.h"
#include "kit/question.h"
#include "core/guard.h"
#include "core/settings.h"
#include "telegram/tgkeys.h"
#include "tools/consent.h"
#include "kit/settings_look.h"
#include "kit/brand.h"
#include "kit/rtlbuttons.h"
#include "kit/palette.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <qrencode.h>

#include <algorithm>
#include <unordered_set>

namespace velmora::telegram::tg_dialog {

// Failures are logged here as well as shown, since a quiet step leaves nothing on screen.
Q_LOGGING_CATEGORY(lcDialog, "velmora.tg_dialog")

namespace {

// Kept apart from RED because run() recognises an old error in the status line by this exact
// prefix. It must stay above RED, which is built from it when the program starts.
const QString RED_START = QStringLiteral("<span style='color:#e5484d'>");
const QString RED = RED_START + QStringLiteral("%1</span>");
const QString CHAMP_HINT = QStringLiteral("<span style='color:#A8987A'>%1</span>");

// A character counts as a digit when Unicode gives it the numeric type Decimal or Digit.
bool is_digit(char32_t c) { return QChar::digitValue(c) >= 0; }

// Empty text is refused explicitly, because std::all_of is true for an empty range and a blank
// api_id would otherwise pass.
bool all_digits(const QString &text) {
    const auto points = text.toUcs4();
    return !points.isEmpty() && std::all_of(points.begin(), points.end(), is_digit);
}

// Counts code points rather than UTF-16 units, so a character stored as a surrogate pair counts as
// one, not two.
qsizetype length(const QString &text) { return text.toUcs4().size(); }

// Where Telegram sent the code, in the words of the status line.
QString place_of(const QString &kind) {
    if (kind == QLatin1String("app"))
        return QStringLiteral("באפליקציית טלגרם (הודעה מ-'Telegram' בטלפון או במחשב, לא SMS)");
    if (kind == QLatin1String("sms"))
        return QStringLiteral("ב-SMS לטלפון שלך");
    if (kind == QLatin1String("call"))
        return QStringLiteral("בשיחת טלפון");
    if (kind == QLatin1String("email"))
        return QStringLiteral("למייל של חשבון הטלגרם שלך");
    // An unknown kind gives empty text, so the status line still says that a code was sent but
    // names no place.
    return {};
}

// The window's own additions to the shared dark-and-gold sheet.
QString dialog_style() {
    using namespace velmora::kit;
    // The arg call binds tighter than the plus, so only the added rules are filled in and a
    // percent sign in the shared sheet is left alone. The numbers follow the argument order: %1 is
    // TEXT, %2 is CHAMP and so on up to %7, MUTED. Adding a colour in the middle would shift the
    // ones after it.
    return kit::STYLE() +
           QStringLiteral("QLabel#intro { color: %1; font-size: 13px; }\n"
                          "QLabel#wait { color: %2; font-size: 12px; }\n"
                          "QLabel#qr { padding: 6px; }\n"
                          "QListWidget#groups { border: 1px solid %3; border-radius: 10px; }\n"
                          "QListWidget#groups::indicator { width: 15px; height: 15px; border-radius: 4px; "
                          "border: 2px solid %4; background: %5; }\n"
                          "QListWidget#groups::indicator:checked { background: %6; border-color: %6; }\n"
                          "QProgressBar { background: %5; border: none; border-radius: 2px; max-height: 4px; }\n"
                          "QProgressBar::chunk { background: %6; border-radius: 2px; }\n"
                          "QPushButton:flat { background: transparent; border: none; color: %2; }\n"
                          "QPushButton:flat:hover { color: %1; }\n"
                          "QPushButton:flat:disabled { color: %7; }\n"
                          "QPushButton#primary:disabled { background: %5; color: %7; border: 1px solid %3; }\n"
                          "QLineEdit:disabled { color: %7; }\n")
               .arg(TEXT, CHAMP, LINE, GOLD_LINE, FIELD, ACCENT, MUTED);
}

// A setting may hold the id as a number or as a string, and both come out as text for the edit
// field. Another type gives an empty field instead of an error.
QString stored_text(const core::settings::Value &value) {
    if (value.is_string())
        return value.to_string();
    if (value.is_int())
        return QString::number(value.to_int());
    return {};
}

} // namespace

// ---- texts

const QString &INTRO() {
    // Built once, on the first call, and returned by reference after that. The Latin pieces are
    // wrapped one by one because the text around them runs right to left.
    static const QString text =
        QStringLiteral("<b>שלב 1 — מפתח API (פעם אחת בלבד)</b><br>1. היכנס ל-") +
        QStringLiteral("<a href='%1'>%2</a>").arg(DEV_SITE, DEV_HOST) +
        QStringLiteral(" עם מספר הטלפון שלך.<br>2. לחץ ") +
        // Isolated, the button's name leaves its full stop at its left end: loose, the stop took the
        // direction of the number that starts the next line, and stood between it and "לחץ".
        kit::ltr(QStringLiteral("<b>API development tools</b>")) + QStringLiteral(".<br>3. מלא ") +
        // Each field with its value is a piece of its own: loose, the fields and the commas between
        // them were drawn as one left-to-right run, read from its end.
        kit::ltr(QStringLiteral("<b>App title</b>: ") + kit::NAME_IN_TEXT()) + QStringLiteral(", ") +
        kit::ltr(QStringLiteral("<b>Short name</b>: velmora")) + QStringLiteral(", ") +
        kit::steps({QStringLiteral("Platform: Desktop"), QStringLiteral("<b>Create application</b>")}) +
        QStringLiteral(".<br>4. העתק "
                       "לכאן את <b>App api_id</b> ואת <b>App api_hash</b>.<br><a href='guide:tg'>📘 מדריך מצולם, צעד "
                       "אחר צעד</a><br><span style='color:#A8987A'>הפרטים נשמרים רק במחשב שלך.</span>");
    return text;
}

const QString &INTRO_EASY() {
    static const QString text = QStringLiteral(
        "<b>חיבור לטלגרם — סריקה אחת מהטלפון</b><br>התוכנה מתחברת לחשבון הטלגרם <b>שלך</b>, כדי לחפש שירים בקבוצות "
        "שאתה חבר בהן.<br><span style='color:#A8987A'>החיבור נשמר רק במחשב שלך.</span>");
    return text;
}

const QString &QR_HELP() {
    static const QString text = QStringLiteral(
        "<b>סרוק עם הטלפון:</b> בטלגרם ← <b>הגדרות</b> ← <b>מכשירים</b> ← <b>חבר מכשיר שולחני</b> (Link Desktop "
        "Device), וכוון את המצלמה לקוד. בלי קוד ובלי SMS.");
    return text;
}

// Turns the usual ways of writing a number into the form with a leading plus. Spaces, dashes and
// brackets are dropped first, then the prefix decides: "050-123-4567" becomes "+972501234567", and
// "0044 20 7946 0000" becomes "+442079460000". Running it on its own result changes nothing, so
// callers may normalise the same field again.
QString normalize_phone(const QString &text) {
    QString kept;
    for (char32_t c : text.toUcs4())
        if (c == U'+' || is_digit(c))
            kept += QString::fromUcs4(&c, 1);
    QString bare = kept;
    // Removes the whole run of leading plus signs, so "++972" ends with a single one.
    while (bare.startsWith(QLatin1Char('+')))
        bare.remove(0, 1);
    if (kept.startsWith(QLatin1Char('+')))
        return QLatin1Char('+') + bare;
    // This test has to come before the one for a single zero. Otherwise "0044..." would be read as
    // a local number and become "+972044...".
    if (bare.startsWith(QLatin1String("00")))
        return QLatin1Char('+') + bare.mid(2);
    if (bare.startsWith(QLatin1String("972")))
        return QLatin1Char('+') + bare;
    if (bare.startsWith(QLatin1Char('0')))
        return QStringLiteral("+972") + bare.mid(1);
    // Other digits are taken to begin with a country code already. Input with no digits ends as a
    // lone "+", which next_step() turns away by its length.
    return QLatin1Char('+') + bare;
}

// Draws the text as a black and white QR code inside a size by size square. Empty text, or text
// too long for a QR code, gives a plain white square, so callers can always set the result on a
// label.
QPixmap qr_pixmap(const QString &text, int size) {
    const QByteArray data = text.toUtf8();
    // Empty data is not passed to the encoder but joins its failure path as a null code. Version 0
    // lets libqrencode pick the smallest symbol that holds the data.
    QRcode *code = data.isEmpty()
                       ? nullptr
                       : QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                                           0, QR_ECLEVEL_M);
    if (!code) {
        // Logs only the byte count, because the text is a sign-in link that should not end up in a
        // log.
        qCWarning(lcDialog, "qr code: the text does not fit (%d bytes)", int(data.size()));
        QPixmap blank(size, size);
        blank.fill(Qt::white);
        return blank;
    }
    // White modules around the code, which help a camera find its edges on the dark window. A
    // symbol 29 modules wide gives an image of 29 + 2 * 2 = 33 pixels before scaling.
    constexpr int BORDER = 2;
    const int n = code->width + 2 * BORDER;
    QImage image(n, n, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                image.setPixel(x + BORDER, y + BORDER, 0xFF000000u);
    // The symbol belongs to the caller and must be released with the library's own function, after
    // the last read of its data.
    QRcode_free(code);
    // Fast scaling keeps the module edges hard. Smooth scaling would blur them into grey and make
    // the code harder to scan.
    return QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation));
}

// ---- the window

TelegramDialog::TelegramDialog(Account &tg, core::settings::Settings &settings, QWidget *parent)
    : TelegramDialog(tg, settings, Options{}, parent) {}

// Builds every widget for every stage up front and then hides what the first stage does not need.
// The later steps only toggle visibility, so none of them has to check whether a widget exists.
TelegramDialog::TelegramDialog(Account &tg, core::settings::Settings &settings, Options options, QWidget *parent)
    : QDialog(parent), m_tg(tg), m_settings(settings), m_options(std::move(options)) {
    kit::rtl_window(this, kit::APP_NAME + QStringLiteral(" — חיבור לטלגרם"));
    setMinimumWidth(520);

    // Easy mode means the user has no key of their own stored and the build carries one. The key
    // fields are then hidden and the QR route comes first. It is set here because the intro text
    // and the button visibility below depend on it.
    m_easy = !telegram::tgkeys::own(m_settings) && telegram::tgkeys::has_app_keys(m_options.build);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    intro = new QLabel(this);
    set_intro(m_easy ? INTRO_EASY() : INTRO());
    intro->setObjectName(QStringLiteral("intro"));
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    // With this off the label emits linkActivated instead of opening the address itself, so link()
    // can catch the internal guide address and filter the rest.
    intro->setOpenExternalLinks(false);
    intro->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(intro, &QLabel::linkActivated, this, [this](const QString &url) { core::guard::call([&] { link(url); }); });
    layout->addWidget(intro);

    form = new QFormLayout;
    form->setSpacing(8);
    auto line = [this](const QString &name, bool ltr) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        // Ids, phone numbers and codes read left to right even in a right-to-left window. The
        // password field keeps the window's direction, since it may be in any script.
        if (ltr)
            edit->setLayoutDirection(Qt::LeftToRight);
        return edit;
    };
    api_id = line(QStringLiteral("api_id"), true);
    api_id->setText(stored_text(m_settings.get(QStringLiteral("tg_api_id"))));
    api_hash = line(QStringLiteral("api_hash"), true);
    api_hash->setText(stored_text(m_settings.get(QStringLiteral("tg_api_hash"))));
    api_hash->setEchoMode(QLineEdit::Password); // a secret: masked on screen
    phone = line(QStringLiteral("phone"), true);
    phone->setPlaceholderText(QStringLiteral("+972501234567"));
    code = line(QStringLiteral("code"), true);
    password = line(QStringLiteral("password"), false);
    password->setEchoMode(QLineEdit::Password);
    groups = new QListWidget(this);
    groups->setObjectName(QStringLiteral("groups"));
    groups->setMinimumHeight(260);
    code_label = new QLabel(QStringLiteral("קוד מטלגרם:"), this);
    pw_label = new QLabel(QStringLiteral("סיסמת אימות דו-שלבי:"), this);
    group_label = new QLabel(QStringLiteral("קבוצות:"), this);
    form->addRow(QStringLiteral("api_id:"), api_id);
    form->addRow(QStringLiteral("api_hash:"), api_hash);
    form->addRow(QStringLiteral("מספר טלפון:"), phone);
    form->addRow(code_label, code);
    form->addRow(pw_label, password);
    form->addRow(group_label, groups);
    layout->addLayout(form);

    qr = new QLabel(this);
    qr->setObjectName(QStringLiteral("qr"));
    qr->setAlignment(Qt::AlignCenter);
    qr->hide();
    layout->addWidget(qr);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    layout->addWidget(status);

    // The waiting state: a moving bar and a line, shown while a step runs.
    auto *wait_row = new QWidget(this);
    auto *wait_layout = new QHBoxLayout(wait_row);
    wait_layout->setContentsMargins(0, 0, 0, 0);
    wait_label = new QLabel(QStringLiteral("⏳ ממתין לתשובה מטלגרם…"), wait_row);
    wait_label->setObjectName(QStringLiteral("wait"));
    auto *bar = new QProgressBar(wait_row);
    // An equal minimum and maximum makes Qt draw a moving busy bar, as there is no progress to
    // measure.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    wait_layout->addWidget(wait_label);
    wait_layout->addWidget(bar, 1);
    wait_row->hide();
    layout->addWidget(wait_row);

    // Each click goes through the guard, so the slots share one place for handling exceptions
    // rather than letting them escape into Qt's event loop.
    auto make_button = [this](const QString &text, bool flat, void (TelegramDialog::*slot)()) {
        auto *b = new kit::RtlPushButton(text, this);
        b->setFlat(flat);
        // Qt makes the buttons of a dialog auto-default, so Enter could press whichever one has
        // the focus. Turned off here, Enter is left to the main button, which is made the default
        // below.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, slot] { core::guard::call([&] { (this->*slot)(); }); });
        return b;
    };
    btn = make_button(QStringLiteral("שלח קוד"), false, &TelegramDialog::next_step);
    btn->setObjectName(QStringLiteral("primary"));
    btn->setDefault(true);
    qr_btn = make_button(QStringLiteral("📱 התחבר עם QR (בלי קוד)"), false, &TelegramDialog::start_qr);
    phone_btn = make_button(QStringLiteral("📞 התחבר עם מספר טלפון במקום"), false, &TelegramDialog::use_phone);
    own_btn = make_button(QStringLiteral("🔑 מפתח עצמי (מתקדם)"), true, &TelegramDialog::use_own_keys);
    app_key_btn = make_button(QStringLiteral("↩ חזור למפתח של התוכנה"), true, &TelegramDialog::use_app_keys);
    cancel_btn = new kit::RtlPushButton(QStringLiteral("ביטול"), this);
    cancel_btn->setAutoDefault(false);
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (QPushButton *b : {btn, qr_btn, phone_btn, own_btn, app_key_btn})
        row->addWidget(b);
    row->addStretch(1);
    row->addWidget(cancel_btn);
    layout->addLayout(row);

    phone_btn->hide();
    own_btn->setVisible(m_easy);
    app_key_btn->setVisible(!m_easy && telegram::tgkeys::has_app_keys(m_options.build));
    // These are the widgets set_waiting() locks during a step. The cancel button is left out on
    // purpose, so the window can still be closed while Telegram is silent.
    m_inputs = {api_id, api_hash, phone, code, password, groups, btn, qr_btn, phone_btn, own_btn, app_key_btn};
    m_waiting_row = wait_row;

    m_watchdog = new QTimer(this);
    m_watchdog->setSingleShot(true);
    connect(m_watchdog, &QTimer::timeout, this, [this] { core::guard::call([&] { step_timed_out(); }); });
    // The client may renew the link by itself while a code is on screen. The picture then follows
    // the newest link, but only in the qr stage, and a link that is already drawn is not drawn
    // again.
    m_tg.watch_qr_link(this, [this](const QString &newest) {
        if (m_closed || m_step != QLatin1String("qr") || newest.isEmpty() || newest == m_qr_link)
            return;
        m_qr_link = newest;
        qr->setPixmap(qr_pixmap(newest));
    });

    setStyleSheet(dialog_style());

    // Rows are hidden through the form so that the label goes with its field. This can only happen
    // after the rows were added above.
    set_row(code, false);
    set_row(password, false);
    set_row(groups, false);
    m_step = QStringLiteral("send_code");
    if (m_easy) {
        set_row(api_id, false);
        set_row(api_hash, false);
        set_row(phone, false);
        btn->hide();
        qr_btn->hide();
        phone_btn->show();
    }

    // An account signed in before opens on its groups; otherwise easy mode starts on the QR code.
    auto start_route = [this] {
        if (m_easy && m_step != QLatin1String("group"))
            start_qr();
    };
    // With usable keys, the first request asks whether the account is still signed in. It is
    // quiet, so a failure puts no error on a window the user has only just opened and falls back
    // to the start route.
    if (telegram::tgkeys::keys(m_settings, m_options.build)) {
        run([this](QObject *c, StepDone d, int t) { return m_tg.is_authorized(c, std::move(d), t); }, true,
            [this, start_route](const StepResult &r) {
                if (r.authorized)
                    show_groups_then(start_route);
                else
                    start_route();
            },
            start_route);
    } else if (m_easy) {
        // Delayed until the event loop runs, so the constructor finishes before the first request
        // is made.
        QTimer::singleShot(0, this, [start_route] { core::guard::call(start_route); });
    }
}

// Covers a window destroyed without being closed first; after done() the flag makes this a no-op.
// The child widgets are still alive at this point, so drop_steps() may touch them.
TelegramDialog::~TelegramDialog() {
    if (!m_closed) {
        m_closed = true;
        drop_steps();
    }
}

// QDialog sends accept, reject and the window's close button through here, so one override is
// enough to cancel the running work. The flag is set first, so an answer that comes in during the
// cancelling is ignored.
void TelegramDialog::done(int result) {
    if (!m_closed) {
        m_closed = true;
        drop_steps();
    }
    QDialog::done(result);
}

void TelegramDialog::drop_steps() {
    drop_running();
    stop_qr();
}

// Abandons the current request without calling either of its callbacks, unlike a timeout, which
// reports a failure. The caller decides what the window shows next.
void TelegramDialog::drop_running() {
    m_watchdog->stop();
    if (m_pending) {
        m_tg.cancel(m_pending->id);
        m_pending.reset();
    }
    set_waiting(false);
}

void TelegramDialog::set_row(QWidget *field, bool visible) { form->setRowVisible(field, visible); }

// Every intro text passes through here so that its links get the window's own colour.
void TelegramDialog::set_intro(const QString &text) { intro->setText(kit::coloured_links(text)); }

// ---- steps

void TelegramDialog::run(const Starter &start, bool quiet, OnOk ok, std::function<void()> failed) {
    if (m_closed)
        return;
    if (m_pending)
        m_tg.cancel(m_pending->id);
    // A fresh number per request lets finish() tell a late answer to an older request from the
    // current one.
    const quint64 generation = ++m_generation;
    // Recorded before the request starts, with id 0 for now, so that an answer given during the
    // start call already finds its entry.
    m_pending = Pending{generation, 0, quiet, std::move(ok), std::move(failed)};
    // An earlier failure no longer holds while the next try runs.
    if (status->text().startsWith(RED_START))
        status->clear();
    set_waiting(true);
    m_watchdog->start(m_options.timeout_ms);
    // The pointer turns null when the window is destroyed, so an answer that outlives it is
    // dropped instead of reaching a dead object.
    QPointer<TelegramDialog> self(this);
    const StepId id = start(
        this,
        [self, generation](const StepResult &result) {
            core::guard::call([&] {
                if (self)
                    self->finish(generation, result);
            });
        },
        (m_options.timeout_ms + 999) / 1000);
    // If the answer came during the start call, the entry is gone or already belongs to a
    // follow-up request. The check keeps this id from being written onto that one.
    if (m_pending && m_pending->generation == generation)
        m_pending->id = id;
}

// The window's own limit, for a request that gives no answer at all. It cancels the request and
// feeds a made-up Timeout error to finish(), so a timeout takes the same path as any other
// failure.
void TelegramDialog::step_timed_out() {
    if (!m_pending)
        return;
    m_tg.cancel(m_pending->id);
    StepResult late;
    late.error = telegram::telegram_source::Error{telegram::telegram_source::Fault::Timeout,
                                                  QStringLiteral("no answer in time"), 0};
    finish(m_pending->generation, late);
}

void TelegramDialog::finish(quint64 generation, const StepResult &result) {
    if (m_closed || !m_pending || m_pending->generation != generation)
        return; // a step dropped meanwhile: the window moved on or closed
    // The entry is moved out and cleared before any callback runs, because callbacks start the
    // next request with run(). Cleared afterwards, the new request would be wiped together with
    // the old one.
    Pending step = std::move(*m_pending);
    m_pending.reset();
    m_watchdog->stop();
    set_waiting(false);
    if (result.error) {
        qCCritical(lcDialog, "telegram dialog\n%s: %s", qUtf8Printable(result.error->name()),
                   qUtf8Printable(result.error->message));
        if (!step.quiet)
            show_error(*result.error);
        // Runs after the error is shown, so a fallback has the last word on what the window looks
        // like.
        if (step.failed)
            step.failed();
        return;
    }
    if (step.ok)
        step.ok(result);
}

// Locks the inputs and shows the busy row while a request runs. The QR wait does not use it, so
// the user can switch to another route while the code is on screen.
void TelegramDialog::set_waiting(bool on) {
    for (QWidget *w : std::as_const(m_inputs))
        w->setEnabled(!on);
    if (m_waiting_row)
        m_waiting_row->setVisible(on);
    if (on)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Picks the words for an error; the kinds without their own words fall through to the raw message
// at the end. The switch has no default, so a compiler that warns about unhandled enum values will
// point out a new kind.
QString TelegramDialog::message_for(const telegram::telegram_source::Error &error) const {
    using telegram::telegram_source::Fault;
    switch (error.kind) {
    // The left-to-right mark before the plus keeps it at the front of the number inside Hebrew
    // text.
    case Fault::PhoneNumberInvalid: return QStringLiteral("מספר הטלפון לא תקין. נסה בפורמט \u200E+972501234567");
    case Fault::PhoneCodeInvalid: return QStringLiteral("הקוד לא נכון. בדוק שוב בטלגרם.");
    case Fault::PhoneCodeExpired: return QStringLiteral("הקוד פג תוקף. סגור את החלון ונסה שוב.");
    case Fault::PasswordHashInvalid: return QStringLiteral("סיסמת האימות הדו-שלבי לא נכונה.");
    case Fault::ApiIdInvalid:
        // In easy mode the user never typed a key, so asking them to copy it again would make no
        // sense.
        return m_easy
                   ? QStringLiteral("מפתח האפליקציה של התוכנה לא התקבל בטלגרם. כתבו לנו בוואטסאפ.")
                   : QStringLiteral("ה-api_id או ה-api_hash לא נכונים. העתק אותם שוב מ-") + DEV_HOST + QLatin1Char('.');
    case Fault::FloodWait: return QStringLiteral("טלגרם ביקש להמתין קצת לפני ניסיון נוסף.");
    case Fault::SendCodeUnavailable:
        return QStringLiteral("הקוד כבר נשלח — לאפליקציית טלגרם, לא ב-SMS. פתח את טלגרם (בטלפון או במחשב) וחפש הודעה "
                              "מ-'Telegram'. אל תבקש שוב, טלגרם מגביל.");
    // No answer in time, or no connection at all: the same words as the source's own scans.
    case Fault::Timeout:
    case Fault::Network: return telegram::telegram_source::user_text(error);
    case Fault::Unauthorized:
    case Fault::NoKeys:
    case Fault::Unavailable:
    case Fault::Other: break;
    }
    return QStringLiteral("שגיאה: ") + error.message;
}

void TelegramDialog::show_error(const telegram::telegram_source::Error &error) {
    // Escaped because the text is placed inside a span, and a raw error message may contain
    // characters that would be read as markup.
    status->setText(RED.arg(message_for(error).toHtmlEscaped()));
}

// Checks the key fields and stores them, so it must pass before a request that needs keys. Easy
// mode has nothing to check. On false it has already told the user what to fill in, and the caller
// just returns.
bool TelegramDialog::keys_ok() {
    if (m_easy)
        return true;
    const QString id = api_id->text().trimmed();
    const QString hash = api_hash->text().trimmed();
    // Both fields left empty is a valid choice when the build has a key. The stored values are
    // blanked too, so an older key does not stay behind.
    if (id.isEmpty() && hash.isEmpty() && telegram::tgkeys::has_app_keys(m_options.build)) {
        m_settings.set(QStringLiteral("tg_api_id"), QString());
        m_settings.set(QStringLiteral("tg_api_hash"), QString());
        return true;
    }
    if (!all_digits(id) || length(hash) < 20) {
        status->setText(QStringLiteral("צריך למלא קודם api_id (מספר) ו-api_hash."));
        return false;
    }
    m_settings.set(QStringLiteral("tg_api_id"), id);
    m_settings.set(QStringLiteral("tg_api_hash"), hash);
    return true;
}

// Handles the internal guide address and https links. An address with any other scheme is ignored.
void TelegramDialog::link(const QString &url) {
    if (url == QLatin1String("guide:tg"))
        kit::open_guide();
    else if (url.startsWith(QLatin1String("https://")))
        kit::open_or_show(QUrl(url), this);
}

// The main button's single slot, which acts according to m_step. The word changes only once an
// answer has arrived, so after a failure the same button repeats the same stage. In the qr stage
// no branch matches and nothing happens.
void TelegramDialog::next_step() {
    if (m_pending)
        return;
    if (m_step == QLatin1String("send_code")) {
        const QString number = normalize_phone(phone->text());
        phone->setText(number);
        // The count includes the plus, so at least seven digits are needed: "+1234567" passes with
        // 8.
        if (length(number) < 8) {
            status->setText(QStringLiteral("צריך למלא מספר טלפון."));
            return;
        }
        if (!keys_ok())
            return;
        // Asks first whether the account is already signed in. If so the groups open at once and
        // no code is requested, which matters because Telegram limits how often codes may be sent.
        run([this](QObject *c, StepDone d, int t) { return m_tg.is_authorized(c, std::move(d), t); }, true,
            [this, number](const StepResult &r) {
                if (r.authorized) {
                    show_groups();
                    return;
                }
                run([this, number](QObject *c, StepDone d,
                                   int t) { return m_tg.send_code(number, c, std::move(d), t); },
                    false,
                    [this](const StepResult &sent) {
                        set_row(code, true);
                        code->setFocus();
                        status->setText(QStringLiteral("טלגרם שלח לך קוד ") + place_of(sent.text) +
                                        QStringLiteral(". הקלד אותו כאן."));
                        btn->setText(QStringLiteral("התחבר"));
                        m_step = QStringLiteral("code");
                    });
            });
    } else if (m_step == QLatin1String("code")) {
        const QString number = normalize_phone(phone->text());
        const QString typed = code->text().trimmed();
        run([this, number, typed](QObject *c, StepDone d,
                                  int t) { return m_tg.sign_in(number, typed, c, std::move(d), t); },
            false,
            [this](const StepResult &r) {
                // A correct code is not the end for an account with two-step verification. The
                // answer "password" moves on to that stage; any other success goes to the groups.
                if (r.text == QLatin1String("password")) {
                    set_row(password, true);
                    password->setFocus();
                    status->setText(QStringLiteral("לחשבון שלך יש אימות דו-שלבי. הקלד את הסיסמה שלך בטלגרם."));
                    m_step = QStringLiteral("password");
                    return;
                }
                show_groups();
            });
    } else if (m_step == QLatin1String("password")) {
        // Not trimmed, unlike the code above, since spaces can be part of a password.
        const QString typed = password->text(); // exactly as typed
        run([this, typed](QObject *c, StepDone d, int t) { return m_tg.sign_in_password(typed, c, std::move(d), t); },
            false, [this](const StepResult &) { show_groups(); });
    } else if (m_step == QLatin1String("group")) {
        Chats chosen;
        for (int i = 0; i < groups->count(); ++i) {
            const QListWidgetItem *item = groups->item(i);
            if (item->checkState() == Qt::Checked) {
                // The pair was stored by show_groups_then(): the id first, then the title.
                const QVariantList pair = item->data(Qt::UserRole).toList();
                chosen.push_back(Chat{pair.value(0).toLongLong(), pair.value(1).toString()});
            }
        }
        if (chosen.empty()) {
            status->setText(QStringLiteral("סמן לפחות קבוצה אחת."));
            return;
        }
        // The choice is stored before the change is announced, so whoever reacts to the
        // announcement finds the new list.
        m_tg.set_chats(chosen);
        m_tg.chat_changed();
        accept();
    }
}

void TelegramDialog::use_own_keys() {
    // Dropped first, so that an answer from the old route cannot change the stage set below.
    drop_steps();
    // From here on keys_ok() reads the two fields instead of passing at once.
    m_easy = false;
    m_step = QStringLiteral("send_code");
    set_intro(INTRO() + QStringLiteral("<br>") +
              CHAMP_HINT.arg(QStringLiteral("השאר את שני השדות ריקים כדי להשתמש במפתח של התוכנה.")));
    qr->hide();
    set_row(api_id, true);
    set_row(api_hash, true);
    set_row(phone, true);
    api_id->setFocus();
    btn->setText(QStringLiteral("שלח קוד"));
    btn->show();
    qr_btn->show();
    phone_btn->hide();
    own_btn->hide();
    app_key_btn->show();
    status->setText(QStringLiteral("הקלד את המפתח שלך ואת מספר הטלפון, או לחץ 'התחבר עם QR'."));
}

void TelegramDialog::use_app_keys() {
    drop_steps();
    m_settings.set(QStringLiteral("tg_api_id"), QString());
    m_settings.set(QStringLiteral("tg_api_hash"), QString());
    api_id->clear();
    api_hash->clear();
    // Must be set before start_qr(), whose keys_ok() would otherwise test the rows that were just
    // hidden.
    m_easy = true;
    set_intro(INTRO_EASY());
    set_row(api_id, false);
    set_row(api_hash, false);
    set_row(phone, false);
    app_key_btn->hide();
    own_btn->show();
    start_qr();
}

void TelegramDialog::use_phone() {
    m_step = QStringLiteral("send_code");
    drop_steps();
    qr->hide();
    set_row(phone, true);
    phone->setFocus();
    btn->setText(QStringLiteral("שלח קוד"));
    btn->show();
    phone_btn->hide();
    qr_btn->show();
    status->setText(QStringLiteral("הקלד את מספר הטלפון של חשבון הטלגרם שלך ולחץ 'שלח קוד'."));
}

// ---- QR

void TelegramDialog::start_qr() {
    if (!keys_ok())
        return;
    stop_qr();
    run([this](QObject *c, StepDone d, int t) { return m_tg.is_authorized(c, std::move(d), t); }, true,
        [this](const StepResult &r) {
            if (r.authorized) {
                show_groups();
                return;
            }
            run([this](QObject *c, StepDone d, int t) { return m_tg.qr_start(c, std::move(d), t); }, false,
                [this](const StepResult &started) {
                    // An empty link with no error means there is nothing to scan because the
                    // account is already in, so the groups come next.
                    if (started.text.isEmpty())
                        show_groups();
                    else
                        show_qr(started.text);
                },
                [this] {
                    if (m_easy)
                        qr_btn->hide();
                });
        });
}

void TelegramDialog::show_qr(const QString &link) {
    m_qr_link = link;
    qr->setPixmap(qr_pixmap(link));
    qr->show();
    set_row(phone, false);
    btn->hide();
    if (m_easy) {
        qr_btn->hide();
        phone_btn->show();
    }
    status->setText(QR_HELP());
    // Set before the wait begins, because on_scan() throws away answers that arrive in any other
    // stage.
    m_step = QStringLiteral("qr");
    wait_for_scan();
}

// Ends the scan wait, or the link refresh that shares the same id field. Raising the round also
// disarms an answer that was already on its way when the cancel was made.
void TelegramDialog::stop_qr() {
    if (m_qr_wait) {
        m_tg.cancel(m_qr_wait);
        m_qr_wait = 0;
    }
    ++m_qr_round;
}

void TelegramDialog::wait_for_scan() {
    // Stops the previous wait first, so at most one is active, and takes its round number after
    // the raise. Read earlier, the number would be stale and every answer would be dropped.
    stop_qr();
    const quint64 round = m_qr_round;
    QPointer<TelegramDialog> self(this);
    // Does not go through run(), so there is no pending entry, no locked input and no watchdog
    // while the user reaches for the phone.
    m_qr_wait = m_tg.qr_wait(
        this,
        [self, round](const StepResult &r) {
            core::guard::call([&] {
                if (self)
                    self->on_scan(round, r);
            });
        },
        (m_options.timeout_ms + 999) / 1000);
}

void TelegramDialog::on_scan(quint64 round, const StepResult &result) {
    if (m_closed || round != m_qr_round || m_step != QLatin1String("qr"))
        return; // the code was replaced, the DJ took another route, or the window closed
    m_qr_wait = 0;
    if (result.error) {
        qCCritical(lcDialog, "telegram qr\n%s: %s", qUtf8Printable(result.error->name()),
                   qUtf8Printable(result.error->message));
        show_error(*result.error);
        return;
    }
    if (result.text == QLatin1String("expired")) {
        // The code ran out unscanned: show a new one and wait again, quietly.
        QPointer<TelegramDialog> self(this);
        // The refresh keeps the round of the wait it follows, so choosing another route cancels it
        // just as it would the wait.
        m_qr_wait = m_tg.qr_start(
            this,
            [self, round](const StepResult &fresh) {
                core::guard::call([&] {
                    if (!self || self->m_closed || round != self->m_qr_round || self->m_step != QLatin1String("qr"))
                        return;
                    self->m_qr_wait = 0;
                    if (fresh.error) {
                        qCCritical(lcDialog, "telegram qr refresh\n%s: %s", qUtf8Printable(fresh.error->name()),
                                   qUtf8Printable(fresh.error->message));
                    } else if (fresh.text.isEmpty()) {
                        // No new link means the sign-in went through in the meantime, so this is
                        // treated like a successful scan.
                        self->scan_done(QStringLiteral("ok"));
                        return;
                    } else {
                        self->m_qr_link = fresh.text;
                        self->qr->setPixmap(qr_pixmap(fresh.text));
                    }
                    self->wait_for_scan();
                });
            },
            (m_options.timeout_ms + 999) / 1000);
        return;
    }
    if (result.text == QLatin1String("ok") || result.text == QLatin1String("password"))
        scan_done(result.text);
}

// Leaves the scan stage for either the password or the groups. The route buttons are hidden, since
// the account has been recognised and there is no route left to choose.
void TelegramDialog::scan_done(const QString &how) {
    stop_qr();
    qr->hide();
    btn->show();
    for (QPushButton *b : {qr_btn, phone_btn, own_btn, app_key_btn})
        b->hide();
    if (how == QLatin1String("password")) {
        set_row(password, true);
        password->setFocus();
        status->setText(QStringLiteral("סרקת ✔ לחשבון שלך יש אימות דו-שלבי: הקלד את הסיסמה שלך בטלגרם ולחץ התחבר."));
        btn->setText(QStringLiteral("התחבר"));
        // The main button now takes the same password branch that the phone route uses.
        m_step = QStringLiteral("password");
        return;
    }
    show_groups();
}

// ---- groups

void TelegramDialog::show_groups() { show_groups_then({}); }

// Fetches the groups and turns the window into the list, the last stage of both routes. The window
// is rebuilt only on success; on failure it stays as it was and the given fallback runs, if there
// is one.
void TelegramDialog::show_groups_then(std::function<void()> failed) {
    run([this](QObject *c, StepDone d, int t) { return m_tg.list_groups(c, std::move(d), t); }, false,
        [this](const StepResult &r) {
            stop_qr();
            groups->clear();
            std::unordered_set<qint64> chosen;
            for (const Chat &c : m_tg.chats())
                chosen.insert(c.id);
            Chats listed = r.groups;
            // Moves the groups chosen earlier to the top without disturbing the order inside
            // either part. With A, B, C, D listed and C chosen, the list reads C, A, B, D.
            std::stable_partition(listed.begin(), listed.end(), [&](const Chat &c) { return chosen.count(c.id) > 0; });
            for (const Chat &c : listed) {
                // Passing the list as parent both adds the item and hands over its ownership, so
                // clear() deletes it on the next fill.
                auto *item = new QListWidgetItem(c.title, groups);
                item->setData(Qt::UserRole, QVariantList{QVariant::fromValue(c.id), c.title});
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(chosen.count(c.id) ? Qt::Checked : Qt::Unchecked);
            }
            // The casts give the braces one common type, which the loop needs to deduce its list
            // from different widget classes.
            for (QWidget *field :
                 {static_cast<QWidget *>(api_id), static_cast<QWidget *>(api_hash), static_cast<QWidget *>(phone),
                  static_cast<QWidget *>(code), static_cast<QWidget *>(password)})
                set_row(field, false);
            qr->hide();
            for (QPushButton *b : {qr_btn, phone_btn, own_btn, app_key_btn})
                b->hide();
            btn->show();
            set_row(groups, true);
            status->setText(QStringLiteral("מחובר ✔  סמן את כל הקבוצות והערוצים שמהם לחפש שירים."));
            btn->setText(QStringLiteral("שמור והתחל סריקה"));
            m_step = QStringLiteral("group");
        },
        std::move(failed));
}

// ---- opening

std::optional<int> open_gated(Account &tg, core::settings::Settings &settings, bool tester,
                              TelegramDialog::Options options) {
    // Consent is asked only of a tester and before the window exists, so a refusal means no
    // request was made. The empty result tells that apart from a window that was opened and
    // cancelled.
    if (tester && !tools::consent::ask(settings))
        return std::nullopt;
    TelegramDialog dialog(tg, settings, std::move(options));
    return kit::run_modal(dialog);
}

} // namespace velmora::telegram::tg_dialog
