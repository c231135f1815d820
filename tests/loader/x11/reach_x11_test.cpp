// The deck loader drops only where the DJ program's deck is now, on desktops as machines set them
// up: the search window leaves the screen for the drop whatever the window manager does with
// windows moved off it; a DJ program's window minimised, taken off the screen, closed or stopped,
// at the key or while the drag runs, is never dropped on (nor what lies beneath it), and the DJ
// is told which; a look older than the window's layout is taken again; a window moved or laid out
// anew while the drag runs gets the song on the key's own deck or none, and the DJ hears why; and
// a server without the Composite extension is read with this program's windows off the screen.
#include "core/djsoft.h"
#include "desktop_run.h"
#include "fixtures/djfixture.h"
#include "loader/deckloader.h"
#include "loader/toast.h"
#include "log_capture.h"
#include "peer.h"
#include "platform/layer.h"
#include "platform/sysutil.h"
#include "popup_parts.h"
#include "private_display.h"
#include "qt_print.h"
#include "ui/searchpopup.h"
#include "x_input.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string_view>

using namespace velmora;
using loadertest::area_of;
using loadertest::PeerProgram;
using loadertest::url_of;

namespace {

test::Desktop under(const char *wm) {
    test::Desktop d;
    d.wm = QString::fromLatin1(wm);
    return d;
}

// What the loader tells the DJ, and must not: the advice to teach a spot by hand, which follows
// only a drag the DJ program's window refused.
const QString TEACH = QStringLiteral("גרור פעם אחת את השיר בעכבר");

// The DJ program's own window (the client window the window manager framed), once it shows.
std::uint64_t dj_window() {
    (void)QTest::qWaitFor([] { return platform::traktor_window().has_value(); }, 20000);
    return platform::layer().dj_window_number();
}

// ---- the search window leaves the screen for the drop --------------------------------------

// GNOME's, KDE's and other window managers keep windows on the screen: the search window moved
// off it for the drag came back at the screen's corner, over deck A and the preparation list, and
// took their drops. Each case is a window manager with a DJ program's window where machines have
// it, and the search window where the DJ left it.
struct AsideCase {
    const char *name;
    test::Desktop desktop;
    QStringList peer;
    const core::djsoft::DJApp *app;
    std::vector<const char *> keys;
    QPoint search_at; // where the DJ keeps the search window
};
void PrintTo(const AsideCase &c, std::ostream *os) { *os << c.name; }
class OurWindowLeaves : public loadertest::OnDisplay, public ::testing::WithParamInterface<AsideCase> {};

TEST_P(OurWindowLeaves, AndEveryKeyLandsOnItsDeck) {
    const AsideCase &c = GetParam();
    if (!test::on_desktop(c.desktop))
        return test::run_on_desktop(c.desktop);
    PeerProgram peer(c.peer);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(*c.app);
    ASSERT_NE(dj_window(), 0u);
    open_app();
    test::parts(*popup).pin->setChecked(true);
    int row = 0;
    for (const char *key : c.keys) {
        SCOPED_TRACE(std::string(c.name) + " " + key);
        ASSERT_TRUE(key_lands(peer, key, row++, c.search_at));
        EXPECT_TRUE(popup->isVisible()) << "the pinned window comes back";
        EXPECT_FALSE(messages.join(u'|').contains(TEACH)) << messages.join(u'|').toStdString();
    }
}

QStringList traktor_at(const char *size, const char *at) {
    return {QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"),    QStringLiteral("--decks"),
            QStringLiteral("FFNN"),    QStringLiteral("--prep"),  QStringLiteral("0"),    QStringLiteral("--size"),
            QString::fromLatin1(size), QStringLiteral("--at"),    QString::fromLatin1(at)};
}
QStringList drawn_at(const char *program, const char *size, const char *at, QStringList more = {}) {
    return QStringList{QStringLiteral("drawn"),   QString::fromLatin1(program), QStringLiteral("--size"),
                       QString::fromLatin1(size), QStringLiteral("--at"),       QString::fromLatin1(at)} +
           more;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OurWindowLeaves,
                         ::testing::Values(AsideCase{"mutter_traktor_default_window",
                                                     under("mutter"),
                                                     traktor_at("1500x900", "40,40"),
                                                     &core::djsoft::TRAKTOR,
                                                     {"shift+left", "shift+up", "shift+right"},
                                                     {1100, 120}},
                                           AsideCase{"kwin_traktor_default_window",
                                                     under("kwin"),
                                                     traktor_at("1500x900", "40,40"),
                                                     &core::djsoft::TRAKTOR,
                                                     {"shift+up", "shift+left"},
                                                     {900, 500}},
                                           AsideCase{"metacity_serato_two_decks",
                                                     under("metacity"),
                                                     drawn_at("serato", "1300x760", "0,0"),
                                                     &core::djsoft::SERATO,
                                                     {"shift+left", "shift+up", "shift+right"},
                                                     {1300, 300}},
                                           AsideCase{"icewm_rekordbox_export_two_players",
                                                     under("icewm"),
                                                     drawn_at("rekordbox", "1500x900", "40,40",
                                                              {QStringLiteral("--mode"), QStringLiteral("export2")}),
                                                     &core::djsoft::REKORDBOX,
                                                     {"shift+left", "shift+right"},
                                                     {1200, 600}},
                                           AsideCase{"openbox_traktor_lower_right",
                                                     under("openbox"),
                                                     traktor_at("1200x760", "200,150"),
                                                     &core::djsoft::TRAKTOR,
                                                     {"shift+left", "shift+up"},
                                                     {1100, 120}},
                                           AsideCase{"fluxbox_virtualdj",
                                                     under("fluxbox"),
                                                     drawn_at("virtualdj", "1300x760", "40,30"),
                                                     &core::djsoft::VIRTUALDJ,
                                                     {"shift+left", "shift+up"},
                                                     {1350, 200}},
                                           AsideCase{"xfwm4_traktor_default_window",
                                                     under("xfwm4"),
                                                     traktor_at("1500x900", "40,40"),
                                                     &core::djsoft::TRAKTOR,
                                                     {"shift+left", "shift+up"},
                                                     {1100, 500}},
                                           AsideCase{"no_window_manager_traktor_at_the_corner",
                                                     under("none"),
                                                     traktor_at("1400x900", "0,0"),
                                                     &core::djsoft::TRAKTOR,
                                                     {"shift+left", "shift+up", "shift+right"},
                                                     {1000, 100}}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the search window's frame, taken away late ------------------------------------------------

// The window manager takes the search window's frame away in its own time once the window steps
// aside for the drag: on a busy machine (kwin on two processors) the frame still stood over the
// drop point while the song was dragged there, and the drop was told as made. Here the window
// manager is held from the moment the window steps aside, the search window over the key's drop
// point, and let go on once the loader says it waits for the window to leave: the song is dragged
// once the frame has gone, and lands on its deck. A frame that does not go (the window manager held
// on) gets no drop: the drag is called off and the DJ told why, never that the song was added.
// Nothing of ours stands in front of the drop point while the song is dragged to it.
class SearchWindowHeldOver : public ui::SearchPopup {
public:
    using ui::SearchPopup::SearchPopup;
    void step_aside() override {
        held = test::private_display()->hold_window_manager(true);
        ui::SearchPopup::step_aside();
    }
    bool held = false;
};

struct LateFrameCase {
    const char *name;
    test::Desktop desktop;
    const char *key;
    QString told; // the window manager is never let go on, and the DJ hears this; empty: the song lands
};
void PrintTo(const LateFrameCase &c, std::ostream *os) { *os << c.name; }
class ALateFrame : public loadertest::OnDisplay, public ::testing::WithParamInterface<LateFrameCase> {};

TEST_P(ALateFrame, IsWaitedForBeforeTheSongIsDraggedUnderIt) {
    const LateFrameCase &c = GetParam();
    if (!test::on_desktop(c.desktop))
        return test::run_on_desktop(c.desktop);
    if (!test::private_display())
        GTEST_SKIP() << "the window manager of a display chosen by hand is not held";
    test::LogCapture log("velmora.ui");
    PeerProgram peer(traktor_at("1200x760", "40,40"));
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    ASSERT_NE(dj_window(), 0u);
    auto window = std::make_unique<SearchWindowHeldOver>(&library, searcher.get(), &settings);
    const SearchWindowHeldOver *held = window.get();
    open_app({}, std::move(window));
    // Whatever happens, the window manager goes on before the test ends.
    const auto go_on = qScopeGuard([] { test::private_display()->hold_window_manager(false); });

    open_search({0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->look()->looking(); }, 60000)) << "the look ran on";
    const std::optional<screen::LookResult> look = loader->look()->result();
    ASSERT_TRUE(look);
    const bool prep = c.key == std::string_view("shift+up");
    const std::optional<screen::Point> point = prep ? look->prep : look->decks.get('B');
    ASSERT_TRUE(point) << "the look found no drop point for " << c.key;
    const QPoint aim(point->x, point->y);
    // The DJ left the search window over the drop point.
    popup->move(aim - QPoint(popup->width() / 2, popup->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::xinput::in_front_at(popup->winId(), aim) &&
                   test::xinput::in_front_at(popup->winId(), popup->drag_start());
        },
        20000))
        << "the search window does not stand over " << aim.x() << "," << aim.y();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup.get(), 20000));

    // While the song is dragged ("drag start" logged, its "drag result" not yet), is our window in
    // front at the aim? The window manager goes on once the loader waits for it.
    const qsizetype from = log.lines().size();
    std::optional<QPoint> ours_at;
    bool let_go = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        bool dragging = false;
        for (const QString &l : log.lines().mid(from)) {
            if (l.startsWith(QStringLiteral("drag start ")))
                dragging = true;
            else if (l.startsWith(QStringLiteral("drag result ")))
                dragging = false;
            else if (c.told.isEmpty() && !let_go && l.startsWith(QStringLiteral("waiting for this program's window")))
                let_go = test::private_display()->hold_window_manager(false);
        }
        if (dragging && !ours_at && test::xinput::in_front_at(popup->winId(), aim))
            ours_at = aim;
    });
    watch.start(10);
    platform::move_mouse(1850, 1040);
    platform::press_keys(QString::fromLatin1(c.key));
    // A load that drops nothing says so in the log; the drop, if any, comes before its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader->busy || !messages.isEmpty(); }, 30000)) << "the key did nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 30000)) << "the load did not end";
    const std::optional<QStringList> drop = peer.next_drop(c.told.isEmpty() ? 30000 : 800);
    watch.stop();
    EXPECT_TRUE(held->held) << "the window manager was not held as the window stepped aside";
    EXPECT_FALSE(ours_at) << "the search window stood in front of the drop point " << aim.x() << "," << aim.y()
                          << " while the song was dragged there; messages: " << messages.join(u'|').toStdString();
    if (!c.told.isEmpty()) {
        EXPECT_FALSE(drop) << "dropped on " << drop->at(1).toStdString();
        EXPECT_EQ(messages, QStringList{c.told});
        EXPECT_TRUE(popup->prep_added_today().isEmpty()) << "marked as added";
        return;
    }
    ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
    EXPECT_EQ(drop->at(1), area_of(QString::fromLatin1(c.key)));
    EXPECT_EQ(drop->at(5), url_of(songs[0]));
}

