// Search results: typing to a filled list, the rows of every kind, the current row and the
// selection, the column sort and the count in the song column's title, and the passing message.
#include "ui/searchpopup.h"
#include "kit/bidi.h"

#include "core/guard.h"
#include "library/library.h"
#include "search/search.h"
#include "text/keys.h"
#include "kit/editionflags.h"
#include "ui/downloadfeedback.h"
#include "ui/helpers.h"
#include "ui/playlistside.h"
#include "ui/services.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcUi)

namespace velmora::ui {

namespace {

using library::Source;

const QString JUST_DOWNLOADED = QStringLiteral("✅ ירד עכשיו");

} // namespace

// ---- typing and searching

void SearchPopup::on_typed(const QString &text) {
    m_downloads->forget();
    if (kit::edition_full()) {
        if (const auto link = online::playlists::link_source(text)) {
            m_side->open_link(link->first, link->second);
            return;
        }
    }
    if (m_side->state().is_open())
        return;
    if (m_mode != Mode::New)
        set_mode(Mode::Search);
    m_search_timer->start();
}

void SearchPopup::run_search(const std::optional<QString> &select_path_in) {
    m_late->forget();
    if (m_side->state().is_open())
        return;
    if (m_mode == Mode::New) {
        fill_new(select_path_in);
        return;
    }
    m_list->set_reasons({});
    try {
        Reasons why;
        TrackList rows;
        if (m_searcher) {
            // The fuzzy matches of a misspelled query come after the rest, from a worker.
            search::Searcher::Later later;
            const QString query = m_edit->text();
            const search::TrackList found = m_searcher->search_all(query, later);
            rows = TrackList(found.begin(), found.end());
            why = m_searcher->last_reasons();
            if (later)
                m_late->start(std::move(later), [this, query](const search::TrackList &all) {
                    on_late_found(TrackList(all.begin(), all.end()), query);
                });
        } else {
            // A window without a searcher cannot search: it keeps the rows it shows.
            rows = m_list->unsorted();
        }
        show_found(std::move(rows), std::move(why), select_path_in);
    } catch (...) {
        qCCritical(lcUi, "search\n%s", qUtf8Printable(core::guard::describe(std::current_exception()).text()));
    }
}

void SearchPopup::show_found(TrackList rows, Reasons why, std::optional<QString> select_path) {
    if (const std::optional<QString> &just = m_downloads->just_downloaded()) {
        const QString want = just->toLower();
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const TrackPtr &t) {
            return t->source == Source::Local && t->path.toLower() == want;
        });
        if (it != rows.end()) {
            const TrackPtr hit = *it;
            rows.erase(it);
            rows.prepend(hit);
            why[hit] = JUST_DOWNLOADED;
            if (!select_path && m_downloads->keeps_row())
                select_path = just;
        }
    }
    fill(rows, std::move(why));
    if (select_path && !select_path->isEmpty()) {
        const QString want = select_path->toLower();
        for (int r = 0; r < results().size(); ++r) {
            if (results()[r]->source == Source::Local && results()[r]->path.toLower() == want) {
                select_row(r);
                m_list->scrollToItem(m_list->item(r, 0));
                break;
            }
        }
    }
}

void SearchPopup::on_late_found(const TrackList &rows, const QString &query) {
    // Only for the search still shown: the same text, plain search, no playlist view over it.
    if (m_mode != Mode::Search || m_side->state().is_open() || m_edit->text() != query)
        return;
    try {
        // The row the DJ is on stays current.
        const TrackPtr current = selected_track();
        show_found(rows, {}, std::nullopt);
        if (current)
            m_list->select_track(current);
    } catch (...) {
        qCCritical(lcUi, "search\n%s", qUtf8Printable(core::guard::describe(std::current_exception()).text()));
    }
}

void SearchPopup::show_message(const QString &text) {
    qCInfo(lcUi, "message: %s", qUtf8Printable(text));
    m_status->setText(text);
    // One timer for every message: a newer message restarts it, so an older message's time
    // never cuts the newer one short.
    if (!m_msg_timer) {
        m_msg_timer = new QTimer(this);
        m_msg_timer->setSingleShot(true);
        connect(m_msg_timer, &QTimer::timeout, this, [this] { core::guard::call([&] { update_status(); }); });
    }
    m_msg_timer->start(4000);
}

