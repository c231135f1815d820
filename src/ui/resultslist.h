#pragma once
// The search window's list of songs: the rows of every kind (the DJ's files, Telegram posts,
// ideas from DJ sets, whole playlists) as the DJ reads them, why each row is shown, the current
// row and the selection, and the column sort with the count in the song column's title.
//
// The list never takes the keyboard: the search box's keys move and select through it.
#include "library/track.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTableWidget>

#include <optional>
#include <unordered_map>

namespace velmora::ui {

using TrackList = QList<library::TrackPtr>;
// Why a row is shown, keyed by the row's track object itself (identity, not path).
using Reasons = std::unordered_map<library::TrackPtr, QString>;

// What the rows are drawn against besides the songs themselves.
struct RowMarks {
    bool telegram = false; // a Telegram source is set up: the title counts its songs
    bool groups = false;   // songs come from several Telegram groups: rows name theirs
    QString playing_key;   // key of the song now; keys that fit it are marked
    QSet<QString> prep;    // path keys sent to the preparation list today
    bool shopping = false; // a shopping list: missing songs read as missing, not ideas
};

class ResultsList : public QTableWidget {
    Q_OBJECT
public:
    explicit ResultsList(QWidget *parent = nullptr);

    // Shows the songs (in the chosen sort) with the current reasons and selects the first row.
    void fill(const TrackList &rows, const RowMarks &marks);
    // Replaces the reasons; the rows show them from the next fill.
    void set_reasons(Reasons reasons);
    // Draws the same songs again (the marks changed), keeping the current and selected rows.
    void redraw(const RowMarks &marks, bool keep_selection);

    // The songs in screen order, as given before sorting, and why they are shown.
    const TrackList &rows() const { return m_rows; }
    const TrackList &unsorted() const { return m_unsorted; }
    const Reasons &reasons() const { return m_reasons; }

    // ---- the current row and the selection
    library::TrackPtr current() const;
    TrackList selected() const;
    // Makes row r the current and only selected row.
    void select_row(int r);
    // Selects the row of the song, by identity or equal content; false when it is not shown.
    bool select_track(const library::TrackPtr &track, bool scroll = true);
    // Moves the current row by step (wrapping around the ends, or stopping at them).
    void move_selection(int step, bool wrap);
    // Adds the next row to the selection; the number of selected rows, or none at the end.
    std::optional<int> extend_selection_down();

    // ---- the sort (heading clicks on the tempo, key and play-count columns)
    // Cycles the column through rising, falling and unsorted; false for a column without sort.
    bool cycle_sort(int col);

private:
    TrackList sorted(const TrackList &tracks) const;
    void update_headers();
    // Widens the format column to its longest value now shown ("⚠ MP3 128", "טלגרם FLAC"), never
    // narrower than its first width.
    void fit_format_column();
    QString count_label() const;

    TrackList m_rows, m_unsorted;
    Reasons m_reasons;
    RowMarks m_marks;
    std::optional<int> m_sort_col;
    bool m_sort_desc = false;
};

} // namespace velmora::ui
