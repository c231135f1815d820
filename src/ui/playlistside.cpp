// The playlist side of the window: the source buttons, entering and leaving a source, the
// request bookkeeping that drops late answers, style searches, pasted links, the answers that
// list playlists, and Enter and Esc inside the side.
#include "ui/searchpopup.h"

#include "core/guard.h"
#include "text/songname.h"
#include "text/textutil.h"
#include "kit/editionflags.h"
#include "ui/style.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

namespace velmora::ui {

namespace {

using library::Source;
using playlists::Playlist;

const QString PLACEHOLDER = QStringLiteral("חפש שיר, אמן או רמיקס…");

const playlists::Playlist *record_of(const TrackPtr &t) { return std::any_cast<Playlist>(&t->sp); }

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

// ---- PlaylistView's bookkeeping

void PlaylistView::close() {
    kind = Kind::None;
    src.clear();
    req.clear();
    pending.clear();
    track_req = -1;
    found.clear();
    notes.clear();
    errors.clear();
    last_query.reset();
    playlists.clear();
    playlists_status_text.clear();
    all_mine.clear();
    status.clear();
    origin = nullptr;
    stash.reset();
    build.reset();
}

void PlaylistView::request(const QList<std::pair<QString, int>> &reqs) {
    req.clear();
    pending.clear();
    for (const auto &[key, no] : reqs) {
        req.insert(no);
        pending.insert(no, key);
    }
    found.clear();
    notes.clear();
    errors.clear();
}

QString PlaylistView::playlists_status(const TrackList &rows, const QString &origin_display,
                                       const QString &origin_artist) const {
    QString searching;
    for (const int no : req)
        searching += QStringLiteral(" · עוד מחפש ב-") + SRC_LABEL.value(pending.value(no)) + QStringLiteral("…");
    QString errs;
    for (const auto &[key, text] : errors)
        errs += QStringLiteral("  ·  ") + SRC_ICON.value(key) + QLatin1Char(' ') + text;
    QList<std::pair<QString, int>> groups;
    for (const TrackPtr &r : rows) {
        const QString s = record_of(r) ? record_of(r)->src : QString();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == s; });
        if (it == groups.end())
            groups.append({s, 1});
        else
            ++it->second;
    }
    auto note_of = [&](const QString &key) {
        for (const auto &[k, n] : notes)
            if (k == key)
                return n;
        return QString();
    };
    if (rows.isEmpty() && !searching.isEmpty())
        return QStringLiteral("מחפש…") + searching;
    if (rows.isEmpty() && !errs.isEmpty()) {
        qsizetype a = 0, b = errs.size();
        while (a < b && (errs[a] == QLatin1Char(' ') || errs[a] == QChar(0x00B7)))
            ++a;
        while (b > a && (errs[b - 1] == QLatin1Char(' ') || errs[b - 1] == QChar(0x00B7)))
            --b;
        return errs.mid(a, b - a);
    }
    if (rows.isEmpty())
        return QStringLiteral("לא נמצאו פלייליסטים — נסה מילים אחרות");
    if (origin) {
        QStringList pieces;
        for (const auto &[key, count] : groups) {
            if (note_of(key) == QLatin1String("artist")) {
                const QString artist = songname::main_artist(origin_artist);
                pieces << SRC_ICON.value(key) + QStringLiteral(" אין פלייליסט עם השיר עצמו — ") +
                              QString::number(count) + QStringLiteral(" של ") +
                              (artist.isEmpty() ? QStringLiteral("האמן") : artist);
            } else {
                pieces << SRC_ICON.value(key) + QLatin1Char(' ') + QString::number(count) + QStringLiteral(" עם השיר");
            }
        }
        return QStringLiteral("פלייליסטים עם ") + origin_display + QStringLiteral(":  ") +
               pieces.join(QStringLiteral("  ·  ")) + searching + errs + QStringLiteral("  ·  Enter פותח");
    }
    const QString note = notes.isEmpty() ? QString() : notes.first().second;
    if (note.startsWith(QLatin1String("mine:"))) {
        const int followed = note.mid(5).toInt();
        QString text = QStringLiteral("🟢 ") + QString::number(rows.size()) + QStringLiteral(" הפלייליסטים שלך");
        if (followed > 0)
            text += QStringLiteral("  (+") + QString::number(followed) +
                    QStringLiteral(" שאתה רק עוקב אחריהם — ספוטיפיי לא מאפשר לקרוא אותם)");
        return text + QStringLiteral("  ·  כתוב + Enter לסינון · Enter פותח");
    }
    const QString key = !src.isEmpty() ? src : groups.first().first;
    QString text = SRC_ICON.value(key) + QLatin1Char(' ') + QString::number(rows.size()) +
                   QStringLiteral(" פלייליסטים ל-'") + last_query.value_or(QString()) + QLatin1Char('\'');
    if (!note.isEmpty())
        text += QStringLiteral(" (חיפשתי '") + note + QStringLiteral("')");
    if (key == QLatin1String("deezer"))
        text += QStringLiteral(", הכי נעקבים למעלה");
    return text + QStringLiteral("  ·  Enter פותח · Esc חזרה") + errs;
}

