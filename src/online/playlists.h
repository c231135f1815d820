#pragma once
// Online playlists for the shopping list: YouTube (the DJ's own API key), Deezer (no key) and
// Spotify (the DJ's own playlists after a browser sign-in). Each source finds playlists for a
// style or free words, finds the playlists that really hold a song, and reads the songs of one
// playlist. Everything only reads, never fetches audio, asks the services only when the DJ asks
// and keeps what it read in memory.
//
// Every request starts on the GUI thread and returns its number at once; the work runs on a
// worker of the source's own pool and ends in exactly one signal carrying that number. The
// number counter is shared by all sources of the run. A source's destructor stops the waits of
// its workers and joins them.
#include "core/edition.h"
#include "online/source_error.h"
#include "library/track.h"
#include "net/http.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace velmora::core::settings {
class Settings;
}

namespace velmora::online::playlists {

// One playlist of a service. `note` is set by the search window: how the answer that brought
// the record was found.
struct Playlist {
    QString src; // "youtube", "deezer" or "spotify"
    QString id;
    QString name;
    QString owner;
    qint64 total = 0;                // songs the service reports
    std::optional<qint64> followers; // none where the service gives none or it was not read
    QString url;
    QString note;
};
// One song of a playlist, in the playlist's order.
struct Song {
    QString artist;
    QString title;
    bool operator==(const Song &) const = default;
};
using Playlists = QList<Playlist>;
using Songs = QList<Song>;

constexpr int TIMEOUT_S = 15;      // every request: connecting and each wait for data
constexpr int MAX_TRACKS = 1000;   // songs read of a playlist opened as a shopping list
constexpr int VERIFY_TRACKS = 300; // songs read of each candidate when looking for a song
constexpr quint16 SP_REDIRECT_PORT = 8888;
extern const QString SP_SCOPES;
extern const QByteArray USER_AGENT; // "Velmora/1.0"

// The redirect address of the Spotify sign-in for a port.
QString sp_redirect(quint16 port = SP_REDIRECT_PORT);

// Every failure of a playlist source (a refusal the source understands carries the DJ's text).
using online::SourceError;

// ---- text, links and requests (stateless)

// The search words for what the DJ typed: a style's own words, else the text trimmed.
QString style_query(const QString &text);
// The words by which a song is recognised: the search form's words of two characters or more.
QStringList song_words(const QString &text);
// True when the playlist song is the wanted one: every title word is in its title (or, failing
// that, in its artist and title), every artist word in its artist and title; containment, not
// whole words.
bool same_song(const Song &item, const QStringList &title_words, const QStringList &artist_words);
// (source key, playlist id) of a pasted playlist link; none when the text holds none.
std::optional<std::pair<QString, QString>> link_source(const QString &text);
// The next request number of the run (the first is 1), shared by every source.
int next_request();

using Headers = net::Headers;
// One request: a POST when data is given, else a GET; the caller's headers when it gives any (with
// the client's own user agent), else the user agent "Velmora/1.0". Returns the reply's JSON value; throws
// SourceError: Status or Network when the exchange did not end well, Decode when the reply is not UTF-8
// JSON. Error texts never carry an address's query. cancel stops the wait.
QJsonValue http_json(const QString &url, const std::optional<QByteArray> &data = std::nullopt,
                     const Headers &headers = {}, const std::atomic<bool> *cancel = nullptr, bool same_origin = false);

// The text with its HTML character references decoded ("&amp;" -> "&").
QString html_text(const QString &text);
// The artist and title of a YouTube video title and its channel name.
Song clean_youtube(const QString &video_title, const QString &channel);

// ---- the common frame

class PlaylistSource : public QObject {
    Q_OBJECT
public:
    explicit PlaylistSource(core::settings::Settings *settings, QObject *parent = nullptr);
    ~PlaylistSource() override;

    virtual QString key() const = 0;
    virtual QString icon() const = 0;
    virtual QString label() const = 0; // the service's name inside user texts
    virtual bool configured() const { return true; }
    virtual int verify_count() const { return 12; }

