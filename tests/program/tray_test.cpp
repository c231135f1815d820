// The tray menu and the settings window of the running program, every entry and every page with
// its main control pressed once, in the full edition (signed in to Telegram) and in the tester
// edition (a new Telegram account; its own rows: the bug report, the privacy notice, the report
// switch, the update check).
#include "program_rig.h"
#include "x_input.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::programtest {
namespace {

namespace xi = test::xinput;

// The role text that find patterns compare with; every helper that looks for a button goes through
// this one spelling.
const QString BUTTON = QStringLiteral("push button");
// Serves two ways: as the dialog's name in window() and as the scope given to within(), so a
// change of the window's title is followed here once.
const QString SETTINGS = QStringLiteral("DJ Velmora · הגדרות");

// Matches on a part of the label, so icons, counts and dots may be left out. Where several windows
// carry the same word, the caller must add within(), and where one label holds another it uses
// Find::named instead.
Find button(const QString &part) { return Find::containing(part).with_role(BUTTON); }
Find window(const QString &title) { return Find::named(title).with_role(QStringLiteral("dialog")); }

// The tray menu's entry, read from the menu (its text and check mark); the menu closes again.
std::optional<Seen> tray_row(Rig &rig, const QString &part) {
    // The entries are read into a vector before the menu closes, so text and check mark stay
    // readable afterwards. The rect of the returned row no longer points at anything on the
    // screen.
    const std::vector<Seen> menu = rig.open_tray_menu();
    std::optional<Seen> row;
    // Entries at depth 0 and 1 are passed over. The loop has no break, so of several entries
    // holding the text the last one wins, and with no match row stays empty, which callers use to
    // prove that an entry is absent.
    for (const Seen &s : menu)
        if (s.depth > 1 && s.name.contains(part))
            row = s;
    xi::press(QStringLiteral("escape"));
    return row;
}

// Presses a switch of the tray menu; the setting it writes must then hold want.
void flip(Rig &rig, const QString &entry, const QString &key, bool want) {
    // The press toggles, so want must be the opposite of the value held before. An ASSERT in this
    // void helper leaves just flip(); the calling step goes on to its next line.
    ASSERT_TRUE(rig.tray_entry({entry}));
    // The running program writes the setting at its own pace, so it is polled until the time runs
    // out. The comparison is between JSON values: an undefined value does not count as false.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.setting(key) == want; }, WAIT_MS)) << key.toStdString();
}

// Opens the settings window from the tray on a page (its name in the list on the side).
bool settings_page(Rig &rig, const QString &page) {
    // The tray is used just when the window is not there yet, so steps that follow each other can
    // share one open window and merely change its page.
    if (!rig.find(window(SETTINGS)) && !rig.tray_entry({QStringLiteral("⚙ הגדרות…")}))
        return false;
    return rig.click(Find::containing(page).with_role(QStringLiteral("list item"))).has_value();
}

// The switch on a settings card: the switch of the card whose title is title.
std::optional<Seen> switch_of(Rig &rig, const QString &title) {
    // The label is reached first and the snapshot taken afterwards, so that the rects compared
    // below belong to the same state of the window. A missing label gives an empty result without
    // a failure of its own; the caller's ASSERT reports it.
    const auto name = rig.reach(label(title));
    if (!name)
        return std::nullopt;
    // A switch belongs to the label when their heights overlap, with 20 pixels to spare on both
    // sides. For a label from 100 to 119, a check box from 110 to 135 fits (110 < 139 and 135 >
    // 80), one from 150 to 175 does not. The horizontal position is not compared, and the first
    // fit is returned.
    for (const Seen &s : rig.snapshot())
        if (s.role == QLatin1String("check box") && s.showing() && s.rect.top() < name->rect.bottom() + 20 &&
            s.rect.bottom() > name->rect.top() - 20)
            return s;
    // ADD_FAILURE records the failure but does not stop anything, so the empty result must still
    // be checked by the caller.
    ADD_FAILURE() << "no switch beside " << title.toStdString();
    return std::nullopt;
}

// One run of the program goes through all these steps, and each starts from the settings and
// library the earlier ones left. That is why a step that returns false ends the test: later steps
// would otherwise fail for reasons that are not theirs.
TEST(Program, TrayMenu) {
    Rig rig({.tester = false, .telegram = true});
    // Where the rig's needs are not met the test counts as skipped, not failed; GTEST_SKIP returns
    // from the test, so start() is not reached.
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    ASSERT_TRUE(rig.start());
    // An ASSERT inside a step's lambda leaves the lambda alone. The test itself is ended by the
    // return behind step().
    if (!rig.step("the tray shows the full edition's entries", [&] {
            // The menu is read after the activation line is in the log, with up to 60 seconds
            // allowed for the program to get there.
            ASSERT_TRUE(rig.wait_whole_log(QStringLiteral("activated (Traktor running)"), 60000));
            const std::vector<Seen> menu = rig.open_tray_menu();
            QStringList names;
            for (const Seen &s : menu)
                names << s.name;
            // The names are already copied, so the menu can be closed before the checks; a failing
            // check then leaves no open menu behind.
            xi::press(QStringLiteral("escape"));
            // The entries are joined with line breaks and the rows looked up as parts of that
            // text. No row holds a line break, so a match cannot run across two entries.
            for (const char *row : {"פתח חיפוש", "⚙ הגדרות…", "טלגרם: חיבור ובחירת קבוצות…", "🔴 יוטיוב: חיבור…",
                                    "🟢 ספוטיפיי (הפלייליסטים שלך): חיבור…", "יציאה"})
                EXPECT_TRUE(names.join(QLatin1Char('\n')).contains(QString::fromUtf8(row))) << row;
            for (const char *row : {"🐞", "פרטיות", "דיווח טכני"})
                EXPECT_FALSE(names.join(QLatin1Char('\n')).contains(QString::fromUtf8(row)))
                    << "a row of the tester edition: " << row;
        }))
        return;

    // ---- the tray's entries
    if (!rig.step("tray: open search", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("פתח חיפוש")}));
            ASSERT_TRUE(rig.search_box());
            xi::press(QStringLiteral("escape"));
            EXPECT_TRUE(rig.wait_gone(Find::of_role(QStringLiteral("text"))));
        }))
        return;
    if (!rig.step("tray: the automatic deck positions switch", [&] {
            // Two separate facts are checked: flip() proves the stored setting, and tray_row()
            // opens the menu anew to prove that the check mark shows the same state.
            flip(rig, QStringLiteral("מיקום אוטומטי של הדקים"), QStringLiteral("auto_positions"), false);
            const auto row = tray_row(rig, QStringLiteral("מיקום אוטומטי של הדקים"));
            ASSERT_TRUE(row);
            EXPECT_FALSE(row->checked());
        }))
        return;
    // One manual position: the entry of the submenu, the setting it writes and the screen point
    // expected in it.
    struct Place {
        const char *entry, *key;
        QPoint spot; // where the DJ holds the pointer while the countdown runs
    };
    for (const Place &place :
         {Place{"הגדר מיקום דק A", "deck_a", {400, 300}}, Place{"הגדר מיקום דק B", "deck_b", {1100, 300}},
          Place{"הגדר מיקום Preparation", "prep_pos", {700, 420}}}) {
        const char *entry = place.entry, *key = place.key;
        const QPoint spot = place.spot;
        if (!rig.step(QStringLiteral("tray: manual position: ") + QString::fromUtf8(entry), [&] {
                // The list is a path through the menus: first the entry that opens the submenu,
                // then the entry in it.
                ASSERT_TRUE(rig.tray_entry({QStringLiteral("מיקום ידני"), QString::fromUtf8(entry)}));
                // The pointer moves after the entry was pressed, because pressing the entry takes
                // the pointer to the menu. It has to rest on the spot before the countdown ends,
                // since that is the position stored.
                xi::move_to(spot);
                // The setting is read after this notice, not before; until then it may still hold
                // an older position.
                EXPECT_TRUE(rig.wait_log(QStringLiteral("notify: מיקום "), 30000));
                const QJsonArray stored = rig.setting(QString::fromLatin1(key)).toArray();
                // The size is checked before the two elements are read. For deck A the stored
                // array must be exactly [400, 300], x first; no pixel of difference is allowed.
                ASSERT_EQ(stored.size(), 2) << key;
                EXPECT_EQ(QPoint(stored[0].toInt(), stored[1].toInt()), spot);
            }))
            return;
    }
    // Undoes the switch-off from before the manual positions, so the rest of the run has automatic
    // positions again.
    if (!rig.step("tray: the automatic deck positions switch back on",
                  [&] { flip(rig, QStringLiteral("מיקום אוטומטי של הדקים"), QStringLiteral("auto_positions"), true); }))
        return;
    // On first, then off: this order needs the setting to start as false, and it leaves it as
    // false for the later steps.
    if (!rig.step("tray: the reversed arrows switch, on and off", [&] {
            flip(rig, QStringLiteral("הפוך כיוון"), QStringLiteral("swap"), true);
            flip(rig, QStringLiteral("הפוך כיוון"), QStringLiteral("swap"), false);
        }))
        return;
    struct Choice {
        const char *entry, *value;
    };
    // The three values differ, so the second and third press must really change the setting: after
    // "always" the wait for "ask" cannot be met by the old value.
    for (const Choice &choice :
         {Choice{"תמיד להפוך", "always"}, Choice{"שאל אותי כל פעם", "ask"}, Choice{"אף פעם לא להפוך", "never"}}) {
        const char *entry = choice.entry, *value = choice.value;
        if (!rig.step(QStringLiteral("tray: Hebrew after a Telegram download: ") + QString::fromUtf8(entry), [&] {
                ASSERT_TRUE(
                    rig.tray_entry({QStringLiteral("עברית ב-Traktor אחרי הורדה מטלגרם"), QString::fromUtf8(entry)}));
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return rig.setting(QStringLiteral("heb_invert")) == QString::fromLatin1(value); }, WAIT_MS));
            }))
            return;
    }
    if (!rig.step("tray: Hebrew in the whole library, reversed for Traktor, then undone", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("עברית בכל הספרייה"), QStringLiteral("🔄")}));
            // The label includes the count, so this click also proves that the program found
            // exactly 2 songs to change. The notice below and the one after the undo must report
            // the same 2.
            ASSERT_TRUE(rig.click(button(QStringLiteral("כן, לשנות 2 שירים"))));
            EXPECT_TRUE(rig.wait_log(QStringLiteral("notify: התאמתי ל-Traktor 2 שירים ✔"), 60000));
            // The undo needs the change before it to be finished, hence the wait for its notice.
            // It also prepares the next step, which expects no reversed song in the library.
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("עברית בכל הספרייה"), QStringLiteral("↶ בטל")}));
            ASSERT_TRUE(rig.click(button(QStringLiteral("כן, לבטל"))));
            EXPECT_TRUE(rig.wait_log(QStringLiteral("notify: ביטלתי ✔ 2 שירים"), 60000));
        }))
        return;
    if (!rig.step("tray: Hebrew in the whole library back to normal", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("עברית בכל הספרייה"), QStringLiteral("↩")}));
            // Nothing is reversed now: the program says so.
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("אין מה לשנות")), 30000));
            EXPECT_TRUE(rig.close_window(QStringLiteral("↩ החזר עברית רגילה")));
        }))
        return;
    if (!rig.step("tray: sync Telegram now", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("סנכרן טלגרם עכשיו")}));
            EXPECT_TRUE(rig.wait_log(QStringLiteral("telegram sync done"), 60000));
        }))
        return;
    if (!rig.step("tray: how far back to scan a Telegram group", [&] {
            // Three levels deep: the scan entry, the group by its name, then the choice of one
            // year back.
            ASSERT_TRUE(
                rig.tray_entry({QStringLiteral("טלגרם: כמה שנים לסרוק"), TG_GROUP, QStringLiteral("שנה אחורה")}));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    // The setting is an object with one number of days per chat. JSON keys are
                    // strings, so the chat's number is turned into text for the lookup; one year
                    // back is stored as 365.
                    return rig.setting(QStringLiteral("tg_days_back_chat"))
                               .toObject()
                               .value(QString::number(TG_CHAT)) == 365;
                },
                WAIT_MS))
                << QJsonDocument(rig.setting(QStringLiteral("tg_days_back_chat")).toObject()).toJson().toStdString();
        }))
        return;
    if (!rig.step("tray: the Telegram connect window shows the groups", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("טלגרם: חיבור ובחירת קבוצות…")}));
            // Saving comes after the window reports the connection; the same label is then used to
            // tell that the window has closed.
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("מחובר ✔")), 30000));
            ASSERT_TRUE(rig.click(button(QStringLiteral("שמור והתחל סריקה"))));
            EXPECT_TRUE(rig.wait_gone(label(QStringLiteral("מחובר ✔"))));
        }))
        return;
    if (!rig.step("tray: the YouTube connect window tests the key", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("🔴 יוטיוב: חיבור…")}));
            ASSERT_TRUE(rig.click(button(QStringLiteral("בדוק ושמור"))));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("✔ יוטיוב מחובר!")), 30000));
            // Other windows have a button with this word too, so the search is narrowed to the
            // YouTube window.
            ASSERT_TRUE(rig.click(button(QStringLiteral("סגור")).within(QStringLiteral("חיבור ליוטיוב"))));
        }))
        return;
    if (!rig.step("tray: the Spotify connect window opens the sign-in page", [&] {
            // Comes before the window is opened and its button pressed; if it fails, the step ends
            // with no sign-in started.
            ASSERT_TRUE(rig.hold_sign_in_port());
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("🟢 ספוטיפיי")}));
            ASSERT_TRUE(rig.click(button(QStringLiteral("התחבר לספוטיפיי"))));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("נפתח דפדפן")), 30000));
            // The slash in front makes the host name begin right there, and the question mark
            // demands a query behind the path. All opened addresses are joined, so earlier ones do
            // no harm.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return rig.opened().join(' ').contains(QStringLiteral("/accounts.spotify.com/authorize?")); },
                WAIT_MS))
                << rig.opened().join('\n').toStdString();
            ASSERT_TRUE(rig.click(button(QStringLiteral("סגור")).within(QStringLiteral("חיבור לספוטיפיי"))));
        }))
        return;
    if (!rig.step("tray: the search window back to its place", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("החזר את חלון החיפוש למקום הרגיל")}));
            // isNull() asks for a JSON null; an undefined value or a stored position would not
            // pass.
            EXPECT_TRUE(QTest::qWaitFor([&] { return rig.setting(QStringLiteral("popup_pos")).isNull(); }, WAIT_MS));
        }))
        return;
    if (!rig.step("tray: scan the computer again", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("סרוק את המחשב מחדש")}));
            EXPECT_TRUE(rig.wait_log(QStringLiteral("Scan done"), 60000));
        }))
        return;

    // The tray's row that forgets spots taught by hand shows only once a drop the program could
    // not place was taught; Traktor's drawn window shows both decks, so a hand drag just loads.
    if (!rig.step("a song dragged by hand onto deck A loads it", [&] {
            // The query is lower case while the song's name has a capital, so the search has to
            // ignore case to find the row.
            ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
            const auto row =
                rig.wait_for(Find::containing(QStringLiteral("Dana - Moonwalk")).with_role(QStringLiteral("cell")));
            ASSERT_TRUE(row);
            // The drag starts at the middle of the found cell, so the ASSERT above must come
            // first: an empty result has no center. The target point lies in deck A of the drawn
            // window.
            xi::drag(row->center(), QPoint(300, 200));
            const auto drop = rig.next_drop(30000);
            ASSERT_TRUE(drop) << "Traktor took no drop";
            // Field 1 of the drop's record is the deck's letter.
            EXPECT_EQ(drop->value(1), QLatin1String("A"));
            EXPECT_TRUE(rig.wait_log(QStringLiteral("manual drag result CopyAction")));
            EXPECT_FALSE(tray_row(rig, QStringLiteral("שכח את המקומות")));
        }))
        return;

    // Comes last, since every step above needs the program running.
    rig.quit_step();
}

