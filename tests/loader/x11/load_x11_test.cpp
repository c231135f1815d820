// Loading songs into a DJ program on a real display: the drawn Traktor window runs as its own
// program and takes the drops; the search window, the screen reading, the pointer, the keys and
// the drag are the real ones.
#include "core/djsoft.h"
#include "core/settings.h"
#include "library/library.h"
#include "search/search.h"
#include "loader/calibrator.h"
#include "loader/deckloader.h"
#include "loader/toast.h"
#include "platform/sysutil.h"
#include "fixtures/djfixture.h"
#include "fake_program.h"
#include "log_capture.h"
#include "popup_parts.h"
#include "qt_print.h"
#include "x_input.h"
#include "ui/searchpopup.h"
#include "desktop_run.h"
#include "peer.h"
#include "poser.h"
#include "platform/layer.h"

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <tuple>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <X11/Xlib.h> // last: its macros clash with Qt's names

using namespace velmora;
using velmora::test::parts;

namespace {

// A picture of the whole display, kept beside the test program for a look by eye.
void shoot(const QString &name) {
    const QString path = QStringLiteral(VELMORA_BINARY_DIR "/tests/loader/") + name;
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("screenshot: %s\n", qPrintable(path));
}

class LoadOnDisplay : public loadertest::OnDisplay {
protected:
    // Shift+Right with the first song, then Shift+Left with the second (below).
    void right_then_left(loadertest::PeerProgram &peer, QPoint pointer, bool by_screen = false);
};

using loadertest::url_of;

// Shift+Right with the first song, then Shift+Left with the second, the pointer parked at
// `pointer` meanwhile: each song lands on its deck (B, then A), read from the screen when asked.
void LoadOnDisplay::right_then_left(loadertest::PeerProgram &peer, QPoint pointer, bool by_screen) {
    for (const auto &[key, row, area] : {std::tuple{"shift+right", 0, "B"}, std::tuple{"shift+left", 1, "A"}}) {
        SCOPED_TRACE(key);
        open_search({row});
        platform::move_mouse(pointer.x(), pointer.y());
        QTest::qWait(600);
        platform::press_keys(QString::fromLatin1(key));
        const std::optional<QStringList> drop = peer.next_drop();
        ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
        EXPECT_EQ(drop->at(1), QString::fromLatin1(area));
        EXPECT_EQ(drop->at(5), url_of(songs[row]));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
        if (by_screen) {
            EXPECT_EQ(loader->state.via, QStringLiteral("screen"));
        }
    }
}

TEST_F(LoadOnDisplay, ShiftArrowsCarryTheChosenSongsOntoTheDecks) {
    loadertest::PeerProgram traktor({QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"),
                                     QStringLiteral("--decks"), QStringLiteral("FFNN"), QStringLiteral("--prep"),
                                     QStringLiteral("0"), QStringLiteral("--size"), QStringLiteral("1200x760")});
    ASSERT_TRUE(traktor.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    open_app();
    parts(*popup).pin->setChecked(true); // a pinned window comes back after each load

    struct Step {
        const char *key;
        QList<int> rows;
        const char *typed; // part of the song's name typed first; none: rows picked in the list
        bool swap;
        const char *area;
    } steps[] = {{"shift+right", {0}, "sunr", false, "B"},    {"shift+left", {1}, "moonw", false, "A"},
                 {"shift+right", {2}, "rain", false, "B"},    {"shift+up", {1, 2}, nullptr, false, "prep"},
                 {"shift+right", {0}, "kayo sun", true, "A"}, {"shift+left", {2}, "omer", false, "A"},
                 {"shift+right", {1}, "dana", false, "B"}};
    std::vector<qint64> times;
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.key) + " -> " + s.area);
        settings.set(QStringLiteral("swap"), s.swap);
        open_search(s.rows);
        if (s.typed) {
            ASSERT_TRUE(type_search(QString::fromLatin1(s.typed), songs[s.rows.first()]))
                << "typed " << s.typed << ", list shows " << popup->results().size() << " rows";
        }
        const QPoint home = popup->pos();
        const QPoint pointer(1500, 700);
        platform::move_mouse(pointer.x(), pointer.y());
        QTest::qWait(600); // the DJ reads the list before the next key
        const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
        platform::press_keys(QString::fromLatin1(s.key));
        const std::optional<QStringList> drop = traktor.next_drop();
        ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
        times.push_back(drop->at(4).toLongLong() - t0);
        EXPECT_EQ(drop->at(1), QString::fromLatin1(s.area));
        QStringList want;
        for (int r : s.rows)
            want.append(url_of(songs[r]));
        EXPECT_EQ(drop->at(5), want.join(QLatin1Char('|'))) << "the exact files, none lost";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
        if (loader->state.deck != ui::PREP) {
            EXPECT_EQ(loader->state.via, QStringLiteral("screen"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return platform::cursor_pos() == pointer; }, 20000)) << "the pointer returns";
        // The window manager's word on where the window stands comes after the window is back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible() && popup->pos() == home; }, 20000))
            << "the pinned window is back in its place, " << home.x() << "," << home.y() << ", not at "
            << popup->pos().x() << "," << popup->pos().y();
        if (QString::fromLatin1(s.area) == QLatin1String("prep")) {
            EXPECT_EQ(messages.value(messages.size() - 1), QStringLiteral("נוספו 2 שירים ל-Preparation ✔"));
            EXPECT_TRUE(popup->prep_added_today().contains(library::path_key(songs[1]->path)));
            EXPECT_TRUE(popup->prep_added_today().contains(library::path_key(songs[2]->path)));
        }
    }
    std::vector<qint64> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const qint64 median = sorted[sorted.size() / 2];
    QStringList shown;
    for (qint64 t : times)
        shown.append(QString::number(t));
    std::printf("Shift+arrow to drop (ms): %s; median %lld\n", qPrintable(shown.join(QStringLiteral(", "))),
                static_cast<long long>(median));
    EXPECT_LT(median, 8000) << "a generous bound; the figure is printed";
}

