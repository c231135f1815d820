// The Telegram connect window driven offscreen over a scripted source: how it opens, the phone,
// code and password route, the QR route (the code read back by a QR reader), the group choice,
// the key check, the waiting state of a running step, time-outs and answers that come too late.
#include "fake_account.h"

#include "core/settings.h"
#include "log_capture.h"
#include "shown_texts.h"
#include "test_env.h"
#include "telegram/tg_dialog.h"
#include "tools/consent.h"
#include "when_modal.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "qt_print.h"

using namespace velmora;
using namespace velmora::tgtest;
using telegram::telegram_source::Fault;
using telegram::tg_dialog::TelegramDialog;

namespace {

// These two pass the window's key check: the id is all digits and the hash has 32 characters,
// above the least length of 20 that the key tests pin down. A rig that stores them opens in full
// mode.
const QString OWN_ID = QStringLiteral("12345");
const QString OWN_HASH = QStringLiteral("0123456789abcdef0123456789abcdef");
// The two links differ so that a picture read back tells which of them is on screen; a code that
// was not redrawn would still read as the first.
const QString LINK = QStringLiteral("tg://login?token=AQID4aJ0ZXN0LXRva2VuLWZvci12ZWxtb3JhLWRpYWxvZw");
const QString LINK2 = QStringLiteral("tg://login?token=AQID4bJuZXdlci1saW5rLWFmdGVyLXJlZnJlc2gtMTIz");

// Everything a window needs for one test, with settings in a temporary home so that no real ones
// are read or changed. The home is declared first because the settings path is built from it.
// Windows work on the rig's account and settings, so a test declares its window after the rig and
// the window is destroyed first.
struct Rig {
    test::TempHome home;
    core::settings::Settings settings{home.data_home() + QStringLiteral("/s.json")};
    FakeAccount tg;
    TelegramDialog::Options options;
    // The flag decides whether the copy brings a key of its own, which together with the stored
    // key selects the mode. The build options are emptied first, so the result does not depend on
    // how the tests were built. The 3000 ms limit keeps a step nobody answers from holding a test
    // for long.
    explicit Rig(bool app_keys = true) {
        options.build = {};
        if (app_keys)
            options.build.tg_app = std::pair(QStringLiteral("111"), QStringLiteral("mainhash111111111111"));
        options.timeout_ms = 3000;
    }
    // Must run before open(), since the window chooses its mode and fills its fields from the
    // settings as it opens.
    void own_key() {
        settings.set(QStringLiteral("tg_api_id"), OWN_ID);
        settings.set(QStringLiteral("tg_api_hash"), OWN_HASH);
    }
    // By the time this returns, the window has made its quiet sign-in check and taken every
    // scripted answer to the steps that followed. Answers meant for the opening must therefore be
    // queued before the call; a step with no answer queued is still pending afterwards.
    std::unique_ptr<TelegramDialog> open() {
        auto w = std::make_unique<TelegramDialog>(tg, settings, options);
        w->show();
        settle();
        return w;
    }
    // Easy mode, opened on the QR code of link.
    std::unique_ptr<TelegramDialog> open_on_qr(const QString &link = LINK) {
        // Two checks are answered: the quiet one at opening and the one the QR route makes before
        // it asks for a link. With a single answer the route would stop at its own check and no
        // code would appear.
        tg.then(QStringLiteral("is_authorized"), signed_in(false));
        tg.then(QStringLiteral("is_authorized"), signed_in(false));
        tg.then(QStringLiteral("qr_start"), said(link));
        auto w = open();
        // A fatal assertion cannot be used in a function that returns a value, so a failure here
        // does not stop the caller. Callers that depend on the code being up assert the step
        // again.
        EXPECT_EQ(w->step(), QStringLiteral("qr"));
        return w;
    }
    // Until every scripted answer has reached the window and the window has taken it, whatever
    // steps it starts on the way (each answered after turns of the event loop of its own): the
    // window's own queued calls run in the first turn, the answers' as they come.
    static void settle() {
        // An answer that is never delivered would keep the loop going for ever; after 20 s it
        // gives up and the test fails at its next check instead of hanging.
        QDeadlineTimer bound(20000);
        do {
            // The body runs before the count is looked at, because the window's own queued calls
            // are not among the answers counted and may be what starts the next step.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // processEvents alone does not carry out deleteLater here, so deferred deletions are
            // sent explicitly. Objects given up during a step are then really gone before the test
            // looks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } while (FakeAccount::answers_on_the_way() > 0 && !bound.hasExpired());
    }
};

// Asks whether the widget would be visible if its window were, so a hidden or closed window does
// not change the answer. It reports what the dialog chose to hide or show.
bool shown(QWidget *w) { return w->isVisibleTo(w->window()); }
// Fields in the form are hidden together with their labels as whole rows, so the row is asked and
// not the field.
bool row(TelegramDialog &w, QWidget *field) { return w.form->isRowVisible(field); }
// Reduces markup to the words a reader sees. Colour spans drop out and escaped characters come
// back as themselves, so an error holding "<no route> & more" can be compared as plain text, and
// would lose its tag-like part if the window had not escaped it.
QString plain_of(const QString &rich) {
    QTextDocument doc;
    doc.setHtml(rich);
    return doc.toPlainText();
}
QString plain(const QLabel *label) { return plain_of(label->text()); }
void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
// Presses the main button and waits until all scripted answers are taken. Tests that want to look
// at a step while it runs use click() alone.
void press(TelegramDialog &w) {
    click(w.btn);
    Rig::settle();
}

QString shots_dir() {
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/shots/telegram");
    QDir().mkpath(dir);
    return dir;
}
// The window is sized to its hint, at least 560 wide, and the events are run before the picture is
// taken, so a code or row that has just appeared is laid out and drawn. The returned path can go
// straight to read_qr.
QString shot(TelegramDialog &w, const QString &name) {
    w.resize(w.sizeHint().expandedTo(QSize(560, 0)));
    Rig::settle();
    const QString file = shots_dir() + QLatin1Char('/') + name + QStringLiteral(".png");
    w.grab().save(file);
    return file;
}

// What a QR reader finds in the picture file; empty when it finds nothing.
QString read_qr(const QString &file) {
    // With --raw the reader prints just the content, and trimming takes off its line end. A reader
    // that is not installed also makes waitForFinished fail, so that case returns the bracketed
    // text and is not mistaken for a picture without a code.
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("(zbarimg did not finish)");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// Takes the addresses the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, so it has to stay a slot that takes one QUrl. The
    // slot needs meta-object code for a class defined in a source file, which is why the .moc file
    // is included further down.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// ---- the pieces without the window

TEST(TelegramConnect, PhoneNumbersTakeOneInternationalForm) {
    // Separators go first, then the start of the number decides. "050-1234567" becomes 0501234567,
    // its leading 0 is replaced by 972, and the result is +972501234567. A leading 00 is dropped
    // as the international prefix. Digits with neither in front just get a "+", and a number typed
    // with "+" is taken as international already, so its zeros stay. Empty input gives a lone "+",
    // which the window later refuses as too short.
    const struct {
        QString typed, sent;
    } cases[] = {
        {QStringLiteral("050-1234567"), QStringLiteral("+972501234567")},
        {QStringLiteral("972501234567"), QStringLiteral("+972501234567")},
        {QStringLiteral("00972501234567"), QStringLiteral("+972501234567")},
        {QStringLiteral("+972 50 123 4567"), QStringLiteral("+972501234567")},
        {QStringLiteral("(050) 123.45.67"), QStringLiteral("+972501234567")},
        {QStringLiteral("++44 020 7946 0018"), QStringLiteral("+4402079460018")}, // after "+" a 0 stays
        {QStringLiteral("+0501234567"), QStringLiteral("+0501234567")},
        {QStringLiteral("12025550123"), QStringLiteral("+12025550123")},
        {QStringLiteral("05+01"), QStringLiteral("+9725+01")}, // a "+" inside stays where it stands
        {QStringLiteral("٠٥٠١٢٣"), QStringLiteral("+٠٥٠١٢٣")}, // other digits kept, no Israeli rewrite
        {QStringLiteral("phone"), QStringLiteral("+")},
        {QString(), QStringLiteral("+")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(telegram::tg_dialog::normalize_phone(c.typed), c.sent) << qPrintable(c.typed);
}

TEST(TelegramConnect, QrPictureIsSharpAndReadsBack) {
    QTemporaryDir dir;
    // Two sizes are tried because neither is a whole multiple of the 41 modules, so scaling the
    // code to fill the picture would blur its edges. The picture must keep the size asked for all
    // the same.
    for (int size : {220, 100}) {
        const QImage img = telegram::tg_dialog::qr_pixmap(LINK, size).toImage();
        ASSERT_EQ(img.size(), QSize(size, size));
        // Only black and white, and a white margin all round (2 modules of about size/41 pixels).
        int dark = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // The mask removes the alpha byte, leaving 0 for black and 0xFFFFFF for white. Any
                // grey from smoothing fails the next line, and as that is an assertion, a blurred
                // picture reports one pixel and not thousands.
                const QRgb p = img.pixel(x, y) & 0xFFFFFF;
                ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y;
                dark += p == 0;
                // The strip checked is 8 pixels wide at size 220 and 4 at size 100. Two modules
                // come to about 10.7 and 4.9 pixels, so the strip stays within the margin in both
                // cases.
                if (x < size / 25 || y < size / 25 || x >= size - size / 25 || y >= size - size / 25) {
                    ASSERT_EQ(p, 0xFFFFFFu) << "margin at " << x << "," << y;
                }
            }
        // Black must cover more than a fifth of the picture, 9680 pixels at size 220, so an empty
        // white image cannot pass the loops above.
        EXPECT_GT(dark, size * size / 5);
        const QString file = dir.filePath(QStringLiteral("qr%1.png").arg(size));
        ASSERT_TRUE(img.save(file));
        EXPECT_EQ(read_qr(file), LINK) << size;
    }
    // At one pixel a module the margin is exactly 2 modules: the three finders begin right inside it.
    const QImage one = telegram::tg_dialog::qr_pixmap(QStringLiteral("x"), 25).toImage(); // version 1: 21 + 4 modules
    // All four sides are checked in one pass: 0 and 1 are the margin on one side, 23 and 24 on the
    // other, and swapping the coordinates covers the remaining two.
    for (int i = 0; i < 25; ++i)
        for (int edge : {0, 1, 23, 24}) {
            EXPECT_EQ(one.pixel(edge, i) & 0xFFFFFF, 0xFFFFFFu) << edge << "," << i;
            EXPECT_EQ(one.pixel(i, edge) & 0xFFFFFF, 0xFFFFFFu) << i << "," << edge;
        }
    // The code's 21 modules occupy pixels 2 to 22. Three corners hold finder patterns, whose outer
    // module is black; the fourth corner has none, so it is not asked about.
    for (QPoint corner : {QPoint(2, 2), QPoint(22, 2), QPoint(2, 22)})
        EXPECT_EQ(one.pixel(corner) & 0xFFFFFF, 0u) << corner.x() << "," << corner.y();
}

// ---- opening

TEST(TelegramConnect, OpensInTheModeTheKeysCallFor) {
    // A usable own key wins and gives full mode. Without one, the copy's key gives easy mode, and
    // with neither the window falls back to full mode so the DJ can enter a key. The last row
    // shows that stored text does not count as a key merely by being there: "12a" and "short"
    // still lead to easy mode. The button for the program's key appears where both kinds exist.
    const struct {
        const char *name;
        bool app_keys;
        QString id, hash;
        bool easy;
        bool app_key_btn;
    } cases[] = {
        {"no own key, the copy has keys", true, {}, {}, true, false},
        {"own key, the copy has keys", true, OWN_ID, OWN_HASH, false, true},
        {"own key, no copy keys", false, OWN_ID, OWN_HASH, false, false},
        {"nothing at all", false, {}, {}, false, false},
        {"a stored key that is no key", true, QStringLiteral("12a"), QStringLiteral("short"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.app_keys);
        rig.settings.set(QStringLiteral("tg_api_id"), c.id);
        rig.settings.set(QStringLiteral("tg_api_hash"), c.hash);
        // The same answers are queued for all rows. In full mode the window asks for no link, so
        // the last one stays unused there; the qr_start count below confirms it.
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        rig.tg.then(QStringLiteral("qr_start"), said(LINK));
        auto w = rig.open();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("DJ Velmora — חיבור לטלגרם"));
        EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
        EXPECT_GE(w->minimumWidth(), 520);
        EXPECT_EQ(w->easy(), c.easy);
        EXPECT_EQ(plain(w->intro), plain_of(c.easy ? telegram::tg_dialog::INTRO_EASY() : telegram::tg_dialog::INTRO()));
        EXPECT_EQ(w->api_id->text(), c.id); // hidden in easy mode, still holding the stored text
        EXPECT_EQ(w->api_hash->text(), c.hash);
        EXPECT_EQ(w->api_hash->echoMode(), QLineEdit::Password);
        EXPECT_EQ(row(*w, w->api_id), !c.easy);
        EXPECT_EQ(row(*w, w->phone), !c.easy);
        EXPECT_FALSE(row(*w, w->code));
        EXPECT_FALSE(row(*w, w->password));
        EXPECT_FALSE(row(*w, w->groups));
        EXPECT_EQ(shown(w->btn), !c.easy);
        EXPECT_EQ(shown(w->qr_btn), !c.easy);
        EXPECT_EQ(shown(w->phone_btn), c.easy);
        EXPECT_EQ(shown(w->own_btn), c.easy);
        EXPECT_EQ(shown(w->app_key_btn), c.app_key_btn);
        EXPECT_TRUE(shown(w->cancel_btn));
        // Easy mode goes straight on to the QR code; full mode waits for the DJ.
        EXPECT_EQ(w->step(), c.easy ? QStringLiteral("qr") : QStringLiteral("send_code"));
        EXPECT_EQ(shown(w->qr), c.easy);
        EXPECT_EQ(rig.tg.count(QStringLiteral("qr_start")), c.easy ? 1 : 0);
        // The quiet check is made only with a key to connect with.
        const bool can_connect = c.app_keys || !c.id.isEmpty();
        // The row with neither key must not ask the source anything. In the row with the unusable
        // stored key the copy's own key makes the check possible.
        EXPECT_EQ(rig.tg.count(QStringLiteral("is_authorized")) > 0, can_connect);
    }
}

// Every text of the window reads in its order in both modes: the set-up steps of the DJ's own key,
// joined by arrows, point at the step that follows; names, keys and addresses keep their own order.
TEST(TelegramConnect, EveryTextReadsInItsOrder) {
    // The modes show different introductions, rows and buttons, so neither covers the other's
    // texts. The mode is asserted before the search, or a wrong setup would check the same texts
    // twice.
    for (const bool easy : {true, false}) {
        SCOPED_TRACE(easy ? "easy" : "full");
        Rig rig;
        if (!easy)
            rig.own_key();
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        rig.tg.then(QStringLiteral("qr_start"), said(LINK));
        auto w = rig.open();
        ASSERT_EQ(w->easy(), easy);
        const QStringList loose = test::loose_latin_in(w.get());
        EXPECT_TRUE(loose.isEmpty()) << loose.join(u'\n').toStdString();
    }
}

TEST(TelegramConnect, AnAccountSignedInBeforeOpensOnItsGroups) {
    // In both modes a positive quiet check goes straight to the group list and skips the sign-in,
    // so no QR code is requested even in easy mode, which would otherwise start one by itself.
    for (bool easy : {true, false}) {
        Rig rig;
        if (!easy)
            rig.own_key();
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(true));
        rig.tg.then(QStringLiteral("list_groups"), listed({{-100, QStringLiteral("טכנו")}}));
        auto w = rig.open();
        EXPECT_EQ(w->step(), QStringLiteral("group"));
        EXPECT_EQ(w->groups->count(), 1);
        EXPECT_EQ(rig.tg.count(QStringLiteral("qr_start")), 0);
        EXPECT_FALSE(shown(w->qr));
    }
    // Signed in, but the list cannot be read: its red message stays and easy mode still starts QR.
    Rig rig;
    // The answers are taken in this order: the quiet check says signed in, the list is refused,
    // then the QR route checks again, is told the account is signed out, and gets its link. The
    // step therefore ends at "qr" and not at "group".
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(true));
    rig.tg.then(QStringLiteral("list_groups"), refused(Fault::Network, QStringLiteral("no network")));
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("qr_start"), said(LINK));
    test::LogCapture log("velmora.tg_dialog");
    auto w = rig.open();
    EXPECT_EQ(w->step(), QStringLiteral("qr"));
    // The log entry holds the fault's name and its message on a second line, so the cause can be
    // found after the window has moved on.
    EXPECT_TRUE(log.contains(QStringLiteral("telegram dialog\nNetworkError: no network")));
}

TEST(TelegramConnect, AFailedQuietCheckShowsNothingAndTheFirstStepFollows) {
    Rig rig;
    rig.own_key();
    rig.tg.then(QStringLiteral("is_authorized"), refused(Fault::Network, QStringLiteral("offline")));
    test::LogCapture log("velmora.tg_dialog");
    auto w = rig.open();
    EXPECT_EQ(w->step(), QStringLiteral("send_code"));
    // The DJ did not ask for the check made at opening, so its failure goes to the log and not to
    // the status line. The window must also have left its waiting state, or the first real step
    // could not be started.
    EXPECT_TRUE(w->status->text().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("telegram dialog")));
    EXPECT_FALSE(w->waiting());
    EXPECT_TRUE(w->btn->isEnabled());
}

