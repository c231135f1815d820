// The search window's list of songs: the rows of every kind, the current row and the selection,
// the column sort and the count in the song column's title.
#include "ui/resultslist.h"

#include "kit/bidi.h"
#include "online/playlists.h"

#include "library/library.h"
#include "text/keys.h"
#include "ui/delegates.h"
#include "ui/helpers.h"
#include "ui/services.h"
#include "ui/style.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTextDocument>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace velmora::ui {

using library::Source;
using library::Track;
using library::TrackPtr;

namespace {

// A tooltip shows rich text when the text looks like markup; outside text (a path, a group
// title) is escaped then, so it always reads as written.
QString plain_tip(const QString &text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping must come before the line breaks are put in, or the <br> tags would be escaped too.
    // The pre-wrap style keeps runs of spaces as written.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") +
           text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</p>");
}

// Returns a copy, and an empty record when the track holds none, so fill can read the fields
// without a null check.
online::playlists::Playlist playlist_record(const Track &t) {
    if (const auto *p = std::any_cast<online::playlists::Playlist>(&t.sp))
        return *p;
    return {};
}

constexpr int FORMAT_COLUMN = 4;
constexpr int FORMAT_WIDTH = 90;

// Rounds to a whole number first, so no decimals or exponent are shown. In the default rounding
// mode ties go to the even number: 127.5 and 128.5 both read 128.
QString whole_number(double v) { return QString::number(qint64(std::nearbyint(v))); }

} // namespace

ResultsList::ResultsList(QWidget *parent) : QTableWidget(0, int(COLS.size()), parent) {
    setObjectName(QStringLiteral("results"));
    setHorizontalHeaderLabels(COLS);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(30);
    setShowGrid(false);
    setFocusPolicy(Qt::NoFocus);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // A view does not take ownership of its delegates; the table as parent is what deletes them.
    setItemDelegateForColumn(0, new SongDelegate(this));
    setItemDelegateForColumn(2, new KeyDelegate(this));
    QHeaderView *hh = horizontalHeader();
    hh->setSectionResizeMode(0, QHeaderView::Stretch);
    // Widths of columns 1 to 5, hence the c - 1. Column 0 stretches over whatever they leave, and
    // with no horizontal scroll bar that keeps the row inside the window. Fixed stops the user
    // from dragging a column, but resizeSection still works, which fit_format_column relies on.
    const int widths[] = {60, 60, 70, FORMAT_WIDTH, 70};
    for (int c = 1; c <= 5; ++c) {
        hh->setSectionResizeMode(c, QHeaderView::Fixed);
        hh->resizeSection(c, widths[c - 1]);
    }
    hh->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hh->setSectionsClickable(true);
    // The headings lie on the frame's dark background, not on the style's light base.
    hh->viewport()->setAutoFillBackground(false);
    hh->setAutoFillBackground(false);
}

void ResultsList::set_reasons(Reasons reasons) { m_reasons = std::move(reasons); }

// ---- the rows

