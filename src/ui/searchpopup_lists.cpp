// Playlist views, bulk download and the song menu: the parts the window's frame and keys call.
// Opening playlist views, downloading whole lists and the song menu build on these.
#include "ui/searchpopup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace velmora::ui {

void SearchPopup::reset_playlist_view() {
    m_lists.close();
    (void)m_bulk.take_answer();
    for (QPushButton *b : std::as_const(m_src_btns))
        b->setChecked(false);
    m_bulk_btn->hide();
    m_edit->setPlaceholderText(QStringLiteral("חפש שיר, אמן או רמיקס…"));
}

void SearchPopup::replace_downloaded(const QString &) {}

void SearchPopup::toggle_source(const QString &) {}

void SearchPopup::ask_bulk_download() {}

void SearchPopup::on_context_menu(const QPoint &) {}

// ---- what the keys need of the playlist views; the views themselves build on these

void SearchPopup::exit_playlist_view() {
    const QString back = m_lists.return_query();
    reset_playlist_view();
    {
        const QSignalBlocker block(m_edit);
        m_edit->setText(back);
    }
    set_mode(Mode::Search);
    run_search();
    update_status();
}

void SearchPopup::on_escape() {
    if (m_bulk.asking()) {
        (void)m_bulk.take_answer();
        update_status();
        return;
    }
    if (m_lists.is_open()) {
        exit_playlist_view();
        return;
    }
    hide_popup();
}

bool SearchPopup::on_list_enter() { return false; }

void SearchPopup::start_bulk_download() { (void)m_bulk.take_answer(); }

void SearchPopup::delete_tracks(const TrackList &tracks) {
    const bool any = std::any_of(tracks.begin(), tracks.end(),
                                 [](const TrackPtr &t) { return t->source == library::Source::Local; });
    if (!any)
        show_message(QStringLiteral("אפשר למחוק רק שירים שנמצאים במחשב"));
}

} // namespace velmora::ui
