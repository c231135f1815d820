// The keys of the search window, driven through the search box as the DJ presses them, over the
// fixed library: rows, selection, mode, status line and the requests the window sends out.
#include "results_rig.h"

#include "core/osflags.h"
#include "ui/style.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
using namespace velmora::uitest;

namespace {

// `mods` defaults to no modifier, so a case can write `{Qt::Key_Down}` for a plain key.
struct Press {
    int key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

// A search box key press in the Hebrew layout: the key that carries `latin` on the US layout
// gives the Hebrew letter, with the physical key's X11 code.
void press_hebrew(QWidget *target, QChar hebrew, QChar latin, Qt::KeyboardModifiers mods) {
    // The event carries the Hebrew letter both as key and as text; the scan code is the one field
    // that still tells which physical key was hit. Sending it directly runs the handler before
    // this function returns, so the event can live on the stack.
    QKeyEvent ev(QEvent::KeyPress, hebrew.unicode(), mods, quint32(native_key(latin)), 0, 0, QString(hebrew));
    QApplication::sendEvent(target, &ev);
}

// Each test gets its own rig, with the first 30 fixed songs already in the window. `songs` keeps
// the shared pointers, so tests can refill the window and compare rows with the very same tracks.
// The fixed library must hold at least 30 songs, or the range in `SetUp` runs past its end.
class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        songs = rig.songs(fixed_songs());
        SearchPopup &w = rig.win();
        w.fill(TrackList(songs.begin(), songs.begin() + 30));
    }
    ResultsRig rig;
    std::vector<library::TrackPtr> songs;
};

TEST_F(Keys, MovingAndSelectingRows) {
    struct Case {
        const char *name;
        int start; // current row before the keys (-1: none)
        std::vector<Press> keys;
        int current;
        QList<int> selected;
        const char *status; // nullptr: not checked
    };
    // Single arrows wrap around the 30 rows, page keys clamp: 2 + 10 gives 12, 25 + 10 stops at
    // 29, and 3 - 10 stops at 0. Shift+Down does not wrap either: on row 29 it stays there with
    // one row selected and writes no count, hence the empty status expected in the last case.
    const Case cases[] = {
        {"down", 0, {{Qt::Key_Down}}, 1, {1}, nullptr},
        {"up wraps to the last row", 0, {{Qt::Key_Up}}, 29, {29}, nullptr},
        {"down wraps to the first row", 29, {{Qt::Key_Down}}, 0, {0}, nullptr},
        {"page down by ten", 2, {{Qt::Key_PageDown}}, 12, {12}, nullptr},
        {"page down stops at the end", 25, {{Qt::Key_PageDown}}, 29, {29}, nullptr},
        {"page up stops at the top", 3, {{Qt::Key_PageUp}}, 0, {0}, nullptr},
        {"no current row: down takes the first", -1, {{Qt::Key_Down}}, 0, {0}, nullptr},
        {"no current row: up takes the last", -1, {{Qt::Key_Up}}, 29, {29}, nullptr},
        {"command+down moves like down", 4, {{Qt::Key_Down, Qt::ControlModifier}}, 5, {5}, nullptr},
        {"shift+down twice",
         3,
         {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}},
         5,
         {3, 4, 5},
         "סומנו 3 שירים  ·  \u2066Shift+↑\u2069 מוסיף אותם ל-Preparation"},
        {"down ends a multi-selection",
         3,
         {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Down}},
         6,
         {6},
         nullptr},
        {"shift+down on the last row", 29, {{Qt::Key_Down, Qt::ShiftModifier}}, 29, {29}, ""},
    };
    SearchPopup &w = rig.win();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.fill(TrackList(songs.begin(), songs.begin() + 30));
        // Cleared after the refill, so a text checked below comes from this case's own steps and
        // not from the case before it.
        parts(w).status->clear();
        if (c.start < 0)
            parts(w).table->selectionModel()->clear();
        else
            w.select_row(c.start);
        // An invalid index takes away the current row as well as the selection, which is the state
        // the -1 cases start from.
        if (c.start < 0)
            parts(w).table->setCurrentIndex(QModelIndex());
        for (const Press &p : c.keys)
            QTest::keyClick(parts(w).edit, Qt::Key(p.key), p.mods);
        EXPECT_EQ(parts(w).table->currentRow(), c.current);
        EXPECT_EQ(selected_rows(w), c.selected);
        // `nullptr` skips the check while "" demands an empty line. `fromUtf8(nullptr)` also gives
        // an empty string, so without this test the unchecked cases would demand an empty status
        // too.
        if (c.status) {
            EXPECT_EQ(parts(w).status->text(), QString::fromUtf8(c.status));
        }
        EXPECT_TRUE(parts(w).edit->text().isEmpty()) << "consumed keys never reach the box";
    }
}

