#pragma once
// The deck loader: turns the search window's load requests into real drops on the DJ program.
//
// Shift with an arrow key asks for deck A (0), deck B (1) or the preparation list (PREP). The
// loader picks the songs, chooses the drop point from the screen reading, the DJ's taught spots
// and the calibrated positions (never a guessed point), then carries the files there with the
// real pointer: a worker thread presses, moves and releases the mouse while the GUI thread runs
// a genuine drag of the files' URLs. Rekordbox's preparation list is filled by a keyboard script
// on a worker thread instead. After the drop the loader checks the result where the DJ program
// shows it, records misses for the session report and tells the DJ through `message`.
//
// One loader lives for the whole run. Everything runs on the GUI thread except the mouse script
// and the tag-list script; those meet the GUI thread only through queued signals, the `started`
// event and atomic flags, and never touch a destroyed loader: both run on the loader's own pool,
// and the loader stops them at their next step and waits for them when it goes.
//
// Source files by concern: deckloader.cpp (choice of the drop point), drag.cpp (the real drag),
// checks.cpp (load checks), spots.cpp (taught spots, session state, miss records),
// manualdrag.cpp (the DJ's own drag and the spot offer), tagscript.cpp (Rekordbox's tag list),

#include "loader/services.h"
#include "library/track.h"
#include "platform/sysutil.h"
#include "screen/finder.h"
#include "screen/traktor_view.h"
#include "ui/deckhost.h"
#include "ui/style.h"

#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QDrag;
class QTimer;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::loader {

using library::Track;
using library::TrackPtr;
using screen::LookResult;
using ui::DeckHost;
using ui::PREP;
using ui::TrackList;

// A one-shot event two threads share: set once, waited for with a time-out.
class OneShot {
public:
    OneShot();
    void set();
    bool is_set() const;
    // True when set within the time.
    bool wait(int ms);

private:
    struct State;
    std::shared_ptr<State> d;
};

// The deck letter of a deck number: "B" for 1, "A" for any other.
QString deck_letter(int deck);
// A song's name in the DJ's messages: its display text, else its file name.
QString song_name(const library::Track &t);
// The window-size key of a rectangle: width and height each rounded to a multiple of ten (a half
// to the even number), "1440x880" for a window of 1440 by 877.
QString size_key(const platform::Rect &rect);
// The pointer's path from the start to the drop point: 14 steps, floor division, the last one on
// the drop point.
QList<QPoint> drag_path(QPoint from, QPoint to);

// Why the mouse script called a drag off before the drop, written by it and read by the GUI
// thread once the drag has ended: the DJ program's window went (closed, minimised, stopped), or
// something other than it came in front at the drop point.
struct CallOff {
    std::mutex mutex;
    QString why;                            // empty: not called off
    std::optional<platform::DjWindow> went; // the DJ program's window as it stood then; none: covered
    bool aim = false;                       // the drop would not land where the load aims (DragPlan::off_aim)
    bool own = false;                       // a window of this program stood in front at the drop point
};

// Chosen songs whose files are not at their place: gone from the disk (deleted or renamed since
// the scan), or on a drive or in a folder that is away (library::SongPlace).
struct MissingSongs {
    TrackList gone;
    QList<std::pair<TrackPtr, library::SongPlace>> away;
};

class DeckLoader;
// Shared by the loader and its worker threads: the loader while it lives.
struct LoaderLink {
    std::mutex mutex;
    DeckLoader *loader = nullptr;
};

class DeckLoader : public QObject {
    Q_OBJECT
public:
    // host: the window the songs are loaded from (kept, not owned); look: the look at the DJ
    // program's window (by default the screen's own).
    DeckLoader(DeckHost *host, core::settings::Settings *settings, LoaderServices services = {},
               std::unique_ptr<screen::Finder> look = nullptr);
    ~DeckLoader() override;

    // ---- the look at the DJ program's window (GUI thread)
    // Slot of the search window's lookRequested: a fresh look as the window opens.
    void look_now(bool traktor_in_front);
    // The look of the last opening; the loads use and spend it.
    screen::Finder *look() const { return m_look.get(); }

