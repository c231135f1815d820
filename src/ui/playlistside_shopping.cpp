// The shopping list: an opened playlist's songs matched, 25 a step, against the DJ's files and
// the Telegram songs (✅ have, 📥 can download, ❌ missing), its summary and download-all
// button, the rows that turn ✅ as downloads arrive, and the bulk download of every 📥 row.
#include "ui/playlistside.h"

#include "library/download_name.h"
#include "library/library.h"
#include "core/guard.h"
#include "text/songname.h"
#include "text/textutil.h"
#include "ui/helpers.h"
#include "ui/resultslist.h"
#include "ui/searchpopup.h"
#include "ui/services.h"
#include "ui/style.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcUi)

namespace velmora::ui {

namespace {

using library::Source;

// Songs matched before control goes back to the event loop, so the window stays responsive. A
// playlist of 60 takes three steps, ending at 25, 50 and 60.
constexpr int STEP = 25;

QStringList long_words(const QString &text) {
    QStringList out;
    for (const QString &w : text::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (w.toUcs4().size() > 1)
            out << w;
    return out;
}

// The first n code points of text, never cutting a surrogate pair.
QString cut_points(const QString &text, int n) {
    const QList<uint> points = text.toUcs4();
    if (points.size() <= n)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), n);
}

// Decides both how many songs the Hebrew question mentions and which downloads get its answer, so
// the two uses must share this test.
bool has_hebrew_row(const TrackPtr &t) {
    return text::has_hebrew(t->path + QLatin1Char(' ') + t->title + QLatin1Char(' ') + t->artist);
}

} // namespace

void PlaylistSide::on_downloaded(const QString &path, qint64 chat, qint64 message) {
    // The post tells exactly which download ended; two posts may share one file name.
    const bool in_bulk = message != 0 ? m_bulk.is_current(chat, message)
                                      : m_bulk.running() && library::_download_matches(*m_bulk.current(), path);
    // The row is replaced before the bulk download moves on: after the last song bulk_next counts
    // the rows for the summary, and the new file must be among them.
    if (m_state.is_shopping_list())
        replace_downloaded(path);
    if (in_bulk) {
        m_bulk.finish_current(true);
        bulk_next();
    }
}

void PlaylistSide::on_download_failed(qint64 chat, qint64 message) {
    // Only a failure of the bulk download's own song counts against it; a failed download the DJ
    // started by hand, or a failed sync, leaves the bulk download running as it is.
    if (m_bulk.is_current(chat, message)) {
        m_bulk.finish_current(false);
        bulk_next();
    }
}

// ---- building the list

void PlaylistSide::on_sp_tracks(int no, const online::playlists::Playlist &playlist,
                                const online::playlists::Songs &songs, const QString &error) {
    // Only the playlist opened last counts, and only while the side is open. An error or an empty
    // playlist changes just the status line, so the rows on screen stay.
    if (no != m_state.track_req || !m_state.is_open())
        return;
    const QString icon = SRC_ICON.value(playlist.src);
    if (!error.isEmpty()) {
        set_sp_status(icon + QLatin1Char(' ') + error);
        return;
    }
    if (songs.isEmpty()) {
        set_sp_status(icon + QStringLiteral(" הפלייליסט ריק"));
        return;
    }
    PlaylistState::Build build;
    build.no = no;
    build.pl = playlist;
    build.songs = songs;
    if (m_state.origin) {
        // Word lists of the song the search came from, title first, used to spot it among the
        // playlist's songs. Only the artist's first two long words are kept, so a long artist name
        // asks for fewer matches.
        const auto [artist, title] = text::songname::split_song(*m_state.origin);
        build.origin_words = std::pair{long_words(text::songname::core_title(title)),
                                       long_words(text::songname::main_artist(artist)).mid(0, 2)};
    }
    m_state.build = std::move(build);
    // Even the first step is queued, so the caller returns before any matching. With this as
    // context, the call is dropped if the side is destroyed first.
    QTimer::singleShot(0, this, [this] { core::guard::call([&] { sp_build_step(); }); });
}

