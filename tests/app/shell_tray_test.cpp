// The tray icon's menu: its rows and their actions, the check marks that follow the settings, and
// the row that forgets the spots taught by dragging.
#include "app/shell.h"
#include "shown_texts.h"
#include "kit/bidi.h"
#include "app/shell_keys.h"
#include "app/shell_tray.h"

#include "core/settings.h"
#include "loader/calibrator.h"
#include "loader/deckloader.h"
#include "shell_fixture.h"
#include "ui/searchpopup.h"

#include <QAction>
#include <QDir>
#include <QTest>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;
using test::READY_TRAKTOR;
using test::shown;
using test::WAITING;

namespace {

class ShellTray : public test::ShellDesk {};

// The rows' texts in menu order. A separator becomes "---", so it keeps its place in the list and
// cannot be taken for a row with an empty text.
QStringList texts(const QMenu &menu) {
    QStringList out;
    for (const QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

TEST_F(ShellTray, TrayMenuRowsAndTheirActions) {
    Shell &s = make();
    s.start();
    ASSERT_EQ(s.tray->icon->contextMenu(), s.tray->menu.get());
    EXPECT_EQ(s.tray->menu->layoutDirection(), Qt::RightToLeft);
    const QStringList rows = texts(*s.tray->menu);
    EXPECT_EQ(rows.first(), QStringLiteral("פתח חיפוש   (") + s.keys->keys_text() + QLatin1Char(')'));
    EXPECT_EQ(rows.last(), QStringLiteral("יציאה"));
    // contains() compares whole rows, so the expected text must pass the key name through
    // kit::ltr() too.
    EXPECT_TRUE(rows.contains(QStringLiteral("הפוך כיוון (") + kit::ltr(QStringLiteral("Shift+←")) +
                              QStringLiteral(" = דק B)")));
    EXPECT_TRUE(rows.contains(QStringLiteral("החזר את חלון החיפוש למקום הרגיל")));
    EXPECT_TRUE(rows.contains(QStringLiteral("סרוק את המחשב מחדש")));

    // The setting starts unset, so one trigger must both turn the row on and write true to the
    // store.
    s.tray->swap_act->trigger();
    EXPECT_TRUE(store->get(QStringLiteral("swap")).to_bool());
    ASSERT_NE(s.tray->manual, nullptr);
    const QList<QAction *> positions = s.tray->manual->actions();
    ASSERT_EQ(positions.size(), 3);
    // The place in the submenu is the deck's number counted from 0, so the second of the three
    // rows must open the calibrator on deck 1. Reordering the rows breaks this.
    positions[1]->trigger();
    EXPECT_EQ(s.calibrator->deck, 1) << "deck B";
    EXPECT_TRUE(s.calibrator->isVisible());
    s.calibrator->hide();
    s.tray->open_act->trigger();
    EXPECT_TRUE(s.popup->isVisible());
    s.popup->hide();
}

TEST_F(ShellTray, KeyNamesAndSizesInTheMenuKeepTheirOrder) {
    Shell &s = make();
    s.start();
    // Rows are filled as their menu opens.
    QList<QMenu *> menus{s.tray->menu.get()};
    // Walks by index because the list grows inside the loop, and appending would invalidate the
    // iterators of a range-for. The signal comes before the rows are read, since a submenu may
    // only be there once its parent is filled.
    for (int i = 0; i < menus.size(); ++i) {
        emit menus[i]->aboutToShow();
        for (QAction *a : menus[i]->actions())
            if (a->menu())
                menus << a->menu();
    }
    const QStringList loose = test::loose_latin_in(s.tray->menu.get());
    EXPECT_TRUE(loose.isEmpty()) << loose.join(u'\n').toStdString();
}

// The rows that work in the background say that they started and, for the scan, when it ended.
TEST_F(ShellTray, RescanAndPlaceResetAreSeenToHappen) {
    Shell &s = make();
    QDir().mkpath(home.path() + QStringLiteral("/Music"));
    // Set before start(), so that a scan looks only at this empty folder and not at the real
    // computer. This is also why the notice at the end says 0 songs.
    s.library->roots_provider = [this] { return QStringList{home.path() + QStringLiteral("/Music")}; };
    s.start();
    const auto row = [&](const QString &text) {
        for (QAction *a : s.tray->menu->actions())
            if (a->text() == text)
                return a;
        // Reports the missing row by name and goes on, so that one run names both rows if both are
        // gone. The cast gives the lambda a single return type, as a bare nullptr would not match
        // QAction *.
        ADD_FAILURE() << text.toStdString();
        return static_cast<QAction *>(nullptr);
    };
    QAction *rescan = row(QStringLiteral("סרוק את המחשב מחדש"));
    QAction *reset = row(QStringLiteral("החזר את חלון החיפוש למקום הרגיל"));
    ASSERT_TRUE(rescan && reset);

    rescan->trigger();
    // No events are handled between the trigger and this check, so the notice of the start must be
    // shown by the trigger itself.
    EXPECT_EQ(notices().last(), QStringLiteral("סורק את המחשב מחדש… אודיע כשהסריקה תסתיים."));
    // Waits for the opening words only. A wrong count of songs then fails at once in the next
    // check, with its text, and not after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices().last().startsWith(QStringLiteral("✔ הסריקה הסתיימה")); }, 20000))
        << notices().join(u'\n').toStdString();
    EXPECT_EQ(notices().last(), QStringLiteral("✔ הסריקה הסתיימה — 0 שירים בספרייה."));

    // The notice depends on the popup: while hidden it will open in the usual place, while visible
    // it has moved back there.
    reset->trigger();
    EXPECT_EQ(notices().last(), QStringLiteral("חלון החיפוש ייפתח במקום הרגיל."));
    s.popup->show();
    reset->trigger();
    EXPECT_EQ(notices().last(), QStringLiteral("חלון החיפוש חזר למקום הרגיל."));
    s.popup->hide();
}

TEST_F(ShellTray, CheckMarksFollowTheSettingsEachTimeTheMenuOpens) {
    Shell &s = make();
    ASSERT_NE(s.tray->swap_act, nullptr);
    // Another window writes the same keys while the menu is closed.
    store->set(QStringLiteral("swap"), true);
    store->set(QStringLiteral("auto_positions"), false);
    emit s.tray->menu->aboutToShow();
    EXPECT_TRUE(s.tray->swap_act->isChecked());
    // The row for automatic positions may not exist, so its mark is checked only where it does.
    if (s.tray->auto_act) {
        EXPECT_FALSE(s.tray->auto_act->isChecked());
    }
    EXPECT_TRUE(store->get(QStringLiteral("swap")).to_bool()) << "refreshing writes nothing back";
    // The default given is true, so a refresh that dropped the key would fail here just like one
    // that wrote true.
    EXPECT_FALSE(store->get(QStringLiteral("auto_positions")).to_bool(true));
}

TEST_F(ShellTray, ForgetSpotsEndsTheSessionForgetsAndTells) {
    Shell &s = make();
    emit s.tray->menu->aboutToShow();
    EXPECT_FALSE(s.tray->spot_act->isVisible()) << "nothing taught, nothing to forget";

    // A spot taught by a drag in this session, and one learned earlier.
    s.loader->session_spots.insert(QStringLiteral("A"), QPoint(300, 400));
    // Spots are kept in two places, those of the session and those learned. One is put in each,
    // for a different deck, because the row has to clear both.
    s.loader->learn(QStringLiteral("B"), QPoint(700, 400), platform::Rect{0, 0, 1440, 880});
    emit s.tray->menu->aboutToShow();
    EXPECT_TRUE(s.tray->spot_act->isVisible());
    EXPECT_EQ(s.tray->spot_act->text(), QStringLiteral("↩ שכח את המקומות שלימדתי בגרירה (חזור לזיהוי אוטומטי)"));
    s.tray->spot_act->trigger();
    EXPECT_TRUE(s.loader->session_spots.isEmpty());
    EXPECT_FALSE(s.loader->has_learned());
    EXPECT_EQ(notices().last(), QStringLiteral("חזרתי לזיהוי האוטומטי של הדקים."));
    // The row's visibility is set as the menu opens, so the signal is sent again before looking.
    emit s.tray->menu->aboutToShow();
    EXPECT_FALSE(s.tray->spot_act->isVisible());
}

} // namespace
