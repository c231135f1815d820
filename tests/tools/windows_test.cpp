// The shortcut windows driven with key events (English and Hebrew layouts), the help page by
// edition, the first-run window over the fake operating-system layer, and the shared card look.
#include "tools_support.h"

#include "core/osflags.h"
#include "core/settings.h"
#include "fakelayer.h"
#include "platform/sysutil.h"
#include "test_env.h"
#include "text/hotkeys.h"
#include "tools/help_dialog.h"
#include "tools/hotkey_dialog.h"
#include "tools/mac_welcome.h"
#include "kit/bidi.h"
#include "kit/settings_look.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include "qt_print.h"

using namespace velmora;
using namespace velmora::tools::hotkey_dialog;

namespace {

// A recorder's hooks that write down what the window asked for.
struct Recorder {
    // The lists keep call order, so a test can compare a whole sequence: pauses of {true, false}
    // means one pause and one lift, and a further call would show as a further entry.
    QStringList saved;
    QList<bool> pauses;
    // What set_hotkey returns. A test sets it to false to play a combination that another program
    // already holds.
    bool answer = true;
    // The hooks capture this, so a Recorder has to outlive each window holding them. The tests
    // declare it before the window, which is then destroyed first.
    Hooks hooks() {
        Hooks h;
        h.hotkey_label = [] { return QStringLiteral("Ctrl+Space"); };
        h.set_hotkey = [this](const QString &s) {
            saved << s;
            return answer;
        };
        h.hotkey_pause = [this](bool on) { pauses << on; };
        return h;
    }
};

// A key press as the system delivers it: the layout's key and text, the physical key's code.
void press(QWidget *w, int key, Qt::KeyboardModifiers mods, quint32 scan = 0, const QString &text = {}) {
    // The scan code goes in as the native scan code, with the native virtual key and native
    // modifiers left at 0. sendEvent delivers straight to the widget and returns after it is
    // handled, so a check can follow at once, with no focus or waiting.
    QKeyEvent e(QEvent::KeyPress, key, mods, scan, 0, 0, text);
    QApplication::sendEvent(w, &e);
}

// The L code goes with both an English and a Hebrew key value below, so those two rows differ in
// layout alone.
constexpr quint32 SCAN_L = 46, SCAN_C = 54;

} // namespace