// The two rounds of the duplicate finder depend on each other: song 4, the copy, is moved aside,
// put back, found again and finally deleted. The page steps after them reuse one settings window.
TEST(Program, SettingsWindow) {
    Rig rig({.tester = false, .telegram = true});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    ASSERT_TRUE(rig.start());
    if (!rig.wake_step())
        return;

    // ---- the duplicate finder: a scan, the copy moved aside, its folder, put back; again and
    // sent to the Trash for good.
    const QString review = rig.home() + QStringLiteral("/כפילויות לבדיקה");
    // Shared by both rounds; the caller must have started the scan already. A failing ASSERT in
    // here leaves just this lambda, and the caller's step continues behind the call.
    auto scan_and_move = [&] {
        ASSERT_TRUE(rig.wait_for(Find::containing(QStringLiteral("Kayo - Sunrise (copy).mp3")), 60000));
        ASSERT_TRUE(rig.click(button(QStringLiteral("📦 העבר את המסומנים"))));
        // The list's own button also contains this word, so the confirming one is asked for by
        // name and within its own window.
        ASSERT_TRUE(
            rig.click(Find::named(QStringLiteral("העבר")).with_role(BUTTON).within(QStringLiteral("העברה לבדיקה"))));
        // The button to open the folder is given 60 seconds to appear. The check that the file has
        // left its old place comes after it, so it does not run while the move may still be going
        // on.
        ASSERT_TRUE(rig.click(button(QStringLiteral("📂 פתח את התיקייה")), 1, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.opened().join(' ').contains(review); }, WAIT_MS))
            << rig.opened().join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(rig.song_path(4)));
        ASSERT_TRUE(rig.click(button(QStringLiteral("סגור")).within(QStringLiteral("שירים כפולים"))));
    };
    if (!rig.step("settings: the library page's duplicate finder scans and moves the copy aside", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("ספרייה וכפולים")));
            ASSERT_TRUE(rig.click(button(QStringLiteral("חפש")).within(SETTINGS)));
            scan_and_move();
            // The window is closed so that the following steps start from the tray alone;
            // settings_page() opens it again later.
            EXPECT_TRUE(rig.close_window(SETTINGS));
        }))
        return;
    if (!rig.step("tray: the duplicates' review folder", [&] {
            ASSERT_TRUE(rig.tray_entry(
                {QStringLiteral("🧹 שירים כפולים"), QStringLiteral("📂 פתח את תיקיית הבדיקה")}));
            // scan_and_move() has already opened this folder once, so one entry would prove
            // nothing. The second one has to come from this press of the tray's entry.
            EXPECT_TRUE(QTest::qWaitFor([&] { return rig.opened().filter(review).size() >= 2; }, WAIT_MS))
                << rig.opened().join('\n').toStdString();
        }))
        return;
    if (!rig.step("tray: the duplicates put back", [&] {
            ASSERT_TRUE(
                rig.tray_entry({QStringLiteral("🧹 שירים כפולים"), QStringLiteral("↶ החזר הכל למקום")}));
            ASSERT_TRUE(rig.click(button(QStringLiteral("↶ החזר הכל")).within(QStringLiteral("להחזיר למקום?"))));
            EXPECT_TRUE(rig.wait_log(QStringLiteral("notify: ↶ הוחזרו 1 קבצים למקום")));
            // The file's return is polled as well as announced, because the next scan finds a
            // duplicate just when song 4 is back in its place.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(rig.song_path(4)); }, 30000));
        }))
        return;
    if (!rig.step("tray: the duplicate finder, and the copy deleted for good", [&] {
            ASSERT_TRUE(
                rig.tray_entry({QStringLiteral("🧹 שירים כפולים"), QStringLiteral("🔍 חפש שירים כפולים")}));
            scan_and_move();
            ASSERT_TRUE(rig.tray_entry(
                {QStringLiteral("🧹 שירים כפולים"), QStringLiteral("🗑 מחק סופית")}));
            ASSERT_TRUE(rig.click(button(QStringLiteral("🗑 מחק")).within(QStringLiteral("מחיקה סופית"))));
            EXPECT_TRUE(
                rig.wait_log(QStringLiteral("notify: 🗑 1 קבצים כפולים עברו לסל המחזור")));
            // isEmpty() is also true for a folder that does not exist, so this fails in both
            // cases, no trash folder and nothing in it. Without NoDotAndDotDot the entries "." and
            // ".." would count as contents.
            EXPECT_FALSE(QDir(rig.home() + QStringLiteral("/.local/share/Trash/files"))
                             .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
            EXPECT_FALSE(QFile::exists(rig.song_path(4)));
        }))
        return;

    // ---- every page of the settings window, its main control pressed once
    if (!rig.step("settings: decks: the automatic positions switch", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("דקים וטעינה")));
            const auto sw = switch_of(rig, QStringLiteral("מיקום אוטומטי של הדקים"));
            ASSERT_TRUE(sw);
            xi::click(sw->center());
            // The first change must be seen before the second click; two quick clicks could end at
            // true without the false ever being observed. The same rect serves both clicks, as the
            // page stays where it is.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return rig.setting(QStringLiteral("auto_positions")) == false; }, WAIT_MS));
            xi::click(sw->center());
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return rig.setting(QStringLiteral("auto_positions")) == true; }, WAIT_MS));
        }))
        return;
    if (!rig.step("settings: the song now: the last song loaded", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("השיר עכשיו")));
            ASSERT_TRUE(rig.click(
                Find::containing(QStringLiteral("השיר האחרון שטענתי")).with_role(QStringLiteral("radio button"))));
            // Checks that the setting has left "auto"; the new value itself is not compared.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return rig.setting(QStringLiteral("now_source")) != QStringLiteral("auto"); }, WAIT_MS));
        }))
        return;
    if (!rig.step("settings: Telegram: the connect window and a sync", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("טלגרם")));
            ASSERT_TRUE(rig.click(button(QStringLiteral("חיבור / קבוצות"))));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("מחובר ✔")), 30000));
            // Cancelled rather than saved, so the sync that follows comes from the button on the
            // settings page and not from this window.
            ASSERT_TRUE(rig.click(button(QStringLiteral("ביטול")).within(QStringLiteral("חיבור לטלגרם"))));
            ASSERT_TRUE(rig.click(button(QStringLiteral("סנכרן")).within(SETTINGS)));
            EXPECT_TRUE(rig.wait_log(QStringLiteral("telegram sync done"), 60000));
        }))
        return;
    if (!rig.step("settings: Hebrew: the whole library for Traktor, asked and cancelled", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("עברית")));
            // This label has the Hebrew maqaf before Traktor, while the window's title two lines
            // below has a plain hyphen. They look alike but are different characters, so one
            // cannot be copied over the other.
            ASSERT_TRUE(rig.click(button(QStringLiteral("התאם ל־Traktor"))));
            // The question has to be on the screen before it is cancelled; cancelling leaves the
            // library's names as they are.
            ASSERT_TRUE(rig.wait_for(button(QStringLiteral("כן, לשנות")), 30000));
            ASSERT_TRUE(rig.click(button(QStringLiteral("ביטול")).within(QStringLiteral("התאם ל-Traktor"))));
        }))
        return;
    if (!rig.step("settings: YouTube and Spotify: the YouTube connect window", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("יוטיוב וספוטיפיי")));
            ASSERT_TRUE(rig.click(button(QStringLiteral("חיבור")).within(SETTINGS)));
            ASSERT_TRUE(rig.click(button(QStringLiteral("בדוק ושמור"))));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("✔ יוטיוב מחובר!")), 30000));
            ASSERT_TRUE(rig.click(button(QStringLiteral("סגור")).within(QStringLiteral("חיבור ליוטיוב"))));
        }))
        return;
    if (!rig.step("settings: the computer's performance is measured", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("ביצועי המחשב")));
            // The general page has a button with the same words, so the page must be chosen first;
            // within(SETTINGS) alone does not tell them apart.
            ASSERT_TRUE(rig.click(button(QStringLiteral("בדוק עכשיו")).within(SETTINGS)));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("מעבד בשימוש:")), 60000));
        }))
        return;
    if (!rig.step("settings: general: the help window", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("כללי ועזרה")));
            ASSERT_TRUE(rig.click(button(QStringLiteral("פתח עזרה"))));
            ASSERT_TRUE(rig.click(button(QStringLiteral("סגור")).within(QStringLiteral("איך זה עובד"))));
        }))
        return;
    if (!rig.step("settings: general: the self-check runs", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("כללי ועזרה")));
            ASSERT_TRUE(rig.click(button(QStringLiteral("בדוק עכשיו")).within(SETTINGS)));
            ASSERT_TRUE(rig.wait_for(window(QStringLiteral("DJ Velmora · בדיקה עצמית")), 30000));
            // Matches the beginning of the line, whatever the result: the step proves that the
            // self-check ran to its report, not that it found everything in order.
            EXPECT_TRUE(rig.wait_log(QStringLiteral("self check: "), 120000));
            ASSERT_TRUE(rig.click(button(QStringLiteral("סגור")).within(QStringLiteral("בדיקה עצמית")), 1, 120000));
        }))
        return;
    rig.quit_step();
}

} // namespace
} // namespace velmora::programtest