    // ---- the load (GUI thread)
    // One load from its key to the end of its drag, in the steps it goes through: what the DJ asked
    // for (the deck, the songs, the calibrated position and the first word to the DJ); the choice
    // of the drop point (the look, the taught spot, how the point was found); the reach of it (the
    // DJ program's window on screen and answering, the look still showing the window as it is, the
    // point in sight); the drag (its points, its start and its watch). The drag, the checks and the
    // messages read it; it stays as the last load left it until the next one.
    struct LoadState {
        // What a load leaves to the next: whether one runs (set as its drag or tag-list script
        // starts, cleared as it ends; read by any thread), whether one is choosing its point (the
        // step-aside and the look at the disk let events through, and a second key then must not
        // start a load beside it), the number of the load whose drag may start and that of the
        // last one whose drag ran, and the word on the songs of this load gone from the disk or
        // away, for its closing message. Every load's state shares the one the loader made.
        struct Run {
            std::atomic<bool> busy{false};
            bool choosing = false;
            quint64 load_id = 0;
            quint64 drag_done = 0;
            QString gone_note;
        };
        std::shared_ptr<Run> run = std::make_shared<Run>();
        int deck = 0;
        QString letter; // "A" or "B"; empty for the preparation list
        QString what;   // as the log names the load: "deck A", "deck B", "prep"
        TrackList tracks;
        std::optional<QPoint> pos;      // the drop point (screen coordinates); none: nothing is dropped
        std::optional<QString> via;     // how it was found: "manual", "screen", "spot" or none
        QString message;                // what the DJ is told when nothing is dropped
        QString why;                    // and what the log says then
        std::optional<LookResult> view; // the look of the key
        std::optional<LookResult> seen; // the look the point comes from
        bool fresh = false;             // `seen` was taken at this key, after it was pressed
        bool from_look = false;         // `pos` is one of `seen`'s points
        std::optional<QPoint> spot;     // the taught spot of the deck
        // The drag: where it starts and drops, the search window's place and the pointer's
        // before it, the events that it has begun and ended, whether it reports an action taken,
        // and whether the mouse script called it off.
        QPoint target, home, orig, src;
        OneShot started, ended;
        std::shared_ptr<std::atomic<bool>> taken;
        std::shared_ptr<CallOff> called_off = std::make_shared<CallOff>();
        // Why a drop now would not land where the load aims (DragPlan::off_aim).
        std::function<QString(bool label)> off_aim;
    };
    // Slot of the search window's deckRequested: the steps below, then the drag.
    void load(int deck);
    // The look to load by now, or none; with `deck`, for a load onto that deck (the opening's look
    // may serve with the decks it has read before it ends). When there is none, `why` says why
    // (for the log); `fresh` tells whether the look was taken now.
    std::optional<LookResult> _look(std::optional<char> deck = std::nullopt, QString *why = nullptr,
                                    bool *fresh = nullptr);
    // The DJ program's window rectangle: the look's, else the window on screen now, else none.
    std::optional<platform::Rect> _rect(const std::optional<LookResult> &view = std::nullopt) const;

    // ---- the real drag
    // Body of the mouse thread (any thread; touches only the mouse layer and the link to this loader).
    struct DragPlan {
        QPoint src, target;
        OneShot started;
        quint64 id = 0;
        // Whether the drag reports an action other than IgnoreAction now, set by the GUI thread:
        // where the system shows no answers of the windows themselves (platform::drop_answer),
        // the mouse releases once it does.
        std::shared_ptr<std::atomic<bool>> taken;
        // Where the mouse script says why it called the drag off.
        std::shared_ptr<CallOff> called_off;
        // Set by the GUI thread once the drag has ended (after calling it off, the mouse script
        // lets go only then).
        OneShot ended;
        // Why a drop now would not land where the load aims (empty while it would): the DJ
        // program's window moved or changed size since the look, or, with `label`, the deck's
        // own label no longer shows where the look read it. Any thread.
        std::function<QString(bool label)> off_aim;
        // The search window's native id, which the drag waits to leave its way (0: the host is no
        // window of its own, and any window of this program counts).
        std::uint64_t search = 0;
    };
    // The DJ's word for a drag `off_aim` called off.
    QString off_aim_text(const QString &why) const;
    static void _mouse_script(const DragPlan &plan, const std::shared_ptr<LoaderLink> &link);
    void _do_drag();
    void _cancel_stuck_drag();

