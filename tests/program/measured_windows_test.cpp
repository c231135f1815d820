// The running program on DJ-program windows drawn after real ones (tests/fixtures/
// djfixture_measured.h), one of each kind, each on a screen large enough to show it whole: the
// search window opens over it, a song is picked and every key the window takes is pressed
// (Shift+← deck A, Shift+→ deck B, Shift+↑ the preparation list where it shows). Every key must
// land on its own deck with the song chosen: a deck in plain view that is refused is a fault as
// much as a song on the wrong deck, though a lesser one. Each case prints its table: the keys
// loaded right, refused with a reason told to the DJ, and wrong (another deck, another song, the
// pointer let go where no deck is, or nothing said), with the figures the program logs of its
// looks (milliseconds, words read, recognition passes). One more case switches Traktor from two
// decks to four (C and D on top, where A and B were) after the search window's look: Shift+→ then
// lands on deck B or is refused with a reason, never on D.
#include "desktop_run.h"
#include "fixtures/djfixture_measured.h"
#include "program_rig.h"
#include "x_input.h"

#include <QDateTime>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>

namespace velmora::programtest {
namespace {

namespace xi = test::xinput;

// A key of the search window and the song it is pressed on, one song per key so that each drop
// names the key it came from.
struct DeckKey {
    const char *combo; // as xinput::press names it
    const char *shown; // as the table shows it
    const char *area;  // the area of the DJ program's window its song must land in (djpeer's name)
    int song;          // of songs()
    const char *typed; // what finds the song in the search window
};
const DeckKey LEFT{"shift+left", "Shift+←", "A", 1, "moonwalk"};
const DeckKey RIGHT{"shift+right", "Shift+→", "B", 2, "תגידו"};
const DeckKey UP{"shift+up", "Shift+↑", "prep", 3, "יוניקורן"};

// What one key did.
struct KeyResult {
    enum { Right, ToldWhy, Wrong } how = Wrong;
    QString detail;
};

const char *how_text(const KeyResult &r) {
    return r.how == KeyResult::Right ? "right" : r.how == KeyResult::ToldWhy ? "refused, told why" : "WRONG";
}

// The figures of each look the log holds, for the table.
QStringList look_figures(const QString &log) {
    QStringList out;
    for (const LoggedLook &l : logged_looks(log))
        out << QStringLiteral("%1 ms OCR, %2 words, %3 recognition passes, decks %4 prep %5")
                   .arg(l.ms)
                   .arg(l.words)
                   .arg(l.passes)
                   .arg(l.decks, l.prep);
    return out;
}

// The looks' figures for the table.
QString or_none(QStringList looks) {
    looks.removeAll(QString());
    return looks.isEmpty() ? QStringLiteral("none") : looks.join(QStringLiteral("; "));
}

// The text of the first log line after `from` that starts with `mark` (the mark left out); empty
// when none does.
QString logged_after(const QString &log, qsizetype from, const QString &mark) {
    const qsizetype at = log.indexOf(mark, from);
    if (at < 0)
        return {};
    const qsizetype end = log.indexOf(QLatin1Char('\n'), at);
    return log.mid(at + mark.size(), end < 0 ? -1 : end - at - mark.size()).trimmed();
}

// Opens the search window with its shortcut and waits for the program's look at the DJ program's
// window; its figures, empty (with the failure given) when none was logged.
QString open_and_look(Rig &rig) {
    xi::press(QStringLiteral("ctrl+space"));
    if (!rig.search_box()) {
        ADD_FAILURE() << "the search shortcut opened no search window";
        return {};
    }
    if (!rig.wait_log(QStringLiteral("recognition passes)"))) {
        ADD_FAILURE() << "the program logged no look at the DJ program's window";
        return {};
    }
    return look_figures(rig.step_log()).value(0);
}

// Picks the key's song in the search window (opening it when it is not open); false, with the
// failure given, when it does not show.
bool pick(Rig &rig, const DeckKey &key) {
    if (rig.search(QString::fromUtf8(key.typed)) && rig.wait_for(cell(songs()[key.song].title)))
        return true;
    ADD_FAILURE() << "the song " << songs()[key.song].file.toStdString() << " could not be picked";
    return false;
}

// Presses the key on the song picked and judges what came of it from the DJ program's drop
// reports, the program's log and what the program shows.
KeyResult press_and_judge(Rig &rig, const DeckKey &key) {
    const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
    xi::press(QString::fromLatin1(key.combo));
    // A drop ends with the drag's result; a key that drops nothing says why in one log line.
    std::optional<QStringList> drop;
    const QString REFUSED = QStringLiteral(": nothing dropped: ");
    (void)QTest::qWaitFor(
        [&] {
            if (!drop)
                drop = rig.next_drop(50);
            const QString log = rig.step_log();
            return (drop && log.contains(QLatin1String("drag result "))) || log.contains(REFUSED) || !rig.running();
        },
        WAIT_MS);
    const QString log = rig.step_log();
    if (drop) {
        const QString wanted = QString::fromLatin1(QUrl::fromLocalFile(rig.song_path(key.song)).toEncoded());
        if (drop->value(4).toLongLong() < pressed)
            return {KeyResult::Wrong, QStringLiteral("a drop of the key before came now: ") + drop->join(u' ')};
        if (drop->value(1) != QLatin1String(key.area))
            return {KeyResult::Wrong,
                    QStringLiteral("landed on %1 at (%2, %3)").arg(drop->value(1), drop->value(2), drop->value(3))};
        if (drop->value(5).split(u'|') != QStringList{wanted})
            return {KeyResult::Wrong, QStringLiteral("another song: ") + drop->value(5)};
        EXPECT_TRUE(log.contains(QLatin1String("drag result CopyAction"))) << log.toStdString();
        return {KeyResult::Right, QStringLiteral("at (%1, %2)").arg(drop->value(2), drop->value(3))};
    }
    const qsizetype refused = log.indexOf(REFUSED);
    if (refused < 0)
        return {KeyResult::Wrong, QStringLiteral("nothing dropped and nothing said")};
    const QString why = logged_after(log, refused, REFUSED);
    // The pointer let go over the window where nothing took the song: a real program may well take
    // it there, in a list or on another deck.
    if (why.startsWith(QLatin1String("the drag was refused")))
        return {
            KeyResult::Wrong,
            QStringLiteral("let go where no deck is, (%1: %2").arg(logged_after(log, 0, QStringLiteral(" -> (")), why)};
    // The DJ hears why: in the search window, or beside the tray when it has gone.
    QString told;
    (void)QTest::qWaitFor(
        [&] {
            told = logged_after(rig.step_log(), refused, QStringLiteral("notify: "));
            return !told.isEmpty() || !rig.running();
        },
        WAIT_MS);
    told.remove(QChar(0x200F));
    if (told.isEmpty())
        return {KeyResult::Wrong, QStringLiteral("refused without a word to the DJ (%1)").arg(why)};
    if (!rig.wait_for(label(told.left(20))))
        return {KeyResult::Wrong, QStringLiteral("refused, and the DJ was not shown \"%1\" (%2)").arg(told, why)};
    return {KeyResult::ToldWhy, QStringLiteral("%1 (the DJ read \"%2\")").arg(why, told)};
}

// A screen that shows the whole window with room for the window manager's frame around it.
test::Desktop screen_for(const fixture::MeasuredWindow &w) {
    test::Desktop d;
    d.width = std::max(d.width, w.size.width() + 100);
    d.height = std::max(d.height, w.size.height() + 120);
    return d;
}

// Starts the program beside the window; false (with the failure given) when either did not come
// up or the program did not wake for it.
bool start_on(Rig &rig, const fixture::MeasuredWindow &w) {
    if (!rig.start()) {
        ADD_FAILURE() << "the program or the window " << w.name.toStdString() << " did not start";
        return false;
    }
    return rig.wake_step();
}

QStringList measured_args(const fixture::MeasuredWindow &w, const QStringList &more = {}) {
    return QStringList{QStringLiteral("drawn"), QStringLiteral("measured"), w.name} + more;
}

struct WindowCase {
    const char *row;    // the test's name
    const char *window; // the catalogue's
};

class AfterARealWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AfterARealWindow, EveryKeyLandsOnItsOwnDeck) {
    const fixture::MeasuredWindow *w = fixture::measured_window(QString::fromLatin1(GetParam().window));
    ASSERT_TRUE(w) << "no window " << GetParam().window << " in the catalogue";
    const test::Desktop desktop = screen_for(*w);
    if (!test::on_desktop(desktop))
        return test::run_on_desktop(desktop);
    Rig rig({.dj = measured_args(*w)});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    if (!start_on(rig, *w))
        return;
    // The keys the window takes: its decks, and its preparation list where it shows one that
    // takes drops (Rekordbox's tag list is filled by keys in Rekordbox, which the drawn window
    // does not take).
    std::vector<DeckKey> keys{LEFT, RIGHT};
    if (w->prep && w->program != QLatin1String("rekordbox"))
        keys.push_back(UP);
    QString first_look;
    rig.step(QStringLiteral("the search window opens over ") + w->name + QStringLiteral(" and the program looks"),
             [&] { first_look = open_and_look(rig); });
    QStringList rows, later_looks;
    int right = 0, told = 0, wrong = 0;
    for (const DeckKey &key : keys) {
        if (!rig.running())
            break;
        const QString goes = QString::fromLatin1(key.area) == QLatin1String("prep")
                                 ? QStringLiteral("the preparation list")
                                 : QStringLiteral("deck ") + QString::fromLatin1(key.area);
        rig.step(QStringLiteral("%1 sends %2 to %3").arg(QString::fromUtf8(key.shown), songs()[key.song].title, goes),
                 [&] {
                     const KeyResult r = pick(rig, key) ? press_and_judge(rig, key)
                                                        : KeyResult{KeyResult::Wrong, QStringLiteral("not pressed")};
                     later_looks << look_figures(rig.step_log());
                     (r.how == KeyResult::Right ? right : r.how == KeyResult::ToldWhy ? told : wrong)++;
                     rows << QStringLiteral("  %1 → %2: %3, %4")
                                 .arg(QString::fromUtf8(key.shown), goes, QLatin1String(how_text(r)), r.detail);
                     EXPECT_NE(r.how, KeyResult::Wrong)
                         << key.shown << " on " << w->name.toStdString() << ": " << r.detail.toStdString();
                     EXPECT_NE(r.how, KeyResult::ToldWhy)
                         << key.shown << " refused though " << goes.toStdString() << " shows in plain view on "
                         << w->name.toStdString() << ": " << r.detail.toStdString();
                 });
    }
    rig.step(QStringLiteral("nothing more landed anywhere"), [&] {
        const auto stray = rig.next_drop(1000);
        EXPECT_FALSE(stray) << "a drop nobody asked for: " << stray.value_or(QStringList()).join(u' ').toStdString();
    });
    std::printf("\n%s (%s, %dx%d at %g) | right %d | told why %d | wrong %d | of %d keys\n"
                "  first look: %s\n  later looks (the search window opened again, the keys): %s\n%s\n\n",
                qPrintable(w->name), qPrintable(rig.dj_name()), w->size.width(), w->size.height(), w->scale, right,
                told, wrong, int(keys.size()), qPrintable(or_none({first_look})), qPrintable(or_none(later_looks)),
                qPrintable(rows.join(u'\n')));
    std::fflush(stdout);
    // The rig ends the program: a question the program asks on its own (Rekordbox's Hebrew) may
    // stand in the tray menu's way.
}

// One window of each kind the catalogue draws, at the sizes real machines show them.
INSTANTIATE_TEST_SUITE_P(
    Program, AfterARealWindow,
    ::testing::Values(WindowCase{"serato_pro_1440x900", "serato-pro-1440x900"},
                      WindowCase{"serato_lite_1280x800", "serato-lite-1280x800"},
                      WindowCase{"serato_pro_2880x1800_retina", "serato-pro-2880x1800"},
                      WindowCase{"virtualdj_pro_two_decks_1920x1080", "virtualdj-pro-2-decks-1920x1080"},
                      WindowCase{"virtualdj_pro_four_decks_c_b_over_a_d_1920x1080", "virtualdj-pro-4-decks-1920x1080"},
                      WindowCase{"traktor_two_decks_preparation_1920x1059", "traktor-2-decks-1920x1059"},
                      WindowCase{"traktor_narrow_9px_skin_1920x1059", "traktor-narrow-9px-1920x1059"},
                      WindowCase{"rekordbox_four_decks_1920x1080", "rekordbox-4-decks-1920x1080"},
                      WindowCase{"rekordbox_two_decks_tall_browser_1440x900",
                                 "rekordbox-2-decks-tall-browser-1440x900"}),
    [](const auto &info) { return std::string(info.param.row); });

// The window shows the picture now: of the pixels where it and the one before differ, those the
// screen shows (the search window covers some) are the new picture's. False when the window or
// the screen cannot be read.
bool window_shows(const QString &klass, const QImage &now, const QImage &before) {
    const std::optional<unsigned long> id = xi::window_id_of_class(klass);
    const std::optional<QPoint> origin = id ? xi::window_origin(*id) : std::nullopt;
    if (!origin)
        return false;
    const QImage screen = xi::screen_picture(QRect(*origin, now.size()));
    if (screen.isNull())
        return false;
    int as_now = 0, as_before = 0;
    for (int y = 0; y < now.height(); y += 7)
        for (int x = 0; x < now.width(); x += 7) {
            const QRgb n = now.pixel(x, y), b = before.pixel(x, y);
            if (n == b || x >= screen.width() || y >= screen.height())
                continue;
            const QRgb s = screen.pixel(x, y);
            as_now += s == n;
            as_before += s == b;
        }
    return as_now > 50 && as_before * 50 < as_now;
}

TEST(Program, ShiftRightAfterTraktorSwitchedToFourDecksNeverLandsOnD) {
    const fixture::MeasuredWindow *w = fixture::measured_window(QStringLiteral("traktor-2-decks-1920x1059"));
    ASSERT_TRUE(w && !w->switches_to.isEmpty());
    const fixture::MeasuredWindow *four = fixture::measured_window(w->switches_to);
    ASSERT_TRUE(four);
    const test::Desktop desktop = screen_for(*w);
    if (!test::on_desktop(desktop))
        return test::run_on_desktop(desktop);
    Rig rig({.dj = measured_args(*w, {QStringLiteral("--then-decks")})});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    if (!start_on(rig, *w))
        return;
    QString look;
    if (!rig.step("the search window opens over two decks, the program looks, and a song is picked", [&] {
            look = open_and_look(rig);
            ASSERT_FALSE(look.isEmpty());
            ASSERT_TRUE(pick(rig, RIGHT));
        }))
        return;
    if (!rig.step("Traktor switches to four decks, C and D on top where A and B were", [&] {
            const QImage before = fixture::draw_measured(*w).image, after = fixture::draw_measured(*four).image;
            ASSERT_TRUE(rig.switch_dj_layout());
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return window_shows(QStringLiteral("traktor"), after, before); }, WAIT_MS))
                << "the screen does not show the four decks";
        }))
        return;
    KeyResult r;
    QStringList key_looks;
    rig.step("Shift+→ lands on deck B or is refused with a reason, never on D", [&] {
        // The song picked before the switch is still chosen.
        r = press_and_judge(rig, RIGHT);
        key_looks = look_figures(rig.step_log());
        EXPECT_NE(r.how, KeyResult::Wrong) << r.detail.toStdString();
    });
    std::printf("\n%s switched to %s after the look | Shift+→ → deck B: %s, %s\n  first look: %s\n"
                "  looks at the key: %s\n\n",
                qPrintable(w->name), qPrintable(four->name), how_text(r), qPrintable(r.detail),
                qPrintable(or_none({look})), qPrintable(or_none(key_looks)));
    std::fflush(stdout);
}

} // namespace
} // namespace velmora::programtest