// ---- the buttons and entering a source

void SearchPopup::set_src_checked(const QStringList &keys) {
    for (auto it = m_src_btns.cbegin(); it != m_src_btns.cend(); ++it)
        it.value()->setChecked(keys.contains(it.key()));
}

void SearchPopup::restore_checks() {
    set_src_checked(m_lists.is_open() && !m_lists.src.isEmpty() ? QStringList{m_lists.src} : QStringList{});
}

bool SearchPopup::src_ready(const QString &key) {
    playlists::PlaylistSource *source = m_sources.value(key);
    if (source && source->configured())
        return true;
    restore_checks();
    emit sourceSetupRequested(key);
    return false;
}

void SearchPopup::toggle_source(const QString &key) {
    if (m_lists.is_open() && m_lists.src == key)
        exit_playlist_view();
    else if (src_ready(key))
        enter_source(key);
    else
        restore_checks();
    m_edit->setFocus();
}

void SearchPopup::enter_common(const QString &key, const QStringList &checked) {
    if (!m_lists.is_open())
        m_lists.return_query = m_edit->text();
    m_lists.kind = PlaylistView::Kind::Query;
    set_mode(Mode::Search);
    m_lists.src = key;
    set_src_checked(checked);
    m_lists.playlists.clear();
    m_lists.playlists_status_text.clear();
    m_lists.origin = nullptr;
    m_lists.last_query.reset();
    m_lists.build.reset();
    m_lists.stash.reset();
    if (!m_bulk.running())
        m_bulk_btn->hide();
    clear_box();
    fill({}, Reasons{});
}

void SearchPopup::enter_source(const QString &key) {
    enter_common(key, {key});
    if (key == QLatin1String("spotify")) {
        m_edit->setPlaceholderText(QStringLiteral("סנן את הפלייליסטים שלך לפי שם — או הדבק קישור לפלייליסט שלך"));
        m_lists.last_query = QString();
        if (auto *sp = qobject_cast<playlists::SpotifySource *>(m_sources.value(key)))
            sp_request({{key, sp->my_playlists()}});
        set_sp_status(QStringLiteral("🟢 טוען את הפלייליסטים שלך בספוטיפיי…"));
        return;
    }
    m_edit->setPlaceholderText(QStringLiteral("סגנון (אפרו האוס, techno, מזרחית…) או קישור לפלייליסט — ואז Enter"));
    set_sp_status(
        key == QLatin1String("youtube")
            ? QStringLiteral("🔴 כתוב סגנון ולחץ Enter — פלייליסטים מיוטיוב (הכי עשיר במוזיקה ישראלית)")
            : QStringLiteral(
                  "🟣 כתוב סגנון ולחץ Enter — פלייליסטים מ-Deezer, הכי נעקבים למעלה"));
}

void SearchPopup::reset_playlist_view() {
    m_lists.close();
    (void)m_bulk.take_answer();
    set_src_checked({});
    // A running bulk download keeps its stop button.
    if (!m_bulk.running())
        m_bulk_btn->hide();
    m_edit->setPlaceholderText(PLACEHOLDER);
}

