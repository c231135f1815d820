// The search window's construction and its three lines, over a real library and receiver.
#include "window_rig.h"

#include "core/djsoft.h"
#include "core/osflags.h"
#include "kit/editionflags.h"
#include "ui/placement.h"
#include "ui/style.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
using velmora::uitest::Song;
using velmora::uitest::WindowRig;

namespace {

// Invisible Unicode direction marks: a right-to-left mark, then the opening and closing of a
// left-to-right isolate. The label comparisons are exact, so expected strings have to carry them
// in the same places as the window's text, each LRI closed by its PDI.
const QString RLM = QStringLiteral("\u200F");
const QString LRI = QStringLiteral("\u2066");
const QString PDI = QStringLiteral("\u2069");

// Its overrides answer from public fields, so a test changes the link's state by plain assignment
// and the window sees it at its next question. The count is independent of tracks(), which is
// null: a test can claim 1,234,567 songs without making one.
class FakeTelegram : public TelegramLink {
public:
    bool is_configured = true, is_loading = false, is_syncing = false;
    qsizetype count = 0;
    int loads = 0;
    bool configured() const override { return is_configured; }
    qsizetype track_count() const override { return count; }
    bool loading() const override { return is_loading; }
    bool syncing() const override { return is_syncing; }
    void load() override { ++loads; }
    int chat_count() const override { return 0; }
    std::shared_ptr<const std::vector<library::TrackPtr>> tracks() const override { return nullptr; }
    bool downloading(qint64, qint64) const override { return false; }
    void download(const library::TrackPtr &, std::optional<bool>) override {}
};

// The rich text of a label as the DJ reads it.
QString shown(const QLabel *l) {
    QTextDocument doc;
    doc.setHtml(l->text());
    return doc.toRawText();
}

// Makes one DJ program current for a scope. The destructor puts the former one back even when an
// ASSERT leaves the test early, so later tests don't inherit the change.
struct ScopedDj {
    explicit ScopedDj(const core::djsoft::DJApp &app) : old(core::djsoft::current()) { core::djsoft::set_current(app); }
    ~ScopedDj() { core::djsoft::set_current(old); }
    // A reference, not a copy: the program that was current at construction has to outlive this
    // guard.
    const core::djsoft::DJApp &old;
};

} // namespace

TEST(Construction, EditionDecidesSourceButtonsAndBugButton) {
    QMap<bool, int> smallest; // tester edition -> smallest width
    for (const bool tester : {false, true}) {
        kit::ScopedEdition edition(tester);
        WindowRig rig;
        SearchPopup &w = rig.window();
        // The two editions are mirror images: the full one has source buttons and no bug button,
        // the tester one the reverse. isVisibleTo() works here although the window is not shown
        // yet; it tells whether the button would appear along with the window.
        EXPECT_EQ(parts(w).src_btns.isEmpty(), tester);
        EXPECT_EQ(parts(w).bug_btn->isVisibleTo(&w), tester);
        // At its smallest the window still holds the whole top row with room in the search box.
        w.show();
        w.resize(w.minimumSize());
        // The new size reaches the children through the layout, so pending events run before the
        // search box's width is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(w.minimumHeight(), 300);
        EXPECT_GE(w.minimumWidth(), 620);
        EXPECT_GE(parts(w).edit->width(), 144) << (tester ? "tester" : "full");
        smallest[tester] = w.minimumWidth();
        if (!tester) {
            // Collected in the order of SRC_KEYS, so the comparison checks which symbol belongs to
            // which key and not just that the three exist.
            QStringList symbols;
            for (const QString &k : SRC_KEYS)
                symbols << parts(w).src_btns.value(k)->text();
            EXPECT_EQ(symbols, (QStringList{"▶", "♪", "♫"}));
        }
    }
    // Compared across the two rounds of the loop: the full edition has more buttons in its top
    // row, so its minimum width may not be below the tester edition's.
    EXPECT_GE(smallest[false], smallest[true]) << "the source buttons never squeeze the search box";
}