TEST(ShortcutWindow, RecordsUsableKeysOnlyAndTellsWhatTheyAre) {
    Recorder r;
    HotkeyDialog w(r.hooks());
    // Expected for Tab and Shift+Tab, which are shown but cannot be saved. Ctrl+Tab is accepted
    // with no message, so the refusal depends on the modifier and not on the key alone.
    const QString tab_text = QStringLiteral(
        "⚠️ Tab לבד היה תופס את Tab בכל התוכנות. את Tab אפשר לבחור בקיצור השני, שעובד "
        "רק בתוך תוכנת התקלוט.");
    // When shown is empty the loop goes on to the next row before it reads save and msg, so those
    // two values carry no meaning there.
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 scan;
        QString text;
        QString shown; // empty: the press changes nothing
        bool save;
        QString msg;
    };
    // The rows cover three outcomes: a press that is ignored, one that is shown with saving off,
    // and one that can be saved, with or without a warning about its common use. One window takes
    // them all in turn.
    const Case cases[] = {
        {"shift alone", Qt::Key_Shift, Qt::ShiftModifier, 50, {}, {}, false, {}},
        {"return", Qt::Key_Return, Qt::NoModifier, 36, {}, {}, false, {}},
        {"a bare letter", Qt::Key_F, Qt::NoModifier, 41, QStringLiteral("f"), {}, false, {}},
        {"tab alone", Qt::Key_Tab, Qt::NoModifier, 23, {}, QStringLiteral("Tab"), false, tab_text},
        {"shift+tab", Qt::Key_Backtab, Qt::ShiftModifier, 23, {}, QStringLiteral("Shift+Tab"), false, tab_text},
        {"ctrl+tab", Qt::Key_Tab, Qt::ControlModifier, 23, {}, QStringLiteral("Ctrl+Tab"), true, {}},
        {"ctrl+l, English",
         Qt::Key_L,
         Qt::ControlModifier,
         SCAN_L,
         QStringLiteral("l"),
         QStringLiteral("Ctrl+L"),
         true,
         {}},
        // A Hebrew layout gives the key of L the letter ך: recorded by the physical key.
        {"ctrl+l, Hebrew",
         0x05DA,
         Qt::ControlModifier,
         SCAN_L,
         QStringLiteral("ך"),
         QStringLiteral("Ctrl+L"),
         true,
         {}},
        {"ctrl+c, Hebrew", 0x05D1, Qt::ControlModifier, SCAN_C, QStringLiteral("ב"), QStringLiteral("Ctrl+C"), true,
         QStringLiteral("⚠️ הקיצור הזה משמש בדרך כלל ל") +
             text::hotkeys::common_use(QStringLiteral("ctrl+c")).value_or(QStringLiteral("?")) + QLatin1Char('.')},
        {"f5 alone",
         Qt::Key_F5,
         Qt::NoModifier,
         71,
         {},
         QStringLiteral("F5"),
         true,
         text::hotkeys::common_use(QStringLiteral("f5"))
             ? QStringLiteral("⚠️ הקיצור הזה משמש בדרך כלל ל") +
                   *text::hotkeys::common_use(QStringLiteral("f5")) + QLatin1Char('.')
             : QString()},
    };
    // The Ctrl+C row falls back to "?" when no common use is known. Stopping here keeps that
    // placeholder from being compared as if it were a real warning.
    ASSERT_TRUE(text::hotkeys::common_use(QStringLiteral("ctrl+c")).has_value());
    for (const Case &c : cases) {
        // A marker text tells an untouched label from a cleared one. The Ctrl+L rows expect an
        // empty message, so the press has to wipe "before", while the ignored presses have to
        // leave it.
        w.shown->setText(QStringLiteral("before"));
        w.msg->setText(QStringLiteral("before"));
        // Saving is switched off before each press, so a row that expects it on proves that this
        // press enabled it, not an earlier row.
        w.save->setEnabled(false);
        press(&w, c.key, c.mods, c.scan, c.text);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(w.shown->text(), QStringLiteral("before")) << c.name;
            EXPECT_EQ(w.msg->text(), QStringLiteral("before")) << c.name;
            continue;
        }
        EXPECT_EQ(w.shown->text(), kit::ltr(c.shown)) << c.name;
        EXPECT_EQ(w.save->isEnabled(), c.save) << c.name;
        EXPECT_EQ(w.msg->text(), c.msg) << c.name;
    }
    EXPECT_TRUE(r.saved.isEmpty()); // a key press never saves
}

TEST(ShortcutWindow, MacKeysAreNamedAsOnAMac) {
    // The first flag stands for macOS and the second for Windows. It is set before the window is
    // built and stays in force until the test ends.
    core::ScopedOs mac(true, false);
    Recorder r;
    HotkeyDialog w(r.hooks());
    // On macOS Qt reports the Control key as Meta and ⌘ as Control.
    press(&w, Qt::Key_Space, Qt::AltModifier, 0);
    EXPECT_EQ(w.shown->text(), kit::ltr(QStringLiteral("Option+Space")));
    press(&w, Qt::Key_K, Qt::MetaModifier, 0);
    EXPECT_EQ(w.shown->text(), kit::ltr(QStringLiteral("Control+K")));
    // The stored form names the physical Control key: Qt's MetaModifier with K is shown as
    // Control+K and kept as ctrl+k. Command is written cmd in such specs, as the tag key tables
    // below show.
    EXPECT_EQ(w.spec, QStringLiteral("ctrl+k"));
}

