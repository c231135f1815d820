// The suggestion modes (★ play history, 🎯 key and tempo, 🆕 new files) and their Tab cycle.
#include "results_rig.h"

#include "kit/bidi.h"
#include "qt_print.h"
#include "search/history.h"
#include "shown_texts.h"
#include "ui/delegates.h"
#include "ui/services.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
using namespace velmora::uitest;

namespace {

// Counts the session-report counters for its lifetime.
struct Counters {
    Counters() {
        services().count = [this](const QString &name) { ++seen[name]; };
    }
    ~Counters() { services().count = nullptr; }
    QMap<QString, int> seen;
};

class Modes : public ::testing::Test {
protected:
    void SetUp() override {
        songs = rig.songs(fixed_songs());
        history.extra_sets = [] { return QList<library::HistorySet>(); };
        history.use_traktor = [] { return false; };
        rig.win().set_history(&history);
    }
    void use_history(const QList<QList<int>> &sets) {
        QList<QStringList> keys;
        for (const auto &set : sets) {
            QStringList k;
            for (int i : set)
                k << library::path_key(songs[i]->path);
            keys << k;
        }
        history._build(keys);
        history.stamp.reset(); // nothing on disk to reread
    }
    ResultsRig rig;
    std::vector<library::TrackPtr> songs;
    search::history::History history;
};

TEST_F(Modes, TabCyclesThroughTheModesAndBackToTheSavedSearch) {
    Counters counters;
    SearchPopup &w = rig.win();
    use_history({{1, 3, 4}, {1, 3, 12}});
    w.show();
    rig.type(QStringLiteral("omer"));
    ASSERT_FALSE(w.results().isEmpty());
    ASSERT_EQ(w.selected_track(), songs[1]) << "the reference is the selected song on disk (the remix sorts first)";

    QTest::keyClick(parts(w).edit, Qt::Key_Tab);
    EXPECT_EQ(w.mode(), Mode::Star);
    EXPECT_TRUE(parts(w).edit->text().isEmpty());
    EXPECT_EQ(parts(w).star->property("active").toBool(), true);
    EXPECT_EQ(parts(w).edit->property("dim").toBool(), true);
    EXPECT_EQ(parts(w).status->text(), "★ המלצות אחרי (השיר המסומן): " + songs[1]->display);
    EXPECT_EQ(counters.seen.value("mode_star"), 1);
    EXPECT_FALSE(parts(w).timer->isActive()) << "emptying the box is no typing";

    // 🌍 without a DJ-set source: the mode opens and says there are no rows.
    QTest::keyClick(parts(w).edit, Qt::Key_Tab);
    EXPECT_EQ(w.mode(), Mode::World);
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts(w).status->text().startsWith("🌍 אף דיג'יי"); }, 2000));
    QTest::keyClick(parts(w).edit, Qt::Key_Tab);
    EXPECT_EQ(w.mode(), Mode::Match);
    QTest::keyClick(parts(w).edit, Qt::Key_Tab);
    EXPECT_EQ(w.mode(), Mode::New);
    EXPECT_EQ(counters.seen,
              (QMap<QString, int>{{"mode_star", 1}, {"mode_world", 1}, {"mode_match", 1}, {"mode_new", 1}}));

    QTest::keyClick(parts(w).edit, Qt::Key_Tab);
    EXPECT_EQ(w.mode(), Mode::Search);
    EXPECT_EQ(parts(w).edit->text(), "omer") << "moving between suggestion modes keeps the saved query";
    EXPECT_FALSE(w.isVisible()) << "wrapping to plain search hides the window";
    EXPECT_EQ(parts(w).edit->property("dim").toBool(), false);
    EXPECT_EQ(parts(w).new_btn->property("active").toBool(), false);
    EXPECT_EQ(counters.seen.size(), 4) << "entering plain search is not counted";
}