TEST(Construction, StartsHiddenWithItsStartingState) {
    WindowRig rig;
    FakeTelegram tg;
    SearchPopup &w = rig.window(&tg);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.mode(), Mode::Search);
    EXPECT_EQ(w.size(), QSize(960, 470));
    EXPECT_EQ(w.minimumSize().height(), 300);
    EXPECT_GE(w.minimumSize().width(), 620);
    EXPECT_EQ(parts(w).table->columnCount(), 6);
    EXPECT_EQ(parts(w).table->rowCount(), 0);
    // The window is still hidden, so isVisible() would be false for every child and prove nothing.
    // isVisibleTo() shows that these parts are hidden in their own right.
    EXPECT_FALSE(parts(w).offer_row->isVisibleTo(&w) || parts(w).tag_row->isVisibleTo(&w) ||
                 parts(w).bulk_btn->isVisibleTo(&w));
    EXPECT_FALSE(parts(w).star->property("active").toBool());
    // This window has a configured Telegram link, and the tip names Telegram. The tool tip test
    // below builds its window without a link and expects the text without that word.
    EXPECT_EQ(parts(w).settings_btn->toolTip(), QStringLiteral("הגדרות — טלגרם, דקים, עברית, ספרייה ועוד"));
    EXPECT_FALSE(parts(w).hint->text().isEmpty());
    // Typed keys always reach the search box: nothing else takes the focus.
    for (QWidget *child : w.findChildren<QWidget *>()) {
        // Labels and other widgets are passed over; the rule is checked for push buttons at any
        // depth and for the results table. A button that took the focus on a click would swallow
        // the DJ's next keystrokes.
        if (child != parts(w).edit && (qobject_cast<QPushButton *>(child) || child == parts(w).table)) {
            EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << qPrintable(child->objectName());
        }
    }
}

TEST(Construction, OpensAtTheStoredSizeAndLongLinesNeverWidenIt) {
    WindowRig rig;
    // Set before rig.window() is called, because the stored size is wanted from the start, with no
    // resize by the test.
    rig.settings.set("popup_size", core::jsonvalue::Array{760, 360});
    SearchPopup &w = rig.window();
    EXPECT_EQ(w.size(), QSize(760, 360));
    // Taken while the lines are still short. The same hint after the long texts proves that none
    // of the three labels feeds its text width into the window's minimum.
    const int before = w.minimumSizeHint().width();
    const QString long_text = QString(QStringLiteral("שיר ארוך מאוד ")).repeated(80);
    parts(w).status->setText(long_text);
    parts(w).hint->setText(long_text);
    parts(w).now_line->setText(long_text);
    // The minimum width is at least 620, so this request lands on the minimum whatever its exact
    // value is; hence the check against minimumWidth() and not against 620.
    w.resize(620, 300);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.width(), w.minimumWidth());
    EXPECT_GE(parts(w).edit->width(), 144) << "the search box keeps its room at the smallest size";
    EXPECT_EQ(w.minimumSizeHint().width(), before);
}

TEST(Construction, ToolTipsCarryTheNumbersAndCommandKey) {
    // With these flags the tips show ⌘Z and ⌘D. The hint test below uses (false, false) and
    // expects Ctrl+Z for the same pin. The guard comes before the rig so that it covers the
    // window's whole life.
    core::ScopedOs os(true, false);
    WindowRig rig;
    SearchPopup &w = rig.window();
    EXPECT_EQ(parts(w).settings_btn->toolTip(), QStringLiteral("הגדרות — דקים, עברית, ספרייה ועוד"));
    EXPECT_TRUE(parts(w).pin->toolTip().endsWith(QStringLiteral("(⌘Z)")));
    EXPECT_TRUE(parts(w).match_btn->toolTip().contains(QStringLiteral("BPM ±5 ")));
    EXPECT_TRUE(parts(w).new_btn->toolTip().contains(QStringLiteral("ב-30 הימים")));
    EXPECT_TRUE(parts(w).bulk_btn->toolTip().endsWith(QStringLiteral("(⌘D)")));
}

