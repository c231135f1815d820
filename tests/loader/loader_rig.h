/*
 * Lets a test run whole deck loads and then read what the loader did. The rig puts its desk in
 * place as the platform layer, then builds the window and the loader, whose services are lambdas
 * over the rig's own fields. A test lists songs, sets the looks and the drag's answer, calls
 * load() and then finished(), which runs the event loop until the loader is idle. On the way,
 * captures and looks come from the rig, pointer and key events end up in the desk's log, and
 * exec_drag plays the drop target. The desk and the rig have a mutex each, and callbacks that run
 * under one must not take it again.
 */
#pragma once
// A deck loader over a real search window and settings file, a desktop layer that records what
// the pointer and the keys do (safe from the mouse thread), a screen reading that answers with
// looks the test chooses, and a drag whose answer the test chooses.
#include "core/djsoft.h"
#include "core/settings.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "platform/layer.h"
#include "qt_print.h"
#include "scoped_program.h"
#include "popup_parts.h"
#include "ui/searchpopup.h"

#include <QMimeData>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <deque>
#include <functional>
#include <mutex>
#include <set>

using velmora::test::parts;

namespace velmora::loadertest {

using screen::LookResult;

// A desktop that records what the pointer and the keys do, safe from the mouse thread. Key
// presses are put back together into combinations ("key ctrl+f"); the paste key is logged as
// "paste <clipboard text>". Pauses take no time.
class TestDesk : public platform::Layer,
                 platform::Input,
                 platform::Windows,
                 platform::Capture,
                 platform::Processes,
                 platform::ClipboardFiles {
public:
    // One object plays all these roles. The bases other than Layer are private, so outside code
    // gets at those interfaces through these getters.
    platform::Input *input() override { return this; }
    platform::Windows *windows() override { return this; }
    platform::Capture *capture() override { return this; }
    platform::Processes *processes() override { return this; }
    platform::ClipboardFiles *clipboard_files() override { return this; }

    // ---- input ----
    bool allowed() override { return true; }
    QPointF pointer() override {
        std::lock_guard l(m);
        return pointer_at;
    }
    // Moves and drags set the pointer and are logged with whole coordinates, such as "drag 300
    // 200". A press is logged without a place, and on_click gets the point where the pointer
    // stood.
    void post_mouse(Mouse kind, double x, double y) override {
        QPoint at;
        {
            std::lock_guard l(m);
            switch (kind) {
            case Mouse::Moved:
            case Mouse::Dragged:
                // Each refused move uses up one of fail_moves and leaves the pointer and the log
                // untouched. With fail_moves at 2, the first two moves throw and the third goes
                // through.
                if (fail_moves > 0) {
                    --fail_moves;
                    throw platform::PlatformError("pointer refused");
                }
                // The conversion cuts the fraction off: 300.9 becomes 300.
                pointer_at = QPoint(int(x), int(y));
                events.push_back(QStringLiteral("%1 %2 %3")
                                     .arg(kind == Mouse::Dragged ? "drag" : "move")
                                     .arg(pointer_at.x())
                                     .arg(pointer_at.y()));
                return;
            case Mouse::Down:
                events.push_back(QStringLiteral("down"));
                // Copied under the lock, because the callback below runs after the lock is
                // released.
                at = pointer_at;
                break;
            case Mouse::Up:
                ++ups;
                events.push_back(QStringLiteral("up"));
                return;
            }
        }
        // Called without the lock, so the callback may itself use log() or clear(). The mutex is
        // not recursive, and holding it here would hang such a callback.
        if (on_click)
            on_click(at);
    }
    // Modifiers are remembered while held and are not logged themselves; any other key is logged
    // on its press, together with the modifiers held. So ctrl down, f down, f up, ctrl up gives
    // one entry, "key ctrl+f".
    void post_key(std::uint32_t keysym, bool down) override {
        QString combo;
        {
            std::lock_guard l(m);
            if (const QString mod = name_of(keysym, MODIFIERS); !mod.isEmpty()) {
                if (down)
                    mods.append(mod);
                else
                    mods.removeOne(mod);
                return;
            }
            if (!down)
                return;
            // Modifiers are joined in the order they were pressed, so a test must expect that
            // order. A key that is not in KEYS has an empty name and shows as "key ctrl+" with
            // ctrl held.
            combo = (QStringList(mods) << name_of(keysym, KEYS)).join(QLatin1Char('+'));
            events.push_back(combo == QLatin1String("ctrl+v") ? QStringLiteral("paste ") + clip
                                                              : QStringLiteral("key ") + combo);
        }
        // A paste goes to on_paste alone; on_key does not hear of it even when on_paste is unset.
        if (combo == QLatin1String("ctrl+v")) {
            if (on_paste)
                on_paste(clip);
        } else if (on_key) {
            on_key(combo);
        }
    }
    bool modifiers_held() override { return false; }
    std::optional<int> active_group() override { return std::nullopt; }
    std::optional<int> latin_group() override { return std::nullopt; }
    bool select_group(int) override { return false; }
    void pause(int) override {}

    // ---- windows: the DJ program in use shows `window`, on `screen_list` (one big screen) ----
    std::optional<platform::AppHandle> front() override { return std::nullopt; }
    QString window_app_name(std::uint64_t) override { return {}; }
    // The DJ program's window (number 1) as the window manager lists it, shown or not.
    std::vector<platform::RunningApp> app_windows() override {
        std::lock_guard l(m);
        if (!dj_facts)
            return {};
        return {{TRAKTOR_PID, QString(core::djsoft::current().process), 1}};
    }
    // Window 1 stands as dj_facts says, and has no facts once that is empty. Numbers in of_dj
    // belong to the DJ program's process, and any other number gets default facts.
    std::optional<platform::WindowFacts> window_facts(std::uint64_t w) override {
        std::lock_guard l(m);
        if (w != 1 && of_dj.count(w))
            return platform::WindowFacts{true, false, TRAKTOR_PID};
        return w == 1 ? dj_facts : std::optional(platform::WindowFacts{});
    }
    std::vector<platform::rules::WindowRecord> window_list() override {
        std::lock_guard l(m);
        if (!window)
            return in_front;
        // Windows in in_front come before the DJ program's own, so the list reads from front to
        // back. Without `window` the DJ program is missing here, while app_windows() may still
        // name it, as that one depends on dj_facts.
        std::vector<platform::rules::WindowRecord> out = in_front;
        out.push_back({QString(core::djsoft::current().process), 0, window->left, window->top, window->width(),
                       window->height(), 1});
        return out;
    }
    void activate(const platform::AppHandle &) override {}
    void activate_own(QWidget *) override {}
    std::vector<platform::rules::Screen> screens() override {
        std::lock_guard l(m);
        return screen_list;
    }

    // ---- capture: only the scale, and whether the window's own pixels are taken first ----
    QImage window_image(std::uint64_t, const platform::Rect &) override { return {}; }
    QImage screen_image(const platform::Rect &) override { return {}; }
    double ui_scale(const platform::Rect &, double px) override { return px * scale; }
    bool window_capture_first() const override { return window_first; }

    // ---- processes: a Traktor that tells `version` ----
    std::vector<platform::RunningApp> list() override {
        std::lock_guard l(m);
        // Without a version the program is not among the processes at all. With one, it has the
        // same process number as the window in app_windows().
        if (!version)
            return {};
        return {{TRAKTOR_PID, QStringLiteral("Traktor"), 0}};
    }
    QString process_name(std::int64_t) override { return {}; }
    std::optional<bool> stopped(std::int64_t pid) override {
        std::lock_guard l(m);
        // A process other than the DJ program's is reported as running, not as unknown.
        return pid == TRAKTOR_PID && dj_stopped;
    }
    std::optional<QString> version_text(std::int64_t) override {
        std::lock_guard l(m);
        if (!version)
            return std::nullopt;
        // Three parts joined by dots: 3, 11 and 1 give "3.11.1".
        return QStringLiteral("%1.%2.%3").arg((*version)[0]).arg((*version)[1]).arg((*version)[2]);
    }

    // ---- clipboard ----
    std::unique_ptr<QMimeData> clipboard_copy() override { return nullptr; }
    // Reports success but keeps `clip` as it was, so a later paste still logs the last text given
    // to clipboard_set_text().
    bool clipboard_put(std::unique_ptr<QMimeData>) override { return true; }
    bool clipboard_set_text(const QString &text) override {
        std::lock_guard l(m);
        clip = text;
        return true;
    }
    bool reveal(const QString &) override { return true; }
    bool trash(const QString &) override { return false; }

    // Returns a copy, which a test can keep and compare with a later one.
    QStringList log() const {
        std::lock_guard l(m);
        return events;
    }
    // Empties the log but not the count of releases: afterwards released() is false again, while
    // up_count() goes on from where it was.
    void clear() {
        std::lock_guard l(m);
        events.clear();
    }
    bool released() const { return log().contains(QStringLiteral("up")); }
    int up_count() const {
        std::lock_guard l(m);
        return ups;
    }

    static constexpr std::int64_t TRAKTOR_PID = 4242;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex m;
    QStringList events;
    QPoint pointer_at{500, 500};
    int ups = 0;
    int fail_moves = 0;
    std::optional<platform::Rect> window = platform::Rect{0, 0, 1440, 900};
    // One screen from -10000 to 10000 both ways, so the points the tests use lie on it.
    std::vector<platform::rules::Screen> screen_list{
        {QRectF(-10000, -10000, 20000, 20000), QRectF(-10000, -10000, 20000, 20000)}};
    bool window_first = false;
    std::vector<platform::rules::WindowRecord> in_front; // other programs' windows over the DJ program's
    std::set<std::uint64_t> of_dj;                       // those of them the DJ program shows (its dialogs)
    // How the DJ program's window stands (none: it is gone; take `window` away for one no list
    // shows), and whether its process is stopped.
    std::optional<platform::WindowFacts> dj_facts = platform::WindowFacts{true, false, TRAKTOR_PID};
    bool dj_stopped = false;
    std::optional<platform::Version> version;
    double scale = 1.0;
    // These run on the thread that posts the event, which may be the mouse script's and not the
    // test's.
    std::function<void(const QString &)> on_key, on_paste;
    std::function<void(QPoint)> on_click; // the button goes down at the point

private:
    inline static const QStringList MODIFIERS{QStringLiteral("ctrl"), QStringLiteral("shift"), QStringLiteral("alt"),
                                              QStringLiteral("cmd")};
    // The keys a combination can be named after. A key outside this list must be added here before
    // a test can read its name in the log.
    inline static const QStringList KEYS = [] {
        QStringList names{QStringLiteral("return"),    QStringLiteral("tab"),    QStringLiteral("space"),
                          QStringLiteral("backspace"), QStringLiteral("escape"), QStringLiteral("delete"),
                          QStringLiteral("left"),      QStringLiteral("right"),  QStringLiteral("down"),
                          QStringLiteral("up")};
        for (char c = 'a'; c <= 'z'; ++c)
            names << QString(QLatin1Char(c));
        for (char c = '0'; c <= '9'; ++c)
            names << QString(QLatin1Char(c));
        return names;
    }();
    // The name among `names` whose key is keysym; empty when none.
    static QString name_of(std::uint32_t keysym, const QStringList &names) {
        for (const QString &n : names) {
            // The list's address chooses the lookup, so callers must pass MODIFIERS itself; a copy
            // of it would be looked up as ordinary keys.
            const auto sym = &names == &MODIFIERS ? platform::rules::modifier_sym(n) : platform::rules::key_sym(n);
            if (sym == keysym)
                return n;
        }
        return {};
    }
    // The modifiers now held, in press order. A release takes out one entry, so a modifier pressed
    // twice needs two releases.
    QStringList mods;
    QString clip;
};

using test::ScopedProgram;

// Builds a reading with the given decks. By default there is no preparation point, and the rect is
// the same 1440 by 900 as the desk's window and the rig's screenshot.
inline LookResult look(std::initializer_list<std::pair<char, screen::Point>> decks,
                       std::optional<screen::Point> prep = std::nullopt, screen::Rect rect = {0, 0, 1440, 900}) {
    LookResult r;
    for (const auto &[l, p] : decks)
        r.decks.set(l, p);
    r.prep = prep;
    r.rect = rect;
    return r;
}

// The members' order matters: the settings path needs `dir`, and `scoped` needs a living desk and
// must be there before the window and the loader are built. To answer for the disk, assign through
// the pointer, as in *rig.disk = ..., because the loader's service holds its own copy of the
// pointer and would not see a new one.
class LoaderRig {
public:
    LoaderRig() : settings(dir.filePath(QStringLiteral("settings.json"))), scoped(desk) {
        library.settings = &settings;
        popup = std::make_unique<ui::SearchPopup>(&library, nullptr, &settings);
        popup->resize(600, 400);
        popup->move(200, 300);
        loader::LoaderServices s;
        // Refused captures are counted too. on_capture runs with `m` held, so it must not call
        // set_looks() or lock `m` in another way, or the load hangs.
        s.capture = [this]() -> std::optional<screen::ScreenShot> {
            std::lock_guard l(m);
            ++captures;
            if (!capture_ok)
                return std::nullopt;
            if (on_capture)
                on_capture();
            return screen::ScreenShot{QImage(8, 8, QImage::Format_RGB32), {0, 0, 1440, 900}, 1.25, 1.0};
        };
        // `screen`, when set, replaces the queue of looks and is called without the lock.
        // Otherwise the looks are handed out in order and the last one repeats: two looks x and y
        // give x, y, y and so on. An empty queue, like an empty entry, means that nothing could be
        // read.
        s.analyze = [this](const screen::ScreenShot &, bool) -> std::optional<LookResult> {
            if (screen)
                return screen();
            std::lock_guard l(m);
            if (looks.empty())
                return std::nullopt;
            std::optional<LookResult> r = looks.front();
            if (looks.size() > 1)
                looks.pop_front();
            return r;
        };
        s.forget_last_look = [this] { ++forgets; };
        s.count = [this](const QString &n) { counts.append(n); };
        s.deck_miss = [this](const loader::MissRecord &r) { misses.push_back(r); };
        // With no answers set, Serato's record shows no loaded decks.
        s.serato_loaded_now = [this](const QStringList &) {
            return serato.empty() ? loader::SeratoDecks() : serato_next();
        };
        s.serato_live_session = [this](const QStringList &) { return serato_live; };
        // The disk: the library's look, unless the test answers for it (on the look's thread).
        s.song_place = [disk = disk](const QString &path) { return *disk ? (*disk)(path) : library::song_place(path); };
        // Plays the drag in the order of a real one: the files are noted, the test's hook runs,
        // the target shows its action, the button goes up, and the answer is returned. The waits
        // run the event loop, so the loader's timers and signals work meanwhile.
        s.exec_drag = [this](QDrag *drag, Qt::DropActions allowed, Qt::DropAction) {
            drops.append(drag->mimeData()->urls());
            allowed_actions = allowed;
            if (before_answer)
                before_answer();
            // A target that takes the drop says so while the pointer hovers over it.
            if (answer != Qt::IgnoreAction)
                emit drag->actionChanged(answer);
            // The target answers when the pointer lets go, as a real drop does.
            if (wait_release) {
                // Counts releases instead of asking released(), which would be satisfied by the
                // release of an earlier load. After 3 seconds the answer is given even without
                // one.
                const int before = desk.up_count();
                (void)QTest::qWaitFor([&] { return desk.up_count() > before; }, 3000);
            }
            return answer;
        };
        loader = std::make_unique<loader::DeckLoader>(popup.get(), &settings, s);
        QObject::connect(popup.get(), &ui::SearchPopup::lookRequested, loader.get(), &loader::DeckLoader::look_now);
        // This connection has no receiver object and lasts as long as the loader, which the
        // destructor ends while `messages` still exists.
        QObject::connect(loader.get(), &loader::DeckLoader::message, [this](const QString &t) { messages.append(t); });
    }
    // Gives a running load up to 5 seconds to finish. A test may already have reset the loader,
    // hence the check for null.
    ~LoaderRig() {
        (void)QTest::qWaitFor([this] { return !loader || !loader->busy; }, 5000);
        // The loader was given the window's bare pointer, so it has to go first.
        loader.reset();
        popup.reset();
    }

