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
    // Slot of the search window's deckRequested: chooses the drop point and starts the load.
    void load(int deck);
    // The look to load by now, or none; with `deck`, for a load onto that deck (the opening's look
    // may serve with the decks it has read before it ends). When there is none, `why` says why
    // (for the log).
    std::optional<LookResult> _look(std::optional<char> deck = std::nullopt, QString *why = nullptr);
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
    };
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
    std::atomic<bool> busy{false};
    QMap<QString, QPoint> session_spots;
    QSet<QString> asked;
    std::optional<std::pair<QString, QPoint>> pending;
    QSet<QString> bad_auto;
    std::optional<QString> via;

    // The load being made (set by load before the worker starts, unchanged while busy).
    int deck = 0;
    TrackList tracks;
    QPoint target, home, orig, src;
    OneShot started;
    std::shared_ptr<std::atomic<bool>> taken;

    // The keyboard layout the tag-list script switched away from.
    std::optional<platform::InputSource> _rb_kb;

    // Time the pointer waits between the steps of the tag-list script, in ms (tests shorten them).
    double rb_wait_scale = 1.0;

signals:
    void _begin(quint64 id);
    void message(const QString &text);
    // The mouse script failed before it pressed: the GUI thread ends the load.
    void _mouse_failed(quint64 id);
    // The tag-list script is over: sent songs (for the preparation marks) and the text for the DJ.
    void _rb_done(const velmora::ui::TrackList &sent, const QString &text);

private:
    // The step of a load that looks at the chosen songs' files first: the songs still at their
    // place stay in `songs`; false when none is (the DJ was told why, and nothing is loaded).
    bool keep_found(TrackList &songs, int deck_, const QString &what);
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
    void on_rb_done(const TrackList &sent, const QString &text);
    void rb_wait(double seconds) const;

    LoaderServices m_services;
    std::unique_ptr<screen::Finder> m_look;
    std::shared_ptr<LoaderLink> m_link;
    // The mouse and tag-list scripts' threads, and the request that they stop because the loader
    // goes away.
    QThreadPool m_scripts;
    std::atomic<bool> m_stopping{false};
    bool m_choosing = false; // load is choosing a drop point (the step-aside processes events)
    quint64 m_load_id = 0;   // number of the load whose drag may start
    quint64 m_drag_done = 0; // number of the last load whose drag ran
    QPointer<QDrag> m_drag;  // kept until the next drag: the target may fetch its data late
    QPointer<QTimer> m_stuck_timer;
    Qt::DropAction m_action = Qt::IgnoreAction;
    QString m_gone_note; // the songs of this load gone from the disk or away, for its closing message
};

} // namespace velmora::loader
