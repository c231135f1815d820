// The shell's side of the settings window: the tray entry that opens it over a hidden search
// window, the hooks it hands over (the same operations as the tray menu's), and the library
// reloads that run on the shell's pool and end on the GUI thread, also when the shell goes first.
#include "app/shell.h"
#include "app/shell_keys.h"
#include "app/shell_lists.h"
#include "app/shell_settings.h"
#include "app/shell_tray.h"

#include "kit/rtlmenu.h"
#include "shell_fixture.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "library/library.h"
#include "loader/calibrator.h"
#include "fakelayer.h"
#include "platform/sysutil.h"
#include "log_capture.h"
#include "test_env.h"
#include "tools/settings_dialog.h"
#include "ui/searchpopup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;

namespace {

class ShellSettings : public ::testing::Test, protected test::ShellParts {
protected:
    void SetUp() override {
        make_store();
        make_shell();
    }
    void TearDown() override { drop_shell(); }
};

} // namespace

TEST_F(ShellSettings, TrayEntryOpensTheWindowOnItsFirstPageOverAHiddenSearchWindow) {
    const QList<QAction *> entries = shell->tray->menu->actions();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries[0], shell->tray->open_act);
    EXPECT_EQ(entries[1], shell->tray->settings_act);
    EXPECT_EQ(shell->tray->settings_act->text(), QStringLiteral("⚙ הגדרות…"));
    EXPECT_TRUE(entries[2]->isSeparator());

    shell->popup->show_popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->popup->isVisible(); }, 2000));
    // The real window: seen modal on its first page, then closed by the DJ.
    QStringList pages;
    int current = -1;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto *w = qobject_cast<tools::settings_dialog::SettingsDialog *>(QApplication::activeModalWidget());
        if (!w)
            return;
        look.stop();
        pages = QStringList(w->page_names.begin(), w->page_names.end());
        current = w->stack->currentIndex();
        w->reject();
    });
    look.start();
    shell->tray->settings_act->trigger();
    EXPECT_FALSE(shell->popup->isVisible());
    EXPECT_EQ(current, 0);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.first(), QStringLiteral("דקים וטעינה"));
    EXPECT_EQ(pages.last(), QStringLiteral("כללי ועזרה"));
    for (QWidget *top : QApplication::topLevelWidgets()) // nothing of the window remains
        EXPECT_EQ(qobject_cast<tools::settings_dialog::SettingsDialog *>(top), nullptr);
}

TEST_F(ShellSettings, HooksAreTheTrayMenusOperations) {
    tools::settings_dialog::Hooks h = shell->settings_window->hooks();
    // The parts that join through the shell offer their hooks exactly when the shell made them;
    // what this platform lacks stays empty.
    EXPECT_EQ(bool(h.telegram), bool(shell->telegram));
    EXPECT_EQ(bool(h.open_source), shell->lists->youtube && shell->lists->spotify);
    ASSERT_TRUE(h.perf_panel && h.selfcheck);
    delete h.perf_panel();
    EXPECT_TRUE(h.heb_lib && h.dups);

    h.calibrate(1);
    EXPECT_EQ(shell->calibrator->deck, 1);
    EXPECT_TRUE(shell->calibrator->isVisible());

    h.forget_spots();
    EXPECT_TRUE(log.contains(QStringLiteral("חזרתי לזיהוי האוטומטי של הדקים.")));
    EXPECT_FALSE(h.has_spots());

    const tools::settings_dialog::RbStatus rb = h.rb_status();
    EXPECT_FALSE(rb.path);
    EXPECT_EQ(rb.songs, 0);
    EXPECT_EQ(rb.sets, 0);

    EXPECT_TRUE(h.keys.set_hotkey(QStringLiteral("ctrl+alt+k")));
    EXPECT_EQ(h.keys.hotkey_label(), shell->keys->hotkey_label());
    EXPECT_TRUE(h.keys.set_dj_key(QStringLiteral("f8")));
    EXPECT_EQ(h.keys.dj_key_label(), QStringLiteral("F8"));

    h.set_hotkey_on(false);
    EXPECT_EQ(store->get(QStringLiteral("hotkey_on")), core::jsonvalue::Value(false));
}

TEST_F(ShellSettings, ReloadsRunOffTheGuiThreadAndEndOnIt) {
    tools::settings_dialog::Hooks h = shell->settings_window->hooks();
    QThread *worker = nullptr;
    shell->settings_window->reload_libraries = [&] { worker = QThread::currentThread(); };
    bool ended = false;
    QThread *end_thread = nullptr;
    h.sources_reload([&] {
        ended = true;
        end_thread = QThread::currentThread();
    });
    EXPECT_FALSE(ended) << "the reload does not run inside the click";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    EXPECT_EQ(end_thread, qApp->thread());
    ASSERT_NE(worker, nullptr);
    EXPECT_NE(worker, qApp->thread());
}

// The shell going while reloads wait: the pool is joined, and no end reaches a gone shell.
TEST_F(ShellSettings, ReloadsAskedForJustBeforeTheShellGoes) {
    tools::settings_dialog::Hooks h = shell->settings_window->hooks();
    shell->settings_window->reload_libraries = [] { QThread::msleep(30); };
    int ended = 0;
    for (int i = 0; i < 3; ++i)
        h.rb_reload([&] { ++ended; });
    shell.reset();
    QTest::qWait(50);
    EXPECT_EQ(ended, 0);
}

// The tray menu as a new user sees it, settings entry included: in the right-to-left menu every
// label starts at the right, beside the check column, whatever its length. The picture is kept in
// the build folder's shots/app.
TEST_F(ShellSettings, TrayMenuLabelsStartBesideTheCheckColumn) {
    QMenu &menu = *shell->tray->menu;
    kit::make_rtl(&menu);
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
    QTest::qWait(50);
    const QImage img = menu.grab().toImage();
    QDir().mkpath(QStringLiteral(VELMORA_BINARY_DIR "/shots/app"));
    img.save(QStringLiteral(VELMORA_BINARY_DIR "/shots/app/tray_menu.png"));
    const double scale = img.width() / double(menu.width());
    // The rightmost dark pixel of the label in an entry's row.
    const auto ink_right = [&](QAction *a) {
        const QRect row = menu.actionGeometry(a);
        int right = -1;
        for (int y = int(row.top() * scale); y < int(row.bottom() * scale); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 110)
                    right = std::max(right, x);
        return right;
    };
    // Entries whose label starts with a coloured sign (the playlist sources' 🔴 and 🟢) are left
    // out: the sign's own ink is too light to mark where the label starts.
    const auto starts_plain = [](const QString &text) {
        for (const QChar c : text)
            if (c != QChar(0x200F))
                return !c.isSurrogate();
        return false;
    };
    QList<QAction *> plain;
    for (QAction *a : menu.actions())
        if (a->isVisible() && !a->isSeparator() && !a->menu() && !a->isCheckable() && starts_plain(a->text()))
            plain << a;
    ASSERT_GE(plain.size(), 4);
    ASSERT_TRUE(plain.contains(shell->tray->settings_act));
    const int edge = ink_right(plain.first());
    EXPECT_GT(edge, img.width() * 3 / 4) << "the label starts at the right";
    for (QAction *a : plain)
        EXPECT_NEAR(ink_right(a), edge, 3 * scale) << a->text().toStdString();
    menu.hide();
}