    // GUI thread; each returns its request number at once.
    int search_style(const QString &text);
    int playlists_with_song(const library::TrackPtr &track);
    int open_playlist(const Playlist &playlist);

    // Tests: the wall clock (seconds since 1970) and the pause between tries.
    void set_clock(std::function<double()> now, std::function<void(double seconds)> sleep);
    // The songs cache entry of a playlist: (songs, complete); none when not read.
    std::optional<std::pair<Songs, bool>> cached_entry(const QString &pid) const;

signals:
    void playlistsDone(int no, const velmora::online::playlists::Playlists &found, const QString &error,
                       const QString &note);
    void tracksDone(int no, const velmora::online::playlists::Playlist &playlist,
                    const velmora::online::playlists::Songs &songs, const QString &error);

protected:
    // The contract each source fills in; run on workers, may throw.
    virtual Playlists search_playlists(const QString &q, int n) = 0;
    virtual void add_followers(Playlists &playlists) { (void)playlists; }
    virtual Songs tracks(const QString &pid, int cap) = 0;
    virtual Playlist playlist_info(const QString &pid) = 0;
    virtual void sort(Playlists &playlists);

    Playlist make_playlist(const QString &pid, const QString &name, const QString &owner, qint64 total,
                           std::optional<qint64> followers = std::nullopt, const QString &url = {}) const;
    std::optional<Songs> cached(const QString &pid, int cap) const;
    void store(const QString &pid, const Songs &songs, bool complete);
    // Starts fn(number) on a worker and returns the number.
    int start(std::function<void(int no)> fn);
    // The one Hebrew text a failure becomes (and its warning line).
    QString error_text(std::exception_ptr failure) const;
    // http_json with this source's stop flag.
    QJsonValue fetch(const QString &url, const std::optional<QByteArray> &data = std::nullopt,
                     const Headers &headers = {}, bool same_origin = false) const;
    // Stops the waits and joins the workers; every concrete source calls it first in its destructor.
    void shut_down();
    bool stopping() const { return m_stop.load(); }
    double now() const { return m_now(); }
    void pause(double seconds) const { m_sleep(seconds); }
    // The lock of the songs cache and of a source's other small caches; never held across a request.
    QMutex &cache_lock() const { return m_cache_lock; }

    core::settings::Settings *m_settings;

private:
    void run_search(int no, const QString &text);
    void run_song(int no, const library::TrackPtr &track);
    void run_tracks(int no, Playlist playlist);
    Songs safe_tracks(const QString &pid, int cap);

    mutable QMutex m_cache_lock;
    std::map<QString, std::pair<Songs, bool>> m_tracks_cache;
    std::atomic<bool> m_stop{false};
    std::function<double()> m_now;
    std::function<void(double)> m_sleep;
    QThreadPool m_pool;
};

// ---- the three sources. Base addresses are injectable (tests use a server on 127.0.0.1); the
// program's own follow core::edition::service_address.

class DeezerSource final : public PlaylistSource {
    Q_OBJECT
public:
    explicit DeezerSource(core::settings::Settings *settings, QObject *parent = nullptr);
    ~DeezerSource() override;
    QString key() const override { return QStringLiteral("deezer"); }
    QString icon() const override { return QStringLiteral("🟣"); }
    QString label() const override { return QStringLiteral("Deezer"); }
    void set_api(const QString &base) { m_api = base; }

protected:
    Playlists search_playlists(const QString &q, int n) override;
    void add_followers(Playlists &playlists) override;
    Songs tracks(const QString &pid, int cap) override;
    Playlist playlist_info(const QString &pid) override;

private:
    QJsonValue get(const QString &address, const QList<QPair<QString, QString>> &params = {});
    QString m_api = core::edition::service_address(QStringLiteral("https://api.deezer.com"));
};

class YouTubeSource final : public PlaylistSource {
    Q_OBJECT
public:
    explicit YouTubeSource(core::settings::Settings *settings, QObject *parent = nullptr);
    ~YouTubeSource() override;
    QString key() const override { return QStringLiteral("youtube"); }
    QString icon() const override { return QStringLiteral("🔴"); }
    QString label() const override { return QStringLiteral("YouTube"); }
    bool configured() const override;
    int verify_count() const override { return 8; }
    void set_api(const QString &base, const QString &site) {
        m_api = base;
        m_site = site;
    }