TEST(ShortcutWindow, SavingGoesThroughTheHookAndThePauseIsLiftedOnEveryWayOut) {
    {
        Recorder r;
        r.answer = false;
        auto w = std::make_unique<HotkeyDialog>(r.hooks());
        // Building the window is enough to pause the running shortcut; it has not been shown yet.
        EXPECT_EQ(r.pauses, QList<bool>{true});
        press(w.get(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45, QStringLiteral("k"));
        QTest::mouseClick(w->save, Qt::LeftButton);
        EXPECT_EQ(r.saved, QStringList{QStringLiteral("ctrl+alt+k")});
        // A refusal by the hook leaves the window open with the combination still in it and saving
        // still enabled, so the user may try again.
        EXPECT_EQ(w->msg->text(), QStringLiteral("⚠️ הקיצור ") + kit::ltr(QStringLiteral("Ctrl+Alt+K")) +
                                      QStringLiteral(" תפוס על ידי תוכנה אחרת. נסה קיצור אחר."));
        EXPECT_TRUE(w->save->isEnabled());
        // No key is pressed between the two clicks, so the second one sends the same ctrl+alt+k
        // again, and this time it is accepted.
        r.answer = true;
        QTest::mouseClick(w->save, Qt::LeftButton);
        EXPECT_EQ(w->result(), QDialog::Accepted);
        // Checked while the window object still exists, so the lift comes from accepting and not
        // from the destructor.
        EXPECT_EQ(r.pauses, (QList<bool>{true, false}));
    }
    // Escape and the cancel button: nothing saved, the pause lifted once.
    for (const bool escape : {true, false}) {
        Recorder r;
        const auto answer = [&] {
            toolstest::when_modal<HotkeyDialog>([escape](HotkeyDialog *d) {
                if (escape) {
                    QTest::keyClick(d, Qt::Key_Escape);
                } else {
                    // The button is matched by the end of its label because kit::button puts a
                    // right-to-left mark in front of the text, which an exact comparison would
                    // miss.
                    for (QPushButton *b : d->findChildren<QPushButton *>())
                        if (b->text().endsWith(QStringLiteral("ביטול")))
                            b->click();
                }
            });
        };
        // Has to be arranged before choose(), which runs the window modally and returns once it is
        // closed. The callback acts from inside that loop.
        answer();
        EXPECT_FALSE(choose(r.hooks()));
        EXPECT_TRUE(r.saved.isEmpty());
        // Compared after choose() has returned and the window is done. Lifting once on reject and
        // again on destruction would give {true, false, false} and fail.
        EXPECT_EQ(r.pauses, (QList<bool>{true, false})) << escape;
    }
}

TEST(ShortcutWindow, ACommonShortcutIsAskedAboutBeforeSaving) {
    Recorder r;
    HotkeyDialog w(r.hooks());
    press(&w, Qt::Key_C, Qt::ControlModifier, SCAN_C, QStringLiteral("c"));
    // Arranged before the click, because the question box opens inside the click and holds it
    // until answered. The result is filled in by the time mouseClick returns.
    auto no = toolstest::answer_next_box(QStringLiteral("לא"));
    QTest::mouseClick(w.save, Qt::LeftButton);
    // Without a box the recorded title and text would mean nothing, so the test stops here.
    ASSERT_TRUE(no->seen);
    EXPECT_EQ(no->title, QStringLiteral("DJ Velmora"));
    EXPECT_EQ(no->text, QStringLiteral("\u200fבטוח שאתה רוצה את ") + kit::ltr(QStringLiteral("Ctrl+C")) + u'?');
    EXPECT_TRUE(no->informative.contains(QStringLiteral("משמש בדרך כלל ל")));
    EXPECT_TRUE(r.saved.isEmpty());
    // Answering no keeps the combination in the window, so a second click without a new key press
    // asks the same question again.
    auto yes = toolstest::answer_next_box(QStringLiteral("כן, לבחור בו"));
    QTest::mouseClick(w.save, Qt::LeftButton);
    EXPECT_EQ(r.saved, QStringList{QStringLiteral("ctrl+c")});
}

TEST(DjKeyWindow, RefusesOnlyTheSearchShortcutAndNeverAsksAboutTab) {
    core::ScopedOs mac(true, false);
    Recorder r;
    // Built by hand because this window uses its own label and save hooks. Both record into the
    // same Recorder, so saves and pauses are checked as for the main shortcut.
    Hooks h;
    h.dj_key_label = [] { return QStringLiteral("Tab"); };
    h.set_dj_key = [&](const QString &s) {
        r.saved << s;
        return true;
    };
    h.hotkey_pause = [&](bool on) { r.pauses << on; };
    // Declared before Settings, which is given no path here, so that the temporary home is in
    // place when the settings are made and goes away after them.
    test::TempHome home;
    core::settings::Settings s;
    s.set(QStringLiteral("hotkey"), QStringLiteral("alt+space"));
    toolstest::when_modal<DjKeyDialog>([](DjKeyDialog *d) {
        EXPECT_EQ(d->shown->text(), kit::ltr(QStringLiteral("Tab")));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("DJ Velmora · מקש פתיחה בתוך תוכנת התקלוט"));
        // The stored search shortcut is alt+space, and this press is the same combination. It is
        // refused at the press itself, before any attempt to save.
        press(d, Qt::Key_Space, Qt::AltModifier);
        EXPECT_FALSE(d->save->isEnabled());
        EXPECT_EQ(d->msg->text(),
                  QStringLiteral("⚠️ זה כבר הקיצור הראשי לחיפוש. בחר מקש אחר."));
        // With the Mac flag set, Meta is the Control key, so this is ctrl+space. It is allowed
        // because alt+space is the search shortcut here; the end of the test shows it refused when
        // none is stored.
        press(d, Qt::Key_Space, Qt::MetaModifier);
        EXPECT_TRUE(d->save->isEnabled());
        // The window for the main shortcut warns about Tab and keeps saving off. Here Tab is
        // accepted and the message left by the earlier refusal is cleared.
        press(d, Qt::Key_Tab, Qt::NoModifier);
        EXPECT_TRUE(d->save->isEnabled());
        EXPECT_EQ(d->msg->text(), QString());
        QTest::mouseClick(d->save, Qt::LeftButton); // no question for Tab
    });
    EXPECT_TRUE(choose_dj_key(h, s, nullptr));
    EXPECT_EQ(r.saved, QStringList{QStringLiteral("tab")});
    EXPECT_EQ(r.pauses, (QList<bool>{true, false}));

    // Without a search shortcut stored, ctrl+space counts as it.
    Hooks none = h;
    none.main_spec = QString();
    DjKeyDialog d(none);
    EXPECT_FALSE(d.allowed(QStringLiteral("ctrl+space")));
}

