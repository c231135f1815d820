// The search window's playlist side driven offscreen over the fixed library and a fixed Telegram
// list: entering and leaving a source, playlist answers and late ones, the shopping list built
// from a playlist (have / can download / lacks), Enter and Esc, the bulk download with a fake
// Telegram source, the song menu, Delete to the Trash through the platform layer, and pictures
// of the playlist view and the shopping list.
#include "kit/address.h"
#include "kit/bidi.h"
#include "kit/rtlmenu.h"
#include "platform/qtfiles.h"
#include "platform/sysutil.h"
#include "results_rig.h"
#include "shots.h"
#include "shown_texts.h"
#include "test_env.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
using namespace velmora::uitest;
using online::playlists::Playlist;

namespace {

// A playlist source with canned playlists and songs; requests run on the frame's workers and
// answer through its signals as the real sources do.
class FakeSource final : public online::playlists::PlaylistSource {
public:
    FakeSource(const QString &key, bool ready = true) : PlaylistSource(nullptr), m_key(key), m_ready(ready) {}
    ~FakeSource() override { shut_down(); }
    QString key() const override { return m_key; }
    QString icon() const override { return SRC_ICON.value(m_key); }
    QString label() const override { return SRC_LABEL.value(m_key); }
    bool configured() const override { return m_ready; }

    QList<Playlist> lists;
    QMap<QString, online::playlists::Songs> songs;
    std::atomic<int> searches{0};

protected:
    online::playlists::Playlists search_playlists(const QString &, int) override {
        ++searches;
        return lists;
    }
    online::playlists::Songs tracks(const QString &pid, int cap) override { return songs.value(pid).mid(0, cap); }
    Playlist playlist_info(const QString &pid) override {
        return make_playlist(pid, QStringLiteral("From a link"), {}, 0);
    }

private:
    QString m_key;
    bool m_ready;
};

Playlist record(const QString &src, const QString &id, const QString &name, std::optional<qint64> fans = {}) {
    Playlist p;
    p.src = src;
    p.id = id;
    p.name = name;
    p.owner = QStringLiteral("DJ Owner");
    p.followers = fans;
    return p;
}

TrackPtr telegram_post(const QString &artist, const QString &title, qint64 msg, qint64 mb) {
    auto t = std::make_shared<library::Track>(artist + QStringLiteral(" - ") + title + QStringLiteral(".mp3"));
    t->artist = artist;
    t->title = title;
    t->source = library::Source::Telegram;
    t->tg_chat = 7;
    t->tg_msg = msg;
    t->size = mb * 1048576;
    t->finalize();
    return t;
}

// The platform's files role with the real freedesktop Trash (in the test's private home); a
// path can be refused or named as held by a program.
class TrashLayer : public platform::Layer {
public:
    struct Files : platform::QtClipboardFiles {
        QSet<QString> refuse;
        QMap<QString, QStringList> holders;
        QStringList revealed;
        bool trash(const QString &path) override { return !refuse.contains(path) && QtClipboardFiles::trash(path); }
        QStringList locked_by(const QString &path) override { return holders.value(path); }
        bool answers = true; // a file manager offers to show files
        bool reveal(const QString &path) override {
            revealed << path;
            return answers;
        }
    } files;
    platform::ClipboardFiles *clipboard_files() override { return &files; }
};

QString trash_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
}

// Runs when the next modal box or menu is up: picks the button or entry with this text.
void answer_box(const QString &button, QString *text = nullptr) {
    QTimer::singleShot(0, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "a question was expected";
        if (text)
            *text = box->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button)
                b->click();
    });
}

// Opens the song menu over a row and picks the entry whose text starts with `pick` (empty:
// closes it); the entries' texts are written to `entries`.
void menu_pick(SearchPopup &w, int row, const QString &pick, QStringList *entries) {
    QTimer::singleShot(0, [&w, pick, entries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(w.dialog_open()) << "the window must not hide itself while the menu is up";
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator()) {
                *entries << QStringLiteral("--");
                continue;
            }
            *entries << a->text();
            if (!pick.isEmpty() && a->text().startsWith(pick))
                chosen = a;
        }
        if (!chosen) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const ResultsList *table = parts(w).table;
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    emit const_cast<ResultsList *>(table)->customContextMenuRequested(cell.center());
}