INSTANTIATE_TEST_SUITE_P(Keys, ALateFrame,
                         ::testing::Values(LateFrameCase{"openbox_deck_b", under("openbox"), "shift+right"},
                                           LateFrameCase{"openbox_preparation_list", under("openbox"), "shift+up"},
                                           LateFrameCase{"kwin_preparation_list", under("kwin"), "shift+up"},
                                           LateFrameCase{"openbox_held_on_over_the_preparation_list", under("openbox"),
                                                         "shift+up",
                                                         QStringLiteral("חלון החיפוש עוד עמד מעל Preparation, אז "
                                                                        "לא הוספתי לשם. נסה שוב.")},
                                           LateFrameCase{"kwin_held_on_over_deck_b", under("kwin"), "shift+right",
                                                         QStringLiteral("חלון החיפוש עוד עמד מעל דק B, אז לא "
                                                                        "טענתי. נסה שוב.")},
                                           // mutter frames no window without decorations: nothing
                                           // of ours is left to wait for.
                                           LateFrameCase{"mutter_deck_b", under("mutter"), "shift+right"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the DJ's own drag from the list ---------------------------------------------------------

// The DJ drags songs from the list by hand onto Traktor's decks and its preparation list: the
// search window leaves the screen once the pointer has left it. The window managers that keep
// windows on the screen (mutter, kwin, metacity, icewm) put a window moved off it back at the
// screen's corner, over deck A and the preparation list, and it took their drops. Each case is a
// window manager with Traktor's window at its default place and at another, and the search window
// where the DJ left it (away from the drop points: the window steps aside only once the pointer
// has left it).
struct HandCase {
    const char *name;
    test::Desktop desktop;
    const char *size, *at; // Traktor's other place
    QPoint search_at;
    bool pinned;
};
void PrintTo(const HandCase &c, std::ostream *os) { *os << c.name; }
class AHandDragFromTheList : public loadertest::OnDisplay, public ::testing::WithParamInterface<HandCase> {};

TEST_P(AHandDragFromTheList, LandsOnTheDeckItIsLetGoOver) {
    const HandCase &c = GetParam();
    if (!test::on_desktop(c.desktop))
        return test::run_on_desktop(c.desktop);
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    open_app();
    QObject::connect(popup.get(), &ui::SearchPopup::manualDrag, loader.get(), &loader::DeckLoader::manual_drag);
    test::parts(*popup).pin->setChecked(c.pinned);
    int row = 0;
    for (const auto &[size, at] : {std::pair{"1500x900", "40,40"}, std::pair{c.size, c.at}}) {
        const QStringList args = traktor_at(size, at);
        popup->hide(); // the window opens afresh over the DJ program's new window
        PeerProgram peer(args);
        ASSERT_TRUE(peer.ready());
        const fixture::DrawnWindow drawn = fixture::draw_traktor(fixture::layout_from_arguments(args));
        std::optional<platform::Rect> window;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                window = platform::traktor_window();
                return window && window->width() == drawn.image.width() && window->height() == drawn.image.height();
            },
            20000))
            << "Traktor's window at " << at << " does not show: " << (window ? window->width() : 0) << "x"
            << (window ? window->height() : 0) << " found, " << drawn.image.width() << "x" << drawn.image.height()
            << " drawn";
        ASSERT_TRUE(drawn.prep);
        for (const char *area : {"A", "prep", "B"}) {
            const bool prep = area == std::string_view("prep");
            const QRect r = prep ? *drawn.prep : drawn.decks.at(area[0]);
            const QPoint to = QPoint(window->left, window->top) + r.center();
            SCOPED_TRACE(std::string(c.name) + " Traktor at " + at + ": " + area + " at " + std::to_string(to.x()) +
                         "," + std::to_string(to.y()));
            const int song = row++ % int(songs.size());
            open_search({song}, c.search_at);
            ASSERT_FALSE(popup->frameGeometry().contains(to)) << "the case's search window covers the drop point";
            // Where the window stands on the screen once the window manager has taken it in (one that
            // keeps windows on the screen moves it there first; Qt learns of that later).
            const unsigned long search = popup->winId();
            std::optional<QPoint> was;
            if (c.pinned) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return test::xinput::managed(search); }, 20000))
                    << "the window manager does not take the search window in";
                was = test::xinput::window_origin(search);
            }
            const std::optional<QStringList> drop = hand_drag(peer, song, to);
            ASSERT_TRUE(drop) << "the hand drag landed nowhere";
            EXPECT_EQ(drop->at(1), QString::fromLatin1(area));
            EXPECT_EQ(drop->at(5), url_of(songs[song]));
            if (c.pinned) {
                std::optional<QPoint> now;
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        now = test::xinput::window_origin(search);
                        return popup->isVisible() && was && now == was;
                    },
                    20000))
                    << "the pinned window comes back where it was, " << (was ? was->x() : -1) << ","
                    << (was ? was->y() : -1) << ", not at " << (now ? now->x() : -1) << "," << (now ? now->y() : -1);
            } else {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 20000)) << "the window hides";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, AHandDragFromTheList,
    ::testing::Values(HandCase{"openbox", under("openbox"), "1300x800", "300,180", {1000, 580}, true},
                      HandCase{"mutter", under("mutter"), "1280x800", "160,120", {1000, 580}, true},
                      HandCase{"kwin", under("kwin"), "1400x860", "240,160", {900, 600}, false},
                      HandCase{"metacity", under("metacity"), "1300x800", "100,200", {1000, 580}, true},
                      HandCase{"icewm", under("icewm"), "1200x760", "400,100", {900, 600}, false},
                      HandCase{"fluxbox", under("fluxbox"), "1300x800", "300,180", {1000, 580}, true},
                      HandCase{"no_window_manager", under("none"), "1280x800", "200,260", {1000, 580}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- a DJ program's window that is not there at the key -----------------------------------

// Minimised (before the search window opened, or after), taken off the screen by its program,
// stopped, or closed: no drag starts (no drop on whatever lies where the deck was, no wait for an
// answer), the DJ is told which, and never to teach a spot by hand.
struct AbsentCase {
    const char *name;
    test::Desktop desktop;
    QStringList peer;
    const core::djsoft::DJApp *app;
    const char *key;
    enum How { MinimisedBefore, MinimisedAfter, Unmapped, Stopped, Closed } how;
    QString told; // what the DJ's message begins with
};
void PrintTo(const AbsentCase &c, std::ostream *os) { *os << c.name; }
class AWindowNotThere : public loadertest::OnDisplay, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(AWindowNotThere, IsNotDroppedOnAndTheDjHearsWhy) {
    const AbsentCase &c = GetParam();
    if (!test::on_desktop(c.desktop))
        return test::run_on_desktop(c.desktop);
    PeerProgram peer(c.peer);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(*c.app);
    const std::uint64_t window = dj_window();
    ASSERT_NE(window, 0u);
    open_app();
    test::LogCapture log("velmora.ui");
    const auto gone = [] { return platform::dj_window_state() != platform::DjWindow::Shown; };
    if (c.how == AbsentCase::MinimisedBefore) {
        ASSERT_TRUE(test::xinput::minimise(window));
        ASSERT_TRUE(QTest::qWaitFor(gone, 20000)) << "the window manager did not minimise the window";
    }
    open_search({0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->look()->looking(); }, 60000)) << "the opening's look ran on";
    switch (c.how) {
    case AbsentCase::MinimisedBefore: break;
    case AbsentCase::MinimisedAfter: ASSERT_TRUE(test::xinput::minimise(window)); break;
    case AbsentCase::Unmapped: peer.signal(SIGUSR2); break;
    case AbsentCase::Stopped: peer.signal(SIGSTOP); break;
    case AbsentCase::Closed: peer.kill(); break;
    }
    ASSERT_TRUE(QTest::qWaitFor(gone, 20000)) << "the window still shows";
    // The search window has the keyboard again (a window manager may have moved the focus).
    popup->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup.get(), 20000));
    platform::press_keys(QString::fromLatin1(c.key));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 60000)) << "the key said nothing";
    EXPECT_TRUE(messages.first().startsWith(c.told)) << messages.first().toStdString();
    EXPECT_FALSE(messages.join(u'|').contains(TEACH)) << messages.join(u'|').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("drag start")))
        << "a drag started: " << log.lines().join(u'\n').toStdString();
    if (c.how != AbsentCase::Closed) {
        EXPECT_FALSE(peer.next_drop(800));
    }
    EXPECT_FALSE(loader->busy);
    if (c.how == AbsentCase::Stopped)
        peer.signal(SIGCONT);
}