// ---- the phone route

TEST(TelegramConnect, PhoneCodeAndPasswordLeadToTheGroups) {
    Rig rig;
    rig.own_key();
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    auto w = rig.open();
    ASSERT_EQ(w->step(), QStringLiteral("send_code"));

    // Too short: rewritten, refused before anything is sent.
    for (const QString &typed : {QString(), QStringLiteral("123456")}) {
        // The length is judged after rewriting: an empty field becomes "+", and 123456 becomes
        // "+123456" with 7 characters, still one short. The scripted account records no send_code,
        // so the refusal is the window's own.
        w->phone->setText(typed);
        press(*w);
        EXPECT_EQ(w->status->text(), QStringLiteral("צריך למלא מספר טלפון."));
        EXPECT_EQ(rig.tg.count(QStringLiteral("send_code")), 0);
    }
    // The rewritten number stays in the field even though it was refused, so the DJ sees what
    // would have been sent.
    EXPECT_EQ(w->phone->text(), QStringLiteral("+123456"));
    w->phone->setText(QStringLiteral("1234567")); // "+1234567": 8 characters with the "+"
    // Each press of the button checks the sign-in again before asking for a code, so every try
    // needs this answer in front of the send_code one.
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("send_code"), said(QStringLiteral("sms")));
    press(*w);
    ASSERT_EQ(rig.tg.count(QStringLiteral("send_code")), 1);
    EXPECT_EQ(rig.tg.last(QStringLiteral("send_code"))->args, QStringList{QStringLiteral("+1234567")});

    // Back to the start and the real number.
    w->use_own_keys();
    // The window is back at the phone step here. The earlier number was already accepted and a
    // code sent for it, so what follows also shows that a second number can be used in the same
    // window.
    w->phone->setText(QStringLiteral("050-1234567"));
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("send_code"), said(QStringLiteral("app")));
    press(*w);
    EXPECT_EQ(w->phone->text(), QStringLiteral("+972501234567"));
    EXPECT_EQ(rig.tg.last(QStringLiteral("send_code"))->args, QStringList{QStringLiteral("+972501234567")});
    EXPECT_EQ(w->step(), QStringLiteral("code"));
    EXPECT_TRUE(row(*w, w->code));
    EXPECT_EQ(w->btn->text(), QStringLiteral("התחבר"));
    EXPECT_EQ(w->status->text(), QStringLiteral("טלגרם שלח לך קוד באפליקציית טלגרם (הודעה מ-'Telegram' בטלפון או "
                                                "במחשב, לא SMS). הקלד אותו כאן."));

    // A wrong code keeps the step and the typed code; the number sent is the one in the field now.
    w->code->setText(QStringLiteral(" 12345 "));
    w->phone->setText(QStringLiteral("0527654321"));
    rig.tg.then(QStringLiteral("sign_in"), refused(Fault::PhoneCodeInvalid));
    press(*w);
    // Both values are prepared as they are sent: the number is normalized again from the field,
    // and " 12345 " loses its spaces. The field keeps the code as typed, as the check below shows.
    EXPECT_EQ(rig.tg.last(QStringLiteral("sign_in"))->args,
              (QStringList{QStringLiteral("+972527654321"), QStringLiteral("12345")}));
    EXPECT_EQ(w->step(), QStringLiteral("code"));
    EXPECT_EQ(plain(w->status), QStringLiteral("הקוד לא נכון. בדוק שוב בטלגרם."));
    EXPECT_TRUE(w->status->text().contains(QStringLiteral("#e5484d")));
    EXPECT_EQ(w->code->text(), QStringLiteral(" 12345 "));

    // The two-step password, sent exactly as typed; a wrong one keeps the step.
    rig.tg.then(QStringLiteral("sign_in"), said(QStringLiteral("password")));
    // The code is not typed again: the field still holds it after the refusal, and this press
    // sends the same text to a sign_in that now answers "password".
    press(*w);
    EXPECT_EQ(w->step(), QStringLiteral("password"));
    EXPECT_TRUE(row(*w, w->password));
    EXPECT_TRUE(row(*w, w->code));
    EXPECT_EQ(w->status->text(), QStringLiteral("לחשבון שלך יש אימות דו-שלבי. הקלד את הסיסמה שלך בטלגרם."));
    w->password->setText(QStringLiteral(" secret "));
    rig.tg.then(QStringLiteral("sign_in_password"), refused(Fault::PasswordHashInvalid));
    press(*w);
    EXPECT_EQ(w->step(), QStringLiteral("password"));
    EXPECT_EQ(plain(w->status), QStringLiteral("סיסמת האימות הדו-שלבי לא נכונה."));
    // The password step answers with no text, and an ok result is enough. The window then asks for
    // the groups by itself, so that answer has to be queued before the same press.
    rig.tg.then(QStringLiteral("sign_in_password"), said({}));
    rig.tg.then(QStringLiteral("list_groups"), listed({{-1001, QStringLiteral("Deep House IL")}}));
    press(*w);
    // Unlike the code, the password is not trimmed: spaces may be part of it, and removing them
    // would make a correct password fail.
    EXPECT_EQ(rig.tg.last(QStringLiteral("sign_in_password"))->args, QStringList{QStringLiteral(" secret ")});
    EXPECT_EQ(w->step(), QStringLiteral("group"));
}