TEST(Construction, RestoresThePinSilently) {
    WindowRig rig;
    rig.settings.set("pinned", true);
    SearchPopup &w = rig.window();
    EXPECT_TRUE(w.pinned());
    // Restoring the pin sets the state without a message; only the clicks that follow write to the
    // status line, and each also stores the new value in the settings.
    EXPECT_TRUE(parts(w).status->text().isEmpty()) << "no pin message while building";
    parts(w).pin->click();
    EXPECT_FALSE(w.pinned());
    EXPECT_FALSE(rig.settings.get("pinned").to_bool(true));
    EXPECT_EQ(parts(w).status->text(), QStringLiteral("הנעיצה בוטלה"));
    parts(w).pin->click();
    EXPECT_TRUE(rig.settings.get("pinned").to_bool());
    EXPECT_EQ(parts(w).status->text(), QStringLiteral("החלון נעוץ 📌 — נשאר פתוח גם אחרי טעינה"));
}

TEST(Lines, HintNamesTheDecksAndArrows) {
    core::ScopedOs os(false, false);
    struct Case {
        const core::djsoft::DJApp *app;
        bool swap;
        QString second, third, fifth;
    };
    // Swapping exchanges the arrows, not the decks: the second item names deck A in both Traktor
    // rows, with Shift+← normally and Shift+→ when swapped. Rekordbox numbers its decks and has
    // the Tag List where Traktor has Preparation.
    const Case cases[] = {
        {&core::djsoft::TRAKTOR, false, LRI + "Shift+←" + PDI + " לדק " + LRI + "A" + PDI,
         LRI + "Shift+→" + PDI + " לדק " + LRI + "B" + PDI, LRI + "Shift+↑" + PDI + " ל-Preparation"},
        {&core::djsoft::TRAKTOR, true, LRI + "Shift+→" + PDI + " לדק " + LRI + "A" + PDI,
         LRI + "Shift+←" + PDI + " לדק " + LRI + "B" + PDI, LRI + "Shift+↑" + PDI + " ל-Preparation"},
        {&core::djsoft::REKORDBOX, false, LRI + "Shift+←" + PDI + " לדק " + LRI + "1" + PDI,
         LRI + "Shift+→" + PDI + " לדק " + LRI + "2" + PDI, LRI + "Shift+↑" + PDI + " ל-Tag List"},
    };
    for (const Case &c : cases) {
        // Declared before the rig, so the window is built under this program and destroyed before
        // the former one returns.
        ScopedDj dj(*c.app);
        WindowRig rig;
        rig.settings.set("swap", c.swap);
        SearchPopup &w = rig.window();
        w.update_hint();
        ASSERT_TRUE(parts(w).hint->text().startsWith(RLM));
        // mid(1) drops the leading right-to-left mark, a single QChar, which would otherwise stick
        // to the first item. The size check that follows has to be an ASSERT, since items are then
        // read up to index 8.
        const QStringList items = parts(w).hint->text().mid(1).split(QStringLiteral("  ·  "));
        ASSERT_EQ(items.size(), 9);
        EXPECT_EQ(items[0], LRI + "↑ ↓" + PDI + " בחירה");
        EXPECT_EQ(items[1], c.second);
        EXPECT_EQ(items[2], c.third);
        EXPECT_EQ(items[4], c.fifth);
        EXPECT_EQ(items[7], LRI + "Ctrl+Z" + PDI + " 📌");
        EXPECT_EQ(items[8], LRI + "Esc" + PDI + " סגירה");
    }
}