    // Songs shown in the window's list, each an empty file; the first is the current row.
    ui::TrackList songs(const QStringList &names) {
        ui::TrackList list;
        for (const QString &n : names) {
            // The files really exist in the temporary folder, so the library's own look at the
            // disk has something to find: "one" becomes one.mp3.
            QFile file(dir.filePath(n + QStringLiteral(".mp3")));
            file.open(QIODevice::WriteOnly);
            auto t = std::make_shared<library::Track>(file.fileName());
            t->title = n;
            t->display = n;
            list.append(t);
        }
        popup->fill(list);
        popup->select_row(0);
        return list;
    }
    void select_rows(const QList<int> &rows) {
        parts(*popup).table->clearSelection();
        // In extended selection each selectRow() would replace the row before it. Multi selection
        // lets them add up, and the usual mode is put back afterwards.
        parts(*popup).table->setSelectionMode(QAbstractItemView::MultiSelection);
        for (int r : rows)
            parts(*popup).table->selectRow(r);
        parts(*popup).table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    void set_looks(std::initializer_list<std::optional<LookResult>> l) {
        // Replaces whatever looks were left; the lock is needed because a running load may be
        // taking one.
        std::lock_guard lock(m);
        looks.assign(l.begin(), l.end());
    }
    // Waits until the load started by load() is over.
    bool finished() {
        // False after 20 seconds without an end, so tests assert on it. It is true at once when
        // nothing is loading, and it needs a loader that has not been reset.
        return QTest::qWaitFor([this] { return !loader->busy; }, 20000);
    }
    loader::SeratoDecks serato_next() {
        // The queue must not be empty; the service above checks that first. As with the looks, the
        // last answer stays and is repeated.
        loader::SeratoDecks d = serato.front();
        if (serato.size() > 1)
            serato.pop_front();
        return d;
    }
    // Searches the log backwards for the last move made with the button down and reads its
    // numbers, so "drag 300 200" gives 300, 200. Plain moves are passed over, and without a drag
    // the result is 0, 0.
    QPoint last_drag_point() const {
        const QStringList l = desk.log();
        for (auto it = l.rbegin(); it != l.rend(); ++it)
            if (it->startsWith(QStringLiteral("drag "))) {
                const QStringList p = it->split(QLatin1Char(' '));
                return QPoint(p[1].toInt(), p[2].toInt());
            }
        return {};
    }

    // Guards the queue of looks and the capture count, and is held while on_capture runs.
    std::mutex m;
    QTemporaryDir dir;
    core::settings::Settings settings;
    library::Library library;
    TestDesk desk;
    platform::ScopedLayer scoped;
    std::unique_ptr<ui::SearchPopup> popup;
    std::unique_ptr<loader::DeckLoader> loader;
    std::deque<std::optional<LookResult>> looks;
    std::function<std::optional<LookResult>()> screen;
    std::function<void()> on_capture, before_answer;
    bool capture_ok = true;
    int captures = 0;
    int forgets = 0;
    QStringList counts, messages;
    std::vector<loader::MissRecord> misses;
    // What Serato's record answers, one entry for each time the loader asks.
    std::deque<loader::SeratoDecks> serato;
    std::optional<QString> serato_live;
    Qt::DropAction answer = Qt::CopyAction;
    Qt::DropActions allowed_actions;
    // Turn off when before_answer plays the whole drag, release included.
    bool wait_release = true;
    // One entry for each drag, holding the URLs of the songs it carried.
    QList<QList<QUrl>> drops;
    // Set before the load: answers where a song's file is in place of the disk.
    std::shared_ptr<std::function<library::SongPlace(const QString &)>> disk =
        std::make_shared<std::function<library::SongPlace(const QString &)>>();
};

} // namespace velmora::loadertest
