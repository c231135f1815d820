// Signing in through the scripted TDLib: code delivery, code and two-step password, QR, errors,
// time-outs and key switches.
#include "log_capture.h"
#include "rig.h"
#include "telegram/telegram_p.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

using namespace velmora;
using telegram::telegram_source::StepDone;
using telegram::telegram_source::StepResult;
using telegram::telegram_source::TelegramSource;
using test::SourceRig;

namespace {

// The rig hands the step a source, a context object and a completion callback, and returns the
// callback's result, so a test reads as straight-line code. The callback is moved on because it is
// passed by value and used once. The default number is the one sign_in below repeats: a test that
// asks for a code with another number would sign in with a different one.
StepResult send_code(SourceRig &rig, const QString &phone = QStringLiteral("+972501234567")) {
    return rig.step([&](TelegramSource &s, QObject *c, StepDone d) { return s.send_code(phone, c, std::move(d)); });
}
StepResult sign_in(SourceRig &rig, const QString &code) {
    return rig.step([&](TelegramSource &s, QObject *c, StepDone d) {
        return s.sign_in(QStringLiteral("+972501234567"), code, c, std::move(d));
    });
}
// The password step takes no phone number or code. It relies on what went before in the same
// source, either sign_in or a QR wait that ended in "password", so it has to follow one of those
// in the same rig.
StepResult password(SourceRig &rig, const QString &pw) {
    return rig.step([&](TelegramSource &s, QObject *c, StepDone d) { return s.sign_in_password(pw, c, std::move(d)); });
}
// The result's text carries the link to draw. An ok result with empty text means the account is
// already signed in and there is nothing to scan.
StepResult qr_start(SourceRig &rig) {
    return rig.step([](TelegramSource &s, QObject *c, StepDone d) { return s.qr_start(c, std::move(d)); });
}
// Two questions are answered apart: ok() tells whether the check could be made, and the authorized
// field tells what it found. A signed-out account is an ok result with authorized false, as the
// key switch test relies on.
StepResult authorized(SourceRig &rig) {
    return rig.step([](TelegramSource &s, QObject *c, StepDone d) { return s.is_authorized(c, std::move(d)); });
}

} // namespace

// TDLib's delivery types are folded into a few words the connect window can phrase: the SMS-like
// types, Fragment and Firebase included, become "sms" and the three call types become "call". An
// unknown type keeps its name behind "other:", so a type added to TDLib later still gives a
// successful step. Each row has a rig of its own, so no sign-in state carries over.
TEST(TelegramSignIn, EveryCodeDeliveryKind) {
    struct Case {
        const char *type;
        const char *kind;
    } const cases[] = {
        {"authenticationCodeTypeTelegramMessage", "app"},
        {"authenticationCodeTypeSms", "sms"},
        {"authenticationCodeTypeSmsWord", "sms"},
        {"authenticationCodeTypeSmsPhrase", "sms"},
        {"authenticationCodeTypeFragment", "sms"},
        {"authenticationCodeTypeFirebaseAndroid", "sms"},
        {"authenticationCodeTypeFirebaseIos", "sms"},
        {"authenticationCodeTypeCall", "call"},
        {"authenticationCodeTypeFlashCall", "call"},
        {"authenticationCodeTypeMissedCall", "call"},
        {"email", "email"},
        {"authenticationCodeTypeSomethingNew", "other:authenticationCodeTypeSomethingNew"},
    };
    for (const Case &c : cases) {
        SourceRig rig;
        rig.td->code_type = QString::fromUtf8(c.type);
        rig.start();
        // The capture has to exist before the step runs, because the delivery line is checked
        // among the lines logged during send_code.
        test::LogCapture log("velmora.telegram");
        const StepResult r = send_code(rig);
        // A failed step carries no delivery word worth comparing, so the test stops here. The
        // row's type is printed because one loop serves all rows.
        ASSERT_TRUE(r.ok()) << c.type << " " << qPrintable(rig.name_of(r));
        EXPECT_EQ(r.text, QString::fromUtf8(c.kind)) << c.type;
        // The log keeps the full type name where the result keeps the folded word, so a flash call
        // and a missed call can still be told apart there. The "email" row uses a short name
        // instead of an authenticationCodeType one and is left out of this check.
        if (QByteArray(c.type) != "email") {
            EXPECT_TRUE(log.has_line(QStringLiteral("telegram login code sent: %1 (next: authenticationCodeTypeSms)")
                                         .arg(QString::fromUtf8(c.type))))
                << log.lines().join(u'\n').toStdString();
        }
    }
}

