// Pictures of the windows a DJ meets first, taken from the running program on its display and kept
// in the build folder's screenshots/ to be looked at: the tray menu, the search window at its
// default size, with a song of 320 kbit/s in F♯ that Traktor does not know, moved by a drag on its
// now-playing line, made small by its edge with a long message (a Hebrew write refused on a full
// disk), the help window, the search window typing and loading over the open settings window, the
// 🆕 rows of English and Hebrew names, the settings page of decks and loading, the shortcut
// window's hint, a file picker's dates, the YouTube and Spotify connect windows' links, the
// Telegram connect window's steps, the duplicates window with a copy deep in folders, and manual deck placement
// refusing a point off the DJ program's window. Each picture is checked first for what it must show, as the
// accessibility bus places the controls: every control inside its window or menu (none cut off by an edge), every
// column of a table inside the table, and the entries, songs and columns the picture is taken for.
#include "program_rig.h"
#include "full_disk.h"
#include "x_input.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::programtest {
namespace {

namespace xi = test::xinput;

const QString SETTINGS_OF_SHOTS = QStringLiteral("DJ Velmora · הגדרות");

// Opens the settings window from the tray (when it is not open) on a page, by its name in the list.
bool on_settings_page(Rig &rig, const QString &page) {
    if (!rig.find(Find::containing(SETTINGS_OF_SHOTS).with_role(QStringLiteral("dialog"))) &&
        !rig.tray_entry({QStringLiteral("⚙ הגדרות…")}))
        return false;
    return rig.click(Find::containing(page).with_role(QStringLiteral("list item")).within(SETTINGS_OF_SHOTS))
        .has_value();
}

// The pixels of area on the screen whose colour lies within a few steps of colour.
int pixels_like(const QRect &area, const QColor &colour) {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                40)
                ++n;
        }
    return n;
}

// A push button of the program's windows (its name and role as the accessibility bus shows them).
Find push_button(const QString &name) { return Find::named(name).with_role(QStringLiteral("push button")); }
// A push button whose name holds part.
Find button_with(const QString &part) { return Find::containing(part).with_role(QStringLiteral("push button")); }

// Saves the part of the screen that area covers (with a small margin) as name.
void shoot(const QString &name, const QRect &area) { ASSERT_TRUE(Rig::shoot(name, area)) << name.toStdString(); }

QString placed(const Seen &s) {
    return QStringLiteral("%1 '%2' at %3,%4 %5x%6")
        .arg(s.role, s.name)
        .arg(s.rect.x())
        .arg(s.rect.y())
        .arg(s.rect.width())
        .arg(s.rect.height());
}

// What is cut off in the controls (all of one window or menu) within frame: a control that
// stands partly outside it, and a column heading that does not lie wholly inside its table. Rows
// of lists and tables scroll, so their cells are judged by their columns.
QStringList cut_off(const std::vector<Seen> &controls, const QRect &frame) {
    static const QStringList scrolling{QStringLiteral("table cell"), QStringLiteral("cell"),
                                       QStringLiteral("list item"), QStringLiteral("tree item")};
    QStringList out;
    const QRect room = frame.adjusted(-1, -1, 1, 1);
    std::vector<QRect> tables;
    for (const Seen &s : controls)
        if (s.showing() && (s.role == QLatin1String("table") || s.role == QLatin1String("tree") ||
                            s.role == QLatin1String("tree table")))
            tables.push_back(s.rect.adjusted(-1, -1, 1, 1));
    for (const Seen &s : controls) {
        if (!s.showing() || s.rect.isEmpty() || scrolling.contains(s.role))
            continue;
        if (!room.contains(s.rect))
            out << QStringLiteral("outside its window: ") + placed(s);
        if (s.role != QLatin1String("column header"))
            continue;
        const auto table =
            std::find_if(tables.begin(), tables.end(), [&](const QRect &t) { return t.contains(s.rect.topLeft()); });
        if (table == tables.end() || !table->contains(s.rect))
            out << QStringLiteral("a column cut off by its table: ") + placed(s);
    }
    return out;
}

// The controls of the program's window that holds a control matching what, the window first,
// from one snapshot.
std::vector<Seen> window_controls(const std::vector<Seen> &all, const Find &what) {
    int window = -1;
    for (const Seen &s : all)
        if (what.matches(s, all))
            window = s.depth == 1 ? int(&s - all.data()) : s.window;
    std::vector<Seen> out;
    for (int i = 0; i < int(all.size()); ++i)
        if (i == window || (window >= 0 && all[i].window == window))
            out.push_back(all[i]);
    return out;
}
std::vector<Seen> window_controls(Rig &rig, const Find &what) { return window_controls(rig.snapshot(), what); }

