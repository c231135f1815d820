// The settings window driven offscreen over a recording fake of the shell's hooks: which pages and
// cards exist per edition and per hook, switches and choices read back from settings.json, actions
// reaching their hook (and closing the window first where they must), the waiting states of the
// library reloads and the download folder's looks at the disk, and replies after the window closed.
#include "settings_fixture.h"

#include "kit/bidi.h"
#include "core/settings.h"
#include "log_capture.h"
#include "test_env.h"
#include "when_modal.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <latch>

#include "qt_print.h"

using namespace velmora;
using namespace velmora::tools::settings_dialog;
using settingstest::Fake;

namespace {

// FULL and TESTER differ in the first flag alone, and STORE differs from TESTER in the other two.
// The page lists in the first test show the effect: FULL has no privacy page, and STORE lacks the
// Telegram page that TESTER keeps.
const Edition FULL{false, true, false};
const Edition TESTER{true, true, false};
const Edition STORE{true, false, true};

// The stored value as settings.json holds it now.
core::jsonvalue::Value on_disk(const core::settings::Settings &s, const QString &key) {
    // Reads the file again by its path instead of asking the live Settings object, so a value that
    // was set but not yet written would fail the test. A file that cannot be read gives an empty
    // Value, which is also what the tests compare with for a key that was not stored.
    const auto file = core::settings::Settings::read(s.path());
    return file ? file->value(key) : core::jsonvalue::Value();
}

// The order of the members matters. The store's path is built from home, so home must come first,
// and members are destroyed in reverse, so the dialog goes before the store and the fake it was
// built with. Moving w up would leave it alive over destroyed hooks.
struct Window {
    test::TempHome home;
    core::settings::Settings store{home.data_home() + QStringLiteral("/settings.json")};
    Fake fake;
    std::unique_ptr<SettingsDialog> w;

    // Opening again builds the new dialog first and then destroys the previous one. References and
    // widget pointers taken from an earlier open are dangling after that, so a test must look its
    // labels and buttons up again.
    SettingsDialog &open(int page = 0, Edition edition = FULL) {
        w = std::make_unique<SettingsDialog>(store, fake.hooks(), page, edition);
        return *w;
    }
    // Opens on page 0 and then moves to the named row, so the first page's refresher has run too
    // and its calls are in the fake's record. Tests that compare the calls exactly clear the
    // record first. The position is looked up by name because it differs between editions.
    SettingsDialog &open_page(const QString &name, Edition edition = FULL) {
        open(0, edition);
        const int i = settingstest::page_index(*w, name);
        EXPECT_GE(i, 0) << name.toStdString();
        w->nav->setCurrentRow(i);
        return *w;
    }
    // The cast is not checked at run time, so it holds only while each widget put in the stack is
    // a Page. It follows the current row: after a row change it returns another page.
    Page &page() { return *static_cast<Page *>(w->stack->currentWidget()); }
};

} // namespace

// ---- the frame --------------------------------------------------------------------------------

TEST(SettingsFrame, PagesFollowTheEditionAndTheHooks) {
    // One row per edition. The pages are compared as a whole list, so a page out of order fails
    // just as a missing or an extra one does.
    struct Case {
        const char *what;
        Edition edition;
        bool sources;
        QStringList pages;
        bool pro;
    };
    // The two pages that close the list in all three editions, kept in one place so that the rows
    // spell out just what differs.
    const QStringList common_tail = {QStringLiteral("ביצועי המחשב"), QStringLiteral("כללי ועזרה")};
    const Case cases[] = {
        {"full", FULL, true,
         QStringList{"דקים וטעינה", "השיר עכשיו", "טלגרם", "עברית", "ספרייה וכפולים", "יוטיוב וספוטיפיי"} + common_tail,
         true},
        {"tester", TESTER, false,
         QStringList{"דקים וטעינה", "השיר עכשיו", "טלגרם", "עברית", "ספרייה וכפולים", "פרטיות ודיווחים"} + common_tail,
         false},
        {"store", STORE, false,
         QStringList{"דקים וטעינה", "השיר עכשיו", "עברית", "ספרייה וכפולים", "פרטיות ודיווחים"} + common_tail, false},
    };
    for (const Case &c : cases) {
        // Each row gets its own home folder, store and fake, so nothing stored or recorded for one
        // edition reaches the next.
        Window win;
        if (!c.sources)
            win.fake.no_sources = true;
        SettingsDialog &w = win.open(0, c.edition);
        QStringList names(w.page_names.begin(), w.page_names.end());
        EXPECT_EQ(names, c.pages) << c.what;
        EXPECT_EQ(w.nav->count(), int(c.pages.size())) << c.what;
        // The row in the list carries an emoji and three spaces before the name, while page_names
        // holds the bare name. Lookups by page name therefore go through page_names and not
        // through the text of the row.
        EXPECT_EQ(w.nav->item(0)->text(), QStringLiteral("🎛   דקים וטעינה")) << c.what;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("DJ Velmora · הגדרות"));
        EXPECT_EQ(w.layoutDirection(), Qt::RightToLeft);
        const QString version = w.findChild<QLabel *>(QStringLiteral("version"))->text();
        // U+2066 opens a left-to-right isolate, so the digits and dots of the version keep their
        // order inside the right-to-left line. The test stops at the prefix and leaves the number
        // itself open, so a new version does not break it.
        EXPECT_TRUE(version.startsWith(QStringLiteral("גרסה ") + QChar(0x2066))) << c.what;
        EXPECT_EQ(version.endsWith(QStringLiteral(" · PRO")), c.pro) << c.what;
    }
}

// Every wrapped sentence of every page shows whole at the window's own size: its lines end inside
// the label (a line cut at the left edge leaves its letters in the label's first columns).
TEST(SettingsFrame, EveryWrappedTextShowsWhole) {
    for (const Edition edition : {FULL, TESTER}) {
        Window win;
        win.fake.folders = {{QStringLiteral("Traktor 4.0.1"), 12040}};
        SettingsDialog &w = win.open(0, edition);
        w.show();
        QStringList cut;
        for (int i = 0; i < w.nav->count(); ++i) {
            w.nav->setCurrentRow(i);
            settingstest::settle();
            Page &page = win.page();
            // Grows the window until the whole page fits and keeps the width at 860, because the
            // width decides where the lines wrap. A page that asks for 900 gets 904, and one that
            // asks for 300 stays at 620. The page is settled before its size hint is read and once
            // more after the resize.
            w.resize(860, std::max(620, page.widget()->sizeHint().height() + 4)); // every card in view
            settingstest::settle();
            for (QLabel *l : page.findChildren<QLabel *>()) {
                // Only labels whose lines end at the left edge can show the cut looked for here,
                // so left-to-right ones are skipped along with single-line and empty ones.
                // isVisibleTo asks whether the label would show within its page, which leaves out
                // the cards hidden for the current state.
                if (!l->isVisibleTo(&page) || !l->wordWrap() || l->text().isEmpty() ||
                    l->layoutDirection() != Qt::RightToLeft)
                    continue;
                QImage shot(l->size(), QImage::Format_RGB32);
                shot.fill(Qt::black);
                QPainter p(&shot);
                // Rendering without DrawWindowBackground keeps the black fill behind the text, so
                // a light pixel can be taken for a piece of a letter. The painter is ended before
                // the pixels are read.
                l->render(&p, {}, {}, QWidget::DrawChildren);
                p.end();
                // Each pixel lighter than 60 in the first two columns adds 1. Up to 2 are let
                // through as stray smoothing; a letter stem 10 pixels high that runs into the edge
                // adds at least 10 and is reported.
                int ink = 0; // light pixels in the two columns at the left edge
                const QRect r = l->contentsRect();
                for (int x = r.left(); x <= r.left() + 1; ++x)
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        ink += QColor(shot.pixel(x, y)).lightness() > 60;
                if (ink > 2)
                    cut << w.nav->item(i)->text() + QStringLiteral(": ") + l->text().left(50);
            }
        }
        // The cut labels are gathered over all pages and checked once, so one failing run names
        // each of them with its page instead of stopping at the first.
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    }
}

