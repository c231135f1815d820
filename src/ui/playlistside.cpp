// The playlist side's sources and views: the source buttons, entering and leaving a source, the
// request bookkeeping that drops late answers, style searches, pasted links, the answers that
// list playlists, and Enter and Esc inside the side.
#include "ui/playlistside.h"

#include "core/guard.h"
#include "text/songname.h"
#include "text/textutil.h"
#include "ui/resultslist.h"
#include "ui/searchpopup.h"
#include "ui/style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace velmora::ui {

namespace {

using library::Source;
using online::playlists::Playlist;

// Wraps a playlist as a track so the results list can show it like a song. The Playlist itself
// travels along in sp, which is what Enter needs to open the row.
TrackPtr playlist_row(const Playlist &pl) {
    auto t = std::make_shared<library::Track>(pl.src + QLatin1Char(':') + pl.id);
    t->title = pl.name;
    t->artist = pl.owner;
    t->source = Source::Playlist;
    t->finalize();
    t->sp = pl;
    return t;
}

} // namespace

PlaylistSide::PlaylistSide(SearchPopup &window, Widgets widgets, library::Library *library, TelegramLink *telegram)
    : QObject(&window), m_window(window), m_w(std::move(widgets)), m_library(library), m_telegram(telegram) {
    for (auto it = m_w.src_btns.cbegin(); it != m_w.src_btns.cend(); ++it) {
        // Copied for the lambda, which runs long after the iterator has moved on.
        const QString key = it.key();
        connect(it.value(), &QPushButton::clicked, this,
                [this, key] { core::guard::call([&] { toggle_source(key); }); });
    }
    // While a bulk download runs the button stops it; otherwise it asks for one.
    connect(m_w.bulk_btn, &QPushButton::clicked, this,
            [this] { core::guard::call([&] { m_bulk.running() ? cancel_bulk_download() : ask_bulk_download(); }); });
    m_bulk_timer = new QTimer(this);
    m_bulk_timer->setObjectName(QStringLiteral("bulk_song_time"));
    // One shot per song: bulk_next starts it again for each download, which also restarts a
    // running count.
    m_bulk_timer->setSingleShot(true);
    connect(m_bulk_timer, &QTimer::timeout, this, [this] { core::guard::call([&] { bulk_timed_out(); }); });
}

std::optional<QString> PlaylistSide::status_text() const {
    // The question goes before the view's own status, which stays stored and shows again once the
    // question is answered or dropped.
    if (m_bulk.asking())
        return m_bulk.question();
    if (m_state.is_open() && !m_state.status.isEmpty())
        return m_state.status;
    return std::nullopt;
}

void PlaylistSide::set_placeholder(const QString &text) {
    // The box runs left to right: the mark makes the Hebrew text a right-to-left line, and the
    // key names inside it stay where they are read.
    m_w.edit->setPlaceholderText(QChar(0x200F) + text);
}

void PlaylistSide::clear_box() {
    // Without the blocker, clearing would send textChanged as if the user had edited the search.
    const QSignalBlocker block(m_w.edit);
    m_w.edit->clear();
}

// ---- the buttons and entering a source

void PlaylistSide::set_src_checked(const QStringList &keys) {
    for (auto it = m_w.src_btns.cbegin(); it != m_w.src_btns.cend(); ++it)
        it.value()->setChecked(keys.contains(it.key()));
}

// Puts the buttons back in step with the state after a click has flipped one. A view over several
// sources has an empty src, so here it leaves none checked.
void PlaylistSide::restore_checks() {
    set_src_checked(m_state.is_open() && !m_state.src.isEmpty() ? QStringList{m_state.src} : QStringList{});
}

// On false the setup request has already been sent and the buttons restored, so callers just stop.
bool PlaylistSide::src_ready(const QString &key) {
    online::playlists::PlaylistSource *source = m_sources.value(key);
    if (source && source->configured())
        return true;
    restore_checks();
    emit sourceSetupRequested(key);
    return false;
}

// Clicking the open source's button closes the side. Clicking another switches straight to it
// without exit(), so the plain search saved on first entry survives.
void PlaylistSide::toggle_source(const QString &key) {
    if (m_state.is_open() && m_state.src == key)
        exit();
    else if (src_ready(key))
        enter_source(key);
    else
        restore_checks();
    m_w.edit->setFocus();
}