    // ---- load checks (GUI thread)
    void check_serato(int deck, const QString &path, QPoint target, const std::optional<QString> &via, int tries = 4);
    void check_drop(Qt::DropAction result, int deck, QPoint target, const std::optional<QString> &via);

    // ---- taught spots and session state (GUI thread)
    std::optional<QPoint> learned(const QString &letter, const std::optional<platform::Rect> &rect) const;
    void learn(const QString &letter, QPoint pt, const std::optional<platform::Rect> &rect);
    void forget(const std::optional<QString> &letter = std::nullopt,
                const std::optional<platform::Rect> &rect = std::nullopt);
    bool has_learned() const;
    void end_session();
    void _report_miss(const QString &name, const QString &why, const std::optional<LookResult> &view = std::nullopt,
                      const std::optional<QString> &via = std::nullopt);

    // ---- the DJ's own drag and the spot offer (GUI thread)
    void manual_drag(const TrackList &tracks);
    std::optional<QString> deck_at(QPoint pt, const std::optional<LookResult> &view) const;
    // accepted: the DJ program took the drop (a drop it ignored never moves a learned spot).
    void _offer_spot(QPoint end, const std::optional<LookResult> &view, const TrackList &tracks, bool accepted = true);
    QString _arrow(const QString &letter) const;
    void answer_spot(bool yes);

    // ---- Rekordbox's tag list
    void _rb_tag_start(const TrackList &tracks);
    void answer_tag(bool yes);
    QString _rb_find_key() const;
    QString _rb_tag_key() const;
    QString _rb_tag_label() const;
    static QStringList _rb_queries(const library::Track &t);
    // Worker thread. Pair (song count, first song row) as the screen shows now.
    std::pair<std::optional<int>, std::optional<QPoint>> _rb_list();
    // The list as the screen shows it now (none without a reading).
    std::optional<screen::BrowserInfo> rb_browser();
    // Reads the list until `shown` takes what it shows or `seconds` have passed (at least one
    // reading, after a short pause); the last reading.
    std::optional<screen::BrowserInfo>
    rb_watch(double seconds, const std::function<bool(const std::optional<screen::BrowserInfo> &)> &shown);
    // How long the look at the disk for the chosen songs' files may take at most: a file whose
    // disk has not answered by then (a sleeping drive, a share that stopped answering) counts as
    // there.
    static constexpr int SONG_LOOK_MS = 150;
    // The pause before the first reading of a watch (the program takes the key or the click),
    // and between two readings, in seconds.
    static constexpr double RB_FIRST_LOOK = 0.08;
    static constexpr double RB_LOOK_AGAIN = 0.03;
    bool _rb_select(QPoint row);
    // After typing q into the search box: the count and first row shown, and whether the list
    // visibly took the search (its count changed from `before`).
    struct RbSearch {
        std::optional<int> count;
        std::optional<QPoint> row;
        bool reacted = false;
    };
    RbSearch _rb_search(const QString &q, std::optional<int> before);
    void _rb_clear(std::optional<int> shown);
    void _rb_tag_script(const TrackList &tracks, QPoint row0, std::optional<int> count0);

    // ---- state (fields named as the rest of the program reads them)
    DeckHost *host;
    core::settings::Settings *settings;
    QMap<QString, QPoint> session_spots;
    QSet<QString> asked;
    std::optional<std::pair<QString, QPoint>> pending;
    QSet<QString> bad_auto;

