#pragma once
// The pop-up search window, the one window the DJ works in during a set.
//
// One object shared by four concerns, each in its own source files: the frame, lines, showing
// and place (searchpopup_*.cpp of this area), the search results, modes and keys, the deck
// loader's drag (which drives the fields dragging, auto_loading, last_loaded and
// pending_spot_text), and the shopping lists, bulk download and song menu. They meet on the
// named fields below, all on the GUI thread. Field names and starting values are shared
// contract: change them only together with every user.
#include "library/track.h"
#include "platform/sysutil.h"
#include "ui/prepmarks.h"
#include "ui/style.h"
#include "ui/worldlink.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

class QLabel;
class QLineEdit;
class QPushButton;
class QSizeGrip;
class QTableWidget;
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
namespace velmora::world {
class WorldSource;
}
namespace velmora::playlists {
class PlaylistSource;
struct Playlist;
}

namespace velmora::ui {

class TelegramLink;

using library::Track;
using library::TrackPtr;
using TrackList = QList<TrackPtr>;
// Why a row is shown, keyed by the row's track object itself (identity, not path).
using Reasons = std::unordered_map<TrackPtr, QString>;
using PlaylistPtr = std::shared_ptr<const playlists::Playlist>;
using PlaylistList = QList<PlaylistPtr>;

// The library track found for the broadcast song (artist, title, path); none when it has none.
// version: the library snapshot the look-up ran on.
struct PlayingCache {
    std::optional<std::tuple<QString, QString, QString>> key;
    TrackPtr track;
    quint64 version = 0;
};

// A shopping list kept aside while one of its missing songs is searched, and a shopping-list
// build under way: their content belongs to the shopping-list code.
struct SpStash;
struct SpBuild;

class SearchPopup : public QWidget {
    Q_OBJECT
public:
    // library, searcher and settings are kept, not owned; telegram is the Telegram source the
    // searcher lists songs of (none in editions without Telegram). Builds the hidden window.
    SearchPopup(library::Library *library, search::Searcher *searcher, settings::Settings *settings,
                TelegramLink *telegram = nullptr);
    ~SearchPopup() override;

    // ---- state (shared by the window's concerns; starting values as below)
    library::Library *library;                     // 1
    search::Searcher *searcher;                    // 2
    settings::Settings *settings;                  // 3
    TelegramLink *telegram;                        // 4  none without Telegram
    TrackList results;                             // 5  rows in screen order
    std::optional<sysutil::AppHandle> prev_fg;     // 6  front application at the last opening
    bool dragging = false;                         // 7  a drag of songs out of the window runs
    bool auto_loading = false;                     // 8  the deck loader moves the window itself
    std::unique_ptr<traktor_view::Finder> finder;  // 9  the look at the DJ program's window
    history::History *history = nullptr;           // 10 assigned by the shell
    nowplaying::NowPlaying *nowplaying = nullptr;  // 11 assigned by the shell
    Reasons reasons;                               // 12
    std::optional<QString> _just_downloaded;       // 13
    bool _jd_keep = false;                         // 14
    // 15: last_loaded (property below)
    PlayingCache _playing_cache;                   // 16
    bool _delete_ok = false;                       // 17
    std::optional<int> sort_col;                   // 18
    bool sort_desc = false;                        // 19
    TrackList unsorted;                            // 20
    // 21: mode (property below)
    QString _saved_query;                          // 22
    // 23, 24: the songs sent to the preparation list today and their day live in prep_marks.
    QMap<QString, playlists::PlaylistSource *> sources;  // 25 assigned by the shell
    std::optional<QString> sp_mode;                // 26 none, "playlists" or "list"
    std::optional<QString> pl_src;                 // 27
    QSet<int> _sp_req;                             // 28
    QMap<QString, int> _sp_pending;                // 29
    int _sp_track_req = -1;                        // 30
    PlaylistList _sp_found;                        // 31
    QMap<QString, QString> _sp_notes;              // 32
    QMap<QString, QString> _sp_errors;             // 33
    PlaylistList _sp_all_mine;                     // 34
    std::optional<QString> _sp_last_query;         // 35
    PlaylistList _sp_playlists;                    // 36
    QString _sp_playlists_status;                  // 37
    QString _sp_return_query;                      // 38
    QString _bulk_confirm_text;                    // 39
    QString _sp_status;                            // 40
    TrackPtr _sp_origin;                           // 41
    std::shared_ptr<SpStash> _sp_stash;            // 42
    std::shared_ptr<SpBuild> _sp_build;            // 43
    bool _menu_open = false;                       // 44
    TrackList _bulk;                               // 45
    std::optional<bool> bulk_hebrew;               // 46
    TrackPtr _bulk_current;                        // 47
    int _bulk_total = 0;                           // 48
    int _bulk_done = 0;                            // 49
    int _bulk_failed = 0;                          // 50
    std::optional<TrackList> _bulk_confirm;        // 51
    world::WorldSource *world = nullptr;           // 52 assigned by the shell
    TrackPtr _world_ref;                           // 53
    QMap<QString, QPushButton *> src_btns;         // 54
    std::optional<QPoint> _press;                  // 55 viewport position of a press on the list
    QString pending_spot_text;                     // 56
    bool _placing = false;
    bool _user_moving = false;

