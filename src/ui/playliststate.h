#pragma once
// The state of the search window's playlist side: the online source it works with, the request
// numbers it still waits for (an answer whose number is not awaited is dropped), the playlists
// found, the shopping list being built a few songs at a time, and a shopping list put aside
// while the DJ searches one missing song. While the side is open the search box no longer
// searches the library; leaving it returns to the search the DJ had typed.
#include "library/track.h"
#include "online/playlists.h"
#include "ui/resultslist.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velmora::ui {

// The playlist record of a playlist row; none for a row of another kind.
const online::playlists::Playlist *playlist_of(const library::TrackPtr &row);

class PlaylistState {
public:
    // Plain search; waiting for words (or for the own Spotify list, or a pasted link's songs);
    // a list of playlists; a shopping list.
    enum class Kind { None, Query, Playlists, List };

    // A shopping list put aside while the DJ searches one of its missing songs.
    struct Stash {
        TrackList rows;
        Reasons reasons;
        QString status;
        TrackList playlists;
        QString playlists_status;
        library::TrackPtr origin;
        QString return_query;
        int row = -1;
        QString src;
        QStringList checked;
        TrackList mine;
    };
    // A shopping list being built, 25 songs a step.
    struct Build {
        int no = 0;
        online::playlists::Playlist pl;
        online::playlists::Songs songs;
        qsizetype i = 0;
        TrackList rows;
        Reasons reasons;
        QSet<const library::Track *> seen;
        std::optional<std::pair<QStringList, QStringList>> origin_words;
        std::optional<qsizetype> origin_row;
    };

    bool is_open() const { return kind != Kind::None; }
    bool is_shopping_list() const { return kind == Kind::List; }

    // Opens a view over the search the DJ had typed (return_query), which leaving it restores.
    void open(Kind k, const QString &return_query_) {
        kind = k;
        return_query = return_query_;
    }
    void set_status(const QString &text) { status = text; }
    // Closes the view and drops every awaited answer, the stash and a build under way; the
    // return query, the shown rows and the list's name are kept.
    void close();

    // Starts a new request set: only answers of these numbers are taken from now on.
    void request(const QList<std::pair<QString, int>> &reqs);
    // The status text for playlist rows from the bookkeeping: still searching, errors, the
    // counts per source and the notes. main_artist: of the origin song.
    QString playlists_status(const TrackList &rows, const QString &origin_display, const QString &origin_artist) const;

    Kind kind = Kind::None;
    QString src;                               // the source the view works with; empty: none
    QSet<int> req;                             // playlist requests not answered yet
    QMap<int, QString> pending;                // request number -> source key
    int track_req = -1;                        // the songs request awaited; -1: none
    online::playlists::Playlists found;        // records of the current set, in order of arrival
    QList<std::pair<QString, QString>> notes;  // source key -> note, in order of arrival
    QList<std::pair<QString, QString>> errors; // source key -> error text, in order of arrival
    TrackList all_mine;                        // the own Spotify list, for the name filter
    std::optional<QString> last_query;
    TrackList playlists; // the playlist rows shown last
    QString playlists_status_text;
    QString return_query;
    QString status;
    library::TrackPtr origin; // the song whose playlists are listed
    std::optional<Stash> stash;
    std::optional<Build> build;
    QString list_name, list_icon;
};

} // namespace velmora::ui
