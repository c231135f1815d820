// Paths, sizes and key names inside the Hebrew windows of this area keep their own order: every
// text each window shows (labels, buttons, items, menus, tooltips) is read for a Latin fragment
// that a right-to-left line would scramble.
#include "settings_fixture.h"
#include "tools_support.h"

#include "shown_texts.h"
#include "test_env.h"
#include "tools/help_dialog.h"
#include "tools/hotkey_dialog.h"

#include <QListWidget>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace velmora;

TEST(ReadingOrder, TheSettingsPagesInBothEditions) {
    for (const bool tester : {false, true}) {
        test::TempHome home;
        core::settings::Settings store(home.data_home() + QStringLiteral("/settings.json"));
        settingstest::Fake fake;
        fake.no_sources = tester;
        fake.review_files = 8;
        fake.review_bytes = 12'345'678;
        fake.rb = tools::settings_dialog::RbStatus{QStringLiteral("/home/dj/Music/rekordbox.xml"), 950, 12};
        fake.folders = {{QStringLiteral("Traktor 4.0.1"), 12040}};
        fake.collection = QStringLiteral("/home/dj/Documents/Native Instruments/Traktor 4.0.1/collection.nml");
        fake.auto_dir = home.path() + QStringLiteral("/Downloads/Velmora - טלגרם");
        tools::settings_dialog::SettingsDialog w(store, fake.hooks(), 0, {tester, true, false});
        w.show();
        QStringList loose;
        for (int i = 0; i < w.nav->count(); ++i) {
            w.nav->setCurrentRow(i);
            settingstest::settle();
            loose += test::loose_latin_in(&w);
        }
        loose.removeDuplicates();
        EXPECT_TRUE(loose.isEmpty()) << (tester ? "tester" : "full") << ":\n" << loose.join(u'\n').toStdString();
    }
}

TEST(ReadingOrder, TheHelpPageReadsRightToLeftInEveryBlock) {
    for (const bool tester : {false, true}) {
        tools::help_dialog::HelpDialog w(QStringLiteral("Ctrl+"), nullptr, QStringLiteral("Ctrl+Space"),
                                         {true, tester});
        const QStringList loose = test::loose_latin_in(&w);
        EXPECT_TRUE(loose.isEmpty()) << loose.join(u'\n').toStdString();
        // A list item that starts with a key name or an emoji still has its bullet on the right.
        auto *page = w.findChild<QTextBrowser *>();
        ASSERT_NE(page, nullptr);
        for (QTextBlock b = page->document()->begin(); b.isValid(); b = b.next()) {
            if (!b.text().trimmed().isEmpty()) {
                EXPECT_EQ(b.textDirection(), Qt::RightToLeft) << b.text().toStdString();
            }
        }
    }
}

TEST(ReadingOrder, TheShortcutWindows) {
    tools::hotkey_dialog::Hooks h;
    h.hotkey_label = [] { return QStringLiteral("Ctrl+Space"); };
    h.set_hotkey = [](const QString &) { return true; };
    h.hotkey_pause = [](bool) {};
    tools::hotkey_dialog::HotkeyDialog keys(h);
    tools::hotkey_dialog::DjKeyDialog dj_key(h);
    for (QWidget *w : std::initializer_list<QWidget *>{&keys, &dj_key}) {
        const QStringList loose = test::loose_latin_in(w);
        EXPECT_TRUE(loose.isEmpty()) << loose.join(u'\n').toStdString();
    }
}