TEST(TelegramConnect, WhereTheCodeWasSentAndAnAccountAlreadySignedIn) {
    const struct {
        QString kind, status;
    } kinds[] = {
        {QStringLiteral("sms"), QStringLiteral("טלגרם שלח לך קוד ב-SMS לטלפון שלך. הקלד אותו כאן.")},
        {QStringLiteral("call"), QStringLiteral("טלגרם שלח לך קוד בשיחת טלפון. הקלד אותו כאן.")},
        {QStringLiteral("email"), QStringLiteral("טלגרם שלח לך קוד למייל של חשבון הטלגרם שלך. הקלד אותו כאן.")},
        {QStringLiteral("other:SentCodeTypeSetUpEmailRequired"), QStringLiteral("טלגרם שלח לך קוד . הקלד אותו כאן.")},
    };
    for (const auto &k : kinds) {
        Rig rig;
        rig.own_key();
        // The first answer serves the quiet check at opening and the second the check made when
        // the button is pressed; the delivery kind follows as the answer to send_code.
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        rig.tg.then(QStringLiteral("send_code"), said(k.kind));
        auto w = rig.open();
        w->phone->setText(QStringLiteral("0501234567"));
        press(*w);
        EXPECT_EQ(w->status->text(), k.status);
    }
    // Signed in meanwhile: "send code" opens the groups without asking for a code.
    Rig rig;
    rig.own_key();
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    // The account was signed out at opening and is signed in by the time of the press. Taking the
    // check's answer into account here avoids requesting a login code nobody needs. The empty
    // group list still opens the group step.
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(true));
    rig.tg.then(QStringLiteral("list_groups"), listed({}));
    auto w = rig.open();
    w->phone->setText(QStringLiteral("0501234567"));
    press(*w);
    EXPECT_EQ(rig.tg.count(QStringLiteral("send_code")), 0);
    EXPECT_EQ(w->step(), QStringLiteral("group"));
}