TEST_F(Keys, ShiftArrowsAskForDecksAndThePreparationList) {
    struct Case {
        const char *name;
        int key;
        bool swap;
        std::optional<library::Source> row_source; // none: the fixed library's local row
        // The first argument of every expected signal, in order. An empty list means that the key
        // must send no request at all.
        QList<int> decks;
        const char *message;
    };
    // Left asks for deck 0 and Right for deck 1, and the swap setting exchanges the two. Rows that
    // are not local send nothing and explain themselves in the status line, with a different text
    // for each kind of row and for Shift+↑.
    const Case cases[] = {
        {"shift+left", Qt::Key_Left, false, {}, {0}, nullptr},
        {"shift+right", Qt::Key_Right, false, {}, {1}, nullptr},
        {"shift+left swapped", Qt::Key_Left, true, {}, {1}, nullptr},
        {"shift+right swapped", Qt::Key_Right, true, {}, {0}, nullptr},
        {"shift+up", Qt::Key_Up, false, {}, {PREP}, nullptr},
        {"telegram row",
         Qt::Key_Left,
         false,
         library::Source::Telegram,
         {},
         "השיר הזה עוד לא אצלך — לחץ Enter להורדה, ואז \u2066Shift+חץ\u2069 לדק."},
        {"idea row", Qt::Key_Right, false, library::Source::World, {}, "השיר הזה לא אצלך — Enter מחפש אותו."},
        {"playlist row",
         Qt::Key_Right,
         false,
         library::Source::Playlist,
         {},
         "זה פלייליסט — Enter פותח אותו כרשימת קניות."},
        {"shift+up on a telegram row",
         Qt::Key_Up,
         false,
         library::Source::Telegram,
         {},
         "אין כאן שירים שנמצאים במחשב."},
    };
    SearchPopup &w = rig.win();
    QSignalSpy spy(&w, &SearchPopup::deckRequested);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        spy.clear();
        // Written for every case, so a swapped case cannot leak into the next one. The window is
        // already open here, so the new value has to take effect without reopening it.
        rig.settings.set("swap", c.swap);
        w.fill(!c.row_source ? TrackList{songs[0]} : TrackList{row_track("x.mp3", *c.row_source, "A", "B")});
        parts(w).status->clear();
        QTest::keyClick(parts(w).edit, Qt::Key(c.key), Qt::ShiftModifier);
        // Collecting all emissions, not just the last, makes a doubled or an extra request fail
        // the comparison.
        QList<int> got;
        for (const auto &args : spy)
            got << args.at(0).toInt();
        EXPECT_EQ(got, c.decks);
        if (c.message) {
            EXPECT_EQ(parts(w).status->text(), QString::fromUtf8(c.message));
        }
    }
    // With no row at all the request still goes out; the loader finds no song.
    spy.clear();
    rig.settings.set("swap", false);
    w.fill({});
    QTest::keyClick(parts(w).edit, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0].at(0).toInt(), 1);
}