void PlaylistSide::enter_common(const QString &key, const QStringList &checked) {
    // Saved only when coming from plain search. Typing "abba", opening one source and then another
    // still brings "abba" back on exit, not the text typed inside the first source.
    if (!m_state.is_open())
        m_state.return_query = m_w.edit->text();
    m_state.kind = PlaylistState::Kind::Query;
    m_window.set_mode(Mode::Search);
    m_state.src = key;
    set_src_checked(checked);
    m_state.playlists.clear();
    m_state.playlists_status_text.clear();
    // Everything tied to the previous view goes: the song it was about, a list still being built
    // (its queued step then finds no build and stops) and a shopping list set aside for a missing
    // song.
    m_state.origin = nullptr;
    m_state.last_query.reset();
    m_state.build.reset();
    m_state.stash.reset();
    // During a bulk download this button is the only stop button, so it must stay visible in any
    // view.
    if (!m_bulk.running())
        m_w.bulk_btn->hide();
    clear_box();
    m_window.fill({}, Reasons{});
}

void PlaylistSide::enter_source(const QString &key) {
    enter_common(key, {key});
    if (key == QLatin1String("spotify")) {
        set_placeholder(QStringLiteral("סנן את הפלייליסטים שלך לפי שם — או הדבק קישור לפלייליסט שלך"));
        m_state.last_query = QString();
        // The cast gives null when the source is absent or of another type, and then no request is
        // made.
        if (auto *sp = qobject_cast<online::playlists::SpotifySource *>(m_sources.value(key)))
            m_state.request({{key, sp->my_playlists()}});
        set_sp_status(QStringLiteral("🟢 טוען את הפלייליסטים שלך בספוטיפיי…"));
        return;
    }
    set_placeholder(
        QStringLiteral("סגנון (אפרו האוס, \u2066techno\u2069, מזרחית…) או קישור לפלייליסט — ואז \u2066Enter\u2069"));
    set_sp_status(
        key == QLatin1String("youtube")
            ? QStringLiteral("🔴 כתוב סגנון ולחץ Enter — פלייליסטים מיוטיוב (הכי עשיר במוזיקה ישראלית)")
            : QStringLiteral(
                  "🟣 כתוב סגנון ולחץ Enter — פלייליסטים מ-Deezer, הכי נעקבים למעלה"));
}

// Closes the view but leaves the search box's text and the list alone; exit() adds those. The
// answer taken from m_bulk is discarded, which drops an open question without starting anything.
void PlaylistSide::reset() {
    m_state.close();
    (void)m_bulk.take_answer();
    set_src_checked({});
    // A running bulk download keeps its stop button.
    if (!m_bulk.running())
        m_w.bulk_btn->hide();
    m_w.edit->setPlaceholderText(PLACEHOLDER);
}

void PlaylistSide::exit() {
    // Read before reset() closes the state that holds it.
    const QString back = m_state.return_query;
    reset();
    {
        // Signals are blocked because run_search is called explicitly below; otherwise the
        // restored text would also count as an edit.
        const QSignalBlocker block(m_w.edit);
        m_w.edit->setText(back);
    }
    m_window.set_mode(Mode::Search);
    m_window.run_search();
    m_window.update_status();
}

void PlaylistSide::set_sp_status(const QString &text) {
    m_state.status = text;
    m_window.update_status();
}

void PlaylistSide::sp_search(const QString &text) {
    const QString key = m_state.src;
    // Remembering the text is what lets a second Enter on it open the selected row instead of
    // searching again.
    m_state.last_query = text;
    // The results no longer concern a particular song, so neither the status nor a list opened
    // from them may refer to one.
    m_state.origin = nullptr;
    m_state.request({{key, m_sources.value(key)->search_style(text)}});
    set_sp_status(SRC_ICON.value(key) + QStringLiteral(" מחפש פלייליסטים של '") + text + QStringLiteral("' ב-") +
                  SRC_LABEL.value(key) + QStringLiteral("…"));
}

void PlaylistSide::open_link(const QString &key, const QString &pid) {
    if (!src_ready(key))
        return;
    // Must be read before enter_common, which opens the side and makes the two cases look alike.
    const bool from_search = !m_state.is_open();
    enter_common(key, {key});
    // Drops the box text enter_common has just saved, so leaving goes back to an empty search.
    // When the side was already open, the earlier search is kept.
    if (from_search)
        m_state.return_query.clear();
    set_placeholder(QStringLiteral("\u2066Esc\u2069 חזרה"));
    m_state.last_query = QString();
    Playlist pl;
    pl.src = key;
    pl.id = pid;
    open_sp_playlist(pl);
}

void PlaylistSide::open_sp_playlist(const Playlist &pl) {
    // Only the latest number is kept. If a second playlist is opened before the first has
    // answered, the first answer no longer matches in on_sp_tracks and is dropped.
    m_state.track_req = m_sources.value(pl.src)->open_playlist(pl);
    set_sp_status(SRC_ICON.value(pl.src) + QStringLiteral(" טוען את ") +
                  (pl.name.isEmpty() ? QStringLiteral("הפלייליסט") : pl.name) + QStringLiteral("…"));
}