TEST(TelegramConnect, TelegramRefusalsInPlainHebrew) {
    const struct {
        Fault kind;
        // The mode matters to the wording: the same ApiIdInvalid blames the program's key in easy
        // mode, where the DJ has none to correct, and asks the DJ to copy the key again in full
        // mode.
        bool easy;
        QString shown;
    } cases[] = {
        {Fault::PhoneNumberInvalid, false, QStringLiteral("מספר הטלפון לא תקין. נסה בפורמט \u200E+972501234567")},
        {Fault::PhoneCodeExpired, false, QStringLiteral("הקוד פג תוקף. סגור את החלון ונסה שוב.")},
        {Fault::ApiIdInvalid, true, QStringLiteral("מפתח האפליקציה של התוכנה לא התקבל בטלגרם. כתבו לנו בוואטסאפ.")},
        {Fault::ApiIdInvalid, false,
         QStringLiteral("ה-api_id או ה-api_hash לא נכונים. העתק אותם שוב מ-my.telegram.org.")},
        {Fault::FloodWait, false, QStringLiteral("טלגרם ביקש להמתין קצת לפני ניסיון נוסף.")},
        {Fault::SendCodeUnavailable, false,
         QStringLiteral("הקוד כבר נשלח — לאפליקציית טלגרם, לא ב-SMS. פתח את טלגרם (בטלפון או במחשב) וחפש הודעה "
                        "מ-'Telegram'. אל תבקש שוב, טלגרם מגביל.")},
        {Fault::Network, false, QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה")},
        {Fault::Other, false, QStringLiteral("שגיאה: <no route> & more")}, // escaped, shown as is
    };
    for (const auto &c : cases) {
        const telegram::telegram_source::Error error{c.kind, {}, 0};
        SCOPED_TRACE(qPrintable(error.name()));
        Rig rig;
        if (!c.easy)
            rig.own_key();
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        // With both checks answered but no link queued, an easy window is left with its qr_start
        // pending. The refusal is then given with answer(), which settles a running step, while
        // the full-mode branch uses then(), which queues for a step still to come.
        auto w = rig.open();
        if (c.easy) {
            // Easy mode: the QR start is refused.
            rig.tg.answer(QStringLiteral("qr_start"), refused(c.kind, QStringLiteral("<no route> & more")));
        } else {
            rig.tg.then(QStringLiteral("send_code"), refused(c.kind, QStringLiteral("<no route> & more")));
            w->phone->setText(QStringLiteral("0501234567"));
            click(w->btn);
        }
        Rig::settle();
        // The message is compared without its markup. The Other row holds "<no route> & more",
        // which would be read as a tag if the window had not escaped it.
        EXPECT_EQ(plain(w->status), c.shown);
        EXPECT_TRUE(w->status->text().startsWith(QStringLiteral("<span style='color:#e5484d'>")));
        // A refusal has to end the waiting state as fully as a success does. A busy cursor left
        // behind would suggest a step is still running.
        EXPECT_FALSE(w->waiting());
        EXPECT_TRUE(w->cursor().shape() != Qt::BusyCursor);
        if (c.easy) {
            EXPECT_FALSE(shown(w->qr_btn));
        } else {
            EXPECT_EQ(w->step(), QStringLiteral("send_code"));
        }
    }
}

// ---- waiting, time-outs and late answers

TEST(TelegramConnect, ARunningStepShowsItsWaitAndATimeOutCancelsIt) {
    Rig rig;
    rig.own_key();
    // No answer to send_code is queued in this test, so the step stays open until this limit ends
    // it. 300 ms is long enough to look at the waiting state first.
    rig.options.timeout_ms = 300;
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    auto w = rig.open();
    w->phone->setText(QStringLiteral("0501234567"));
    click(w->btn);
    // The press first checks the sign-in, and send_code follows once that is answered. The test
    // waits for the second step, because cancelling is checked on that one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.tg.count(QStringLiteral("send_code")) == 1; }, 2000));

    // The window waits visibly and stays usable: the inputs are off, cancel is on.
    EXPECT_TRUE(w->waiting());
    EXPECT_TRUE(w->wait_label->isVisibleTo(w.get()));
    EXPECT_EQ(w->cursor().shape(), Qt::BusyCursor);
    // The casts give the list one common type; without them the different widget classes would not
    // form a list. The four stand for both the buttons and the fields.
    for (QWidget *input : {static_cast<QWidget *>(w->btn), static_cast<QWidget *>(w->phone),
                           static_cast<QWidget *>(w->qr_btn), static_cast<QWidget *>(w->api_hash)})
        EXPECT_FALSE(input->isEnabled());
    EXPECT_TRUE(w->cancel_btn->isEnabled());
    shot(*w, QStringLiteral("waiting"));
    click(w->btn); // disabled: no second step
    EXPECT_EQ(rig.tg.count(QStringLiteral("send_code")), 1);

    // No answer in time: the step is cancelled, the DJ is told, the window is usable again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->waiting(); }, 3000));
    // Showing the message is not enough: the source must be told to drop the step, or an answer to
    // it could still act on an account the DJ believes untouched.
    EXPECT_TRUE(rig.tg.last(QStringLiteral("send_code"))->cancelled);
    EXPECT_EQ(plain(w->status), QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה"));
    EXPECT_FALSE(w->wait_label->isVisibleTo(w.get()));
    EXPECT_TRUE(w->btn->isEnabled());
    EXPECT_EQ(w->step(), QStringLiteral("send_code"));

    // Had the step finished behind the message anyway, its late answer changes nothing.
    ASSERT_TRUE(rig.tg.answer(QStringLiteral("send_code"), said(QStringLiteral("sms")), true));
    Rig::settle();
    // The late "sms" would have moved the window to the code step. The step, the hidden code row
    // and the message are all checked, because a stale answer could change any of them on its own.
    EXPECT_EQ(w->step(), QStringLiteral("send_code"));
    EXPECT_FALSE(row(*w, w->code));
    EXPECT_EQ(plain(w->status), QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה"));
}

TEST(TelegramConnect, AnswersAfterTheWindowClosedAreDropped) {
    // Closed while a step runs: the step is cancelled; a late answer to the closed window does nothing.
    for (int way = 0; way < 3; ++way) {
        Rig rig;
        rig.own_key();
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        auto w = rig.open();
        w->phone->setText(QStringLiteral("0501234567"));
        click(w->btn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.tg.count(QStringLiteral("send_code")) == 1; }, 2000));
        if (way == 0)
            click(w->cancel_btn);
        else if (way == 1)
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else
            w->close();
        // The cancel button, the Escape key and closing the window must all end the dialog the
        // same way, with the same result and the running step cancelled.
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_TRUE(rig.tg.last(QStringLiteral("send_code"))->cancelled);
        // The last argument lets the answer through to a step that is already cancelled, which
        // stands for an answer that was on its way when the window closed. The window object still
        // exists in these three rounds, so it can be asked that nothing changed.
        rig.tg.answer(QStringLiteral("send_code"), said(QStringLiteral("sms")), true);
        Rig::settle();
        EXPECT_EQ(w->step(), QStringLiteral("send_code"));
        EXPECT_FALSE(w->isVisible());
    }
    // The window is gone before the answer comes (the sanitizer run checks nothing is touched).
    Rig rig;
    auto w = rig.open_on_qr();
    ASSERT_EQ(w->step(), QStringLiteral("qr"));
    // This time the window object itself is destroyed while its wait runs, so its destructor has
    // to cancel the step. Both a scan result and a new link follow; neither may call into the
    // window, and no group list may be requested.
    w.reset();
    EXPECT_TRUE(rig.tg.last(QStringLiteral("qr_wait"))->cancelled);
    rig.tg.answer(QStringLiteral("qr_wait"), said(QStringLiteral("ok")), true);
    rig.tg.renew_link(LINK2);
    Rig::settle();
    EXPECT_EQ(rig.tg.count(QStringLiteral("list_groups")), 0);
}

// ---- QR

TEST(TelegramConnect, TheQrCodeReadsBackAndFollowsTheNewestLink) {
    Rig rig;
    auto w = rig.open_on_qr();
    ASSERT_EQ(w->step(), QStringLiteral("qr"));
    EXPECT_EQ(w->status->text(), telegram::tg_dialog::QR_HELP());
    EXPECT_FALSE(shown(w->btn));
    EXPECT_TRUE(shown(w->phone_btn));
    EXPECT_FALSE(w->waiting()); // waiting for the scan leaves the window usable
    EXPECT_TRUE(w->phone_btn->isEnabled());
    EXPECT_EQ(rig.tg.count(QStringLiteral("qr_wait")), 1);
    // The picture is taken from the window and decoded, so this covers the drawing, the scaling
    // and the place in the layout. Comparing qr_link() alone would pass even with a wrong or
    // cut-off code on screen.
    EXPECT_EQ(read_qr(shot(*w, QStringLiteral("qr_easy"))), LINK);

    // Telegram renews the link by itself: the code on screen follows.
    rig.tg.renew_link(LINK2);
    // The new link must take effect without a new wait or a new start; the stored link is checked
    // here and the drawn one on the next line.
    EXPECT_EQ(w->qr_link(), LINK2);
    EXPECT_EQ(read_qr(shot(*w, QStringLiteral("qr_renewed"))), LINK2);

    // The wait ends unscanned: a new code, a new wait; the polling goes on by itself.
    rig.tg.then(QStringLiteral("qr_start"), said(LINK));
    // The new link was queued before this answer, since the window asks for it as soon as the wait
    // has expired and with no action by the DJ.
    rig.tg.answer(QStringLiteral("qr_wait"), said(QStringLiteral("expired")));
    Rig::settle();
    EXPECT_EQ(w->qr_link(), LINK);
    // One wait belongs to the opening and one to the renewed code. A missing second wait would
    // leave a code on screen whose scan nobody notices.
    EXPECT_EQ(rig.tg.count(QStringLiteral("qr_wait")), 2);
    EXPECT_FALSE(w->waiting());
    // A failed refresh only logs; the old code stays and is waited on again.
    test::LogCapture log("velmora.tg_dialog");
    // The refresh is refused this time, yet another wait must follow: a dropped connection during
    // a refresh should not end the QR route. The DJ still sees the help text, and the third wait
    // is running on the old code.
    rig.tg.then(QStringLiteral("qr_start"), refused(Fault::Network));
    rig.tg.answer(QStringLiteral("qr_wait"), said(QStringLiteral("expired")));
    Rig::settle();
    EXPECT_TRUE(log.contains(QStringLiteral("telegram qr refresh")));
    EXPECT_TRUE(w->status->text() == telegram::tg_dialog::QR_HELP());
    EXPECT_EQ(rig.tg.count(QStringLiteral("qr_wait")), 3);
    // Scanned, with a two-step password.
    rig.tg.answer(QStringLiteral("qr_wait"), said(QStringLiteral("password")));
    Rig::settle();
    EXPECT_EQ(w->step(), QStringLiteral("password"));
    EXPECT_FALSE(shown(w->qr));
    EXPECT_TRUE(row(*w, w->password));
    // Focus can be given only where the window is active, which an offscreen platform may not
    // grant, so the check applies in that case alone.
    EXPECT_TRUE(w->password->hasFocus() || !w->isActiveWindow());
    EXPECT_EQ(w->btn->text(), QStringLiteral("התחבר"));
    EXPECT_EQ(w->status->text(),
              QStringLiteral("סרקת ✔ לחשבון שלך יש אימות דו-שלבי: הקלד את הסיסמה שלך בטלגרם ולחץ התחבר."));
    // Once the scan is accepted, the other ways in are taken off the screen. Starting another
    // route at this point would drop a sign-in that just needs its password.
    for (QPushButton *b : {w->qr_btn, w->phone_btn, w->own_btn, w->app_key_btn})
        EXPECT_FALSE(shown(b));
    shot(*w, QStringLiteral("qr_password"));
}

TEST(TelegramConnect, QrRouteEndings) {
    // Scanned: the groups. A wait ending in an error: red text, the code stays, no new wait.
    // Signed in meanwhile (no link after expiry, or none at the start): the groups.
    struct Case {
        const char *name;
        // Answers for steps that are already running, given one after another. Each is followed by
        // a full settle, since the next one belongs to a step that the previous answer started.
        std::vector<std::pair<QString, StepResult>> answers; // after the code is up
        QString step;
        // The number of qr_wait calls over the whole row, the first one included. It stays 1 in
        // all rows, because none of these endings may start another wait.
        int waits;
    };
    const Case cases[] = {
        {"scanned", {{QStringLiteral("qr_wait"), said(QStringLiteral("ok"))}}, QStringLiteral("group"), 1},
        {"expired, then signed in",
         {{QStringLiteral("qr_wait"), said(QStringLiteral("expired"))}, {QStringLiteral("qr_start"), said({})}},
         QStringLiteral("group"),
         1},
        {"wait failed",
         {{QStringLiteral("qr_wait"), refused(Fault::Other, QStringLiteral("boom"))}},
         QStringLiteral("qr"),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Queued for the rows that end at the groups; the failing row leaves it unused.
        rig.tg.then(QStringLiteral("list_groups"), listed({{-7, QStringLiteral("a")}}));
        auto w = rig.open_on_qr();
        ASSERT_EQ(w->step(), QStringLiteral("qr"));
        for (const auto &[kind, result] : c.answers) {
            // answer() returns false when no such step is pending, so the assertion also checks
            // that the window really asked. In the second row the expired wait must have started a
            // new qr_start, and its empty link then means the account is signed in.
            ASSERT_TRUE(rig.tg.answer(kind, result)) << qPrintable(kind);
            Rig::settle();
        }
        EXPECT_EQ(w->step(), c.step);
        EXPECT_EQ(rig.tg.count(QStringLiteral("qr_wait")), c.waits);
        if (c.step == QLatin1String("qr")) {
            EXPECT_EQ(plain(w->status), QStringLiteral("שגיאה: boom"));
            EXPECT_TRUE(shown(w->qr));
        }
    }
    // qr_start finds the account signed in: no code at all.
    Rig rig;
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    // An ok answer without a link means there is nothing to scan, so the window goes to the groups
    // and no wait may be started.
    rig.tg.then(QStringLiteral("qr_start"), said({}));
    rig.tg.then(QStringLiteral("list_groups"), listed({}));
    auto w = rig.open();
    EXPECT_EQ(w->step(), QStringLiteral("group"));
    EXPECT_EQ(rig.tg.count(QStringLiteral("qr_wait")), 0);
}

TEST(TelegramConnect, LeavingTheQrRouteDropsItsWait) {
    Rig rig;
    auto w = rig.open_on_qr();
    ASSERT_EQ(w->step(), QStringLiteral("qr"));
    click(w->phone_btn);
    EXPECT_EQ(w->step(), QStringLiteral("send_code"));
    // The wait is cancelled as the route is left, so that a scan made afterwards cannot pull the
    // DJ out of the phone step.
    EXPECT_TRUE(rig.tg.last(QStringLiteral("qr_wait"))->cancelled);
    EXPECT_FALSE(shown(w->qr));
    EXPECT_TRUE(row(*w, w->phone));
    EXPECT_FALSE(row(*w, w->api_id)); // easy mode keeps its key rows hidden
    EXPECT_EQ(w->btn->text(), QStringLiteral("שלח קוד"));
    EXPECT_TRUE(shown(w->btn));
    EXPECT_FALSE(shown(w->phone_btn));
    EXPECT_TRUE(shown(w->qr_btn));
    EXPECT_EQ(w->status->text(), QStringLiteral("הקלד את מספר הטלפון של חשבון הטלגרם שלך ולחץ 'שלח קוד'."));
    rig.tg.answer(QStringLiteral("qr_wait"), said(QStringLiteral("ok")), true); // the late scan result
    rig.tg.renew_link(LINK2);
    Rig::settle();
    EXPECT_EQ(w->step(), QStringLiteral("send_code"));
    // The renewed link is ignored as well: the window keeps the old value because it stopped
    // following links when the QR route was left.
    EXPECT_EQ(w->qr_link(), LINK);
    EXPECT_EQ(rig.tg.count(QStringLiteral("list_groups")), 0);
    w->phone->setText(QStringLiteral("0501234567"));
    shot(*w, QStringLiteral("phone_easy"));

    // Back to QR and pressed again: one new code, the first wait dropped, one wait running.
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("qr_start"), said(LINK2));
    click(w->qr_btn);
    Rig::settle();
    EXPECT_EQ(w->qr_link(), LINK2);
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("qr_start"), said(LINK));
    // Started again while the QR route is already up, which the hidden button would not allow by
    // mouse. The running wait must be replaced, since two waits would both react to one scan.
    w->start_qr();
    Rig::settle();
    const auto waits = rig.tg.of(QStringLiteral("qr_wait"));
    // The first wait was dropped by going to the phone step, the second by the repeated start, and
    // the third is the one still running. The size is asserted because the lines below index into
    // the list.
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_TRUE(waits[1]->cancelled);
    EXPECT_FALSE(waits[2]->cancelled);
    EXPECT_EQ(w->qr_link(), LINK);
}

