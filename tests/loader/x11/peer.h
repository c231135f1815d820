#pragma once
// The DJ program of the display tests (djpeer), run as its own process for one test, and the
// DJ's songs the tests load into it.
#include "child_process.h"
#include "core/settings.h"
#include "fake_program.h"
#include "popup_parts.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "screen/finder.h"
#include "search/search.h"
#include "platform/sysutil.h"
#include "ui/searchpopup.h"
#include "x_input.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

#include <utility>
#include <vector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace velmora::loadertest {

// The deck loader of the display tests, looking as the window opens. Its look at the DJ program
// waits as long as the screen reading takes on a busy machine; how long the DJ waits is the
// Finder's own tests' matter.
inline std::unique_ptr<loader::DeckLoader> patient_loader(ui::SearchPopup *popup, core::settings::Settings *settings,
                                                          loader::LoaderServices services = {}) {
    auto made = std::make_unique<loader::DeckLoader>(
        popup, settings, std::move(services),
        std::make_unique<screen::Finder>(nullptr, nullptr, std::chrono::minutes(1)));
    QObject::connect(popup, &ui::SearchPopup::lookRequested, made.get(), &loader::DeckLoader::look_now);
    return made;
}

// The DJ's collection as the library reads it (through its VirtualDJ reader): a song file on the
// disk for each artist and title, "<artist> - <title>.mp3", in the order given.
struct Collection {
    explicit Collection(const std::vector<std::pair<const char *, const char *>> &list)
        : settings(dir.filePath(QStringLiteral("settings.json"))) {
        library.settings = &settings;
        QDir().mkpath(dir.filePath(QStringLiteral("music")));
        auto reader = std::make_shared<test::FakeProgram>(library::Program::VirtualDj);
        reader->places = {dir.filePath(QStringLiteral("vdj"))};
        QStringList paths;
        for (const auto &[artist, title] : list) {
            QFile f(dir.filePath(
                QStringLiteral("music/%1 - %2.mp3").arg(QString::fromUtf8(artist), QString::fromUtf8(title))));
            f.open(QIODevice::WriteOnly);
            f.write("ID3");
            auto t = std::make_shared<library::Track>(f.fileName());
            t->artist = QString::fromUtf8(artist);
            t->title = QString::fromUtf8(title);
            t->size = 8'000'000;
            t->bitrate = 320;
            reader->triple.tracks.insert_or_assign(library::path_key(t->path), library::SongEntry(*t));
            paths.append(t->path);
        }
        library.set_reader(library::Program::VirtualDj, reader);
        library.reload(library::Program::VirtualDj);
        library.rebuild();
        for (const QString &p : paths)
            songs.append(library.by_path(p));
        searcher = std::make_unique<search::Searcher>(library);
    }

    QTemporaryDir dir;
    core::settings::Settings settings;
    library::Library library;
    ui::TrackList songs;
    std::unique_ptr<search::Searcher> searcher;
};

class PeerProgram {
public:
    // Ready once its window shows (drawn, the display exposed it) and the window manager lists it
    // among its windows, where the DJ program's window is looked for.
    explicit PeerProgram(const QStringList &args) {
        m_ready =
            m_process.start(QStringLiteral(VELMORA_BINARY_DIR "/tests/loader/djpeer"), args) &&
            m_process.wait_line(QStringLiteral("ready"), 60000) &&
            QTest::qWaitFor(
                [this] {
                    const auto shown = platform::shown_windows();
                    return std::any_of(shown.begin(), shown.end(), [this](const auto &w) { return w.pid == pid(); });
                },
                60000);
    }

    bool ready() const { return m_ready; }
    // The next drop line, split: "drop", area, x, y, epoch ms, urls.
    std::optional<QStringList> next_drop(int ms = 60000) {
        if (const auto line = m_process.wait_line(QStringLiteral("drop "), ms))
            return line->split(QLatin1Char(' '));
        return std::nullopt;
    }
    // The next line it prints that starts with prefix ("layout changed", "going: ...").
    std::optional<QString> next_line(const QString &prefix, int ms = 20000) { return m_process.wait_line(prefix, ms); }
    // Sends it a signal: SIGUSR1 shows its later drawing, SIGUSR2 takes its window off the screen,
    // SIGSTOP and SIGCONT stop it and let it go on.
    void signal(int sig) const { ::kill(pid_t(m_process.pid()), sig); }
    qint64 pid() const { return m_process.pid(); }
    bool running() const { return m_process.running(); }
    void kill() { m_process.kill(); }

private:
    test::ChildProcess m_process;
    bool m_ready = false;
};