// The format column holds its longest value whole (the ⚠ is about the bit rate after it), and the
// key-hint line shows all nine keys, wrapping between them, at the first and the smallest size.
TEST(Lines, FormatColumnAndHintLineShowWholeValuesAtDefaultAndSmallestSize) {
    for (const bool smallest : {false, true}) {
        SCOPED_TRACE(smallest ? "smallest" : "default");
        WindowRig rig;
        // The first row is the lossy case that earns the ⚠ prefix, the second a lossless format,
        // the third uses the rig's defaults. Rows keep the order given to fill(), so row 0 is this
        // song.
        Song low{"Low", "Quality"};
        low.ext = QStringLiteral("opus");
        low.kbps = 128;
        Song lossless{"Whole", "Sound"};
        lossless.ext = QStringLiteral("aiff");
        const auto songs = rig.songs({low, lossless, {"Plain", "Song"}});
        SearchPopup &w = rig.window();
        // Guards the "default" round: a window opened at some other size would make that round
        // test something else.
        ASSERT_EQ(w.size(), placement::DEFAULT_SIZE);
        w.show();
        if (smallest)
            w.resize(w.minimumSize());
        w.fill(TrackList(songs.begin(), songs.end()));
        QCoreApplication::processEvents();

        ResultsList *table = parts(w).table;
        const QFontMetrics cell(table->font());
        for (int r = 0; r < table->rowCount(); ++r) {
            const QString value = table->item(r, 4)->text();
            // 8 pixels of padding at each side of a cell.
            EXPECT_LE(cell.horizontalAdvance(value) + 16, table->columnWidth(4)) << value.toStdString();
        }
        EXPECT_TRUE(table->item(0, 4)->text().startsWith(QStringLiteral("⚠ ")));

        // The nine items, whole, on as many lines as the line's height holds.
        QLabel *hint = parts(w).hint;
        const QFontMetrics fm(hint->font());
        const QString mark = hint->text().left(1);
        const QStringList items = hint->text().mid(1).split(QStringLiteral("  ·  "));
        ASSERT_EQ(items.size(), 9);
        const int width = hint->contentsRect().width();
        int lines = 1;
        QString line;
        for (const QString &item : items) {
            const QString longer = line.isEmpty() ? item : line + QStringLiteral("  ·  ") + item;
            // An item wider than the whole label would still be counted as one line below, making
            // the line count too low, so that case stops the test.
            ASSERT_LE(fm.horizontalAdvance(mark + item), width) << item.toStdString();
            if (!line.isEmpty() && fm.horizontalAdvance(mark + longer) > width) {
                // The separator is measured only between items on the same line; at a break it is
                // dropped and the new line starts with the bare item.
                ++lines;
                line = item;
            } else {
                line = longer;
            }
        }
        EXPECT_GE(hint->contentsRect().height(), lines * fm.lineSpacing()) << lines << " lines needed";
        EXPECT_TRUE(hint->isVisible());
    }
}

// A message longer than the status line's share of the bottom row shows whole, at the default
// size and at the smallest: it wraps, and the line grows as tall as its text.
TEST(Lines, ALongMessageShowsWhole) {
    for (const bool smallest : {false, true}) {
        SCOPED_TRACE(smallest ? "smallest" : "default");
        WindowRig rig;
        SearchPopup &w = rig.window();
        w.show();
        if (smallest)
            w.resize(w.minimumSize());
        const QString message = QStringLiteral("דק A לא מוצג עכשיו במסך של Traktor, אז לא טענתי. גרור פעם אחת את השיר "
                                               "בעכבר לדק A — ואז Shift ילמד את המקום.");
        w.show_message(message);
        QCoreApplication::processEvents();
        QLabel *status = parts(w).status;
        const QRect room = status->contentsRect();
        const QFontMetrics fm(status->font());
        // A message that fits on one line would pass every check below without any wrapping, so
        // the test insists on a long one.
        ASSERT_GT(fm.horizontalAdvance(message), room.width()) << "the message fits one line: no case";
        // The height of 10000 is practically unlimited, so only the width forces breaks and the
        // result is the full height of the wrapped text.
        const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 10000), int(Qt::TextWordWrap), message);
        // Word wrap doesn't break inside a word, so a single word wider than the label would stick
        // out of the rectangle and show here.
        EXPECT_LE(needed.width(), room.width());
        // As the label lays its text out at its width: on as many lines as the words need, not
        // one line cut at the edge.
        EXPECT_GE(status->heightForWidth(status->width()) - (status->height() - room.height()), needed.height())
            << "the label lays the message out on one line, cut at its edge";
        EXPECT_GE(room.height(), needed.height()) << "the message needs " << needed.height() / fm.lineSpacing()
                                                  << " lines; the line holds " << room.height() / fm.lineSpacing();
        EXPECT_TRUE(parts(w).hint->isVisible()) << "the key hints stay beside it";
    }
}