// A DJ program on a busy computer answers each move of the drag late: the pointer lets go only
// once the deck said it takes the song, or the drop would be one nobody took.
TEST_F(LoadOnDisplay, ADjProgramThatAnswersTheDragLateStillGetsTheSong) {
    loadertest::PeerProgram traktor({QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"),
                                     QStringLiteral("--decks"), QStringLiteral("FFNN"), QStringLiteral("--prep"),
                                     QStringLiteral("0"), QStringLiteral("--size"), QStringLiteral("1200x760"),
                                     QStringLiteral("--answer-after"), QStringLiteral("300")});
    ASSERT_TRUE(traktor.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    open_app();
    parts(*popup).pin->setChecked(true);
    right_then_left(traktor, {1500, 700});
}

// Skins the screen reading has not seen before: SYNC and MASTER in a column of grey buttons (the
// window that once showed no SYNC at all), at the right end of the decks, dark on light, lit in
// the active-SYNC colour, outlined in white on black panels, in other fonts and sizes, beside a
// busy browser. Shift+Right lands on deck B wherever its skin put its labels.
class LoadInSkins : public LoadOnDisplay, public ::testing::WithParamInterface<int> {};

const QStringList BUSY{QStringLiteral("--busy"), QStringLiteral("--scale"), QStringLiteral("1")};
const QStringList STYLES[] = {
    {QStringLiteral("--decks"), QStringLiteral("FFNN"), QStringLiteral("--size"), QStringLiteral("1200x760"),
     QStringLiteral("--prep"), QStringLiteral("0"), QStringLiteral("--buttons"), QStringLiteral("column"),
     QStringLiteral("--palette"), QStringLiteral("grey"), QStringLiteral("--label"), QStringLiteral("9")},
    {QStringLiteral("--decks"), QStringLiteral("FFSS"), QStringLiteral("--size"), QStringLiteral("1400x900"),
     QStringLiteral("--prep"), QStringLiteral("3"), QStringLiteral("--side"), QStringLiteral("right"),
     QStringLiteral("--palette"), QStringLiteral("light"), QStringLiteral("--font"), QStringLiteral("Liberation Sans")},
    {QStringLiteral("--decks"), QStringLiteral("FFNN"), QStringLiteral("--size"), QStringLiteral("1366x800"),
     QStringLiteral("--prep"), QStringLiteral("-1"), QStringLiteral("--palette"), QStringLiteral("active"),
     QStringLiteral("--font"), QStringLiteral("Noto Sans"), QStringLiteral("--label"), QStringLiteral("10")},
    {QStringLiteral("--decks"), QStringLiteral("FFFF"), QStringLiteral("--size"), QStringLiteral("1500x940"),
     QStringLiteral("--prep"), QStringLiteral("5"), QStringLiteral("--buttons"), QStringLiteral("column"),
     QStringLiteral("--side"), QStringLiteral("right"), QStringLiteral("--font"),
     QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("--label"), QStringLiteral("12")},
    {QStringLiteral("--decks"), QStringLiteral("SSNN"), QStringLiteral("--size"), QStringLiteral("1280x800"),
     QStringLiteral("--prep"), QStringLiteral("2"), QStringLiteral("--palette"), QStringLiteral("grey"),
     QStringLiteral("--font"), QStringLiteral("Liberation Sans Narrow")},
    // High contrast: black panels, buttons outlined in white, white letters.
    {QStringLiteral("--decks"), QStringLiteral("FFSS"), QStringLiteral("--size"), QStringLiteral("1360x760"),
     QStringLiteral("--prep"), QStringLiteral("3"), QStringLiteral("--palette"), QStringLiteral("contrast")},
    {QStringLiteral("--decks"), QStringLiteral("SSFF"), QStringLiteral("--size"), QStringLiteral("1400x900"),
     QStringLiteral("--prep"), QStringLiteral("2"), QStringLiteral("--palette"), QStringLiteral("contrast"),
     QStringLiteral("--buttons"), QStringLiteral("column"), QStringLiteral("--side"), QStringLiteral("right"),
     QStringLiteral("--label"), QStringLiteral("9")},
};
TEST_P(LoadInSkins, ShiftRightLandsOnDeckB) {
    const QStringList args = QStringList{QStringLiteral("traktor")} + BUSY + STYLES[GetParam()];
    loadertest::PeerProgram traktor(args);
    ASSERT_TRUE(traktor.ready());
    const fixture::DrawnWindow drawn = fixture::draw_traktor(fixture::layout_from_arguments(args));
    ASSERT_TRUE(drawn.decks.count('B'));
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    open_app();
    open_search({0});
    platform::move_mouse(1500, 700);
    QTest::qWait(600); // the DJ reads the list before the key
    platform::press_keys(QStringLiteral("shift+right"));
    const std::optional<QStringList> drop = traktor.next_drop();
    ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
    EXPECT_EQ(drop->at(1), QStringLiteral("B"));
    const QPoint at(drop->at(2).toInt(), drop->at(3).toInt());
    EXPECT_TRUE(drawn.decks.at('B').contains(at)) << at.x() << "," << at.y();
    EXPECT_EQ(drop->at(5), url_of(songs[0]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
    EXPECT_EQ(loader->state.via, QStringLiteral("screen"));
}

INSTANTIATE_TEST_SUITE_P(Traktor, LoadInSkins, ::testing::Range(0, int(std::size(STYLES))));

// The other DJ programs' drawn windows, each running under its program's process name so that
// the DJ-program lookup finds it: Shift+Right lands on deck B and Shift+Up in the program's
// preparation list (Serato's Prepare, VirtualDJ's Automix), read from the screen.
struct ProgramCase {
    const char *name;
    const core::djsoft::DJApp *app;
    bool prep; // songs are dropped into its preparation list (Rekordbox's goes by keys)
};
class LoadInPrograms : public LoadOnDisplay, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(LoadInPrograms, ShiftRightOntoDeckBAndShiftUpIntoThePreparationList) {
    const ProgramCase &c = GetParam();
    const QString program = QString::fromLatin1(c.name);
    loadertest::PeerProgram peer({QStringLiteral("drawn"), program, QStringLiteral("--size"),
                                  c.prep ? QStringLiteral("1040x760") : QStringLiteral("1300x760")});
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(*c.app);
    open_app();
    parts(*popup).pin->setChecked(true);
    struct Step {
        const char *key;
        int row;
        const char *area;
    };
    std::vector<Step> steps{{"shift+right", 0, "B"}, {"shift+left", 1, "A"}};
    if (c.prep)
        steps.push_back({"shift+up", 2, "prep"});
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(c.name) + " " + s.key);
        open_search({s.row});
        const QPoint pointer(1500, 700);
        platform::move_mouse(pointer.x(), pointer.y());
        QTest::qWait(600);
        platform::press_keys(QString::fromLatin1(s.key));
        const std::optional<QStringList> drop = peer.next_drop();
        ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
        EXPECT_EQ(drop->at(1), QString::fromLatin1(s.area));
        EXPECT_EQ(drop->at(5), url_of(songs[s.row]));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
        if (QString::fromLatin1(s.area) != QLatin1String("prep")) {
            EXPECT_EQ(loader->state.via, QStringLiteral("screen"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, LoadInPrograms,
                         ::testing::Values(ProgramCase{"rekordbox", &core::djsoft::REKORDBOX, false},
                                           ProgramCase{"serato", &core::djsoft::SERATO, true},
                                           ProgramCase{"virtualdj", &core::djsoft::VIRTUALDJ, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Four decks, each carrying its own label: VirtualDJ's PRO layout with the big left deck C over a
// small A (and the big right deck D over a small B), four decks side by side numbered 3 1 2 4,
// Serato's four decks numbered 3 and 4 over 1 and 2. Each key drops only on the deck that carries
// its letter or number: deck A's song went to the big deck C, to deck 3, to the deck numbered 3.
// Labels that cannot be read drop nothing and say why.
struct LabelledCase {
    const char *name;
    std::vector<const char *> args; // djpeer's, after "drawn"
    const core::djsoft::DJApp *app;
    bool drops; // Shift+Right and Shift+Left drop on B and A; else neither drops and both say why
};
class LoadOnLabelledDecks : public LoadOnDisplay, public ::testing::WithParamInterface<LabelledCase> {};

TEST_P(LoadOnLabelledDecks, EachKeyDropsOnlyOnTheDeckCarryingItsLabel) {
    const LabelledCase &c = GetParam();
    QStringList args{QStringLiteral("drawn")};
    for (const char *a : c.args)
        args << QString::fromLatin1(a);
    loadertest::PeerProgram peer(args);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(*c.app);
    open_app();
    parts(*popup).pin->setChecked(true);
    if (c.drops) {
        right_then_left(peer, {1500, 700}, true);
        return;
    }
    for (const char *key : {"shift+right", "shift+left"}) {
        SCOPED_TRACE(key);
        messages.clear();
        open_search({0});
        platform::move_mouse(1500, 700);
        platform::press_keys(QString::fromLatin1(key));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 60000));
        EXPECT_TRUE(messages.first().startsWith(QStringLiteral("לא טענתי: לא הייתי בטוח איזה דק ראיתי במסך של ") +
                                                QString(c.app->name)))
            << messages.first().toStdString();
        EXPECT_FALSE(peer.next_drop(800));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LoadOnLabelledDecks,
    ::testing::Values(LabelledCase{"VirtualDjProBigCOverSmallA",
                                   {"virtualdj", "--size", "1300x760", "--decks", "pro", "--labels", "CADB"},
                                   &core::djsoft::VIRTUALDJ,
                                   true},
                      LabelledCase{"VirtualDjSideBySide3124",
                                   {"virtualdj", "--size", "1400x760", "--decks", "side", "--labels", "CABD",
                                    "--numbered", "--font", "Nimbus Sans"},
                                   &core::djsoft::VIRTUALDJ,
                                   true},
                      LabelledCase{"Serato3And4Over1And2",
                                   {"serato", "--size", "1300x760", "--decks", "4", "--numbers", "3412"},
                                   &core::djsoft::SERATO,
                                   true},
                      LabelledCase{"VirtualDjProUnreadableTabs",
                                   {"virtualdj", "--size", "1300x760", "--decks", "pro", "--labels", "CADB",
                                    "--faint-tabs", "--grey-tabs", "--big-below", "right"},
                                   &core::djsoft::VIRTUALDJ,
                                   false}),
    [](const auto &info) { return std::string(info.param.name); });

// Rekordbox's windows as machines show them, in the running loader: labels drawn large in Nimbus
// Sans at scale 1 (their height says 1.5: read again at it, deck B's song went to deck A and
// Shift+Left found no deck A), Rekordbox 6's stacked headers (no deck found), and four decks
// numbered 3 and 4 over 1 and 2 (the upper row was taken for A and B). Each key lands on the deck
// whose number box shows its deck.
struct RekordboxCase {
    const char *name;
    QStringList peer;
};
void PrintTo(const RekordboxCase &c, std::ostream *os) { *os << c.name; }
class LoadInRekordbox : public LoadOnDisplay, public ::testing::WithParamInterface<RekordboxCase> {};

TEST_P(LoadInRekordbox, EachKeyLandsOnTheDeckItsNumberShows) {
    const RekordboxCase &c = GetParam();
    loadertest::PeerProgram peer(QStringList{QStringLiteral("drawn"), QStringLiteral("rekordbox")} + c.peer);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(core::djsoft::REKORDBOX);
    open_app();
    parts(*popup).pin->setChecked(true);
    right_then_left(peer, {1700, 1000}, true);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LoadInRekordbox,
    ::testing::Values(
        RekordboxCase{"LargeLabelsAtScale1", {"--size", "1500x900", "--font", "Nimbus Sans", "--label", "15"}},
        RekordboxCase{"Rekordbox6",
                      {"--size", "1512x982", "--version", "6", "--label", "8.5", "--font", "Nimbus Sans"}},
        RekordboxCase{"FourDecks3And4Over1And2", {"--size", "1400x880", "--decks", "4", "--numbers", "3412"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoadOnDisplay, NoDecksOnScreenMeansNoDragAndAReason) {
    loadertest::PeerProgram traktor({QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"),
                                     QStringLiteral("--decks"), QStringLiteral("NNNN"), QStringLiteral("--prep"),
                                     QStringLiteral("0"), QStringLiteral("--size"), QStringLiteral("1200x760")});
    ASSERT_TRUE(traktor.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    open_app();
    open_search({0});
    platform::press_keys(QStringLiteral("shift+right"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 60000));
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("דק B לא מוצג עכשיו במסך של Traktor, אז לא טענתי.")))
        << messages.first().toStdString();
    EXPECT_FALSE(traktor.next_drop(800));
    EXPECT_FALSE(loader->busy);
}

TEST_F(LoadOnDisplay, CalibratedPositionServesWithoutALook) {
    loadertest::PeerProgram traktor({QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"),
                                     QStringLiteral("--decks"), QStringLiteral("FFNN"), QStringLiteral("--prep"),
                                     QStringLiteral("0"), QStringLiteral("--size"), QStringLiteral("1200x760")});
    ASSERT_TRUE(traktor.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    settings.set(QStringLiteral("auto_positions"), false);
    open_app();
    // The calibrator saves where the DJ holds the pointer: over deck A's waveform.
    loader::Calibrator cal(&settings);
    const platform::Rect w = platform::traktor_window().value_or(platform::Rect{40, 30, 1240, 790});
    platform::move_mouse(w.left + 300, w.top + 170);
    bool saved = false;
    QObject::connect(&cal, &loader::Calibrator::done, [&] { saved = true; });
    cal.start(0);
    QTest::qWait(1300);
    shoot(QStringLiteral("calibrator.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved; }, 24000));
    ASSERT_FALSE(settings.get(QStringLiteral("deck_a")).is_null());
    open_search({2});
    platform::press_keys(QStringLiteral("shift+left"));
    const std::optional<QStringList> drop = traktor.next_drop();
    ASSERT_TRUE(drop) << messages.join(u'|').toStdString();
    EXPECT_EQ(drop->at(1), QStringLiteral("A"));
    EXPECT_EQ(drop->at(5), url_of(songs[2]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
    EXPECT_EQ(loader->state.via, QStringLiteral("manual"));
}

TEST_F(LoadOnDisplay, SpotTaughtByAHandDragCarriesTheNextShiftArrow) {
    // An empty small deck A beside a full deck B: it takes drops, but the screen reading does not
    // find it (no SYNC label, no play box).
    const QStringList args{QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"),
                           QStringLiteral("--decks"), QStringLiteral("SFNN"),    QStringLiteral("--prep"),
                           QStringLiteral("0"),       QStringLiteral("--size"),  QStringLiteral("1200x760"),
                           QStringLiteral("--empty"), QStringLiteral("A")};
    loadertest::PeerProgram traktor(args);
    ASSERT_TRUE(traktor.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    open_app();
    QObject::connect(popup.get(), &ui::SearchPopup::manualDrag, loader.get(), &loader::DeckLoader::manual_drag);
    QObject::connect(popup.get(), &ui::SearchPopup::spotAnswered, loader.get(), &loader::DeckLoader::answer_spot);
    parts(*popup).pin->setChecked(true);

    const std::optional<platform::Rect> window = platform::traktor_window();
    ASSERT_TRUE(window);
    const fixture::DrawnWindow drawn = fixture::draw_traktor(fixture::layout_from_arguments(args));
    ASSERT_TRUE(drawn.decks.count('A'));
    const QRect band = drawn.decks.at('A'); // window pixels
    const QPoint origin(window->left, window->top);

    // Before any teaching Shift+← finds no deck A and drops nothing.
    open_search({0});
    platform::press_keys(QStringLiteral("shift+left"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 60000))
        << "the screen reading found deck A in this layout; the test needs a deck it misses";
    ASSERT_TRUE(messages.first().startsWith(QStringLiteral("דק A לא מוצג עכשיו במסך של Traktor")))
        << messages.first().toStdString();
    ASSERT_FALSE(traktor.next_drop(800));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
    messages.clear();

    // The DJ drags the first song by hand from the song column onto deck A.
    open_search({0});
    const QPoint to = origin + band.center() + QPoint(band.width() / 5, 0);
    const std::optional<QStringList> hand_drop = hand_drag(traktor, 0, to);
    ASSERT_TRUE(hand_drop) << "the hand drag landed nowhere; messages: " << messages.join(u'|').toStdString();
    EXPECT_EQ(hand_drop->at(1), QStringLiteral("A"));
    EXPECT_EQ(hand_drop->at(5), url_of(songs[0]));

    // The pinned window comes back offering to keep the spot; the DJ clicks yes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible() && parts(*popup).offer_row->isVisible(); }, 20000))
        << "offer: " << parts(*popup).offer_text->text().toStdString();
    ASSERT_TRUE(loader->pending);
    EXPECT_EQ(loader->pending->first, QStringLiteral("A"));
    EXPECT_EQ(loader->pending->second, to);
    const QPoint yes = parts(*popup).offer_yes->mapToGlobal(parts(*popup).offer_yes->rect().center());
    platform::click(yes.x(), yes.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader->session_spots.contains(QStringLiteral("A")); }, 20000));
    EXPECT_FALSE(loader->pending);
    EXPECT_TRUE(loader->learned(QStringLiteral("A"), window)) << "kept for the next session too";

    // Shift+← now carries the next song to the taught spot, inside deck A's true band.
    open_search({1});
    const QPoint pointer(1500, 700);
    platform::move_mouse(pointer.x(), pointer.y());
    QTest::qWait(400);
    platform::press_keys(QStringLiteral("shift+left"));
    const std::optional<QStringList> drop = traktor.next_drop();
    ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
    EXPECT_EQ(drop->at(1), QStringLiteral("A"));
    EXPECT_EQ(drop->at(5), url_of(songs[1]));
    const QPoint at(drop->at(2).toInt(), drop->at(3).toInt());
    EXPECT_TRUE(band.contains(at)) << at.x() << "," << at.y();
    EXPECT_LE((at - (to - origin)).manhattanLength(), 4) << "dropped on the taught spot";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
    EXPECT_EQ(loader->state.via, QStringLiteral("spot"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return platform::cursor_pos() == pointer; }, 20000)) << "the pointer returns";
}

// A desktop at scale 1.5 or 2 on a large screen, with this program's own Qt scale set the ways
// machines set it (from Xft.dpi, by QT_SCALE_FACTOR, by QT_SCREEN_SCALE_FACTORS, also unlike the
// desktop's): the whole DJ program's window, larger than 1920x1080 of the display's pixels, is
// read, and each key lands where it should by a real drag that ends.
struct ScaledCase {
    const char *name;
    test::Desktop desktop;
    QStringList peer; // the DJ program (djpeer's arguments), drawn at the desktop's scale
    const core::djsoft::DJApp *app;
    std::vector<std::pair<const char *, const char *>> keys; // key, the area it lands in
};
void PrintTo(const ScaledCase &c, std::ostream *os) { *os << c.name; }
class LoadOnScaledDesktop : public LoadOnDisplay, public ::testing::WithParamInterface<ScaledCase> {};

TEST_P(LoadOnScaledDesktop, EveryKeyLandsOnItsDeck) {
    const ScaledCase &c = GetParam();
    if (!test::on_desktop(c.desktop))
        return test::run_on_desktop(c.desktop);
    loadertest::PeerProgram peer(c.peer);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(*c.app);
    const std::optional<platform::Rect> window = platform::traktor_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->right > 1920 || window->bottom > 1080) << "the window fits in 1920x1080";
    open_app();
    parts(*popup).pin->setChecked(true);
    int row = 0;
    for (const auto &[key, area] : c.keys) {
        SCOPED_TRACE(std::string(c.name) + " " + key);
        messages.clear();
        const int r = row++ % int(songs.size());
        open_search({r});
        platform::move_mouse(1500, 700);
        QTest::qWait(600);
        platform::press_keys(QString::fromLatin1(key));
        const std::optional<QStringList> drop = peer.next_drop();
        ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
        EXPECT_EQ(drop->at(1), QString::fromLatin1(area));
        EXPECT_EQ(drop->at(5), url_of(songs[r]));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000)) << "the drag ends";
        EXPECT_FALSE(messages.contains(QStringLiteral("הטעינה לדק נתקעה ובוטלה. נסה שוב.")));
        if (QString::fromLatin1(area) != QLatin1String("prep")) {
            EXPECT_EQ(loader->state.via, QStringLiteral("screen"));
        }
    }
}

const QString XFT = QString(), QT_SCALE = QStringLiteral("QT_SCALE_FACTOR"),
              QT_SCREENS = QStringLiteral("QT_SCREEN_SCALE_FACTORS");
INSTANTIATE_TEST_SUITE_P(
    Desktops, LoadOnScaledDesktop,
    ::testing::Values(ScaledCase{"Traktor_150_by_XftDpi",
                                 {2880, 1620, 144, XFT, {}},
                                 {"traktor", "--scale", "1.5", "--decks", "FFNN", "--prep", "0", "--size", "1800x1000"},
                                 &core::djsoft::TRAKTOR,
                                 {{"shift+right", "B"}, {"shift+left", "A"}, {"shift+up", "prep"}}},
                      ScaledCase{"Traktor_200_by_XftDpi",
                                 {3840, 2160, 192, XFT, {}},
                                 {"traktor", "--scale", "2", "--decks", "FFSS", "--prep", "3", "--size", "1450x880"},
                                 &core::djsoft::TRAKTOR,
                                 {{"shift+right", "B"}, {"shift+left", "A"}}},
                      ScaledCase{"Traktor_200_by_QtScaleFactor",
                                 {3840, 2160, 0, QT_SCALE, QStringLiteral("2")},
                                 {"traktor", "--scale", "2", "--decks", "FFNN", "--prep", "-1", "--size", "1600x900",
                                  "--buttons", "column"},
                                 &core::djsoft::TRAKTOR,
                                 {{"shift+right", "B"}, {"shift+left", "A"}}},
                      ScaledCase{"Rekordbox_200_own_scale_150",
                                 {3840, 2160, 192, QT_SCREENS, QStringLiteral("1.5")},
                                 {"drawn", "rekordbox", "--scale", "2", "--size", "1500x900"},
                                 &core::djsoft::REKORDBOX,
                                 {{"shift+right", "B"}, {"shift+left", "A"}}},
                      ScaledCase{"VirtualDJ_150_by_XftDpi",
                                 {2880, 1620, 144, XFT, {}},
                                 {"drawn", "virtualdj", "--scale", "1.5", "--size", "1800x1000"},
                                 &core::djsoft::VIRTUALDJ,
                                 {{"shift+right", "B"}, {"shift+up", "prep"}}},
                      ScaledCase{"Serato_200_by_XftDpi",
                                 {3840, 2160, 192, XFT, {}},
                                 {"drawn", "serato", "--scale", "2", "--size", "1700x1000"},
                                 &core::djsoft::SERATO,
                                 {{"shift+right", "B"}, {"shift+up", "prep"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Moves a top-level window as the DJ does by its title bar: the window manager places it.
void move_window(std::uint64_t window, QPoint to) {
    Display *d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    XMoveWindow(d, Window(window), to.x(), to.y());
    XSync(d, False);
    XCloseDisplay(d);
}

// The DJ moves the DJ program's window after the search window opened and before the key: the
// preparation list is looked for again where the window is now, as the decks are.
struct MovedCase {
    const char *name;
    QStringList peer;
    const core::djsoft::DJApp *app;
    QPoint by; // how far the window moves
};
void PrintTo(const MovedCase &c, std::ostream *os) { *os << c.name; }
class LoadAfterAMove : public LoadOnDisplay, public ::testing::WithParamInterface<MovedCase> {};

TEST_P(LoadAfterAMove, ShiftUpFindsThePreparationListWhereTheWindowIsNow) {
    const MovedCase &c = GetParam();
    loadertest::PeerProgram peer(c.peer);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(*c.app);
    open_app();
    open_search({1});
    const std::optional<platform::Rect> before = platform::traktor_window();
    ASSERT_TRUE(before);
    const std::uint64_t window = platform::layer().dj_window_number();
    move_window(window, QPoint(before->left, before->top) + c.by);
    // The window manager places the frame there; the window inside it moves as far.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<platform::Rect> now = platform::traktor_window();
            return now && now->left >= before->left + c.by.x() / 2 && now->top >= before->top + c.by.y() / 2 &&
                   (now->left != before->left || now->top != before->top);
        },
        20000))
        << "the window manager did not move the window";
    QTest::qWait(400); // the DJ program draws itself in its new place
    platform::press_keys(QStringLiteral("shift+up"));
    const std::optional<QStringList> drop = peer.next_drop(30000);
    ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
    EXPECT_EQ(drop->at(1), QStringLiteral("prep"));
    EXPECT_EQ(drop->at(5), url_of(songs[1]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LoadAfterAMove,
    ::testing::Values(MovedCase{"Traktor_down_right",
                                {"traktor", "--scale", "1", "--decks", "FFSS", "--prep", "3", "--size", "1200x760"},
                                &core::djsoft::TRAKTOR,
                                {260, 150}},
                      MovedCase{"Traktor_right",
                                {"traktor", "--scale", "1.25", "--decks", "FFNN", "--prep", "0", "--size", "1100x640",
                                 "--side", "right"},
                                &core::djsoft::TRAKTOR,
                                {420, 0}},
                      MovedCase{
                          "Serato_down", {"drawn", "serato", "--size", "1040x760"}, &core::djsoft::SERATO, {0, 190}},
                      MovedCase{"VirtualDJ_down_right",
                                {"drawn", "virtualdj", "--size", "1040x760"},
                                &core::djsoft::VIRTUALDJ,
                                {180, 120}}),
    [](const auto &info) { return std::string(info.param.name); });

// Shows or hides a window on the display behind the back of the program that owns it.
void set_mapped(WId window, bool mapped) {
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return;
    if (mapped)
        XMapWindow(d, Window(window));
    else
        XUnmapWindow(d, Window(window));
    XSync(d, False);
    XCloseDisplay(d);
}

// Key after key the search window lies over deck B, so each drag begins over a deck that takes
// songs, and ends on the deck of the key: the pointer lets go as soon as that deck said it takes
// the song, and only then, whether the DJ program answers at once, late (its answers for deck B
// come in while the pointer is on deck A already), or takes the song only once the pointer moved
// on over the deck. (Qt reports a drag's action only when it differs from the one it reported
// last, an earlier drag's included: a drag that meets a taking deck first reports nothing.)
struct AnswerCase {
    const char *name;
    QStringList peer; // djpeer's arguments after the layout's
};
void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.name; }
class KeysInARow : public LoadOnDisplay, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(KeysInARow, LetGoAsSoonAsTheDeckTakesTheSong) {
    const QStringList layout{QStringLiteral("--scale"), QStringLiteral("1"),       QStringLiteral("--decks"),
                             QStringLiteral("FFNN"),    QStringLiteral("--prep"),  QStringLiteral("0"),
                             QStringLiteral("--size"),  QStringLiteral("1200x760")};
    loadertest::PeerProgram traktor(QStringList{QStringLiteral("traktor")} + layout + GetParam().peer);
    ASSERT_TRUE(traktor.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    loader::LoaderServices services;
    services.exec_drag = [this](QDrag *drag, Qt::DropActions allowed, Qt::DropAction def) {
        // On a busy computer the window manager may have moved the search window away before
        // the drag's first move, which then meets what lies under the pointer: taking the window
        // off the display makes it so every time.
        set_mapped(popup->winId(), false);
        const Qt::DropAction action = platform::exec_drag(drag, allowed, def);
        set_mapped(popup->winId(), true);
        return action;
    };
    open_app(std::move(services));
    parts(*popup).pin->setChecked(true);
    // The DJ program's window lower on the screen, the search window small and over deck B.
    ASSERT_TRUE(platform::traktor_window());
    move_window(platform::layer().dj_window_number(), QPoint(40, 300));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<platform::Rect> now = platform::traktor_window();
            return now && now->top >= 250;
        },
        20000));
    QTest::qWait(300);
    const platform::Rect w = *platform::traktor_window();
    const QRect deck_b =
        fixture::draw_traktor(fixture::layout_from_arguments(layout)).decks.at('B').translated(w.left, w.top);
    open_search({0});
    popup->resize(popup->minimumSize());
    const QPoint start(deck_b.center().x() + deck_b.width() / 4, deck_b.center().y());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect f = popup->frameGeometry();
            popup->move(start.x() - f.width() / 2, start.y() - f.height() + 14);
            QTest::qWait(100);
            return deck_b.contains(platform::drag_source(popup.get()));
        },
        20000))
        << "the drag would not begin over deck B";

    test::LogCapture log("velmora.ui");
    QStringList times;
    for (const auto &[key, row, area] : {std::tuple{"shift+right", 0, "B"}, std::tuple{"shift+left", 1, "A"},
                                         std::tuple{"shift+right", 2, "B"}, std::tuple{"shift+left", 0, "A"}}) {
        SCOPED_TRACE(std::string(key) + " -> " + area);
        open_search({row});
        platform::move_mouse(1500, 700);
        QTest::qWait(600);
        const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
        platform::press_keys(QString::fromLatin1(key));
        const std::optional<QStringList> drop = traktor.next_drop();
        ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
        times << QString::number(drop->at(4).toLongLong() - t0);
        EXPECT_EQ(drop->at(1), QString::fromLatin1(area));
        EXPECT_EQ(drop->at(5), url_of(songs[row]));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
        EXPECT_FALSE(log.contains(QStringLiteral("did not take the drop in")))
            << "the pointer waited although the deck had taken the song";
    }
    std::printf("%s: Shift+arrow to drop (ms): %s\n", GetParam().name, qPrintable(times.join(QStringLiteral(", "))));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KeysInARow,
    ::testing::Values(AnswerCase{"at_once", {}},
                      AnswerCase{"late", {QStringLiteral("--answer-after"), QStringLiteral("200")}},
                      AnswerCase{"after_a_further_move", {QStringLiteral("--take-after"), QStringLiteral("14")}}),
    [](const auto &info) { return std::string(info.param.name); });
// The DJ program's window wherever it lies: partly off each edge of the screen, across two
// monitors of one screen (also on a desktop at scale 2, where Qt's drag on its own would tell the
// window of places beside the pointer on the right monitor), under a notice of ours or under
// another program's window. The picture
// is the whole window's own, so the decks are lettered by the whole window; each key lands on its
// own deck when a screen shows three quarters of it or more, says it is not on screen when none
// shows it (nor another program's window covers it), and never lands on another deck.
struct PlacedCase {
    const char *name;
    QStringList peer; // djpeer's arguments, the window's place among them (--at)
    const core::djsoft::DJApp *app;
    std::vector<const char *> keys;
    enum Cover { Nothing, OurNotice, OtherProgram } cover = Nothing;
    QString monitors;      // two monitors side by side on one screen; empty: the default display
    int scale = 1;         // the desktop's (Xft.dpi 96 times it), the monitors' sizes and the window's drawing
    bool all_land = false; // every key must land: each deck shows much of itself
};
void PrintTo(const PlacedCase &c, std::ostream *os) { *os << c.name; }
class LoadWhereverTheWindowLies : public LoadOnDisplay, public ::testing::WithParamInterface<PlacedCase> {};

// The true drop areas of the peer's window, in its own pixels.
fixture::DrawnWindow drawn_peer(const QStringList &peer) {
    if (peer.value(0) != QLatin1String("drawn"))
        return fixture::draw_traktor(fixture::layout_from_arguments(peer));
    fixture::VirtualDjLayout l;
    l.scale = 1.0;
    const QStringList wh = peer.value(peer.indexOf(QStringLiteral("--size")) + 1).split(QLatin1Char('x'));
    l.units = QSizeF(wh.value(0).toDouble(), wh.value(1).toDouble());
    return fixture::draw_virtual_dj(l);
}

TEST_P(LoadWhereverTheWindowLies, EachKeyLandsOnItsOwnDeckOrSaysWhy) {
    const PlacedCase &c = GetParam();
    test::Desktop desktop;
    desktop.width = (c.monitors.isEmpty() ? 1920 : 3840) * c.scale;
    desktop.height = 1080 * c.scale;
    desktop.xft_dpi = c.scale > 1 ? 96 * c.scale : 0;
    desktop.monitors = c.monitors;
    if ((!c.monitors.isEmpty() || c.scale > 1) && !test::on_desktop(desktop))
        return test::run_on_desktop(desktop);
    if (!c.monitors.isEmpty()) {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the two monitors are two screens";
    }
    loadertest::PeerProgram peer(c.peer);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(*c.app);
    std::optional<platform::Rect> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(window = platform::traktor_window()); }, 20000));
    const fixture::DrawnWindow drawn = drawn_peer(c.peer);
    const QPoint origin(window->left, window->top);
    QRegion screens; // in the display's pixels, as the window
    for (const QScreen *s : QGuiApplication::screens())
        screens +=
            platform::rules::device_rect(QRectF(s->geometry()), QRectF(s->geometry()), s->devicePixelRatio()).toRect();
    ASSERT_FALSE(QRegion(QRect(origin, drawn.image.size())).subtracted(screens).isEmpty() && c.monitors.isEmpty() &&
                 c.cover == PlacedCase::Nothing)
        << "the window lies on the screens: " << origin.x() << "," << origin.y();

    // What lies over the window: a notice of ours over deck B's labels, or another program's
    // window over the whole of deck A.
    loader::Toast notice;
    std::unique_ptr<test::Poser> other;
    QRegion hidden; // screen pixels another program's window takes
    if (c.cover == PlacedCase::OurNotice) {
        notice.show_text(QStringLiteral("מוכן ✔"));
        notice.timer->stop();
        const QRect b = drawn.decks.at('B').translated(origin);
        notice.setGeometry(b.left() + 20, b.top() + 10, b.width() - 40, b.height() / 2);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice, 20000));
    } else if (c.cover == PlacedCase::OtherProgram) {
        const QRect a = drawn.decks.at('A').translated(origin).adjusted(-10, -10, 10, 60);
        other = std::make_unique<test::Poser>(
            QStringList{QStringLiteral("--class"), QStringLiteral("Firefox"), QStringLiteral("--geometry"),
                        QStringLiteral("%1x%2+%3+%4").arg(a.width()).arg(a.height()).arg(a.left()).arg(a.top())});
        other->wait_ready();
        hidden = a;
    }
    open_app();
    parts(*popup).pin->setChecked(true);
    int row = 0, dropped = 0, told = 0;
    for (const char *key : c.keys) {
        SCOPED_TRACE(std::string(c.name) + " " + key);
        const QString want = QString::fromLatin1(key) == QLatin1String("shift+left")    ? QStringLiteral("A")
                             : QString::fromLatin1(key) == QLatin1String("shift+right") ? QStringLiteral("B")
                                                                                        : QStringLiteral("prep");
        const QRect area =
            (want == QLatin1String("prep") ? *drawn.prep : drawn.decks.at(want.at(0).toLatin1())).translated(origin);
        const QRegion reachable = QRegion(area).intersected(screens).subtracted(hidden);
        messages.clear();
        const int r = row++ % int(songs.size());
        open_search({r});
        if (notice.isVisible())
            notice.raise();
        platform::move_mouse(1500, 700);
        QTest::qWait(600);
        platform::press_keys(QString::fromLatin1(key));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loader->busy || !messages.isEmpty(); }, 60000))
            << "the key did nothing";
        const std::optional<QStringList> drop = peer.next_drop(messages.isEmpty() ? 60000 : 800);
        if (drop) {
            ++dropped;
            EXPECT_EQ(drop->at(1), want) << "a song on another deck";
            EXPECT_EQ(drop->at(5), url_of(songs[r]));
            EXPECT_FALSE(reachable.isEmpty()) << "a drop where no screen shows the deck";
        } else {
            ++told;
            ASSERT_FALSE(messages.isEmpty()) << "no drop and nothing said";
            const QString shown = want == QLatin1String("prep")
                                      ? QString(c.app->prep) + QStringLiteral(" לא מוצג עכשיו ב-")
                                      : QStringLiteral("דק ") + want + QStringLiteral(" לא מוצג עכשיו במסך של ");
            const QString covered = QStringLiteral("חלון של תוכנה אחרת מסתיר את דק ") + want;
            EXPECT_TRUE(messages.first().startsWith(shown) ||
                        (c.cover == PlacedCase::OtherProgram && messages.first().startsWith(covered)) ||
                        (want == QLatin1String("prep") && messages.first().startsWith(QStringLiteral("רשימת"))))
                << messages.first().toStdString();
            // A deck three quarters in plain view is one the DJ sees: "not on screen" is wrong there.
            long long shown_px = 0;
            for (const QRect &part : reachable)
                shown_px += qint64(part.width()) * part.height();
            EXPECT_LT(4 * shown_px, 3 * qint64(area.width()) * area.height()) << "the deck is in plain view";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
    }
    std::printf("%s, window at (%d, %d): %d dropped, %d not on screen\n", c.name, origin.x(), origin.y(), dropped,
                told);
    if (c.all_land) {
        EXPECT_EQ(dropped, int(c.keys.size())) << "a deck in plain view was not loaded";
    }
}