// The controls of the program's dialog whose title holds title, the dialog first, once it has come
// to rest: a window just shown may still be placed by the window manager, so its place must be the
// same in two snapshots in a row. Empty when it does not show or does not rest.
std::vector<Seen> placed_dialog(Rig &rig, const QString &title) {
    const Find what = Find::containing(title).with_role(QStringLiteral("dialog"));
    if (!rig.wait_for(what))
        return {};
    std::vector<Seen> last;
    std::vector<Seen> now;
    const bool rests = QTest::qWaitFor(
        [&] {
            now = window_controls(rig, what);
            const bool same = !now.empty() && !last.empty() && now.front().rect == last.front().rect;
            last = now;
            return same;
        },
        WAIT_MS);
    return rests ? now : std::vector<Seen>{};
}

void expect_whole(const std::vector<Seen> &controls, const QRect &frame, const char *what) {
    const QStringList cut = cut_off(controls, frame);
    EXPECT_TRUE(cut.isEmpty()) << what << ":\n" << cut.join(QLatin1Char('\n')).toStdString();
}

// Where the program's windows show, its menus left out.
QRect windows_area(Rig &rig) {
    QRect area;
    for (const Seen &s : rig.snapshot())
        if (s.depth == 1 && s.showing() && s.role != QLatin1String("menu"))
            area |= s.rect;
    return area;
}

// The names of the controls of a role.
QStringList names_of(const std::vector<Seen> &controls, const QString &role) {
    QStringList out;
    for (const Seen &s : controls)
        if (s.showing() && s.role == role)
            out << s.name;
    return out;
}

} // namespace