TEST_F(Modes, ShiftTabGoesBackwardsAndModesWithoutAReferenceAreSkipped) {
    SearchPopup &w = rig.win();
    w.set_clock([] { return QDateTime::currentDateTime().addDays(400); }); // no song is new
    w.show();
    w.fill({});
    QTest::keyClick(parts(w).edit, Qt::Key_Tab);
    EXPECT_EQ(w.mode(), Mode::New) << "★, 🌍 and 🎯 have no reference song and refuse";
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(parts(w).edit, Qt::Key_Backtab);
    EXPECT_EQ(w.mode(), Mode::Search) << "back from 🆕 skips the refusing modes";
    EXPECT_FALSE(w.isVisible());
    w.show();
    QTest::keyClick(parts(w).edit, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(w.mode(), Mode::New) << "Shift+Tab in plain search goes to 🆕 first";
    // The shell's DJ key and library notice reach the window's slots by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "cycle_mode", Qt::DirectConnection));
    EXPECT_EQ(w.mode(), Mode::Search);
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "on_library_changed", Qt::DirectConnection));
}

TEST_F(Modes, TypingLeavesStarButFiltersNew) {
    SearchPopup &w = rig.win();
    use_history({{0, 3}});
    w.show();
    w.fill({songs[0]});
    w.show_recommendations();
    ASSERT_EQ(w.mode(), Mode::Star);
    rig.type(QStringLiteral("savta"));
    EXPECT_EQ(w.mode(), Mode::Search);
    ASSERT_FALSE(w.results().isEmpty());
    EXPECT_EQ(w.results()[0], songs[3]);
    w.show_new();
    rig.type(QStringLiteral("levels"));
    EXPECT_EQ(w.mode(), Mode::New);
    EXPECT_EQ(w.results(), TrackList{songs[8]});
}

TEST_F(Modes, RecommendationsFromThePlayHistory) {
    SearchPopup &w = rig.win();
    w.show();
    // No history object: nothing at all.
    w.set_history(nullptr);
    w.fill({songs[0]});
    w.show_recommendations();
    EXPECT_EQ(w.mode(), Mode::Search);
    w.set_history(&history);

    // A Telegram row is no reference.
    w.fill({row_track("x.mp3", library::Source::Telegram, "A", "B")});
    w.show_recommendations();
    EXPECT_EQ(parts(w).status->text(), "אין שיר להמליץ אחריו — חפש ובחר שיר, או הפעל Broadcast ב-Traktor.");
    EXPECT_EQ(w.mode(), Mode::Search);

    // A reference without recommendations.
    use_history({});
    w.fill({songs[59]});
    w.show_recommendations();
    EXPECT_EQ(parts(w).status->text(), "אין עדיין המלצות אחרי " + songs[59]->display);
    EXPECT_EQ(w.mode(), Mode::Search);
    EXPECT_EQ(w.results(), TrackList{songs[59]});

    // Played after the reference twice and once: in the history's order, each with its reason.
    use_history({{2, 10}, {2, 10}, {2, 11}});
    w.fill({songs[2]});
    w.show_recommendations();
    ASSERT_EQ(w.mode(), Mode::Star);
    ASSERT_GE(w.results().size(), 2);
    EXPECT_EQ(w.results()[0], songs[10]);
    EXPECT_EQ(w.results()[1], songs[11]);
    EXPECT_TRUE(w.reasons().at(songs[10]).startsWith("⭐ ניגנת אחריו 2×"));
    EXPECT_EQ(column0(w)[0], kit::own_direction(songs[10]->display) + "   " + w.reasons().at(songs[10]));
}

