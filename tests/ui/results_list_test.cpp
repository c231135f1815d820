// The result list: searching as the DJ types, the rows of every kind, the column sort and the
// count in the song column's title, the day's preparation marks and the passing message.
#include "results_rig.h"
#include "log_capture.h"

#include "kit/bidi.h"
#include "ui/prepmarks.h"
#include "ui/style.h"

#include <QHeaderView>
#include <QLabel>
#include <QTimeZone>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <thread>

using namespace velmora;
using namespace velmora::ui;
using namespace velmora::uitest;

namespace {

class List : public ::testing::Test {
protected:
    void SetUp() override { songs = rig.songs(fixed_songs()); }
    QStringList titles() {
        QStringList out;
        for (int c = 0; c < 6; ++c)
            out << parts(rig.win()).table->horizontalHeaderItem(c)->text();
        return out;
    }
    QStringList order() {
        QStringList out;
        for (const TrackPtr &t : rig.win().results())
            out << t->title;
        return out;
    }
    ResultsRig rig;
    std::vector<library::TrackPtr> songs;
};

TEST_F(List, TypingSearchesOnceAfterTheLastKey) {
    SearchPopup &w = rig.win();
    parts(w).timer->setInterval(150); // room to type three letters inside one wait
    QTest::keyClicks(parts(w).edit, QStringLiteral("sav"));
    EXPECT_TRUE(w.results().isEmpty()) << "no search before the timer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.results().isEmpty(); }, 2000));
    EXPECT_EQ(w.results(), TrackList{songs[3]});
    rig.type(QString());
    EXPECT_TRUE(w.results().isEmpty()) << "an empty box gives an empty list";
    EXPECT_EQ(titles()[0], "שיר");
}

// A misspelled query: the window shows what the word search found as soon as the search runs,
// and the fuzzy matches join from a worker (the GUI thread never waits for them), with the row
// the DJ is on kept. An answer for a query typed over meanwhile is dropped.
TEST(LateFuzzy, ExactRowsFirstFuzzyOnesWhenReadyStaleAnswersDropped) {
    ResultsRig rig;
    const auto songs = rig.songs({{"Band", "Tomorow People", 0, "", 1},
                                  {"Crew", "Tomorrow Land", 0, "", 9},
                                  {"Other", "Savta", 0, "", 0},
                                  {"Other", "Sheli", 0, "", 0},
                                  {"Other", "Vaniya", 0, "", 0}});
    SearchPopup &w = rig.win();
    const Parts p = parts(w);
    const TrackList exact{songs[0]}, all{songs[1], songs[0]}; // most played first
    const search::TrackList whole = rig.searcher->search_all(QStringLiteral("tomorow"));
    ASSERT_EQ(TrackList(whole.begin(), whole.end()), all) << "what the searcher answers when it waits";

    {
        const QSignalBlocker quiet(p.edit);
        p.edit->setText(QStringLiteral("tomorow"));
    }
    w.run_search();
    EXPECT_EQ(w.results(), exact) << "the word search's rows at once";
    w.select_row(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.results() == all; }, 10000));
    EXPECT_EQ(w.selected_track(), songs[0]) << "the DJ's row stays current";

    // The next query is typed before the fuzzy answer of the first comes: that answer is dropped.
    {
        const QSignalBlocker quiet(p.edit);
        p.edit->setText(QStringLiteral("tomorow"));
    }
    w.run_search();
    {
        const QSignalBlocker quiet(p.edit);
        p.edit->setText(QStringLiteral("savta"));
    }
    w.run_search();
    QTest::qWait(500);
    EXPECT_EQ(w.results(), TrackList{songs[2]});

    // The window closes for good while the fuzzy matching runs: it waits for it, and nothing of
    // the window is touched afterwards.
    {
        const QSignalBlocker quiet(p.edit);
        p.edit->setText(QStringLiteral("tomorow"));
    }
    w.run_search();
    rig.popup.reset();
    QTest::qWait(300);
}

