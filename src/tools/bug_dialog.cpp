/*
 * Collects a bug report, lets the DJ edit it in a window and sends it as one request. The picture
 * of the screens is made before the window is built. A press of the send button checks the input,
 * assembles the body on the GUI thread and gives a job on Requests its own copy. The job shares a
 * Done object with the window and emits the outcome through it; on_done() then turns the button
 * into a close button or frees it for another try.
 */
#include "tools/bug_dialog.h"
#include "kit/bidi.h"

#include "core/djsoft.h"
#include "core/fileio.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "server/report.h"
#include "server/requests.h"
#include "server/server.h"
#include "kit/brand.h"
#include "kit/question.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velmora::tools::bug_dialog {

Q_LOGGING_CATEGORY(lcBug, "velmora.bug_dialog")

const QStringList &SETTINGS_SHOWN() {
    static const QStringList keys = {QStringLiteral("auto_positions"), QStringLiteral("swap"),
                                     QStringLiteral("pinned"),         QStringLiteral("deck_a"),
                                     QStringLiteral("deck_b"),         QStringLiteral("prep_pos"),
                                     QStringLiteral("popup_size"),     QStringLiteral("popup_pos"),
                                     QStringLiteral("broadcast_port"), QStringLiteral("report_tech")};
    return keys;
}

// ---- the pieces ----

QImage compose(const std::vector<ScreenPicture> &screens) {
    // With no screens the union below would be empty and k would stay 0. grab_all_screens()
    // catches the exception, and the window opens without a picture.
    if (screens.empty())
        throw std::runtime_error("no screens");
    QRect all;
    qreal k = 0;
    // Example: a 1920x1080 screen of ratio 1 at x 0 and a 1440x900 screen of ratio 2 at x 1920
    // unite to 3360x1080 points with k 2, a canvas of 6720x2160 pixels. The second screen keeps
    // its full 2880x1800 pixels at x 3840, the first is enlarged twofold, and the final scaling
    // gives 2560 by about 823.
    for (const ScreenPicture &s : screens) {
        all = all.united(s.geometry);
        k = std::max(k, s.ratio);
    }
    QImage canvas(int(all.width() * k), int(all.height() * k), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        for (const ScreenPicture &s : screens) {
            QPixmap capture = s.capture;
            // The target rectangle already accounts for the scale. At ratio 1 the copy is measured
            // in its real pixels, as capture.rect() is; the caller's ScreenPicture keeps its own
            // ratio.
            capture.setDevicePixelRatio(1);
            // Screens left of or above the primary one have negative coordinates, so the union's
            // corner is subtracted: with all.x() at -1920, that screen starts at 0 and the primary
            // at 1920 * k.
            const QRect target(int((s.geometry.x() - all.x()) * k), int((s.geometry.y() - all.y()) * k),
                               int(s.geometry.width() * k), int(s.geometry.height() * k));
            painter.drawPixmap(target, capture, capture.rect());
        }
    }
    if (canvas.width() > MAX_WIDTH)
        canvas = canvas.scaledToWidth(MAX_WIDTH, Qt::SmoothTransformation);
    return canvas;
}

std::optional<QImage> grab_all_screens() {
    try {
        std::vector<ScreenPicture> screens;
        for (QScreen *screen : QGuiApplication::screens())
            screens.push_back({screen->geometry(), screen->devicePixelRatio(), screen->grabWindow(0)});
        return compose(screens);
    } catch (const std::exception &e) {
        qCCritical(lcBug, "bug report: screenshot\n%s", e.what());
        return std::nullopt;
    }
}

QString jpeg_b64(const QImage &image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(JPEG_QUALITY);
    writer.write(image);
    return QString::fromLatin1(buffer.data().toBase64());
}