TEST(SettingsFrame, StartPageRefreshersRunOnShowOnlyAndTheNumberIsClamped) {
    Window win;
    SettingsDialog &w = win.open(0);
    EXPECT_EQ(w.stack->currentIndex(), 0);
    // The fake records each hook call by name, so these counts tell which refreshers ran. One call
    // here and none for the library page means that building the window does not refresh pages
    // that are not in front.
    EXPECT_EQ(win.fake.count(QStringLiteral("has_spots")), 1); // the decks page, once
    EXPECT_EQ(win.fake.count(QStringLiteral("waiting")), 0);   // the library page was not shown
    const int library = settingstest::page_index(w, QStringLiteral("ספרייה וכפולים"));
    w.nav->setCurrentRow(library);
    w.nav->setCurrentRow(0);
    w.nav->setCurrentRow(library);
    // The rows went library, decks, library. That makes two showings of the library page, and for
    // the decks page the one at opening plus the return, so both counts are 2. A refresher that
    // ran once and kept its answer would leave them at 1.
    EXPECT_EQ(win.fake.count(QStringLiteral("waiting")), 2);
    EXPECT_EQ(win.fake.count(QStringLiteral("has_spots")), 2);

    Window far;
    // Page 99 is past the end, so the dialog falls back to the last row, count - 1. Without the
    // clamp no row would match the number asked for.
    SettingsDialog &last = far.open(99);
    EXPECT_EQ(last.stack->currentIndex(), last.nav->count() - 1);
    EXPECT_EQ(last.page_names.back(), QStringLiteral("כללי ועזרה"));
}

// A failing refresher is logged as uncaught, and the page still shows.
TEST(SettingsFrame, FailingRefresherIsLoggedAndThePageStillShows) {
    Window win;
    win.fake.spots_throw = true;
    // The capture has to exist before the window is opened, because the first page's refresher
    // runs, and throws, inside open.
    test::LogCapture log("velmora");
    SettingsDialog &w = win.open(0);
    EXPECT_TRUE(log.contains(QStringLiteral("Uncaught")));
    EXPECT_EQ(w.stack->currentIndex(), 0);
}

// ---- switches and choices write settings.json -------------------------------------------------

TEST(SettingsSwitches, EachSwitchWritesItsKeyThenCallsItsHook) {
    // The hook column is a pattern: where it holds %1, the new state is put in as 1 or 0, and an
    // empty one means that the switch calls nothing at all.
    struct Case {
        const char *page, *card, *key;
        QString hook; // the call the fake records after the write, or empty
        Edition edition;
    };
    const Case cases[] = {
        {"דקים וטעינה", "מיקום אוטומטי של הדקים", "auto_positions", {}, FULL},
        {"דקים וטעינה", "הפוך כיוון חיצים", "swap", QStringLiteral("update_hint"), FULL},
        {"פרטיות ודיווחים", "דיווח טכני אחרי כל תקלוט", "report_tech", {}, TESTER},
        {"כללי ועזרה", "⌨️ קיצור לפתיחת החיפוש", "hotkey_on", QStringLiteral("set_hotkey_on:%1"),
         FULL},
        {"כללי ועזרה", "⇥ פתיחה גם ב-Tab מתוך תוכנת התקלוט", "dj_key_on", QStringLiteral("set_dj_key_on:%1"), FULL},
        {"כללי ועזרה", "🚀 להיפתח עם תוכנת התקלוט", "auto_start", QStringLiteral("autostart:%1"), FULL},
        {"כללי ועזרה", "אנימציית פתיחה", "splash", {}, FULL},
    };
    for (const Case &c : cases) {
        Window win;
        // The fake drops its sources for the tester rows, the same pairing as in the page list
        // test, so that the window under test matches that edition.
        win.fake.no_sources = c.edition.tester;
        win.open_page(QString::fromUtf8(c.page), c.edition);
        const QString key = QString::fromUtf8(c.key);
        Toggle *t = settingstest::card_of(win.page(), QString::fromUtf8(c.card))->findChild<Toggle *>();
        ASSERT_NE(t, nullptr) << c.key;
        const bool before = t->isChecked();
        // The expected start is read from the store through the same truth rule instead of being
        // written in the table. A changed default therefore moves both sides, and what follows is
        // checked against !before.
        EXPECT_EQ(before, tools::settings_dialog::truth(win.store.get(key))) << c.key;
        win.fake.calls.clear();
        // The hook sees the new value already stored.
        win.fake.on_call = [&] { win.fake.seen_on_disk = on_disk(win.store, key); };
        QTest::mouseClick(t, Qt::LeftButton);
        EXPECT_EQ(on_disk(win.store, key), core::jsonvalue::Value(!before)) << c.key;
        if (!c.hook.isEmpty()) {
            // For a switch that starts on, "autostart:%1" becomes "autostart:0", since the first
            // click turns it off. A pattern without %1, such as "update_hint", is compared as it
            // stands.
            const QString want = c.hook.contains(QLatin1String("%1")) ? c.hook.arg(!before ? "1" : "0") : c.hook;
            EXPECT_EQ(win.fake.calls, QStringList{want}) << c.key;
            EXPECT_EQ(win.fake.seen_on_disk, core::jsonvalue::Value(!before)) << c.key;
        } else {
            EXPECT_TRUE(win.fake.calls.isEmpty()) << c.key << win.fake.calls.join(',').toStdString();
        }
        // The second click brings the first value back, so both directions are covered whichever
        // state the switch started in.
        QTest::mouseClick(t, Qt::LeftButton);
        EXPECT_EQ(on_disk(win.store, key), core::jsonvalue::Value(before)) << c.key;
    }
}

TEST(SettingsSwitches, StoredValuesOfOtherKindsStartByTheirTruth) {
    Window win;
    // A number and a text stand where the switches themselves write true or false: 0 has to start
    // as off and "yes" as on. They are stored before the page is opened, so the switches are built
    // from them.
    win.store.set(QStringLiteral("splash"), 0);
    win.store.set(QStringLiteral("auto_start"), QStringLiteral("yes"));
    win.open_page(QStringLiteral("כללי ועזרה"));
    EXPECT_FALSE(
        settingstest::card_of(win.page(), QStringLiteral("אנימציית פתיחה"))->findChild<Toggle *>()->isChecked());
    EXPECT_TRUE(settingstest::card_of(win.page(), QStringLiteral("🚀 להיפתח עם תוכנת התקלוט"))
                    ->findChild<Toggle *>()
                    ->isChecked());
}

TEST(SettingsChoices, RadioChoicesWriteOnceAndOpeningWritesNothing) {
    // stored is put in the file before the window opens, and checked_label is the radio button
    // that must then be marked. The first row stores an empty text and still expects the automatic
    // choice, so an empty value counts as the default.
    struct Case {
        const char *page, *key, *stored, *checked_label, *pick_label, *picked;
        QStringList calls;
    };
    const Case cases[] = {
        {"השיר עכשיו", "now_source", "", "אוטומטי", "השיר האחרון שטענתי", "load", {QStringLiteral("refresh_now")}},
        {"השיר עכשיו", "now_source", "broadcast", "מה שמתנגן באמת", "אוטומטי", "auto", {QStringLiteral("refresh_now")}},
        {"עברית", "heb_invert", "always", "תמיד להפוך בשביל Traktor", "אף פעם לא להפוך", "never", {}},
    };
    for (const Case &c : cases) {
        Window win;
        const QString key = QString::fromUtf8(c.key);
        win.store.set(key, QString::fromUtf8(c.stored));
        // The raw bytes are kept, not just one key, so a page that wrote a default or rewrote the
        // same value in another layout on opening would be caught.
        const QByteArray file_before = settingstest::file_bytes(win.store);
        win.open_page(QString::fromUtf8(c.page));
        EXPECT_EQ(settingstest::file_bytes(win.store), file_before) << c.key;
        QRadioButton *checked = settingstest::radio(win.page(), QString::fromUtf8(c.checked_label));
        ASSERT_NE(checked, nullptr);
        EXPECT_TRUE(checked->isChecked()) << c.checked_label;
        win.fake.calls.clear();
        // A click on a marked radio button still emits clicked, but not toggled, because its state
        // does not change. Work tied to the click alone would show up here as a call or a changed
        // file.
        QTest::mouseClick(checked, Qt::LeftButton); // already chosen: nothing happens
        EXPECT_TRUE(win.fake.calls.isEmpty());
        EXPECT_EQ(settingstest::file_bytes(win.store), file_before);
        settingstest::radio(win.page(), QString::fromUtf8(c.pick_label))->click();
        EXPECT_EQ(on_disk(win.store, key), core::jsonvalue::Value(QString::fromUtf8(c.picked))) << c.key;
        // Picking another choice toggles two buttons, the old one off and the new one on. The
        // exact comparison, with one refresh_now for now_source, shows that just one of the two
        // changes leads to the hook.
        EXPECT_EQ(win.fake.calls, c.calls) << c.key;
    }
}

