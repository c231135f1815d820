// The notices to the DJ: one after another during an activation, in the search window's status
// line while it shows, and from the deck loader's and the calibrator's threads.
#include "app/shell.h"
#include "app/shell_life.h"

#include "core/settings.h"
#include "loader/calibrator.h"
#include "loader/deckloader.h"
#include "loader/toast.h"
#include "popup_parts.h"
#include "shell_fixture.h"
#include "text/hotkeys.h"
#include "ui/searchpopup.h"

#include <QLabel>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;
using test::READY_TRAKTOR;
using test::shown;
using test::WAITING;

namespace {

// Each test has the fixture build a shell, sets off notices through start-up, a direct notify() or
// a signal, then compares what is on screen with notices(), the running list of texts told so far
// in order. The screen holds one text at a time, so the list alone shows that none was lost or
// swapped.
class ShellNotices : public test::ShellDesk {};

TEST_F(ShellNotices, NoticesOfOneActivationAreShownOneAfterAnother) {
    store->set(QStringLiteral("deck_a"), core::jsonvalue::Value());
    // The refusal must be in place before the shell asks for ctrl+space, or the first expected
    // notice would never come.
    fake.refused_shortcuts.insert(QStringLiteral("ctrl+space"));
    Shell &s = make();
    run_dj(QStringLiteral("Traktor"));
    s.life->watch();
    // Both notices are listed by now although only the first is on screen, so the list does not
    // wait for the display.
    const QStringList told = notices();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("הקיצור ") + text::hotkeys::label(QStringLiteral("ctrl+space")) +
                                   QStringLiteral(" תפוס על ידי תוכנה אחרת.")));
    EXPECT_TRUE(told[1].startsWith(READY_TRAKTOR));
    EXPECT_EQ(shown(s.toast->label->text()), told[0]) << "the first notice is on screen first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(s.toast->label->text()) == told[1]; }, 6000))
        << "the second follows once the first had its time";
}

TEST_F(ShellNotices, NoticeGoesToTheStatusLineWhileTheSearchWindowIsOpen) {
    Shell &s = make();
    s.notify(QStringLiteral("שלום"));
    EXPECT_EQ(shown(s.toast->label->text()), QStringLiteral("שלום"));
    EXPECT_TRUE(s.toast->isVisible());
    // Hidden by hand, so that a visible toast further down could only come from the second
    // notify().
    s.toast->hide();
    s.popup->show();
    s.notify(QStringLiteral("עוד"));
    EXPECT_FALSE(s.toast->isVisible());
    EXPECT_EQ(shown(velmora::test::parts(*s.popup).status->text()), QStringLiteral("עוד"));
    EXPECT_EQ(notices(), (QStringList{QStringLiteral("שלום"), QStringLiteral("עוד")}));
}

TEST_F(ShellNotices, LoaderAndCalibratorMessagesReachTheDjOnTheGuiThread) {
    Shell &s = make();
    std::unique_ptr<QThread> worker(QThread::create([&] { emit s.loader->message(QStringLiteral("מהעובד")); }));
    worker->start();
    // wait() blocks this thread without running its events, so a message queued from the worker
    // can arrive only inside the qWaitFor that follows.
    worker->wait();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(s.toast->label->text()).endsWith(QStringLiteral("מהעובד")); }, 2000));
    emit s.calibrator->done(QStringLiteral("נשמר"));
    EXPECT_EQ(notices(), (QStringList{QStringLiteral("מהעובד"), QStringLiteral("נשמר")}));
}

} // namespace