QString log_tail(const QString &path) {
    QFile file(path);
    if (!core::fileio::open_private(file, QIODevice::ReadOnly))
        return QStringLiteral("(אין יומן)");
    QString text = QString::fromUtf8(file.readAll());
    // readAll() reports no failure in its result, so the error is checked afterwards; a log that
    // was read only in part counts as unreadable.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("(אין יומן)");
    // The pairs go first: replacing single "\r" before them would turn one line end into two and
    // halve the lines kept.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The start of the last LOG_LINES lines: a last line without its end counts as a line.
    qsizetype start = text.size();
    // Walks back one line end at a time. With a limit of 2, "a\nb\nc\n" starts at 5 (the closing
    // line end is skipped), finds line ends at 3 and 1, and returns "b\nc\n" from position 2. A
    // shorter log is returned whole. The loop stops at 0 because lastIndexOf() takes a position of
    // -1 as the last character.
    int lines = 0;
    if (start > 0 && text.endsWith(QLatin1Char('\n')))
        --start;
    while (start > 0) {
        const qsizetype nl = text.lastIndexOf(QLatin1Char('\n'), start - 1);
        if (++lines == LOG_LINES) {
            start = nl + 1;
            break;
        }
        if (nl < 0) {
            start = 0;
            break;
        }
        start = nl;
    }
    return server::report::scrub(text.mid(std::max<qsizetype>(0, start)));
}

QString log_tail() {
    const QString open = core::log::file_path();
    return log_tail(open.isEmpty() ? core::paths::data_dir() + QStringLiteral("/log.txt") : open);
}

core::jsonvalue::Object tech_info(const core::settings::Settings &settings) {
    core::jsonvalue::Object info;
    info.insert(QStringLiteral("version"), server::report::VERSION());
    info.insert(QStringLiteral("system"), server::report::system_text());
    info.insert(QStringLiteral("dj_software"), QString(core::djsoft::current().name));
    core::jsonvalue::Array screens;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        core::jsonvalue::Object fact;
        fact.insert(QStringLiteral("name"), screen->name());
        fact.insert(QStringLiteral("geometry"), core::jsonvalue::Array{g.x(), g.y(), g.width(), g.height()});
        fact.insert(QStringLiteral("scale"), double(screen->devicePixelRatio()));
        fact.insert(QStringLiteral("primary"), screen == primary);
        screens.push_back(fact);
    }
    info.insert(QStringLiteral("screens"), screens);
    for (const QString &key : SETTINGS_SHOWN()) {
        try {
            info.insert(key, settings.get(key));
        } catch (...) {
            // A setting that cannot be read is left out.
        }
    }
    return info;
}

// ---- the window ----

BugDialog::BugDialog(core::settings::Settings &settings, server::Requests &requests, const QString &text)
    : BugDialog(settings, requests, text, grab_all_screens()) {}

// The constructor without a picture evaluates grab_all_screens() as an argument to this one, so
// the capture is finished before the window exists. m_shot has to be set before build(), which
// reads it.
BugDialog::BugDialog(core::settings::Settings &settings, server::Requests &requests, const QString &text,
                     std::optional<QImage> shot)
    : QDialog(nullptr), m_shot(std::move(shot)), m_settings(settings), m_requests(requests) {
    build(text);
}

BugDialog::~BugDialog() = default;

void BugDialog::build(const QString &text) {
    kit::rtl_window(this, kit::title(QStringLiteral("שלח תקלה")));
    setMinimumWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("מה קרה? (מה לחצת, מה ציפית שיקרה, ומה קרה בפועל)"), this));
    m_text = new QPlainTextEdit(this);
    m_text->setPlaceholderText(QStringLiteral("למשל: לחצתי ") + kit::ltr(QStringLiteral("Shift+←")) +
                               QStringLiteral(" על שיר והוא לא נטען לדק A. בשורה למטה היה כתוב…"));
    m_text->setMinimumHeight(110);
    m_text->setPlainText(text);
    layout->addWidget(m_text);
    m_use_shot = new QCheckBox(QStringLiteral("לצרף צילום של המסך (כמו בתמונה)"), this);
    m_use_shot->setChecked(m_shot.has_value());
    m_use_shot->setEnabled(m_shot.has_value());
    layout->addWidget(m_use_shot);
    if (m_shot) {
        auto *preview = new QLabel(this);
        preview->setObjectName(QStringLiteral("preview"));
        preview->setPixmap(QPixmap::fromImage(m_shot->scaledToWidth(520, Qt::SmoothTransformation)));
        preview->setAlignment(Qt::AlignCenter);
        layout->addWidget(preview);
    }
    auto *note = new QLabel(
        QStringLiteral("יצורף גם יומן התוכנה (בלי שמות קבצים ובלי שם המשתמש). לא נשלח כלום עד שלוחצים \"שלח\"."), this);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("muted"));
    layout->addWidget(note);
    m_msg = new QLabel(this);
    m_msg->setWordWrap(true);
    layout->addWidget(m_msg);
    auto *row = new QHBoxLayout;
    m_send = new QPushButton(QStringLiteral("שלח"), this);
    m_send->setDefault(true);
    m_send_link = connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    auto *cancel = new QPushButton(QStringLiteral("ביטול"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_send);
    row->addWidget(cancel);
    row->addStretch(1);
    layout->addLayout(row);
    // The carrier outlives the window while a request is in flight; it is deleted on this thread.
    m_done = std::shared_ptr<Done>(new Done, [](Done *d) { d->deleteLater(); });
    // The signal is emitted on the job's thread while this window lives on the GUI thread, so Qt
    // queues the call. With the window as context object the connection ends when the window is
    // destroyed, and a late outcome is dropped.
    connect(m_done.get(), &Done::finished, this, [this](const QString &err) { on_done(err); });
}