    // The load being made, or the last one (set by load before the worker starts, unchanged
    // while busy).
    LoadState state;
    // Whether a load runs (LoadState::Run::busy).
    std::atomic<bool> &busy = state.run->busy;
    // Its songs and the pointer's place before it, as the tag-list script names them.
    TrackList &tracks = state.tracks;
    QPoint &orig = state.orig;

    // The keyboard layout the tag-list script switched away from.
    std::optional<platform::InputSource> _rb_kb;

    // Time the pointer waits between the steps of the tag-list script, in ms (tests shorten them).
    double rb_wait_scale = 1.0;

signals:
    void _begin(quint64 id);
    // The mouse script called the drag off (LoadState::called_off): the GUI thread cancels it.
    void _call_off(quint64 id);
    void message(const QString &text);
    // The mouse script failed before it pressed: the GUI thread ends the load.
    void _mouse_failed(quint64 id);
    // The tag-list script is over: sent songs (for the preparation marks) and the text for the DJ.
    void _rb_done(const velmora::ui::TrackList &sent, const QString &text);

private:
    // The steps of a load (see LoadState). Each returns false when the load ends there, having
    // said why in the state.
    // What the DJ asked for: the songs, the letter, the calibrated position, the first word.
    LoadState asked_for(int deck) const;
    // Leaves out the songs of a load onto `deck` gone from the disk (they leave the list and the
    // library) or whose drive or folder is away (they stay); false when none is left (the DJ has
    // been told).
    bool leave_out_gone(TrackList &songs, int deck, const QString &what);
    // The DJ program's window is there to drop on: on screen and answering.
    bool window_ready(LoadState &s);
    // The drop point: the look's, the taught spot or the calibrated position.
    void choose(LoadState &s);
    // The point reached: the window still ready, the look still the window as it is (else one look
    // more), the point in sight (else another point of the deck that shows).
    bool reach(LoadState &s);
    // The drag starts: the mouse script on its thread.
    void start();
    // The mouse script's check of where the drop would land (DragPlan::off_aim), for the load.
    std::function<QString(bool label)> aim_check(const LoadState &s) const;
    // Nothing is dropped: the log's line, the miss record, the DJ's message.
    void nothing_dropped(const LoadState &s, bool record = true);
    // Why the look the point comes from no longer tells where the point is (the window moved, or
    // the marks it read at the deck show otherwise now); empty when it still does.
    QString stale(const LoadState &s) const;
    // The point as `look` gives it for the load, with `via` "screen" for a deck.
    void take_point(LoadState &s, const std::optional<LookResult> &look) const;
    // The chosen songs whose files are not at their place, in order; the events of the GUI
    // thread run meanwhile, for SONG_LOOK_MS at most.
    MissingSongs gone_from_disk(const TrackList &songs);
    // The text for the DJ, after the word on the songs of this load gone from the disk when some
    // are (given once).
    QString noted(const QString &text);
    // The drag of the songs' file URLs, kept until the next drag.
    QDrag *make_drag(const TrackList &songs);
    void mark_look_used();
    // The DJ program's window is no longer where the look saw it.
    bool window_moved(const LookResult &view) const;
    // The running load as its log lines name it: "deck A", "deck B" or "prep".
    QString load_name() const;
    void count(const QString &name);
    void end_drag(Qt::DropAction action, bool failed);
    void on_mouse_failed(quint64 id);
    void on_call_off(quint64 id);
    void on_rb_done(const TrackList &sent, const QString &text);
    void rb_wait(double seconds) const;

    LoaderServices m_services;
    std::unique_ptr<screen::Finder> m_look;
    std::shared_ptr<LoaderLink> m_link;
    // The mouse and tag-list scripts' threads, and the request that they stop because the loader
    // goes away.
    QThreadPool m_scripts;
    std::atomic<bool> m_stopping{false};
    QPointer<QDrag> m_drag; // kept until the next drag: the target may fetch its data late
    QPointer<QTimer> m_stuck_timer;
    Qt::DropAction m_action = Qt::IgnoreAction;
};

} // namespace velmora::loader
