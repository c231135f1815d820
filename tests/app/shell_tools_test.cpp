// The shell's tool windows: the duplicates submenu and the help window, and the self-check hook:
// one window over the shell's own objects, looking at the DJ program that runs without making it
// the one in use.
#include "app/shell.h"
#include "kit/bidi.h"
#include "app/shell_tools.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "fakelayer.h"
#include "platform/sysutil.h"
#include "test_env.h"
#include "shell_fixture.h"
#include "dupes/duplicates.h"
#include "tools/selfcheck.h"
#include "ui/services.h"
#include "ui/searchpopup.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;

namespace {

TEST(ShellSelfCheck, OpensOneWindowOverTheShellsObjects) {
    test::TempHome home;
    platform::FakeLayer fake;
    const platform::ScopedLayer layer{fake};
    core::settings::Settings store(home.data_home() + "/settings.json");
    store.set("broadcast_port", 0);
    // Traktor is the one in use while the fake layer runs only rekordbox. The two differ on
    // purpose: the first row must name what runs, and the comparison of addresses further down
    // shows that looking did not change the one in use.
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    fake.apps.push_back({4242, QStringLiteral("rekordbox"), 4242});
    fake.proc_names[4242] = QStringLiteral("rekordbox");
    Shell shell(*qApp, store, Shell::Options{});
    int builds = 0;
    // Runs on the services the window is built with, so it can replace the checks that depend on
    // the outside and also count how many times a window is built.
    shell.tools->adjust_selfcheck = [&](tools::selfcheck::Services &s) {
        ++builds;
        s.server_ready = [] { return false; };
        s.online = [] { return true; }; // no probe beyond this computer
        s.step_aside_ms = 0;
    };
    // The popup is opened first so that its hiding by open_selfcheck() can be seen.
    shell.popup->show();
    shell.tools->open_selfcheck();
    ASSERT_TRUE(shell.tools->self_check);
    EXPECT_FALSE(shell.popup->isVisible());
    tools::selfcheck::SelfCheck &w = *shell.tools->self_check;
    // The rows are read only when the button is enabled again and the window is on screen; before
    // that the checks may still be running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.again_button()->isEnabled() && w.isVisible(); }, 10000));
    QStringList rows;
    for (const tools::selfcheck::Row &r : w.rows())
        rows << r.mark + QLatin1Char(' ') + r.name;
    // value(0) gives an empty string for an empty list, so a check that made no rows fails here
    // instead of reading past the end.
    EXPECT_EQ(rows.value(0), QStringLiteral("✓ תוכנת התקלוט"));
    EXPECT_EQ(w.rows().value(0).text, QStringLiteral("Rekordbox פתוחה"));
    EXPECT_TRUE(rows.contains(QStringLiteral("✗ ספרייה"))) << "the shell's library holds no song";
    EXPECT_TRUE(rows.contains(QStringLiteral("✓ אינטרנט")));
    EXPECT_EQ(&core::djsoft::current(), &core::djsoft::TRAKTOR);

    shell.tools->open_selfcheck();
    EXPECT_EQ(builds, 1) << "one window for the life of the shell";
}

class ShellTools : public test::ShellDesk {};

TEST_F(ShellTools, DuplicatesSubmenuShowsWhatWaitsAndTheHelpWindowIsInstalled) {
    Shell &s = make();
    ASSERT_NE(s.tools->dup_menu, nullptr);
    // The signal is sent by hand in place of opening the menu; the rows' visibility is worked out
    // on it. With no review folder all three stay hidden.
    emit s.tools->dup_menu->aboutToShow();
    EXPECT_FALSE(s.tools->dup_open->isVisible() || s.tools->dup_undo->isVisible() || s.tools->dup_del->isVisible());
    // Three files waiting, 1,234,567,890 bytes in all (sparse, so the disk holds little).
    const QString run = QDir::homePath() + QLatin1Char('/') + dupes::duplicates::REVIEW_DIR_NAME +
                        QStringLiteral("/2026-01-05 09-00-00");
    QDir().mkpath(run);
    std::vector<dupes::duplicates::Record> recs;
    const qint64 sizes[] = {1'000'000'000, 200'000'000, 34'567'890};
    for (int i = 0; i < 3; ++i) {
        QFile f(run + QStringLiteral("/%1.mp3").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(sizes[i]);
        recs.push_back({QStringLiteral("/gone/%1.mp3").arg(i), f.fileName(), {}});
    }
    QFile m(run + QLatin1Char('/') + dupes::duplicates::MANIFEST);
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write(dupes::duplicates::manifest_text(recs));
    // Closing writes out what is still buffered. The file object lives on to the end of the test,
    // so without this the menu could read an incomplete manifest.
    m.close();
    emit s.tools->dup_menu->aboutToShow();
    EXPECT_TRUE(s.tools->dup_open->isVisible() && s.tools->dup_undo->isVisible() && s.tools->dup_del->isVisible());
    // Sizes are counted in thousands: 1,234,567,890 bytes give 1.23 GB, where steps of 1024 would
    // give 1.15.
    EXPECT_EQ(s.tools->dup_open->text(),
              QStringLiteral("📂 פתח את תיקיית הבדיקה (3 קבצים · ") + kit::ltr(QStringLiteral("1.23 GB")) + u')');
    // The folder lies under homePath(), so it is removed here, or a later test with the same home
    // would find three files waiting.
    QDir(QDir::homePath() + QLatin1Char('/') + dupes::duplicates::REVIEW_DIR_NAME).removeRecursively();

    // The help window is reached through a function in the shared services, so the test first
    // makes sure that one is installed and only then calls it.
    ASSERT_TRUE(ui::services().help_dialog);
    const auto help = ui::services().help_dialog(QStringLiteral("Ctrl+"), QStringLiteral("Ctrl+Space"));
    ASSERT_TRUE(help);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("DJ Velmora · איך זה עובד"));
}

} // namespace
