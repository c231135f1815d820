// The shell's self-check hook: one window over the shell's own objects, looking at the DJ program
// that runs without making it the one in use.
#include "app/shell.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "platform/fakelayer.h"
#include "platform/sysutil.h"
#include "test_env.h"
#include "tools/selfcheck.h"
#include "ui/searchpopup.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;

namespace {

// With one DJ program set as current and another running in the fake layer, the test opens the
// self-check, waits for its rows and reads their marks, then opens it again. Replaced services fix
// some of the answers beforehand, and a counter in the same hook tells whether the second opening
// built anew.
TEST(ShellSelfCheck, OpensOneWindowOverTheShellsObjects) {
    test::TempHome home;
    sysutil::FakeLayer fake;
    const sysutil::ScopedLayer layer{fake};
    settings::Settings store(home.data_home() + "/settings.json");
    store.set("broadcast_port", 0);
    // Differs from the running rekordbox on purpose: the first row must name Rekordbox while
    // current() still gives Traktor at the end.
    djsoft::set_current(djsoft::TRAKTOR);
    fake.apps.push_back({4242, QStringLiteral("rekordbox"), 4242});
    fake.proc_names[4242] = QStringLiteral("rekordbox");
    Shell shell(*qApp, store, Shell::Options{});
    int builds = 0;
    shell.adjust_selfcheck = [&](selfcheck::Services &s) {
        ++builds;
        s.server_ready = [] { return false; };
        s.online = [] { return true; }; // no probe beyond this computer
        s.step_aside_ms = 0;
    };
    shell.popup->show();
    shell.open_selfcheck();
    ASSERT_TRUE(shell.self_check);
    EXPECT_FALSE(shell.popup->isVisible());
    selfcheck::SelfCheck &w = *shell.self_check;
    // The rows are read only once the again button is enabled and the window is showing; ten
    // seconds is the limit, not a fixed delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.again_button()->isEnabled() && w.isVisible(); }, 10000));
    QStringList rows;
    for (const selfcheck::Row &r : w.rows())
        rows << r.mark + QLatin1Char(' ') + r.name;
    // value(0) yields an empty string when there are no rows, so the test fails with a readable
    // mismatch instead of an out-of-range access.
    EXPECT_EQ(rows.value(0), QStringLiteral("✓ תוכנת התקלוט"));
    EXPECT_EQ(w.rows().value(0).text, QStringLiteral("Rekordbox פתוחה"));
    EXPECT_TRUE(rows.contains(QStringLiteral("✗ ספרייה"))) << "the shell's library holds no song";
    EXPECT_TRUE(rows.contains(QStringLiteral("✓ אינטרנט")));
    EXPECT_EQ(&djsoft::current(), &djsoft::TRAKTOR);

    shell.open_selfcheck();
    EXPECT_EQ(builds, 1) << "one window for the life of the shell";
}

} // namespace