// ---- keys

TEST(TelegramConnect, TheOwnKeyIsCheckedBeforeARouteStarts) {
    // Two empty fields mean the program's key and pass when the copy has one. Otherwise the id
    // must consist of digits and the trimmed hash needs at least 20 characters: 19 is refused and
    // 20 goes on. Digits of other scripts are accepted, and the hash may hold characters that are
    // neither letters nor digits.
    const struct {
        const char *name;
        bool app_keys;
        QString id, hash;
        bool goes_on;
        // What the settings hold afterwards. A refused key leaves the old values "1" and "old" in
        // place, an accepted one is stored trimmed, and two accepted empty fields clear what was
        // there.
        QString stored_id, stored_hash;
    } cases[] = {
        {"both empty, the copy has keys", true, {}, {}, true, {}, {}},
        {"both empty, no copy keys", false, {}, {}, false, QStringLiteral("1"), QStringLiteral("old")},
        {"an id with a letter", true, QStringLiteral("12a4"), OWN_HASH, false, QStringLiteral("1"),
         QStringLiteral("old")},
        {"a hash of 19", true, OWN_ID, QStringLiteral("0123456789abcdef012"), false, QStringLiteral("1"),
         QStringLiteral("old")},
        {"a hash of 20", true, OWN_ID, QStringLiteral("0123456789abcdef0123"), true, OWN_ID,
         QStringLiteral("0123456789abcdef0123")},
        {"trimmed", true, QStringLiteral(" 12345 "), QStringLiteral("  ") + OWN_HASH + QStringLiteral(" "), true,
         OWN_ID, OWN_HASH},
        {"other digits", true, QStringLiteral("١٢٣"), OWN_HASH, true, QStringLiteral("١٢٣"), OWN_HASH},
        {"not only letters and digits", true, OWN_ID, QStringLiteral("0123456789-abcdef-0123"), true, OWN_ID,
         QStringLiteral("0123456789-abcdef-0123")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.app_keys);
        // An old value is stored first, to tell a key left alone from one that was cleared. Its
        // hash of 3 characters is too short to be a key, so it does not decide the mode.
        rig.settings.set(QStringLiteral("tg_api_id"), QStringLiteral("1"));
        rig.settings.set(QStringLiteral("tg_api_hash"), QStringLiteral("old"));
        auto w = rig.open();
        if (w->easy())
            w->use_own_keys(); // the stored key is no key: easy mode until the DJ asks for an own key
        w->api_id->setText(c.id);
        w->api_hash->setText(c.hash);
        w->phone->setText(QStringLiteral("0501234567"));
        rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
        press(*w);
        // The count shows whether the route went past the key check. Since the phone number is
        // valid in all rows, a stop here is due to the key.
        EXPECT_EQ(rig.tg.count(QStringLiteral("send_code")) > 0, c.goes_on);
        if (!c.goes_on) {
            EXPECT_EQ(w->status->text(), QStringLiteral("צריך למלא קודם api_id (מספר) ו-api_hash."));
        }
        EXPECT_EQ(rig.settings.get(QStringLiteral("tg_api_id")).to_string(), c.stored_id);
        EXPECT_EQ(rig.settings.get(QStringLiteral("tg_api_hash")).to_string(), c.stored_hash);
    }
    // Easy mode asks nothing of the fields.
    Rig rig;
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    auto w = rig.open();
    ASSERT_TRUE(w->easy());
    // Easy mode reached the QR code with both key fields empty, and the empty hash in the settings
    // shows that the program's own key was not written there as if it were the DJ's.
    EXPECT_EQ(rig.tg.count(QStringLiteral("qr_start")), 1);
    EXPECT_TRUE(rig.settings.get(QStringLiteral("tg_api_hash")).to_string().isEmpty());
}