    // ---- results, modes and keys
    // The songs sent to the preparation list today, shared with the loader's worker thread.
    PrepMarks prep_marks;
    // The wall clock (local time and zone) the day of the marks and the new songs are read from.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    QTimer *_msg_timer = nullptr;  // ends the passing message in the status line
    QString _world_where;          // where the reference of the latest world request came from
    WorldLink *world_link = nullptr; // the DJ-set source as the window uses it; none: no sets
    // Opens a pasted online-playlist link (full edition); true when the text was one. None until
    // the playlist views are installed.
    std::function<bool(const QString &text)> link_opener;

    // The song now: the last song loaded into deck A or B and when.
    TrackPtr _last_loaded;
    double _loaded_at = 0.0;
    QString _mode = QStringLiteral("search");

    // ---- widgets
    QWidget *frame = nullptr;
    QLineEdit *edit = nullptr;
    QPushButton *settings_btn = nullptr, *pin = nullptr, *help_btn = nullptr, *bug_btn = nullptr;
    QPushButton *star = nullptr, *globe = nullptr, *match_btn = nullptr, *new_btn = nullptr;
    QLabel *now_line = nullptr;
    QPushButton *bulk_btn = nullptr;
    QTableWidget *table = nullptr;
    QWidget *offer_row = nullptr;
    QLabel *offer_text = nullptr;
    QPushButton *offer_yes = nullptr, *offer_no = nullptr;
    QWidget *tag_row = nullptr;
    QLabel *tag_text = nullptr;
    QPushButton *tag_yes = nullptr, *tag_no = nullptr;
    QLabel *status = nullptr;
    QLabel *hint = nullptr;
    QSizeGrip *grip = nullptr;
    QTimer *_save_pos_timer = nullptr;  // 400 ms -> _save_pos
    QTimer *timer = nullptr;            // 35 ms -> run_search
    QTimer *_save_size_timer = nullptr; // 500 ms -> _save_geometry

    // ---- the song now
    TrackPtr last_loaded() const;           // the library's current copy of the last load
    void set_last_loaded(TrackPtr track);   // stamps the load time (0 for none)
    bool _load_wins() const;
    TrackPtr _on_air();

    // ---- lines
    void update_hint();
    void update_status();
    void update_now_line();
    static QString _bpm_key_html(const TrackPtr &t);

    // ---- showing, hiding, focus and pin
    void toggle();
    bool pinned() const;
    void show_popup();
    void hide_popup(bool restore_focus = true);
    void focus_popup();
    void show_spot_offer();
    void show_help();
    void send_bug();

    // ---- size and place
    QSize saved_size() const;
    QPoint home_position() const;
    void reset_position();

    // ---- downloads
    bool ask_hebrew(const QString &what);

    // ---- search results, modes and keys (the results code owns these)
    QString mode() const { return _mode; }
    void set_mode(const QString &mode);
    void fill(const TrackList &results);
    void show_message(const QString &text);
    TrackPtr playing_track();
    void _select_row(int r);
    void show_tag_row(const QString &text, bool ask = true);
    TrackPtr selected_track() const;
    TrackList selected_tracks() const;
    void extend_selection_down();
    void move_selection(int step, bool wrap = true);
    void request_prep();
    QSet<QString> prep_added_today();
    void mark_prep_added(const TrackList &tracks);
    void update_headers();
    QString _count_label() const;
    TrackList _sorted(const TrackList &tracks) const;
    void _leave_search(const QString &mode);
    void _clear_box();  // empties the search box without a text-changed notice
    std::pair<TrackPtr, QString> reference_track();
    std::pair<TrackPtr, QString> match_reference();
    QList<std::pair<TrackPtr, QString>> find_matches(const Track &ref);
    void fill_new(const std::optional<QString> &select_path = std::nullopt);
    TrackPtr match_world(const QString &name);
    std::pair<TrackPtr, bool> match_song(const QString &artist, const QString &title);

    // ---- shopping lists and bulk download (the shopping-list code owns these)
    void _reset_spotify();
    void _sp_replace_downloaded(const QString &path);
    void _bulk_next();
    void exit_spotify();
    void on_escape();
    bool on_sp_enter();
    void start_bulk_download();
    void delete_tracks(const TrackList &tracks);

signals:
    void deckRequested(int deck);
    void manualDrag(const velmora::ui::TrackList &tracks);
    void tagAnswered(bool yes);
    void spotAnswered(bool yes);
    void settingsRequested();
    void sourceSetupRequested(const QString &key);

public slots:
    void on_now_playing(const QString &artist, const QString &title);
    void on_download_progress(const QString &name, int pct);
    void on_downloaded(const QString &path);
    // chat and message name the failed download's Telegram post (0 when the failure is not a
    // download's, such as a failed sync).
    void on_download_failed(const QString &msg, qint64 chat = 0, qint64 message = 0);
    void on_pin(bool on);
    void _hide_if_inactive();
    void _save_geometry();
    void _save_pos();
    // Results code.
    void run_search(const std::optional<QString> &select_path = std::nullopt);
    void _on_typed(const QString &text);
    void on_header_click(int col);
    void show_recommendations();
    void show_world();
    void show_matches();
    void show_new();
    void on_library_changed();
    void cycle_mode(bool backwards = false);
    void on_world_done(const velmora::library::TrackPtr &ref, const velmora::ui::WorldRows &rows,
                       const QString &error, bool final = true);
    // Shopping-list code.
    void toggle_source(const QString &key);
    void ask_bulk_download();
    void on_context_menu(const QPoint &pos);

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    bool _dispatch(QObject *obj, QEvent *event);  // the keys and mouse rules behind eventFilter
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void build();
};

} // namespace velmora::ui

Q_DECLARE_METATYPE(velmora::ui::TrackList)
