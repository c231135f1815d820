// The running program on a desktop where nothing opens a folder or a page (no file manager, no
// browser): the song menu's folder, the Telegram guide and the duplicates' review folders (of two
// drives, in one window) are shown in the address window, in the words of what was to open them,
// and the Spotify window's line says the sign-in waits, the program's name whole. On the way,
// pictures of the windows whose Hebrew texts hold steps and paths (kept in the build folder's
// screenshots/).
#include "own_volume.h"
#include "program_rig.h"
#include "x_input.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::programtest {
namespace {

namespace xi = test::xinput;

const QString SETTINGS_TITLE = QStringLiteral("DJ Velmora · הגדרות");
// One folder has the singular title and several have the plural. The two part before their ends
// and neither contains the other, so a search for a title holding one never finds the other.
const QString FOLDER_BOX = QStringLiteral("פתיחת תיקייה");
const QString PAGE_BOX = QStringLiteral("פתיחת כתובת");
const QString FOLDERS_BOX = QStringLiteral("פתיחת תיקיות");

Find push(const QString &part) { return Find::containing(part).with_role(QStringLiteral("push button")); }
Find dialog(const QString &title_part) { return Find::containing(title_part).with_role(QStringLiteral("dialog")); }

// The text without its invisible direction marks.
QString unmarked(QString text) {
    // Drops the directional isolates U+2066 to U+2069 and the marks U+200E and U+200F, so that a
    // path shown as U+2066 /music/a U+2069 compares equal to /music/a. Other invisible characters,
    // such as the no-break space, stay.
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F;
    });
    return text;
}

bool open_settings_on(Rig &rig, const QString &page) {
    // The tray entry is chosen just when no settings window is found, so a later step can call
    // this again and turn the page in the window already open. False means that the entry or the
    // page could not be reached.
    if (!rig.find(dialog(SETTINGS_TITLE)) && !rig.tray_entry({QStringLiteral("⚙ הגדרות…")}))
        return false;
    return rig.click(Find::containing(page).with_role(QStringLiteral("list item"))).has_value();
}

// A picture of the program's window whose title holds title.
void picture(Rig &rig, const QString &file, const QString &title) {
    const auto w = rig.wait_for(dialog(title));
    // A failed assertion leaves this helper alone; the calling step goes on to its next statement.
    ASSERT_TRUE(w) << title.toStdString();
    EXPECT_TRUE(Rig::shoot(file, w->rect)) << file.toStdString();
}

// The address window titled title says says and shows the address (what it returns); closed again.
QString address_window(Rig &rig, const QString &title, const QString &says, const QString &file) {
    if (!rig.wait_for(dialog(title))) {
        // The ASSERT macros need a function returning void, so the failure is added by hand here.
        // The empty result then also fails the caller's comparison.
        ADD_FAILURE() << "no address window " << title.toStdString();
        return {};
    }
    EXPECT_TRUE(rig.wait_for(label(says).within(title))) << says.toStdString();
    const auto field = rig.find(Find::of_role(QStringLiteral("text")).within(title));
    EXPECT_TRUE(field);
    // Read before the window is closed below, as the field goes with it. The direction marks are
    // taken out here, so callers can compare with plain paths.
    const QString shown = field ? unmarked(rig.text_of(*field)) : QString();
    picture(rig, file, title);
    EXPECT_TRUE(rig.click(push(QStringLiteral("סגור")).within(title)));
    EXPECT_TRUE(rig.wait_gone(dialog(title)));
    return shown;
}

} // namespace