void SearchPopup::set_mode_line(const QString &text) {
    if (m_msg_timer)
        m_msg_timer->stop();
    m_status->setText(text);
}

void SearchPopup::show_tag_row(const QString &text, bool ask) {
    m_tag_text->setText(text);
    m_tag_yes->setVisible(ask);
    m_tag_no->setText(ask ? QStringLiteral("לא עכשיו") : QStringLiteral("הבנתי"));
    m_tag_row->show();
}

void SearchPopup::hide_tag_row() { m_tag_row->hide(); }

void SearchPopup::on_library_changed() {
    if (isVisible() && m_mode == Mode::New && !m_side->state().is_open()) {
        fill_new();
        return;
    }
    // A message still in its time stays (its timer brings the counts back): the library changes
    // from its worker, also right after a key that said why it loaded nothing.
    if (!m_msg_timer || !m_msg_timer->isActive())
        update_status();
    if (isVisible() && !m_edit->text().isEmpty() && !m_side->state().is_open())
        run_search();
}

// ---- the rows

RowMarks SearchPopup::row_marks() {
    RowMarks marks;
    marks.telegram = m_telegram != nullptr;
    marks.groups = m_telegram && m_telegram->chat_count() > 1;
    if (const TrackPtr now = playing_track())
        marks.playing_key = now->key;
    marks.prep = m_prep_marks.list();
    marks.shopping = m_side->state().is_shopping_list();
    return marks;
}

void SearchPopup::fill(const TrackList &rows) {
    // A song the library forgets is shown no more, whichever snapshot the rows came from.
    TrackList shown = rows;
    if (m_library)
        shown.removeIf([&](const TrackPtr &t) { return t && m_library->forgotten(*t); });
    m_list->fill(shown, row_marks());
    drop_stale_count();
}

void SearchPopup::fill(const TrackList &rows, Reasons why) {
    m_list->set_reasons(std::move(why));
    fill(rows);
}

const TrackList &SearchPopup::results() const { return m_list->rows(); }

const Reasons &SearchPopup::reasons() const { return m_list->reasons(); }

// ---- the current row and the selection

TrackPtr SearchPopup::selected_track() const { return m_list->current(); }

TrackList SearchPopup::selected_tracks() const { return m_list->selected(); }

void SearchPopup::forget_tracks(const TrackList &gone) {
    if (gone.isEmpty())
        return;
    const int current = m_list->currentRow();
    TrackList rest;
    for (const TrackPtr &t : m_list->unsorted())
        if (!gone.contains(t))
            rest << t;
    fill(rest);
    if (!results().isEmpty())
        m_list->selectRow(std::min(std::max(current, 0), int(results().size()) - 1));
    QStringList paths;
    for (const TrackPtr &t : gone)
        paths << t->path;
    try {
        m_library->remove_files(paths);
    } catch (...) {
        qCWarning(lcUi, "the library could not forget %s\n%s", qUtf8Printable(paths.join(QStringLiteral(", "))),
                  qUtf8Printable(core::guard::describe(std::current_exception()).text()));
    }
}

void SearchPopup::select_row(int r) { m_list->select_row(r); }

void SearchPopup::extend_selection_down() {
    if (const std::optional<int> n = m_list->extend_selection_down())
        show_marked_count(*n);
}

void SearchPopup::show_marked_count(qsizetype n) {
    m_count_line = QStringLiteral("סומנו ") + QString::number(n) + QStringLiteral(" שירים  ·  ") +
                   kit::ltr(QStringLiteral("Shift+↑")) + QStringLiteral(" מוסיף אותם ל-Preparation");
    m_counted = selected_tracks();
    m_status->setText(m_count_line);
}

void SearchPopup::drop_stale_count() {
    if (m_count_line.isEmpty() || m_redrawing)
        return;
    const bool shown = m_status->text() == m_count_line;
    if (shown && selected_tracks() == m_counted)
        return;
    m_count_line.clear();
    m_counted.clear();
    if (shown)
        update_status();
}

void SearchPopup::move_selection(int step, bool wrap) {
    m_downloads->release_row();
    m_list->move_selection(step, wrap);
}

// ---- the column sort

void SearchPopup::on_header_click(int col) {
    if (!m_list->cycle_sort(col))
        return;
    const TrackPtr keep = selected_track();
    fill(m_list->unsorted());
    if (keep)
        m_list->select_track(keep);
}

} // namespace velmora::ui