TEST(TelegramConnect, SwitchingBetweenTheOwnKeyAndTheProgramsKey) {
    Rig rig;
    auto w = rig.open_on_qr();
    ASSERT_EQ(w->step(), QStringLiteral("qr"));
    click(w->own_btn);
    EXPECT_FALSE(w->easy());
    EXPECT_EQ(w->step(), QStringLiteral("send_code"));
    // Changing the key while a code is up has to end the wait that was started with the other key.
    EXPECT_TRUE(rig.tg.last(QStringLiteral("qr_wait"))->cancelled);
    EXPECT_TRUE(plain(w->intro).startsWith(plain_of(telegram::tg_dialog::INTRO())));
    // The hint about leaving both fields empty is added to the usual introduction in this case,
    // where the copy has a key to fall back on. The start and the end are checked apart, so the
    // text between may change.
    EXPECT_TRUE(plain(w->intro).endsWith(QStringLiteral("השאר את שני השדות ריקים כדי להשתמש במפתח של התוכנה.")));
    for (QWidget *f :
         {static_cast<QWidget *>(w->api_id), static_cast<QWidget *>(w->api_hash), static_cast<QWidget *>(w->phone)})
        EXPECT_TRUE(row(*w, f));
    EXPECT_FALSE(shown(w->qr));
    EXPECT_TRUE(shown(w->btn));
    EXPECT_TRUE(shown(w->qr_btn));
    EXPECT_TRUE(shown(w->app_key_btn));
    EXPECT_FALSE(shown(w->own_btn));
    EXPECT_FALSE(shown(w->phone_btn));
    EXPECT_EQ(w->status->text(), QStringLiteral("הקלד את המפתח שלך ואת מספר הטלפון, או לחץ 'התחבר עם QR'."));
    // The key is typed here and written to the settings separately below, so that the switch back
    // has both the fields and the stored values to clear.
    w->api_id->setText(OWN_ID);
    w->api_hash->setText(OWN_HASH);
    shot(*w, QStringLiteral("full_mode"));

    // Back to the program's key: the own key is cleared and a QR code is asked for.
    rig.settings.set(QStringLiteral("tg_api_id"), OWN_ID);
    rig.settings.set(QStringLiteral("tg_api_hash"), OWN_HASH);
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    // The link is queued before the click, because going back to the program's key starts the QR
    // route at once.
    rig.tg.then(QStringLiteral("qr_start"), said(LINK2));
    click(w->app_key_btn);
    Rig::settle();
    EXPECT_TRUE(w->easy());
    // Both places must be emptied. A key left in the settings would bring the window back in full
    // mode at its next opening, and one left in a hidden field could be stored again by a later
    // step.
    EXPECT_EQ(rig.settings.get(QStringLiteral("tg_api_id")).to_string(), QString());
    EXPECT_EQ(rig.settings.get(QStringLiteral("tg_api_hash")).to_string(), QString());
    EXPECT_TRUE(w->api_id->text().isEmpty());
    EXPECT_TRUE(w->api_hash->text().isEmpty());
    EXPECT_EQ(plain(w->intro), plain_of(telegram::tg_dialog::INTRO_EASY()));
    EXPECT_FALSE(row(*w, w->api_id));
    EXPECT_TRUE(shown(w->own_btn));
    EXPECT_FALSE(shown(w->app_key_btn));
    EXPECT_EQ(w->step(), QStringLiteral("qr"));
    EXPECT_EQ(w->qr_link(), LINK2);
}