// One sign-in is carried through both a wrong code and a wrong password, to show that a refusal
// leaves the step open for another try. With 11111 refused, 12345 still gets as far as the
// password; with "guess" refused, "secret pw" still completes the sign-in without a new code.
TEST(TelegramSignIn, CodeThenPasswordWithWrongTriesOnTheWay) {
    SourceRig rig;
    rig.td->password = QStringLiteral("secret pw");
    TelegramSource &source = rig.start();
    // The spy is attached before any step, so the count of 1 further down covers the whole sign-in
    // and not just its end.
    QSignalSpy login(&source, &TelegramSource::login_changed);

    EXPECT_EQ(send_code(rig).text, QStringLiteral("app"));
    EXPECT_EQ(rig.name_of(sign_in(rig, QStringLiteral("11111"))), QStringLiteral("PhoneCodeInvalidError"));
    const StepResult code = sign_in(rig, QStringLiteral("12345"));
    // An accepted code is an ok result even when the account is not signed in yet. The text tells
    // the two cases apart: "password" asks for one more step, "ok" is the end.
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(code.text, QStringLiteral("password"));
    EXPECT_EQ(rig.store.get(QStringLiteral("tg_login")).to_string(), QString()); // nothing recorded yet

    const StepResult wrong = password(rig, QStringLiteral("guess"));
    EXPECT_EQ(rig.name_of(wrong), QStringLiteral("PasswordHashInvalidError"));
    const StepResult right = password(rig, QStringLiteral("secret pw"));
    EXPECT_TRUE(right.ok()) << qPrintable(rig.name_of(right));
    // Signed in with the DJ's own key.
    EXPECT_EQ(rig.store.get(QStringLiteral("tg_login")).to_string(), QStringLiteral("own"));
    // The signal may arrive after the password step has already answered, so the event loop runs
    // until it does. The count must be exactly 1, which also catches a signal sent during the
    // half-finished code step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return login.count() == 1; }, 5000));
    EXPECT_TRUE(authorized(rig).authorized);
    // The check above found the account signed in again. A second signal could still be queued at
    // this point, so the loop gets 50 ms to deliver one before the count is read; without that
    // time the next line would prove nothing.
    QTest::qWait(50);
    EXPECT_EQ(login.count(), 1); // the same kind again is no change
}

TEST(TelegramSignIn, CodeStraightToOkAndExpiredCode) {
    {
        SourceRig rig;
        rig.start();
        ASSERT_TRUE(send_code(rig).ok());
        // With no password set in the scripted TDLib, the same code that led to "password" in the
        // test before ends the sign-in at once.
        const StepResult r = sign_in(rig, QStringLiteral("12345"));
        EXPECT_EQ(r.text, QStringLiteral("ok"));
    }
    {
        SourceRig rig;
        rig.td->code_expired = true;
        rig.start();
        ASSERT_TRUE(send_code(rig).ok());
        EXPECT_EQ(rig.name_of(sign_in(rig, QStringLiteral("12345"))), QStringLiteral("PhoneCodeExpiredError"));
    }
    {
        // A code typed when no code was asked for in this run is an expired one.
        SourceRig rig;
        rig.start();
        EXPECT_EQ(rig.name_of(sign_in(rig, QStringLiteral("12345"))), QStringLiteral("PhoneCodeExpiredError"));
    }
}

