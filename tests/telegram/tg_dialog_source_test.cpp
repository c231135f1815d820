// The connect window over the real Telegram source and the scripted TDLib: the QR code shown is
// the link the source hands out (read back from a picture of the window), follows the newest one,
// and a scan leads to the groups; the phone route with a two-step password; a step TDLib never
// answers is cancelled.
#include "rig.h"

#include "telegram/tg_dialog.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "qt_print.h"

using namespace velmora;
using telegram::telegram_source::TelegramSource;
using telegram::tg_dialog::TelegramDialog;

namespace {

QString shot_and_read(TelegramDialog &w, const QString &name) {
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/shots/telegram");
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w.grab().save(file);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    zbar.waitForFinished(20000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

QJsonObject group(qint64 id, const QString &title) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("type"), QStringLiteral("chatTypeSupergroup")}};
}

struct WindowRig {
    test::SourceRig rig;
    telegram::tg_dialog::TelegramDialog::Options options;
    std::unique_ptr<TelegramDialog> open() {
        options.build = {};
        auto w = std::make_unique<TelegramDialog>(*rig.source, rig.store, options);
        w->show();
        return w;
    }
};

} // namespace

TEST(TelegramConnectWithSource, QrCodeOfTheSourcesLinkThenTheGroups) {
    WindowRig r;
    r.rig.td->chats = {group(-1001, QStringLiteral("טכנו ישראל")), group(-1002, QStringLiteral("Afro House"))};
    r.rig.start();
    auto w = r.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->waiting(); }, 10000));
    ASSERT_EQ(w->step(), QStringLiteral("send_code")); // full mode: the DJ's own key is stored

    QTest::mouseClick(w->qr_btn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->step() == QLatin1String("qr"); }, 10000));
    EXPECT_EQ(shot_and_read(*w, QStringLiteral("source_qr")), QStringLiteral("tg://login?token=first"));

    // Telegram hands out a newer link: the code on screen is that link.
    const QString newer = QStringLiteral("tg://login?token=second-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    r.rig.td->qr_refresh(newer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->qr_link() == newer; }, 10000));
    EXPECT_EQ(shot_and_read(*w, QStringLiteral("source_qr_newer")), newer);

    r.rig.td->qr_scanned();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->step() == QLatin1String("group"); }, 10000));
    ASSERT_EQ(w->groups->count(), 2);
    w->groups->item(1)->setCheckState(Qt::Checked);
    QTest::mouseClick(w->btn, Qt::LeftButton);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(r.rig.source->chats(), (telegram::telegram_source::Chats{{-1002, QStringLiteral("Afro House")}}));
    EXPECT_EQ(r.rig.store.get(QStringLiteral("tg_login")).to_string(), QStringLiteral("own"));
}

TEST(TelegramConnectWithSource, PhoneCodeAndTwoStepPassword) {
    WindowRig r;
    r.rig.td->password = QStringLiteral("pw pw");
    r.rig.td->chats = {group(-5, QStringLiteral("Deep"))};
    r.rig.start();
    auto w = r.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->waiting(); }, 10000));
    auto press_and_wait = [&](const QString &next) {
        QTest::mouseClick(w->btn, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !w->waiting() && w->step() == next; }, 10000);
    };
    w->phone->setText(QStringLiteral("050-123 4567"));
    ASSERT_TRUE(press_and_wait(QStringLiteral("code"))) << qPrintable(w->status->text());
    EXPECT_EQ(w->status->text(), QStringLiteral("טלגרם שלח לך קוד באפליקציית טלגרם (הודעה מ-'Telegram' בטלפון או "
                                                "במחשב, לא SMS). הקלד אותו כאן."));
    w->code->setText(QStringLiteral("12345"));
    ASSERT_TRUE(press_and_wait(QStringLiteral("password"))) << qPrintable(w->status->text());
    w->password->setText(QStringLiteral("pw pw"));
    ASSERT_TRUE(press_and_wait(QStringLiteral("group"))) << qPrintable(w->status->text());
    EXPECT_EQ(w->groups->item(0)->text(), QStringLiteral("Deep"));
}

TEST(TelegramConnectWithSource, AStepTelegramNeverAnswersIsCancelled) {
    WindowRig r;
    r.rig.start();
    r.options.timeout_ms = 1000;
    auto w = r.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->waiting(); }, 10000));
    r.rig.td->answer_auth_requests = false;
    w->phone->setText(QStringLiteral("0501234567"));
    QTest::mouseClick(w->btn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->waiting(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->waiting(); }, 5000));
    // The words of the source's own failures: a step unanswered in time reads as no connection.
    EXPECT_EQ(
        w->status->text(),
        QStringLiteral("<span style='color:#e5484d'>אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה</span>"));
    EXPECT_EQ(w->step(), QStringLiteral("send_code"));
    // The window answers at once again and nothing arrives later behind the message.
    r.rig.td->answer_auth_requests = true;
    QTest::qWait(500);
    EXPECT_EQ(w->step(), QStringLiteral("send_code"));
    EXPECT_TRUE(w->btn->isEnabled());
}

TEST(TelegramConnectWithSource, WithoutANetworkTheWindowSaysSoAndDropsItAtTheNextTry) {
    const QString no_network = QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה");
    WindowRig r;
    r.rig.td->network = false;
    r.rig.options.offline_wait = std::chrono::milliseconds(300);
    r.rig.start();
    auto w = r.open(); // the step's own limit stays 90 s
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->waiting(); }, 10000));
    w->phone->setText(QStringLiteral("0501234567"));
    QTest::mouseClick(w->btn, Qt::LeftButton);
    ASSERT_TRUE(w->waiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->waiting(); }, 10000));
    EXPECT_EQ(w->status->text(), QStringLiteral("<span style='color:#e5484d'>%1</span>").arg(no_network));
    EXPECT_TRUE(w->btn->isEnabled());

    // The next try runs without the old message on screen.
    r.rig.td->answer_auth_requests = false;
    r.rig.td->set_network(true);
    QTest::mouseClick(w->btn, Qt::LeftButton);
    ASSERT_TRUE(w->waiting());
    EXPECT_FALSE(w->status->text().contains(no_network));
}

// Where Telegram is out of reach TDLib says it is connecting, for ever, and never that a network is
// missing: either way in, the code or the QR code, the window says so as soon as no connection
// came up, not at the end of the step's own 90 s.
TEST(TelegramConnectWithSource, WhereTelegramIsOutOfReachEitherRouteSaysSoSoon) {
    const QString no_network = QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה");
    for (const bool qr : {false, true}) {
        SCOPED_TRACE(qr ? "QR" : "code");
        WindowRig r;
        r.rig.td->network = false;
        r.rig.td->offline_state = QStringLiteral("connectionStateConnecting");
        r.rig.options.connect_wait = std::chrono::milliseconds(500);
        r.rig.start();
        auto w = r.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->waiting(); }, 10000));
        if (qr) {
            QTest::mouseClick(w->qr_btn, Qt::LeftButton);
        } else {
            w->phone->setText(QStringLiteral("0501234567"));
            QTest::mouseClick(w->btn, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->status->text().contains(no_network); }, 20000))
            << qPrintable(w->status->text());
        EXPECT_EQ(w->status->text(), QStringLiteral("<span style='color:#e5484d'>%1</span>").arg(no_network));
        EXPECT_FALSE(w->waiting());
        EXPECT_TRUE(w->btn->isEnabled() || w->qr_btn->isEnabled()) << "the DJ can try again";
    }
}