// Matches one batch and queues itself until the songs run out, then fills the list in one go.
// Progress lives in m_state.build, so the steps carry nothing between them.
void PlaylistSide::sp_build_step() {
    // The state may have changed since this step was queued. Esc, leaving the side or opening
    // another playlist makes one of these tests fail, and the chain ends without a sign.
    if (!m_state.build || m_state.build->no != m_state.track_req || !m_state.is_open())
        return;
    PlaylistState::Build &b = *m_state.build;
    const qsizetype end = std::min<qsizetype>(b.songs.size(), b.i + STEP);
    for (qsizetype i = b.i; i < end; ++i) {
        const online::playlists::Song &s = b.songs[i];
        const auto [track, approx] = m_window.match_song(s.artist, s.title);
        // Two entries can match the same track, which is then listed once. Comparing addresses
        // works because rows holds every seen track, so none is freed and its address reused.
        if (b.seen.contains(track.get()))
            continue;
        b.seen.insert(track.get());
        b.rows << track;
        QString reason;
        // An approximate match names the artist the playlist gave, so the user can judge it. The
        // cut at 70 comes before the marks below are added, so they are never lost.
        if (approx)
            reason = cut_points(QStringLiteral("≈ באותו שם · ברשימה: ") + s.artist, 70);
        if (track->source == Source::Local)
            reason = QStringLiteral("✅") + reason;
        // Marks the first match only. Without title words nothing is compared, since an artist
        // alone would point at the wrong song.
        if (b.origin_words && !b.origin_words->first.isEmpty() && !b.origin_row &&
            online::playlists::same_song(s, b.origin_words->first, b.origin_words->second)) {
            b.origin_row = b.rows.size() - 1;
            reason = text::songname::trim_space(reason + QStringLiteral("   ⬅ מכאן הגעת"));
        }
        if (!reason.isEmpty())
            b.reasons[track] = reason;
    }
    b.i = end;
    const QString icon = SRC_ICON.value(b.pl.src);
    if (end < b.songs.size()) {
        // Written straight to the label: m_state.status keeps its text, as this progress lasts
        // only until the next step.
        m_w.status->setText(icon + QStringLiteral(" בודק מה יש לך… ") + QString::number(end) + QLatin1Char('/') +
                            QString::number(b.songs.size()));
        QTimer::singleShot(0, this, [this] { core::guard::call([&] { sp_build_step(); }); });
        return;
    }
    // From here b refers to a moved-from build, which is why the icon was read earlier. Clearing
    // the build also ends the stage in which on_sp_playlists holds back its rows.
    PlaylistState::Build done = std::move(*m_state.build);
    m_state.build.reset();
    m_state.kind = PlaylistState::Kind::List;
    m_window.fill(done.rows, std::move(done.reasons));
    if (done.origin_row && *done.origin_row < m_window.results().size()) {
        const TrackPtr origin = done.rows[*done.origin_row];
        // origin_row is a position in the order of building, while the list may show its rows in
        // another order or leave some out, so the row is looked up by track.
        const int r = int(m_window.results().indexOf(origin));
        if (r >= 0) {
            m_window.select_row(r);
            m_w.list->scrollToItem(m_w.list->item(r, 0), QAbstractItemView::PositionAtCenter);
        }
    }
    // The name and icon have to be set before the summary, which reads both.
    m_state.list_name = done.pl.name.isEmpty() ? QStringLiteral("הפלייליסט") : done.pl.name;
    m_state.list_icon = icon;
    sp_refresh_summary();
    update_bulk_button();
}

void PlaylistSide::sp_refresh_summary() {
    int have = 0, telegram = 0, missing = 0;
    for (const TrackPtr &t : m_w.list->unsorted()) {
        // Each comparison adds 0 or 1. The counts are taken afresh from the rows each time, so
        // there is no running total to keep in step.
        have += t->source == Source::Local;
        telegram += t->source == Source::Telegram;
        missing += t->source == Source::World;
    }
    set_sp_status(m_state.list_icon + QLatin1Char(' ') + m_state.list_name + QStringLiteral("  ·  ✅ יש לך ") +
                  QString::number(have) + QStringLiteral("  ·  📥 בטלגרם ") + QString::number(telegram) +
                  QStringLiteral("  ·  ❌ חסרים ") + QString::number(missing) + QStringLiteral("  ·  Esc חזרה"));
}