const QStringList TRAKTOR_AT{QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"),
                             QStringLiteral("--decks"), QStringLiteral("FFNN"),    QStringLiteral("--prep"),
                             QStringLiteral("0"),       QStringLiteral("--size"),  QStringLiteral("1200x760"),
                             QStringLiteral("--at")};
const QStringList VIRTUALDJ_AT{QStringLiteral("drawn"), QStringLiteral("virtualdj"), QStringLiteral("--size"),
                               QStringLiteral("1300x760"), QStringLiteral("--at")};
const QString TWO_MONITORS = QStringLiteral("1920x1080+0+0,1920x1080+1920+0");
// A wide window: a third of deck A off the left edge, its drop point and SYNC label with it.
const QStringList TRAKTOR_WIDE_AT{QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("1"),
                                  QStringLiteral("--decks"), QStringLiteral("FFNN"),    QStringLiteral("--prep"),
                                  QStringLiteral("0"),       QStringLiteral("--size"),  QStringLiteral("1600x1000"),
                                  QStringLiteral("--at"),    QStringLiteral("-300,30")};
const QStringList TRAKTOR_AT_2{QStringLiteral("traktor"), QStringLiteral("--scale"), QStringLiteral("2"),
                               QStringLiteral("--decks"), QStringLiteral("FFNN"),    QStringLiteral("--prep"),
                               QStringLiteral("0"),       QStringLiteral("--size"),  QStringLiteral("1200x760"),
                               QStringLiteral("--at")};