class Lists : public ::testing::Test {
protected:
    void SetUp() override {
        songs = rig.songs(fixed_songs());
        tg.list->push_back(telegram_post("Pe'er Tasi", "Derech Hashalom", 101, 300));
        tg.list->push_back(telegram_post("Shlomo Artzi", "Yareach", 102, 400));
        tg.list->push_back(telegram_post("Hanan Ben Ari", "Tutim", 103, 324));
        SearchPopup &w = rig.win(&tg);
        w.set_sources({{"youtube", &youtube}, {"deezer", &deezer}, {"spotify", &spotify}});
        for (online::playlists::PlaylistSource *s : w.sources()) {
            QObject::connect(s, &online::playlists::PlaylistSource::playlistsDone, &w.playlists(),
                             &PlaylistSide::on_sp_playlists);
            QObject::connect(s, &online::playlists::PlaylistSource::tracksDone, &w.playlists(),
                             &PlaylistSide::on_sp_tracks);
        }
        deezer.lists = {record("deezer", "1", "טכנו בתל אביב", 10), record("deezer", "2", "Party Mix", 900)};
        // The playlist: own songs (one twice), a title-only match, Telegram posts, missing songs.
        deezer.songs["2"] = {
            {"Omer Adam", "Tel Aviv"},
            {"Noa Kirel", "Unicorn"},
            {"Omer Adam", "Tel Aviv"},
            {"Somebody Else", "Levels"},
            {"Pe'er Tasi", "Derech Hashalom"},
            {"Shlomo Artzi", "Yareach"},
            {"Hanan Ben Ari", "Tutim (Radio Edit)"},
            {"First & Second", "Song (Radio Edit)"},
            {"Nobody Known", "Ghost Track"},
            {"Nobody Known", "Ghost Track"},
        };
        for (int i = 0; i < 20; ++i)
            deezer.songs["2"] << online::playlists::Song{QStringLiteral("Filler %1").arg(i + 20),
                                                         QStringLiteral("Track %1").arg(i + 20)};
        w.show();
    }

    SearchPopup &w() { return rig.win(); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(parts(w()).edit, key, mods);
    }
    QString status() { return parts(w()).status->text(); }
    bool wait_rows(int n) {
        return QTest::qWaitFor([&] { return int(w().results().size()) == n; }, 10000);
    }
    // Opens the Deezer view, searches "techno" and opens "Party Mix" as a shopping list.
    void open_shopping_list() {
        parts(w()).src_btns["deezer"]->click();
        QTest::keyClicks(parts(w()).edit, "techno");
        press(Qt::Key_Return);
        ASSERT_TRUE(wait_rows(2));
        ASSERT_EQ(w().results()[0]->title, "Party Mix") << "most followers first";
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w().playlists().state().is_shopping_list(); }, 10000));
    }

    test::TempHome home; // the tag cache and the Trash of these tests, gone with each
    ResultsRig rig;
    std::vector<TrackPtr> songs;
    StubTelegram tg;
    FakeSource youtube{"youtube", false};
    FakeSource deezer{"deezer"};
    FakeSource spotify{"spotify", false};
};

} // namespace

