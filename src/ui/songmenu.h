#pragma once
// The search window's right-click menu on a song, and what it hands songs to: the file manager,
// the Trash (after one question, which "כן לכל הסשן" answers for the rest of the run; the library
// and the list drop the songs), the playlists that hold the song, and the Hebrew tags reversed
// for Traktor or put back. The menu reads right to left. GUI thread (the Hebrew tags are written on
// the shell's worker).
#include "library/track.h"

#include <QList>
#include <QPoint>

class QLineEdit;

namespace velmora::library {
class Library;
}

namespace velmora::ui {

struct HebrewChange;
class PlaylistSide;
class ResultsList;
class SearchPopup;

class SongMenu {
public:
    using TrackList = QList<library::TrackPtr>;

    SongMenu(SearchPopup &window, ResultsList *list, QLineEdit *edit, library::Library *library,
             PlaylistSide &playlists);

    // Opens the menu for the row at pos (the list's viewport) and runs the chosen entry; a playlist
    // row or a place without a row has no menu.
    void open(const QPoint &pos);
    // Moves the DJ's own songs among tracks to the Trash after one question; the library and
    // the list drop them.
    void delete_tracks(const TrackList &tracks);
    bool ask_delete(const TrackList &tracks);
    // Reverses the songs' Hebrew tags for Traktor, or puts normal Hebrew back (on a worker; the
    // window shows the outcome when it comes back).
    void hebrew_for_traktor(const TrackList &tracks, bool reverse);

private:
    void hebrew_written(const HebrewChange &change, bool reverse);

    SearchPopup &m_window;
    ResultsList *m_list;
    QLineEdit *m_edit;
    library::Library *m_library;
    PlaylistSide &m_playlists;
    bool m_delete_ok = false; // "כן לכל הסשן": no more Trash questions this run
};

} // namespace velmora::ui