TEST(Program, Screenshots) {
    Rig rig({.tester = false, .telegram = true});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    // A song of one constant rate of 320 kbit/s that Traktor does not know: its rate is read
    // from the file, and so is its key, F♯, whose badge reads "F#" in the right-to-left list.
    ASSERT_TRUE(make_tone(
        rig.music() + QStringLiteral("/Rio - Carnival.mp3"), 990, QStringLiteral("Rio"), QStringLiteral("Carnival"),
        {QStringLiteral("-b:a"), QStringLiteral("320k"), QStringLiteral("-metadata"), QStringLiteral("TKEY=F#")}));
    // A copy of a song deep in folders whose last one is Hebrew: its folder is longer than the
    // duplicates window's column.
    const QString deep = rig.music() + QStringLiteral("/Sets/2026/Weddings/Summer evenings/Outdoor/חתונות קיץ בגן");
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QFile::copy(rig.song_path(0), deep + QLatin1Char('/') + songs()[0].file));
    ASSERT_TRUE(rig.start());
    if (!rig.wake_step())
        return;
    if (!rig.step("the tray menu", [&] {
            const std::vector<Seen> menu = rig.open_tray_menu();
            ASSERT_FALSE(menu.empty());
            QRect area;
            for (const Seen &s : menu)
                if (s.showing())
                    area |= s.rect;
            expect_whole(menu, menu.front().rect, "the tray menu");
            expect_whole(menu, QGuiApplication::primaryScreen()->geometry(), "the tray menu on the screen");
            const QStringList entries = names_of(menu, QStringLiteral("menu item"));
            for (const char *entry : {"פתח חיפוש", "⚙ הגדרות…", "🧹 שירים כפולים", "יציאה"})
                EXPECT_FALSE(entries.filter(QString::fromUtf8(entry)).isEmpty())
                    << entry << " is not in the menu:\n"
                    << entries.join(QLatin1Char('\n')).toStdString();
            shoot(QStringLiteral("tray_menu.png"), area);
            xi::press(QStringLiteral("escape"));
        }))
        return;
    if (!rig.step("the search window at its default size", [&] {
            xi::press(QStringLiteral("ctrl+space"));
            ASSERT_TRUE(rig.search_box());
            ASSERT_TRUE(rig.search(QStringLiteral("sunrise")));
            ASSERT_TRUE(
                rig.wait_for(Find::containing(QStringLiteral("Kayo - Sunrise")).with_role(QStringLiteral("cell"))));
            const QRect area = windows_area(rig);
            const std::vector<Seen> window = window_controls(rig, Find::of_role(QStringLiteral("text")));
            ASSERT_FALSE(window.empty());
            expect_whole(window, window.front().rect, "the search window");
            // Every column of the song list, with its heading, inside the list.
            const QStringList columns = names_of(window, QStringLiteral("column header"));
            for (const char *column : {"BPM", "סולם", "ניגונים", "פורמט", "גודל"})
                EXPECT_TRUE(columns.contains(QString::fromUtf8(column)))
                    << column << " is not among the columns: " << columns.join(QStringLiteral(" | ")).toStdString();
            shoot(QStringLiteral("search_window.png"), area);
        }))
        return;
    if (!rig.step("a song at 320 kbit/s outside Traktor", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("carnival")));
            ASSERT_TRUE(
                rig.wait_for(Find::containing(QStringLiteral("Rio - Carnival")).with_role(QStringLiteral("cell"))));
            EXPECT_TRUE(rig.find(Find::named(QStringLiteral("MP3 320")).with_role(QStringLiteral("cell"))))
                << "the song's format is not \"MP3 320\"";
            EXPECT_TRUE(rig.find(Find::named(QStringLiteral("F#")).with_role(QStringLiteral("cell"))))
                << "the song's key is not F#";
            const QRect area = windows_area(rig);
            shoot(QStringLiteral("search_320.png"), area);
        }))
        return;
    if (!rig.step("the search window moved by a drag on its now-playing line", [&] {
            const auto line =
                rig.wait_for(Find::containing(QStringLiteral("שמתנגן עכשיו")).with_role(QStringLiteral("label")));
            ASSERT_TRUE(line) << "no now-playing line";
            xi::drag(line->center(), line->center() + QPoint(-60, 40));
            ASSERT_TRUE(rig.wait_log(QStringLiteral("search window moved to")));
            ASSERT_TRUE(rig.search_box()) << "the move hid the window";
            shoot(QStringLiteral("search_moved.png"), windows_area(rig));
        }))
        return;
    if (!rig.step("the search window made small by its edge, with a long message: a Hebrew write on a full disk", [&] {
            const std::vector<Seen> before = window_controls(rig, Find::of_role(QStringLiteral("text")));
            ASSERT_FALSE(before.empty());
            const QRect was = before.front().rect;
            // The right edge dragged in as far as it goes: the window stops at its smallest size.
            const QPoint edge(was.right() - 1, was.center().y());
            xi::drag(edge, edge - QPoint(400, 0));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const std::vector<Seen> now = window_controls(rig, Find::of_role(QStringLiteral("text")));
                    return !now.empty() && now.front().rect.width() < was.width() &&
                           now.front().rect.left() == was.left();
                },
                WAIT_MS))
                << "the edge did not follow the pointer";
            // A Hebrew write from the song menu while the data folder's disk is full: the window
            // says that the write failed and why, in a message longer than its line.
            const test::FullDisk full(rig.data() + QStringLiteral("/song safety copies"));
            if (!full.mounted())
                GTEST_SKIP() << full.why();
            ASSERT_TRUE(rig.search(QStringLiteral("תגידו")));
            const auto row =
                rig.wait_for(Find::containing(QStringLiteral("עומר אדם - תגידו")).with_role(QStringLiteral("cell")));
            ASSERT_TRUE(row);
            const std::vector<Seen> menu = rig.open_menu(row->center());
            ASSERT_TRUE(!menu.empty() && rig.choose(menu, {QStringLiteral("🔄 הפוך עברית בשביל Traktor")}));
            const auto message = rig.wait_for(label(QStringLiteral("אין מקום פנוי בדיסק")));
            ASSERT_TRUE(message) << "no word of the failed write";
            EXPECT_TRUE(message->name.startsWith(QStringLiteral("⚠ לא הצלחתי לשנות את ")))
                << message->name.toStdString();
            EXPECT_FALSE(rig.step_log().contains(QStringLiteral("message: לא היה מה לשנות")));
            const std::vector<Seen> window = window_controls(rig, Find::of_role(QStringLiteral("text")));
            ASSERT_FALSE(window.empty());
            expect_whole(window, window.front().rect, "the small search window");
            const QRect area = windows_area(rig);
            shoot(QStringLiteral("search_small_long_message.png"), area);
        }))
        return;
    if (!rig.step("the help window", [&] {
            ASSERT_TRUE(
                rig.click(Find::of_role(QStringLiteral("push button")).with_tip(QStringLiteral("איך זה עובד"))));
            const std::vector<Seen> window = placed_dialog(rig, QStringLiteral("איך זה עובד"));
            ASSERT_FALSE(window.empty()) << "the help window did not show, or did not come to rest";
            const QRect area = window.front().rect;
            expect_whole(window, area, "the help window");
            shoot(QStringLiteral("help.png"), area);
            ASSERT_TRUE(rig.click(push_button(QStringLiteral("סגור")).within(QStringLiteral("איך זה עובד"))));
            EXPECT_TRUE(
                rig.wait_gone(Find::containing(QStringLiteral("איך זה עובד")).with_role(QStringLiteral("dialog"))));
            xi::press(QStringLiteral("escape"));
        }))
        return;
    if (!rig.step("the search window takes the keys and loads while the settings window is open", [&] {
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("⚙ הגדרות…")}));
            ASSERT_FALSE(placed_dialog(rig, SETTINGS_OF_SHOTS).empty()) << "the settings window did not show";
            QTest::qWait(400); // a hand's pause after the window took the focus
            xi::press(QStringLiteral("ctrl+space"));
            ASSERT_TRUE(rig.search_box()) << "the search window did not take the keyboard";
            ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
            ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Dana - Moonwalk"))));
            EXPECT_TRUE(rig.find(Find::containing(SETTINGS_OF_SHOTS).with_role(QStringLiteral("dialog"))));
            shoot(QStringLiteral("search_over_settings.png"), windows_area(rig));
            // Pinned, the window stays after the load and names the song it loaded.
            const auto pin = rig.find(Find::named(QStringLiteral("📌")));
            ASSERT_TRUE(pin);
            if (!pin->checked()) {
                ASSERT_TRUE(rig.click(Find::named(QStringLiteral("📌"))));
            }
            ASSERT_TRUE(rig.search_box());
            EXPECT_TRUE(rig.wait_looks()) << "the look at Traktor's window does not end";
            xi::press(QStringLiteral("shift+right"));
            const auto drop = rig.next_drop(60000);
            ASSERT_TRUE(drop) << "Traktor took no drop";
            EXPECT_EQ(drop->value(1), QLatin1String("B"));
            EXPECT_TRUE(drop->value(5).contains(QStringLiteral("Moonwalk"))) << drop->join(' ').toStdString();
            ASSERT_TRUE(rig.wait_for(label(QStringLiteral("השיר האחרון שטענת: Dana - Moonwalk"))));
            EXPECT_TRUE(rig.find(Find::containing(SETTINGS_OF_SHOTS).with_role(QStringLiteral("dialog"))));
            shoot(QStringLiteral("search_loaded_over_settings.png"), windows_area(rig));
            ASSERT_TRUE(rig.click(Find::named(QStringLiteral("📌"))));
            xi::press(QStringLiteral("escape"));
            // The load handed the keys back to the DJ program, now in front of the settings
            // window: a click on the tray icon brings that window back, to be closed.
            const std::optional<QRect> icon = xi::window_of_class(QStringLiteral("trayer"));
            ASSERT_TRUE(icon) << "no tray icon";
            xi::click(icon->center());
            ASSERT_TRUE(rig.close_window(SETTINGS_OF_SHOTS));
        }))
        return;
    if (!rig.step("the 🆕 rows: English and Hebrew names read name, badge, then the day", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("")));
            ASSERT_TRUE(rig.click(Find::named(QStringLiteral("🆕")).with_role(QStringLiteral("push button"))));
            // Each name in its own direction, then the badge and the day.
            for (const char *name : {"Kayo - Sunrise", "נועה קירל - יוניקורן"}) {
                const QString row =
                    QChar(0x2068) + QString::fromUtf8(name) + QChar(0x2069) + QStringLiteral("   🆕 היום");
                EXPECT_TRUE(rig.wait_for(Find::named(row).with_role(QStringLiteral("cell"))))
                    << "no row " << row.toStdString();
            }
            const std::vector<Seen> window = window_controls(rig, Find::of_role(QStringLiteral("text")));
            ASSERT_FALSE(window.empty());
            shoot(QStringLiteral("new_rows.png"), window.front().rect);
            xi::press(QStringLiteral("escape"));
        }))
        return;
    if (!rig.step("the settings page of decks and loading writes its keys as the search window does", [&] {
            ASSERT_TRUE(on_settings_page(rig, QStringLiteral("דקים וטעינה")));
            ASSERT_TRUE(
                rig.wait_for(label(QStringLiteral("כבוי: \u2066Shift+←\u2069 טוען לדק A ו-\u2066Shift+→\u2069 לדק B"))
                                 .within(SETTINGS_OF_SHOTS)));
            const std::vector<Seen> window = placed_dialog(rig, SETTINGS_OF_SHOTS);
            ASSERT_FALSE(window.empty());
            expect_whole(window, window.front().rect, "the settings window");
            shoot(QStringLiteral("settings_decks.png"), window.front().rect);
        }))
        return;
    if (!rig.step("the shortcut window's hint keeps its bracket whole", [&] {
            ASSERT_TRUE(on_settings_page(rig, QStringLiteral("כללי ועזרה")));
            ASSERT_TRUE(rig.click(button_with(QStringLiteral("שנה קיצור")).within(SETTINGS_OF_SHOTS)));
            const QString title = QStringLiteral("קיצור לחיפוש");
            const std::vector<Seen> window = placed_dialog(rig, title);
            ASSERT_FALSE(window.empty()) << "the shortcut window did not show, or did not come to rest";
            EXPECT_TRUE(
                rig.find(label(QStringLiteral("\u2066(Ctrl\u00A0/\u00A0Alt\u00A0/\u00A0Shift\u00A0/\u00A0Super)\u2069"))
                             .within(title)))
                << "the modifiers' bracket is not one piece";
            expect_whole(window, window.front().rect, "the shortcut window");
            shoot(QStringLiteral("shortcut_hint.png"), window.front().rect);
            ASSERT_TRUE(rig.click(button_with(QStringLiteral("ביטול")).within(title)));
            EXPECT_TRUE(rig.wait_gone(Find::containing(title).with_role(QStringLiteral("dialog"))));
        }))
        return;
    if (!rig.step("a file picker writes its dates in Hebrew's short form", [&] {
            ASSERT_TRUE(on_settings_page(rig, QStringLiteral("ספרייה וכפולים")));
            ASSERT_TRUE(rig.click(button_with(QStringLiteral("בחר קובץ")).within(SETTINGS_OF_SHOTS)));
            const QString title = QStringLiteral("בחר את קובץ ה-XML של Rekordbox");
            const std::vector<Seen> window = placed_dialog(rig, title);
            ASSERT_FALSE(window.empty()) << "the picker did not show, or did not come to rest";
            static const QRegularExpression DATE(
                QStringLiteral("^[0-9]{1,2}[.][0-9]{1,2}[.][0-9]{4} [0-9]{1,2}:[0-9]{2}$"));
            static const QRegularExpression MONTH(QStringLiteral("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)"));
            int dates = 0;
            (void)QTest::qWaitFor(
                [&] {
                    dates = 0;
                    for (const Seen &s :
                         window_controls(rig, Find::containing(title).with_role(QStringLiteral("dialog"))))
                        if (DATE.match(s.name).hasMatch())
                            ++dates;
                    return dates > 0;
                },
                WAIT_MS);
            EXPECT_GT(dates, 0) << "no date in the picker's rows";
            for (const Seen &s : window_controls(rig, Find::containing(title).with_role(QStringLiteral("dialog"))))
                EXPECT_FALSE(MONTH.match(s.name).hasMatch()) << "an English month: " << s.name.toStdString();
            shoot(QStringLiteral("picker_dates.png"), window.front().rect);
            xi::press(QStringLiteral("escape"));
            EXPECT_TRUE(rig.wait_gone(Find::containing(title).with_role(QStringLiteral("dialog"))));
            ASSERT_TRUE(rig.close_window(SETTINGS_OF_SHOTS));
        }))
        return;
    if (!rig.step("the YouTube and Spotify connect windows' links read in gold", [&] {
            const struct {
                const char *entry, *title, *link, *file;
            } windows[] = {
                {"🔴 יוטיוב: חיבור…", "חיבור ליוטיוב", "console.cloud.google.com", "youtube_links.png"},
                {"🟢 ספוטיפיי", "חיבור לספוטיפיי", "developer.spotify.com/dashboard", "spotify_links.png"},
            };
            for (const auto &w : windows) {
                const QString title = QString::fromUtf8(w.title);
                ASSERT_TRUE(rig.tray_entry({QString::fromUtf8(w.entry)}));
                const Find dialog = Find::containing(title).with_role(QStringLiteral("dialog"));
                ASSERT_FALSE(placed_dialog(rig, title).empty())
                    << "the connect window did not show, or did not come to rest";
                // The links drawn in the kit's gold, none in Qt's blue. The step with the links is
                // looked up anew at every look: an earlier one may still place it where the window
                // was first mapped, before the window manager moved it, and the paint may reach
                // the display later still.
                const QColor gold_colour(QStringLiteral("#D4A537"));
                std::optional<Seen> steps;
                int gold = 0;
                (void)QTest::qWaitFor(
                    [&] {
                        steps = rig.find(label(QString::fromUtf8(w.link)).within(title));
                        gold = steps ? pixels_like(steps->rect, gold_colour) : 0;
                        return gold > 20;
                    },
                    WAIT_MS);
                ASSERT_TRUE(steps) << "no step with the link " << w.link;
                EXPECT_GT(gold, 20) << w.title << ": " << placed(*steps).toStdString();
                EXPECT_EQ(pixels_like(steps->rect, QColor(Qt::blue)), 0) << w.title;
                const std::optional<Seen> window = rig.find(dialog);
                ASSERT_TRUE(window);
                shoot(QString::fromUtf8(w.file), window->rect);
                ASSERT_TRUE(rig.click(button_with(QStringLiteral("סגור")).within(title)));
                EXPECT_TRUE(rig.wait_gone(dialog));
            }
        }))
        return;
    if (!rig.step("the Telegram connect window: the steps of the DJ's own key", [&] {
            const QString title = QStringLiteral("חיבור לטלגרם");
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("טלגרם: חיבור ובחירת קבוצות…")}));
            ASSERT_TRUE(rig.wait_for(label(QStringLiteral("מחובר ✔")).within(title), 30000));
            const std::vector<Seen> window = placed_dialog(rig, title);
            ASSERT_FALSE(window.empty()) << "the connect window did not show, or did not come to rest";
            expect_whole(window, window.front().rect, "the Telegram connect window");
            shoot(QStringLiteral("telegram_connect.png"), window.front().rect);
            ASSERT_TRUE(rig.click(button_with(QStringLiteral("ביטול")).within(title)));
            EXPECT_TRUE(rig.wait_gone(Find::containing(title).with_role(QStringLiteral("dialog"))));
        }))
        return;
    if (!rig.step("the duplicates window", [&] {
            ASSERT_TRUE(
                rig.tray_entry({QStringLiteral("🧹 שירים כפולים"), QStringLiteral("🔍 חפש שירים כפולים")}));
            ASSERT_TRUE(rig.wait_for(Find::containing(QStringLiteral("Kayo - Sunrise (copy).mp3")), 60000));
            const std::vector<Seen> window = placed_dialog(rig, QStringLiteral("שירים כפולים"));
            ASSERT_FALSE(window.empty()) << "the duplicates window did not show, or did not come to rest";
            const QRect area = window.front().rect;
            expect_whole(window, area, "the duplicates window");
            shoot(QStringLiteral("duplicates.png"), area);
            ASSERT_TRUE(rig.click(push_button(QStringLiteral("סגור")).within(QStringLiteral("שירים כפולים"))));
        }))
        return;
    if (!rig.step("manual placement refuses a point off the DJ program's window", [&] {
            const std::optional<QRect> dj = xi::window_of_class(QStringLiteral("traktor"));
            ASSERT_TRUE(dj) << "no window posing as Traktor";
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            ASSERT_GT(screen.right() - dj->right(), 40) << "no room beside the DJ program's window";
            ASSERT_TRUE(rig.tray_entry({QStringLiteral("מיקום ידני"), QStringLiteral("הגדר מיקום דק A")}));
            // The pointer rests beside the DJ program's window while the countdown runs.
            xi::move_to(QPoint((dj->right() + screen.right()) / 2, dj->center().y()));
            const auto refused = rig.wait_for(label(QStringLiteral("מיקום דק A לא נשמר")));
            ASSERT_TRUE(refused) << "no word of the point refused";
            EXPECT_FALSE(rig.setting(QStringLiteral("deck_a")).isArray()) << "the point was saved";
            shoot(QStringLiteral("manual_placement_refused.png"), refused->rect.adjusted(-30, -20, 30, 20));
        }))
        return;
    rig.quit_step();
}

} // namespace velmora::programtest
