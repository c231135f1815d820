#pragma once
// The pop-up search window, the one window the DJ works in during a set.
//
// Its concerns live in their own source files: the frame and its construction
// (searchpopup.cpp), the lines, showing, place and the song now (searchpopup_lines, _show,
// _place, _now), the search results, modes and keys (searchpopup_results, _modes, _keys,
// _world), and the Telegram downloads, playlist views and song menu (searchpopup_downloads,
// _lists). Self-contained parts are classes of their own: the list of songs (ResultsList), the
// playlist views' state (PlaylistView) and a bulk download's state (BulkDownload).
//
// The deck loader sees the window only through DeckHost. Everything on the GUI thread.
#include "kit/question.h"
#include "platform/sysutil.h"
#include "online/playlists.h"
#include "ui/bulkdownload.h"
#include "ui/deckhost.h"
#include "ui/latesearch.h"
#include "ui/playlistview.h"
#include "ui/prepmarks.h"
#include "ui/resultslist.h"
#include "ui/style.h"
#include "ui/worldlink.h"

#include <QDateTime>
#include <QMap>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QAbstractButton;
class QLabel;
class QMessageBox;
class QLineEdit;
class QPushButton;
class QSizeGrip;
class QTimer;

namespace velmora::library {
class Library;
}
namespace velmora::search {
class Searcher;
}
namespace velmora::history {
class History;
}
namespace velmora::settings {
class Settings;
}
namespace velmora::nowplaying {
class NowPlaying;
}
namespace velmora::traktor_view {
class Finder;
}

namespace velmora::ui {

class HintLine;
class TelegramLink;

// What the list shows: the search, or one of the suggestion lists the Tab key cycles through
// (★ play history, 🌍 DJ sets, 🎯 key and tempo, 🆕 new files).
enum class Mode { Search, Star, World, Match, New };
// The mode's name in counters and logs: "search", "star", "world", "match", "new".
QString mode_name(Mode mode);

class SearchPopup : public QWidget, public DeckHost {
    Q_OBJECT
public:
    // library, searcher and settings are kept, not owned; telegram is the Telegram source the
    // searcher lists songs of (none in editions without Telegram). Builds the hidden window.
    SearchPopup(library::Library *library, search::Searcher *searcher, settings::Settings *settings,
                TelegramLink *telegram = nullptr);
    // As above; look is the look at the DJ program's window the window starts when it opens.
    SearchPopup(library::Library *library, search::Searcher *searcher, settings::Settings *settings,
                TelegramLink *telegram, std::unique_ptr<traktor_view::Finder> look);
    ~SearchPopup() override;

    // ---- parts the shell hands over after construction (none until then)
    void set_history(history::History *history);
    void set_now_playing(nowplaying::NowPlaying *now_playing);
    // The DJ-set source as the 🌍 mode uses it; none: no sets.
    void set_world_link(WorldLink *link);
    // The online playlist sources by key ("youtube", "deezer", "spotify"); none in the tester
    // edition. Their answers come to on_sp_playlists and on_sp_tracks.
    void set_sources(const QMap<QString, playlists::PlaylistSource *> &sources);
    const QMap<QString, playlists::PlaylistSource *> &sources() const { return m_sources; }
    // How long one song of a bulk download may take before it counts as failed.
    void set_bulk_timeout(int ms) { m_bulk_timeout_ms = ms; }
    // The wall clock (local time and zone) the new songs and the day of the preparation marks
    // are read from.
    void set_clock(std::function<QDateTime()> now);
    // The playlist views' and the bulk download's state, for the code that drives them.
    PlaylistView &playlist_view() { return m_lists; }
    BulkDownload &bulk_download() { return m_bulk; }

    // ---- what the deck loader uses (DeckHost)
    TrackPtr selected_track() const override;
    TrackList selected_tracks() const override;
    traktor_view::Finder *look() const override;
    QStringList serato_dirs() const override;
    QPoint window_pos() const override;
    bool covers(QPoint global) const override;
    void park() override;
    bool parked() const override;
    void unpark(QPoint pos) override;
    void set_auto_loading(bool on) override;
    void set_dragging(bool on) override;
    QPoint drag_start() const override;
    QObject *drag_owner() override;
    bool pinned() const override;
    void focus_popup() override;
    void hide_popup(bool restore_focus = true) override;
    void show_message(const QString &text) override;
    void set_last_loaded(TrackPtr track) override;
    void mark_prep_added(const TrackList &tracks) override;
    void offer_spot(const QString &text) override;
    void show_tag_row(const QString &text, bool ask = true) override;
    void hide_tag_row() override;
    bool auto_loading() const { return m_auto_loading; }
    bool dragging() const { return m_dragging; }

    // ---- the song now
    // The library's current copy of the last song loaded into deck A or B; none before a load.
    TrackPtr last_loaded() const;
    // True when the last load, not the broadcast, names the song now (setting now_source).
    bool load_wins() const;
    // The library's song for the broadcast's song while the broadcast counts; none otherwise.
    TrackPtr on_air();
    // The song now: the broadcast's while it counts, else the last load.
    TrackPtr playing_track();