namespace velmora::programtest {
namespace {

// Types text into the text field named name (or holding the placeholder), clicked first.
bool type_into(Rig &rig, const Find &field, const QString &text) {
    // The click gives the field the keyboard; without it the keys would go to whatever has the
    // focus. A field that is not found returns false and leaves the report to the caller's ASSERT.
    const auto f = rig.click(field);
    if (!f)
        return false;
    // Typing goes through keys, so it fails for text with a character that no key produces. This
    // gets its own message, to tell it from a field that was not found.
    if (!xi::type_text(text)) {
        ADD_FAILURE() << "no key types " << text.toStdString();
        return false;
    }
    return true;
}

// Starts with an account that is not signed in and a privacy notice not yet accepted. The notice
// must be closed first, and the bug report, terms and sign-in steps then build on the same run.
TEST(Program, TesterEdition) {
    Rig rig({.tester = true, .telegram = false});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    ASSERT_TRUE(rig.start());
    if (!rig.step("the privacy notice opens at the first start", [&] {
            // Up to 60 seconds, because the program is still starting when this step begins.
            ASSERT_TRUE(
                rig.click(button(QStringLiteral("הבנתי")).within(QStringLiteral("DJ Velmora · פרטיות")), 1, 60000));
            // What is stored is some text, not a switch, so any non-empty value counts as seen.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !rig.setting(QStringLiteral("privacy_seen")).toString().isEmpty(); }, WAIT_MS));
            EXPECT_TRUE(rig.wait_whole_log(QStringLiteral("activated (Traktor running)"), 60000));
        }))
        return;
    if (!rig.step("the tray shows the tester edition's rows", [&] {
            const std::vector<Seen> menu = rig.open_tray_menu();
            QStringList names;
            for (const Seen &s : menu)
                names << s.name;
            xi::press(QStringLiteral("escape"));
            const QString all = names.join(QLatin1Char('\n'));
            for (const char *row : {"🐞 שלח תקלה למפתח…", "פרטיות — מה נשלח ולאן", "שלח למפתח דיווח טכני",
                                    "תנאי שימוש – טלגרם", "טלגרם: חיבור ובחירת קבוצות…"})
                EXPECT_TRUE(all.contains(QString::fromUtf8(row))) << row;
            // Looked up in the text of the whole menu, so a single entry that mentions either
            // service is enough to fail.
            for (const char *row : {"יוטיוב", "ספוטיפיי"})
                EXPECT_FALSE(all.contains(QString::fromUtf8(row))) << "no playlist sources in this edition: " << row;
        }))
        return;
    if (!rig.step("tray: 🐞 a bug report is sent to the maker's server", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("🐞 שלח תקלה למפתח…")}));
            // The text mixes Latin and Hebrew letters, so both the typing and the encoding of the
            // report are put to the test.
            ASSERT_TRUE(type_into(rig, Find::of_role(QStringLiteral("text")).within(QStringLiteral("שלח תקלה")),
                                  QStringLiteral("Deck A לא נטען")));
            ASSERT_TRUE(rig.click(Find::named(QStringLiteral("שלח")).with_role(BUTTON)));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("נשלח ✔")), 60000));
            bool sent = false;
            // The requests are read once, without polling, which relies on the wait for the sent
            // label above. Path and text must match in the same request, and the body must carry
            // the Hebrew as plain UTF-8, not as escapes.
            for (const test::HttpRequest &r : rig.http().requests())
                sent = sent || (r.path == QLatin1String("/v1/bug") &&
                                QString::fromUtf8(r.body).contains(QStringLiteral("Deck A לא נטען")));
            EXPECT_TRUE(sent) << "the maker's server got no bug report with the text";
            ASSERT_TRUE(
                rig.click(Find::named(QStringLiteral("סגור")).with_role(BUTTON).within(QStringLiteral("שלח תקלה"))));
        }))
        return;
    if (!rig.step("tray: the privacy notice", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("פרטיות — מה נשלח ולאן")}));
            ASSERT_TRUE(rig.click(button(QStringLiteral("הבנתי")).within(QStringLiteral("DJ Velmora · פרטיות"))));
        }))
        return;
    if (!rig.step("tray: the technical report switch, off and on", [&] {
            // Off first, so the setting has to start as true; the second flip puts it back.
            flip(rig, QStringLiteral("שלח למפתח דיווח טכני"), QStringLiteral("report_tech"), false);
            flip(rig, QStringLiteral("שלח למפתח דיווח טכני"), QStringLiteral("report_tech"), true);
        }))
        return;
    if (!rig.step("tray: the Telegram terms", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("תנאי שימוש – טלגרם")}));
            ASSERT_TRUE(rig.click(button(QStringLiteral("סגור")).within(QStringLiteral("תנאי שימוש"))));
        }))
        return;
    if (!rig.step("tray: the Telegram connect window, after the terms, up to the code", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("טלגרם: חיבור ובחירת קבוצות…")}));
            // The terms are ticked before the button that agrees to them is pressed, and the
            // connect window's fields come after both.
            ASSERT_TRUE(rig.click(Find::containing(QStringLiteral("קראתי, הבנתי"))));
            ASSERT_TRUE(rig.click(button(QStringLiteral("אני מסכים/ה ומתחבר/ת"))));
            const QString connect = QStringLiteral("חיבור לטלגרם");
            ASSERT_TRUE(type_into(rig, Find::named(QStringLiteral("api_id:")).with_role(QStringLiteral("text")),
                                  QStringLiteral("12345")));
            ASSERT_TRUE(type_into(rig, Find::named(QStringLiteral("api_hash:")).with_role(QStringLiteral("text")),
                                  QStringLiteral("0123456789abcdef0123456789abcdef")));
            // This field is found by its tip, unlike the two above, which are found by their
            // names.
            ASSERT_TRUE(type_into(rig, Find::of_role(QStringLiteral("text")).with_tip(QStringLiteral("+972")),
                                  QStringLiteral("+972501234567")));
            // A picture of the window with the steps of the DJ's own key.
            const auto window = rig.wait_for(Find::containing(connect).with_role(QStringLiteral("dialog")));
            // Within this step the local window hides the helper function of the same name. It is
            // checked here because its rect is used for the picture.
            ASSERT_TRUE(window);
            EXPECT_TRUE(rig.find(label(QStringLiteral("Create application")).within(connect)));
            EXPECT_TRUE(Rig::shoot(QStringLiteral("telegram_steps.png"), window->rect));
            // Pressed after the picture and the check of the steps, which concern the window as it
            // is before a code is asked for.
            ASSERT_TRUE(rig.click(button(QStringLiteral("שלח קוד")).within(connect)));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("טלגרם שלח לך קוד")), 30000));
            // The sign-in ends here on purpose of the step's scope: no code is entered, so the
            // account stays signed out.
            ASSERT_TRUE(rig.click(button(QStringLiteral("ביטול")).within(connect)));
        }))
        return;
    if (!rig.step("settings: privacy and reports: the privacy notice and the bug report window", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("פרטיות ודיווחים")));
            ASSERT_TRUE(rig.click(button(QStringLiteral("קרא")).within(SETTINGS)));
            ASSERT_TRUE(rig.click(button(QStringLiteral("הבנתי")).within(QStringLiteral("DJ Velmora · פרטיות"))));
            // The same words name a button on the settings page and the window it opens: here they
            // find the button, below they are the scope for cancelling.
            ASSERT_TRUE(rig.click(button(QStringLiteral("שלח תקלה")).within(SETTINGS)));
            ASSERT_TRUE(
                rig.click(Find::named(QStringLiteral("ביטול")).with_role(BUTTON).within(QStringLiteral("שלח תקלה"))));
        }))
        return;
    if (!rig.step("settings: general: the update check", [&] {
            ASSERT_TRUE(settings_page(rig, QStringLiteral("כללי ועזרה")));
            // In this edition the button with these words on the general page leads to the update
            // check; in SettingsWindow the same words start the self-check.
            ASSERT_TRUE(rig.click(button(QStringLiteral("בדוק עכשיו")).within(SETTINGS)));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("✔ יש לך את הגרסה האחרונה")), 60000));
            EXPECT_TRUE(rig.close_window(SETTINGS));
        }))
        return;
    if (!rig.step("the search window: 🐞 with a picture of the screen, no playlist sources", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("sunrise")));
            // Asked once, with no wait, so it has to follow the search, when the search window is
            // already up.
            EXPECT_FALSE(rig.find(Find::of_role(QStringLiteral("check box")).with_tip(QStringLiteral("🔴"))));
            ASSERT_TRUE(rig.click(Find::named(QStringLiteral("🐞")).with_role(BUTTON)));
            const auto shot = rig.wait_for(Find::containing(QStringLiteral("לצרף צילום של המסך")));
            ASSERT_TRUE(shot);
            // The picture must be ticked without any press by the user when the window is opened
            // from the search.
            EXPECT_TRUE(shot->checked());
            // Cancelled, so this step sends no second report.
            ASSERT_TRUE(
                rig.click(Find::named(QStringLiteral("ביטול")).with_role(BUTTON).within(QStringLiteral("שלח תקלה"))));
        }))
        return;
    rig.quit_step();
}

} // namespace
} // namespace velmora::programtest