TEST_F(Lists, EnteringAndLeavingASource) {
    QSignalSpy setup(&w(), &SearchPopup::sourceSetupRequested);
    rig.type("Tel Aviv");
    parts(w()).src_btns["deezer"]->click();
    EXPECT_TRUE(parts(w()).edit->text().isEmpty());
    EXPECT_TRUE(w().results().isEmpty());
    EXPECT_EQ(parts(w()).edit->placeholderText(),
              "\u200Fסגנון (אפרו האוס, \u2066techno\u2069, מזרחית…) או קישור לפלייליסט — ואז \u2066Enter\u2069");
    EXPECT_EQ(
        status(),
        "🟣 כתוב סגנון ולחץ Enter — פלייליסטים מ-Deezer, הכי נעקבים למעלה");
    EXPECT_TRUE(parts(w()).src_btns["deezer"]->isChecked());
    EXPECT_EQ(deezer.searches.load(), 0) << "no request before Enter";

    // A source that is not connected: only the shell is asked to connect it.
    parts(w()).src_btns["youtube"]->click();
    ASSERT_EQ(setup.size(), 1);
    EXPECT_EQ(setup[0][0].toString(), "youtube");
    EXPECT_FALSE(parts(w()).src_btns["youtube"]->isChecked());
    EXPECT_TRUE(parts(w()).src_btns["deezer"]->isChecked());

    // The active source's button again leaves the side with the search from before.
    parts(w()).src_btns["deezer"]->click();
    EXPECT_FALSE(w().playlists().state().is_open());
    EXPECT_EQ(parts(w()).edit->text(), "Tel Aviv");
    EXPECT_TRUE(w().results().contains(songs[0]));
    EXPECT_FALSE(parts(w()).src_btns["deezer"]->isChecked());

    // A pasted Spotify link while Spotify is not connected stays in the box.
    parts(w()).edit->setText("https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M");
    EXPECT_EQ(setup.last()[0].toString(), "spotify");
    EXPECT_EQ(parts(w()).edit->text(), "https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M");
    EXPECT_FALSE(w().playlists().state().is_open());
}

// Every text the box shows while the playlist side is open reads right to left, also those that
// begin with a key name ("Esc חזרה" would else be a left-to-right line, its Hebrew out of order).
TEST_F(Lists, PlaceholdersReadRightToLeft) {
    QStringList shown;
    const auto note = [&] { shown << parts(w()).edit->placeholderText(); };
    note();
    parts(w()).src_btns["deezer"]->click();
    note();
    w().playlists().exit();
    w().playlists().open_link("deezer", "2");
    note();
    w().playlists().exit();
    rig.type("Omer Adam");
    QStringList entries;
    menu_pick(w(), 0, "🟣", &entries);
    ASSERT_TRUE(w().playlists().state().is_open());
    note();
    ASSERT_EQ(shown.size(), 4);
    for (const QString &text : shown)
        EXPECT_TRUE(text.isRightToLeft()) << text.toStdString();
}

TEST_F(Lists, StyleSearchAnswersAndLateAnswers) {
    parts(w()).src_btns["deezer"]->click();
    QTest::keyClicks(parts(w()).edit, "techno");
    press(Qt::Key_Return);
    EXPECT_EQ(status(), "🟣 מחפש פלייליסטים של 'techno' ב-Deezer…");
    ASSERT_TRUE(wait_rows(2));
    EXPECT_EQ(
        status(),
        "🟣 2 פלייליסטים ל-'techno', הכי נעקבים למעלה  ·  Enter פותח · Esc חזרה");
    EXPECT_EQ(w().results()[1]->artist, "DJ Owner");

    // An answer nobody waits for changes nothing.
    w().playlists().on_sp_playlists(999999, {record("deezer", "9", "Late")}, {}, {});
    EXPECT_EQ(w().results().size(), 2);
    w().playlists().on_sp_tracks(999999, record("deezer", "9", "Late"), {{"A", "B"}}, {});
    EXPECT_FALSE(w().playlists().state().is_shopping_list());
}