TEST(TagKeyWindow, AcceptsOnlyKeysTheScriptCanPress) {
    // Shift alone is not enough of a modifier, and Space, F5 and Tab are turned down as keys. The
    // copy shortcut is refused in its Mac form, cmd+c, while ctrl+c is free.
    const std::pair<const char *, bool> mac[] = {
        {"ctrl+l", true},      {"alt+l", true},    {"cmd+l", true}, {"ctrl+shift+7", true}, {"shift+l", false},
        {"ctrl+space", false}, {"ctrl+f5", false}, {"tab", false},  {"cmd+c", false},       {"ctrl+c", true}};
    // The copy rule is reversed here: ctrl+c is refused. A spec with cmd fails even next to a
    // valid modifier, as ctrl+cmd+l shows.
    const std::pair<const char *, bool> win[] = {{"ctrl+l", true},     {"alt+l", true},       {"ctrl+alt+9", true},
                                                 {"cmd+l", false},     {"ctrl+cmd+l", false}, {"shift+l", false},
                                                 {"alt+space", false}, {"ctrl+c", false}};
    {
        // The braces end this override before the next block sets the other system.
        core::ScopedOs os(true, false);
        for (const auto &[spec, ok] : mac)
            EXPECT_EQ(tag_key_ok(QString::fromLatin1(spec)), ok) << "mac " << spec;
    }
    {
        core::ScopedOs os(false, true);
        for (const auto &[spec, ok] : win)
            EXPECT_EQ(tag_key_ok(QString::fromLatin1(spec)), ok) << "win " << spec;
    }
}

