// The online playlist sources (not in the tester edition): made once with the settings store,
// handed to the search window with their answers connected to it, and their connect windows,
// opened from the tray, the settings window and the search window. Also the song menu's
// Hebrew-tag hooks.
#include "app/shell.h"

#include "core/edition.h"
#include "core/settings.h"
#include "hebrew/hebtag.h"
#include "online/playlists.h"
#include "online/sources_dialog.h"
#include "platform/sysutil.h"
#include "ui/searchpopup.h"
#include "ui/services.h"

#include <QAction>
#include <QMenu>

namespace velmora::app {

void Shell::setup_lists() {
    ui::PopupServices &s = ui::services();
    s.hebrew_state = [](const QString &path) { return hebtag::state(path); };
    s.hebrew_write = [](const QString &path, bool reverse) {
        return reverse ? hebtag::invert_file(path, true).has_value() : hebtag::restore_file(path, false);
    };
    s.apply_to_traktor = [] {
        return hebtag::apply_to_traktor({}, [] { return sysutil::process_running(QStringLiteral("traktor")); });
    };

    if (edition::TESTER())
        return;
    youtube = std::make_unique<playlists::YouTubeSource>(&settings);
    deezer = std::make_unique<playlists::DeezerSource>(&settings);
    spotify = std::make_unique<playlists::SpotifySource>(&settings);
    popup->set_sources({{QStringLiteral("youtube"), youtube.get()},
                        {QStringLiteral("deezer"), deezer.get()},
                        {QStringLiteral("spotify"), spotify.get()}});
    for (playlists::PlaylistSource *source : popup->sources()) {
        connect(source, &playlists::PlaylistSource::playlistsDone, popup.get(), &ui::SearchPopup::on_sp_playlists);
        connect(source, &playlists::PlaylistSource::tracksDone, popup.get(), &ui::SearchPopup::on_sp_tracks);
    }
    connect(popup.get(), &ui::SearchPopup::sourceSetupRequested, this,
            guard::wrap([this](const QString &key) { open_source_dialog(key); }));
}

void Shell::add_source_entries() {
    if (popup->sources().isEmpty())
        return;
    yt_act = menu->addAction(QStringLiteral("🔴 יוטיוב: חיבור…"));
    connect(yt_act, &QAction::triggered, this, guarded([this] { open_source_dialog(QStringLiteral("youtube")); }));
    sp_act = menu->addAction(QStringLiteral("🟢 ספוטיפיי (הפלייליסטים שלך): חיבור…"));
    connect(sp_act, &QAction::triggered, this, guarded([this] { open_source_dialog(QStringLiteral("spotify")); }));
}

void Shell::open_source_dialog(const QString &key) {
    if (key != QLatin1String("youtube") && key != QLatin1String("spotify"))
        return; // Deezer needs no connecting
    if (!youtube || !spotify)
        return;
    popup->hide_popup(false);
    std::unique_ptr<QDialog> window;
    if (key == QLatin1String("youtube"))
        window = std::make_unique<playlists::YouTubeDialog>(youtube.get(), &settings);
    else
        window = std::make_unique<playlists::SpotifyDialog>(spotify.get(), &settings);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    sysutil::activate_widget(window.get());
    window->exec();
}

} // namespace velmora::app