TEST(Lines, StatusCountsSongsScanAndTelegram) {
    WindowRig rig;
    FakeTelegram tg;
    SearchPopup &w = rig.window(&tg);
    struct Case {
        bool scanning;
        int seen;
        bool configured, loading, syncing;
        qsizetype tg_count;
        QString want;
    };
    // Each part has its own condition: the file count appears only during a scan, the Telegram
    // part only when configured, even at 0. When loading and syncing are both set, the loading
    // note wins. Numbers are grouped in thousands, 12345 as 12,345.
    const Case cases[] = {
        {false, 0, false, false, false, 0, "0 שירים"},
        {true, 12345, false, false, false, 0, "סורק את המחשב… 12,345 קבצים  |  0 שירים"},
        {false, 0, true, false, false, 0, "0 שירים  |  טלגרם: 0"},
        {false, 0, true, true, true, 1234567, "0 שירים  |  טלגרם: 1,234,567 (נטען…)"},
        {false, 0, true, false, true, 7, "0 שירים  |  טלגרם: 7 (מסנכרן…)"},
    };
    for (const Case &c : cases) {
        // Every field is set again in each round, so no case depends on what the one before it
        // left behind.
        rig.library.scanning = c.scanning;
        rig.library.scan_count = c.seen;
        tg.is_configured = c.configured;
        tg.is_loading = c.loading;
        tg.is_syncing = c.syncing;
        tg.count = c.tg_count;
        w.update_status();
        EXPECT_EQ(parts(w).status->text(), c.want);
    }
    rig.library.scanning = false;
    rig.songs({{"Artist", "One"}, {"Artist", "Two"}});
    tg.is_configured = false;
    w.update_status();
    EXPECT_EQ(parts(w).status->text(), "2 שירים");

    // A question or a playlist view owns the line.
    w.playlists().state().open(PlaylistState::Kind::Playlists, QString());
    w.update_status();
    EXPECT_EQ(parts(w).status->text(), "2 שירים") << "an empty view status shows the count";
    // From here the order of precedence is built up step by step: a pending question beats the
    // view's status, and a view's status beats the song count.
    w.playlists().state().set_status("🟢 ספוטיפיי: 3 פלייליסטים");
    w.update_status();
    EXPECT_EQ(parts(w).status->text(), "🟢 ספוטיפיי: 3 פלייליסטים");
    w.playlists().bulk().ask(TrackList{}, "📥 להוריד 3 שירים?");
    w.update_status();
    EXPECT_EQ(parts(w).status->text(), "📥 להוריד 3 שירים?");
    // Esc ends the question first, then the view.
    QTest::keyClick(parts(w).edit, Qt::Key_Escape);
    // The test doesn't call update_status() after the key; handling Esc has to refresh the line
    // itself.
    EXPECT_EQ(parts(w).status->text(), "🟢 ספוטיפיי: 3 פלייליסטים");
    QTest::keyClick(parts(w).edit, Qt::Key_Escape);
    EXPECT_FALSE(w.playlists().state().is_open());
    EXPECT_EQ(parts(w).status->text(), "2 שירים");
}