TEST_F(Modes, KeyAndTempoMatches) {
    // Reference 128 BPM in Am; the fixed library holds the cases of the rules.
    SearchPopup &w = rig.win();
    const auto matches = w.find_matches(*songs[0]);
    QList<QPair<QString, QString>> got;
    for (const auto &[t, reason] : matches)
        got.append({t->title, reason});
    const QList<QPair<QString, QString>> want = {
        {"Sheli", "🎯 אותו סולם"},                 // 0.4 BPM away: rounds to 0
        {"Vaniya", "🎯 אותו סולם"},                // 0.6: rounds to 1, whatever the plays
        {"Bahayim", "🎯 אותו סולם"},               // 2.5: half to even, 2; played 4 times
        {"Lo Tzarich", "🎯 אותו סולם"},            // 1.6: 2; played twice
        {"Yom Shishi", "🎯 אותו סולם"},            // 1.5: 2; never played
        {"Savta", "🎯 אותו סולם"},                 // 5 exactly still counts
        {"Mesibat Boker", "🎯 סולם קרוב"},         // the relative major, same tempo
        {"Halev Sheli", "🎯 סולם קרוב · חצי BPM"}, // 64.5 is 0.5 from the half
        {"Tel Aviv (Remix)", "🎯 סולם קרוב"},      // Em, one step, 2 BPM
    };
    EXPECT_EQ(got, want) << "133.1 BPM, the reference itself, songs without key or tempo never match";

    // The status line and the mode.
    w.show();
    w.fill({songs[0]});
    w.show_matches();
    EXPECT_EQ(w.mode(), Mode::Match);
    EXPECT_EQ(w.results().size(), want.size());
    EXPECT_EQ(parts(w).status->text(),
              "🎯 מתאימים ל(השיר המסומן): " + songs[0]->display + "  ·  \u2066" + "128 BPM\u2069 Am");
    // A message shown just before keeps its time, and when that runs out the mode's heading stays:
    // the counts came back over it a few seconds after a 🎯 pressed right after a message.
    w.show_message(QStringLiteral("אין עדיין המלצות"));
    w.show_matches();
    const QString heading = parts(w).status->text();
    EXPECT_TRUE(heading.startsWith(QStringLiteral("🎯 מתאימים ל"))) << heading.toStdString();
    QTest::qWait(4500); // past the message's time
    EXPECT_EQ(parts(w).status->text(), heading);

    struct Refusal {
        library::TrackPtr ref;
        QString message;
    };
    const Refusal refusals[] = {
        {songs[7], "🎯 לשיר " + songs[7]->display + " אין BPM או סולם בספרייה — אי אפשר להתאים"},
        {songs[10], "🎯 אין במחשב שירים בסולם מתאים וב-BPM ±5 ל-" + songs[10]->display},
    };
    for (const Refusal &r : refusals) {
        w.set_mode(Mode::Search);
        w.fill({r.ref});
        w.show_matches();
        EXPECT_EQ(parts(w).status->text(), r.message);
        EXPECT_EQ(w.mode(), Mode::Search);
        EXPECT_EQ(w.results(), TrackList{r.ref});
    }
}

// A row of the new songs reads its name, the badge, then its day, whatever the name's direction:
// laid out as the song column draws it in the program, right to left (Qt's Hebrew texts make the
// whole application so), an English name does not take the badge into its run.
TEST_F(Modes, ANewRowReadsItsNameThenTheBadgeThenTheDay) {
    struct Probe : SongDelegate {
        using SongDelegate::initStyleOption;
    } probe;
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const auto back = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    SearchPopup &w = rig.win();
    w.show();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(songs[0]->added * 1000)).addSecs(60);
    w.set_clock([now] { return now; });
    w.show_new();
    const Parts p = parts(w);
    for (const TrackPtr &t : {songs[0], songs[2]}) { // "Omer Adam - Tel Aviv", "עומר אדם - שני משוגעים"
        SCOPED_TRACE(t->display.toStdString());
        const int row = int(w.results().indexOf(t));
        ASSERT_GE(row, 0);
        QStyleOptionViewItem option;
        option.direction = p.table->layoutDirection();
        ASSERT_EQ(p.table->layoutDirection(), Qt::RightToLeft);
        probe.initStyleOption(&option, p.table->model()->index(row, 0));
        const QStringList parts_read = {t->display, QStringLiteral("🆕"), QStringLiteral("היום")};
        EXPECT_EQ(test::reading_order(option.text, option.direction == Qt::RightToLeft, parts_read), parts_read)
            << option.text.toStdString();
    }
}