TEST_F(Lists, ShoppingListFromAPlaylist) {
    open_shopping_list();
    const TrackList &rows = w().results();
    ASSERT_EQ(rows.size(), 29) << "the own song matched twice gives one row; two missing songs give two";
    EXPECT_EQ(rows[0]->source, library::Source::Local) << "Omer Adam - Tel Aviv is the DJ's own";
    EXPECT_EQ(rows[0]->artist, "Omer Adam");
    EXPECT_EQ(w().reasons().at(rows[0]), "✅");
    EXPECT_EQ(rows[2]->title, "Levels");
    EXPECT_EQ(w().reasons().at(rows[2]), "✅≈ באותו שם · ברשימה: Somebody Else") << "found by the title alone";
    EXPECT_EQ(rows[3], tg.list->at(0));
    EXPECT_FALSE(w().reasons().count(rows[3]));
    EXPECT_EQ(rows[5], tg.list->at(2)) << "the core title finds the post";
    EXPECT_EQ(rows[6]->source, library::Source::World);
    EXPECT_EQ(rows[7]->source, library::Source::World);
    EXPECT_NE(rows[7], rows[8]);
    EXPECT_EQ(rows[8]->source, library::Source::World);
    const QStringList shown = column0(w());
    EXPECT_TRUE(shown[7].startsWith("❌  ")) << shown[7].toStdString();
    EXPECT_EQ(status(),
              "🟣 Party Mix  ·  ✅ יש לך 23  ·  📥 בטלגרם 3  ·  ❌ חסרים 3  ·  Esc חזרה");
    EXPECT_TRUE(parts(w()).bulk_btn->isVisible());
    EXPECT_EQ(parts(w()).bulk_btn->text(), "📥 הורד את כל 3 מטלגרם");

    // An arrived download turns its row into the DJ's new file.
    const std::vector<TrackPtr> more = rig.songs([&] {
        std::vector<uitest::Song> all(fixed_songs());
        all.push_back({"Pe'er Tasi", "Derech Hashalom"});
        return all;
    }());
    w().select_row(1);
    w().on_downloaded(more.back()->path);
    EXPECT_EQ(w().results()[3], more.back());
    EXPECT_EQ(w().reasons().at(more.back()), "✅ ירד עכשיו");
    EXPECT_EQ(parts(w()).bulk_btn->text(), "📥 הורד את כל 2 מטלגרם");
    EXPECT_EQ(parts(w()).table->currentRow(), 1) << "the current row stays";
    EXPECT_EQ(status(),
              "🟣 Party Mix  ·  ✅ יש לך 24  ·  📥 בטלגרם 2  ·  ❌ חסרים 3  ·  Esc חזרה");
}