TEST(Lines, BpmAndKeyFragment) {
    auto track = [](double bpm, const QString &key) {
        auto t = std::make_shared<library::Track>("/x.mp3");
        t->bpm = bpm;
        t->key = key;
        return TrackPtr(t);
    };
    // A null track, and one with tempo 0 and no key, give an empty string, so callers can append
    // the result without leaving stray spaces.
    EXPECT_EQ(SearchPopup::bpm_key_html(nullptr), "");
    EXPECT_EQ(SearchPopup::bpm_key_html(track(0, "")), "");
    // Text that is no musical key is still shown, but escaped, in plain bold and without the
    // coloured box that "Dm" gets below.
    EXPECT_EQ(SearchPopup::bpm_key_html(track(0, "<i>")), "&nbsp;&nbsp;&nbsp;<b>&lt;i&gt;</b>");
    const QString dm = SearchPopup::bpm_key_html(track(125.6, "Dm"));
    EXPECT_TRUE(dm.startsWith("&nbsp;&nbsp;&nbsp;<span style='color:#FFF4DE'>" + LRI + "126 BPM" + PDI +
                              "</span>&nbsp;&nbsp;"));
    EXPECT_TRUE(dm.contains("'><b>&nbsp;" + LRI + "Dm" + PDI + "&nbsp;</b></span>"));
    // Ordinary rounding would turn 124.5 into 125. To even, it becomes 124, while 125.5 would
    // become 126.
    EXPECT_TRUE(SearchPopup::bpm_key_html(track(124.5, "")).contains("124 BPM")) << "half goes to even";
}

TEST(NowLine, NamesTheSongNowForEachSource) {
    WindowRig rig;
    const auto t = rig.songs(
        {{"Omer Adam", "Tel Aviv", 128, "Am"}, {"Avicii", "Levels", 126, "C#m"}, {"Evil <b>", "A & B", 0, ""}});
    SearchPopup &w = rig.window();
    const QString head = RLM + "▶ השיר שמתנגן עכשיו: ";

    // Without a receiver the line asks for Broadcast to be turned on; once connected but before
    // any song, it says it is waiting. These two states come before any load, which would
    // otherwise take the line.
    w.update_now_line();
    EXPECT_EQ(shown(parts(w).now_line), head + "לא ידוע — הדלק Broadcast ב-Traktor");

    rig.receiver();
    rig.broadcast();
    w.update_now_line();
    EXPECT_EQ(shown(parts(w).now_line), head + "מחכה להחלפת שיר ב-Traktor…");

    // The clock is set by hand because the line follows the later of the two events: announced at
    // 2000, loaded at 2020, announced at 2040, loaded at 2060.
    rig.clock = 2000;
    rig.announce("Omer Adam", "Tel Aviv");
    w.update_now_line();
    EXPECT_EQ(shown(parts(w).now_line), head + t[0]->display + "\u00A0\u00A0\u00A0" + LRI + "128 BPM" + PDI +
                                            "\u00A0\u00A0\u00A0" + LRI + "Am" + PDI + "\u00A0")
        << qPrintable(shown(parts(w).now_line));

    // A later load wins under "auto"; the broadcast is still connected: no muted note.
    rig.clock = 2020;
    w.set_last_loaded(t[1]);
    w.update_now_line();
    EXPECT_TRUE(shown(parts(w).now_line).startsWith(RLM + "השיר האחרון שטענת: " + t[1]->display));
    EXPECT_FALSE(shown(parts(w).now_line).contains("(Broadcast כבוי)"));

    // The broadcast names a song the library lacks: that song, by the broadcast's own names,
    // not the older load.
    rig.clock = 2040;
    rig.announce("Unknown Artist", "Not Here");
    w.update_now_line();
    EXPECT_EQ(shown(parts(w).now_line), head + "Unknown Artist - Not Here");
    EXPECT_EQ(w.playing_track(), nullptr) << "the older load is no reference while another song plays";

    // Broadcast off, then a load: the last load, with the muted note.
    rig.disconnect_broadcast();
    rig.clock = 2060;
    w.set_last_loaded(t[1]);
    w.update_now_line();
    EXPECT_TRUE(shown(parts(w).now_line).startsWith(RLM + "השיר האחרון שטענת: " + t[1]->display));
    EXPECT_TRUE(shown(parts(w).now_line).endsWith("(Broadcast כבוי)"));
    // Read from the raw label text, since shown() strips the colour along with the tags.
    EXPECT_TRUE(parts(w).now_line->text().contains("<span style='color:#7A6F5E'>(Broadcast כבוי)</span>"));

    // Names go into rich text escaped.
    w.set_last_loaded(t[2]);
    w.update_now_line();
    EXPECT_TRUE(shown(parts(w).now_line).contains(t[2]->display));
    EXPECT_FALSE(parts(w).now_line->text().contains("<b>\u2069")) << "no markup from the name";
    EXPECT_TRUE(parts(w).now_line->text().contains("Evil &lt;b&gt;"));
}