TEST(SettingsChoices, NoHebrewQuestionWithoutTelegram) {
    Window win;
    win.fake.no_sources = true;
    win.open_page(QStringLiteral("עברית"), STORE);
    EXPECT_EQ(settingstest::card_of(win.page(), QStringLiteral("אחרי הורדה מטלגרם")), nullptr);
    // The second card must be found, which proves that the Hebrew page itself is open. Without it
    // the null above would also pass on a wrong page.
    EXPECT_NE(settingstest::card_of(win.page(), QStringLiteral("עברית בכל הספרייה")), nullptr);
}

// ---- actions reach their hook -----------------------------------------------------------------

TEST(SettingsActions, ButtonsCallTheirHookAndCloseOnlyWhereTheyMust) {
    // How the window behaves after the call: REFRESH keeps it open and runs the page's refresher,
    // which leaves further calls in the record; NOTHING keeps it open with that single call; CLOSE
    // hides it before the hook runs.
    enum After { REFRESH, NOTHING, CLOSE };
    struct Case {
        const char *page, *button, *call;
        After after;
        Edition edition = FULL;
    };
    const Case cases[] = {
        {"דקים וטעינה", "שכח את המקומות", "forget_spots", REFRESH},
        {"דקים וטעינה", "דק A", "calibrate:0", CLOSE},
        {"דקים וטעינה", "דק B", "calibrate:1", CLOSE},
        {"דקים וטעינה", "Preparation", "calibrate:2", CLOSE},
        {"טלגרם", "חיבור / קבוצות…", "tg_open", REFRESH},
        {"טלגרם", "סנכרן", "tg_sync", REFRESH},
        {"טלגרם", "פתח מדריך", "tg_guide", NOTHING},
        {"טלגרם", "הצג", "tg_terms", REFRESH, TESTER},
        {"עברית", "↩ עברית רגילה לכולם", "heb_start:normal", REFRESH},
        {"עברית", "🔄 התאם ל־Traktor", "heb_start:traktor", REFRESH},
        {"ספרייה וכפולים", "חפש…", "dups_search", REFRESH},
        {"ספרייה וכפולים", "📂 פתח", "dups_open", REFRESH},
        {"ספרייה וכפולים", "↶ החזר הכול", "dups_undo", REFRESH},
        {"ספרייה וכפולים", "🗑 מחק סופית", "dups_delete", REFRESH},
        {"ספרייה וכפולים", "סרוק", "rescan", REFRESH},
        {"ספרייה וכפולים", "החזר", "reset_position", REFRESH},
        {"יוטיוב וספוטיפיי", "🔴 יוטיוב", "open_source:youtube", NOTHING},
        {"יוטיוב וספוטיפיי", "🟢 ספוטיפיי", "open_source:spotify", NOTHING},
        {"פרטיות ודיווחים", "🐞 שלח תקלה למפתח", "bug", NOTHING, TESTER},
        {"פרטיות ודיווחים", "מה נשלח ולאן", "privacy", NOTHING, TESTER},
        {"כללי ועזרה", "פתח עזרה", "help", REFRESH},
        {"כללי ועזרה", "🩺 בדיקה עצמית", "selfcheck", CLOSE},
        {"כללי ועזרה", "יציאה מהתוכנה", "quit", CLOSE},
    };
    for (const Case &c : cases) {
        Window win;
        // Keeps the review folder's card in view, because it hides when no files wait there.
        win.fake.review_files = 2;
        SettingsDialog &w = win.open_page(QString::fromUtf8(c.page), c.edition);
        // The window must really be shown here. In a window that was never shown, isVisible is
        // false from the start, and open and closed could not be told apart.
        w.show();
        QPushButton *b = settingstest::push_button(win.page(), QString::fromUtf8(c.button));
        ASSERT_NE(b, nullptr) << c.button;
        win.fake.calls.clear();
        bool visible_at_call = true;
        win.fake.on_call = [&] {
            // Looks at the window during the first recorded call only. The refresher's later calls
            // pass through the same function and would otherwise overwrite the answer. For the
            // calibrate rows the first call must already find the window hidden.
            if (win.fake.calls.size() == 1)
                visible_at_call = w.isVisible();
        };
        b->click();
        ASSERT_FALSE(win.fake.calls.isEmpty()) << c.button;
        EXPECT_EQ(win.fake.calls.first(), QString::fromUtf8(c.call)) << c.button;
        const bool closes = c.after == CLOSE;
        EXPECT_EQ(visible_at_call, !closes) << c.button;
        EXPECT_EQ(w.isVisible(), !closes) << c.button;
        // Rejected is 0, which is also the result of a dialog that has not been closed, so the
        // open cases expect it too. The closing actions must accept the dialog, not merely hide
        // it.
        EXPECT_EQ(w.result(), closes ? int(QDialog::Accepted) : int(QDialog::Rejected)) << c.button;
        // Actions that keep the window open through the frame refresh the page; the others do not.
        EXPECT_EQ(win.fake.calls.size() > 1, c.after == REFRESH) << c.button << win.fake.calls.join(',').toStdString();
    }
}

TEST(SettingsActions, ForgettingSpotsHidesTheirCardAtOnce) {
    Window win;
    SettingsDialog &w = win.open(0);
    QFrame *taught = settingstest::card_of(win.page(), QStringLiteral("מקומות שלימדת בגרירה"));
    // The window is not shown in this test, so isVisible would be false for each card. isHidden
    // reports just what the page asked for, which is what counts here.
    EXPECT_FALSE(taught->isHidden());
    // The fake forgets its spots while the hook runs, so the refresh that follows gets a new
    // answer from has_spots. The card is hidden and not deleted, and the pointer taken before the
    // click stays good.
    win.fake.on_forget = [&] { win.fake.spots = false; };
    settingstest::push_button(win.page(), QStringLiteral("שכח את המקומות"))->click();
    EXPECT_TRUE(taught->isHidden());
    (void)w;
}

TEST(SettingsActions, ShortcutWindowsOpenOverTheWindowAndThePageFollows) {
    Window win;
    SettingsDialog &w = win.open_page(QStringLiteral("כללי ועזרה"));
    QLabel *line = settingstest::card_of(win.page(), QStringLiteral("⌨️ קיצור לפתיחת החיפוש"))
                       ->findChild<QLabel *>(QStringLiteral("status"));
    EXPECT_EQ(line->text(), QStringLiteral("עכשיו: ") + kit::ltr(QStringLiteral("Ctrl+Space")));
    QWidget *parent_seen = nullptr;
    // choose_hotkey stands in for the modal shortcut window, so no real one opens and the test
    // does not block. It stores a key through the hooks it is given, as a user's choice would, and
    // switches the conflict on for the next refresh.
    w.choose_hotkey = [&](const tools::hotkey_dialog::Hooks &keys, QWidget *parent) {
        parent_seen = parent;
        EXPECT_TRUE(keys.set_hotkey(QStringLiteral("ctrl+alt+k")));
        win.fake.conflict = true;
        return true;
    };
    settingstest::push_button(win.page(), QStringLiteral("שנה קיצור…"))->click();
    EXPECT_EQ(parent_seen, &w);
    // The key was given as "ctrl+alt+k" and is shown as "Ctrl+Alt+K". The warning after it comes
    // from the conflict flag, which was set after the key, so the line must be read again once the
    // chooser has returned.
    EXPECT_EQ(line->text(), QStringLiteral("עכשיו: ") + kit::ltr(QStringLiteral("Ctrl+Alt+K")) +
                                QStringLiteral(" · ⚠️ macOS מחליף איתו שפה"));

    QLabel *dj = settingstest::card_of(win.page(), QStringLiteral("⇥ פתיחה גם ב-Tab מתוך תוכנת התקלוט"))
                     ->findChild<QLabel *>(QStringLiteral("status"));
    EXPECT_EQ(dj->text(), QStringLiteral("עכשיו: ") + kit::ltr(QStringLiteral("Tab")));
    w.choose_dj_key = [&](const tools::hotkey_dialog::Hooks &keys, const core::settings::Settings &, QWidget *) {
        keys.set_dj_key(QStringLiteral("f5"));
        // Returns false although a key was set, and the line still has to change to F5. So the
        // refresh must not depend on the chooser's answer.
        return false;
    };
    settingstest::push_button(win.page(), QStringLiteral("שנה מקש…"))->click();
    EXPECT_EQ(dj->text(), QStringLiteral("עכשיו: ") + kit::ltr(QStringLiteral("F5")));

    // This builds a new dialog and destroys the first, so w, line and dj must not be used below.
    // The next chooser is therefore set through win.w.
    win.open_page(QStringLiteral("דקים וטעינה"));
    QLabel *tag =
        settingstest::card_of(win.page(), kit::ltr(QStringLiteral("Shift+↑")) + QStringLiteral(" ב-Rekordbox"))
            ->findChild<QLabel *>(QStringLiteral("status"));
    EXPECT_EQ(tag->text(), QChar(0x200F) + QStringLiteral("עכשיו: ") + kit::ltr(QStringLiteral("Alt+L")));
    // This chooser gets the store and writes rb_tag_key itself, unlike the two above, which go
    // through the hooks. The label has to follow the stored value after the window returns.
    win.w->choose_tag_key = [](core::settings::Settings &s, QWidget *) {
        s.set(QStringLiteral("rb_tag_key"), QStringLiteral("ctrl+t"));
        return true;
    };
    settingstest::push_button(win.page(), QStringLiteral("שנה קיצור"))->click();
    EXPECT_EQ(tag->text(), QChar(0x200F) + QStringLiteral("עכשיו: ") + kit::ltr(QStringLiteral("Ctrl+T")));
}