// Reads the widgets, so it belongs on the GUI thread. The words are trimmed before they are cut,
// so surrounding white space uses up none of TEXT_LIMIT.
core::jsonvalue::Object BugDialog::body() const {
    core::jsonvalue::Object body;
    body.insert(QStringLiteral("text"), server::report::first_code_points(m_text->toPlainText().trimmed(), TEXT_LIMIT));
    body.insert(QStringLiteral("version"), server::report::VERSION());
    body.insert(QStringLiteral("log"), log_tail());
    body.insert(QStringLiteral("info"), tech_info(m_settings));
    if (m_use_shot->isChecked() && m_shot)
        body.insert(QStringLiteral("image"), jpeg_b64(*m_shot));
    return body;
}

void BugDialog::send() {
    if (m_text->toPlainText().trimmed().isEmpty() && !m_use_shot->isChecked()) {
        m_msg->setText(QStringLiteral("כתוב בכמה מילים מה קרה."));
        return;
    }
    if (!server::ready()) {
        m_msg->setText(QStringLiteral("אי אפשר לשלוח מהגרסה הזאת. שלח צילום מסך בווטסאפ למי שנתן לך את התוכנה."));
        return;
    }
    // Stays disabled until on_done() runs, so a second press cannot start a second request for the
    // same report.
    m_send->setEnabled(false);
    m_msg->setText(QStringLiteral("שולח…"));
    const core::jsonvalue::Value data(body());
    // The job must not touch the window, which may be gone by then: it holds its own copy of the
    // body, a share of Done that keeps the signal's sender alive, and a pointer into m_requests,
    // which therefore has to outlive the job.
    std::shared_ptr<Done> done = m_done;
    m_requests.start([data, done, stop = &m_requests.stop()] {
        QString err;
        try {
            server::call(QStringLiteral("/v1/bug"), data, {}, 90, stop);
        } catch (const server::ServerError &e) {
            err = e.code;
        } catch (const std::exception &e) {
            qCWarning(lcBug, "bug report failed before sending: %s", e.what());
            err = QStringLiteral("server");
        }
        emit done->finished(err);
    });
}

void BugDialog::on_done(const QString &err) {
    if (err.isEmpty()) {
        qCInfo(lcBug, "bug report sent");
        m_msg->setText(QStringLiteral("נשלח ✔ תודה! המפתח יקבל את זה עכשיו."));
        m_send->setText(QStringLiteral("סגור"));
        m_send->setEnabled(true);
        // Without this the relabelled button would still call send() as well, and closing the
        // window would send the report again.
        disconnect(m_send_link);
        m_send_link = connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
        return;
    }
    qCInfo(lcBug, "bug report failed: %s", qUtf8Printable(err));
    // An error word without an entry falls back to the general text. The DJ's words and the
    // button's link to send() are left as they are, so the next press tries again.
    m_msg->setText(server::ERRORS().value(err, QStringLiteral("השליחה לא הצליחה. נסה שוב בעוד דקה.")));
    m_send->setEnabled(true);
}

void open_dialog(core::settings::Settings &settings, server::Requests &requests, const QString &text) {
    BugDialog dialog(settings, requests, text);
    kit::run_modal(dialog);
}

} // namespace velmora::tools::bug_dialog
