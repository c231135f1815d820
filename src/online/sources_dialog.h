#pragma once
// Setup windows for the online playlist sources: YouTube by API key and Spotify by Client ID and
// a one-time sign-in. The DJ creates the keys and pastes them in; they are only stored on this
// computer. Neither window ever waits for the network on the GUI thread.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::online::playlists {

class YouTubeSource;
class SpotifySource;

// The YouTube intro (its set-up steps, with links).
QString YT_INTRO();
// The Spotify intro for a redirect address.
QString sp_intro(const QString &redirect);

class YouTubeDialog : public QDialog {
    Q_OBJECT
public:
    YouTubeDialog(YouTubeSource *youtube, core::settings::Settings *settings);
    // "בדוק ושמור": stores the typed key and tests it; a failure puts the earlier key back.
    void check();

    QLineEdit *key = nullptr;
    QLabel *result = nullptr;
    QPushButton *check_btn = nullptr;

private:
    void on_tested(bool ok, const QString &error);
    YouTubeSource *m_yt;
    core::settings::Settings *m_settings;
};

class SpotifyDialog : public QDialog {
    Q_OBJECT
public:
    SpotifyDialog(SpotifySource *spotify, core::settings::Settings *settings);
    void login();
    void logout();
    void on_login(bool ok, const QString &msg);
    // Opens the sign-in address in the browser (tests replace it); false when nothing answered (the window then shows
    // the address).
    std::function<bool(const QString &url)> open_url;

    QLineEdit *cid = nullptr;
    QLabel *result = nullptr;

private:
    SpotifySource *m_sp;
    core::settings::Settings *m_settings;
};

} // namespace velmora::online::playlists