void PlaylistSide::update_bulk_button() {
    // A running download takes the button over in every view, even with no shopping list open.
    if (m_bulk.running()) {
        m_w.bulk_btn->setText(QStringLiteral("⏹ עצור את ההורדה מטלגרם"));
        m_w.bulk_btn->show();
        return;
    }
    const qsizetype n = std::count_if(m_w.list->unsorted().begin(), m_w.list->unsorted().end(),
                                      [](const TrackPtr &t) { return t->source == Source::Telegram; });
    if (m_state.is_shopping_list() && m_telegram && n > 0) {
        m_w.bulk_btn->setText(QStringLiteral("📥 הורד את כל ") + QString::number(n) + QStringLiteral(" מטלגרם"));
        m_w.bulk_btn->show();
    } else {
        m_w.bulk_btn->hide();
    }
}

void PlaylistSide::replace_downloaded(const QString &path) {
    // A copy: the row is swapped in it and the whole list filled again.
    TrackList rows = m_w.list->unsorted();
    // Takes the first matching Telegram row only, so one file turns one row even when two posts
    // share a name.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const TrackPtr &t) {
        return t->source == Source::Telegram && library::_download_matches(*t, path);
    });
    if (row == rows.end())
        return;
    const QString key = library::path_key(path);
    // The row becomes the library's own track for the file, not an altered Telegram one. If the
    // current snapshot does not hold the path yet, nothing changes and the row stays 📥.
    TrackPtr mine;
    if (const library::SnapshotPtr snap = m_library->snapshot())
        for (const TrackPtr &t : snap->tracks)
            if (t->source == Source::Local && library::path_key(t->path) == key) {
                mine = t;
                break;
            }
    if (!mine)
        return;
    *row = mine;
    Reasons why = m_window.reasons();
    why[mine] = QStringLiteral("✅ ירד עכשיו");
    // Read before fill, which rebuilds the rows, so the user's place in the list is kept.
    const int current = m_w.list->currentRow();
    m_window.fill(rows, std::move(why));
    if (current >= 0 && current < m_window.results().size()) {
        m_window.select_row(current);
        m_w.list->scrollToItem(m_w.list->item(current, 0));
    }
    update_bulk_button();
    // During a bulk download the status line shows its progress, which the summary would
    // overwrite; bulk_next writes the summary at the end.
    if (!m_bulk.running())
        sp_refresh_summary();
}

// ---- downloading every 📥 row

void PlaylistSide::ask_bulk_download() {
    if (m_bulk.running()) {
        m_window.show_message(QStringLiteral("כבר מוריד — רגע עד שזה יסתיים"));
        return;
    }
    TrackList rows;
    for (const TrackPtr &t : m_w.list->unsorted())
        if (t->source == Source::Telegram)
            rows << t;
    if (rows.isEmpty() || !m_telegram) {
        m_window.show_message(QStringLiteral("אין ברשימה שירים להורדה מטלגרם"));
        return;
    }
    qint64 bytes = 0;
    // A negative size counts as zero, so it cannot lower the total.
    for (const TrackPtr &t : rows)
        bytes += std::max<qint64>(0, t->size);
    const double mb = double(bytes) / 1048576.0;
    // Gigabytes from 1024 MB up, with one decimal: 1536 MB shows as 1.5GB.
    const QString size = mb >= 1024 ? fixed(mb / 1024, 1) + QStringLiteral("GB") : fixed(mb, 0) + QStringLiteral("MB");
    m_bulk.ask(rows, QStringLiteral("📥 להוריד ") + QString::number(rows.size()) + QStringLiteral(" שירים מטלגרם (") +
                         size + QStringLiteral(")?   Enter לאישור  ·  Esc לביטול"));
    m_window.update_status();
}

