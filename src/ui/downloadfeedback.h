#pragma once
// What the search window shows of Telegram downloads: the progress in the status line, the song
// just downloaded put first in the search and kept as the current row until the DJ moves, the
// bulk download and the shopping list told of each arrival and failure; and the question whether
// a song's Hebrew tags are reversed for Traktor, unless a stored answer says. On the GUI thread.
#include <QObject>
#include <QString>

#include <optional>

class QLabel;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::ui {

class PlaylistSide;
class SearchPopup;

class DownloadFeedback : public QObject {
    Q_OBJECT
public:
    DownloadFeedback(SearchPopup &window, QLabel *status, core::settings::Settings *settings, PlaylistSide &playlists);

    // Asks (unless the stored answer "always" or "never" says) whether the Hebrew tags of the
    // song are reversed for Traktor.
    bool ask_hebrew(const QString &what);

    // The file downloaded last, shown first in the search; none once the DJ types.
    const std::optional<QString> &just_downloaded() const { return m_just_downloaded; }
    // The downloaded file stays the current row until the DJ moves.
    bool keeps_row() const { return m_keep_row; }
    void forget() { m_just_downloaded.reset(); }
    void release_row() { m_keep_row = false; }

public slots:
    void on_download_progress(const QString &name, int pct);
    // chat and message name the Telegram post the file came from (0 when not known: the file
    // is then matched to the bulk download's song by its name).
    void on_downloaded(const QString &path, qint64 chat = 0, qint64 message = 0);
    // chat and message name the failed download's Telegram post (0 when the failure is not a
    // download's, such as a failed sync).
    void on_download_failed(const QString &msg, qint64 chat = 0, qint64 message = 0);

private:
    SearchPopup &m_window;
    QLabel *m_status;
    core::settings::Settings *m_settings;
    PlaylistSide &m_playlists;
    std::optional<QString> m_just_downloaded;
    bool m_keep_row = false;
};

} // namespace velmora::ui