TEST_F(Keys, PreparationRequestTakesTheLocalRowsOfTheSelection) {
    SearchPopup &w = rig.win();
    const TrackPtr tg = row_track("Song.mp3", library::Source::Telegram, "A", "Song");
    // The Telegram row sits between local rows, so the selection is mixed and the local rows in it
    // are not adjacent.
    w.fill({songs[0], tg, songs[1], songs[2]});
    QSignalSpy spy(&w, &SearchPopup::deckRequested);
    parts(w).table->selectAll();
    QTest::keyClick(parts(w).edit, Qt::Key_Up, Qt::ShiftModifier);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0].at(0).toInt(), PREP);
    // One signal stands for the whole selection, not one per row. `selected_tracks()` still
    // returns the Telegram row, in table order, so it does no filtering by source.
    EXPECT_EQ(w.selected_tracks(), (TrackList{songs[0], tg, songs[1], songs[2]}));

    // Only Telegram rows chosen, in an edition with Telegram: the longer message.
    StubTelegram link;
    SearchPopup &with = rig.reopen(&link);
    // A spy listens to the one object it was given, so the reopened window gets its own.
    QSignalSpy again(&with, &SearchPopup::deckRequested);
    with.fill({tg});
    QTest::keyClick(parts(with).edit, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(again.size(), 0);
    EXPECT_EQ(parts(with).status->text(), "אין כאן שירים שנמצאים במחשב — שירים מטלגרם צריך להוריד קודם (Enter).");
}