void PlaylistSide::start_bulk_download() {
    const TrackList rows = m_bulk.take_answer();
    int heb = 0;
    for (const TrackPtr &t : rows)
        heb += has_hebrew_row(t);
    // One answer serves the whole download. It stays empty when no song has Hebrew, and then the
    // user is not asked.
    std::optional<bool> hebrew;
    if (heb > 0)
        hebrew = m_window.ask_hebrew(QString::number(heb) + QStringLiteral(" שירים עם עברית ברשימת ההורדה"));
    m_bulk.begin(rows);
    // Must be set before bulk_next, which passes it on with the first song.
    m_bulk.hebrew = hebrew;
    qCInfo(lcUi, "bulk download: %d songs", int(rows.size()));
    if (m_bulk.running()) {
        // The first song is current already; it starts like every later one.
        bulk_next();
    }
}

// Starts the current song, or reports the result when none is left. It runs at the start and after
// each song ends, so one download of the batch is started at a time.
void PlaylistSide::bulk_next() {
    // Songs already on their way, for example started by hand, are passed over rather than
    // requested twice.
    while (m_bulk.running() && m_telegram &&
           m_telegram->downloading(m_bulk.current()->tg_chat, m_bulk.current()->tg_msg))
        m_bulk.skip_current();
    if (const TrackPtr t = m_bulk.current()) {
        if (m_telegram)
            m_telegram->download(t, has_hebrew_row(t) ? m_bulk.hebrew : std::nullopt);
        // Numbered from the songs that have ended either way: after 3 done and 1 failed, this is
        // song 5.
        m_w.status->setText(QStringLiteral("📥 מוריד ") + QString::number(m_bulk.done() + m_bulk.failed() + 1) +
                            QStringLiteral(" מתוך ") + QString::number(m_bulk.total()) + QStringLiteral(": ") +
                            t->display);
        // Restarts the count, so each song gets the full time rather than a share of it.
        m_bulk_timer->start(m_bulk_timeout_ms);
        update_bulk_button();
        return;
    }
    m_bulk_timer->stop();
    update_bulk_button();
    if (m_bulk.total() == 0)
        return;
    QString text = QStringLiteral("📥 הורדו ") + QString::number(m_bulk.done()) + QStringLiteral(" מתוך ") +
                   QString::number(m_bulk.total()) + QStringLiteral(" שירים מטלגרם ✔");
    if (m_bulk.failed() != 0)
        text += QStringLiteral("  ·  ") + QString::number(m_bulk.failed()) + QStringLiteral(" נכשלו");
    // The summary goes first so that the closing message is the last thing written.
    if (m_window.isVisible() && m_state.is_shopping_list())
        sp_refresh_summary();
    m_window.show_message(text);
    m_bulk.reported();
}

void PlaylistSide::bulk_timed_out() {
    if (!m_bulk.running())
        return;
    qCWarning(lcUi, "bulk download: a song took too long; it counts as failed");
    // Only the count moves on; the download itself is not stopped. If the file still arrives,
    // on_downloaded no longer takes it for the current song but does turn its row ✅.
    m_bulk.finish_current(false);
    bulk_next();
}

void PlaylistSide::cancel_bulk_download() {
    if (!m_bulk.running())
        return;
    // Both numbers are read before cancel() changes the download they describe.
    const int total = m_bulk.total();
    const int done = m_bulk.done();
    (void)m_bulk.cancel();
    m_bulk_timer->stop();
    m_bulk.reported();
    // Comes after cancel(), so the button stops offering to stop and goes back to download-all or
    // hides.
    update_bulk_button();
    if (m_window.isVisible() && m_state.is_shopping_list())
        sp_refresh_summary();
    m_window.show_message(QStringLiteral("📥 ההורדה נעצרה · הורדו ") + QString::number(done) + QStringLiteral(" מתוך ") +
                          QString::number(total));
}

} // namespace velmora::ui