inline QString url_of(const library::TrackPtr &t) {
    return QString::fromLatin1(QUrl::fromLocalFile(t->path).toEncoded());
}

// The area a key loads: "A", "B" or "prep".
inline QString area_of(const QString &key) {
    return key == QLatin1String("shift+left")    ? QStringLiteral("A")
           : key == QLatin1String("shift+right") ? QStringLiteral("B")
                                                 : QStringLiteral("prep");
}

// The deck loader over the real search window, the DJ's songs and the screen reading, on the test's
// display, as the display tests drive it.
class OnDisplay : public ::testing::Test, protected Collection {
protected:
    OnDisplay() : Collection({{"Kayo", "Sunrise (Extended)"}, {"Dana", "Moonwalk"}, {"Omer", "Rain"}}) {}
    ~OnDisplay() override {
        if (loader)
            (void)QTest::qWaitFor([this] { return !loader->busy; }, 24000);
        loader.reset();
        popup.reset();
    }
    // The search window and its loader; `window` stands for the search window where given (made
    // over this collection).
    void open_app(loader::LoaderServices services = {}, std::unique_ptr<ui::SearchPopup> window = nullptr) {
        popup = window ? std::move(window) : std::make_unique<ui::SearchPopup>(&library, searcher.get(), &settings);
        loader = patient_loader(popup.get(), &settings, std::move(services));
        QObject::connect(popup.get(), &ui::SearchPopup::deckRequested, loader.get(), &loader::DeckLoader::load);
        QObject::connect(loader.get(), &loader::DeckLoader::message, [this](const QString &t) { messages.append(t); });
    }
    // Types part of a song's name into the search box with real keys; true when the list then
    // shows that song as its current row.
    bool type_search(const QString &part, const library::TrackPtr &want) {
        test::parts(*popup).edit->clear();
        for (const QChar c : part)
            platform::press_keys(c == u' ' ? QStringLiteral("space") : QString(c));
        return QTest::qWaitFor(
            [&] { return test::parts(*popup).edit->text() == part && popup->selected_track() == want; }, 20000);
    }
    // Opens the search window over the DJ program (at `at`) and picks rows, as the DJ does before
    // Shift+arrow.
    void open_search(const QList<int> &rows, QPoint at = {1100, 120}) {
        // A pinned window stays open from load to load; the DJ goes on in it.
        if (!popup->isVisible()) {
            popup->show_popup();
            popup->move(at);
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup.get(), 20000));
        popup->fill(songs);
        auto *table = test::parts(*popup).table;
        table->clearSelection();
        table->setSelectionMode(QAbstractItemView::MultiSelection);
        for (int r : rows)
            table->selectRow(r);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        table->setCurrentCell(rows.first(), 0, QItemSelectionModel::NoUpdate);
        QTest::qWait(150); // the DJ looks at the list; the window's look runs meanwhile
    }

    // With the search window open at `at` and the `row`th song chosen (rows counted round), the
    // key drops that song on the key's area of the peer's window; false (and a failure said) when
    // it does not, once the load is over.
    bool key_lands(PeerProgram &peer, const char *key, int row, QPoint at = {1100, 120}) {
        messages.clear();
        const int r = row % int(songs.size());
        open_search({r}, at);
        platform::move_mouse(1850, 1040);
        QTest::qWait(600); // the DJ reads the list before the key
        platform::press_keys(QString::fromLatin1(key));
        const std::optional<QStringList> drop = peer.next_drop();
        const bool over = QTest::qWaitFor([&] { return !loader->busy; }, 20000);
        EXPECT_TRUE(drop) << "no drop; messages: " << messages.join(u'|').toStdString();
        EXPECT_TRUE(over) << "the load did not end";
        if (!drop || !over)
            return false;
        EXPECT_EQ(drop->at(1), area_of(QString::fromLatin1(key)));
        EXPECT_EQ(drop->at(5), url_of(songs[r]));
        return drop->at(1) == area_of(QString::fromLatin1(key)) && drop->at(5) == url_of(songs[r]);
    }

    // The DJ's hand drags the list's `row`th row to `to` (the display's pixels, the tests' desktops
    // being unscaled) with the real pointer, and lets go once the window there has said it takes
    // the drop: the drop the peer took, none when it took none. The hand is a thread of its own,
    // as the drag runs on this one.
    std::optional<QStringList> hand_drag(PeerProgram &peer, int row, QPoint to) {
        auto *table = test::parts(*popup).table;
        const QPoint in_window =
            table->viewport()->mapTo(popup.get(), table->visualRect(table->model()->index(row, 0)).center());
        // The hand presses where the row shows on the screen, once the window stands in front
        // there (Qt learns of a window manager's own placing later than the screen shows it).
        const std::optional<QPoint> shown = test::xinput::shown_at(popup->winId(), in_window);
        if (!shown) {
            const std::optional<QRect> frame = test::xinput::window_frame(popup->winId());
            ADD_FAILURE() << "the search window's row is not in front on the screen (its frame "
                          << (frame ? frame->x() : -1) << "," << (frame ? frame->y() : -1) << " "
                          << (frame ? frame->width() : 0) << "x" << (frame ? frame->height() : 0) << ", Qt's "
                          << popup->frameGeometry().x() << "," << popup->frameGeometry().y() << ")";
            return std::nullopt;
        }
        const QPoint from = *shown;
        if (test::xinput::window_frame(popup->winId()).value_or(QRect()).contains(to)) {
            ADD_FAILURE() << "the search window stands over the drop point " << to.x() << "," << to.y();
            return std::nullopt;
        }
        std::atomic<bool> done = false;
        platform::watch_drop_answers();
        std::thread hand([&] {
            using namespace std::chrono_literals;
            platform::move_mouse(from.x(), from.y());
            std::this_thread::sleep_for(250ms);
            platform::left_down();
            std::this_thread::sleep_for(150ms);
            constexpr int STEPS = 30;
            for (int i = 1; i <= STEPS; ++i) {
                platform::move_mouse(from.x() + (to.x() - from.x()) * i / double(STEPS),
                                     from.y() + (to.y() - from.y()) * i / double(STEPS));
                std::this_thread::sleep_for(25ms);
            }
            // The hand lets go on the point once the DJ program has said it takes the drop
            // there, as the DJ waits for the pointer's sign, however busy the machine; a move off
            // the point and back tells the drag the place again. A window that refuses it gets
            // the drop after a generous while, and refuses it then.
            const auto deadline = std::chrono::steady_clock::now() + 40s;
            for (bool taken = false; !taken && std::chrono::steady_clock::now() < deadline;) {
                platform::move_mouse(to.x() + 1, to.y());
                std::this_thread::sleep_for(100ms);
                const std::uint64_t before = answer_number();
                platform::move_mouse(to.x(), to.y());
                for (int i = 0; i < 10 && !(taken = takes_at(before, to)); ++i)
                    std::this_thread::sleep_for(100ms);
            }
            platform::left_up();
            done = true;
        });
        std::optional<QStringList> drop = peer.next_drop();
        (void)QTest::qWaitFor([&] { return done.load(); }, 20000);
        hand.join();
        return drop;
    }

    std::unique_ptr<ui::SearchPopup> popup;
    std::unique_ptr<loader::DeckLoader> loader;
    QStringList messages;

private:
    static std::uint64_t answer_number() {
        const std::optional<platform::DropAnswer> a = platform::drop_answer();
        return a ? a->number : 0;
    }
    // A window answered the drag after answer `before` that it takes the drop at the point.
    static bool takes_at(std::uint64_t before, QPoint at) {
        const std::optional<platform::DropAnswer> a = platform::drop_answer();
        if (!a || a->number <= before || !a->takes)
            return false;
        const auto &r = a->holds_for;
        return !r || (r->left <= at.x() && at.x() < r->right && r->top <= at.y() && at.y() < r->bottom);
    }
};

} // namespace velmora::loadertest