TEST_F(Lists, EnterAndEscStepBackThroughTheView) {
    rig.type("Savta");
    open_shopping_list();
    const TrackList list = w().results();
    w().select_row(6);
    ASSERT_EQ(w().selected_track()->source, library::Source::World);
    press(Qt::Key_Return);
    EXPECT_FALSE(w().playlists().state().is_open());
    EXPECT_EQ(parts(w()).edit->text(), "First Song");
    EXPECT_EQ(status(), "מחפש את השיר החסר · Esc חוזר לרשימת הקניות");

    press(Qt::Key_Escape);
    EXPECT_TRUE(w().playlists().state().is_shopping_list());
    EXPECT_EQ(w().results(), list) << "the same rows come back";
    EXPECT_EQ(parts(w()).table->currentRow(), 6);
    EXPECT_TRUE(parts(w()).edit->text().isEmpty());
    EXPECT_TRUE(parts(w()).src_btns["deezer"]->isChecked());
    EXPECT_TRUE(status().startsWith("🟣 Party Mix  ·  ✅ יש לך 23"));

    // Cmd+D puts the question; the first Esc drops only the question.
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(status(), "📥 להוריד 3 שירים מטלגרם (1.0GB)?   Enter לאישור  ·  Esc לביטול");
    press(Qt::Key_Escape);
    EXPECT_TRUE(w().playlists().state().is_shopping_list());
    EXPECT_TRUE(status().startsWith("🟣 Party Mix"));

    press(Qt::Key_Escape);
    EXPECT_EQ(w().playlists().state().kind, PlaylistState::Kind::Playlists);
    EXPECT_EQ(w().results().size(), 2);
    EXPECT_FALSE(parts(w()).bulk_btn->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(w().playlists().state().is_open());
    EXPECT_EQ(parts(w()).edit->text(), "Savta");
    press(Qt::Key_Escape);
    EXPECT_FALSE(w().isVisible());
}

TEST_F(Lists, BulkDownloadCountsOnlyItsOwnSongs) {
    open_shopping_list();
    w().playlists().set_bulk_timeout(300);
    rig.settings.set("heb_invert", "never");
    parts(w()).bulk_btn->click();
    press(Qt::Key_Return);
    ASSERT_EQ(tg.asked.size(), 1) << "one song at a time";
    EXPECT_EQ(status(), "📥 מוריד 1 מתוך 3: " + tg.list->at(0)->display);
    EXPECT_EQ(parts(w()).bulk_btn->text(), "⏹ עצור את ההורדה מטלגרם");

    // A hand download's failure, and a failure naming no post, leave the batch alone.
    w().on_download_failed("נכשל", 7, 555);
    w().on_download_failed("sync failed");
    EXPECT_EQ(w().playlists().bulk().failed(), 0);
    EXPECT_EQ(tg.asked.size(), 1);

    w().on_download_failed("נכשל", 7, 101);
    ASSERT_EQ(tg.asked.size(), 2);
    EXPECT_EQ(status(), "📥 מוריד 2 מתוך 3: " + tg.list->at(1)->display);
    w().on_downloaded("/dl/Shlomo Artzi - Yareach.mp3", 7, 999); // another post of the same name
    EXPECT_EQ(w().playlists().bulk().done(), 0);
    EXPECT_EQ(tg.asked.size(), 2);
    w().on_downloaded("/dl/Shlomo Artzi - Yareach (1).mp3", 7, 102);
    ASSERT_EQ(tg.asked.size(), 3);
    // The third never arrives: its time runs out and it counts as failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w().playlists().bulk().running(); }, 3000));
    EXPECT_EQ(status(), "📥 הורדו 1 מתוך 3 שירים מטלגרם ✔  ·  2 נכשלו");
    EXPECT_EQ(parts(w()).bulk_btn->text(), "📥 הורד את כל 3 מטלגרם");
    // A late arrival of the timed-out song is no longer the batch's.
    w().on_downloaded("/dl/Hanan Ben Ari - Tutim.mp3");
    EXPECT_EQ(w().playlists().bulk().done(), 1);
}

TEST_F(Lists, BulkDownloadStopsAndSkipsSongsAlreadyDownloading) {
    open_shopping_list();
    tg.running.insert({7, 102}); // started by hand
    press(Qt::Key_D, Qt::ControlModifier);
    press(Qt::Key_Return);
    ASSERT_EQ(tg.asked.size(), 1);
    w().on_downloaded("/dl/Pe'er Tasi - Derech Hashalom.mp3");
    ASSERT_EQ(tg.asked.size(), 2) << "the song downloading already is skipped";
    EXPECT_EQ(status(), "📥 מוריד 2 מתוך 2: " + tg.list->at(2)->display);
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(status(), "כבר מוריד — רגע עד שזה יסתיים");
    parts(w()).bulk_btn->click();
    EXPECT_FALSE(w().playlists().bulk().running());
    EXPECT_EQ(status(), "📥 ההורדה נעצרה · הורדו 1 מתוך 2");
    w().on_downloaded("/dl/Hanan Ben Ari - Tutim.mp3");
    EXPECT_EQ(tg.asked.size(), 2);
}

TEST_F(Lists, SongMenuOffersAndActs) {
    TrashLayer layer;
    platform::ScopedLayer scoped(layer);
    rig.type("Omer Adam");
    ASSERT_GE(w().results().size(), 2);
    w().select_row(0);
    QStringList entries;
    menu_pick(w(), 0, "📂", &entries);
    EXPECT_EQ(entries, (QStringList{"📂 פתח בתיקייה", "🗑 מחק מהמחשב   (Delete)", "--",
                                    "🔴 פלייליסטים ביוטיוב עם השיר הזה",
                                    "🟣 פלייליסטים ב-Deezer עם השיר הזה",
                                    "🔴🟣 פלייליסטים בשניהם יחד"}));
    EXPECT_EQ(layer.files.revealed, QStringList{w().results()[0]->path});
    EXPECT_FALSE(w().dialog_open());
    // Where no file manager selects it, the folder is opened as an address, and shown to copy
    // when nothing opens it either.
    layer.files.answers = false;
    QList<QUrl> asked;
    kit::set_url_opener([&](const QUrl &url) {
        asked << url;
        return false;
    });
    QStringList again;
    menu_pick(w(), 0, "📂", &again);
    kit::set_url_opener({});
    EXPECT_EQ(asked, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(w().results()[0]->path).absolutePath())});
    kit::AddressBox *box = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<kit::AddressBox *>(top); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(kit::unmarked(box->address->text()), asked.value(0).toLocalFile());
    box->close();

    // A song with normal Hebrew offers both Hebrew entries; reversing writes it.
    QStringList hebrew_writes;
    services().hebrew_state = [&](const QString &path) {
        return path == songs[2]->path ? QStringLiteral("normal") : QString();
    };
    services().hebrew_write = [&](const QStringList &paths, bool reverse,
                                  std::function<void(const HebrewChange &)> done) {
        for (const QString &path : paths)
            hebrew_writes << path + (reverse ? " >" : " <");
        done({paths, false, 0});
    };
    rig.type("שני משוגעים");
    entries.clear();
    menu_pick(w(), 0, "🔄", &entries);
    EXPECT_TRUE(entries.contains("🔄 הפוך עברית בשביל Traktor"));
    EXPECT_TRUE(entries.contains("↩ החזר עברית רגילה"));
    EXPECT_EQ(hebrew_writes, QStringList{songs[2]->path + " >"});
    EXPECT_EQ(status(), "הפכתי את השיר ✔  ·  עודכן גם ב-Traktor (0)");

    // Both services asked while YouTube is not connected: only Deezer searches.
    deezer.lists = {record("deezer", "5", "Omer hits")};
    deezer.songs["5"] = {{"Omer Adam", "Tel Aviv"}};
    rig.type("Tel Aviv");
    const TrackPtr from = w().results()[0];
    entries.clear();
    menu_pick(w(), 0, "🔴🟣", &entries);
    EXPECT_EQ(w().playlists().state().kind, PlaylistState::Kind::Playlists);
    EXPECT_TRUE(parts(w()).src_btns["deezer"]->isChecked());
    EXPECT_FALSE(parts(w()).src_btns["youtube"]->isChecked());
    ASSERT_TRUE(wait_rows(1));
    EXPECT_EQ(status(), "פלייליסטים עם " + from->display + ":  🟣 1 עם השיר  ·  Enter פותח");
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            opened = true;
            menu->close();
        }
    });
    const QRect cell = parts(w()).table->visualRect(parts(w()).table->model()->index(0, 0));
    emit parts(w()).table->customContextMenuRequested(cell.center());
    QTest::qWait(20);
    EXPECT_FALSE(opened) << "a playlist row has no menu";

    // Opening it from the song marks where the DJ came from.
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w().playlists().state().is_shopping_list(); }, 10000));
    ASSERT_EQ(w().results().size(), 1);
    EXPECT_EQ(w().reasons().at(w().results()[0]), "✅   ⬅ מכאן הגעת");

    services().hebrew_state = nullptr;
    services().hebrew_write = nullptr;
}

