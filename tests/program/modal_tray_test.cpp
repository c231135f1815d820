// A window the program runs modally (the settings window, a question box) left behind the DJ
// program: a click on the tray icon, with either button, brings it back to the front. The DJ
// program may fill the screen; the icon is then the only way back to the window.
#include "program_rig.h"
#include "x_input.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::programtest {
namespace modal_tray {

namespace xi = test::xinput;

const QString SETTINGS_WINDOW = QStringLiteral("DJ Velmora · הגדרות");
const QString HEBREW_BOX = QStringLiteral("החזר עברית רגילה לכל הספרייה");

// The program's window whose title holds title, once it shows (a dialog, or a question box).
std::optional<Seen> window_titled(Rig &rig, const QString &title) {
    std::optional<Seen> found;
    (void)QTest::qWaitFor(
        [&] {
            for (const Seen &s : rig.snapshot())
                if (s.depth == 1 && s.showing() && s.name.contains(title))
                    found = s;
            return found.has_value() || !rig.running();
        },
        WAIT_MS);
    return found;
}

// Whether the window in front at that point has title in its title.
bool in_front(QPoint at, const QString &title) { return xi::top_window_at(at).value_or(QString()).contains(title); }

// A click on the window posing as the DJ program, beside the modal window: the DJ program comes
// to the front and covers the window. False (a failure) when the two do not overlap.
bool bury(const QRect &window, const QString &title) {
    const std::optional<QRect> dj = xi::window_of_class(QStringLiteral("traktor"));
    if (!dj) {
        ADD_FAILURE() << "no window posing as Traktor";
        return false;
    }
    const QRect covered = dj->intersected(window);
    if (covered.isEmpty()) {
        ADD_FAILURE() << "the DJ program's window does not reach the window";
        return false;
    }
    // A spot of the DJ program's window outside the modal one: its left or right strip.
    const QPoint spot = window.left() - dj->left() > dj->right() - window.right()
                            ? QPoint((dj->left() + window.left()) / 2, dj->center().y())
                            : QPoint((window.right() + dj->right()) / 2, dj->center().y());
    xi::click(spot);
    if (!QTest::qWaitFor([&] { return !in_front(covered.center(), title); }, WAIT_MS)) {
        ADD_FAILURE() << "a click on the DJ program left the window in front ("
                      << xi::top_window_at(covered.center()).value_or(QStringLiteral("?")).toStdString() << ")";
        return false;
    }
    return true;
}

// Saves the whole screen in the build folder's screenshots/.
void shoot(const QString &name) {
    QTest::qWait(400); // the last paint reaches the display
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(screen.isNull());
    ASSERT_TRUE(screen.save(dir + u'/' + name)) << name.toStdString();
}

} // namespace modal_tray

TEST(Program, ATrayClickBringsTheOpenModalWindowToTheFront) {
    using namespace modal_tray;
    Rig rig({.tester = false, .telegram = false});
    if (!rig.ready())
        GTEST_SKIP() << Rig::NEEDS;
    ASSERT_TRUE(rig.start());
    if (!rig.wake_step())
        return;
    const auto tray_click = [](int button) {
        const std::optional<QRect> icon = xi::window_of_class(QStringLiteral("trayer"));
        ASSERT_TRUE(icon) << "no tray icon";
        xi::click(icon->center(), button);
    };
    struct Case {
        const char *name;
        std::function<void()> open; // opens the window, when it is not open yet
        QString title;
        int button;
        const char *shot; // a picture of the screen afterwards, when named
    };
    const Case cases[] = {
        {"the settings window, right button", [&] { ASSERT_TRUE(rig.tray_entry({QStringLiteral("⚙ הגדרות…")})); },
         SETTINGS_WINDOW, 3, "modal_tray_settings.png"},
        {"the settings window, left button", [] {}, SETTINGS_WINDOW, 1, nullptr},
        {"a question box, right button",
         [&] {
             ASSERT_TRUE(rig.close_window(SETTINGS_WINDOW));
             ASSERT_TRUE(rig.tray_entry({QStringLiteral("עברית בכל הספרייה"), QStringLiteral("↩ החזר עברית רגילה")}));
         },
         HEBREW_BOX, 3, "modal_tray_question.png"},
    };
    for (const Case &c : cases) {
        if (!rig.step(QString::fromUtf8(c.name), [&] {
                c.open();
                std::optional<Seen> window = window_titled(rig, c.title);
                ASSERT_TRUE(window) << "the window did not open";
                // A window just shown may still be placed by the window manager: its place is read
                // again until it is in front there.
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        if (const auto now = window_titled(rig, c.title))
                            window = now;
                        return in_front(window->rect.center(), c.title);
                    },
                    WAIT_MS))
                    << "in front: " << xi::top_window_at(window->rect.center()).value_or(QString()).toStdString()
                    << ", the window at " << window->rect.x() << "," << window->rect.y() << " " << window->rect.width()
                    << "x" << window->rect.height();
                ASSERT_TRUE(bury(window->rect, c.title));
                tray_click(c.button);
                EXPECT_TRUE(QTest::qWaitFor([&] { return in_front(window->rect.center(), c.title); }, WAIT_MS))
                    << "in front: " << xi::top_window_at(window->rect.center()).value_or(QString()).toStdString();
                if (c.shot)
                    shoot(QString::fromUtf8(c.shot));
                // With the window in front again no menu is left open over it.
                if (xi::popups_shown() > 0)
                    xi::press(QStringLiteral("escape"));
            }))
            return;
    }
    if (!rig.step("the question answered", [&] {
            ASSERT_TRUE(rig.click(
                Find::named(QStringLiteral("אישור")).with_role(QStringLiteral("push button")).within(HEBREW_BOX)));
            EXPECT_TRUE(rig.wait_gone(Find::named(QStringLiteral("אישור")).within(HEBREW_BOX)));
        }))
        return;
    rig.quit_step();
}

} // namespace velmora::programtest