void ResultsList::fill(const TrackList &given, const RowMarks &marks) {
    // The marks are stored because count_label reads them when update_headers runs at the end.
    m_marks = marks;
    // The given order is kept beside the sorted one, so redraw can sort afresh and switching the
    // sort off brings that order back.
    m_unsorted = given;
    m_rows = sorted(given);
    // Painting is held until every cell is replaced and the format column is fitted, so
    // half-filled rows are not drawn.
    setUpdatesEnabled(false);
    setRowCount(int(m_rows.size()));

    const QColor dim(CHAMP), tg_color(QStringLiteral("#7fb2ff")), world_color(QStringLiteral("#9aa4b8"));
    const QString &play_key = marks.playing_key;
    QFont bold;
    bold.setBold(true);
    const auto left = Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);

    // A name with words after it (a badge and a day, a group, an owner) in its own direction: the
    // row reads the name first, then the rest, whatever the name's letters.
    const auto then = [](const QString &name, const QString &rest) {
        return rest.isEmpty() ? name : kit::own_direction(name) + rest;
    };
    for (int r = 0; r < m_rows.size(); ++r) {
        const TrackPtr &tp = m_rows[r];
        const Track &t = *tp;
        // Only files on disk are looked up in the preparation set; other sources are never marked.
        const bool marked = t.source == Source::Local && marks.prep.contains(library::path_key(t.path));
        QString reason;
        if (const auto it = m_reasons.find(tp); it != m_reasons.end() && !it->second.isEmpty())
            reason = QStringLiteral("   ") + it->second;

        QString cells[6];
        // A colour left invalid means the item keeps the table's usual text colour.
        QColor colour[6];
        QString tip0;
        bool align[6] = {};
        bool low_q = false;
        switch (t.source) {
        case Source::Playlist: {
            const online::playlists::Playlist rec = playlist_record(t);
            // The reason is chained behind the owner when there is one, and directly behind the
            // name otherwise, so it appears exactly once. Telegram rows do the same with their
            // group.
            const QString owner = rec.owner.isEmpty() ? QString() : QStringLiteral("   · ") + then(rec.owner, reason);
            cells[0] =
                SRC_ICON.value(rec.src) + QStringLiteral("  ") + then(rec.name, owner.isEmpty() ? reason : owner);
            cells[4] = songs_text(rec.total);
            if (rec.followers)
                cells[5] = QStringLiteral("👥 ") + short_number(*rec.followers);
            colour[0] = QColor(SRC_COLOR.value(rec.src, SP_GREEN));
            for (int c = 1; c < 6; ++c)
                colour[c] = dim;
            tip0 = QStringLiteral("Enter פותח את הפלייליסט כרשימת קניות");
            align[4] = align[5] = true;
            break;
        }
        case Source::Telegram: {
            const QString group =
                marks.groups && !t.tg_group.isEmpty() ? QStringLiteral("   · ") + then(t.tg_group, reason) : QString();
            cells[0] = QStringLiteral("📥  ") + then(t.display, group.isEmpty() ? reason : group);
            // mid(1) drops the extension's first character, its dot, so ".flac" reads "טלגרם
            // FLAC".
            cells[4] = QStringLiteral("טלגרם ") + t.ext().mid(1).toUpper();
            cells[5] = size_text(t.size);
            for (QColor &c : colour)
                c = tg_color;
            tip0 = QStringLiteral("לא קיים אצלך במחשב — Enter להורדה מ-") +
                   (t.tg_group.isEmpty() ? QStringLiteral("טלגרם") : t.tg_group);
            break;
        }
        case Source::World:
            cells[0] = (marks.shopping ? QStringLiteral("❌  ") : QStringLiteral("🌍  ")) + then(t.display, reason);
            cells[4] = marks.shopping ? QStringLiteral("חסר") : QStringLiteral("רעיון");
            for (QColor &c : colour)
                c = world_color;
            tip0 = QStringLiteral("אין לך את השיר הזה (גם לא בטלגרם) — Enter מחפש אותו");
            break;
        case Source::Local:
            cells[0] = (marked ? PREP_MARK : QString()) + then(t.display, reason);
            // A tempo or play count of 0 means unknown or unplayed and leaves the cell blank;
            // sorted() treats both as missing in the same way.
            cells[1] = t.bpm != 0 ? whole_number(t.bpm) : QString();
            cells[2] = t.key;
            cells[3] = t.playcount ? QString::number(t.playcount) : QString();
            cells[4] = t.fmt();
            cells[5] = size_text(t.size);
            tip0 = marked ? QStringLiteral("✓ כבר הוספת ל-Preparation היום\n") + t.path : t.path;
            // The name is dimmed only when the file is in none of the four DJ programs; being in
            // one is enough for the usual colour.
            if (!t.in_traktor && !t.in_rekordbox && !t.in_serato && !t.in_virtualdj)
                colour[0] = dim;
            for (int c = 1; c < 6; ++c)
                align[c] = true;
            if (t.low_quality()) {
                // The item does not exist yet, so the flag carries the low-quality case down to
                // the loop that sets the tooltip.
                low_q = true;
                cells[4] = QStringLiteral("⚠ ") + cells[4];
                colour[4] = LOW_Q_COLOR;
            }
            break;
        }

        for (int c = 0; c < 6; ++c) {
            // setItem hands the item to the table, which deletes the one it replaces; nothing here
            // needs to free old cells.
            auto *item = new QTableWidgetItem(cells[c]);
            if (colour[c].isValid())
                item->setForeground(colour[c]);
            if (c == 0)
                item->setToolTip(plain_tip(tip0));
            if (align[c])
                item->setTextAlignment(left);
            if (c == 4 && low_q)
                item->setToolTip(QStringLiteral("איכות נמוכה (") + QString::number(t.bitrate) +
                                 QStringLiteral("kbps) — במערכת הגברה זה יישמע עמום.\nכדאי להחליף בקובץ 320 או WAV."));
            if (c == 2 && !cells[2].isEmpty()) {
                item->setFont(bold);
                if (t.source == Source::Local && !play_key.isEmpty()) {
                    // The exact test comes first, so the same key gets 2 even if harmonic_match
                    // would accept it as well. A key that does not fit leaves the role unset.
                    if (cells[2] == play_key) {
                        item->setData(KEY_MATCH_ROLE, 2);
                        item->setToolTip(QStringLiteral("אותו סולם כמו השיר שמתנגן (") + play_key + QLatin1Char(')'));
                    } else if (text::keys::harmonic_match(play_key, cells[2])) {
                        item->setData(KEY_MATCH_ROLE, 1);
                        item->setToolTip(QStringLiteral("מתאים לסולם של השיר שמתנגן (") + play_key + QLatin1Char(')'));
                    }
                }
            }
            setItem(r, c, item);
        }
    }
    // Has to follow the loop, since the width is measured from the cells just set.
    fit_format_column();
    setUpdatesEnabled(true);
    update_headers();
    if (!m_rows.isEmpty()) {
        select_row(0);
        scrollToTop();
    }
}