TEST(NowLine, BackwardsHebrewFromTheBroadcastIsShownInReadingOrder) {
    WindowRig rig;
    // An unrelated song, so the announced names match nothing in the library and the line has to
    // be made from the broadcast's own text.
    rig.songs({{"Someone", "Else"}});
    SearchPopup &w = rig.window();
    rig.announce("", QStringLiteral("םולש"));
    w.update_now_line();
    EXPECT_EQ(shown(parts(w).now_line), RLM + "▶ השיר שמתנגן עכשיו: " + QStringLiteral("שלום"));
    // Artist and title each read in order, the artist first.
    rig.announce(QStringLiteral("םדא רמוע"), QStringLiteral("ביבא לת"));
    // Each field is turned round on its own. Reversing the joined text would also put the title
    // before the artist.
    w.update_now_line();
    EXPECT_EQ(shown(parts(w).now_line), RLM + "▶ השיר שמתנגן עכשיו: " + QStringLiteral("עומר אדם - תל אביב"));
}

TEST(SongNow, LoadOrBroadcastBySetting) {
    WindowRig rig;
    const auto t = rig.songs({{"A", "On Air", 120, "Am"}, {"B", "Loaded", 122, "Em"}});
    SearchPopup &w = rig.window();
    EXPECT_EQ(w.last_loaded(), nullptr);
    EXPECT_FALSE(w.load_wins());

    rig.clock = 100;
    rig.announce("A", "On Air");
    EXPECT_EQ(w.on_air(), t[0]);
    rig.clock = 120;
    w.set_last_loaded(t[1]);

    struct Case {
        const char *source;
        bool connected;
        bool wins;
    };
    // The disconnected case has to stay last: nothing in the loop connects again. An empty or
    // unknown setting acts like "auto", and "broadcast" gives way to the load once the connection
    // is gone.
    const Case cases[] = {
        {"auto", true, true}, {"", true, true},           {"anything", true, true},
        {"load", true, true}, {"broadcast", true, false}, {"broadcast", false, true},
    };
    for (const Case &c : cases) {
        rig.settings.set("now_source", QString::fromUtf8(c.source));
        if (!c.connected)
            rig.disconnect_broadcast();
        EXPECT_EQ(w.load_wins(), c.wins) << c.source << " connected " << c.connected;
        EXPECT_EQ(w.playing_track(), c.wins ? t[1] : t[0]) << c.source;
        // While the load wins, on_air() is null even with the broadcast connected, so it tells
        // whether the broadcast is the chosen source, not merely whether a song was announced.
        EXPECT_EQ(w.on_air(), c.wins ? nullptr : t[0]) << c.source;
    }

    // Under "auto" the next announced song takes over again; the very same time leaves it
    // with the broadcast.
    rig.settings.set("now_source", "auto");
    rig.clock = 150;
    rig.announce("B", "Loaded");
    EXPECT_FALSE(w.load_wins());
    // The clock still stands at 150, the time of the announcement, so this is an exact tie. "auto"
    // leaves it with the broadcast; "load" below gives the same tie to the load.
    w.set_last_loaded(t[0]);
    EXPECT_FALSE(w.load_wins()) << "a load at the song's own start time leaves the broadcast";
    rig.settings.set("now_source", "load");
    EXPECT_TRUE(w.load_wins());
}