// The steps run in order on one running program, and a step that returns false ends the test,
// because later steps build on what earlier ones left: the duplicates step presses a button on the
// library page that the step before it opened.
TEST(Program, AddressesWhereNothingOpensThem) {
    Rig rig({.tester = false, .telegram = true, .opener = false});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    // A second drive with a copy of a song: the duplicates move from both drives.
    const test::OwnVolume usb(QStringLiteral("USB"));
    // The second drive is optional. Without it the test still runs, and the duplicates step
    // expects the window for one folder in place of the one for several.
    if (usb.mounted()) {
        // QFile::copy creates no folders, so Music has to be there first. Both are done before the
        // program starts.
        ASSERT_TRUE(QDir().mkpath(usb.path() + QStringLiteral("/Music")));
        ASSERT_TRUE(QFile::copy(rig.song_path(0), usb.path() + QStringLiteral("/Music/") + songs()[0].file));
    } else {
        std::printf("[ note     ] one drive only: %s\n", usb.why().c_str());
    }
    ASSERT_TRUE(rig.start());
    if (!rig.wake_step())
        return;
    if (!rig.step("song menu: 📂 shows the song's folder to copy", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
            const auto row =
                rig.wait_for(Find::containing(QStringLiteral("Dana - Moonwalk")).with_role(QStringLiteral("cell")));
            ASSERT_TRUE(row);
            const std::vector<Seen> menu = rig.open_menu(row->center());
            ASSERT_TRUE(!menu.empty() && rig.choose(menu, {QStringLiteral("📂 פתח בתיקייה")}));
            // The address must be the song's whole folder without the file name: for /a/b/song.mp3
            // it is /a/b. Index 1 is the song that the search for moonwalk brings up.
            EXPECT_EQ(address_window(rig, FOLDER_BOX, QStringLiteral("לא נמצאה תוכנה שפותחת תיקיות"),
                                     QStringLiteral("song_folder_address.png")),
                      QFileInfo(rig.song_path(1)).absolutePath());
        }))
        return;
    if (!rig.step("the YouTube and Spotify connect windows: their set-up steps", [&] {
            const struct {
                const char *entry, *title, *step, *file;
            } windows[] = {
                {"🔴 יוטיוב: חיבור…", "חיבור ליוטיוב", "Create credentials", "youtube_steps.png"},
                {"🟢 ספוטיפיי", "חיבור לספוטיפיי", "Create app", "spotify_steps.png"},
            };
            // Both windows go through the same walk. Waiting for the step's text before the
            // picture makes sure the instructions are on screen, and closing the window leaves the
            // tray free for the next entry.
            for (const auto &w : windows) {
                const QString title = QString::fromUtf8(w.title);
                ASSERT_TRUE(rig.tray_entry({QString::fromUtf8(w.entry)}));
                EXPECT_TRUE(rig.wait_for(label(QString::fromUtf8(w.step)).within(title))) << w.step;
                picture(rig, QString::fromUtf8(w.file), title);
                ASSERT_TRUE(rig.click(push(QStringLiteral("סגור")).within(title)));
                EXPECT_TRUE(rig.wait_gone(dialog(title)));
            }
        }))
        return;
    if (!rig.step("the Spotify window without a browser: its line keeps the program's name whole", [&] {
            const QString title = QStringLiteral("חיבור לספוטיפיי");
            ASSERT_TRUE(rig.hold_sign_in_port());
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("🟢 ספוטיפיי")}));
            ASSERT_TRUE(rig.click(push(QStringLiteral("התחבר לספוטיפיי")).within(title)));
            // The sign-in's receiver listens on a fixed port a program outside the tests may hold.
            const QString waits = QStringLiteral("לא נפתח דפדפן");
            const QString held = QStringLiteral("תפוס במחשב");
            // Two different lines can end this wait: no browser was opened, or the port is taken.
            // Waiting for the first alone would run into the time limit on a machine where the
            // port is in use.
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.find(label(waits)) || rig.find(label(held)); }, WAIT_MS));
            if (rig.find(label(held))) {
                std::printf("[ note     ] the sign-in's port is taken here: no picture of the waiting line\n");
            } else {
                // The expected text spells out the isolates around the name and the no-break space
                // U+00A0 inside it. The isolates keep the Latin name in order within the Hebrew
                // line, and the no-break space keeps a line break from splitting it; an ordinary
                // space there would not match.
                EXPECT_TRUE(rig.find(label(QStringLiteral("ואשר את \u2066DJ\u00A0Velmora\u2069. מחכה…")).within(title)))
                    << "the name is not one piece";
                EXPECT_TRUE(rig.wait_for(dialog(PAGE_BOX))) << "the sign-in's address is not shown";
                // The address window is closed before the picture, which is taken of a screen area
                // and would show whatever lies over the Spotify window.
                EXPECT_TRUE(rig.click(push(QStringLiteral("סגור")).within(PAGE_BOX)));
                EXPECT_TRUE(rig.wait_gone(dialog(PAGE_BOX)));
                picture(rig, QStringLiteral("spotify_status.png"), title);
            }
            // Reached from both branches, so the connect window is closed whether or not the port
            // was free.
            ASSERT_TRUE(rig.click(push(QStringLiteral("סגור")).within(title)));
            EXPECT_TRUE(rig.wait_gone(dialog(title)));
        }))
        return;
    if (!rig.step("settings: Telegram's guide is a page, shown to copy", [&] {
            ASSERT_TRUE(open_settings_on(rig, QStringLiteral("טלגרם")));
            ASSERT_TRUE(rig.click(push(QStringLiteral("פתח מדריך")).within(SETTINGS_TITLE)));
            // Just the ending is checked, which leaves the guide's folder open. The settings
            // window stays open for the next step.
            EXPECT_TRUE(
                address_window(rig, PAGE_BOX, QStringLiteral("לא נמצא דפדפן"), QStringLiteral("guide_address.png"))
                    .endsWith(QStringLiteral(".html")));
        }))
        return;
    if (!rig.step("settings: the library page and its file picker", [&] {
            ASSERT_TRUE(open_settings_on(rig, QStringLiteral("ספרייה וכפולים")));
            // This text belongs to the library page, so finding it shows that the page has turned
            // before the picture is taken.
            ASSERT_TRUE(rig.wait_for(label(QStringLiteral("Export Collection in xml format")).within(SETTINGS_TITLE)));
            picture(rig, QStringLiteral("settings_library.png"), SETTINGS_TITLE);
            ASSERT_TRUE(rig.click(push(QStringLiteral("בחר קובץ")).within(SETTINGS_TITLE)));
            picture(rig, QStringLiteral("picker.png"), QStringLiteral("בחר את קובץ ה-XML של Rekordbox"));
            // Escape leaves the picker without choosing a file, so the library setting is not
            // changed by the visit.
            xi::press(QStringLiteral("escape"));
            EXPECT_TRUE(rig.wait_gone(dialog(QStringLiteral("בחר את קובץ ה-XML של Rekordbox"))));
        }))
        return;
    if (!rig.step("duplicates: the moved window and the review folder's address", [&] {
            // The settings window still shows the library page from the step before, and this
            // button is on it.
            ASSERT_TRUE(rig.click(push(QStringLiteral("חפש")).within(SETTINGS_TITLE)));
            ASSERT_TRUE(rig.wait_for(Find::containing(QStringLiteral("Kayo - Sunrise (copy).mp3")), 60000));
            ASSERT_TRUE(rig.click(push(QStringLiteral("📦 העבר את המסומנים"))));
            // The button behind this dialog also holds the word searched for here, as its text is
            // the same word with more after it. Limiting the search to the confirmation dialog
            // keeps the click from landing on that one.
            ASSERT_TRUE(rig.click(push(QStringLiteral("העבר")).within(QStringLiteral("העברה לבדיקה"))));
            // The message box: the whole screen, as it shows no window of its own to the reader.
            ASSERT_TRUE(rig.wait_for(push(QStringLiteral("📂 פתח את התיקייה")), 60000));
            EXPECT_TRUE(Rig::shoot(QStringLiteral("moved.png"), QGuiApplication::primaryScreen()->geometry()));
            ASSERT_TRUE(rig.click(push(QStringLiteral("📂 פתח את התיקייה"))));
            if (!usb.mounted()) {
                const QString review = address_window(rig, FOLDER_BOX, QStringLiteral("לא נמצאה תוכנה שפותחת תיקיות"),
                                                      QStringLiteral("review_address.png"));
                // The slash at the end asks for a folder inside the review folder; its own name is
                // left open. An empty answer from address_window fails here too.
                EXPECT_TRUE(review.startsWith(rig.home() + QStringLiteral("/כפילויות לבדיקה/")))
                    << review.toStdString();
            } else {
                // Both drives' folders in one window, each in a line of its own, not two windows
                // alike on top of each other.
                ASSERT_TRUE(rig.wait_for(dialog(FOLDERS_BOX))) << "no window of the folders";
                QTest::qWait(500); // a second window, were there one, would show by now
                int boxes = 0;
                QStringList shown;
                // Kept in one variable because seen.window is an index into this very list; an
                // index from one snapshot means nothing in another.
                const std::vector<Seen> all = rig.snapshot();
                for (const Seen &seen : all) {
                    // Counts top-level windows with either title. One window for both drives gives
                    // 1, while two single-folder windows would give 2 and fail below.
                    if (seen.depth == 1 && seen.showing() &&
                        (seen.name.contains(FOLDER_BOX) || seen.name.contains(FOLDERS_BOX)))
                        ++boxes;
                    // A negative window index means the element belongs to no window, so it is
                    // ruled out before the index is used. The text fields of other windows are
                    // passed over by the title.
                    if (seen.showing() && seen.role == QLatin1String("text") && seen.window >= 0 &&
                        all[std::size_t(seen.window)].name.contains(FOLDERS_BOX))
                        shown << unmarked(rig.text_of(seen));
                }
                EXPECT_EQ(boxes, 1) << "address windows: " << boxes;
                ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
                // The checks below do not depend on the order; sorting gives a failure message the
                // same order from run to run.
                shown.sort();
                // One line must hold the review folder under the home folder and one the review
                // folder on the second drive. Two lines from the same drive would give counts of 2
                // and 0, which fails although the number of lines is right.
                EXPECT_TRUE(shown.filter(rig.home() + QStringLiteral("/כפילויות לבדיקה/")).size() == 1 &&
                            shown.filter(usb.path() + QStringLiteral("/כפילויות לבדיקה/")).size() == 1)
                    << shown.join(u'\n').toStdString();
                picture(rig, QStringLiteral("review_addresses_two_drives.png"), FOLDERS_BOX);
                EXPECT_TRUE(rig.click(push(QStringLiteral("סגור")).within(FOLDERS_BOX)));
                EXPECT_TRUE(rig.wait_gone(dialog(FOLDERS_BOX)));
            }
            ASSERT_TRUE(rig.click(push(QStringLiteral("סגור")).within(QStringLiteral("שירים כפולים"))));
        }))
        return;
    if (!rig.step("settings: the general page, the help and the self-check", [&] {
            ASSERT_TRUE(open_settings_on(rig, QStringLiteral("כללי ועזרה")));
            ASSERT_TRUE(rig.wait_for(label(QStringLiteral("פתיחה גם ב-Tab")).within(SETTINGS_TITLE)));
            picture(rig, QStringLiteral("settings_general.png"), SETTINGS_TITLE);
            ASSERT_TRUE(rig.click(push(QStringLiteral("פתח עזרה")).within(SETTINGS_TITLE)));
            picture(rig, QStringLiteral("help_steps.png"), QStringLiteral("איך זה עובד"));
            ASSERT_TRUE(rig.click(push(QStringLiteral("סגור")).within(QStringLiteral("איך זה עובד"))));
            EXPECT_TRUE(rig.wait_gone(dialog(QStringLiteral("איך זה עובד"))));
            // Asked for again because the help window came in between: this works whether the
            // settings window stayed open or has to be opened anew.
            ASSERT_TRUE(open_settings_on(rig, QStringLiteral("כללי ועזרה")));
            ASSERT_TRUE(rig.click(push(QStringLiteral("בדוק עכשיו")).within(SETTINGS_TITLE)));
            // The self-check window gets up to a minute to appear, and its rows are given more
            // time after that, since the window alone does not show that they are filled in.
            ASSERT_TRUE(rig.wait_for(dialog(QStringLiteral("בדיקה עצמית")), 60000));
            QTest::qWait(3000); // the check's rows
            picture(rig, QStringLiteral("selfcheck.png"), QStringLiteral("בדיקה עצמית"));
            EXPECT_TRUE(rig.click(push(QStringLiteral("סגור")).within(QStringLiteral("בדיקה עצמית"))));
        }))
        return;
    rig.quit_step();
}

} // namespace velmora::programtest