// Remembers row numbers, not songs. They point at the same songs as long as the sort has not
// changed since the last fill. With no current row before, the first row that fill selects stays
// selected.
void ResultsList::redraw(const RowMarks &marks, bool keep_selection) {
    const int current = currentRow();
    QList<int> selected;
    if (keep_selection)
        for (const QModelIndex &i : selectionModel()->selectedRows())
            selected << i.row();
    std::sort(selected.begin(), selected.end());
    fill(m_unsorted, marks);
    const int n = int(m_rows.size());
    // select_row clears the selection, so it must run before the other rows are added back. The
    // range checks drop numbers past the end of the list.
    if (current >= 0 && current < n)
        select_row(current);
    for (int r : std::as_const(selected))
        if (r != current && r >= 0 && r < n)
            selectionModel()->select(model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// ---- the current row and the selection

TrackPtr ResultsList::current() const {
    const int r = currentRow();
    return r >= 0 && r < m_rows.size() ? m_rows[r] : nullptr;
}

TrackList ResultsList::selected() const {
    QList<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows << i.row();
    // The selection model promises no order, so the rows are sorted to return the songs as they
    // stand on screen.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    TrackList out;
    for (int r : rows)
        if (r >= 0 && r < m_rows.size())
            out << m_rows[r];
    if (!out.isEmpty())
        return out;
    // With nothing selected the current row stands in, so an empty result means there is no
    // current song either.
    if (TrackPtr t = current())
        return {t};
    return {};
}

void ResultsList::select_row(int r) {
    selectionModel()->setCurrentIndex(model()->index(r, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ResultsList::select_track(const TrackPtr &track, bool scroll) {
    for (int r = 0; r < m_rows.size(); ++r) {
        // The first matching row wins, whether by identity or by content. track must not be null
        // when rows are shown, because it is dereferenced for the comparison.
        if (m_rows[r] == track || *m_rows[r] == *track) {
            select_row(r);
            if (scroll)
                scrollToItem(item(r, 0));
            return true;
        }
    }
    return false;
}

// With rows 0 to 4 and only row 2 selected, a call makes row 3 current, keeps row 2 and returns 2.
std::optional<int> ResultsList::extend_selection_down() {
    const int n = int(m_rows.size()), r = currentRow();
    if (n == 0 || r < 0)
        return std::nullopt;
    QItemSelectionModel *sel = selectionModel();
    const auto add = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    // The current row may have been deselected; it joins first, so the selection grows from it
    // without a gap. This also happens on the last row, although none is returned there.
    if (!sel->isRowSelected(r, rootIndex()))
        sel->select(model()->index(r, 0), add);
    if (r + 1 >= n)
        return std::nullopt;
    // The flags lack Clear, so the current row moves while the earlier selection stays.
    sel->setCurrentIndex(model()->index(r + 1, 0), add);
    scrollToItem(item(r + 1, 0));
    return int(sel->selectedRows().size());
}

void ResultsList::move_selection(int step, bool wrap) {
    const int n = int(m_rows.size());
    if (n == 0)
        return;
    const int r = currentRow();
    int to;
    // Without a current row, a step down enters at the top and any other step at the bottom.
    if (r < 0)
        to = step > 0 ? 0 : n - 1;
    else if (wrap)
        to = ((r + step) % n + n) % n;
    else
        to = std::clamp(r + step, 0, n - 1);
    select_row(to);
    scrollToItem(item(to, 0));
}

// ---- the column sort and the titles

bool ResultsList::cycle_sort(int col) {
    // Only tempo, key and play count can be sorted. This changes just the sort state; the rows and
    // the title arrow follow at the next fill. Choosing another column always starts it rising.
    if (col < 1 || col > 3)
        return false;
    if (m_sort_col != col) {
        m_sort_col = col;
        m_sort_desc = false;
    } else if (!m_sort_desc) {
        m_sort_desc = true;
    } else {
        m_sort_col.reset();
        m_sort_desc = false;
    }
    return true;
}

TrackList ResultsList::sorted(const TrackList &tracks) const {
    if (!m_sort_col)
        return tracks;
    const int col = *m_sort_col;
    // The sort value as a number; none for rows that are not files on disk or lack the value.
    auto value = [col](const Track &t) -> std::optional<double> {
        if (t.source != Source::Local)
            return std::nullopt;
        if (col == 1)
            return t.bpm != 0 ? std::optional<double>(t.bpm) : std::nullopt;
        if (col == 3)
            return t.playcount ? std::optional<double>(t.playcount) : std::nullopt;
        const auto cam = text::keys::camelot(t.key);
        if (!cam)
            return std::nullopt;
        // Neighbouring Camelot keys get neighbouring values: 8A is 16, 8B is 17 and 9A is 18.
        return cam->number * 2 + (cam->letter == 'B' ? 1 : 0);
    };
    std::vector<std::pair<double, TrackPtr>> with;
    // Rows without a value are kept apart, so they end up last in both directions, in their given
    // order, instead of leading a rising sort.
    TrackList without;
    for (const TrackPtr &t : tracks) {
        if (const auto v = value(*t))
            with.emplace_back(*v, t);
        else
            without << t;
    }
    const bool desc = m_sort_desc;
    // Falling uses its own comparison rather than reversing the result, so songs with equal values
    // keep their given order either way.
    std::stable_sort(with.begin(), with.end(),
                     [desc](const auto &a, const auto &b) { return desc ? a.first > b.first : a.first < b.first; });
    TrackList out;
    out.reserve(tracks.size());
    for (const auto &p : with)
        out << p.second;
    out << without;
    return out;
}

void ResultsList::fit_format_column() {
    // Starting from the first width rather than the present one lets the column shrink again when
    // a long value is gone.
    int need = FORMAT_WIDTH;
    for (int r = 0; r < rowCount(); ++r)
        need = std::max(need, sizeHintForIndex(model()->index(r, FORMAT_COLUMN)).width());
    if (horizontalHeader()->sectionSize(FORMAT_COLUMN) != need)
        horizontalHeader()->resizeSection(FORMAT_COLUMN, need);
}

void ResultsList::update_headers() {
    // Starts from the plain titles each time, so arrows and counts from earlier fills do not pile
    // up. The sort column is a valid index because cycle_sort accepts only 1 to 3.
    QStringList titles = COLS;
    titles[0] = count_label();
    if (m_sort_col)
        titles[*m_sort_col] += m_sort_desc ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
    setHorizontalHeaderLabels(titles);
}

QString ResultsList::count_label() const {
    if (m_rows.isEmpty())
        return COLS[0];
    int local = 0, tg = 0, other = 0, lists = 0;
    for (const TrackPtr &t : m_rows) {
        if (t->source == Source::Local)
            ++local;
        else if (t->source == Source::Telegram)
            ++tg;
        else
            ++other;
        // Counted on top of other, not instead of it: a playlist among songs still counts as
        // other, while rows that are all playlists get a title of their own. Six files, three
        // Telegram songs and one idea give 6, 3 and 1, with lists at 0.
        if (t->source == Source::Playlist)
            ++lists;
    }
    const QString n = QString::number(m_rows.size());
    if (lists == m_rows.size())
        return QStringLiteral("פלייליסט  ·  ") + n + QStringLiteral(" ברשימה");
    QStringList parts = {songs_text(m_rows.size()) + QStringLiteral(" ברשימה"),
                         QStringLiteral("💻 ") + QString::number(local) + QStringLiteral(" במחשב")};
    // The Telegram count shows even at 0 once a source is set up, whereas the last part appears
    // only when there is something to count.
    if (m_marks.telegram)
        parts << QStringLiteral("📥 ") + QString::number(tg) + QStringLiteral(" בטלגרם");
    if (other > 0)
        parts << QString::number(other) + QLatin1Char(' ') +
                     (m_marks.shopping ? QStringLiteral("חסרים") : QStringLiteral("רעיונות"));
    return COLS[0] + QStringLiteral("  ·  ") + parts.join(QStringLiteral(" · "));
}

} // namespace velmora::ui