void SearchPopup::exit_playlist_view() {
    const QString back = m_lists.return_query;
    reset_playlist_view();
    {
        const QSignalBlocker block(m_edit);
        m_edit->setText(back);
    }
    set_mode(Mode::Search);
    run_search();
    update_status();
}

void SearchPopup::set_sp_status(const QString &text) {
    m_lists.status = text;
    update_status();
}

void SearchPopup::sp_request(const QList<std::pair<QString, int>> &reqs) { m_lists.request(reqs); }

void SearchPopup::sp_search(const QString &text) {
    const QString key = m_lists.src;
    m_lists.last_query = text;
    m_lists.origin = nullptr;
    sp_request({{key, m_sources.value(key)->search_style(text)}});
    set_sp_status(SRC_ICON.value(key) + QStringLiteral(" מחפש פלייליסטים של '") + text + QStringLiteral("' ב-") +
                  SRC_LABEL.value(key) + QStringLiteral("…"));
}

void SearchPopup::open_link(const QString &key, const QString &pid) {
    if (!src_ready(key))
        return;
    const bool from_search = !m_lists.is_open();
    enter_common(key, {key});
    if (from_search)
        m_lists.return_query.clear();
    m_edit->setPlaceholderText(QStringLiteral("Esc חזרה"));
    m_lists.last_query = QString();
    Playlist pl;
    pl.src = key;
    pl.id = pid;
    open_sp_playlist(pl);
}

void SearchPopup::open_sp_playlist(const Playlist &pl) {
    m_lists.track_req = m_sources.value(pl.src)->open_playlist(pl);
    set_sp_status(SRC_ICON.value(pl.src) + QStringLiteral(" טוען את ") +
                  (pl.name.isEmpty() ? QStringLiteral("הפלייליסט") : pl.name) + QStringLiteral("…"));
}

// ---- a song's playlists and the answers that list playlists

void SearchPopup::sp_playlists_for(const TrackPtr &track, const QStringList &keys) {
    QStringList ready;
    for (const QString &k : keys)
        if (m_sources.value(k) && m_sources.value(k)->configured())
            ready << k;
    if (ready.isEmpty()) {
        emit sourceSetupRequested(keys.value(0));
        return;
    }
    enter_common(ready.size() == 1 ? ready.first() : QString(), ready);
    m_lists.kind = PlaylistView::Kind::Playlists;
    m_edit->setPlaceholderText(QStringLiteral("Enter פותח פלייליסט · Esc חזרה לחיפוש"));
    m_lists.origin = track;
    m_lists.last_query = QString();
    QList<std::pair<QString, int>> reqs;
    QString icons;
    for (const QString &k : ready) {
        reqs.append({k, m_sources.value(k)->playlists_with_song(track)});
        icons += SRC_ICON.value(k);
    }
    sp_request(reqs);
    set_sp_status(icons + QStringLiteral(" מחפש פלייליסטים שיש בהם את ") + track->display +
                  QStringLiteral("… (כמה שניות)") +
                  (ready.size() < keys.size() ? QStringLiteral("  (יוטיוב עוד לא מחובר)") : QString()));
}

void SearchPopup::on_sp_playlists(int no, const playlists::Playlists &found, const QString &error,
                                  const QString &note) {
    if (!m_lists.req.contains(no) || !m_lists.is_open())
        return;
    m_lists.req.remove(no);
    const QString key = m_lists.pending.value(no);
    if (!error.isEmpty()) {
        m_lists.errors.append({key, error});
    } else {
        for (Playlist p : found) {
            p.note = note;
            m_lists.found << p;
        }
        m_lists.notes.append({key, note});
    }
    playlists::Playlists merged = m_lists.found;
    std::stable_sort(merged.begin(), merged.end(), [](const Playlist &a, const Playlist &b) {
        return (a.note == QLatin1String("artist")) < (b.note == QLatin1String("artist"));
    });
    TrackList rows;
    for (const Playlist &p : merged)
        rows << playlist_row(p);
    const QString text =
        m_lists.playlists_status(rows, m_lists.origin ? m_lists.origin->display : QString(),
                                 m_lists.origin ? songname::split_song(*m_lists.origin).first : QString());
    m_lists.playlists = rows;
    m_lists.playlists_status_text = text;
    if (key == QLatin1String("spotify") && note.startsWith(QLatin1String("mine:")))
        m_lists.all_mine = rows;
    if (m_lists.is_shopping_list() || m_lists.build)
        return;
    m_lists.kind = PlaylistView::Kind::Playlists;
    fill(rows, Reasons{});
    set_sp_status(text);
}