// The menu reads right to left as the program's other menus do: each entry paints as the same
// entry of a right-to-left menu of the house ("פלייליסטים ב-Deezer עם השיר הזה" keeps "Deezer" in
// its place instead of the label's end coming first).
TEST_F(Lists, SongMenuReadsRightToLeft) {
    rig.type("Omer Adam");
    ASSERT_FALSE(w().results().isEmpty());
    bool looked = false;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        const auto close = qScopeGuard([menu] { menu->close(); });
        QMenu house(&w());
        for (QAction *a : menu->actions())
            a->isSeparator() ? (void)house.addSeparator() : (void)house.addAction(a->text());
        kit::make_rtl(&house);
        house.ensurePolished();
        house.resize(menu->size());
        const QImage want = house.grab().toImage(), got = menu->grab().toImage();
        ASSERT_EQ(got.size(), want.size());
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const QRect row = menu->actionGeometry(a);
            EXPECT_EQ(got.copy(row), want.copy(row)) << a->text().toStdString();
        }
        looked = true;
    });
    const ResultsList *table = parts(w()).table;
    const QRect cell = table->visualRect(table->model()->index(0, 0));
    emit const_cast<ResultsList *>(table)->customContextMenuRequested(cell.center());
    EXPECT_TRUE(looked);
}