TEST(TelegramConnect, TheApiHashIsMaskedAndNeverLogged) {
    Rig rig;
    rig.own_key();
    // No category is named here, unlike in the other tests, since the hash must not turn up in the
    // log of any part that handles it. The capture starts before the window opens, so the opening
    // is covered too.
    test::LogCapture log;
    rig.tg.then(QStringLiteral("is_authorized"), refused(Fault::ApiIdInvalid, QStringLiteral("API_ID_INVALID")));
    auto w = rig.open();
    EXPECT_EQ(w->api_hash->echoMode(), QLineEdit::Password);
    // The echo mode is a setting; this compares the characters really displayed with the hash.
    EXPECT_NE(w->api_hash->displayText(), OWN_HASH);
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("send_code"), refused(Fault::ApiIdInvalid, QStringLiteral("API_ID_INVALID")));
    w->phone->setText(QStringLiteral("0501234567"));
    press(*w);
    // An error must have been logged in the first place. Without this line, the loop below would
    // also pass over an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("ApiIdInvalidError")));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(OWN_HASH)) << qPrintable(line);
    EXPECT_FALSE(w->status->text().contains(OWN_HASH));
}

// ---- groups

TEST(TelegramConnect, GroupChoice) {
    Rig rig;
    rig.own_key();
    // Chosen before: C and a group the DJ has left; the older single-group settings are read by the
    // source and arrive here as its choice.
    rig.tg.stored = {{-3, QStringLiteral("C old title")}, {-9, QStringLiteral("left")}};
    // The stored choice is matched by id: -3 is ticked although its title has changed, and -9 gets
    // no row because Telegram no longer lists it.
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(true));
    rig.tg.then(QStringLiteral("list_groups"), listed({{-1, QStringLiteral("A · טכנו")},
                                                       {-2, QStringLiteral("B · האוס ישראלי")},
                                                       {-3, QStringLiteral("C · מזרחית")},
                                                       {-4, QStringLiteral("D · Afro House")}}));
    auto w = rig.open();
    ASSERT_EQ(w->step(), QStringLiteral("group"));
    QStringList order;
    QList<Qt::CheckState> ticks;
    for (int i = 0; i < w->groups->count(); ++i) {
        order << w->groups->item(i)->text();
        ticks << w->groups->item(i)->checkState();
    }
    // Groups chosen before come first and the rest follow in Telegram's order, so C moves ahead of
    // A, B and D. The DJ finds the present choice at the top of a long list.
    EXPECT_EQ(order, (QStringList{QStringLiteral("C · מזרחית"), QStringLiteral("A · טכנו"),
                                  QStringLiteral("B · האוס ישראלי"), QStringLiteral("D · Afro House")}));
    EXPECT_EQ(ticks, (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}));
    EXPECT_TRUE(w->groups->item(0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(w->status->text(), QStringLiteral("מחובר ✔  סמן את כל הקבוצות והערוצים שמהם לחפש שירים."));
    EXPECT_EQ(w->btn->text(), QStringLiteral("שמור והתחל סריקה"));
    for (QWidget *f : {static_cast<QWidget *>(w->api_id), static_cast<QWidget *>(w->phone),
                       static_cast<QWidget *>(w->code), static_cast<QWidget *>(w->password)})
        EXPECT_FALSE(row(*w, f));
    EXPECT_TRUE(row(*w, w->groups));
    for (QPushButton *b : {w->qr_btn, w->phone_btn, w->own_btn, w->app_key_btn})
        EXPECT_FALSE(shown(b));
    // Row 3 is D. Ticking it must not move it, because the rows are addressed by position from
    // here on.
    w->groups->item(3)->setCheckState(Qt::Checked);
    shot(*w, QStringLiteral("groups"));

    // Nothing ticked: told, nothing stored, the window stays.
    w->groups->item(0)->setCheckState(Qt::Unchecked);
    w->groups->item(3)->setCheckState(Qt::Unchecked);
    press(*w);
    EXPECT_EQ(w->status->text(), QStringLiteral("סמן לפחות קבוצה אחת."));
    // Both old entries are still there, including the group that was left. An empty choice must
    // not wipe the stored one, and the change counter shows that the source was not called at all.
    EXPECT_EQ(rig.tg.stored.size(), 2u);
    EXPECT_EQ(rig.tg.chat_changes, 0);
    EXPECT_TRUE(w->isVisible());

    // Saved in row order with the titles Telegram gives now; the group left is dropped.
    w->groups->item(3)->setCheckState(Qt::Checked);
    // The rows were ticked as 3 and then 0, yet C is saved before D: the choice is collected from
    // top to bottom and not in the order of the clicks.
    w->groups->item(0)->setCheckState(Qt::Checked);
    press(*w);
    EXPECT_EQ(rig.tg.stored, (Chats{{-3, QStringLiteral("C · מזרחית")}, {-4, QStringLiteral("D · Afro House")}}));
    // One change for the whole choice. Saving group by group would announce each step of it to
    // whatever follows the source's choice.
    EXPECT_EQ(rig.tg.chat_changes, 1);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_FALSE(w->isVisible());
}

TEST(TelegramConnect, AGroupListThatCannotBeReadLeavesTheStepAsItWas) {
    Rig rig;
    rig.own_key();
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("is_authorized"), signed_in(false));
    rig.tg.then(QStringLiteral("send_code"), said(QStringLiteral("app")));
    rig.tg.then(QStringLiteral("sign_in"), said(QStringLiteral("ok")));
    // The sign-in itself succeeds and then the list is refused, so the window is between two steps
    // at this moment.
    rig.tg.then(QStringLiteral("list_groups"), refused(Fault::FloodWait, QStringLiteral("FLOOD_WAIT_30")));
    auto w = rig.open();
    w->phone->setText(QStringLiteral("0501234567"));
    press(*w);
    w->code->setText(QStringLiteral("12345"));
    press(*w);
    // The step changes only once the list is there. Moving on first would leave the DJ with an
    // empty list and nothing to choose; staying keeps the button usable for another try.
    EXPECT_EQ(w->step(), QStringLiteral("code"));
    EXPECT_EQ(plain(w->status), QStringLiteral("טלגרם ביקש להמתין קצת לפני ניסיון נוסף."));
    EXPECT_EQ(w->groups->count(), 0);
    EXPECT_FALSE(row(*w, w->groups));
    EXPECT_TRUE(w->btn->isEnabled());
    shot(*w, QStringLiteral("code_error"));
}

