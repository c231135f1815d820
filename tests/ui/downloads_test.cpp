// Telegram download feedback in the window and the Hebrew question.
#include "window_rig.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
using velmora::uitest::WindowRig;

namespace {

// Plays the downloader's part by hand: rows made here start a bulk download on the window's
// playlist side, then progress, arrivals and failures are reported straight to the window. The
// tests read done(), failed() and current() to see which reports the batch took as its own, and
// the status text to see what the DJ is told. The last tests cover the question about Hebrew tags,
// which blocks inside ask_hebrew, so its answer must be armed before the call.
TrackPtr telegram_row(const QString &posted, qint64 chat, qint64 msg) {
    auto t = std::make_shared<library::Track>(posted);
    t->source = library::Source::Telegram;
    // Chat and message together name a post: 5/50 and 6/50 are different songs in the tests below.
    t->tg_chat = chat;
    t->tg_msg = msg;
    t->display = posted;
    return t;
}

// Answers the next Hebrew question with the button of that text (none: Esc) and records the
// question's texts.
struct Answer {
    QString button;
    // Both stay empty when no box came up, so comparing them afterwards also proves that the
    // question was asked.
    QString text, title;
    bool search_window_hidden_while_asked = false;
    // Call it before the blocking question: the zero timer fires in the event loop that the box
    // runs. The lambda keeps this object and the window by reference, so both must outlive it.
    void arm(SearchPopup &w) {
        QTimer::singleShot(0, [this, &w] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Read before answering, because the click or the reject ends the question.
            text = box->text();
            title = box->windowTitle();
            search_window_hidden_while_asked = w.isHidden();
            EXPECT_TRUE(w.dialog_open()) << "the window must not hide itself while asking";
            if (button.isEmpty()) {
                box->reject();
                return;
            }
            // A text that matches no button clicks nothing and leaves the box open, so the case
            // table must spell the labels exactly.
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
    }
};

} // namespace

TEST(DownloadFeedback, ProgressShowsTheBulkPosition) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    w.on_download_progress("Song", 40);
    EXPECT_TRUE(parts(w).status->text().isEmpty()) << "hidden: nothing changes";
    w.show();
    w.on_download_progress("Song", 40);
    EXPECT_EQ(parts(w).status->text(), "מוריד מטלגרם : Song  40%");
    TrackList list;
    // Messages run from 1 to 10, so the failure reported below for message 2 belongs to Song1, the
    // row after Song0.
    for (int i = 0; i < 10; ++i)
        list << telegram_row(QStringLiteral("Song%1.mp3").arg(i), 1, i + 1);
    w.playlists().bulk().begin(list);
    w.on_downloaded("/dl/Song0.mp3");
    w.on_download_failed("ההורדה נכשלה: x", 1, 2);
    w.on_download_progress("Song", 7);
    // One song arrived and one failed, so the running one is 1 + 1 + 1 = 3 of 10: failures move
    // the position on as well.
    EXPECT_EQ(parts(w).status->text(), "מוריד מטלגרם (3/10) : Song  7%");
}

// These arrivals carry no chat or message, so the file name alone has to decide whether the
// batch's current song has come.
TEST(DownloadFeedback, ArrivalMarksTheFileAndCountsOnlyTheBulkSong) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    const TrackPtr song = telegram_row("Song.mp3", 5, 50), next = telegram_row("Next.mp3", 5, 51);
    w.playlists().bulk().begin({song, next});

    // A hand download of another song whose name begins the same does not advance the bulk one.
    w.on_downloaded("/dl/Song remix.mp3");
    EXPECT_EQ(w.playlists().bulk().done(), 0);
    EXPECT_EQ(w.playlists().bulk().current(), song);
    // A counter such as " (2)" is allowed for when names are compared, while " remix" above makes
    // it another song.
    w.on_downloaded("/dl/Song (2).mp3");
    EXPECT_EQ(w.playlists().bulk().done(), 1);
    EXPECT_EQ(w.playlists().bulk().current(), next);
    w.on_downloaded("/dl/Next.mp3");
    EXPECT_EQ(w.playlists().bulk().done(), 2);
    EXPECT_FALSE(w.playlists().bulk().running()) << "the last song ends the bulk download";
}