// ---- cards and pages without their hook -------------------------------------------------------

TEST(SettingsCards, CardsWithoutTheirHookAreNotBuilt) {
    test::TempHome home;
    core::settings::Settings store(home.data_home() + QStringLiteral("/settings.json"));
    // The hooks that are not filled in stay empty. Even with the FULL edition the Telegram and the
    // YouTube and Spotify pages are then absent, so the edition alone is not enough for a page to
    // exist.
    Hooks bare; // nothing but the library's own Traktor lookups
    bare.traktor_folders = [] { return QList<library::TraktorFolder>{{"Traktor 4.0.1", 10}, {"Traktor 3.11.1", 5}}; };
    SettingsDialog w(store, bare, 0, FULL);
    QStringList names(w.page_names.begin(), w.page_names.end());
    EXPECT_EQ(names, (QStringList{"דקים וטעינה", "השיר עכשיו", "עברית", "ספרייה וכפולים", "כללי ועזרה"}));
    // Brings the page to the front before reading its titles, so its refresher has run. It also
    // leaves that page current, which the click at the end of the test relies on.
    const auto titles = [&](const QString &page) {
        w.nav->setCurrentRow(settingstest::page_index(w, page));
        return settingstest::card_titles(*static_cast<Page *>(w.stack->currentWidget()));
    };
    EXPECT_EQ(titles(QStringLiteral("דקים וטעינה")), QStringList{QStringLiteral("הפוך כיוון חיצים")});
    EXPECT_EQ(titles(QStringLiteral("השיר עכשיו")), (QStringList{QStringLiteral("איזה שיר נחשב 'עכשיו'"),
                                                                 QStringLiteral("איך מפעילים Broadcast ב־Traktor")}));
    EXPECT_EQ(titles(QStringLiteral("עברית")), QStringList{QStringLiteral("אחרי הורדה מטלגרם")});
    // The page stays in the list though it has no cards to show. Two Traktor folders are answered,
    // yet that lookup by itself does not bring up the card for choosing between them.
    EXPECT_TRUE(titles(QStringLiteral("ספרייה וכפולים")).isEmpty());
    EXPECT_EQ(titles(QStringLiteral("כללי ועזרה")),
              (QStringList{QStringLiteral("🚀 להיפתח עם תוכנת התקלוט"), QStringLiteral("אנימציית פתיחה")}));
    // A switch whose hook is absent only writes its setting.
    QTest::mouseClick(settingstest::card_of(*static_cast<Page *>(w.stack->currentWidget()),
                                            QStringLiteral("🚀 להיפתח עם תוכנת התקלוט"))
                          ->findChild<Toggle *>(),
                      Qt::LeftButton);
    // Nothing was stored for auto_start beforehand, so ending at false after one click also shows
    // that this switch starts as on.
    EXPECT_EQ(on_disk(store, QStringLiteral("auto_start")), core::jsonvalue::Value(false));
}

TEST(SettingsCards, HookDependentCardsFollowTheirAnswers) {
    Window win;
    win.fake.spots = false;
    win.fake.auto_ok = false;
    win.open(0);
    // With auto_ok false the automatic positions card no longer leads the page. The card of taught
    // places is treated differently: it can still be found but is hidden, so it can appear later
    // without rebuilding the page.
    EXPECT_EQ(settingstest::card_titles(win.page()).first(), QStringLiteral("הפוך כיוון חיצים"));
    EXPECT_TRUE(settingstest::card_of(win.page(), QStringLiteral("מקומות שלימדת בגרירה"))->isHidden());

    // The store copy: its update sentence, and the start-up list in place of the switch.
    Window store;
    store.fake.no_sources = true;
    store.open_page(QStringLiteral("כללי ועזרה"), STORE);
    QFrame *start = settingstest::card_of(store.page(), QStringLiteral("🚀 להיפתח עם תוכנת התקלוט"));
    EXPECT_EQ(start->findChild<Toggle *>(), nullptr);
    // Opening the page has already recorded calls, and the check below reads the first one, so the
    // record has to be empty before the click.
    store.fake.calls.clear();
    settingstest::push_button(store.page(), QStringLiteral("פתח הגדרות Windows"))->click();
    EXPECT_EQ(store.fake.calls.first(), QStringLiteral("open_store_startup"));
    EXPECT_TRUE(settingstest::card_texts(store.page(), QStringLiteral("⬆ עדכון גרסה"))
                    .contains(QChar(0x200F) + QStringLiteral("העדכונים מגיעים אוטומטית מ-Microsoft Store.")));
}

// ---- Now playing, Hebrew undo, review folder, Telegram rows -----------------------------------

TEST(SettingsLines, RefreshersTellWhatTheHooksAnswer) {
    Window win;
    // The state has three forms: connected without a title, connected with a title, and no value
    // at all for not connected. Each one gives its own sentence.
    win.fake.now = NowPlayingState{true, QString()};
    win.open_page(QStringLiteral("השיר עכשיו"));
    QLabel *status = win.page().findChild<QLabel *>(QStringLiteral("status"));
    EXPECT_EQ(status->text(), QChar(0x200F) + QStringLiteral("✔ Traktor מחובר ב־Broadcast · מחכה להחלפת שיר"));
    win.fake.now = NowPlayingState{true, QStringLiteral("Hallelujah")};
    // Leaving the page and coming back runs its refresher again. Row 1 is the now playing page in
    // this edition, and since the dialog is the same one, status still points to a live label.
    win.w->nav->setCurrentRow(0);
    win.w->nav->setCurrentRow(1);
    EXPECT_EQ(status->text(), QChar(0x200F) + QStringLiteral("✔ Traktor מחובר ב־Broadcast · מתנגן: Hallelujah"));
    win.fake.now.reset();
    win.w->nav->setCurrentRow(0);
    win.w->nav->setCurrentRow(1);
    EXPECT_EQ(status->text(), QChar(0x200F) + QStringLiteral("○ Broadcast לא מחובר עכשיו (ההוראות למטה)"));

    win.fake.undo = QStringLiteral("↶ בטל: החזרת עברית רגילה לכל הספרייה");
    win.open_page(QStringLiteral("עברית"));
    QFrame *undo = settingstest::card_of(win.page(), QStringLiteral("ביטול השינוי האחרון"));
    EXPECT_FALSE(undo->isHidden());
    EXPECT_EQ(undo->findChild<QPushButton *>()->text(), *win.fake.undo);
    // The undo text is taken away before the click, so the refresh after the action finds nothing
    // left to undo and the card must hide. Left in place, the card would stay with the same
    // button.
    win.fake.undo.reset();
    settingstest::push_button(win.page(), QStringLiteral("↶ בטל: החזרת עברית רגילה לכל הספרייה"))->click();
    EXPECT_TRUE(undo->isHidden());

    struct Review {
        int files;
        qint64 bytes;
        QString line;
    };
    // Sizes are in units of 1000: 1234567890 bytes are 1.23 GB, where units of 1024 would give
    // 1.15. A size of 999999 bytes rounds down to 0.00 and still shows its line, because the card
    // depends on the number of files.
    for (const Review &r :
         {Review{3, 1234567890,
                 QStringLiteral("3 קבצים · ") + kit::ltr(QStringLiteral("1.23 GB")) + QStringLiteral(" מחכים לבדיקה")},
          Review{1, 999999,
                 QStringLiteral("1 קבצים · ") + kit::ltr(QStringLiteral("0.00 GB")) + QStringLiteral(" מחכים לבדיקה")},
          Review{0, 0, QString()}}) {
        win.fake.review_files = r.files;
        win.fake.review_bytes = r.bytes;
        win.open_page(QStringLiteral("ספרייה וכפולים"));
        QFrame *review = settingstest::card_of(win.page(), QStringLiteral("תיקיית הבדיקה"));
        EXPECT_EQ(review->isHidden(), r.files == 0);
        // With no files the card is hidden and its text does not matter, so the sentence is
        // checked for the first two rows alone.
        EXPECT_TRUE(settingstest::card_texts(win.page(), QStringLiteral("תיקיית הבדיקה")).contains(r.line) ||
                    r.files == 0);
    }
}

