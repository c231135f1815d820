#pragma once
// The pop-up search window, the one window the DJ works in during a set.
//
// The window is a front: its own source files hold the frame and its construction
// (searchpopup.cpp), the lines, showing, place and the song now (searchpopup_lines, _show,
// _place, _now), and the search results, modes and keys (searchpopup_results, _modes, _keys,
// _world). The rest are classes with their own state: the list of songs (ResultsList), the
// playlist side with its shopping list and bulk download (PlaylistSide over PlaylistState and
// BulkDownload), the song menu (SongMenu) and the Telegram downloads' feedback with the Hebrew
// question (DownloadFeedback).
//
// The deck loader sees the window only through DeckHost. Everything on the GUI thread.
#include "kit/question.h"
#include "platform/sysutil.h"
#include "online/playlists.h"
#include "ui/deckhost.h"
#include "ui/latesearch.h"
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
namespace velmora::search::history {
class History;
}
namespace velmora::core::settings {
class Settings;
}
namespace velmora::search::nowplaying {
class NowPlaying;
}

namespace velmora::ui {

class DownloadFeedback;
class HintLine;
class PlaylistSide;
class SongMenu;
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
    SearchPopup(library::Library *library, search::Searcher *searcher, core::settings::Settings *settings,
                TelegramLink *telegram = nullptr);
    ~SearchPopup() override;

    // ---- parts the shell hands over after construction (none until then)
    void set_history(search::history::History *history);
    void set_now_playing(search::nowplaying::NowPlaying *now_playing);
    // The DJ-set source as the 🌍 mode uses it; none: no sets.
    void set_world_link(WorldLink *link);
    // The online playlist sources by key ("youtube", "deezer", "spotify"); none in the tester
    // edition. Their answers go to the playlist side (PlaylistSide::on_sp_playlists, on_sp_tracks).
    void set_sources(const QMap<QString, online::playlists::PlaylistSource *> &sources);
    const QMap<QString, online::playlists::PlaylistSource *> &sources() const;
    // The wall clock (local time and zone) the new songs and the day of the preparation marks
    // are read from.
    void set_clock(std::function<QDateTime()> now);
    // The window's parts with state of their own.
    PlaylistSide &playlists() { return *m_side; }
    SongMenu &song_menu() { return *m_song_menu; }
    DownloadFeedback &downloads() { return *m_downloads; }

    // ---- what the deck loader uses (DeckHost)
    TrackPtr selected_track() const override;
    TrackList selected_tracks() const override;
    // A library that cannot change its cache logs it; the rows leave the list all the same.
    void forget_tracks(const TrackList &gone) override;
    QPoint window_pos() const override;
    bool covers(QPoint global) const override;
    void step_aside() override;
    void come_back(QPoint pos) override;
    void set_auto_loading(bool on) override;
    void set_dragging(bool on) override;
    QPoint drag_start() const override;
    QObject *drag_owner() override;
    bool pinned() const override;
    void focus_popup() override;
    void hide_popup(bool restore_focus = true) override;
    void show_message(const QString &text) override;
    // A mode's own heading on the status line: a message still in its time no longer brings the
    // counts back over it.
    void set_mode_line(const QString &text);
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
    void set_dialog_open(bool open) { m_dialog_open = open; }
    // Runs a question box of the window (on top, right to left, the application's title and
    // icon) modally; the window stays open meanwhile and is active again afterwards.
    int ask(const kit::Question &question);

    // ---- size and place
    QSize saved_size() const;
    QPoint home_position() const;
    void reset_position();

    // ---- downloads: what the Telegram source's wiring reaches, handed to DownloadFeedback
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

signals:
    // At each opening with automatic positions on, before the window shows: the deck loader looks
    // at the DJ program's window now (traktor_in_front: the DJ program had the front).
    void lookRequested(bool traktor_in_front);
    void deckRequested(int deck);
    void manualDrag(const velmora::ui::TrackList &tracks);
    void tagAnswered(bool yes);
    void spotAnswered(bool yes);
    void settingsRequested();
    void sourceSetupRequested(const QString &key);

public slots:
    void on_now_playing(const QString &artist, const QString &title);
    // The Telegram source's download signals, handed to DownloadFeedback (see there).
    void on_download_progress(const QString &name, int pct);
    void on_downloaded(const QString &path, qint64 chat = 0, qint64 message = 0);
    void on_download_failed(const QString &msg, qint64 chat = 0, qint64 message = 0);
    void run_search(const std::optional<QString> &select_path = std::nullopt);
    void on_header_click(int col);
    void show_recommendations();
    void show_world();
    void show_matches();
    void show_new();
    void on_library_changed();
    void cycle_mode(bool backwards = false);
    void on_world_done(const velmora::library::TrackPtr &ref, const velmora::online::world::Rows &rows,
                       const QString &error, bool final = true);

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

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
    // The status line tells how many songs are marked for Shift+↑ ...
    void show_marked_count(qsizetype n);
    // ... for as long as those very rows are the marked ones: once the marks change (a new list,
    // a click, a move), the line goes back to the normal status.
    void drop_stale_count();

    // ---- kept, not owned
    library::Library *m_library;
    search::Searcher *m_searcher;
    core::settings::Settings *m_settings;
    TelegramLink *m_telegram; // none without Telegram
    search::history::History *m_history = nullptr;
    search::nowplaying::NowPlaying *m_now_playing = nullptr;
    WorldLink *m_world_link = nullptr;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };

    // ---- the window's own state
    std::optional<platform::AppHandle> m_prev_fg; // front application at the last opening
    bool m_dragging = false;
    bool m_auto_loading = false;
    bool m_placing = false;     // the window sizes and places itself (not stored)
    bool m_user_moving = false; // the DJ moves the window (its place is stored)
    // A press on the window's own parts that moves it (no edge) or resizes it (the edges grabbed),
    // from where it was pressed (global) and the window's place and size then.
    struct FrameDrag {
        Qt::Edges edges;
        QPoint from;
        QRect start;
    };
    std::optional<FrameDrag> m_frame_drag;
    bool m_dialog_open = false;
    std::optional<QPoint> m_press; // viewport position of a press on the list
    Mode m_mode = Mode::Search;
    QString m_saved_query;                   // the typed search a suggestion mode returns to
    TrackPtr m_world_ref;                    // the reference of the latest world request
    QString m_world_where;                   // where that reference came from
    PrepMarks m_prep_marks;                  // shared with the loader's worker thread
    PlaylistSide *m_side = nullptr;          // a child object of the window
    DownloadFeedback *m_downloads = nullptr; // a child object of the window
    std::unique_ptr<SongMenu> m_song_menu;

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
    QString m_count_line;                // the marked count the status line shows, if it does
    TrackList m_counted;                 // the rows that count was made for
    bool m_redrawing = false;            // the rows are drawn again, their marks kept

    // Last: goes first, waiting for a run under way while everything its answer touches lives.
    std::unique_ptr<LateSearch> m_late;
};

} // namespace velmora::ui