    // The key test of the connect window, on a worker: one request for a public playlist. When it
    // fails, yt_api_key goes back to `previous`. The answer comes through key_tested (ok, or
    // false with the failure's text).
    void start_key_test(const QString &previous);
    // The same, blocking (workers and tests): empty when the key works, else the failure's text.
    QString test_key();

signals:
    void key_tested(bool ok, const QString &error);

protected:
    Playlists search_playlists(const QString &q, int n) override;
    Songs tracks(const QString &pid, int cap) override;
    Playlist playlist_info(const QString &pid) override;
    void sort(Playlists &) override {}

private:
    QJsonValue get(const QString &path, QList<QPair<QString, QString>> params);
    void add_counts(Playlists &playlists);
    QString page(const QString &pid) const;
    QString m_api = core::edition::service_address(QStringLiteral("https://www.googleapis.com/youtube/v3"));
    QString m_site = core::edition::service_address(QStringLiteral("https://www.youtube.com"));
};

class SpotifySource final : public PlaylistSource {
    Q_OBJECT
public:
    explicit SpotifySource(core::settings::Settings *settings, QObject *parent = nullptr);
    ~SpotifySource() override;
    QString key() const override { return QStringLiteral("spotify"); }
    QString icon() const override { return QStringLiteral("🟢"); }
    QString label() const override { return QStringLiteral("ספוטיפיי"); }
    bool configured() const override;
    // api: the Web API's root (with "/v1"); accounts: the accounts service's root.
    void set_api(const QString &api, const QString &accounts) {
        m_api = api;
        m_accounts = accounts;
    }
    // Tests: the redirect receiver's port and how long it waits for the browser.
    void set_receiver(quint16 port, int wait_ms) {
        m_port = port;
        m_wait_ms = wait_ms;
    }
    quint16 redirect_port() const { return m_port; }

    // Starts the redirect receiver and returns the address of the sign-in page.
    QString login_url();
    // Forgets the sign-in; never waits for a refresh under way.
    void logout();
    // The DJ's own and collaborative playlists; the answer's note is "mine:" and the number of
    // playlists left out (followed ones of others).
    int my_playlists(bool refresh = false);

    // An access token valid for more than 60 s, refreshed when needed (workers).
    QString token_now();
    // The authorised GET of the Web API with its retry rules (workers).
    QJsonValue get(const QString &path, const QList<QPair<QString, QString>> &params = {});
    // The song total of a playlist object.
    static qint64 total_of(const QJsonObject &playlist);

signals:
    void loginDone(bool ok, const QString &message);

protected:
    Playlists search_playlists(const QString &q, int n) override;
    Songs tracks(const QString &pid, int cap) override;
    Playlist playlist_info(const QString &pid) override;

private:
    void receive_code(const QString &cid, const QString &verifier, const QString &state, std::promise<void> *listening);
    void exchange(const QString &cid, const QString &verifier, const QString &code);
    void run_mine(int no);
    QString redirect() const { return sp_redirect(m_port); }

    QString m_api = core::edition::service_address(QStringLiteral("https://api.spotify.com/v1"));
    QString m_accounts = core::edition::service_address(QStringLiteral("https://accounts.spotify.com"));
    quint16 m_port = SP_REDIRECT_PORT;
    int m_wait_ms = 300000;

    QMutex m_lock; // the access token; held across a refresh
    std::optional<QString> m_token;
    double m_token_until = 0;
    std::atomic<int> m_signout{0}; // sign-outs so far; a refresh that saw one drops its answer
    // Under the cache lock:
    std::optional<QString> m_me;
    std::optional<std::pair<Playlists, int>> m_mine;
};

} // namespace velmora::online::playlists

Q_DECLARE_METATYPE(velmora::online::playlists::Playlist)
Q_DECLARE_METATYPE(velmora::online::playlists::Playlists)
Q_DECLARE_METATYPE(velmora::online::playlists::Songs)