TEST(SettingsTelegram, RowsAreRebuiltAndADepthChoiceReachesTheSource) {
    Window win;
    // The first title holds markup characters to test escaping. The second group has no coverage
    // entry, so its row must fall back to 0 songs and the text for a group not scanned yet.
    win.fake.chats = {{11, QStringLiteral("House <b>")}, {22, QStringLiteral("טכנו")}};
    // Noon is used so that the local date stays the 3rd of March, well away from either midnight.
    win.fake.coverage = {{11, {12345, QDateTime(QDate(2024, 3, 3), QTime(12, 0)).toSecsSinceEpoch()}}};
    win.fake.chat_depth = {{11, 0}, {22, 100}};
    win.fake.syncing = true;
    win.open_page(QStringLiteral("טלגרם"));
    QLabel *status =
        win.page().widget()->findChildren<QLabel *>(QStringLiteral("status"), Qt::FindDirectChildrenOnly).first();
    EXPECT_EQ(status->text(), QStringLiteral("✔ מחובר · 2 קבוצות · ⏳ סורק עכשיו…"));
    for (int round = 0; round < 2; ++round) { // shown twice: the same rows, not twice as many
        win.w->nav->setCurrentRow(0);
        win.w->nav->setCurrentRow(settingstest::page_index(*win.w, QStringLiteral("טלגרם")));
        // A widget passed to deleteLater stays a child of the page until its event is delivered.
        // Sending those events by hand keeps old rows out of the count, which could otherwise be 4
        // instead of 2.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(win.page().findChildren<QComboBox *>().size(), 2);
    }
    const QList<QComboBox *> combos = win.page().findChildren<QComboBox *>();
    EXPECT_EQ(combos[0]->currentText(), QChar(0x200F) + QStringLiteral("הכל — מההודעה הראשונה בקבוצה"));
    EXPECT_EQ(combos[1]->currentText(), QChar(0x200F) + QStringLiteral("שנה אחורה")); // 100 days matches no row
    QStringList rows;
    for (QLabel *l : win.page().findChildren<QLabel *>())
        if (l->textFormat() == Qt::RichText && l->objectName() != QLatin1String("cardText"))
            rows << l->text();
    ASSERT_EQ(rows.size(), 2);
    // The title is shown as text: a group's own "<b>" is not markup.
    const QString rlm_fsi = QString(QChar(0x200F)) + QChar(0x2068);
    EXPECT_EQ(rows[0], rlm_fsi + QStringLiteral("House &lt;b&gt;") + QChar(0x2069) +
                           QStringLiteral("   <span style='color:#7A6F5E'>· 12,345 שירים מ-03.03.2024</span>"));
    EXPECT_EQ(rows[1], rlm_fsi + QStringLiteral("טכנו") + QChar(0x2069) +
                           QStringLiteral("   <span style='color:#7A6F5E'>· 0 שירים מ-עוד לא נסרקה</span>"));
    win.fake.calls.clear();
    combos[1]->setCurrentIndex(3);
    // The call carries the group's id and a number of days: 1825 is 5 × 365. Exactly one call also
    // means that setting the boxes while the rows were being built is not taken for a choice by
    // the user.
    EXPECT_EQ(win.fake.calls, QStringList{QStringLiteral("set_depth:22:1825")});

    win.fake.chats.clear();
    win.w->nav->setCurrentRow(0);
    win.w->nav->setCurrentRow(settingstest::page_index(*win.w, QStringLiteral("טלגרם")));
    EXPECT_EQ(status->text(), QStringLiteral("עוד לא חיברת קבוצות."));
    EXPECT_TRUE(settingstest::card_of(win.page(), QStringLiteral("סנכרן עכשיו"))->isHidden());
}

// ---- the library page's reloads run off the GUI thread ----------------------------------------

TEST(SettingsLibrary, SourceSwitchesWriteTheListAndWaitForTheReload) {
    Window win;
    // The list names the programs that are switched off, so a switch is on when its name is
    // missing from it. Traktor is missing here and starts on.
    win.store.set(
        QStringLiteral("sources_off"),
        core::jsonvalue::Array{QStringLiteral("virtualdj"), QStringLiteral("serato"), QStringLiteral("pioneer")});
    // Holds back the end of each reload until finish_reloads, so the waiting state can be looked
    // at without a race.
    win.fake.hold_reloads = true;
    win.open_page(QStringLiteral("ספרייה וכפולים"));
    QFrame *sources = settingstest::card_of(
        win.page(), QStringLiteral("🎚 מאילו תוכנות לקחת ספרייה והיסטוריה"));
    const QList<Toggle *> switches = sources->findChildren<Toggle *>();
    ASSERT_EQ(switches.size(), 4);
    EXPECT_TRUE(switches[0]->isChecked());  // traktor
    EXPECT_FALSE(switches[2]->isChecked()); // serato
    QTest::mouseClick(switches[0], Qt::LeftButton);
    // The new name goes to the end and the others keep their order. The file is already written
    // while the reload is still held, so the reload can work from the new list.
    EXPECT_EQ(on_disk(win.store, QStringLiteral("sources_off")),
              core::jsonvalue::Value(core::jsonvalue::Array{QStringLiteral("virtualdj"), QStringLiteral("serato"),
                                                            QStringLiteral("pioneer"), QStringLiteral("traktor")}));
    EXPECT_EQ(win.fake.count(QStringLiteral("sources_reload")), 1);
    // Waiting: the switches rest and the card says so; the window still answers.
    for (Toggle *t : switches)
        EXPECT_FALSE(t->isEnabled());
    EXPECT_TRUE(settingstest::card_texts(
                    win.page(), QStringLiteral("🎚 מאילו תוכנות לקחת ספרייה והיסטוריה"))
                    .contains(QChar(0x200F) + QStringLiteral("⏳ קורא את הספרייה מחדש…")));
    win.fake.finish_reloads();
    for (Toggle *t : switches)
        EXPECT_TRUE(t->isEnabled());
    QTest::mouseClick(switches[2], Qt::LeftButton);
    win.fake.finish_reloads();
    // Turning serato on removes its name from the middle of the list. The order of the others
    // stays, and traktor from the first click is still there.
    EXPECT_EQ(on_disk(win.store, QStringLiteral("sources_off")),
              core::jsonvalue::Value(core::jsonvalue::Array{QStringLiteral("virtualdj"), QStringLiteral("pioneer"),
                                                            QStringLiteral("traktor")}));
}