TEST(TelegramSignIn, QrScanPasswordExpiryAndTheNewestLink) {
    {
        SourceRig rig;
        TelegramSource &source = rig.start();
        // Renewed links are announced by signal as well as kept in qr_link(). Both are checked,
        // since a window may follow the signal while a later start reads the stored link.
        QSignalSpy links(&source, &TelegramSource::qr_link_changed);
        EXPECT_EQ(qr_start(rig).text, QStringLiteral("tg://login?token=first"));
        // Telegram renews the link by itself: the newest one is offered, also to a second start.
        rig.td->qr_refresh(QStringLiteral("tg://login?token=second"));
        // The refresh reaches the source through the event loop, so the comparison is retried
        // until it holds or the macro's time runs out.
        QTRY_COMPARE(source.qr_link(), QStringLiteral("tg://login?token=second"));
        EXPECT_EQ(links.last().at(0).toString(), QStringLiteral("tg://login?token=second"));
        EXPECT_EQ(qr_start(rig).text, QStringLiteral("tg://login?token=second"));
        // Two starts made a single request: the second was answered from the link the source
        // already holds. A request per start would show up here as 2.
        EXPECT_EQ(rig.td->count(QStringLiteral("requestQrCodeAuthentication")), 1);

        // No scan: the wait ends "expired".
        const StepResult expired =
            rig.step([](TelegramSource &s, QObject *c, StepDone d) { return s.qr_wait(c, std::move(d)); });
        // An unscanned wait ends with a text and not with an error, and the QR sign-in stays open
        // behind it. That is why the next wait can pick up a scan without another qr_start.
        EXPECT_EQ(expired.text, QStringLiteral("expired"));
        // A scan during the wait: "ok", and the sign-in is recorded.
        QTimer::singleShot(300, [&] { rig.td->qr_scanned(); });
        // The timer fires 300 ms into this call, while the step keeps the event loop running, so
        // the scan arrives during the wait. A scan made before the call would test a different
        // path.
        const StepResult ok =
            rig.step([](TelegramSource &s, QObject *c, StepDone d) { return s.qr_wait(c, std::move(d)); });
        EXPECT_EQ(ok.text, QStringLiteral("ok"));
        EXPECT_EQ(rig.store.get(QStringLiteral("tg_login")).to_string(), QStringLiteral("own"));
        // Signed in: a new QR start answers no link.
        const StepResult again = qr_start(rig);
        EXPECT_TRUE(again.ok());
        EXPECT_TRUE(again.text.isEmpty());
    }
    {
        SourceRig rig;
        rig.td->password = QStringLiteral("pw");
        rig.start();
        ASSERT_TRUE(qr_start(rig).ok());
        QTimer::singleShot(200, [&] { rig.td->qr_scanned(); });
        const StepResult r =
            rig.step([](TelegramSource &s, QObject *c, StepDone d) { return s.qr_wait(c, std::move(d)); });
        // The scan alone does not sign in an account with a two-step password. The wait hands over
        // to the password step the code route uses, and only after that does the authorization
        // check come out true.
        EXPECT_EQ(r.text, QStringLiteral("password"));
        EXPECT_TRUE(password(rig, QStringLiteral("pw")).ok());
        EXPECT_TRUE(authorized(rig).authorized);
    }
    {
        // A wait without a QR sign-in started fails.
        SourceRig rig;
        rig.start();
        const StepResult r =
            rig.step([](TelegramSource &s, QObject *c, StepDone d) { return s.qr_wait(c, std::move(d)); });
        EXPECT_FALSE(r.ok());
    }
}