const QString MINIMISED = QStringLiteral("החלון של Traktor ממוזער, אז לא טענתי.");
INSTANTIATE_TEST_SUITE_P(
    AtTheKey, AWindowNotThere,
    ::testing::Values(
        AbsentCase{"minimised_before_the_search_opened", under("openbox"), traktor_at("1200x760", "40,30"),
                   &core::djsoft::TRAKTOR, "shift+right", AbsentCase::MinimisedBefore, MINIMISED},
        AbsentCase{"minimised_after_the_look_under_mutter", under("mutter"), traktor_at("1500x900", "40,40"),
                   &core::djsoft::TRAKTOR, "shift+left", AbsentCase::MinimisedAfter, MINIMISED},
        AbsentCase{"minimised_after_the_look_preparation_under_icewm", under("icewm"), traktor_at("1300x800", "100,60"),
                   &core::djsoft::TRAKTOR, "shift+up", AbsentCase::MinimisedAfter,
                   QStringLiteral("החלון של Traktor ממוזער, אז לא הוספתי ל-Preparation.")},
        AbsentCase{"serato_taken_off_the_screen", under("openbox"), drawn_at("serato", "1300x760", "40,30"),
                   &core::djsoft::SERATO, "shift+left", AbsentCase::Unmapped,
                   QStringLiteral("החלון של Serato לא מוצג עכשיו במסך, אז לא טענתי.")},
        AbsentCase{"stopped_under_kwin", under("kwin"), traktor_at("1500x900", "40,40"), &core::djsoft::TRAKTOR,
                   "shift+right", AbsentCase::Stopped, QStringLiteral("Traktor לא מגיב עכשיו, אז לא טענתי.")},
        AbsentCase{"virtualdj_closed", under("openbox"), drawn_at("virtualdj", "1300x760", "40,30"),
                   &core::djsoft::VIRTUALDJ, "shift+up", AbsentCase::Closed,
                   QStringLiteral("החלון של VirtualDJ סגור, אז לא הוספתי ל-Automix.")}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- a DJ program's window that goes while the drag runs -----------------------------------

// The window ends, is taken off the screen, minimised or stopped as the drag comes over it, with
// a program of another name showing the same decks beneath it: the drag ends there, nothing is
// dropped on what lay beneath, and the DJ hears which.
struct GoingCase {
    const char *name;
    test::Desktop desktop;
    const char *how; // the peer's --on-drag
    const char *key;
    QString told;
};
void PrintTo(const GoingCase &c, std::ostream *os) { *os << c.name; }
class AWindowThatGoes : public loadertest::OnDisplay, public ::testing::WithParamInterface<GoingCase> {};

TEST_P(AWindowThatGoes, DuringTheDragGetsNoDropNorDoesWhatLiesBeneath) {
    const GoingCase &c = GetParam();
    if (!test::on_desktop(c.desktop))
        return test::run_on_desktop(c.desktop);
    const QStringList layout = traktor_at("1400x880", "60,40");
    PeerProgram beneath(layout + QStringList{QStringLiteral("--as"), QStringLiteral("mixxx")});
    ASSERT_TRUE(beneath.ready());
    PeerProgram traktor(layout + QStringList{QStringLiteral("--on-drag"), QString::fromLatin1(c.how)});
    ASSERT_TRUE(traktor.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    ASSERT_NE(dj_window(), 0u);
    open_app();
    test::LogCapture log("velmora.ui");
    open_search({0});
    platform::move_mouse(1850, 1040);
    QTest::qWait(600);
    platform::press_keys(QString::fromLatin1(c.key));
    ASSERT_TRUE(traktor.next_line(QStringLiteral("going: "), 60000)) << "no drag came over the window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty() && !loader->busy; }, 60000)) << "the key said nothing";
    EXPECT_FALSE(beneath.next_drop(1500)) << "the song was dropped on the window beneath";
    EXPECT_TRUE(messages.first().startsWith(c.told)) << messages.first().toStdString();
    EXPECT_FALSE(messages.join(u'|').contains(TEACH)) << messages.join(u'|').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("calling the drag off"))) << log.lines().join(u'\n').toStdString();
    if (QString::fromLatin1(c.how) == QLatin1String("stop"))
        traktor.signal(SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(
    DuringTheDrag, AWindowThatGoes,
    ::testing::Values(GoingCase{"closed", under("openbox"), "quit", "shift+right",
                                QStringLiteral("החלון של Traktor סגור, אז לא טענתי.")},
                      GoingCase{"taken_off_the_screen_under_mutter", under("mutter"), "hide", "shift+left",
                                QStringLiteral("החלון של Traktor לא מוצג עכשיו במסך, אז לא טענתי.")},
                      GoingCase{"minimised_under_xfwm4", under("xfwm4"), "minimise", "shift+up",
                                QStringLiteral("החלון של Traktor ממוזער, אז לא הוספתי ל-Preparation.")},
                      GoingCase{"stopped", under("openbox"), "stop", "shift+left",
                                QStringLiteral("Traktor לא מגיב עכשיו, אז לא טענתי.")}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- a look older than the window's layout --------------------------------------------------

// The DJ switches the DJ program's layout after the search window opened (its look taken then):
// two decks to four, the decks numbered 3 and 4 standing where 1 and 2 stood, the Favorites row
// further down. The key drops on its own deck where the window shows it now (or says why it
// cannot), never on the deck that took the old place. With `pinned`, the DJ works in the DJ
// program meanwhile and clicks back into the search window, pinned open since the look.
struct StaleCase {
    const char *name;
    test::Desktop desktop;
    QStringList peer; // with --later: the layout switched to
    const core::djsoft::DJApp *app;
    const char *key;
    bool pinned = false;
};
void PrintTo(const StaleCase &c, std::ostream *os) { *os << c.name; }
class ALookOlderThanTheLayout : public loadertest::OnDisplay, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(ALookOlderThanTheLayout, IsTakenAgainAndTheKeyLandsOnItsOwnDeck) {
    const StaleCase &c = GetParam();
    if (!test::on_desktop(c.desktop))
        return test::run_on_desktop(c.desktop);
    PeerProgram peer(c.peer);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(*c.app);
    const std::optional<platform::Rect> window = platform::traktor_window();
    ASSERT_TRUE(window);
    open_app();
    test::parts(*popup).pin->setChecked(c.pinned);
    open_search({1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->look()->looking(); }, 60000)) << "the opening's look ran on";
    if (c.pinned) // the DJ clicks into the DJ program's top bar
        test::xinput::click({window->left + 300, window->top + 10});
    peer.signal(SIGUSR1);
    ASSERT_TRUE(peer.next_line(QStringLiteral("layout changed")));
    QTest::qWait(300); // the window draws its new layout
    if (c.pinned) {
        const QLineEdit *edit = test::parts(*popup).edit;
        test::xinput::click(edit->mapToGlobal(edit->rect().center()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup.get(), 20000));
    }
    const QString want = area_of(QString::fromLatin1(c.key));
    platform::press_keys(QString::fromLatin1(c.key));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader->busy || !messages.isEmpty(); }, 60000)) << "the key did nothing";
    const std::optional<QStringList> drop = peer.next_drop(messages.isEmpty() ? 60000 : 800);
    ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
    EXPECT_EQ(drop->at(1), want) << "the song went to the deck that took the old place";
    EXPECT_EQ(drop->at(5), url_of(songs[1]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
}

QStringList later(QStringList now, const QStringList &then) { return now << QStringLiteral("--later") << then; }
// A window drawn after a real one that switches to its program's four decks on SIGUSR1.
QStringList measured(const char *name, QStringList more = {}) {
    return QStringList{QStringLiteral("drawn"),        QStringLiteral("measured"), QString::fromLatin1(name),
                       QStringLiteral("--then-decks"), QStringLiteral("--at"),     QStringLiteral("0,0")} +
           more;
}
const QStringList TRAKTOR_TWO{QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"),
                              QStringLiteral("--decks"), QStringLiteral("FFNN"),    QStringLiteral("--prep"),
                              QStringLiteral("0"),       QStringLiteral("--size"),  QStringLiteral("1300x900")};
QStringList traktor_then(const char *decks) {
    return {QStringLiteral("--scale"), QStringLiteral("1"), QStringLiteral("--decks"), QString::fromLatin1(decks),
            QStringLiteral("--prep"),  QStringLiteral("0"), QStringLiteral("--size"),  QStringLiteral("1300x900")};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ALookOlderThanTheLayout,
    ::testing::Values(StaleCase{"traktor_two_decks_to_four_small_above_full", under("openbox"),
                                later(TRAKTOR_TWO, traktor_then("SSFF")), &core::djsoft::TRAKTOR, "shift+right"},
                      StaleCase{"traktor_preparation_after_four_decks_under_mutter", under("mutter"),
                                later(TRAKTOR_TWO, traktor_then("FFFF")), &core::djsoft::TRAKTOR, "shift+up"},
                      StaleCase{"traktor_pinned_the_dj_works_in_traktor_meanwhile", under("icewm"),
                                later(TRAKTOR_TWO, traktor_then("SSFF")), &core::djsoft::TRAKTOR, "shift+right", true},
                      StaleCase{"rekordbox_two_decks_to_four_numbered_3_4_over_1_2", under("openbox"),
                                later(drawn_at("rekordbox", "1400x880", "40,30"),
                                      {QStringLiteral("--size"), QStringLiteral("1400x880"), QStringLiteral("--decks"),
                                       QStringLiteral("4"), QStringLiteral("--numbers"), QStringLiteral("3412")}),
                                &core::djsoft::REKORDBOX, "shift+right"},
                      // Traktor's four decks with C and D on the top row, A and B below: deck D where
                      // the look saw B, C where it saw A.
                      StaleCase{"traktor_measured_two_decks_to_four_c_and_d_on_top", under("openbox"),
                                measured("traktor-2-decks-1920x1059"), &core::djsoft::TRAKTOR, "shift+right"},
                      StaleCase{"traktor_measured_to_c_and_d_on_top_under_kwin_deck_a", under("kwin"),
                                measured("traktor-2-decks-1920x1059"), &core::djsoft::TRAKTOR, "shift+left"},
                      StaleCase{"traktor_measured_pinned_the_dj_switches_to_c_and_d_on_top", under("openbox"),
                                measured("traktor-2-decks-1920x1059"), &core::djsoft::TRAKTOR, "shift+right", true},
                      StaleCase{"virtualdj_measured_pro_two_decks_to_its_default_four", under("openbox"),
                                measured("virtualdj-pro-2-decks-1920x1080"), &core::djsoft::VIRTUALDJ, "shift+left"},
                      // VirtualDJ's default four decks put the big deck C where deck A was.
                      StaleCase{"virtualdj_pro_two_decks_to_its_default_four", under("openbox"),
                                later(drawn_at("virtualdj", "1300x760", "40,30", {"--skin", "pro"}),
                                      {"--size", "1300x760", "--skin", "pro", "--decks", "pro"}),
                                &core::djsoft::VIRTUALDJ, "shift+left"},
                      StaleCase{"virtualdj_pinned_the_dj_switches_to_four_meanwhile", under("kwin"),
                                later(drawn_at("virtualdj", "1300x760", "40,30", {"--skin", "pro"}),
                                      {"--size", "1300x760", "--skin", "pro", "--decks", "pro"}),
                                &core::djsoft::VIRTUALDJ, "shift+left", true},
                      StaleCase{"serato_two_decks_to_four_under_kwin", under("kwin"),
                                later(drawn_at("serato", "1300x760", "40,30"),
                                      {QStringLiteral("--size"), QStringLiteral("1300x760"), QStringLiteral("--decks"),
                                       QStringLiteral("4"), QStringLiteral("--numbers"), QStringLiteral("3412")}),
                                &core::djsoft::SERATO, "shift+left"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the window changes while the drag runs ------------------------------------------------

// The DJ moves the DJ program's window, or switches its layout, while the drag runs (after the
// drag came over the window, before the button goes up): a drop there would land on whatever now
// lies where the deck was (deck A where B was, Traktor's Favorites row). The song lands on the
// key's own deck, or nothing is dropped and the DJ is told why; never a drop elsewhere told as
// a success.
struct ChangingCase {
    const char *name;
    test::Desktop desktop;
    QStringList peer; // with what the DJ does during the drag
    const core::djsoft::DJApp *app;
    const char *key;
    const char *done; // the peer's line once the DJ did it
    QString told;     // what the DJ hears when nothing is dropped
};
void PrintTo(const ChangingCase &c, std::ostream *os) { *os << c.name; }
class AWindowThatChanges : public loadertest::OnDisplay, public ::testing::WithParamInterface<ChangingCase> {};

TEST_P(AWindowThatChanges, DuringTheDragDropsOnlyOnTheKeysDeck) {
    const ChangingCase &c = GetParam();
    if (!test::on_desktop(c.desktop))
        return test::run_on_desktop(c.desktop);
    PeerProgram peer(c.peer);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(*c.app);
    ASSERT_NE(dj_window(), 0u);
    open_app();
    open_search({1});
    platform::move_mouse(1850, 1040);
    QTest::qWait(600);
    platform::press_keys(QString::fromLatin1(c.key));
    ASSERT_TRUE(peer.next_line(QString::fromLatin1(c.done), 60000)) << "the DJ did nothing during the drag";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 60000)) << "the load did not end";
    const std::optional<QStringList> drop = peer.next_drop(1500);
    const QString said = messages.join(u'|');
    if (drop) {
        EXPECT_EQ(drop->at(1), area_of(QString::fromLatin1(c.key)))
            << "dropped elsewhere; told: " << said.toStdString();
        EXPECT_EQ(drop->at(5), url_of(songs[1]));
    } else {
        ASSERT_FALSE(messages.isEmpty()) << "nothing dropped and nothing said";
        EXPECT_TRUE(messages.first().startsWith(c.told)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("נוסף"))) << "told added: " << said.toStdString();
    }
}

QStringList with(QStringList args, const QStringList &more) { return args + more; }

INSTANTIATE_TEST_SUITE_P(
    DuringTheDrag, AWindowThatChanges,
    ::testing::Values(
        ChangingCase{"traktor_moved_700_px_right", under("openbox"),
                     with(traktor_at("1300x880", "40,40"), {"--move-on-drag", "700,0,100"}), &core::djsoft::TRAKTOR,
                     "shift+right", "moved", QStringLiteral("החלון של Traktor זז בזמן הגרירה, אז לא טענתי.")},
        ChangingCase{"traktor_moved_700_px_left_under_mutter", under("mutter"),
                     with(traktor_at("1300x880", "700,40"), {"--move-on-drag", "-700,0,150"}), &core::djsoft::TRAKTOR,
                     "shift+left", "moved", QStringLiteral("החלון של Traktor זז בזמן הגרירה, אז לא טענתי.")},
        ChangingCase{"traktor_moved_60_px_down_over_the_preparation_list", under("openbox"),
                     with(traktor_at("1300x880", "40,40"), {"--move-on-drag", "0,60,100"}), &core::djsoft::TRAKTOR,
                     "shift+up", "moved",
                     QStringLiteral("החלון של Traktor זז בזמן הגרירה, אז לא הוספתי ל-Preparation.")},
        ChangingCase{"virtualdj_switched_to_its_default_four_decks", under("openbox"),
                     later(drawn_at("virtualdj", "1300x760", "40,30", {"--skin", "pro", "--switch-on-drag", "100"}),
                           {"--size", "1300x760", "--skin", "pro", "--decks", "pro"}),
                     &core::djsoft::VIRTUALDJ, "shift+left", "layout changed",
                     QStringLiteral("התצוגה של VirtualDJ השתנתה בזמן הגרירה, אז לא טענתי.")},
        ChangingCase{"traktor_measured_switched_to_c_and_d_on_top", under("openbox"),
                     measured("traktor-2-decks-1920x1059", {"--switch-on-drag", "100"}), &core::djsoft::TRAKTOR,
                     "shift+right", "layout changed",
                     QStringLiteral("התצוגה של Traktor השתנתה בזמן הגרירה, אז לא טענתי.")},
        ChangingCase{"traktor_switched_to_four_decks", under("openbox"),
                     later(with(TRAKTOR_TWO, {"--switch-on-drag", "100"}), traktor_then("SSFF")),
                     &core::djsoft::TRAKTOR, "shift+right", "layout changed",
                     QStringLiteral("התצוגה של Traktor השתנתה בזמן הגרירה, אז לא טענתי.")}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- a server without the Composite extension ------------------------------------------------

// The DJ program's window is read from the screen, where this program's windows show over it: a
// notice, and the search window itself at the key. They leave the screen for the picture and come
// back; every key lands on its deck.
struct BareCase {
    const char *name;
    const char *wm;
    QPoint search_at;
};
void PrintTo(const BareCase &c, std::ostream *os) { *os << c.name; }
class WithoutComposite : public loadertest::OnDisplay, public ::testing::WithParamInterface<BareCase> {};

TEST_P(WithoutComposite, OurWindowsLeaveTheScreenForThePictureAndEveryKeyLands) {
    const BareCase &c = GetParam();
    test::Desktop desktop = under(c.wm);
    desktop.composite = false;
    if (!test::on_desktop(desktop))
        return test::run_on_desktop(desktop);
    ASSERT_FALSE(platform::GRAB_WINDOW_ALWAYS()) << "the server has the Composite extension";
    const QStringList args = traktor_at("1300x800", "40,30");
    PeerProgram traktor(args);
    ASSERT_TRUE(traktor.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    const std::optional<platform::Rect> window = platform::traktor_window();
    ASSERT_TRUE(window);
    const fixture::DrawnWindow drawn = fixture::draw_traktor(fixture::layout_from_arguments(args));
    // A notice of ours over deck B's labels, kept up.
    loader::Toast notice;
    notice.show_text(QStringLiteral("מוכן ✔"));
    notice.timer->stop();
    const QRect b = drawn.decks.at('B').translated(window->left, window->top);
    notice.setGeometry(b.left() + 20, b.top() + 10, b.width() - 40, b.height() / 2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice, 20000));
    open_app();
    test::parts(*popup).pin->setChecked(true);
    int row = 0;
    for (const char *key : {"shift+right", "shift+left", "shift+up"}) {
        SCOPED_TRACE(std::string(c.name) + " " + key);
        ASSERT_TRUE(key_lands(traktor, key, row++, c.search_at));
        EXPECT_TRUE(notice.isVisible()) << "the notice comes back";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, WithoutComposite,
                         ::testing::Values(BareCase{"openbox_search_window_over_deck_a", "openbox", {120, 90}},
                                           BareCase{"icewm_search_window_over_the_middle", "icewm", {450, 200}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
