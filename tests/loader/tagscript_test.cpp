// Rekordbox's tag list filled by keys, against a small Rekordbox of our own: a search box that
// takes the search key (or misses it), a filtered list read from the screen, rows that select on
// a click and a tag-list key that adds the selected song.
#include "kit/bidi.h"
#include "loader_rig.h"
#include "shown_texts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <mutex>

using namespace velmora;
using namespace velmora::loadertest;

namespace {

// Plays the Rekordbox side of the tag-list script, so the loader's keys, pastes and clicks have
// real effects that its next look at the screen can see. The constructor hooks it to the rig's
// desktop and screen reader, and the TagList fixture then picks songs, starts load(ui::PREP) and
// waits for the script to end. Input changes the focus, the query and the selection; filtered()
// derives the rows from the query, and the tag-list key appends the selected row to tag. The hooks
// take the mutex, but the tests touch the fields without it, so they set them before a load and
// read them once the loader is no longer busy.
class MiniRekordbox {
public:
    struct Song {
        QString title, artist, file;
    };
    explicit MiniRekordbox(LoaderRig &rig) {
        // The hooks keep this pointer, so the object must stay where it is for as long as the rig
        // may call them.
        rig.desk.on_key = [this](const QString &k) { key(k); };
        rig.desk.on_paste = [this](const QString &t) {
            std::lock_guard l(m);
            // A paste without the focus is lost, as it is after a missed search key. With the
            // focus it replaces the whole query.
            if (focused)
                query = t;
        };
        rig.desk.on_click = [this](QPoint p) {
            std::lock_guard l(m);
            // A click on the list takes the focus out of the search box, so a later paste needs
            // the search key again.
            focused = false;
            // Rows are 20 pixels high from y 300 down: a click at y 345 gives 45/20, row 2. A row
            // past the filtered list selects nothing.
            const int i = (p.y() - ROW0.y()) / 20;
            selected = i >= 0 && i < filtered().size() ? i : -1;
        };
        rig.screen = [this] {
            std::lock_guard l(m);
            LookResult r = look({});
            screen::BrowserInfo b;
            const QList<Song> f = filtered();
            b.count = int(f.size());
            if (!f.isEmpty()) {
                b.row = screen::Point{ROW0.x(), ROW0.y()};
                // The reading reports the selection of the first row alone; a selected lower row
                // reads as not selected.
                b.selected = selected == 0;
            }
            b.no_time = no_time;
            r.browser = b;
            return std::optional<LookResult>(r);
        };
    }
    void key(const QString &k) {
        std::lock_guard l(m);
        if (k == QLatin1String("ctrl+f")) {
            if (takes_search_key)
                focused = true;
        } else if (k == QLatin1String("backspace")) {
            // Counted even without the focus, so a test can tell that a stray backspace was sent.
            ++backspaces;
            // One backspace empties the whole box, as it does when the text in it is selected.
            if (focused)
                query.clear();
        } else if (k == QLatin1String("alt+l")) {
            const QList<Song> f = filtered();
            // Without a selected row the key adds nothing. A song sent twice would appear twice in
            // tag.
            if (selected >= 0 && selected < f.size())
                tag.append(f[selected].title);
        }
    }
    // Takes no lock, because its callers already hold m and a std::mutex cannot be locked twice by
    // one thread.
    QList<Song> filtered() const {
        QList<Song> out;
        // The query must occur in one piece in title, artist and file joined by spaces: "Sunrise
        // Kayo" matches Sunrise, "Kayo Sunrise" would not.
        for (const Song &s : songs)
            if (query.isEmpty() || (s.title + u' ' + s.artist + u' ' + s.file).contains(query, Qt::CaseInsensitive))
                out.append(s);
        return out;
    }
    static constexpr QPoint ROW0{600, 300};
    std::mutex m;
    QList<Song> songs;
    bool takes_search_key = true, focused = false, no_time = false;
    QString query;
    int selected = -1, backspaces = 0;
    QStringList tag;
};

class TagList : public ::testing::Test {
protected:
    TagList() : rb(rig) {
        program.emplace(core::djsoft::REKORDBOX);
        // Cuts the script's pauses to a hundredth, so that a run fits well inside the 5 seconds
        // run() allows.
        rig.loader->rb_wait_scale = 0.01;
        // Skips the question about the tag-list key, which would otherwise hold back the script.
        rig.settings.set(QStringLiteral("rb_tag_ready"), true);
    }
    // Songs the DJ picked in the search window (the first n rows selected).
    ui::TrackList pick(const QList<MiniRekordbox::Song> &songs) {
        QStringList names;
        for (const auto &s : songs)
            names.append(s.file);
        ui::TrackList list = rig.songs(names);
        for (int i = 0; i < list.size(); ++i) {
            // Works on a copy, so the track that rig.songs() made is left as it was.
            auto t = std::make_shared<library::Track>(*list[i]);
            t->title = songs[i].title;
            t->artist = songs[i].artist;
            list[i] = t;
        }
        rig.popup->fill(list);
        QList<int> rows;
        for (int i = 0; i < list.size(); ++i)
            rows.append(i);
        rig.select_rows(rows);
        return list;
    }
    bool run() {
        rig.loader->load(ui::PREP);
        // Waits for both signs, since a message may come while the loader is still busy. A message
        // left from an earlier run would count too, so a test that runs twice clears them first.
        return QTest::qWaitFor([&] { return !rig.loader->busy && !rig.messages.isEmpty(); }, 5000);
    }
    QStringList keys() const {
        QStringList out;
        for (const QString &e : rig.desk.log())
            if (e.startsWith(QStringLiteral("key ")))
                out.append(e.mid(4));
        return out;
    }