// Three levels are checked in turn: the mapping from TDLib's error object, the failures the source
// makes itself, and one refusal that travels through a real step. The fault drives the program's
// choices, the name is for the log and the text is for the DJ.
TEST(TelegramSignIn, RefusalsByKindWithTheirLogNamesAndTexts) {
    using telegram::telegram_source::Fault;
    const QString key_text = QStringLiteral("אין מפתח אפליקציה שטלגרם מקבל – חברו את טלגרם מחדש בחלון החיבור.");
    struct Case {
        int code;
        const char *message;
        Fault kind;
        const char *name; // in the log
        // The wait asked for by Telegram, parsed out of the message; 0 where the message names
        // none.
        int seconds;
        QString shown; // to the DJ after a failed scan or download
    } const cases[] = {
        {400, "PHONE_NUMBER_INVALID", Fault::PhoneNumberInvalid, "PhoneNumberInvalidError", 0,
         QStringLiteral("שגיאה: PHONE_NUMBER_INVALID")},
        {400, "PHONE_CODE_INVALID", Fault::PhoneCodeInvalid, "PhoneCodeInvalidError", 0,
         QStringLiteral("שגיאה: PHONE_CODE_INVALID")},
        {400, "SEND_CODE_UNAVAILABLE", Fault::SendCodeUnavailable, "SendCodeUnavailableError", 0,
         QStringLiteral("שגיאה: SEND_CODE_UNAVAILABLE")},
        {400, "API_ID_INVALID", Fault::ApiIdInvalid, "ApiIdInvalidError", 0, key_text},
        {400, "Valid api_id must be provided. Can be obtained at https://my.telegram.org", Fault::ApiIdInvalid,
         "ApiIdInvalidError", 0, key_text},
        {420, "FLOOD_WAIT_30", Fault::FloodWait, "FloodWaitError", 30,
         QStringLiteral("טלגרם ביקש להמתין 30 שניות לפני ניסיון נוסף.")},
        {420, "FLOOD_PREMIUM_WAIT_7", Fault::FloodWait, "FloodWaitError", 7,
         QStringLiteral("טלגרם ביקש להמתין 7 שניות לפני ניסיון נוסף.")},
        {429, "Too Many Requests: retry after 45", Fault::FloodWait, "FloodWaitError", 45,
         QStringLiteral("טלגרם ביקש להמתין 45 שניות לפני ניסיון נוסף.")},
        {401, "AUTH_KEY_UNREGISTERED", Fault::Unauthorized, "AuthKeyUnregisteredError", 0,
         QStringLiteral("החיבור לטלגרם נותק – התחברו מחדש בחלון החיבור.")},
        {400, "CHANNEL_PRIVATE", Fault::Other, "ChannelPrivateError", 0, QStringLiteral("שגיאה: CHANNEL_PRIVATE")},
        {500, "Request aborted", Fault::Other, "RpcError", 0, QStringLiteral("שגיאה: Request aborted")},
    };
    // The number of seconds comes in three spellings: FLOOD_WAIT_30 gives 30, FLOOD_PREMIUM_WAIT_7
    // gives 7 and "retry after 45" gives 45. The two Fault::Other rows show how unknown errors are
    // named: CHANNEL_PRIVATE is turned into ChannelPrivateError, while "Request aborted", which is
    // no upper-case identifier, falls back to RpcError.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const telegram::telegram_source::Error e = telegram::telegram_source::to_error(
            QJsonObject{{QStringLiteral("code"), c.code}, {QStringLiteral("message"), QString::fromUtf8(c.message)}});
        EXPECT_TRUE(e.kind == c.kind);
        EXPECT_EQ(e.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(e.seconds, c.seconds);
        EXPECT_EQ(e.message, QString::fromUtf8(c.message));
        EXPECT_EQ(telegram::telegram_source::user_text(e), c.shown);
    }
    // The failures of our own side, by kind.
    const QString no_network = QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה");
    // Network and Timeout share one text for the DJ but keep separate names in the log. All tuples
    // must deduce to the same type, a Fault, a character pointer and a QString, or the braced list
    // does not compile; a new row needs a QString in third place.
    for (const auto &[kind, name, shown] :
         {std::tuple{Fault::Network, "NetworkError", no_network},
          std::tuple{Fault::Timeout, "TimeoutError", no_network}, std::tuple{Fault::NoKeys, "NoKeysError", key_text},
          std::tuple{Fault::Unavailable, "UnavailableError", QStringLiteral("טלגרם לא זמין בעותק הזה.")}}) {
        // The message "ours" appears in none of the expected texts, so for these kinds the wording
        // depends on the fault alone.
        const telegram::telegram_source::Error e{kind, QStringLiteral("ours"), 0};
        EXPECT_EQ(e.name(), QString::fromUtf8(name));
        EXPECT_EQ(telegram::telegram_source::user_text(e), shown) << name;
    }
    // Through a step, with the seconds Telegram asks for; the text for the DJ names them.
    SourceRig rig;
    // The refusal is set up before the source starts and reaches send_code as TDLib's answer, so
    // parsing, error kind and user text are exercised together. "retry after 120" must arrive as
    // 120 seconds in the result and be named in the text.
    rig.td->phone_error =
        QJsonObject{{QStringLiteral("@type"), QStringLiteral("error")},
                    {QStringLiteral("code"), 429},
                    {QStringLiteral("message"), QStringLiteral("Too Many Requests: retry after 120")}};
    rig.start();
    const StepResult r = send_code(rig);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error->kind == telegram::telegram_source::Fault::FloodWait);
    EXPECT_EQ(r.error->seconds, 120);
    EXPECT_TRUE(telegram::telegram_source::user_text(*r.error).contains(QStringLiteral("120")));
}

