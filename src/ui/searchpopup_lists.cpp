// Shopping lists, bulk download and the song menu: the parts the window's frame calls. Opening
// playlist views, downloading whole lists and the song menu build on these.
#include "ui/searchpopup.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <QPushButton>

namespace velmora::ui {

void SearchPopup::_reset_spotify() {
    sp_mode.reset();
    pl_src.reset();
    _sp_req.clear();
    _sp_pending.clear();
    _sp_track_req = -1;
    _sp_found.clear();
    _sp_notes.clear();
    _sp_errors.clear();
    _sp_all_mine.clear();
    _sp_last_query.reset();
    _sp_playlists.clear();
    _sp_playlists_status.clear();
    _sp_status.clear();
    _sp_origin = nullptr;
    _sp_stash.reset();
    _sp_build.reset();
    _bulk_confirm.reset();
    for (QPushButton *b : std::as_const(src_btns))
        b->setChecked(false);
    bulk_btn->hide();
    edit->setPlaceholderText(QStringLiteral("חפש שיר, אמן או רמיקס…"));
}

void SearchPopup::_sp_replace_downloaded(const QString &) {}

void SearchPopup::_bulk_next() {}

void SearchPopup::toggle_source(const QString &) {}

void SearchPopup::ask_bulk_download() {}

void SearchPopup::on_context_menu(const QPoint &) {}

} // namespace velmora::ui

namespace velmora::ui {

// ---- what the keys need of the playlist views; the views themselves build on these

void SearchPopup::exit_spotify() {
    const QString back = _sp_return_query;
    _reset_spotify();
    {
        const QSignalBlocker block(edit);
        edit->setText(back);
    }
    set_mode(QStringLiteral("search"));
    run_search();
    update_status();
}

void SearchPopup::on_escape() {
    if (_bulk_confirm) {
        _bulk_confirm.reset();
        update_status();
        return;
    }
    if (sp_mode) {
        exit_spotify();
        return;
    }
    hide_popup();
}

bool SearchPopup::on_sp_enter() { return false; }

void SearchPopup::start_bulk_download() { _bulk_confirm.reset(); }

void SearchPopup::delete_tracks(const TrackList &tracks) {
    const bool any = std::any_of(tracks.begin(), tracks.end(),
                                 [](const TrackPtr &t) { return t->source == QLatin1String("local"); });
    if (!any)
        show_message(QStringLiteral("אפשר למחוק רק שירים שנמצאים במחשב"));
}

} // namespace velmora::ui