    // The order matters: rb is built from rig, so rig has to be declared first.
    LoaderRig rig;
    MiniRekordbox rb;
    std::optional<ScopedProgram> program;
};

const MiniRekordbox::Song K_SUN{QStringLiteral("Sunrise"), QStringLiteral("Kayo"), QStringLiteral("kayo-sunrise")};
const MiniRekordbox::Song K_MOON{QStringLiteral("Moonwalk"), QStringLiteral("Dana"), QStringLiteral("dana-moonwalk")};
const MiniRekordbox::Song K_RAIN{QStringLiteral("Rain"), QStringLiteral("Omer"), QStringLiteral("omer-rain")};

TEST_F(TagList, FindsSelectsAndSendsEachSong) {
    rb.songs = {K_SUN, K_MOON, K_RAIN, {QStringLiteral("Other"), QStringLiteral("X"), QStringLiteral("x")}};
    const ui::TrackList picked = pick({K_SUN, K_RAIN});
    ASSERT_TRUE(run());
    // The songs arrive in the order they were picked.
    EXPECT_EQ(rb.tag, (QStringList{QStringLiteral("Sunrise"), QStringLiteral("Rain")}));
    EXPECT_EQ(rig.messages, QStringList{QStringLiteral("2 שירים נשלחו ל-Tag List")});
    EXPECT_TRUE(rb.query.isEmpty()) << "the search box is emptied";
    EXPECT_EQ(rb.selected, 0) << "the first row of the full list is clicked";
    EXPECT_TRUE(rig.popup->prep_added_today().contains(library::path_key(picked[0]->path)));
    EXPECT_TRUE(rig.popup->prep_added_today().contains(library::path_key(picked[1]->path)));
    EXPECT_FALSE(rig.popup->isVisible());
    // The look taken before the run no longer describes the list, so it must not serve a later
    // load.
    EXPECT_FALSE(rig.loader->look()->valid());
}

TEST_F(TagList, AMissedSearchKeyIsAMissAndNoBackspaceReachesTheList) {
    // With a full list, and with a list of one song, where an unchanged count proves nothing.
    for (const QList<MiniRekordbox::Song> &library :
         {QList<MiniRekordbox::Song>{K_SUN, K_MOON, K_RAIN}, QList<MiniRekordbox::Song>{K_SUN}}) {
        // Without this the second round's run() could be satisfied by the first round's message.
        rig.messages.clear();
        rig.desk.clear();
        rb.songs = library;
        rb.takes_search_key = false;
        // A row is already selected, so a tag-list key sent by mistake would add a song and fail
        // the test.
        rb.selected = 0;
        pick({K_SUN});
        ASSERT_TRUE(run());
        EXPECT_EQ(rig.messages, QStringList{QStringLiteral("החיפוש של Rekordbox לא הגיב, אז לא הוספתי.")});
        EXPECT_TRUE(rb.tag.isEmpty()) << "nothing reported as sent";
        // With the focus outside the search box a backspace would act on the song list itself.
        EXPECT_FALSE(keys().contains(QStringLiteral("backspace")));
        EXPECT_FALSE(keys().contains(QStringLiteral("alt+l")));
        EXPECT_TRUE(rig.popup->prep_added_today().isEmpty());
    }
}

TEST_F(TagList, SeveralMatchesStayFilteredForTheDj) {
    // "Sunrise Kayo" matches both the song and its edit, so the script cannot tell which one the
    // DJ meant.
    rb.songs = {
        K_SUN, {QStringLiteral("Sunrise"), QStringLiteral("Kayo"), QStringLiteral("kayo-sunrise-edit")}, K_RAIN};
    pick({K_SUN, K_RAIN});
    ASSERT_TRUE(run());
    EXPECT_EQ(
        rig.messages,
        QStringList{QStringLiteral("נמצאו ב-Rekordbox 2 שירים שמתאימים ל-'kayo-sunrise'. השארתי אותם מסוננים — סמן את "
                                   "הנכון ולחץ ") +
                    kit::ltr(QStringLiteral("Alt+L")) + QStringLiteral(".")});
    EXPECT_EQ(rb.query, QStringLiteral("Sunrise Kayo"));
    // The box is normally emptied at the end of a run; here that would take the two matches away
    // from the DJ.
    EXPECT_EQ(rb.backspaces, 0);
    // Rain was picked as well and has a single match, but the run ends at the doubtful song before
    // reaching it.
    EXPECT_TRUE(rb.tag.isEmpty());
}

TEST_F(TagList, ASongNotInRekordboxEndsTheRunAfterTheSentOnes) {
    rb.songs = {K_SUN, K_MOON};
    pick({K_SUN, K_RAIN, K_MOON});
    ASSERT_TRUE(run());
    // Moonwalk is in the library but was picked after the missing song, so it is not sent.
    EXPECT_EQ(rb.tag, QStringList{QStringLiteral("Sunrise")});
    EXPECT_EQ(rig.messages.value(0),
              QStringLiteral("שיר אחד נשלח ל-Tag List 'omer-rain' לא נמצא ברשימה שפתוחה עכשיו ב-Rekordbox. Rekordbox "
                             "מוסיף ל-Tag List רק שירים שכבר אצלו — טען אותו פעם אחת לדק (") +
                  kit::ltr(QStringLiteral("Shift+←/→")) + QStringLiteral(") ונסה שוב."));
    // Three queries for the missing song (title and artist, title, file name), then the box is emptied.
    QStringList pastes;
    for (const QString &e : rig.desk.log())
        if (e.startsWith(QStringLiteral("paste ")))
            pastes.append(e.mid(6));
    // Sunrise needs one query, as the first already leaves a single row. No paste for Moonwalk
    // shows that the run stopped at Rain.
    EXPECT_EQ(pastes, (QStringList{QStringLiteral("Sunrise Kayo"), QStringLiteral("Rain Omer"), QStringLiteral("Rain"),
                                   QStringLiteral("omer-rain")}));
    EXPECT_TRUE(rb.query.isEmpty());
}

TEST_F(TagList, AsksForTheKeyOnceBeforeTypingAnything) {
    rig.settings.set(QStringLiteral("rb_tag_ready"), false);
    rb.songs = {K_SUN, K_MOON};
    pick({K_SUN});
    rig.loader->load(ui::PREP);
    EXPECT_TRUE(parts(*rig.popup).tag_row->isVisibleTo(rig.popup.get()));
    EXPECT_TRUE(parts(*rig.popup).tag_yes->isVisibleTo(rig.popup.get()));
    EXPECT_TRUE(parts(*rig.popup).tag_text->text().contains(QStringLiteral("Alt+L")));
    // Rekordbox's menus to the key, one after another, read in the order they are taken.
    const QStringList misread = test::loose_latin_in(parts(*rig.popup).tag_row);
    EXPECT_TRUE(misread.isEmpty()) << misread.join(u'\n').toStdString();
    // Until the DJ answers, nothing may reach the desktop, neither a key nor a paste.
    EXPECT_TRUE(rig.desk.log().isEmpty());
    EXPECT_FALSE(rig.loader->busy);

    rig.loader->answer_tag(true); // the DJ confirms: the request runs at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.loader->busy && !rig.messages.isEmpty(); }, 5000));
    EXPECT_EQ(rb.tag, QStringList{QStringLiteral("Sunrise")});
    // The answer is stored, so later loads go straight to the script.
    EXPECT_TRUE(rig.settings.get(QStringLiteral("rb_tag_ready")).to_bool());
}

TEST_F(TagList, AHiddenTimeColumnExplainsAndSendsNothing) {
    rb.songs = {K_SUN};
    rb.no_time = true;
    pick({K_SUN});
    rig.loader->load(ui::PREP);
    EXPECT_TRUE(parts(*rig.popup).tag_row->isVisibleTo(rig.popup.get()));
    // With the time column hidden there is nothing to confirm, so the row offers just a button to
    // close it.
    EXPECT_FALSE(parts(*rig.popup).tag_yes->isVisibleTo(rig.popup.get()));
    EXPECT_EQ(parts(*rig.popup).tag_no->text(), QStringLiteral("הבנתי"));
    // Read right after load() returns, without waiting: the request was refused before a script
    // began.
    EXPECT_FALSE(rig.loader->busy);
    EXPECT_TRUE(keys().isEmpty());
}

TEST_F(TagList, ALoaderClosedMidRunStopsItsScriptAndLeavesNothingRunning) {
    rb.songs = {K_SUN, K_MOON, K_RAIN};
    pick({K_SUN, K_MOON, K_RAIN});
    rig.loader->rb_wait_scale = 1.0; // the real pauses: the run takes seconds
    // Noted before the load, since the script moves the pointer and has to put it back even when
    // cut short.
    const QPoint before = rig.desk.pointer().toPoint();
    rig.loader->load(ui::PREP);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keys().isEmpty(); }, 5000)) << "the script is under way";
    QElapsedTimer t;
    t.start();
    // Destroying the loader blocks until its script has ended, so the log read next is final.
    rig.loader.reset();
    // That it stopped at its next pause rather than ran to the end shows in what reached the tag
    // list below; time catches only a hang, as the machine may be busy with other work.
    EXPECT_LT(t.elapsed(), 30000) << "the loader's end waited for its script for good";
    const QStringList at_end = rig.desk.log();
    ASSERT_FALSE(at_end.isEmpty());
    EXPECT_EQ(at_end.last(), QStringLiteral("move %1 %2").arg(before.x()).arg(before.y())) << "the pointer went back";
    // Runs the event loop for a while, so that anything still queued would show up in the log.
    QTest::qWait(600);
    EXPECT_EQ(rig.desk.log(), at_end) << "nothing reached the desktop after the loader went away";
    EXPECT_TRUE(rig.messages.isEmpty());
    EXPECT_TRUE(rb.tag.isEmpty());
}

TEST(TagListQueries, TitleAndArtistThenTitleThenFileName) {
    library::Track t(QStringLiteral("/m/Artist - Song.mp3"));
    // The spaces around the title are trimmed, or they would end up inside the query.
    t.title = QStringLiteral("  Song ");
    t.artist = QStringLiteral("Artist");
    EXPECT_EQ(loader::DeckLoader::_rb_queries(t),
              (QStringList{QStringLiteral("Song Artist"), QStringLiteral("Song"), QStringLiteral("Artist - Song")}));
    // Without an artist the first query is the title alone, and the file name equals it too; the
    // three collapse into one, so the same search is not typed again.
    library::Track bare(QStringLiteral("/m/Song.mp3"));
    bare.title = QStringLiteral("Song");
    EXPECT_EQ(loader::DeckLoader::_rb_queries(bare), QStringList{QStringLiteral("Song")});
    // An artist alone is not searched for, as it could match many songs; the file name is what
    // remains.
    library::Track untitled(QStringLiteral("/m/track01.wav"));
    untitled.artist = QStringLiteral("Someone");
    EXPECT_EQ(loader::DeckLoader::_rb_queries(untitled), QStringList{QStringLiteral("track01")});
}

} // namespace