TEST(SettingsLibrary, RekordboxExportIsCheckedStoredAndReloaded) {
    Window win;
    win.fake.hold_reloads = true;
    win.open_page(QStringLiteral("ספרייה וכפולים"));
    const QString title = QStringLiteral("🎛 ספריית Rekordbox");
    EXPECT_TRUE(settingstest::card_texts(win.page(), title)
                    .contains(QChar(0x200F) + QStringLiteral("עוד לא נמצא קובץ ייצוא של Rekordbox.")));
    const QString dir = win.home.path();
    const QString good = dir + QStringLiteral("/rekordbox.xml"), bad = dir + QStringLiteral("/other.xml");
    // Both files are XML and differ in their root element, so neither the name ending nor the
    // first line is enough to tell an export. Each QFile closes at the end of its turn, which puts
    // the bytes on disk before they are checked.
    for (const auto &[path, bytes] :
         {std::pair{good, QByteArray("<?xml version=\"1.0\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">")},
          std::pair{bad, QByteArray("<?xml version=\"1.0\"?>\n<NML VERSION=\"19\">")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString offered;
    win.w->pick_file = [&](QWidget *, const QString &, const QString &, const QString &) { return offered; };
    // Cancelled, then not an export: nothing stored, nothing reloaded.
    for (const QString &path : {QString(), bad}) {
        offered = path;
        settingstest::push_button(win.page(), QStringLiteral("בחר קובץ…"))->click();
    }
    EXPECT_TRUE(settingstest::card_texts(win.page(), title)
                    .contains(QChar(0x200F) + QStringLiteral("הקובץ הזה לא נראה כמו ייצוא של Rekordbox.")));
    EXPECT_EQ(on_disk(win.store, QStringLiteral("rb_xml")), core::jsonvalue::Value());
    EXPECT_EQ(win.fake.count(QStringLiteral("rb_reload")), 0);
    offered = good;
    settingstest::push_button(win.page(), QStringLiteral("בחר קובץ…"))->click();
    EXPECT_EQ(on_disk(win.store, QStringLiteral("rb_xml")), core::jsonvalue::Value(good));
    EXPECT_EQ(win.fake.count(QStringLiteral("rb_reload")), 1);
    EXPECT_FALSE(settingstest::push_button(win.page(), QStringLiteral("מצא לבד"))->isEnabled());
    // The status must be changed before the reload is let go, because the card asks for it when
    // the reload ends. With 0 sets the line has no part about history; the later 4 adds one.
    win.fake.rb = RbStatus{good, 950, 0};
    win.fake.finish_reloads();
    const QString file = QChar(0x2066) + QStringLiteral("rekordbox.xml") + QChar(0x2069);
    EXPECT_TRUE(
        settingstest::card_texts(win.page(), title).contains(QChar(0x200F) + QStringLiteral("✔ 950 שירים מ-") + file));
    settingstest::push_button(win.page(), QStringLiteral("מצא לבד"))->click();
    win.fake.rb = RbStatus{good, 950, 4};
    win.fake.finish_reloads();
    // Searching by itself replaces the chosen path with an empty text. The same file is then
    // reported with a note that it was found automatically, so that note depends on the setting
    // and not on the file.
    EXPECT_EQ(on_disk(win.store, QStringLiteral("rb_xml")), core::jsonvalue::Value(QString()));
    EXPECT_TRUE(settingstest::card_texts(win.page(), title)
                    .contains(QChar(0x200F) + QStringLiteral("✔ 950 שירים מ-") + file +
                              QStringLiteral(" · 4 סטים מההיסטוריה (נמצא לבד)")));
}

// A reload that ends after the window closed touches nothing of it.
TEST(SettingsLibrary, ReloadEndingAfterTheWindowClosedIsDropped) {
    Window win;
    win.fake.hold_reloads = true;
    win.open_page(QStringLiteral("ספרייה וכפולים"));
    QTest::mouseClick(
        settingstest::card_of(win.page(),
                              QStringLiteral("🎚 מאילו תוכנות לקחת ספרייה והיסטוריה"))
            ->findChild<Toggle *>(),
        Qt::LeftButton);
    // Two different reloads are now waiting, the one for the sources and the one for Rekordbox, so
    // both kinds of late ending are tested at once.
    settingstest::push_button(win.page(), QStringLiteral("מצא לבד"))->click();
    // The count is taken just before the window goes. A reload ending afterwards would ask for the
    // status again to refresh its card, and the equal count shows that it did not.
    const int asked = win.fake.count(QStringLiteral("rb_status"));
    win.w.reset();
    win.fake.finish_reloads(); // under the sanitizers: no use of the gone window
    EXPECT_EQ(win.fake.count(QStringLiteral("rb_status")), asked);
}

TEST(SettingsLibrary, TraktorLibraryChoice) {
    Window win;
    // The second folder has no song count, so its label ends after the name, while 1200 is shown
    // as 1,200.
    win.fake.folders = {{QStringLiteral("Traktor 4.0.1"), 1200}, {QStringLiteral("Traktor 3.11.1"), std::nullopt}};
    win.fake.mismatch = library::ChoiceMismatch{QStringLiteral("Traktor 4.0.1"), QStringLiteral("Traktor 3.11.1")};
    // A stored folder that is not among those found marks the automatic choice, instead of leaving
    // the card with no choice marked.
    win.store.set(QStringLiteral("traktor_folder"), QStringLiteral("Traktor 9")); // not on this computer
    win.open_page(QStringLiteral("ספרייה וכפולים"));
    const QString title = QStringLiteral("🎧 איזו ספרייה של Traktor");
    QFrame *box = settingstest::card_of(win.page(), title);
    ASSERT_NE(box, nullptr);
    QStringList labels;
    for (QRadioButton *r : box->findChildren<QRadioButton *>())
        labels << r->text();
    EXPECT_EQ(labels,
              (QStringList{QChar(0x200F) + QStringLiteral("אוטומטי (מומלץ), לפי הגרסה שפתוחה"),
                           QChar(0x200F) + QStringLiteral("תמיד ") + QChar(0x2066) + QStringLiteral("Traktor 4.0.1") +
                               QChar(0x2069) + QStringLiteral(" · 1,200 שירים"),
                           QChar(0x200F) + QStringLiteral("תמיד ") + QChar(0x2066) + QStringLiteral("Traktor 3.11.1") +
                               QChar(0x2069)}));
    EXPECT_TRUE(box->findChildren<QRadioButton *>()[0]->isChecked());
    EXPECT_TRUE(settingstest::card_texts(win.page(), title)
                    .contains(QChar(0x200F) +
                              QStringLiteral("⚠ פתוח עכשיו Traktor 3.11.1, אבל הספרייה היא של Traktor 4.0.1.")));
    win.fake.mismatch.reset();
    win.fake.collection = QStringLiteral("/home/dj/Documents/Native Instruments/Traktor 3.11.1/collection.nml");
    // Button 0 is the automatic choice and the folders follow in the order they were given, so
    // index 2 is Traktor 3.11.1. The name is stored without the word and the marks around it in
    // the label.
    box->findChildren<QRadioButton *>()[2]->click();
    EXPECT_EQ(on_disk(win.store, QStringLiteral("traktor_folder")),
              core::jsonvalue::Value(QStringLiteral("Traktor 3.11.1")));
    EXPECT_EQ(win.fake.count(QStringLiteral("sources_reload")), 1);
    win.fake.finish_reloads();
    // The name shown is the folder that holds collection.nml in the path above. It can appear
    // because the mismatch was cleared first; while one exists, the warning is expected.
    EXPECT_TRUE(settingstest::card_texts(win.page(), title)
                    .contains(QChar(0x200F) + QStringLiteral("בשימוש עכשיו: Traktor 3.11.1")));

    Window one;
    one.fake.folders = {{QStringLiteral("Traktor 4.0.1"), 5}};
    one.open_page(QStringLiteral("ספרייה וכפולים"));
    // With a single folder there is nothing to choose between, so the card is not built at all.
    EXPECT_EQ(settingstest::card_of(one.page(), title), nullptr);
}

// ---- the update check's reply -----------------------------------------------------------------

TEST(SettingsGeneral, UpdateReplyIsShownWhileTheWindowLivesAndDroppedAfter) {
    Window win;
    win.open_page(QStringLiteral("כללי ועזרה"), TESTER);
    QLabel *line = settingstest::card_of(win.page(), QStringLiteral("⬆ עדכון גרסה"))
                       ->findChild<QLabel *>(QStringLiteral("status"));
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("מותקנת אצלך: גרסה ")));
    settingstest::push_button(win.page(), QStringLiteral("בדוק עכשיו"))->click();
    EXPECT_EQ(line->text(), QStringLiteral("⏳ בודק…"));
    ASSERT_TRUE(win.fake.update_write);
    // The fake keeps the function that delivers the reply, so the test decides when the answer
    // comes: once while the window lives and once after it is gone.
    win.fake.update_write(QStringLiteral("✔ יש לך את הגרסה האחרונה (0.9.26)"));
    EXPECT_EQ(line->text(), QStringLiteral("✔ יש לך את הגרסה האחרונה (0.9.26)"));
    // The label itself is handed over as the context of the reply. That ties the answer to the
    // life of the widget it is written to.
    EXPECT_EQ(win.fake.update_context, line);
    settingstest::push_button(win.page(), QStringLiteral("בדוק עכשיו"))->click();
    win.w.reset();
    win.fake.update_write(QStringLiteral("יש גרסה חדשה: 0.9.27")); // the window is gone: nothing happens
}

// ---- the download folder ----------------------------------------------------------------------

TEST(SettingsDownloadFolder, ChoosingTestsTheFolderOffTheGuiThread) {
    Window win;
    const QString auto_dir = win.home.path() + QStringLiteral("/Downloads/Velmora - טלגרם");
    win.fake.auto_dir = auto_dir;
    win.open_page(QStringLiteral("טלגרם"));
    const QString title = QStringLiteral("לאן להוריד את השירים");
    QFrame *box = settingstest::card_of(win.page(), title);
    QLabel *where = box->findChild<QLabel *>(QStringLiteral("status"));
    QPushButton *open = settingstest::push_button(win.page(), QStringLiteral("פתח תיקייה"));
    QPushButton *back = settingstest::push_button(win.page(), QStringLiteral("חזור לאוטומטי"));
    // The path is shown at once, before anything is known about the disk. The buttons are checked
    // after settle, when the look at the folder has answered.
    EXPECT_EQ(where->text(), QChar(0x200F) + QStringLiteral("אוטומטי: ") + kit::path_text(auto_dir));
    settingstest::settle();
    EXPECT_FALSE(open->isEnabled()); // the automatic folder does not exist yet, and is not made
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(auto_dir));

    // A folder the write test refuses: the choice stays as it was.
    const QString music = win.home.path() + QStringLiteral("/Music/<new> & old");
    QDir().mkpath(music);
    win.fake.folder_problem = QStringLiteral("readonly");
    win.w->pick_folder = [&](QWidget *, const QString &, const QString &) {
        // The returned path is untidy on purpose. Cleaned, "…/<new> & old//sub/.." becomes
        // "…/<new> & old", the form expected in the store below. The folder sub does not exist, so
        // the cleaning has to work on the text alone.
        return music + QStringLiteral("//sub/..");
    };
    settingstest::push_button(win.page(), QStringLiteral("בחר תיקייה…"))->click();
    settingstest::settle();
    EXPECT_EQ(on_disk(win.store, QStringLiteral("tg_download_dir")), core::jsonvalue::Value());
    EXPECT_TRUE(settingstest::card_texts(win.page(), title)
                    .contains(QChar(0x200F) +
                              QStringLiteral("אי אפשר לשמור קבצים בתיקייה הזאת. הבחירה לא השתנתה, בחר תיקייה אחרת.")));

    // Accepted: stored normalised, logged without the path, shown literally.
    test::LogCapture log("velmora.settings_dialog");
    win.fake.folder_problem = QString();
    // Whether the library scan covers the folder is a separate question from whether it can be
    // written. The choice is accepted and stored, and this adds only a warning.
    win.fake.scanned = false;
    settingstest::push_button(win.page(), QStringLiteral("בחר תיקייה…"))->click();
    settingstest::settle();
    EXPECT_EQ(on_disk(win.store, QStringLiteral("tg_download_dir")), core::jsonvalue::Value(music));
    EXPECT_TRUE(log.has_line(QStringLiteral("telegram download folder chosen")));
    EXPECT_FALSE(log.contains(music));
    EXPECT_EQ(where->text(), QChar(0x200F) + QStringLiteral("התיקייה שבחרת: ") + kit::path_text(music));
    // Plain text keeps "<new>" and "&" in the folder's name as characters. In a rich text label
    // "<new>" would be read as a tag and vanish from the path.
    EXPECT_EQ(where->textFormat(), Qt::PlainText);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(back->isEnabled());
    // The disk scan does not reach it.
    EXPECT_TRUE(
        settingstest::card_texts(win.page(), title)
            .contains(QChar(0x200F) +
                      QStringLiteral("⚠ התוכנה לא סורקת את התיקייה הזאת, אז השירים אולי לא יופיעו בחיפוש בהמשך.")));

    // The chosen folder goes away: unavailable, open disabled.
    QDir(music).removeRecursively();
    win.w->nav->setCurrentRow(0);
    // Nothing watches the folder here: its absence is noticed when the page is shown again and the
    // new look at the disk has ended.
    win.w->nav->setCurrentRow(settingstest::page_index(*win.w, QStringLiteral("טלגרם")));
    settingstest::settle();
    EXPECT_TRUE(settingstest::card_texts(win.page(), title)
                    .contains(QChar(0x200F) +
                              QStringLiteral("התיקייה לא זמינה עכשיו. עד שתחזור, השירים יורדים למיקום האוטומטי.")));
    EXPECT_FALSE(open->isEnabled());

    // Opening the folder fails; then back to automatic clears the error.
    win.w->open_folder = [](const QString &) { return false; };
    // The automatic folder is made so that the open button becomes enabled after the return to
    // automatic. A click on a disabled button does nothing, and the failing open_folder would not
    // be reached.
    QDir().mkpath(auto_dir);
    back->click();
    settingstest::settle();
    EXPECT_EQ(on_disk(win.store, QStringLiteral("tg_download_dir")), core::jsonvalue::Value(QString()));
    EXPECT_FALSE(back->isEnabled());
    open->click();
    EXPECT_TRUE(settingstest::card_texts(win.page(), title)
                    .contains(QChar(0x200F) + QStringLiteral("אי אפשר לפתוח את התיקייה עכשיו.")));
}

// The looks at the disk: a late answer counts as the fixed one, a running look is joined, a
// failing look counts as late, and an answer for a gone window is dropped.
TEST(SettingsProbe, LateJoinedFailedAndOrphanedLooks) {
    using namespace std::chrono_literals;
    QObject context;
    std::latch release(1);
    // Counted on the thread that runs the look and read by the test, hence atomic. The answers are
    // collected without a lock, since they are expected on the test's own thread while it waits.
    std::atomic<int> started{0};
    const DiskTest slow = [&](const QString &path) {
        ++started;
        release.wait();
        return QVariant(path + QStringLiteral(" ok"));
    };
    std::vector<QVariant> answers;
    probe(&context, QStringLiteral("slow"), slow, QStringLiteral("/a"), QStringLiteral("late"), 100ms,
          [&](const QVariant &v) { answers.push_back(v); });
    // Same name and same path as the first call, so it joins the look already under way, but with
    // its own limit and its own late value. The first gives up after 100 ms and the second waits
    // on for the real result.
    probe(&context, QStringLiteral("slow"), slow, QStringLiteral("/a"), QStringLiteral("late too"), 5000ms,
          [&](const QVariant &v) { answers.push_back(v); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1; }, 3000));
    EXPECT_EQ(answers[0], QVariant(QStringLiteral("late")));
    // Only now can the look end. It was held until the first waiter had received "late", so the
    // order of the two answers does not depend on the speed of the machine.
    release.count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 3000));
    EXPECT_EQ(answers[1], QVariant(QStringLiteral("/a ok")));
    EXPECT_EQ(started.load(), 1); // joined, not started twice (on a busy machine it may start late)
    settingstest::settle();
    EXPECT_EQ(answers.size(), 2u); // the first waiter keeps its late answer

    test::LogCapture log("velmora.in_time");
    const DiskTest failing = [](const QString &) -> QVariant { throw std::runtime_error("disk gone"); };
    QVariant got;
    probe(&context, QStringLiteral("fail"), failing, QStringLiteral("/b"), false, 5000ms,
          [&](const QVariant &v) { got = v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.isValid(); }, 3000));
    // The exception does not leave the look: the waiter gets its late value, false, well before
    // its 5000 ms are over, and the failure goes to the log.
    EXPECT_EQ(got, QVariant(false));
    EXPECT_TRUE(log.contains(QStringLiteral("folder check")));

    bool called = false;
    {
        // The context lives in this inner block and is destroyed at its end, before the answer can
        // be delivered.
        QObject gone;
        std::latch hold(1);
        probe(
            &gone, QStringLiteral("hold"),
            [&](const QString &) {
                hold.wait();
                return QVariant(true);
            },
            QStringLiteral("/c"), false, 5000ms, [&](const QVariant &) { called = true; });
        hold.count_down();
        // The look must be finished before the block ends, because it uses hold by reference. No
        // events are processed between this line and the closing brace; doing so could deliver the
        // answer while the context still lives and make the test fail.
        QThreadPool::globalInstance()->waitForDone();
    }
    settingstest::settle();
    EXPECT_FALSE(called);
}