// Once an arrival names its post, the post decides and the file name no longer counts.
TEST(DownloadFeedback, ArrivalNamingItsPostCountsOnlyThatPost) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    const TrackPtr song = telegram_row("Song.mp3", 5, 50), next = telegram_row("Next.mp3", 5, 51);
    w.playlists().bulk().begin({song, next});
    // Another post of the same name, downloaded by hand, saved with a counter: not the bulk song.
    w.on_downloaded("/dl/Song (2).mp3", 5, 99);
    // The message number fits but the chat does not; the call before it had the right chat and the
    // wrong message. Half a match is none.
    w.on_downloaded("/dl/Song (2).mp3", 6, 50);
    EXPECT_EQ(w.playlists().bulk().done(), 0);
    EXPECT_EQ(w.playlists().bulk().current(), song);
    // The bulk song itself, whatever name it was saved under.
    w.on_downloaded("/dl/Song (3).mp3", 5, 50);
    EXPECT_EQ(w.playlists().bulk().done(), 1);
    EXPECT_EQ(w.playlists().bulk().current(), next);
}

TEST(DownloadFeedback, ArrivalSelectsTheFileInAVisibleSearch) {
    WindowRig rig;
    const auto t = rig.songs({{"A", "One"}, {"B", "Two"}});
    SearchPopup &w = rig.window();
    w.show();
    w.fill({t[0], t[1]});
    // The path comes in upper case and must still find its row. The second row is used, so that
    // merely having the first one selected could not pass.
    w.on_downloaded(t[1]->path.toUpper());
    EXPECT_EQ(w.selected_track(), t[1]);
    // The marks U+2066 and U+2069 isolate the key name, keeping it in left-to-right order within
    // the Hebrew line.
    EXPECT_EQ(parts(w).status->text(), "ירד ✔  עכשיו \u2066Shift+חץ\u2069 לדק");
}

TEST(DownloadFeedback, FailureCountsOnlyForTheBulkSong) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    w.on_download_failed("ההורדה נכשלה: x", 5, 50);
    EXPECT_EQ(w.playlists().bulk().failed(), 0) << "no bulk download";
    w.playlists().bulk().begin({telegram_row("Song.mp3", 5, 50)});
    // Three failures that are not the batch's: another message, another chat, and one that names
    // no post at all.
    w.on_download_failed("ההורדה נכשלה: x", 5, 51);
    w.on_download_failed("ההורדה נכשלה: x", 6, 50);
    w.on_download_failed("sync failed");
    EXPECT_EQ(w.playlists().bulk().failed(), 0);
    w.on_download_failed("ההורדה נכשלה: x", 5, 50);
    EXPECT_EQ(w.playlists().bulk().failed(), 1);
}

// No answer is armed here: if the question did come up, the call would block.
TEST(HebrewQuestion, StoredAnswersSkipTheQuestion) {
    WindowRig rig;
    SearchPopup &w = rig.window();
    rig.settings.set("heb_invert", "always");
    EXPECT_TRUE(w.ask_hebrew("x.mp3"));
    rig.settings.set("heb_invert", "never");
    EXPECT_FALSE(w.ask_hebrew("x.mp3"));
}

TEST(HebrewQuestion, AnswersAndWhatTheyRemember) {
    struct Case {
        const char *button;
        bool result;
        // What heb_invert reads afterwards. Only the two lasting answers change it; a plain yes or
        // no, and Esc, leave it at "ask".
        const char *stored;
    };
    const Case cases[] = {
        {"כן", true, "ask"},         {"לא", false, "ask"}, {"תמיד כן", true, "always"},
        {"תמיד לא", false, "never"}, {"", false, "ask"}, // Esc
    };
    for (const Case &c : cases) {
        // Each case needs its own settings, since a stored "always" or "never" would skip the
        // question in the cases after it.
        WindowRig rig;
        SearchPopup &w = rig.window();
        Answer answer{QString::fromUtf8(c.button)};
        answer.arm(w);
        EXPECT_EQ(w.ask_hebrew("שיר.mp3"), c.result) << c.button;
        EXPECT_EQ(rig.settings.get("heb_invert").to_string(), QString::fromUtf8(c.stored)) << c.button;
        EXPECT_FALSE(w.dialog_open());
        EXPECT_EQ(answer.title, "DJ Velmora");
        EXPECT_EQ(answer.text, "להפוך את העברית בתגים בשביל Traktor?\n\nשיר.mp3");
        EXPECT_FALSE(w.isVisible()) << "a hidden search window stays hidden";
    }
}