TEST_F(List, AFailingSearchKeepsTheRowsAndIsLogged) {
    search::Searcher broken([]() -> library::SnapshotPtr { throw std::runtime_error("index gone"); });
    SearchPopup w(&rig.library, &broken, &rig.settings);
    w.fill({songs[0], songs[1]}, {{songs[0], "kept?"}});
    test::LogCapture log("velmora.ui", test::LogCapture::Levels::WarningsUp);
    parts(w).edit->setText(QStringLiteral("omer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !parts(w).timer->isActive(); }, 2000));
    EXPECT_EQ(w.results(), (TrackList{songs[0], songs[1]}));
    EXPECT_TRUE(w.reasons().empty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0], "search\nstd::runtime_error: index gone");
}

TEST_F(List, JustDownloadedFileComesFirstWhileTheMarkLives) {
    SearchPopup &w = rig.win();
    w.show();
    rig.type(QStringLiteral("omer"));
    ASSERT_GE(w.results().size(), 2);
    const TrackPtr remix = songs[0]; // the plain song: the remix of it comes first in a search
    ASSERT_NE(w.results()[0], remix);
    w.on_downloaded(remix->path.toUpper());
    EXPECT_EQ(w.results()[0], remix);
    EXPECT_EQ(w.reasons().at(remix), "✅ ירד עכשיו");
    EXPECT_EQ(w.selected_track(), remix);
    // A library refresh keeps it first and current until the DJ moves.
    w.on_library_changed();
    EXPECT_EQ(w.results()[0], remix);
    w.on_header_click(3); // by plays, low to high: the downloaded song is no longer on top
    QTest::keyClick(parts(w).edit, Qt::Key_Down);
    w.on_library_changed();
    EXPECT_EQ(parts(w).table->unsorted()[0], remix);
    EXPECT_EQ(parts(w).table->currentRow(), 0) << "no longer sought out after a move";
    EXPECT_NE(w.selected_track(), remix);
    w.on_header_click(3);
    w.on_header_click(3); // unsorted again
    rig.type(QStringLiteral("omer "));
    EXPECT_FALSE(w.reasons().count(remix)) << "typing ends the mark";
}

TEST_F(List, RowsOfEveryKind) {
    SearchPopup &w = rig.win();
    auto tg = std::make_shared<Track>("Unicorn.mp3");
    tg->title = "Unicorn";
    tg->artist = "<b>Noa</b>";
    tg->source = library::Source::Telegram;
    tg->tg_group = "<i>DJ group</i>";
    tg->size = 5 * 1048576;
    tg->finalize();
    auto pl = std::make_shared<Track>("pl");
    pl->source = library::Source::Playlist;
    pl->sp = online::playlists::Playlist{"deezer", "1", "Hits", "Bob", 0, 1234, {}, {}};
    auto odd = std::make_shared<Track>("pl2");
    odd->source = library::Source::Playlist;
    odd->sp = online::playlists::Playlist{"other", "2", "X", {}, 12, {}, {}, {}};
    const TrackPtr idea = row_track("A - B", library::Source::World, "A", "B");
    const TrackPtr low = songs[8]; // MP3 128
    const TrackPtr flac = songs[9];
    w.fill({low, flac, tg, idea, pl, odd}, {{low, "why"}});
    struct Cell {
        int row, col;
        QString text;
    };
    const Cell cells[] = {
        {0, 0, kit::own_direction(low->display) + "   why"},
        {0, 1, "126"},
        {0, 3, "100"},
        {0, 4, "⚠ MP3 128"},
        {1, 4, "FLAC"},
        {2, 0, "📥  " + tg->display}, // one group: no group title
        {2, 4, "טלגרם MP3"},
        {2, 5, "5.0MB"},
        {3, 0, "🌍  " + idea->display},
        {3, 4, "רעיון"},
        {4, 0, "🟣  " + kit::own_direction("Hits") + "   · Bob"},
        {4, 4, "0 שירים"},
        {4, 5, "👥 1.2K"},
        {5, 0, "  X"},
        {5, 4, "12 שירים"},
        {5, 5, ""},
    };
    for (const Cell &c : cells)
        EXPECT_EQ(parts(w).table->item(c.row, c.col)->text(), c.text) << c.row << "," << c.col;
    EXPECT_EQ(parts(w).table->item(0, 4)->foreground().color(), LOW_Q_COLOR);
    EXPECT_EQ(parts(w).table->item(0, 4)->toolTip(),
              "איכות נמוכה (128kbps) — במערכת הגברה זה יישמע עמום.\nכדאי להחליף בקובץ 320 או WAV.");
    EXPECT_EQ(parts(w).table->item(5, 0)->foreground().color(), QColor(SP_GREEN));
    EXPECT_EQ(parts(w).table->item(2, 1)->foreground().color(), QColor("#7fb2ff"));
    // Outside text reads as written: a group title with markup is not taken as markup.
    const QString tip = parts(w).table->item(2, 0)->toolTip();
    EXPECT_TRUE(tip.contains("&lt;i&gt;DJ group&lt;/i&gt;")) << tip.toStdString();
    EXPECT_EQ(parts(w).table->item(3, 0)->toolTip(), "אין לך את השיר הזה (גם לא בטלגרם) — Enter מחפש אותו");
    EXPECT_EQ(titles()[0], "שיר  ·  6 שירים ברשימה · 💻 2 במחשב · 3 רעיונות");
    // A reason belongs to the record object, not to an equal record.
    w.fill({std::make_shared<Track>(*low)});
    EXPECT_EQ(parts(w).table->item(0, 0)->text(), low->display);
}

TEST_F(List, KeyCellsMarkTheSongNow) {
    SearchPopup &w = rig.win();
    w.set_last_loaded(songs[0]); // Am
    w.fill({songs[3], songs[6], songs[8], songs[7]});
    EXPECT_EQ(parts(w).table->item(0, 2)->data(KEY_MATCH_ROLE).toInt(), 2);
    EXPECT_EQ(parts(w).table->item(0, 2)->toolTip(), "אותו סולם כמו השיר שמתנגן (Am)");
    EXPECT_EQ(parts(w).table->item(1, 2)->data(KEY_MATCH_ROLE).toInt(), 1);
    EXPECT_FALSE(parts(w).table->item(2, 2)->data(KEY_MATCH_ROLE).isValid());
    EXPECT_TRUE(parts(w).table->item(2, 2)->font().bold());
}

TEST_F(List, SortingByTempoKeyAndPlays) {
    SearchPopup &w = rig.win();
    const TrackPtr tg = row_track("x.mp3", library::Source::Telegram, "T", "Telegram");
    // Given order: Levels 126 C#m, Telegram, Tel Aviv 128 Am, אהבה (no tempo), Remix 126 Em, Mesibat 128 C
    const TrackList given = {songs[8], tg, songs[0], songs[7], songs[1], songs[6]};
    w.fill(given);
    w.select_row(4);
    struct Step {
        int col;
        QStringList order;
        QString arrow; // title of the clicked column afterwards
    };
    const Step steps[] = {
        {1, {"Levels", "Tel Aviv (Remix)", "Tel Aviv", "Mesibat Boker", "Telegram", "אהבה"}, "BPM ▲"},
        {1, {"Tel Aviv", "Mesibat Boker", "Levels", "Tel Aviv (Remix)", "Telegram", "אהבה"}, "BPM ▼"},
        {1, {"Levels", "Telegram", "Tel Aviv", "אהבה", "Tel Aviv (Remix)", "Mesibat Boker"}, "BPM"},
        {2, {"Tel Aviv", "Mesibat Boker", "Tel Aviv (Remix)", "Levels", "Telegram", "אהבה"}, "סולם ▲"},
        {3, {"Tel Aviv (Remix)", "Mesibat Boker", "Tel Aviv", "Levels", "Telegram", "אהבה"}, "ניגונים ▲"},
        {3, {"Levels", "Tel Aviv", "Mesibat Boker", "Tel Aviv (Remix)", "Telegram", "אהבה"}, "ניגונים ▼"},
    };
    for (const Step &s : steps) {
        w.on_header_click(s.col);
        EXPECT_EQ(order(), s.order);
        EXPECT_EQ(titles()[s.col], s.arrow);
        EXPECT_EQ(w.selected_track(), songs[1]) << "the selected song stays selected";
    }
    // Song, format and size titles do nothing, not even to the selection.
    w.select_row(2);
    const QStringList before = order();
    for (int col : {0, 4, 5})
        w.on_header_click(col);
    EXPECT_EQ(order(), before);
    EXPECT_EQ(parts(w).table->currentRow(), 2);
    // A new list is ordered by the chosen column too; an empty list keeps the arrow.
    w.fill({songs[6], songs[3], songs[8]});
    EXPECT_EQ(order(), (QStringList{"Levels", "Mesibat Boker", "Savta"}));
    w.fill({});
    EXPECT_EQ(titles(), (QStringList{"שיר", "BPM", "סולם", "ניגונים ▼", "פורמט", "גודל"}));
}

TEST_F(List, CountLabel) {
    StubTelegram link;
    auto playlist = [] {
        auto t = std::make_shared<Track>("pl");
        t->source = library::Source::Playlist;
        t->sp = online::playlists::Playlist{"youtube", "3", "Mix", {}, 0, {}, {}, {}};
        return TrackPtr(t);
    };
    const TrackPtr idea = row_track("A - B", library::Source::World, "A", "B");
    struct Case {
        const char *name;
        TrackList rows;
        bool telegram;
        bool shopping;
        QString label;
    };
    const Case cases[] = {
        {"ideas",
         {songs[0], songs[1], songs[2], songs[3], songs[4], idea, idea},
         false,
         false,
         "שיר  ·  7 שירים ברשימה · 💻 5 במחשב · 2 רעיונות"},
        {"one song, telegram part shows 0", {songs[0]}, true, false, "שיר  ·  שיר אחד ברשימה · 💻 1 במחשב · 📥 0 בטלגרם"},
        {"missing in a shopping list", {songs[0], idea}, false, true, "שיר  ·  2 שירים ברשימה · 💻 1 במחשב · 1 חסרים"},
        {"playlists only", {playlist(), playlist()}, false, false, "פלייליסט  ·  2 ברשימה"},
        {"playlists among songs",
         {playlist(), songs[0]},
         false,
         false,
         "שיר  ·  2 שירים ברשימה · 💻 1 במחשב · 1 רעיונות"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SearchPopup &w = rig.reopen(c.telegram ? &link : nullptr);
        if (c.shopping)
            w.playlists().state().open(PlaylistState::Kind::List, QString());
        w.fill(c.rows);
        EXPECT_EQ(titles()[0], c.label);
    }
}

TEST_F(List, PreparationMarksLastTheDay) {
    SearchPopup &w = rig.win();
    // 23:59 in Jerusalem (21:59 UTC): the day ends at the local midnight, two minutes on.
    const QTimeZone zone("Asia/Jerusalem");
    QDateTime clock(QDate(2026, 12, 17), QTime(23, 59), zone);
    w.set_clock([&] { return clock; });
    w.show();
    // Two rows of one file are marked together; the selection stays.
    const TrackList rows = {songs[0], songs[1], songs[2], songs[0], songs[3], songs[4], songs[5]};
    w.fill(rows);
    w.select_row(2);
    parts(w).table->selectionModel()->select(parts(w).table->model()->index(5, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    parts(w).table->selectionModel()->setCurrentIndex(parts(w).table->model()->index(6, 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.mark_prep_added({songs[0]});
    EXPECT_EQ(parts(w).table->item(0, 0)->text(), PREP_MARK + songs[0]->display);
    EXPECT_EQ(parts(w).table->item(3, 0)->text(), PREP_MARK + songs[0]->display);
    EXPECT_TRUE(parts(w).table->item(0, 0)->toolTip().startsWith("✓ כבר הוספת ל-Preparation היום\n"));
    EXPECT_EQ(selected_rows(w), (QList<int>{2, 5, 6}));
    EXPECT_EQ(parts(w).table->currentRow(), 6);
    // Marks follow the song into other searches of the day.
    rig.type(QStringLiteral("tel aviv"));
    EXPECT_TRUE(column0(w).contains(PREP_MARK + songs[0]->display));
    // Hidden: the key is added, nothing is drawn until the next fill.
    w.hide();
    w.mark_prep_added({songs[3]});
    EXPECT_TRUE(w.prep_added_today().contains(library::path_key(songs[3]->path)));
    // Midnight: the first use of the new day empties the set.
    clock = clock.addSecs(30);
    w.fill({songs[0], songs[3]});
    EXPECT_EQ(column0(w)[0], PREP_MARK + songs[0]->display) << "23:59:30 is still the same day";
    clock = clock.addSecs(60);
    w.fill({songs[0], songs[3]});
    EXPECT_EQ(column0(w), (QStringList{songs[0]->display, songs[3]->display}));
    EXPECT_TRUE(w.prep_added_today().isEmpty());
}

TEST(PrepMarksLock, LoaderThreadAndListShareTheSet) {
    PrepMarks marks;
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i)
            marks.add({QString::number(i)});
    });
    qsizetype seen = 0;
    for (int i = 0; i < 2000; ++i)
        seen = std::max(seen, marks.list().size());
    worker.join();
    EXPECT_EQ(marks.list().size(), 2000);
    EXPECT_TRUE(marks.contains("1999"));
    EXPECT_LE(seen, 2000);
}

TEST_F(List, ANewerMessageKeepsItsFullTime) {
    SearchPopup &w = rig.win();
    w.show_message("first");
    QTest::qWait(1000);
    w.show_message("second");
    QTest::qWait(3300); // past the first message's four seconds
    EXPECT_EQ(parts(w).status->text(), "second");
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts(w).status->text() != "second"; }, 2000));
}