    // ---- lines
    void update_hint();
    void update_status();
    void update_now_line();
    // The tempo and key fragment of the song-now line (rich text); empty without either.
    static QString bpm_key_html(const TrackPtr &t);

    // ---- showing, hiding, focus
    void toggle();
    void show_popup();
    void show_help();
    void send_bug();
    // A question or menu of the window is open (the window does not hide meanwhile).
    bool dialog_open() const { return m_dialog_open; }

    // ---- size and place
    QSize saved_size() const;
    QPoint home_position() const;
    void reset_position();

    // ---- downloads
    // Asks (unless a stored answer says) whether the Hebrew tags of the song are reversed for
    // Traktor.
    bool ask_hebrew(const QString &what);

    // ---- search results, modes and keys
    Mode mode() const { return m_mode; }
    void set_mode(Mode mode);
    // Shows the songs with the current reasons, or with these reasons.
    void fill(const TrackList &rows);
    void fill(const TrackList &rows, Reasons reasons);
    // The rows in screen order and why each is shown.
    const TrackList &results() const;
    const Reasons &reasons() const;
    void select_row(int r);
    void move_selection(int step, bool wrap = true);
    void extend_selection_down();
    // Shift+↑: the selected songs of the DJ's own to the preparation list.
    void request_prep();
    // Path keys of the songs sent to the preparation list today.
    QSet<QString> prep_added_today() const;
    // The reference song of the suggestion modes and where it comes from.
    std::pair<TrackPtr, QString> reference_track();
    QList<std::pair<TrackPtr, QString>> find_matches(const Track &ref);
    // A song named "artist - title" (a set list's or an online playlist's): the DJ's file, a
    // Telegram song, else an idea row.
    TrackPtr match_world(const QString &name);
    // As match_world; second: found by the title alone.
    std::pair<TrackPtr, bool> match_song(const QString &artist, const QString &title);

    // ---- playlist views, bulk download, the song menu
    // Leaves the playlist side: the search typed before it comes back and is searched again.
    void exit_playlist_view();
    void on_escape();
    // Opens the playlist a pasted link names (its source must be connected).
    void open_link(const QString &key, const QString &pid);
    // The song menu's search for playlists that hold the song, on the given sources in order.
    void sp_playlists_for(const TrackPtr &track, const QStringList &keys);
    void ask_bulk_download();
    void start_bulk_download();
    // Stops a running bulk download: the songs not started are dropped.
    void cancel_bulk_download();
    // Moves the DJ's own songs among tracks to the Trash after one question; the library and
    // the list drop them.
    void delete_tracks(const TrackList &tracks);
    bool ask_delete(const TrackList &tracks);
    // Reverses the songs' Hebrew tags for Traktor, or puts normal Hebrew back.
    void hebrew_for_traktor(const TrackList &tracks, bool reverse);

signals:
    void deckRequested(int deck);
    void manualDrag(const velmora::ui::TrackList &tracks);
    void tagAnswered(bool yes);
    void spotAnswered(bool yes);
    void settingsRequested();
    void sourceSetupRequested(const QString &key);

public slots:
    void on_sp_playlists(int no, const velmora::playlists::Playlists &found, const QString &error, const QString &note);
    void on_sp_tracks(int no, const velmora::playlists::Playlist &playlist, const velmora::playlists::Songs &songs,
                      const QString &error);
    void on_now_playing(const QString &artist, const QString &title);
    void on_download_progress(const QString &name, int pct);
    // chat and message name the Telegram post the file came from (0 when not known: the file
    // is then matched to the bulk download's song by its name).
    void on_downloaded(const QString &path, qint64 chat = 0, qint64 message = 0);
    // chat and message name the failed download's Telegram post (0 when the failure is not a
    // download's, such as a failed sync).
    void on_download_failed(const QString &msg, qint64 chat = 0, qint64 message = 0);
    void run_search(const std::optional<QString> &select_path = std::nullopt);
    void on_header_click(int col);
    void show_recommendations();
    void show_world();
    void show_matches();
    void show_new();
    void on_library_changed();
    void cycle_mode(bool backwards = false);
    void on_world_done(const velmora::library::TrackPtr &ref, const velmora::ui::WorldRows &rows, const QString &error,
                       bool final = true);

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void build();
    bool dispatch(QObject *obj, QEvent *event); // the keys and mouse rules behind eventFilter
    RowMarks row_marks();
    void on_typed(const QString &text);
    void on_pin(bool on);
    void hide_if_inactive();
    void save_geometry();
    void save_pos();
    void leave_search(Mode mode);
    void clear_box(); // empties the search box without a text-changed notice
    void show_suggestions(Mode mode, const QList<std::pair<TrackPtr, QString>> &rows);
    void fill_new(const std::optional<QString> &select_path = std::nullopt);
    // The found songs shown: the just-downloaded song first, then the row of select_path current.
    void show_found(TrackList rows, Reasons why, std::optional<QString> select_path);
    // The whole answer of a search whose fuzzy matches came late, for the query typed then.
    void on_late_found(const TrackList &rows, const QString &query);
    // ---- the playlist side (searchpopup_lists.cpp, _shopping.cpp, _songmenu.cpp)
    void reset_playlist_view();
    void replace_downloaded(const QString &path);
    void bulk_next();
    void bulk_timed_out();
    bool on_list_enter();
    void toggle_source(const QString &key);
    bool src_ready(const QString &key);
    void set_src_checked(const QStringList &keys);
    void restore_checks();
    void enter_source(const QString &key);
    void enter_common(const QString &key, const QStringList &checked);
    void set_sp_status(const QString &text);
    void sp_request(const QList<std::pair<QString, int>> &reqs);
    void sp_search(const QString &text);
    void open_sp_playlist(const playlists::Playlist &pl);
    void sp_build_step();
    void sp_refresh_summary();
    void update_bulk_button();
    void restore_stash();
    void on_context_menu(const QPoint &pos);
    // Runs a question box of the window (on top, right to left, the application's title and
    // icon) modally; the window stays open meanwhile and is active again afterwards.
    int ask(const kit::Question &question);

