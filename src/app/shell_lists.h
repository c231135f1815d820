#pragma once
// The online playlist sources (not in the tester edition): one YouTube, Deezer and Spotify source,
// made with the settings store and handed to the search window with their answers connected to
// it, the tray's connect rows, and the connect windows the tray, the settings window and the
// search window open. GUI thread only.
#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;

namespace velmora::core::settings {
class Settings;
}
namespace velmora::online::playlists {
class YouTubeSource;
class DeezerSource;
class SpotifySource;
} // namespace velmora::online::playlists
namespace velmora::ui {
class SearchPopup;
}
namespace velmora::tools::settings_dialog {
struct Hooks;
}

namespace velmora::app {

class PlaylistWiring : public QObject {
    Q_OBJECT
public:
    PlaylistWiring(core::settings::Settings &settings, ui::SearchPopup &popup, bool tester);
    ~PlaylistWiring() override;

    // The tray's two connect rows, when the search window has the sources.
    void add_entries(QMenu &menu);
    // The settings window's connect hook.
    void fill_hooks(tools::settings_dialog::Hooks &h);
    // Opens the connect window of "youtube" or "spotify", modally, after hiding the search window.
    void open_source_dialog(const QString &key);

    std::unique_ptr<online::playlists::YouTubeSource> youtube; // none in the tester edition
    std::unique_ptr<online::playlists::DeezerSource> deezer;
    std::unique_ptr<online::playlists::SpotifySource> spotify;
    QAction *yt_act = nullptr;
    QAction *sp_act = nullptr;

private:
    core::settings::Settings &m_settings;
    ui::SearchPopup &m_popup;
};

} // namespace velmora::app