// A library change (the worker's rebuild right after a key that said why it loaded nothing) leaves
// a message in its time; the counts come back once it has passed.
TEST_F(List, ALibraryChangeLeavesAMessageInItsTime) {
    SearchPopup &w = rig.win();
    w.show_message("the drive is away");
    w.on_library_changed();
    EXPECT_EQ(parts(w).status->text(), "the drive is away");
    EXPECT_TRUE(QTest::qWaitFor([&] { return parts(w).status->text() != "the drive is away"; }, 20000));
}

TEST_F(List, TagRowAsksOrOnlyExplains) {
    SearchPopup &w = rig.win();
    w.show();
    w.show_tag_row("explain", false);
    EXPECT_TRUE(parts(w).tag_yes->isHidden());
    EXPECT_EQ(parts(w).tag_no->text(), "הבנתי");
    w.show_tag_row("ask");
    EXPECT_FALSE(parts(w).tag_yes->isHidden());
    EXPECT_EQ(parts(w).tag_no->text(), "לא עכשיו");
    EXPECT_EQ(parts(w).tag_text->text(), "ask");
}

TEST_F(List, LibraryChangeRefreshesOnlyWhatIsShown) {
    SearchPopup &w = rig.win();
    w.fill({songs[0]});
    parts(w).edit->blockSignals(true);
    parts(w).edit->setText("savta");
    parts(w).edit->blockSignals(false);
    w.on_library_changed();
    EXPECT_EQ(w.results(), TrackList{songs[0]}) << "hidden: only the status line";
    w.show();
    w.on_library_changed();
    EXPECT_EQ(w.results(), TrackList{songs[3]});
}

} // namespace