TEST(TagKeyWindow, SavesANewKeyAndResetsTheConfirmationOnlyThen) {
    core::ScopedOs mac(true, false);
    // The fake is declared before the ScopedLayer that refers to it, so it is destroyed after it.
    platform::FakeLayer fake;
    platform::ScopedLayer layer(fake);
    test::TempHome home;
    core::settings::Settings s;
    const QString key = platform::RB_TAG_SETTING();
    s.set(key, QStringLiteral("ctrl+l"));
    // Starts as true so that both outcomes can be seen: it has to survive saving the same key and
    // turn false once a different key is stored.
    s.set(QStringLiteral("rb_tag_ready"), true);
    // The stored key saved again (through the back-to-default button): nothing written.
    toolstest::when_modal<TagKeyDialog>([](TagKeyDialog *d) {
        EXPECT_EQ(d->shown->text(), kit::ltr(QStringLiteral("Control+L")));
        // Control+Space is recorded but refused on saving; ⌘+C is told as a common use.
        press(d, Qt::Key_Space, Qt::MetaModifier);
        EXPECT_TRUE(d->save->isEnabled());
        QTest::mouseClick(d->save, Qt::LeftButton);
        EXPECT_EQ(d->msg->text(), QStringLiteral("⚠️ ") + kit::ltr(QStringLiteral("Control+Space")) +
                                      QStringLiteral(" לא מתאים כאן. בחר קיצור אחר."));
        // On a Mac Qt's ControlModifier is ⌘, so this press is cmd+c, which the table above
        // refuses, and not ctrl+c, which it accepts.
        press(d, Qt::Key_C, Qt::ControlModifier);
        QTest::mouseClick(d->save, Qt::LeftButton);
        EXPECT_TRUE(d->msg->text().startsWith(QStringLiteral("⚠️ ") + kit::ltr(QStringLiteral("⌘+C")) +
                                              QStringLiteral(" משמש בדרך כלל ל")));
        // Two refused saves have not closed the window.
        EXPECT_TRUE(d->isVisible());
        QTest::mouseClick(d->back, Qt::LeftButton);
    });
    // The result is true even though the key did not change: it tells that the window was
    // accepted, not that something was written.
    EXPECT_TRUE(choose_tag_key(s, nullptr));
    EXPECT_TRUE(s.get(QStringLiteral("rb_tag_ready")).to_bool(false));
    toolstest::when_modal<TagKeyDialog>([](TagKeyDialog *d) {
        press(d, Qt::Key_L, Qt::AltModifier);
        QTest::mouseClick(d->save, Qt::LeftButton);
    });
    EXPECT_TRUE(choose_tag_key(s, nullptr));
    EXPECT_EQ(s.get(key).to_string(), QStringLiteral("alt+l"));
    // The fallback is the opposite of the expected value, so a missing setting could not pass for
    // a reset one.
    EXPECT_FALSE(s.get(QStringLiteral("rb_tag_ready")).to_bool(true));
}

TEST(HelpWindow, SectionsFollowTheEdition) {
    // Takes the second space-separated word of each h3 heading, so "a b c" gives "b"; the first
    // word is skipped. The pattern allows no tag inside a heading, so one with nested markup would
    // be absent from the list.
    const auto headings = [](const QString &html) {
        QStringList out;
        auto it = QRegularExpression(QStringLiteral("<h3>([^<]*)</h3>")).globalMatch(html);
        while (it.hasNext())
            out << it.next().captured(1).section(u' ', 1, 1);
        return out;
    };
    struct Case {
        const char *name;
        tools::help_dialog::Edition edition;
        QStringList sections;
        bool telegram_item;
    };
    // The first edition flag brings the Telegram section and the second the privacy section. The 🟣
    // section appears with the first flag set and the second clear, so the tester edition lacks
    // it.
    const Case cases[] = {
        {"full", {true, false}, {"הבסיס", "טלגרם", "המצבים", "🟣", "נעץ", "קליק", "בתפריט"}, true},
        {"tester", {true, true}, {"הבסיס", "טלגרם", "המצבים", "נעץ", "קליק", "בתפריט", "פרטיות"}, true},
        {"store copy", {false, true}, {"הבסיס", "המצבים", "נעץ", "קליק", "בתפריט", "פרטיות"}, false},
    };
    for (const Case &c : cases) {
        const QString html =
            tools::help_dialog::_text(QStringLiteral("Ctrl+"), QStringLiteral("Ctrl+Space"), c.edition);
        // The lists are compared whole, so the order of the sections counts as well as their
        // presence.
        EXPECT_EQ(headings(html), c.sections) << c.name;
        EXPECT_EQ(html.contains(QStringLiteral("עם ביטול) · טלגרם · יציאה.")), c.telegram_item) << c.name;
    }
    // The first argument is put directly in front of the letter: "⌘" gives ⌘A, while the other
    // systems pass "Ctrl+" with its own plus sign.
    const QString mac = tools::help_dialog::_text(QStringLiteral("⌘"), QStringLiteral("Option+Space"), {true, false});
    EXPECT_TRUE(mac.contains(QStringLiteral("<li><b>") + kit::ltr(QStringLiteral("Option+Space")) +
                             QStringLiteral("</b> — פותח")));
    EXPECT_TRUE(mac.contains(QStringLiteral("<b>") + kit::ltr(QStringLiteral("⌘A")) + QStringLiteral("</b> את כולם.")));
    EXPECT_TRUE(mac.contains(QStringLiteral("📌 נעץ (") + kit::ltr(QStringLiteral("⌘Z")) + u')'));
    // Built with no arguments and no system override, so the window works out the modifier and the
    // search shortcut itself.
    tools::help_dialog::HelpDialog w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("DJ Velmora · איך זה עובד"));
    const QString plain = w.findChild<QTextBrowser *>()->toPlainText();
    EXPECT_TRUE(plain.contains(QStringLiteral("Ctrl+Space")) && plain.contains(QStringLiteral("Ctrl+A")) &&
                plain.contains(QStringLiteral("Ctrl+Z")));
}