// ---- secrets ----------------------------------------------------------------------------------

// Secrets in the store never reach a log line or a widget of the window, on any page.
TEST(SettingsSecrets, NeverShownNorLogged) {
    Window win;
    const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString key = QStringLiteral("AIzaSyD-secret-key-42");
    win.store.set(QStringLiteral("tg_api_hash"), hash);
    win.store.set(QStringLiteral("yt_api_key"), key);
    // Made before the window, so lines logged while it is being built are covered as well. No
    // channel is named, unlike in the other tests.
    test::LogCapture log;
    SettingsDialog &w = win.open(0, TESTER);
    // Visiting each row runs the refreshers, which may write text that was not there when the
    // window was built. The search afterwards takes in the labels and buttons of all pages, not
    // just the one in front.
    for (int i = 0; i < w.nav->count(); ++i)
        w.nav->setCurrentRow(i);
    settingstest::settle();
    for (const QString &secret : {hash, key}) {
        EXPECT_FALSE(log.contains(secret));
        for (QLabel *l : w.findChildren<QLabel *>())
            EXPECT_FALSE(l->text().contains(secret));
        for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
            EXPECT_FALSE(b->text().contains(secret));
    }
}

// A Hebrew button label ending in a Latin word reads right to left: it looks exactly like the
// same label inside a right-to-left embedding on a plain button (the look a left-to-right
// paragraph gives only with the embedding).
TEST(SettingsLook, ButtonLabelsReadRightToLeft) {
    QWidget parent;
    parent.setLayoutDirection(Qt::RightToLeft);
    parent.setStyleSheet(STYLE());
    for (const QString &text : {QStringLiteral("🔄 התאם ל־Traktor"), QStringLiteral("פתח הגדרות Windows")}) {
        QPushButton *ours = button(text, [] {});
        // U+202B opens the right-to-left embedding and U+202C closes it. This button is the
        // reference picture for the comparison.
        auto *embedded = new QPushButton(QString(QChar(0x202B)) + QChar(0x200F) + text + QChar(0x202C));
        auto *plain = new QPushButton(QChar(0x200F) + text);
        for (QPushButton *b : {ours, embedded, plain}) {
            // All three share one parent, so they get the same style sheet and direction, and the
            // parent deletes them. The fixed size makes the pictures comparable pixel by pixel.
            b->setParent(&parent);
            b->setFixedSize(260, 36);
        }
        const QImage want = embedded->grab().toImage();
        EXPECT_EQ(ours->grab().toImage(), want) << text.toStdString();
        // The plain button has to look different. If it did not, the equality above would hold for
        // any label and prove nothing.
        EXPECT_NE(plain->grab().toImage(), want) << "the fixture shows the fault: " << text.toStdString();
    }
}