TEST(TelegramSignIn, TimedOutStepIsCancelledAndCancelledStepsStaySilent) {
    SourceRig rig;
    rig.td->answer_auth_requests = false;
    TelegramSource &source = rig.start();
    // The last argument is the step's own time limit, which the send_code helper leaves at its
    // default. TDLib stays silent here, so nothing but that limit can end the step.
    const StepResult r = rig.step([](TelegramSource &s, QObject *c, StepDone d) {
        return s.send_code(QStringLiteral("+972501234567"), c, std::move(d), 1);
    });
    EXPECT_EQ(rig.name_of(r), QStringLiteral("TimeoutError"));

    // A cancelled step never calls back, even when its answer comes.
    rig.td->answer_auth_requests = true;
    QObject context;
    int calls = 0;
    // The step is started directly because rig.step returns only with a result, and this one must
    // be cancelled while it runs. The id is what cancel needs, and the context stays alive, so it
    // is the cancellation alone that silences the callback.
    const telegram::telegram_source::StepId id =
        source.send_code(QStringLiteral("+972501234567"), &context, [&](const StepResult &) { ++calls; });
    source.cancel(id);
    QTest::qWait(300);
    EXPECT_EQ(calls, 0);
    // A step whose window is gone calls nothing either.
    {
        // Destroying the context object is the other way to drop a step: no cancel is called and
        // no id is kept. The callback captures locals of this test, as a window's callback would
        // refer to the window.
        auto gone = std::make_unique<QObject>();
        source.is_authorized(gone.get(), [&](const StepResult &) { ++calls; });
        gone.reset();
    }
    // TDLib answers requests again by now, so the answer has 300 ms to arrive and be wrongly
    // delivered. The counter is shared with the cancelled step, so 0 covers both.
    QTest::qWait(300);
    EXPECT_EQ(calls, 0);
}