namespace {

// Gives each test a fake system layer, a temporary home, fresh settings and a set of hooks. A test
// changes the fake's permissions or the conflict flag, and the window picks that up at its next
// refresh.
class Welcome : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces the opener for the whole process, so a click records the address instead of
        // opening a settings page. It captures this, so TearDown has to clear it before the
        // fixture is destroyed.
        tools::mac_welcome::set_pane_opener([this](const QString &url) { opened << url; });
        hooks.hotkey_label = [] { return QStringLiteral("Control+Space"); };
        // Reads the member at each call, so a test can flip conflict while a window is open.
        hooks.hotkey_conflict = [this](const QString &) { return conflict; };
        hooks.hotkey_pause = [](bool) {};
        hooks.set_hotkey = [](const QString &) { return true; };
    }
    void TearDown() override { tools::mac_welcome::set_pane_opener({}); }
    // Each row is a tuple of the mark label, the text label and the button, in that order.
    QString mark(tools::mac_welcome::MacWelcome &w, const char *row) {
        return std::get<0>(w.rows[QString::fromLatin1(row)])->text();
    }
    bool button_shown(tools::mac_welcome::MacWelcome &w, const char *row) {
        // Most tests do not show the window, and isVisible() is false for children of an unshown
        // window. isHidden() tells whether the button itself was hidden.
        return !std::get<2>(w.rows[QString::fromLatin1(row)])->isHidden();
    }

    // Members are built in this order and destroyed in reverse: the layer needs the fake, and the
    // settings need the temporary home.
    platform::FakeLayer fake;
    platform::ScopedLayer layer{fake};
    test::TempHome home;
    core::settings::Settings s;
    tools::hotkey_dialog::Hooks hooks;
    QStringList opened;
    bool conflict = false;
};

} // namespace

TEST_F(Welcome, NeededUntilFinishedWithBothPermissions) {
    fake.input_ok = fake.screen_ok = false;
    EXPECT_TRUE(tools::mac_welcome::needed(s));
    fake.input_ok = fake.screen_ok = true;
    EXPECT_TRUE(tools::mac_welcome::needed(s)); // never finished: no permission asked
    s.set(QStringLiteral("mac_welcome_seen"), true);
    EXPECT_FALSE(tools::mac_welcome::needed(s));
    // Having finished once is not enough: taking a permission away brings the window back although
    // the flag is still set.
    fake.screen_ok = false;
    EXPECT_TRUE(tools::mac_welcome::needed(s));
}