    // ---- kept, not owned
    library::Library *m_library;
    search::Searcher *m_searcher;
    settings::Settings *m_settings;
    TelegramLink *m_telegram; // none without Telegram
    history::History *m_history = nullptr;
    nowplaying::NowPlaying *m_now_playing = nullptr;
    WorldLink *m_world_link = nullptr;
    QMap<QString, playlists::PlaylistSource *> m_sources;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };

    // ---- the window's own state
    std::unique_ptr<traktor_view::Finder> m_look; // the look at the DJ program's window
    std::optional<sysutil::AppHandle> m_prev_fg;  // front application at the last opening
    bool m_dragging = false;
    bool m_auto_loading = false;
    bool m_placing = false;     // the window sizes and places itself (not stored)
    bool m_user_moving = false; // the DJ moves the window (its place is stored)
    bool m_dialog_open = false;
    std::optional<QPoint> m_press; // viewport position of a press on the list
    Mode m_mode = Mode::Search;
    QString m_saved_query; // the typed search a suggestion mode returns to
    std::optional<QString> m_just_downloaded;
    bool m_jd_keep = false; // the downloaded file stays the current row until the DJ moves
    TrackPtr m_world_ref;   // the reference of the latest world request
    QString m_world_where;  // where that reference came from
    PrepMarks m_prep_marks; // shared with the loader's worker thread
    PlaylistView m_lists;
    BulkDownload m_bulk;
    QTimer *m_bulk_timer = nullptr; // one song of a bulk download takes too long
    int m_bulk_timeout_ms = 10 * 60 * 1000;
    bool m_delete_ok = false; // "כן לכל הסשן": no more Trash questions this run

    // The song now: the last song loaded into deck A or B and when; the library's song for the
    // broadcast (artist, title, path), looked up again when the library changes after a miss.
    TrackPtr m_last_loaded;
    double m_loaded_at = 0.0;
    struct PlayingCache {
        std::optional<std::tuple<QString, QString, QString>> key;
        TrackPtr track;
        quint64 version = 0;
    } m_playing_cache;

    // ---- widgets
    QWidget *m_frame = nullptr;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_settings_btn = nullptr, *m_pin = nullptr, *m_help_btn = nullptr, *m_bug_btn = nullptr;
    QPushButton *m_star = nullptr, *m_globe = nullptr, *m_match_btn = nullptr, *m_new_btn = nullptr;
    QMap<QString, QPushButton *> m_src_btns;
    QLabel *m_now_line = nullptr;
    QPushButton *m_bulk_btn = nullptr;
    ResultsList *m_list = nullptr;
    QWidget *m_offer_row = nullptr;
    QLabel *m_offer_text = nullptr;
    QPushButton *m_offer_yes = nullptr, *m_offer_no = nullptr;
    QWidget *m_tag_row = nullptr;
    QLabel *m_tag_text = nullptr;
    QPushButton *m_tag_yes = nullptr, *m_tag_no = nullptr;
    QLabel *m_status = nullptr;
    HintLine *m_hint = nullptr;
    QSizeGrip *m_grip = nullptr;
    QTimer *m_search_timer = nullptr;    // 35 ms -> run_search
    QTimer *m_save_pos_timer = nullptr;  // 400 ms -> save_pos
    QTimer *m_save_size_timer = nullptr; // 500 ms -> save_geometry
    QTimer *m_msg_timer = nullptr;       // ends the passing message in the status line

    // Last: goes first, waiting for a run under way while everything its answer touches lives.
    std::unique_ptr<LateSearch> m_late;
};

} // namespace velmora::ui