INSTANTIATE_TEST_SUITE_P(Places, LoadWhereverTheWindowLies,
                         ::testing::Values(PlacedCase{"Traktor_a_third_of_deck_A_off_the_left",
                                                      TRAKTOR_WIDE_AT,
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+left", "shift+right"},
                                                      PlacedCase::Nothing,
                                                      {},
                                                      1,
                                                      true},
                                           PlacedCase{"Traktor_300_off_the_left",
                                                      TRAKTOR_AT + QStringList{QStringLiteral("-300,30")},
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+left", "shift+right"}},
                                           PlacedCase{"Traktor_700_off_the_left",
                                                      TRAKTOR_AT + QStringList{QStringLiteral("-700,30")},
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+left", "shift+right"}},
                                           PlacedCase{"Traktor_off_the_right",
                                                      TRAKTOR_AT + QStringList{QStringLiteral("1250,30")},
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+right", "shift+left"}},
                                           PlacedCase{"Traktor_off_the_top",
                                                      TRAKTOR_AT + QStringList{QStringLiteral("300,-150")},
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+left", "shift+up"}},
                                           PlacedCase{"Traktor_off_the_bottom",
                                                      TRAKTOR_AT + QStringList{QStringLiteral("300,850")},
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+right", "shift+up"}},
                                           PlacedCase{"Traktor_across_two_monitors",
                                                      TRAKTOR_AT + QStringList{QStringLiteral("1500,100")},
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+left", "shift+right", "shift+up"},
                                                      PlacedCase::Nothing,
                                                      TWO_MONITORS},
                                           PlacedCase{"Traktor_across_two_monitors_at_scale_2",
                                                      TRAKTOR_AT_2 + QStringList{QStringLiteral("2880,200")},
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+right", "shift+left", "shift+up"},
                                                      PlacedCase::Nothing,
                                                      QStringLiteral("3840x2160+0+0,3840x2160+3840+0"),
                                                      2},
                                           PlacedCase{"Traktor_under_a_notice_of_ours",
                                                      TRAKTOR_AT + QStringList{QStringLiteral("40,30")},
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+right", "shift+left"},
                                                      PlacedCase::OurNotice},
                                           PlacedCase{"Traktor_under_another_program",
                                                      TRAKTOR_AT + QStringList{QStringLiteral("40,30")},
                                                      &core::djsoft::TRAKTOR,
                                                      {"shift+left", "shift+right"},
                                                      PlacedCase::OtherProgram},
                                           PlacedCase{"VirtualDJ_400_off_the_left",
                                                      VIRTUALDJ_AT + QStringList{QStringLiteral("-400,30")},
                                                      &core::djsoft::VIRTUALDJ,
                                                      {"shift+left", "shift+right", "shift+up"}},
                                           PlacedCase{"VirtualDJ_across_two_monitors",
                                                      VIRTUALDJ_AT + QStringList{QStringLiteral("1400,100")},
                                                      &core::djsoft::VIRTUALDJ,
                                                      {"shift+left", "shift+right", "shift+up"},
                                                      PlacedCase::Nothing,
                                                      TWO_MONITORS}),
                         [](const auto &info) { return std::string(info.param.name); });

// Over a drop point: a window of the DJ program's own (its preferences, over the whole preparation
// list), or another program's notice that no window manager frames, on top of every window,
// 400 x 100 over deck B's point with the rest of the deck in view. A deck takes the song at a
// point of it that shows and nothing covers; where none does, the DJ hears which window covers
// it and what helps: closing the DJ program's own window, not opening its browser, which is open.
struct CoveredCase {
    const char *name;
    bool own_dialog; // else another program's notice over deck B's point
    const char *key;
    QString told; // what the DJ hears when nothing is dropped; empty: the song lands
};
void PrintTo(const CoveredCase &c, std::ostream *os) { *os << c.name; }
class LoadUnderAWindow : public LoadOnDisplay, public ::testing::WithParamInterface<CoveredCase> {};

TEST_P(LoadUnderAWindow, LandsWhereTheDeckShowsOrSaysWhichWindowCoversIt) {
    const CoveredCase &c = GetParam();
    const QStringList layout = TRAKTOR_AT + QStringList{QStringLiteral("40,30")};
    const QRect prep = *drawn_peer(layout).prep;
    const QRect over = prep.adjusted(-10, -10, 10, 10);
    loadertest::PeerProgram peer(c.own_dialog
                                     ? layout + QStringList{QStringLiteral("--dialog"), QStringLiteral("%1x%2+%3+%4")
                                                                                            .arg(over.width())
                                                                                            .arg(over.height())
                                                                                            .arg(over.left())
                                                                                            .arg(over.top())}
                                     : layout);
    ASSERT_TRUE(peer.ready());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    std::optional<platform::Rect> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(window = platform::traktor_window()); }, 20000));
    open_app();
    std::unique_ptr<test::Poser> notice;
    if (c.own_dialog) {
        const QPoint middle = prep.center() + QPoint(window->left, window->top);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return platform::dj_window_sight(middle.x(), middle.y()) != platform::Sight::Shown; }, 20000))
            << "the DJ program's own window does not cover its preparation list";
        open_search({1});
    } else {
        open_search({1});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->look()->looking(); }, 60000)) << "the look ran on";
        const std::optional<screen::LookResult> look = loader->look()->result();
        ASSERT_TRUE(look && look->decks.contains('B'));
        const screen::Point b = *look->decks.get('B');
        notice = std::make_unique<test::Poser>(QStringList{
            QStringLiteral("--class"), QStringLiteral("Dunst"), QStringLiteral("--kind"), QStringLiteral("notice"),
            QStringLiteral("--geometry"), QStringLiteral("400x100+%1+%2").arg(b.x - 200).arg(b.y - 50)});
        notice->wait_ready();
        ASSERT_TRUE(QTest::qWaitFor([&] { return platform::in_front_at(b.x, b.y) == platform::InFront::Other; }, 20000))
            << "the notice is not over deck B's point";
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup.get(), 20000));
    }
    platform::move_mouse(1500, 700);
    QTest::qWait(600);
    platform::press_keys(QString::fromLatin1(c.key));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader->busy || !messages.isEmpty(); }, 60000)) << "the key did nothing";
    const std::optional<QStringList> drop = peer.next_drop(messages.isEmpty() ? 60000 : 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->busy; }, 20000));
    if (c.told.isEmpty()) {
        ASSERT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
        EXPECT_EQ(drop->at(1), loadertest::area_of(QString::fromLatin1(c.key)));
        EXPECT_EQ(drop->at(5), url_of(songs[1]));
        return;
    }
    EXPECT_FALSE(drop) << "dropped on " << drop->at(1).toStdString();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.first().startsWith(c.told)) << messages.first().toStdString();
    EXPECT_FALSE(messages.first().contains(QStringLiteral("פתח את הדפדפן"))) << messages.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LoadUnderAWindow,
    ::testing::Values(CoveredCase{"its_own_preferences_over_the_preparation_list", true, "shift+up",
                                  QStringLiteral("חלון של Traktor פתוח מעל Preparation, אז לא הוספתי לשם. סגור אותו")},
                      CoveredCase{"a_notice_on_top_over_deck_b_s_point", false, "shift+right", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A notice shows without taking the focus, and is never given it: when the window the DJ used
// closes while a notice shows, the window manager does not hand the focus to the notice (whose
// going, seconds later, would move the focus again and close a menu the DJ opened meanwhile).
TEST(Overlays, ToastShowsOnTheDisplayWithoutTakingTheFocus) {
    QWidget front;
    front.resize(400, 200);
    front.move(700, 400);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front, 20000));
    loader::Toast toast;
    toast.show_text(QStringLiteral("נוספו 2 שירים ל-Preparation ✔"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toast, 20000));
    QTest::qWait(200);
    shoot(QStringLiteral("toast.png"));
    EXPECT_TRUE(front.isActiveWindow()) << "the window in front keeps the focus";
    const QRect g = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(toast.frameGeometry().top(), g.top() + 30);

    front.close();
    // A window shown after the close, once the window manager has taken it in, tells that it has
    // dealt with the close and handed the focus on.
    QWidget after;
    after.setAttribute(Qt::WA_ShowWithoutActivating);
    after.resize(200, 100);
    after.move(1200, 700);
    after.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::xinput::managed(after.winId()); }, 20000));
    EXPECT_NE(test::xinput::active_window().window, toast.winId()) << "the notice took the focus";
}

} // namespace
