// The search window of the running program, driven as a DJ drives it during a set: the search
// shortcut, typing in English and Hebrew, a press and a drag on the window itself, the suggestion
// modes, the online playlist sources and
// their shopping lists with the download of every Telegram song, the song menu, and Shift+arrows
// onto Traktor's decks.
#include "program_rig.h"
#include "x_input.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::programtest {
namespace {

namespace xi = test::xinput;

// A source's button, known by its tool tip (its face is a symbol).
Find source_button(const QString &tip) { return Find::of_role(QStringLiteral("check box")).with_tip(tip); }

// Where the search window stands on the screen, as one snapshot places it.
std::optional<QRect> window_rect(Rig &rig) {
    const std::vector<Seen> all = rig.snapshot();
    for (const Seen &s : all)
        if (s.showing() && s.role == QLatin1String("text") && s.window >= 0)
            return all[std::size_t(s.window)].rect;
    return std::nullopt;
}

// Opens the song menu on the row showing part and presses its entry.
bool song_menu(Rig &rig, const QString &part, const QString &entry) {
    const auto row = rig.wait_for(cell(part));
    if (!row) {
        ADD_FAILURE() << "no row shows " << part.toStdString();
        return false;
    }
    const std::vector<Seen> menu = rig.open_menu(row->center());
    return !menu.empty() && rig.choose(menu, {entry});
}

// A DJ's USB drive with one song, where the program looks for drives: a memory file system mounted
// on /mnt (itself a fresh one, so nothing of the computer's shows) inside this test's own mount
// namespace, taken away by unmounting it, which leaves its folder empty. Where no namespace of
// its own lets the test mount, and the test is no administrator whom every folder lets in, the
// song lies in a folder of the music folder that is locked instead.
class Drive {
public:
    explicit Drive(const QString &music) {
        if (qgetenv("VELMORA_TEST_SPACE") == "own" && ::mount("velmora", "/mnt", "tmpfs", 0, "size=16m") == 0) {
            m_over_mnt = true;
            QDir().mkpath(MOUNTED);
            if (::mount("velmora-usb", MOUNTED, "tmpfs", 0, "size=16m") == 0)
                folder = QString::fromLatin1(MOUNTED);
        }
        if (folder.isEmpty() && ::geteuid() != 0)
            folder = music + QStringLiteral("/DJ-USB");
        if (folder.isEmpty())
            return;
        song = folder + QStringLiteral("/Sets/Noa - Harbor Lights.mp3");
        QDir().mkpath(QFileInfo(song).path());
        if (!make_tone(song, 990, QStringLiteral("Noa"), QStringLiteral("Harbor Lights")))
            folder.clear();
    }
    ~Drive() {
        if (mounted())
            ::umount2(MOUNTED, MNT_DETACH);
        else if (!folder.isEmpty())
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (m_over_mnt)
            ::umount2("/mnt", MNT_DETACH);
    }
    bool mounted() const { return folder == QLatin1String(MOUNTED); }
    // Unplugged, or locked.
    bool take_away() {
        return mounted() ? ::umount2(MOUNTED, MNT_DETACH) == 0 : ::chmod(QFile::encodeName(folder).constData(), 0) == 0;
    }
    // Another stick of the same name plugged in at the drive's place, with a folder of the same
    // name and another song in it.
    bool plug_another() {
        if (!mounted() || ::mount("velmora-usb2", MOUNTED, "tmpfs", 0, "size=16m") != 0)
            return false;
        const QString other = folder + QStringLiteral("/Sets/Someone Else.mp3");
        QDir().mkpath(QFileInfo(other).path());
        QFile f(other);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    }
    // What the DJ reads about the song.
    QString said() const {
        return mounted() ? QStringLiteral("הכונן 'DJ-USB' של השיר 'Noa - Harbor Lights' לא מחובר עכשיו")
                         : QStringLiteral("של השיר 'Noa - Harbor Lights' לא נפתחת עכשיו");
    }
    QString folder, song; // empty: no drive here

private:
    static constexpr const char *MOUNTED = "/mnt/DJ-USB";
    bool m_over_mnt = false;
};

TEST(Program, SearchWindow) {
    Rig rig({.tester = false, .telegram = true});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    Drive drive(rig.music());
    if (drive.folder.isEmpty())
        std::printf("no drive to unplug here: neither a mount namespace of the test's own nor an ordinary user\n");
    ASSERT_TRUE(rig.start());
    if (!rig.step("Traktor runs: the program wakes and reads the collection", [&] {
            EXPECT_TRUE(rig.wait_whole_log(QStringLiteral("activated (Traktor running)"), 60000));
            EXPECT_TRUE(rig.wait_whole_log(QStringLiteral("Loaded 3 Traktor entries")));
            // The window's status line shows the counts again when the Telegram list changes: the
            // first sync, a while after the start, comes before the modes write their answers there.
            EXPECT_TRUE(rig.wait_whole_log(QStringLiteral("telegram sync done"), 90000));
        }))
        return;
    if (!rig.step("the search shortcut opens the window", [&] {
            xi::press(QStringLiteral("ctrl+space"));
            EXPECT_TRUE(rig.search_box());
        }))
        return;
    if (!rig.step("typing English finds the song", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("sunrise")));
            EXPECT_TRUE(rig.wait_for(cell(QStringLiteral("Kayo - Sunrise"))));
            EXPECT_FALSE(rig.find(cell(QStringLiteral("Moonwalk"))));
        }))
        return;
    if (!rig.step("typing Hebrew finds the song", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("תגידו")));
            EXPECT_TRUE(rig.wait_for(cell(QStringLiteral("עומר אדם - תגידו"))));
            EXPECT_FALSE(rig.find(cell(QStringLiteral("Sunrise"))));
        }))
        return;

    // The window's own parts: a press on the now-playing line leaves it open, pinned or not, and
    // a drag there moves it; its new place is kept.
    for (const bool pinned : {false, true}) {
        if (!rig.step(pinned ? QStringLiteral("a pinned window: a press and a drag on its now-playing line")
                             : QStringLiteral("a press and a drag on the now-playing line"),
                      [&] {
                          ASSERT_TRUE(rig.search_box());
                          const auto pin = rig.find(Find::named(QStringLiteral("📌")));
                          ASSERT_TRUE(pin);
                          if (pin->checked() != pinned) {
                              ASSERT_TRUE(rig.click(Find::named(QStringLiteral("📌"))));
                          }
                          const auto line = rig.wait_for(label(QStringLiteral("שמתנגן עכשיו")));
                          ASSERT_TRUE(line) << "no now-playing line";
                          xi::click(line->center());
                          QTest::qWait(600); // longer than the window waits before it hides when left
                          EXPECT_TRUE(rig.find(Find::of_role(QStringLiteral("text"))))
                              << "a press on the now-playing line hid the window";
                          const std::optional<QRect> before = window_rect(rig);
                          ASSERT_TRUE(before);
                          const auto again = rig.wait_for(label(QStringLiteral("שמתנגן עכשיו")));
                          ASSERT_TRUE(again);
                          xi::drag(again->center(), again->center() + QPoint(-70, 50));
                          EXPECT_TRUE(rig.wait_log(QStringLiteral("search window moved to")));
                          const std::optional<QRect> after = window_rect(rig);
                          ASSERT_TRUE(after) << "the move hid the window";
                          EXPECT_EQ(after->topLeft(), before->topLeft() + QPoint(-70, 50));
                      }))
            return;
    }
    if (!rig.step("the pin off again", [&] {
            const auto pin = rig.find(Find::named(QStringLiteral("📌")));
            ASSERT_TRUE(pin);
            if (pin->checked()) {
                ASSERT_TRUE(rig.click(Find::named(QStringLiteral("📌"))));
            }
            EXPECT_TRUE(rig.wait_log(QStringLiteral("הנעיצה בוטלה")));
        }))
        return;

    // Each mode button answers with its list or says why it has none, for the song chosen.
    struct Mode {
        const char *button;
        QStringList answers; // one of these shows in the window's lines
        QString row;         // a row the list then shows
    };
    const Mode modes[] = {
        {"★", {QStringLiteral("★ המלצות אחרי"), QStringLiteral("אין עדיין המלצות אחרי")}, {}},
        // The set on MixesDB's stand-in plays Dana's song after Kayo's.
        // The name in its own direction (U+2068 … U+2069), then the badge.
        {"🌍", {QStringLiteral("🌍 מה מנגנים ליד")}, QStringLiteral("\u2068Dana - Moonwalk\u2069   🌍 בסט אחד")},
        {"🎯", {QStringLiteral("🎯 מתאימים ל")}, QStringLiteral("Dana - Moonwalk")},
        // The music folder's five songs, and the drive's.
        {"🆕",
         {QStringLiteral("🆕 %1 שירים נכנסו למחשב").arg(drive.folder.isEmpty() ? 5 : 6)},
         QStringLiteral("נועה קירל - יוניקורן")},
    };
    for (const Mode &m : modes) {
        if (!rig.step(QStringLiteral("the mode button ") + QString::fromUtf8(m.button), [&] {
                ASSERT_TRUE(rig.search(QStringLiteral("sunrise")));
                ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Kayo - Sunrise"))));
                ASSERT_TRUE(
                    rig.click(Find::named(QString::fromUtf8(m.button)).with_role(QStringLiteral("push button"))));
                const bool answered = QTest::qWaitFor(
                    [&] {
                        for (const QString &a : m.answers)
                            if (rig.find(label(a)))
                                return true;
                        return false;
                    },
                    30000);
                EXPECT_TRUE(answered) << "no answer: " << m.answers.join(QStringLiteral(" / ")).toStdString();
                if (!m.row.isEmpty()) {
                    EXPECT_TRUE(rig.wait_for(cell(m.row))) << "no row " << m.row.toStdString();
                }
                // Typing leaves the other modes; in 🆕 it filters the new songs, and Tab, the cycle's
                // way back to the search, closes the window.
                if (m.button == std::string_view("🆕")) {
                    xi::press(QStringLiteral("tab"));
                    EXPECT_TRUE(rig.wait_gone(Find::of_role(QStringLiteral("text"))));
                }
            }))
            return;
    }

    if (!rig.step("the Telegram group's song is listed", [&] {
            // The list is read and synced a while after Traktor started.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return rig.search(QStringLiteral("group song")) &&
                           rig.wait_for(cell(TG_ARTIST + QStringLiteral(" - ") + TG_TITLE), 3000);
                },
                90000))
                << "the search never found the Telegram group's song";
        }))
        return;

    // Every online source: a search (Spotify lists the DJ's own playlists instead), a playlist
    // opened as a shopping list: the DJ's song ✅, the Telegram song 📥 and a missing one ❌.
    struct Source {
        const char *name, *tip;
        bool searched;        // found by words typed; else the DJ's own list
        const char *playlist; // the first playlist shown
    };
    const Source sources[] = {
        {"YouTube", "🔴", true, "YouTube Mix PLyt1"},
        {"Deezer", "🟣", true, "Deezer House 101"},
        {"Spotify", "🟢", false, "Spotify Warmup"},
    };
    for (const Source &s : sources) {
        const QString tip = QString::fromUtf8(s.tip);
        if (!rig.step(QStringLiteral("the %1 button lists playlists").arg(QLatin1String(s.name)), [&] {
                ASSERT_TRUE(rig.search_box());
                ASSERT_TRUE(rig.click(source_button(tip)));
                if (s.searched) {
                    ASSERT_TRUE(rig.wait_for(Find::of_role(QStringLiteral("text")).with_tip(QString())));
                    xi::type_text(QStringLiteral("house"));
                    xi::press(QStringLiteral("return"));
                }
                EXPECT_TRUE(rig.wait_for(cell(QString::fromUtf8(s.playlist)), 30000));
            }))
            return;
        if (!rig.step(QStringLiteral("a %1 playlist opens as a shopping list").arg(QLatin1String(s.name)), [&] {
                const auto row = rig.wait_for(cell(QString::fromUtf8(s.playlist)));
                ASSERT_TRUE(row);
                xi::click(row->center());
                xi::press(QStringLiteral("return"));
                EXPECT_TRUE(rig.wait_for(label(QStringLiteral("✅ יש לך 1  ·  📥 בטלגרם 1  ·  ❌ חסרים 1")), 30000));
                EXPECT_TRUE(rig.find(cell(QStringLiteral("Kayo - Sunrise"))));
                EXPECT_TRUE(rig.find(cell(QStringLiteral("Missing Song"))));
            }))
            return;
        if (!rig.step(QStringLiteral("Escape leaves %1's shopping list and the source").arg(QLatin1String(s.name)),
                      [&] {
                          xi::press(QStringLiteral("escape"));
                          EXPECT_TRUE(rig.wait_gone(label(QStringLiteral("✅ יש לך"))));
                          ASSERT_TRUE(rig.click(source_button(tip)));
                          EXPECT_TRUE(rig.wait_gone(cell(QString::fromUtf8(s.playlist))));
                      }))
            return;
    }

    // A source that fails says why in the window, and the window goes on.
    struct Failing {
        const char *name, *tip, *words, *reason;
    };
    const Failing failing[] = {
        {"YouTube", "🔴", "quota", "נגמרה המכסה היומית של יוטיוב"},
        {"Deezer", "🟣", "offline", "אין חיבור לאינטרנט או שDeezer לא זמין כרגע"},
    };
    for (const Failing &f : failing) {
        if (!rig.step(QStringLiteral("a %1 search that fails says why").arg(QLatin1String(f.name)), [&] {
                ASSERT_TRUE(rig.search_box());
                ASSERT_TRUE(rig.click(source_button(QString::fromUtf8(f.tip))));
                xi::type_text(QString::fromLatin1(f.words));
                xi::press(QStringLiteral("return"));
                EXPECT_TRUE(rig.wait_for(label(QString::fromUtf8(f.reason)), 30000));
                ASSERT_TRUE(rig.click(source_button(QString::fromUtf8(f.tip))));
            }))
            return;
    }

    if (!rig.step("the shopping list downloads every Telegram song", [&] {
            ASSERT_TRUE(rig.click(source_button(QStringLiteral("🟣"))));
            xi::type_text(QStringLiteral("house"));
            xi::press(QStringLiteral("return"));
            const auto row = rig.wait_for(cell(QStringLiteral("Deezer House 101")), 30000);
            ASSERT_TRUE(row);
            xi::click(row->center());
            xi::press(QStringLiteral("return"));
            ASSERT_TRUE(rig.click(Find::containing(QStringLiteral("📥 הורד את כל 1 מטלגרם"))));
            ASSERT_TRUE(rig.wait_for(label(QStringLiteral("📥 להוריד 1 שירים מטלגרם"))));
            xi::press(QStringLiteral("return"));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("📥 הורדו 1 מתוך 1 שירים מטלגרם ✔")), 60000));
            EXPECT_TRUE(rig.wait_for(cell(TG_TITLE)));
            xi::press(QStringLiteral("escape"));
            ASSERT_TRUE(rig.click(source_button(QStringLiteral("🟣"))));
        }))
        return;

    // The song menu, every entry, on songs of the DJ's own.
    if (!rig.step("song menu: 📂 shows the song's folder", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
            ASSERT_TRUE(song_menu(rig, QStringLiteral("Dana - Moonwalk"), QStringLiteral("📂 פתח בתיקייה")));
            EXPECT_TRUE(QTest::qWaitFor([&] { return rig.opened().contains(rig.music()); }, WAIT_MS))
                << rig.opened().join(QLatin1Char('\n')).toStdString();
        }))
        return;
    struct Lookup {
        const char *entry;
        QStringList sources; // icons in the answer
    };
    const Lookup lookups[] = {
        {"🔴 פלייליסטים ביוטיוב עם השיר הזה", {QStringLiteral("🔴")}},
        {"🟣 פלייליסטים ב-Deezer עם השיר הזה", {QStringLiteral("🟣")}},
        {"🔴🟣 פלייליסטים בשניהם יחד", {QStringLiteral("🔴"), QStringLiteral("🟣")}},
    };
    for (const Lookup &l : lookups) {
        if (!rig.step(QStringLiteral("song menu: ") + QString::fromUtf8(l.entry), [&] {
                ASSERT_TRUE(rig.search(QStringLiteral("sunrise")));
                ASSERT_TRUE(song_menu(rig, QStringLiteral("Kayo - Sunrise"), QString::fromUtf8(l.entry)));
                const auto answer = rig.wait_for(label(QStringLiteral("פלייליסטים עם Kayo - Sunrise")), 30000);
                ASSERT_TRUE(answer);
                for (const QString &icon : l.sources)
                    EXPECT_TRUE(QTest::qWaitFor(
                        [&] { return rig.find(label(icon + QStringLiteral(" 2 עם השיר"))).has_value(); }, 30000))
                        << "no playlists of " << icon.toStdString();
                xi::press(QStringLiteral("escape"));
            }))
            return;
    }
    if (!rig.step("song menu: 🔄 reverses the Hebrew tags for Traktor", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("תגידו")));
            ASSERT_TRUE(
                song_menu(rig, QStringLiteral("עומר אדם - תגידו"), QStringLiteral("🔄 הפוך עברית בשביל Traktor")));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("הפכתי את השיר ✔"))));
        }))
        return;
    if (!rig.step("song menu: ↩ puts normal Hebrew back", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("תגידו")));
            ASSERT_TRUE(song_menu(rig, QStringLiteral("תגידו"), QStringLiteral("↩ החזר עברית רגילה")));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("החזרתי לעברית רגילה את השיר ✔"))));
        }))
        return;
    if (!rig.step("song menu: 🗑 moves the copy to the Trash after one question", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("sunrise copy")));
            ASSERT_TRUE(song_menu(rig, QStringLiteral("Kayo - Sunrise"), QStringLiteral("🗑 מחק מהמחשב")));
            ASSERT_TRUE(rig.click(Find::named(QStringLiteral("כן")).with_role(QStringLiteral("push button"))));
            // The answer line is logged: the window may close once the question has gone.
            EXPECT_TRUE(rig.wait_log(QStringLiteral("נמחק (בסל המחזור)")));
            EXPECT_FALSE(QFile::exists(rig.song_path(4)));
            EXPECT_TRUE(QFile::exists(rig.home() + QStringLiteral("/.local/share/Trash/files/") + songs()[4].file));
            EXPECT_TRUE(QFile::exists(rig.song_path(0)));
        }))
        return;

    // Shift+← and Shift+→ drag the chosen song onto Traktor's decks with the real pointer.
    struct Load {
        const char *keys, *deck;
    };
    for (const Load &load : {Load{"shift+left", "A"}, Load{"shift+right", "B"}}) {
        const char *keys = load.keys, *deck = load.deck;
        if (!rig.step(
                QStringLiteral("%1 loads the song onto deck %2").arg(QLatin1String(keys), QLatin1String(deck)), [&] {
                    ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
                    ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Dana - Moonwalk"))));
                    EXPECT_TRUE(rig.wait_looks()) << "the look at Traktor's window does not end";
                    xi::press(QString::fromLatin1(keys));
                    const auto drop = rig.next_drop(60000);
                    ASSERT_TRUE(drop) << "Traktor took no drop";
                    EXPECT_EQ(drop->value(1), QLatin1String(deck));
                    EXPECT_TRUE(drop->value(5).contains(QStringLiteral("Moonwalk"))) << drop->join(' ').toStdString();
                    // The program hands the pointer back after the drop.
                    EXPECT_TRUE(rig.wait_log(QStringLiteral("drag result CopyAction")));
                    EXPECT_FALSE(rig.step_log().contains(QStringLiteral("did not take the drop in")))
                        << "the pointer waited although the deck had taken the song";
                    QTest::qWait(500);
                }))
            return;
    }
    // The DJ's drive unplugged after the scan: its song is no deleted song.
    if (!drive.folder.isEmpty() &&
        !rig.step("Shift+→ on a song whose drive was unplugged after the scan drags nothing, says the drive is not "
                  "connected, and the song stays",
                  [&] {
                      EXPECT_TRUE(rig.wait_whole_log(QStringLiteral("Scan done")));
                      ASSERT_TRUE(rig.search(QStringLiteral("harbor")));
                      ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Noa - Harbor Lights"))));
                      ASSERT_TRUE(drive.take_away());
                      xi::press(QStringLiteral("shift+right"));
                      EXPECT_TRUE(rig.wait_for(label(drive.said())));
                      EXPECT_TRUE(
                          rig.wait_log(QStringLiteral("load deck B: nothing dropped: the song's drive is away")));
                      EXPECT_FALSE(rig.next_drop(1000)) << "the DJ program was handed a file whose drive is away";
                      EXPECT_TRUE(rig.find(cell(QStringLiteral("Noa - Harbor Lights")))) << "the song left the list";
                      // A new search finds it again.
                      ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
                      ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Dana - Moonwalk"))));
                      ASSERT_TRUE(rig.search(QStringLiteral("harbor")));
                      EXPECT_TRUE(rig.wait_for(cell(QStringLiteral("Noa - Harbor Lights")))) << "the library forgot it";
                  }))
        return;
    // Another stick of the same name in its place: the song's own is still not connected.
    if (drive.mounted() &&
        !rig.step(
            "Shift+→ on that song while another stick of the same name is in says the same, and the song stays", [&] {
                ASSERT_TRUE(drive.plug_another());
                ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Noa - Harbor Lights"))));
                xi::press(QStringLiteral("shift+right"));
                EXPECT_TRUE(rig.wait_for(label(drive.said())));
                EXPECT_TRUE(rig.wait_log(QStringLiteral("load deck B: nothing dropped: the song's drive is away")));
                EXPECT_FALSE(rig.next_drop(1000)) << "the DJ program was handed a file that is not there";
                EXPECT_TRUE(rig.find(cell(QStringLiteral("Noa - Harbor Lights")))) << "the song left the list";
            }))
        return;
    // A song deleted from the music folder after the scan (Traktor's collection still lists it).
    if (!rig.step("Shift+→ on a song gone from the disk drags nothing, says so, and the song leaves the list", [&] {
            ASSERT_TRUE(rig.search(QStringLiteral("תגידו")));
            ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("עומר אדם - תגידו"))));
            ASSERT_TRUE(QFile::remove(rig.song_path(2)));
            xi::press(QStringLiteral("shift+right"));
            EXPECT_TRUE(rig.wait_for(label(QStringLiteral("'עומר אדם - תגידו' כבר לא נמצא בדיסק"))));
            EXPECT_TRUE(
                rig.wait_log(QStringLiteral("load deck B: nothing dropped: the song is no longer on the disk")));
            EXPECT_FALSE(rig.next_drop(1000)) << "the DJ program was handed a file that is gone";
            EXPECT_TRUE(rig.wait_gone(cell(QStringLiteral("תגידו"))));
            // A new search does not find it again.
            ASSERT_TRUE(rig.search(QStringLiteral("moonwalk")));
            ASSERT_TRUE(rig.wait_for(cell(QStringLiteral("Dana - Moonwalk"))));
            ASSERT_TRUE(rig.search(QStringLiteral("תגידו")));
            ASSERT_TRUE(rig.wait_gone(cell(QStringLiteral("Dana - Moonwalk"))));
            EXPECT_FALSE(rig.wait_for(cell(QStringLiteral("תגידו")), 2000)) << "the library still offers it";
        }))
        return;
    rig.quit_step();
}

} // namespace
} // namespace velmora::programtest