// ---- a song's playlists and the answers that list playlists

void PlaylistSide::sp_playlists_for(const TrackPtr &track, const QStringList &keys) {
    // Sources that are not connected are left out. Only when none remains is setup requested, for
    // the first key asked for.
    QStringList ready;
    for (const QString &k : keys)
        if (m_sources.value(k) && m_sources.value(k)->configured())
            ready << k;
    if (ready.isEmpty()) {
        emit sourceSetupRequested(keys.value(0));
        return;
    }
    // With several sources src stays empty, and on_list_enter then has no source to search, so
    // Enter always goes to the selected row.
    enter_common(ready.size() == 1 ? ready.first() : QString(), ready);
    m_state.kind = PlaylistState::Kind::Playlists;
    set_placeholder(QStringLiteral("\u2066Enter\u2069 פותח פלייליסט · \u2066Esc\u2069 חזרה לחיפוש"));
    m_state.origin = track;
    m_state.last_query = QString();
    QList<std::pair<QString, int>> reqs;
    QString icons;
    for (const QString &k : ready) {
        // Each source gets its own request number. They are registered together, and
        // on_sp_playlists takes their answers one by one, in whatever order they arrive.
        reqs.append({k, m_sources.value(k)->playlists_with_song(track)});
        icons += SRC_ICON.value(k);
    }
    m_state.request(reqs);
    set_sp_status(icons + QStringLiteral(" מחפש פלייליסטים שיש בהם את ") + track->display +
                  QStringLiteral("… (כמה שניות)") +
                  (ready.size() < keys.size() ? QStringLiteral("  (יוטיוב עוד לא מחובר)") : QString()));
}

// Handles one source's answer and redraws with everything found so far, so a fast source shows its
// results without waiting for a slow one. An error is recorded beside the others' results rather
// than replacing them.
void PlaylistSide::on_sp_playlists(int no, const online::playlists::Playlists &found, const QString &error,
                                   const QString &note) {
    if (!m_state.req.contains(no) || !m_state.is_open())
        return;
    // Removed at once, so a number answered twice is counted once.
    m_state.req.remove(no);
    const QString key = m_state.pending.value(no);
    if (!error.isEmpty()) {
        m_state.errors.append({key, error});
    } else {
        for (Playlist p : found) {
            p.note = note;
            m_state.found << p;
        }
        m_state.notes.append({key, note});
    }
    online::playlists::Playlists merged = m_state.found;
    // Playlists noted "artist" go last. The sort is stable, so within both groups the order of
    // arrival holds: A (artist), B, C (artist) becomes B, A, C.
    std::stable_sort(merged.begin(), merged.end(), [](const Playlist &a, const Playlist &b) {
        return (a.note == QLatin1String("artist")) < (b.note == QLatin1String("artist"));
    });
    TrackList rows;
    for (const Playlist &p : merged)
        rows << playlist_row(p);
    const QString text =
        m_state.playlists_status(rows, m_state.origin ? m_state.origin->display : QString(),
                                 m_state.origin ? text::songname::split_song(*m_state.origin).first : QString());
    m_state.playlists = rows;
    m_state.playlists_status_text = text;
    // The user's own playlists are kept unfiltered, as the list that typed text is filtered from
    // in on_list_enter.
    if (key == QLatin1String("spotify") && note.startsWith(QLatin1String("mine:")))
        m_state.all_mine = rows;
    // A shopping list on screen or under construction is not disturbed. The rows are already
    // stored above, so Esc will still show the late ones.
    if (m_state.is_shopping_list() || m_state.build)
        return;
    m_state.kind = PlaylistState::Kind::Playlists;
    m_window.fill(rows, Reasons{});
    set_sp_status(text);
}

// ---- Enter and Esc

bool PlaylistSide::on_escape() {
    if (m_bulk.asking()) {
        (void)m_bulk.take_answer();
        m_window.update_status();
        return true;
    }
    // A list opened from a pasted link has no playlists behind it, so Esc falls through and leaves
    // the side.
    if (m_state.is_shopping_list() && !m_state.playlists.isEmpty()) {
        m_state.build.reset();
        // No longer matches the opened playlist, so its songs are ignored if they arrive after
        // this.
        m_state.track_req = -1;
        m_state.kind = PlaylistState::Kind::Playlists;
        m_window.fill(m_state.playlists, Reasons{});
        if (!m_bulk.running())
            m_w.bulk_btn->hide();
        m_state.status = m_state.playlists_status_text;
        m_window.update_status();
        return true;
    }
    if (m_state.is_open()) {
        exit();
        return true;
    }
    if (m_state.stash) {
        restore_stash();
        return true;
    }
    return false;
}