TEST(SongNow, MissIsForgottenWhenTheLibraryChanges) {
    WindowRig rig;
    rig.songs({{"Someone", "Else"}});
    SearchPopup &w = rig.window();
    rig.announce("New Artist", "Fresh Song");
    EXPECT_EQ(w.on_air(), nullptr);
    // The song arrives (a download, a scan): the same broadcast song now finds it.
    const auto t = rig.songs({{"Someone", "Else"}, {"New Artist", "Fresh Song", 124, "Gm"}});
    EXPECT_EQ(w.on_air(), t[1]);
    // A hit is kept as long as the song stays on air.
    const auto again = rig.songs({{"New Artist", "Fresh Song", 124, "Gm"}});
    // on_air() still returns the object it found first, though the library now holds a new one.
    // playing_track() turns it into the library's present object, so compare against the right one
    // of the two.
    EXPECT_EQ(w.on_air(), t[1]);
    EXPECT_EQ(w.playing_track(), again[0]) << "callers get the library's current copy";
}

TEST(SongNow, LastLoadedFollowsTheLibrarysCopy) {
    WindowRig rig;
    const auto before = rig.songs({{"A", "Song", 0, ""}});
    SearchPopup &w = rig.window();
    w.set_last_loaded(before[0]);
    const auto after = rig.songs({{"A", "Song", 127, "Fm"}});
    // The checks compare pointers, so they mean something only if reloading really made a new
    // object for the same song.
    ASSERT_NE(before[0], after[0]);
    EXPECT_EQ(w.last_loaded(), after[0]);
    rig.songs({{"Other", "Song"}});
    EXPECT_EQ(w.last_loaded(), before[0]) << "a song that left the library: the stored track";
    // A forgotten load names no song and never outranks the broadcast.
    w.set_last_loaded(nullptr);
    EXPECT_EQ(w.last_loaded(), nullptr);
    EXPECT_FALSE(w.load_wins());
}

TEST(NowPlayingSlot, RefillsTheVisibleListForTheNewSong) {
    WindowRig rig;
    const auto t = rig.songs({{"A", "One", 120, "Am"}, {"B", "Two", 121, "Am"}, {"C", "Three", 122, "C"}});
    SearchPopup &w = rig.window();
    w.show();
    w.fill({t[0], t[1], t[2]});
    w.select_row(2);
    // Before a song is known there is nothing to match against, and the role holds no value at all
    // rather than 0.
    EXPECT_FALSE(parts(w).table->item(1, 2)->data(KEY_MATCH_ROLE).isValid());
    rig.announce("A", "One");
    w.on_now_playing("A", "One");
    // The reference song is in Am. Row 1 has the same key and gets 2; row 2 is in C, the relative
    // major, and gets 1.
    EXPECT_EQ(parts(w).table->item(1, 2)->data(KEY_MATCH_ROLE).toInt(), 2);
    EXPECT_EQ(parts(w).table->item(2, 2)->data(KEY_MATCH_ROLE).toInt(), 1);
    EXPECT_EQ(parts(w).table->currentRow(), 2) << "the selected row stays";
    EXPECT_EQ(parts(w).status->text(), "3 שירים");
}