TEST_F(Keys, CommandLettersInEnglishAndHebrewLayouts) {
    SearchPopup &w = rig.win();
    const TrackPtr tg = row_track("Song.mp3", library::Source::Telegram, "A", "Song");
    for (bool hebrew : {false, true}) {
        SCOPED_TRACE(hebrew ? "hebrew layout" : "english layout");
        // Five rows, of which three are local and two are the same Telegram track. Command+A marks
        // all five, yet the status expected below says 3, because the count covers just the songs
        // that are on the computer.
        w.fill({songs[0], songs[1], tg, songs[2], tg});
        // Text in the box makes a leaked Command+A visible: the line edit would select "abc" by
        // itself.
        parts(w).edit->setText(QStringLiteral("abc"));
        parts(w).status->clear();
        // `Qt::Key_A` to `Qt::Key_Z` have the values of the capital Latin letters, so the English
        // press can cast the character straight to a key. The Hebrew press has to be recognised by
        // its native code instead.
        auto press = [&](QChar latin, QChar heb) {
            if (hebrew)
                press_hebrew(parts(w).edit, heb, latin, Qt::ControlModifier);
            else
                QTest::keyClick(parts(w).edit, Qt::Key(latin.unicode()), Qt::ControlModifier);
        };
        press(QLatin1Char('A'), QChar(0x05E9)); // ש sits on A
        EXPECT_EQ(selected_rows(w), (QList<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(parts(w).status->text(), "סומנו 3 שירים  ·  \u2066Shift+↑\u2069 מוסיף אותם ל-Preparation");
        EXPECT_FALSE(parts(w).edit->hasSelectedText()) << "the box never selects its text this way";

        // The pin is compared with its own earlier state and pressed twice, so the test does not
        // depend on how it starts and the Hebrew pass begins where the English one did.
        const bool pinned = parts(w).pin->isChecked();
        press(QLatin1Char('Z'), QChar(0x05D6)); // ז sits on Z
        EXPECT_NE(parts(w).pin->isChecked(), pinned);
        press(QLatin1Char('Z'), QChar(0x05D6));
        EXPECT_EQ(parts(w).pin->isChecked(), pinned);

        press(QLatin1Char('D'), QChar(0x05D2)); // ג sits on D: no shopping list, nothing
        EXPECT_EQ(parts(w).edit->text(), "abc");
    }
    // Command+A over an empty list is consumed and changes nothing.
    w.fill({});
    parts(w).edit->setText(QStringLiteral("xyz"));
    parts(w).status->clear();
    QTest::keyClick(parts(w).edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(parts(w).edit->hasSelectedText());
    EXPECT_TRUE(parts(w).status->text().isEmpty());
}

// "Marked N songs" in the status line speaks for the rows marked now: whatever ends or changes the
// marking (a new search above all, where Shift+↑ then sends the one song on top) puts the normal
// status back; a redraw that keeps the marked rows keeps the count.
TEST_F(Keys, TheMarkedCountAgreesWithTheMarks) {
    const QString marked2 = QStringLiteral("סומנו 2 שירים  ·  \u2066Shift+↑\u2069 מוסיף אותם ל-Preparation");
    SearchPopup &w = rig.win();
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget *vp = parts(w).table->viewport();
    // `visualRect` is in viewport coordinates, so the click goes to the viewport and not to the
    // table. The window has to be shown and laid out first, or the row has no usable place to
    // click.
    auto click_row = [&](int r, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(vp, Qt::LeftButton, mods,
                          parts(w).table->visualRect(parts(w).table->model()->index(r, 1)).center());
    };
    struct Case {
        const char *name;
        std::function<void()> then;
        QList<int> marked; // the selected rows afterwards
        bool count_stays;
    };
    // Every case starts with both rows marked and row 0 current. Ctrl+click on row 0 therefore
    // leaves {1}, and Down moves from 0 to 1 and drops the pair. Sort and refresh fall back to row
    // 0 alone; marking songs as added is the one case that keeps the marks.
    const Case cases[] = {
        {"a new search", [&] { rig.type(QStringLiteral("noa")); }, {0}, false},
        {"a click on one row", [&] { click_row(1); }, {1}, false},
        {"a row unmarked with the mouse", [&] { click_row(0, Qt::ControlModifier); }, {1}, false},
        {"down", [&] { QTest::keyClick(parts(w).edit, Qt::Key_Down); }, {1}, false},
        {"a column sort", [&] { w.on_header_click(3); }, {0}, false},
        {"a library refresh of the same search", [&] { w.on_library_changed(); }, {0}, false},
        {"the marked songs sent and marked as added",
         [&] {
             w.mark_prep_added({songs[0], songs[1]});
         },
         {0, 1},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (w.mode() != Mode::Search)
            w.set_mode(Mode::Search);
        // Emptying the box first makes the query a real change of text, even when the case before
        // left the same words there.
        rig.type(QString());
        rig.type(QStringLiteral("omer adam"));
        // The expected line says 2 songs, so a query with any other number of results would make
        // the rest of the case meaningless.
        ASSERT_EQ(w.results().size(), 2);
        QTest::keyClick(parts(w).edit, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(parts(w).status->text(), marked2);
        c.then();
        EXPECT_EQ(selected_rows(w), c.marked);
        if (c.count_stays) {
            EXPECT_EQ(parts(w).status->text(), marked2);
        } else {
            // Checks that the word for "marked" is gone rather than comparing the full text, since
            // the normal status may differ from case to case.
            EXPECT_FALSE(parts(w).status->text().contains(QStringLiteral("סומנו")))
                << qPrintable(parts(w).status->text());
        }
        // Shift+↑ sends what the line says: the marked songs, or the one current song.
        QSignalSpy spy(&w, &SearchPopup::deckRequested);
        QTest::keyClick(parts(w).edit, Qt::Key_Up, Qt::ShiftModifier);
        ASSERT_EQ(spy.size(), 1);
        // The signal count is 1 either way; the size of the selection is what tells two marked
        // songs from one current song.
        EXPECT_EQ(w.selected_tracks().size(), c.count_stays ? 2 : 1);
    }
    // Shift+↓ counts the same way: the line it writes goes when a search replaces the rows.
    rig.type(QStringLiteral("am"));
    QTest::keyClick(parts(w).edit, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(parts(w).status->text().startsWith(QStringLiteral("סומנו 2")));
    rig.type(QStringLiteral("ami"));
    EXPECT_FALSE(parts(w).status->text().contains(QStringLiteral("סומנו")));
}

TEST_F(Keys, TextKeysReachTheBoxAndDeleteOnlyAtTheEnd) {
    SearchPopup &w = rig.win();
    QTest::keyClicks(parts(w).edit, QStringLiteral("abc"));
    EXPECT_EQ(parts(w).edit->text(), "abc");
    // Moves the caret from 3 to 2, in front of the "c". Delete then removes that letter, and
    // Backspace takes the "b", leaving "a" with the caret at its end.
    QTest::keyClick(parts(w).edit, Qt::Key_Left);
    EXPECT_EQ(parts(w).edit->cursorPosition(), 2) << "plain Left moves the caret";
    QTest::keyClick(parts(w).edit, Qt::Key_Delete);
    EXPECT_EQ(parts(w).edit->text(), "ab") << "Delete inside the text deletes a character";
    QTest::keyClick(parts(w).edit, Qt::Key_Backspace);
    EXPECT_EQ(parts(w).edit->text(), "a");
    w.fill({songs[0]});
    parts(w).edit->end(false);
    bool asked = false;
    // Queued before the key press, because the question blocks inside `keyClick` in its own event
    // loop. The timer fires in that loop; set up afterwards, it would never be reached while the
    // box is open.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = true;
            // Closes the question without accepting it, which lets the blocked key press return.
            box->reject();
        }
    });
    QTest::keyClick(parts(w).edit, Qt::Key_Delete);
    EXPECT_EQ(parts(w).edit->text(), "a") << "at the end with a local row, Delete is the window's";
    EXPECT_TRUE(asked) << "the window's Delete asks before the Trash";
    // With the caret before the "a" there is something for the box to delete; at the end of the
    // text the key would change nothing there.
    parts(w).edit->home(false);
    QTest::keyClick(parts(w).edit, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(parts(w).edit->text(), "") << "Command+Delete always goes to the box";
}

TEST_F(Keys, EnterOnAnIdeaSearchesItsCoreNameAndEscHides) {
    SearchPopup &w = rig.win();
    // The window must be visible first, or the check after Escape would pass without the key doing
    // anything.
    w.show();
    const TrackPtr idea = row_track("Omer Adam feat. Static - Tel Aviv (Extended Mix)", library::Source::World,
                                    "Omer Adam feat. Static", "Tel Aviv (Extended Mix)");
    w.fill({idea});
    QTest::keyClick(parts(w).edit, Qt::Key_Return);
    // The featured artist and the bracketed mix name are dropped: "Omer Adam feat. Static" and
    // "Tel Aviv (Extended Mix)" become "Omer Adam Tel Aviv".
    EXPECT_EQ(parts(w).edit->text(), "Omer Adam Tel Aviv");
    // The search runs from a timer, so the results are read once it has stopped; the wait also
    // runs the event loop that lets it fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !parts(w).timer->isActive(); }, 2000));
    EXPECT_TRUE(w.results().contains(songs[0])) << "a search followed";

    // Enter on a local row does nothing.
    const QString before = parts(w).edit->text();
    QTest::keyClick(parts(w).edit, Qt::Key_Enter);
    EXPECT_EQ(parts(w).edit->text(), before);

    QTest::keyClick(parts(w).edit, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Keys, EnterOnATelegramRowDownloadsOnceAndAsksOnlyForHebrew) {
    StubTelegram link;
    SearchPopup &w = rig.reopen(&link);
    rig.settings.set("heb_invert", "always");
    // Builds a Telegram post with its own message number in the same chat, so the two rows are
    // different posts.
    auto post = [](const QString &artist, const QString &title, qint64 msg) {
        auto t = std::make_shared<Track>(artist + " - " + title + ".mp3");
        t->artist = artist;
        t->title = title;
        t->source = library::Source::Telegram;
        t->tg_chat = 7;
        t->tg_msg = msg;
        t->finalize();
        return TrackPtr(t);
    };
    w.fill({post("Noa Kirel", "Unicorn", 1), post("עומר אדם", "תל אביב", 2)});
    QTest::keyClick(parts(w).edit, Qt::Key_Return);
    QTest::keyClick(parts(w).edit, Qt::Key_Return); // already downloading: nothing more
    QTest::keyClick(parts(w).edit, Qt::Key_Down);
    QTest::keyClick(parts(w).edit, Qt::Key_Return);
    // Three Enter presses but two downloads: the second press on the first row adds nothing. It is
    // an ASSERT because the lines below index both entries.
    ASSERT_EQ(link.asked.size(), 2);
    // `nullopt` is not the same as `false`: it means no answer was passed for this song, while the
    // Hebrew one carries an explicit `true`.
    EXPECT_EQ(link.asked[0], std::nullopt) << "a Latin name is not asked about";
    EXPECT_EQ(link.asked[1], std::optional<bool>(true)) << "a Hebrew name takes the Hebrew answer";
    EXPECT_TRUE(parts(w).status->text().startsWith("מוריד מטלגרם: "));
}

TEST_F(Keys, DraggingFromTheSongColumnOnly) {
    SearchPopup &w = rig.win();
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const TrackPtr tg = row_track("Song.mp3", library::Source::Telegram, "A", "Song");
    QSignalSpy spy(&w, &SearchPopup::manualDrag);
    QWidget *vp = parts(w).table->viewport();
    const int far = QApplication::startDragDistance() + 4;
    auto drag = [&](int column, int distance) {
        const QRect cell = parts(w).table->visualRect(parts(w).table->model()->index(0, column));
        const QPoint from = cell.center();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        // Integer division shapes the path. With distance 1 the offsets are 0, 0 and 1 + 20 = 21;
        // with a start distance of 10, `far` is 14 and they are 4, 9 and 34. The extra 20 makes
        // the last move clearly longer than such a distance.
        for (int step = 1; step <= 3; ++step) {
            // `NoButton` is the changed button, as a move changes none, and `LeftButton` is the
            // one held down. The global position stays at the start, so the distance shows in the
            // local position alone.
            QMouseEvent move(QEvent::MouseMove, from + QPoint(distance * step / 3 + (step == 3 ? 20 : 0), 0),
                             vp->mapToGlobal(from), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        // Ends the press, so the next drag starts with no button held.
        QTest::mouseRelease(vp, Qt::LeftButton, {}, from);
    };
    w.fill({songs[0], songs[1]});
    drag(0, 1);
    EXPECT_EQ(spy.size(), 1) << "a drag past the distance gives exactly one request";
    ASSERT_FALSE(spy.isEmpty());
    // The request carries the pressed row's song and not the second row of the table.
    EXPECT_EQ(spy[0].at(0).value<TrackList>(), TrackList{songs[0]});
    spy.clear();
    drag(1, far);
    EXPECT_TRUE(spy.isEmpty()) << "no drag from another column";
    // The right column and a long enough move, so the row's source is what stops the drag here,
    // and the status line says why.
    w.fill({tg});
    drag(0, far);
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(parts(w).status->text(), "אפשר לגרור לדק רק שירים שנמצאים במחשב.");
    // Below the distance: no drag.
    w.fill({songs[0]});
    const QPoint at = parts(w).table->visualRect(parts(w).table->model()->index(0, 0)).center();
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    // A single move of one pixel with the button held, sent by hand because the `drag` helper adds
    // 20 pixels to its last step.
    QMouseEvent small(QEvent::MouseMove, at + QPoint(1, 0), vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(vp, &small);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    EXPECT_TRUE(spy.isEmpty());
}

} // namespace