// False hands the key back to the window. An open question takes Enter first, whatever row is
// selected.
bool PlaylistSide::on_enter() {
    if (m_bulk.asking()) {
        start_bulk_download();
        return true;
    }
    return m_state.is_open() && on_list_enter();
}

bool PlaylistSide::on_list_enter() {
    const QString q = text::songname::trim_space(m_w.edit->text());
    const QString last = m_state.last_query.value_or(QString());
    const bool spotify = m_state.src == QLatin1String("spotify");
    // Text that differs from the last query is searched or filtered; unchanged text acts on the
    // selected row. So "techno" and Enter searches, and Enter again opens. An emptied box counts
    // as new only for Spotify, where it brings back the full list.
    if (q != last && (!q.isEmpty() || spotify)) {
        if (spotify) {
            m_state.last_query = q;
            const QString n = text::normalize(q);
            TrackList kept;
            // Filters the full list, not the rows shown, so shortening the text brings rows back.
            // Both sides are normalized, or differences in spelling form would hide matches.
            for (const TrackPtr &r : std::as_const(m_state.all_mine)) {
                const Playlist *p = playlist_of(r);
                if (n.isEmpty() || (p && text::normalize(p->name).contains(n)))
                    kept << r;
            }
            m_state.kind = PlaylistState::Kind::Playlists;
            m_window.fill(kept, Reasons{});
            // Makes the filtered rows the ones Esc returns to from an opened playlist.
            m_state.playlists = kept;
            return true;
        }
        if (!m_state.src.isEmpty()) {
            sp_search(q);
            return true;
        }
    }
    const TrackPtr t = m_window.selected_track();
    if (!t)
        return true;
    if (t->source == Source::Playlist) {
        if (const Playlist *p = playlist_of(t))
            open_sp_playlist(*p);
        return true;
    }
    if (t->source == Source::World && m_state.is_shopping_list()) {
        // Everything the shopping list needs to come back is copied out first, because reset()
        // below closes the state and unchecks the buttons.
        PlaylistState::Stash stash;
        stash.rows = m_w.list->unsorted();
        stash.reasons = m_window.reasons();
        stash.status = m_state.status;
        stash.playlists = m_state.playlists;
        stash.playlists_status = m_state.playlists_status_text;
        stash.origin = m_state.origin;
        stash.return_query = m_state.return_query;
        stash.row = m_w.list->currentRow();
        stash.src = m_state.src;
        // The checked buttons are saved besides src, since a view over several sources has an
        // empty src.
        for (const QString &k : SRC_KEYS)
            if (m_w.src_btns.value(k) && m_w.src_btns.value(k)->isChecked())
                stash.checked << k;
        stash.mine = m_state.all_mine;
        reset();
        // Stored only after reset(), so that closing the state cannot touch it.
        m_state.stash = std::move(stash);
        // Signals stay on here, unlike in clear_box and exit: the new text is meant to count as an
        // edit.
        m_w.edit->setText(text::songname::trim_space(text::songname::main_artist(t->artist) + QLatin1Char(' ') +
                                                     text::songname::core_title(t->title)));
        m_window.show_message(QStringLiteral("מחפש את השיר החסר · Esc חוזר לרשימת הקניות"));
        return true;
    }
    // Only a Telegram row gives the key back to the window; other rows end here with nothing done.
    return t->source != Source::Telegram;
}

void PlaylistSide::restore_stash() {
    // Moved into a local before the member is cleared, so the values outlive it.
    PlaylistState::Stash stash = std::move(*m_state.stash);
    m_state.stash.reset();
    clear_box();
    m_state.kind = PlaylistState::Kind::List;
    m_state.src = stash.src;
    set_src_checked(stash.checked);
    m_state.return_query = stash.return_query;
    m_state.playlists = stash.playlists;
    m_state.playlists_status_text = stash.playlists_status;
    m_state.all_mine = stash.mine;
    m_state.origin = stash.origin;
    m_state.last_query = QString();
    m_window.fill(stash.rows, std::move(stash.reasons));
    // The saved row is a position on screen, so it is checked against what fill really shows; -1
    // means nothing was selected.
    if (stash.row >= 0 && stash.row < m_window.results().size()) {
        m_window.select_row(stash.row);
        m_w.list->scrollToItem(m_w.list->item(stash.row, 0));
    }
    m_state.status = stash.status;
    // Must follow both the change of kind and the fill, since the button depends on the view being
    // a shopping list and on its Telegram rows.
    update_bulk_button();
    sp_refresh_summary();
}

} // namespace velmora::ui