TEST(TelegramConnect, IntroLinksOpenOnlyWhenClicked) {
    UrlCatcher catcher;
    // Both schemes go to the catcher, so a test run opens no browser. The intro also leads to a
    // local guide file, which is why "file" is taken along with "https".
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // With no key at all the window opens in full mode, whose introduction carries the link that
    // is checked here.
    Rig rig(false);
    auto w = rig.open();
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_TRUE(
        telegram::tg_dialog::INTRO().contains(QStringLiteral("<a href='https://my.telegram.org'>my.telegram.org</a>")));
    EXPECT_TRUE(w->intro->text().contains(QStringLiteral("href='https://my.telegram.org'>my.telegram.org</a>")));
    emit w->intro->linkActivated(QStringLiteral("https://my.telegram.org"));
    // "guide:tg" is a name of the program's own and not an address the desktop could open. The
    // window has to turn it into the path of the guide on disk, which the last check looks at.
    emit w->intro->linkActivated(QStringLiteral("guide:tg"));
    emit w->intro->linkActivated(QStringLiteral("javascript:alert(1)"));
    // The handlers are removed before the assertion, which may leave the function early. The
    // catcher is a local object, and links opened by later tests must not be sent to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Three links were activated and two were opened: the javascript one was dropped by the
    // window, which opens the kinds of link it knows and not whatever a text contains.
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://my.telegram.org")));
    EXPECT_TRUE(catcher.urls[1].toLocalFile().endsWith(QStringLiteral("guide_tg_own_key.html")));
}

#include "tg_dialog_test.moc"

// ---- the terms before the first connection

TEST(TelegramConnect, TheTermsComeBeforeTheFirstConnection) {
    Rig rig(false); // no key: the window asks nothing of the source by itself
    int terms_shown = 0;
    // Refused: no connect window, nothing stored; the next time the terms are asked again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The handler has to be in place before open_gated is called, because that call runs the
        // dialog and returns only when it is closed.
        test::when_modal<tools::consent::TermsDialog>([&](tools::consent::TermsDialog *d) {
            ++terms_shown;
            d->reject();
        });
        // An empty optional means that the connect window was not opened at all, which differs
        // from a window that was opened and then rejected.
        EXPECT_EQ(telegram::tg_dialog::open_gated(rig.tg, rig.settings, true, rig.options), std::nullopt);
    }
    EXPECT_EQ(terms_shown, 2);
    // A refusal leaves no value behind, not even a "no", and this is why the second round is asked
    // again.
    EXPECT_TRUE(rig.settings.get(QStringLiteral("tg_terms")).is_null());

    // Accepted: remembered, and the connect window follows at once.
    bool window_came = false;
    test::when_modal<tools::consent::TermsDialog>([&](tools::consent::TermsDialog *d) {
        ++terms_shown;
        // The box is ticked before OK is clicked, since the terms count as accepted through both
        // together.
        d->check->setChecked(true);
        d->ok->click();
        // The second handler is set from inside the first. The connect window follows within the
        // same open_gated call, so there is no later moment at which the test could set it.
        test::when_modal<TelegramDialog>([&](TelegramDialog *w) {
            window_came = true;
            w->reject();
        });
    });
    // The result is now that of the connect window, which the handler rejected. An empty optional
    // here would mean that the terms had stopped the call.
    EXPECT_EQ(telegram::tg_dialog::open_gated(rig.tg, rig.settings, true, rig.options), QDialog::Rejected);
    EXPECT_TRUE(window_came);
    EXPECT_EQ(terms_shown, 3);
    EXPECT_TRUE(tools::consent::accepted(rig.settings));

    // Accepted before: straight to the connect window. Outside the tester edition no terms at all.
    for (core::settings::Settings *store : {&rig.settings, static_cast<core::settings::Settings *>(nullptr)}) {
        // The first round uses the settings in which the terms were just accepted. The second has
        // no store of its own and takes the new rig's settings, where nothing was accepted, and
        // passes false for the tester edition. The terms are thus skipped for two different
        // reasons.
        Rig fresh(false);
        core::settings::Settings &used = store ? *store : fresh.settings;
        // Reset in each round, or the value left by the round before would hide a window that did
        // not come.
        window_came = false;
        test::when_modal<TelegramDialog>([&](TelegramDialog *w) {
            window_came = true;
            w->reject();
        });
        EXPECT_EQ(telegram::tg_dialog::open_gated(rig.tg, used, store != nullptr, rig.options), QDialog::Rejected);
        EXPECT_TRUE(window_came);
        // Still 3 after both rounds, so the terms dialog did not appear again either time.
        EXPECT_EQ(terms_shown, 3);
    }
}