// ---- Enter and Esc

void SearchPopup::on_escape() {
    if (m_bulk.asking()) {
        (void)m_bulk.take_answer();
        update_status();
        return;
    }
    if (m_lists.is_shopping_list() && !m_lists.playlists.isEmpty()) {
        m_lists.build.reset();
        m_lists.track_req = -1;
        m_lists.kind = PlaylistView::Kind::Playlists;
        fill(m_lists.playlists, Reasons{});
        if (!m_bulk.running())
            m_bulk_btn->hide();
        m_lists.status = m_lists.playlists_status_text;
        update_status();
        return;
    }
    if (m_lists.is_open()) {
        exit_playlist_view();
        return;
    }
    if (m_lists.stash) {
        restore_stash();
        return;
    }
    hide_popup();
}

bool SearchPopup::on_list_enter() {
    const QString q = songname::trim_space(m_edit->text());
    const QString last = m_lists.last_query.value_or(QString());
    const bool spotify = m_lists.src == QLatin1String("spotify");
    if (q != last && (!q.isEmpty() || spotify)) {
        if (spotify) {
            m_lists.last_query = q;
            const QString n = textutil::normalize(q);
            TrackList kept;
            for (const TrackPtr &r : std::as_const(m_lists.all_mine)) {
                const Playlist *p = record_of(r);
                if (n.isEmpty() || (p && textutil::normalize(p->name).contains(n)))
                    kept << r;
            }
            m_lists.kind = PlaylistView::Kind::Playlists;
            fill(kept, Reasons{});
            m_lists.playlists = kept;
            return true;
        }
        if (!m_lists.src.isEmpty()) {
            sp_search(q);
            return true;
        }
    }
    const TrackPtr t = selected_track();
    if (!t)
        return true;
    if (t->source == Source::Playlist) {
        if (const Playlist *p = record_of(t))
            open_sp_playlist(*p);
        return true;
    }
    if (t->source == Source::World && m_lists.is_shopping_list()) {
        PlaylistView::Stash stash;
        stash.rows = m_list->unsorted();
        stash.reasons = reasons();
        stash.status = m_lists.status;
        stash.playlists = m_lists.playlists;
        stash.playlists_status = m_lists.playlists_status_text;
        stash.origin = m_lists.origin;
        stash.return_query = m_lists.return_query;
        stash.row = m_list->currentRow();
        stash.src = m_lists.src;
        for (const QString &k : SRC_KEYS)
            if (m_src_btns.value(k) && m_src_btns.value(k)->isChecked())
                stash.checked << k;
        stash.mine = m_lists.all_mine;
        reset_playlist_view();
        m_lists.stash = std::move(stash);
        m_edit->setText(
            songname::trim_space(songname::main_artist(t->artist) + QLatin1Char(' ') + songname::core_title(t->title)));
        show_message(QStringLiteral("מחפש את השיר החסר · Esc חוזר לרשימת הקניות"));
        return true;
    }
    return t->source != Source::Telegram;
}

void SearchPopup::restore_stash() {
    PlaylistView::Stash stash = std::move(*m_lists.stash);
    m_lists.stash.reset();
    clear_box();
    m_lists.kind = PlaylistView::Kind::List;
    m_lists.src = stash.src;
    set_src_checked(stash.checked);
    m_lists.return_query = stash.return_query;
    m_lists.playlists = stash.playlists;
    m_lists.playlists_status_text = stash.playlists_status;
    m_lists.all_mine = stash.mine;
    m_lists.origin = stash.origin;
    m_lists.last_query = QString();
    fill(stash.rows, std::move(stash.reasons));
    if (stash.row >= 0 && stash.row < results().size()) {
        select_row(stash.row);
        m_list->scrollToItem(m_list->item(stash.row, 0));
    }
    m_lists.status = stash.status;
    update_bulk_button();
    sp_refresh_summary();
}

} // namespace velmora::ui