TEST_F(Modes, NewSongsOverAFixedClock) {
    SearchPopup &w = rig.win();
    w.show();
    // The files were made just now, in the fixed order: the last made is the newest.
    const double arrived = songs[0]->added;
    ASSERT_GT(arrived, 0);
    const QTimeZone zone("Asia/Jerusalem");
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(arrived * 1000), zone);
    struct Case {
        const char *name;
        QDateTime now;
        std::optional<bool> first_new; // songs[0] listed
        const char *reason;            // of songs[0] when every song is new
    };
    const QDateTime midnight(at.date(), QTime(0, 0), zone);
    const qint64 whole = qint64(std::floor(arrived));
    const Case cases[] = {
        {"same day", at.addSecs(60), true, "🆕 היום"},
        {"a clock behind the file", at.addSecs(-3600), true, "🆕 היום"},
        {"the next calendar day", midnight.addDays(1).addSecs(60), true, "🆕 אתמול"},
        {"three days on", midnight.addDays(3).addSecs(60), true, "🆕 לפני 3 ימים"},
        {"thirty days to the second", QDateTime::fromSecsSinceEpoch(whole + 30 * 86400, zone), true, nullptr},
        {"thirty days and a second", QDateTime::fromSecsSinceEpoch(whole + 30 * 86400 + 1, zone), false, nullptr},
        {"a day later", at.addDays(31), std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.set_clock([&] { return c.now; });
        w.set_mode(Mode::Search);
        w.show_new();
        EXPECT_EQ(w.mode(), Mode::New);
        if (c.first_new) {
            EXPECT_EQ(w.results().contains(songs[0]), *c.first_new);
        }
        if (c.reason) {
            ASSERT_EQ(w.results().size(), 60);
            EXPECT_TRUE(std::is_sorted(w.results().begin(), w.results().end(),
                                       [](const TrackPtr &a, const TrackPtr &b) { return a->added > b->added; }))
                << "newest first";
            EXPECT_EQ(w.reasons().at(songs[0]), QString::fromUtf8(c.reason));
            EXPECT_EQ(parts(w).status->text(), "🆕 60 שירים נכנסו למחשב ב-30 הימים האחרונים · הקלד כדי לסנן");
        }
        if (!c.first_new) {
            EXPECT_TRUE(w.results().isEmpty());
            EXPECT_EQ(parts(w).status->text(), "🆕 לא נכנסו שירים חדשים למחשב ב-30 הימים האחרונים");
        }
    }
    // Typing filters with every word.
    w.set_clock([&] { return at.addSecs(60); });
    w.show_new();
    rig.type(QStringLiteral("omer aviv"));
    EXPECT_EQ(w.results().size(), 2);
    EXPECT_EQ(parts(w).status->text(), "🆕 2 מתוך 60 השירים החדשים מתאימים לחיפוש");
    rig.type(QStringLiteral("zzzz"));
    EXPECT_TRUE(w.results().isEmpty());
    EXPECT_EQ(parts(w).status->text(), "🆕 0 מתוך 60 השירים החדשים מתאימים לחיפוש");
    // A download arriving in another letter case is selected.
    parts(w).edit->clear();
    w.on_downloaded(songs[30]->path.toUpper());
    EXPECT_EQ(w.mode(), Mode::New);
    EXPECT_EQ(w.selected_track(), songs[30]);
}

} // namespace

namespace {

TEST_F(Modes, SuggestionsLeaveAnOpenPlaylistViewFirst) {
    SearchPopup &w = rig.win();
    use_history({{0, 3}});
    w.show();
    struct Case {
        const char *name;
        std::function<void()> open;
        Mode mode;
    };
    const Case cases[] = {
        {"★", [&] { w.show_recommendations(); }, Mode::Star},
        {"🎯", [&] { w.show_matches(); }, Mode::Match},
        {"🌍", [&] { w.show_world(); }, Mode::World},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.show();
        w.set_mode(Mode::Search);
        w.playlists().state().open(PlaylistState::Kind::List, QStringLiteral("tel aviv"));
        parts(w).edit->blockSignals(true);
        parts(w).edit->setText(QStringLiteral("some playlist"));
        parts(w).edit->blockSignals(false);
        // Tab belongs to the playlist view: nothing happens.
        QTest::keyClick(parts(w).edit, Qt::Key_Tab);
        EXPECT_EQ(w.mode(), Mode::Search);
        EXPECT_TRUE(w.playlists().state().is_shopping_list());
        c.open();
        EXPECT_FALSE(w.playlists().state().is_open()) << "the playlist view is left, never half open";
        EXPECT_EQ(w.mode(), c.mode);
        for (int i = 0; i < 5 && w.mode() != Mode::Search; ++i)
            QTest::keyClick(parts(w).edit, Qt::Key_Backtab);
        EXPECT_EQ(parts(w).edit->text(), "tel aviv") << "the query the view returns to is the one Tab comes back to";
    }
    // 🆕 refuses while a playlist view is open.
    w.show();
    w.set_mode(Mode::Search);
    w.playlists().state().open(PlaylistState::Kind::Playlists, QString());
    w.show_new();
    EXPECT_EQ(w.mode(), Mode::Search);
}

} // namespace