TEST_F(Lists, DeleteMovesOwnSongsToTheTrashAfterTheQuestion) {
    TrashLayer layer;
    platform::ScopedLayer scoped(layer);
    rig.type("Omer Adam");
    const TrackPtr gone = w().results()[0];
    const qsizetype before = rig.library.snapshot()->tracks.size();
    w().select_row(0);

    // Cancel changes nothing.
    QString question;
    answer_box("ביטול", &question);
    press(Qt::Key_Delete);
    EXPECT_EQ(question, "בטוח שאתה רוצה למחוק מהמחשב?\n\n" + gone->display);
    EXPECT_TRUE(QFileInfo::exists(gone->path));

    answer_box("כן לכל הסשן");
    press(Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(gone->path));
    EXPECT_TRUE(QFileInfo::exists(trash_folder() + "/" + QFileInfo(gone->path).fileName()))
        << "in the Trash, not deleted";
    EXPECT_FALSE(rig.library.by_path(gone->path)) << "forgotten at once";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rig.library.snapshot()->tracks.size() == std::size_t(before - 1); }, 20000));
    EXPECT_FALSE(w().results().contains(gone));
    EXPECT_EQ(status(), "🗑 " + gone->display + " — נמחק (בסל המחזור)");
    EXPECT_EQ(parts(w()).table->currentRow(), 0);

    // No question for the rest of the run; a refusal names the system's Trash, a holder by name.
    const TrackPtr a = w().results()[0];
    layer.files.refuse.insert(a->path);
    w().song_menu().delete_tracks({a});
    EXPECT_EQ(status(), "⚠ לא נמחק: " + a->display + " — המערכת לא איפשרה להעביר לאשפה");
    // Programs that hold the file are named each in its own place, the first read first.
    layer.files.holders[a->path] = {"vlc", "Audacious"};
    w().song_menu().delete_tracks({a});
    EXPECT_EQ(status(), "⚠ לא נמחק: " + a->display + " — הקובץ פתוח ב-" + kit::own_direction("Audacious") + ", " +
                            kit::own_direction("vlc") + ". סגור אותו ונסה שוב");
    EXPECT_TRUE(test::misread(status(), true).isEmpty()) << test::misread(status(), true).join('\n').toStdString();
    layer.files.holders[a->path] = {"vlc", "Traktor Pro 3"};
    w().song_menu().delete_tracks({a, tg.list->at(0)});
    EXPECT_EQ(status(), "⚠ לא נמחק: " + a->display + " — Traktor מחזיק אותו (טעון בדק). טען שיר אחר לדק ונסה שוב");
    w().song_menu().delete_tracks({tg.list->at(0)});
    EXPECT_EQ(status(), "אפשר למחוק רק שירים שנמצאים במחשב");
}

TEST_F(Lists, PicturesOfThePlaylistViewAndTheShoppingList) {
    w().resize(900, 560);
    parts(w()).src_btns["deezer"]->click();
    parts(w()).edit->setText("טכנו");
    press(Qt::Key_Return);
    ASSERT_TRUE(wait_rows(2));
    const QString dir = shots_dir(QStringLiteral("offscreen"));
    ASSERT_TRUE(on_desk(w()).save(dir + "/playlist_view.png"));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w().playlists().state().is_shopping_list(); }, 10000));
    ASSERT_TRUE(on_desk(w()).save(dir + "/shopping_list.png"));
}