TEST(TelegramSignIn, WithoutANetworkAStepFailsSoonAndWorksOnceItIsBack) {
    SourceRig rig;
    rig.td->network = false;
    // This is the time a step may spend without a network. It is cut to 200 ms and set before
    // start, so the failure comes from this limit and not from the step's 90 s.
    rig.options.offline_wait = std::chrono::milliseconds(200);
    rig.start();
    test::LogCapture log("velmora.telegram");
    // TDLib alone would wait for a network without end; the step (90 s of its own) fails well
    // before the test's wait for an answer runs out.
    const StepResult r = send_code(rig);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(rig.name_of(r), QStringLiteral("NetworkError"));
    EXPECT_EQ(telegram::telegram_source::user_text(*r.error),
              QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה"));
    EXPECT_TRUE(log.contains(QStringLiteral("telegram connection: connectionStateWaitingForNetwork")));

    rig.td->set_network(true);
    // The same source is used without a restart, so the failed step must have left nothing behind
    // that blocks the next one.
    const StepResult again = send_code(rig);
    EXPECT_TRUE(again.ok()) << qPrintable(rig.name_of(again));
    // A network lost while a step waits fails that step too.
    rig.td->answer_auth_requests = false;
    // The result is collected in an optional because the network has to be cut while the step is
    // under way. The context and the optional both outlive the wait below, which the callback
    // depends on.
    QObject context;
    std::optional<StepResult> late;
    rig.source->send_code(QStringLiteral("+972501234567"), &context, [&](const StepResult &res) { late = res; });
    rig.td->set_network(false);
    // Ten seconds leave ample room for the 200 ms offline wait and stay far below the step's own
    // 90 s, so a pass shows that the lost network ended the step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.has_value(); }, 10000));
    EXPECT_EQ(rig.name_of(*late), QStringLiteral("NetworkError"));
}

// Where Telegram is out of reach TDLib says it is connecting, for ever, and never that a network is
// missing: a step that sees no connection come up fails as no network (its own time-out is 90 s);
// on a slow network whose connection comes up in time the step waits for the servers' answer,
// however long after the connection wait it comes.
TEST(TelegramSignIn, AStepFailsWhenNoConnectionComesUpAndWaitsOnceOneDoes) {
    using namespace std::chrono_literals;
    struct Case {
        const char *name;
        bool network;
        // The first delay runs until the connection is up, the second until the servers answer.
        // Keeping them apart lets a row be quick to connect and slow to answer.
        std::chrono::milliseconds connect_after, server_delay;
        bool qr;             // the QR route, else the code
        const char *failure; // none: answered
    };
    const Case cases[] = {
        {"out of reach: the code", false, 0ms, 0ms, false, "NetworkError"},
        {"out of reach: the QR code", false, 0ms, 0ms, true, "NetworkError"},
        {"slow network: the code", true, 50ms, 3000ms, false, nullptr},
        {"slow network: the QR code", true, 50ms, 3000ms, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourceRig rig;
        rig.td->network = c.network;
        rig.td->offline_state = QStringLiteral("connectionStateConnecting");
        rig.td->connect_after = c.connect_after;
        rig.td->server_delay = c.server_delay;
        // The limit covers the time until a connection is up, not the whole step. In the slow rows
        // the connection comes after 50 ms, inside the 2 s, while the answer takes 3000 ms, beyond
        // it. A limit counted over the whole step would fail those rows.
        rig.options.connect_wait = 2s;
        rig.start();
        test::LogCapture log("velmora.telegram");
        const StepResult r = c.qr ? qr_start(rig) : send_code(rig);
        if (!c.failure) {
            EXPECT_TRUE(r.ok()) << qPrintable(rig.name_of(r));
            EXPECT_FALSE(r.text.isEmpty()) << "the delivery kind, or the QR link";
            continue;
        }
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(rig.name_of(r), QString::fromUtf8(c.failure));
        EXPECT_EQ(telegram::telegram_source::user_text(*r.error),
                  QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה"));
        EXPECT_TRUE(log.contains(QStringLiteral("no connection to Telegram came up (connectionStateConnecting)")));
    }
}

TEST(TelegramSignIn, WithoutAnyKeyTheStepFails) {
    SourceRig rig;
    // The id alone is cleared, and that is enough: the step ends with NoKeys and does not try to
    // connect on half a key pair.
    rig.store.set(QStringLiteral("tg_api_id"), QString());
    rig.start();
    const StepResult r = authorized(rig);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error->kind == telegram::telegram_source::Fault::NoKeys);
    EXPECT_EQ(r.error->message, QStringLiteral("no Telegram API keys"));
}

TEST(TelegramSignIn, KeySwitchUnderASignedInSessionSignsOutWithANotice) {
    SourceRig rig;
    rig.td->signed_in = true;
    TelegramSource &source = rig.start();
    QSignalSpy notices(&source, &TelegramSource::notice);
    ASSERT_TRUE(authorized(rig).authorized);
    // The check on an already signed-in session also records whose key it was made with. This
    // record has to be "own" before the switch, so that the "none" further down shows a change.
    EXPECT_EQ(rig.store.get(QStringLiteral("tg_login")).to_string(), QStringLiteral("own"));

    // Nothing tells the source about the new id except the settings. The next step must notice it
    // by itself, sign the old session out and start again with 5678.
    rig.store.set(QStringLiteral("tg_api_id"), QStringLiteral("5678"));
    const StepResult after = authorized(rig);
    ASSERT_TRUE(after.ok()) << qPrintable(rig.name_of(after));
    // The switch is not an error for the caller: the check succeeds and reports a signed-out
    // account. The notice, sent once, is what tells the DJ why.
    EXPECT_FALSE(after.authorized);
    EXPECT_EQ(rig.td->count(QStringLiteral("logOut")), 1);
    EXPECT_EQ(rig.store.get(QStringLiteral("tg_login")).to_string(), QStringLiteral("none"));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.first().at(0).toString().contains(QStringLiteral("להתחבר לטלגרם מחדש")));
    // The new client starts with the new key; the hash goes only into TDLib's start request.
    const QList<QJsonObject> starts = rig.td->sent(QStringLiteral("setTdlibParameters"));
    // One start belongs to the old key and one to the new. The size is asserted because a missing
    // restart would leave the old key's request as the last one.
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(starts.last().value(QStringLiteral("api_id")).toInteger(), 5678);
    EXPECT_FALSE(starts.last().value(QStringLiteral("database_encryption_key")).toString().isEmpty());
}

TEST(TelegramGroups, GroupsAndChannelsOnlyInChatListOrder) {
    SourceRig rig;
    rig.td->signed_in = true;
    // The scripted TDLib takes a chat in this short form, with the type as a plain name. The ids
    // are 64-bit: -1001000000002 does not fit into 32 bits.
    auto chat = [](qint64 id, const char *title, const char *type) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("title"), QString::fromUtf8(title)},
                           {QStringLiteral("type"), QString::fromUtf8(type)}};
    };
    rig.td->chats = {chat(5, "Mom", "chatTypePrivate"),
                     chat(-1001000000002, "Techno Channel", "chatTypeSupergroup"),
                     chat(-300, "Old Group", "chatTypeBasicGroup"),
                     chat(7, "Some Bot", "chatTypePrivate"),
                     chat(-1001000000001, "Israeli DJs", "chatTypeSupergroup"),
                     chat(9, "Secret", "chatTypeSecret")};
    rig.start();
    const StepResult r =
        rig.step([](TelegramSource &s, QObject *c, StepDone d) { return s.list_groups(c, std::move(d)); });
    ASSERT_TRUE(r.ok()) << qPrintable(rig.name_of(r));
    // Six chats go in and three come out. Private and secret chats are dropped, the bot among
    // them, since it is a private chat too. The order is that of the chat list, neither by id nor
    // by title, and the negative ids are kept unchanged.
    const telegram::telegram_source::Chats want{{-1001000000002, QStringLiteral("Techno Channel")},
                                                {-300, QStringLiteral("Old Group")},
                                                {-1001000000001, QStringLiteral("Israeli DJs")}};
    EXPECT_EQ(r.groups, want);
}