// The pickers open where the choice is now, else in the home folder; never in the working folder
// or at the root. Their "look in" box reads left to right ("/home/dj", not "home/dj/"), their
// side panel shows its places' names whole, and their date column writes each date in Hebrew's
// short form, whole in its column (Qt wrote the system's English month and seconds, cut short).
TEST(SettingsPickers, OpenAtTheCurrentChoiceOrHome) {
    // Right to left as the program is with Qt's Hebrew texts, which turn the whole application.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The direction belongs to the whole application, so it is put back even when an ASSERT leaves
    // the test early. Otherwise later tests in the same process would run mirrored.
    const auto back = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    struct Case {
        const char *name;
        QString page, button, rb_xml; // rb_xml: an export to make and store first
        QString expected;             // relative to the test's folder; empty: the home folder
    };
    const Case cases[] = {
        {"download folder not made yet", QStringLiteral("טלגרם"), QStringLiteral("בחר תיקייה…"), {}, {}},
        {"no Rekordbox export yet", QStringLiteral("ספרייה וכפולים"), QStringLiteral("בחר קובץ…"), {}, {}},
        {"the stored Rekordbox export", QStringLiteral("ספרייה וכפולים"), QStringLiteral("בחר קובץ…"),
         QStringLiteral("Exports/rekordbox.xml"), QStringLiteral("Exports")},
    };
    for (const Case &c : cases) {
        Window win;
        win.fake.auto_dir = win.home.path() + QStringLiteral("/Downloads/Velmora - טלגרם");
        if (!c.rb_xml.isEmpty()) {
            const QString file = win.home.path() + u'/' + c.rb_xml;
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            // Opening for writing is enough to create the file. It stays empty, since only its
            // place matters for where the picker opens.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            win.store.set(QStringLiteral("rb_xml"), file);
        }
        // A folder last changed at a two-digit day, month and hour, where the picker opens: the
        // widest date the column writes, whatever the clock says when the test runs.
        const QString opens_in =
            c.expected.isEmpty() ? QDir::homePath() : QDir(win.home.path()).absoluteFilePath(c.expected);
        const QString late = opens_in + QStringLiteral("/late night set");
        ASSERT_TRUE(QDir().mkpath(late));
        const QDateTime night(QDate(2026, 12, 28), QTime(23, 58));
        // The first entry is the access time and the second the modification time, which the date
        // column shows. It is set after the folder has been made and nothing is put into it later,
        // as a new entry would move the time to now.
        const struct timespec when[2] = {{night.toSecsSinceEpoch(), 0}, {night.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(late).constData(), when, 0), 0);
        win.open_page(c.page);
        settingstest::settle();
        QString opened_at;
        bool look_in_ltr = false;
        QStringList cut, dates;
        // Set up before the button is pressed, because a modal dialog runs its own event loop and
        // the lines after the click wait until it closes. The checks inside only fill local
        // variables, which are judged after the dialog has gone.
        test::when_modal<QFileDialog>([&](QFileDialog *d) {
            QTest::qWait(50); // shown and laid out
            opened_at = d->directory().absolutePath();
            // lookInCombo, sidebar and treeView are the object names Qt gives the parts of its own
            // file dialog. A platform's native dialog has no such children, and the missing combo
            // or detail view would then fail the test.
            auto *look_in = d->findChild<QComboBox *>(QStringLiteral("lookInCombo"));
            look_in_ltr = look_in && look_in->layoutDirection() == Qt::LeftToRight;
            if (auto *side = d->findChild<QListView *>(QStringLiteral("sidebar"))) {
                for (int r = 0; r < side->model()->rowCount(); ++r) {
                    const QModelIndex i = side->model()->index(r, 0);
                    // A place's name is whole when the width its row asks for fits in the visible
                    // part of the panel. For example, a hint of 140 in a viewport of 120 is
                    // reported by its name.
                    if (side->sizeHintForIndex(i).width() > side->viewport()->width())
                        cut << i.data().toString();
                }
            }
            if (auto *details = d->findChild<QTreeView *>(QStringLiteral("treeView"))) {
                const QAbstractItemModel *m = details->model();
                // The model fills the folder's rows as it reads it.
                (void)QTest::qWaitFor([&] { return m->rowCount(details->rootIndex()) > 0; }, 5000);
                const QLocale hebrew(QLocale::Hebrew, QLocale::Israel);
                for (int r = 0; r < m->rowCount(details->rootIndex()); ++r) {
                    // Column 3 of Qt's file system model is the date of the last change and column
                    // 0 the name. The name is used to read the same entry's time from the disk, so
                    // the wanted text does not come from the model under test.
                    const QModelIndex i = m->index(r, 3, details->rootIndex());
                    const QString shown = i.data().toString();
                    const QString name = m->index(r, 0, details->rootIndex()).data().toString();
                    const QString want =
                        hebrew.toString(QFileInfo(d->directory().filePath(name)).lastModified(), QLocale::ShortFormat);
                    const int room = details->header()->sectionSize(3);
                    // Two things are checked together: the text is the Hebrew short form, and it
                    // fits with 12 pixels to spare for the cell's margins. A date 110 pixels wide
                    // therefore needs a column of at least 122.
                    if (shown != want || details->fontMetrics().horizontalAdvance(shown) + 12 > room)
                        dates << name + QStringLiteral(": «") + shown + QStringLiteral("» in ") +
                                     QString::number(room) + QStringLiteral(" px, not «") + want + QStringLiteral("»");
                }
                // Without rows the loop above checks nothing and would pass in silence, so an
                // empty list is reported as a failure. The late night set folder made earlier
                // should supply at least one.
                if (m->rowCount(details->rootIndex()) == 0)
                    dates << QStringLiteral("no rows to read");
            } else {
                dates << QStringLiteral("no detail view");
            }
            // The dialog is closed from the event loop after this function has returned, so it is
            // not dismissed while its views and model are still in use here.
            QTimer::singleShot(0, d, &QDialog::reject);
        });
        settingstest::push_button(win.page(), c.button)->click();
        // opened_at is the sign that the function inside the dialog has run. If no picker
        // appeared, this ends the test with the row's name instead of comparing an empty path.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened_at.isEmpty(); }, 10000)) << c.name;
        settingstest::settle();
        EXPECT_EQ(opened_at, QDir(opens_in).absolutePath()) << c.name;
        EXPECT_TRUE(look_in_ltr) << c.name;
        EXPECT_TRUE(cut.isEmpty()) << c.name << ": " << cut.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(dates.isEmpty()) << c.name << ":\n" << dates.join(u'\n').toStdString();
    }
}
