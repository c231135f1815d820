// The shell's wiring of the online playlist sources: made in the full edition and handed to the
// search window, the tray's connect entries, and the connect window the search window asks for.
#include "app/shell.h"
#include "app/shell_lists.h"
#include "app/shell_tray.h"

#include "core/settings.h"
#include "online/playlists.h"
#include "online/sources_dialog.h"
#include "fakelayer.h"
#include "platform/sysutil.h"
#include "test_env.h"
#include "ui/searchpopup.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;

TEST(ShellLists, SourcesTrayEntriesAndTheConnectWindow) {
    test::TempHome home;
    platform::FakeLayer fake;
    platform::ScopedLayer layer{fake};
    core::settings::Settings store(home.data_home() + QStringLiteral("/settings.json"));
    store.set(QStringLiteral("broadcast_port"), 0);
    app::Shell shell(*qApp, store, {});

    ASSERT_EQ(shell.popup->sources().size(), 3);
    EXPECT_EQ(shell.popup->sources().value("deezer"), shell.lists->deezer.get());
    QStringList entries;
    for (QAction *a : shell.tray->menu->actions())
        entries << a->text();
    EXPECT_TRUE(entries.contains("🔴 יוטיוב: חיבור…"));
    EXPECT_TRUE(entries.contains("🟢 ספוטיפיי (הפלייליסטים שלך): חיבור…"));

    // A source the DJ picked while it is not connected: its connect window, modally, with the
    // search window hidden.
    shell.popup->show();
    QString title;
    bool popup_hidden = false;
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        popup_hidden = !shell.popup->isVisible();
        d->reject();
    });
    emit shell.popup->sourceSetupRequested(QStringLiteral("spotify"));
    EXPECT_EQ(title, "DJ Velmora — חיבור לספוטיפיי");
    EXPECT_TRUE(popup_hidden);

    QTimer::singleShot(0, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            d->reject();
        }
    });
    for (QAction *a : shell.tray->menu->actions())
        if (a->text() == "🔴 יוטיוב: חיבור…")
            a->trigger();
    EXPECT_EQ(title, "DJ Velmora — חיבור ליוטיוב");
}
