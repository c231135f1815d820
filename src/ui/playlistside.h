#pragma once
// The search window's playlist side: the online sources' buttons, entering and leaving a source,
// style searches, pasted links and a song's playlists, the answers that list playlists (late ones
// dropped), the shopping list built from an opened playlist a few songs at a time, its summary
// and download-all button, the rows that turn ✅ as downloads arrive, and the bulk download of
// every 📥 row. Its state is a PlaylistState and a BulkDownload of its own.
//
// It works the window's search box, list and status line, and asks the window (SearchPopup) for
// what belongs to the window: filling the list, the mode, the plain search, messages, matching a
// song name. Everything on the GUI thread.
#include "online/playlists.h"
#include "ui/bulkdownload.h"
#include "ui/playliststate.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace velmora::library {
class Library;
}

namespace velmora::ui {

class ResultsList;
class SearchPopup;
class TelegramLink;

class PlaylistSide : public QObject {
    Q_OBJECT
public:
    // The window's parts the side works: its search box, list, status line, download-all button
    // and the online sources' buttons by key (none in the tester edition).
    struct Widgets {
        QLineEdit *edit = nullptr;
        ResultsList *list = nullptr;
        QLabel *status = nullptr;
        QPushButton *bulk_btn = nullptr;
        QMap<QString, QPushButton *> src_btns;
    };
    // The search box's placeholder in plain search.
    static inline const QString PLACEHOLDER = QStringLiteral("חפש שיר, אמן או רמיקס…");

    // telegram: the Telegram source the 📥 rows download from (none without Telegram).
    PlaylistSide(SearchPopup &window, Widgets widgets, library::Library *library, TelegramLink *telegram);

    // The online playlist sources by key ("youtube", "deezer", "spotify"); none in the tester
    // edition. Their answers come to on_sp_playlists and on_sp_tracks.
    void set_sources(const QMap<QString, online::playlists::PlaylistSource *> &sources) { m_sources = sources; }
    const QMap<QString, online::playlists::PlaylistSource *> &sources() const { return m_sources; }
    // How long one song of a bulk download may take before it counts as failed.
    void set_bulk_timeout(int ms) { m_bulk_timeout_ms = ms; }

    PlaylistState &state() { return m_state; }
    const PlaylistState &state() const { return m_state; }
    BulkDownload &bulk() { return m_bulk; }
    const BulkDownload &bulk() const { return m_bulk; }
    // The status line's text while the side owns it (a bulk-download question, an open view's
    // own status); none otherwise.
    std::optional<QString> status_text() const;

    // ---- the buttons and the views
    void toggle_source(const QString &key);
    // Back to plain search (the window opens with it): no view, no question, no source checked.
    void reset();
    // Leaves the playlist side: the search typed before it comes back and is searched again.
    void exit();
    // Opens the playlist a pasted link names (its source must be connected).
    void open_link(const QString &key, const QString &pid);
    // The song menu's search for playlists that hold the song, on the given sources in order.
    void sp_playlists_for(const library::TrackPtr &track, const QStringList &keys);

    // ---- keys inside the side; true when the key was the side's
    // Esc: drops the question, steps back from a shopping list to its playlists, leaves the side,
    // or brings back the shopping list a missing song's search was made from.
    bool on_escape();
    // Enter: starts the asked bulk download, searches the typed style, filters the own Spotify
    // list, opens a playlist, or searches a shopping list's missing song.
    bool on_enter();

    // ---- the bulk download
    void ask_bulk_download();
    void start_bulk_download();
    // Stops a running bulk download: the songs not started are dropped.
    void cancel_bulk_download();
    // A Telegram download ended (chat and message name its post; 0 when not known, then the file
    // is matched by name): the shopping list's row turns ✅ and a bulk download moves on.
    void on_downloaded(const QString &path, qint64 chat, qint64 message);
    void on_download_failed(qint64 chat, qint64 message);

signals:
    void sourceSetupRequested(const QString &key);

public slots:
    void on_sp_playlists(int no, const velmora::online::playlists::Playlists &found, const QString &error,
                         const QString &note);
    void on_sp_tracks(int no, const velmora::online::playlists::Playlist &playlist,
                      const velmora::online::playlists::Songs &songs, const QString &error);

private:
    void clear_box();
    void set_placeholder(const QString &text);
    bool src_ready(const QString &key);
    void set_src_checked(const QStringList &keys);
    void restore_checks();
    void enter_source(const QString &key);
    void enter_common(const QString &key, const QStringList &checked);
    void set_sp_status(const QString &text);
    void sp_search(const QString &text);
    void open_sp_playlist(const online::playlists::Playlist &pl);
    bool on_list_enter();
    void restore_stash();
    void sp_build_step();
    void sp_refresh_summary();
    void update_bulk_button();
    void replace_downloaded(const QString &path);
    void bulk_next();
    void bulk_timed_out();

    SearchPopup &m_window;
    Widgets m_w;
    library::Library *m_library;
    TelegramLink *m_telegram;
    QMap<QString, online::playlists::PlaylistSource *> m_sources;
    PlaylistState m_state;
    BulkDownload m_bulk;
    QTimer *m_bulk_timer = nullptr; // one song of a bulk download takes too long
    int m_bulk_timeout_ms = 10 * 60 * 1000;
};

} // namespace velmora::ui