TEST_F(Welcome, RowsFollowThePermissionsLive) {
    fake.input_ok = fake.screen_ok = false;
    tools::mac_welcome::MacWelcome w(s, hooks);
    EXPECT_EQ(mark(w, "access"), QStringLiteral("⚠️"));
    EXPECT_EQ(mark(w, "screen"), QStringLiteral("⚠️"));
    EXPECT_EQ(mark(w, "key"), QStringLiteral("✅"));
    // The shortcut row keeps its button although its mark is already ✅, since the shortcut can be
    // changed at any time. The permission buttons are there because both permissions are missing.
    EXPECT_TRUE(button_shown(w, "access") && button_shown(w, "screen") && button_shown(w, "key"));
    EXPECT_EQ(w.done_btn->text(), QStringLiteral("\u200fסיום"));
    EXPECT_EQ(std::get<1>(w.rows[QStringLiteral("key")])->text(),
              QStringLiteral("\u200fהחיפוש נפתח ב-Control+Space. אפשר תמיד לשנות ב-⚙ הגדרות ← כללי."));

    // Granted meanwhile: within a second the row turns, its button goes.
    fake.input_ok = true;
    // refresh() is not called here: the wait runs the event loop, so the window's own timer has to
    // notice the change. 2500 ms leaves room for more than one tick on a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark(w, "access") == QStringLiteral("✅"); }, 2500));
    EXPECT_FALSE(button_shown(w, "access"));
    conflict = true;
    fake.screen_ok = true;
    // Called directly to take in both changes at once without waiting for the timer.
    w.refresh();
    EXPECT_EQ(mark(w, "key"), QStringLiteral("⚠️"));
    EXPECT_TRUE(std::get<1>(w.rows[QStringLiteral("key")])->text().contains(QStringLiteral("להחלפת שפה")));
    EXPECT_EQ(w.done_btn->text(), QStringLiteral("\u200fסיום ✓")); // the clash plays no part
}

TEST_F(Welcome, ButtonsAskThroughTheLayerAndOpenThePages) {
    fake.input_ok = fake.screen_ok = false;
    tools::mac_welcome::MacWelcome w(s, hooks);
    QTest::mouseClick(std::get<2>(w.rows[QStringLiteral("screen")]), Qt::LeftButton);
    QTest::mouseClick(std::get<2>(w.rows[QStringLiteral("screen")]), Qt::LeftButton);
    QTest::mouseClick(std::get<2>(w.rows[QStringLiteral("access")]), Qt::LeftButton);
    EXPECT_EQ(fake.screen_requests, 1); // the system's request at most once a run
    // The fake still reports no permission, so the button stays and each click opens its page.
    // Three clicks give three addresses but a single screen request.
    EXPECT_EQ(opened, (QStringList{tools::mac_welcome::PANES()[QStringLiteral("screen")],
                                   tools::mac_welcome::PANES()[QStringLiteral("screen")],
                                   tools::mac_welcome::PANES()[QStringLiteral("access")]}));
}

