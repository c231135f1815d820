// The shortcut window on a real X display with a Hebrew and an English layout: the physical keys
// pressed through the system record the same shortcut whichever layout is active.
#include "keyboard_layouts.h"
#include "kit/bidi.h"
#include "platform/sysutil.h"
#include "tools/hotkey_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::KeyboardLayouts;

TEST(X11ShortcutWindow, RecordsCtrlLInTheHebrewAndTheEnglishLayout) {
    for (const char *layouts : {"il,us", "us,il"}) {
        KeyboardLayouts l(QString::fromLatin1(layouts));
        ASSERT_TRUE(l.ok);
        QList<bool> pauses;
        tools::hotkey_dialog::Hooks hooks;
        hooks.hotkey_label = [] { return QStringLiteral("Ctrl+Space"); };
        hooks.set_hotkey = [](const QString &) { return true; };
        hooks.hotkey_pause = [&](bool on) { pauses << on; };
        tools::hotkey_dialog::HotkeyDialog w(hooks);
        w.show();
        w.raise();
        platform::activate_widget(&w);
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 20000)) << layouts;
        QTest::qWait(100);
        platform::press_keys(QStringLiteral("ctrl+l"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.spec.has_value(); }, 20000)) << layouts;
        EXPECT_EQ(*w.spec, QStringLiteral("ctrl+l")) << layouts;
        EXPECT_EQ(w.shown->text(), kit::ltr(QStringLiteral("Ctrl+L"))) << layouts;
        w.reject();
        EXPECT_EQ(pauses, (QList<bool>{true, false}));
    }
}
