/*
 * Creates the online playlist sources, lends them to the search window and opens their connect
 * windows. The sources send their answers straight to the window's playlist side, while requests
 * to connect, from the tray, the settings window or the search window, all meet in
 * open_source_dialog. In the tester edition no source exists, and the other methods check for that
 * and do nothing.
 */
#include "app/shell_lists.h"

#include "app/shell.h"

#include "core/settings.h"
#include "kit/question.h"
#include "online/playlists.h"
#include "online/sources_dialog.h"
#include "tools/settings_dialog.h"
#include "ui/playlistside.h"
#include "ui/searchpopup.h"

#include <QAction>
#include <QMenu>

namespace velmora::app {

PlaylistWiring::PlaylistWiring(core::settings::Settings &settings, ui::SearchPopup &popup, bool tester)
    : m_settings(settings), m_popup(popup) {
    if (tester)
        return;
    youtube = std::make_unique<online::playlists::YouTubeSource>(&settings);
    deezer = std::make_unique<online::playlists::DeezerSource>(&settings);
    spotify = std::make_unique<online::playlists::SpotifySource>(&settings);
    // The window gets plain pointers and ownership stays here. This must come before the loop
    // below, which reads the sources back from the window to connect them.
    popup.set_sources({{QStringLiteral("youtube"), youtube.get()},
                       {QStringLiteral("deezer"), deezer.get()},
                       {QStringLiteral("spotify"), spotify.get()}});
    for (online::playlists::PlaylistSource *source : popup.sources()) {
        connect(source, &online::playlists::PlaylistSource::playlistsDone, &popup.playlists(),
                &ui::PlaylistSide::on_sp_playlists);
        connect(source, &online::playlists::PlaylistSource::tracksDone, &popup.playlists(),
                &ui::PlaylistSide::on_sp_tracks);
    }
    connect(&popup, &ui::SearchPopup::sourceSetupRequested, this,
            core::guard::wrap([this](const QString &key) { open_source_dialog(key); }));
}

// Defined here because the header only forward-declares the sources, and unique_ptr needs their
// complete types to delete them.
PlaylistWiring::~PlaylistWiring() = default;

void PlaylistWiring::add_entries(QMenu &menu) {
    if (m_popup.sources().isEmpty())
        return;
    // The menu owns both actions, so the stored pointers are valid only as long as it lives.
    yt_act = menu.addAction(QStringLiteral("🔴 יוטיוב: חיבור…"));
    connect(yt_act, &QAction::triggered, this,
            core::guard::guarded([this] { open_source_dialog(QStringLiteral("youtube")); }));
    sp_act = menu.addAction(QStringLiteral("🟢 ספוטיפיי (הפלייליסטים שלך): חיבור…"));
    connect(sp_act, &QAction::triggered, this,
            core::guard::guarded([this] { open_source_dialog(QStringLiteral("spotify")); }));
}

void PlaylistWiring::fill_hooks(tools::settings_dialog::Hooks &h) {
    if (youtube && spotify)
        h.open_source = [this](const QString &key) { open_source_dialog(key); };
}

void PlaylistWiring::open_source_dialog(const QString &key) {
    if (key != QLatin1String("youtube") && key != QLatin1String("spotify"))
        return; // Deezer needs no connecting
    // All sources are made together or not at all, so one check serves both keys.
    if (!youtube || !spotify)
        return;
    m_popup.hide_popup(false);
    // Held as QDialog, whose virtual destructor cleans up either window when this method returns,
    // after run_modal is done.
    std::unique_ptr<QDialog> window;
    if (key == QLatin1String("youtube"))
        window = std::make_unique<online::playlists::YouTubeDialog>(youtube.get(), &m_settings);
    else
        window = std::make_unique<online::playlists::SpotifyDialog>(spotify.get(), &m_settings);
    kit::run_modal(*window);
}

} // namespace velmora::app