TEST_F(Welcome, FinishSetsTheFlagOnlyWithBothPermissions) {
    // The order matters because both rounds share the settings: with true first, the flag would
    // already be set and the round without the screen permission would find it on.
    for (const bool screen : {false, true}) {
        fake.input_ok = true;
        fake.screen_ok = screen;
        tools::mac_welcome::MacWelcome w(s, hooks);
        w.show();
        QTest::mouseClick(w.done_btn, Qt::LeftButton);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(s.get(QStringLiteral("mac_welcome_seen")).to_bool(false), screen);
        // The window object is still alive after closing, so the timer has to be stopped by
        // closing and not by destruction.
        EXPECT_FALSE(w.timer.isActive());
    }
    // The last round left the flag on and both permissions granted. After this reset, a flag that
    // stays off is due to the later button and not to a missing permission.
    s.set(QStringLiteral("mac_welcome_seen"), false);
    tools::mac_welcome::MacWelcome w(s, hooks);
    w.show();
    QTest::mouseClick(w.later_btn, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(s.get(QStringLiteral("mac_welcome_seen")).to_bool(true));
}

TEST_F(Welcome, TheShortcutRowRefreshesRightAfterTheShortcutWindow) {
    fake.input_ok = fake.screen_ok = true;
    QString label = QStringLiteral("Control+Space");
    // The label is read through the hook each time, and saving changes it. The row can show the
    // new name only if it asks again after the shortcut window closes.
    hooks.hotkey_label = [&] { return label; };
    hooks.set_hotkey = [&](const QString &spec) {
        label = text::hotkeys::label(spec);
        return true;
    };
    tools::mac_welcome::MacWelcome w(s, hooks);
    w.show();
    toolstest::when_modal<HotkeyDialog>([](HotkeyDialog *d) {
        press(d, Qt::Key_Space, Qt::AltModifier);
        QTest::mouseClick(d->save, Qt::LeftButton);
    });
    QTest::mouseClick(std::get<2>(w.rows[QStringLiteral("key")]), Qt::LeftButton);
    // Checked straight after the click, with no wait for the timer, so the refresh has to be part
    // of the click's own handling.
    EXPECT_TRUE(std::get<1>(w.rows[QStringLiteral("key")])->text().contains(QStringLiteral("Alt+Space")));
}

TEST(CardLook, CardsSwitchesAndButtons) {
    kit::Toggle off;
    EXPECT_FALSE(off.isChecked());
    EXPECT_EQ(off.sizeHint(), QSize(46, 26));
    kit::Toggle on(true);
    EXPECT_TRUE(on.isChecked());
    // The knob: at (4, 4) off and at (24, 4) on, 18 across.
    on.resize(46, 26);
    off.resize(46, 26);
    // A knob 18 across at x 4 has its middle at 4 + 9 = 13, and at x 24 at 33; both lie at y 13.
    // Each sample point is therefore the centre of the knob in that state.
    const QImage a = on.grab().toImage(), b = off.grab().toImage();
    EXPECT_EQ(a.pixelColor(33, 13), QColor(QStringLiteral("#FFE9A8")));
    EXPECT_EQ(b.pixelColor(13, 13), QColor(QStringLiteral("#A8987A")));

    int clicks = 0;
    QPushButton *find = kit::button(
        QStringLiteral("חפש……"), [&] { ++clicks; }, QStringLiteral("primary"));
    // The trailing ellipsis characters are dropped, both of them, and a right-to-left mark is put
    // in front.
    EXPECT_EQ(find->text(), QStringLiteral("\u200fחפש"));
    EXPECT_EQ(find->objectName(), QStringLiteral("primary"));
    find->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(kit::button(QStringLiteral("x"), [] {})->objectName().isEmpty());

    std::unique_ptr<QFrame> bare(kit::card(QStringLiteral("כותרת"), QString()));
    EXPECT_EQ(bare->objectName(), QStringLiteral("card"));
    // An empty text gives no second label: the title is the single one in the card.
    EXPECT_EQ(bare->findChildren<QLabel *>().size(), 1);
    // Made without a parent: the card adopts it, which the parent check confirms, so deleting the
    // card frees it too.
    auto *radios = new QWidget;
    std::unique_ptr<QFrame> wide(kit::card(QStringLiteral("t"), QStringLiteral("s"), {radios}, true));
    EXPECT_EQ(radios->parentWidget(), wide.get());
    // The mark is added to Latin text as well, so it does not depend on the language.
    EXPECT_EQ(wide->findChild<QLabel *>(QStringLiteral("cardText"))->text(), QStringLiteral("\u200fs"));
    EXPECT_TRUE(kit::STYLE().contains(QStringLiteral("QFrame#card { background: #191714;")));
}

TEST(ToolsShots, TheWindowsAsTheDjSeesThem) {
    platform::FakeLayer fake;
    platform::ScopedLayer layer(fake);
    test::TempHome home;
    core::settings::Settings s;
    Recorder r;
    HotkeyDialog hk(r.hooks());
    // Ctrl+C is chosen so that the picture includes the common-use warning.
    press(&hk, Qt::Key_C, Qt::ControlModifier, SCAN_C, QStringLiteral("c"));
    // A mixed state, so one picture shows a granted permission, a missing one and a clashing
    // shortcut.
    fake.input_ok = true;
    fake.screen_ok = false;
    Hooks h = r.hooks();
    h.hotkey_conflict = [](const QString &) { return true; };
    tools::mac_welcome::MacWelcome welcome(s, h);
    tools::help_dialog::HelpDialog help;
    const QStringList files = {toolstest::shot(hk, QStringLiteral("shortcut")),
                               toolstest::shot(welcome, QStringLiteral("first_run")),
                               toolstest::shot(help, QStringLiteral("help"))};
    for (const QString &f : files) {
        const QImage img(f);
        // Loading the file back proves that a readable picture was written, not merely that a path
        // was returned.
        EXPECT_FALSE(img.isNull()) << f.toStdString();
        std::printf("[ shots    ] %s\n", qPrintable(f));
    }
}
