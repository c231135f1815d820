// The YouTube Data API with the DJ's own key: playlists in the service's order, song counts from
// one extra request, songs 50 a page made from video titles. The key travels in the address's
// query, so no error text or log line ever carries an address with its query.
#include "core/settings.h"
#include "net/http.h"
#include "online/playlists.h"
#include "text/songname.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace velmora::online::playlists {

namespace {

// Any public playlist the service keeps answering for: the key test reads only its id.
const QString TEST_PLAYLIST = QStringLiteral("PLFgquLnL59alCl_2TQvOiD5Vgm1hCaGSI");

// The API's own word for a failure, as in {"error":{"errors":[{"reason":"quotaExceeded"}]}}. A
// body that is not JSON or has another shape gives an empty string at the end of the chain, and
// get() then goes by the HTTP status.
QString reason_of(const QByteArray &body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonArray errors =
        doc.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("errors")).toArray();
    return errors.isEmpty() ? QString() : errors.first().toObject().value(QStringLiteral("reason")).toString();
}

} // namespace

YouTubeSource::YouTubeSource(core::settings::Settings *settings, QObject *parent) : PlaylistSource(settings, parent) {}

// Called in this destructor because jobs passed to start(), such as the key test, use this
// object's own members.
YouTubeSource::~YouTubeSource() { shut_down(); }

bool YouTubeSource::configured() const { return !m_settings->get(QStringLiteral("yt_api_key")).to_string().isEmpty(); }

// The playlist's address on the website, for people to open. The id goes in through QUrlQuery,
// which escapes it where needed.
QString YouTubeSource::page(const QString &pid) const {
    QUrl url(m_site + QStringLiteral("/playlist"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("list"), pid);
    url.setQuery(q);
    return url.toString();
}

// The way to the API for every request here. The key is read from the settings each time, so a
// changed key counts from the next call. params is taken by value because the key is appended to
// it.
QJsonValue YouTubeSource::get(const QString &path, QList<QPair<QString, QString>> params) {
    const QString key = m_settings->get(QStringLiteral("yt_api_key")).to_string();
    if (key.isEmpty())
        throw SourceError(QStringLiteral("יוטיוב עוד לא מחובר — תפריט האייקון ← 'יוטיוב: חיבור…'"));
    params.append({QStringLiteral("key"), text::songname::trim_space(key)});
    try {
        return fetch(m_api + path + QLatin1Char('?') + QString::fromLatin1(net::form_encode(params)));
    } catch (const SourceError &e) {
        if (e.kind != SourceError::Kind::Status)
            throw;
        const QString reason = reason_of(e.body);
        // The order of these tests matters: a used-up quota also comes with status 403, so its
        // reasons must be checked before the general 403 below, or the user would be told that the
        // API is not enabled.
        if (reason == QLatin1String("quotaExceeded") || reason == QLatin1String("dailyLimitExceeded") ||
            reason == QLatin1String("rateLimitExceeded"))
            throw SourceError(
                QStringLiteral("נגמרה המכסה היומית של יוטיוב (בערך 100 חיפושים ביום) — מתחדשת מחר בבוקר"));
        // The status alone decides when the body gives no known reason: a 400 without one still
        // reads as a bad key.
        if (reason == QLatin1String("keyInvalid") || reason == QLatin1String("badRequest") || e.status == 400)
            throw SourceError(QStringLiteral("מפתח היוטיוב לא תקין — בדוק אותו ב'יוטיוב: חיבור…'"));
        if (reason == QLatin1String("accessNotConfigured") || reason == QLatin1String("forbidden") || e.status == 403)
            throw SourceError(QStringLiteral("ה-YouTube Data API לא מופעל בפרויקט של גוגל — ראה 'יוטיוב: חיבור…'"));
        if (e.status == 404)
            throw SourceError(QStringLiteral("הפלייליסט לא נמצא (פרטי או נמחק)"));
        throw;
    }
}

Playlists YouTubeSource::search_playlists(const QString &q, int n) {
    // At most 25 results are asked for, so their ids also fit into the single request of
    // add_counts().
    const QJsonObject reply =
        get(QStringLiteral("/search"), {{QStringLiteral("part"), QStringLiteral("snippet")},
                                        {QStringLiteral("type"), QStringLiteral("playlist")},
                                        {QStringLiteral("q"), q},
                                        {QStringLiteral("maxResults"), QString::number(std::min(n, 25))}})
            .toObject();
    Playlists out;
    for (const QJsonValue &v : reply.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = v.toObject();
        const QString pid = item.value(QStringLiteral("id")).toObject().value(QStringLiteral("playlistId")).toString();
        // The id is needed for the count, the page address and the later reading of songs, so a
        // result without one is skipped.
        if (pid.isEmpty())
            continue;
        const QJsonObject snippet = item.value(QStringLiteral("snippet")).toObject();
        // Search results carry no song count. The total starts at 0 and add_counts() fills it in;
        // an error there ends the whole search.
        out << make_playlist(pid, html_text(snippet.value(QStringLiteral("title")).toString()),
                             snippet.value(QStringLiteral("channelTitle")).toString(), 0, std::nullopt, page(pid));
    }
    add_counts(out);
    return out;
}

void YouTubeSource::add_counts(Playlists &playlists) {
    if (playlists.isEmpty())
        return;
    QStringList ids;
    // The ids go into one request, cut at 50. Playlists beyond that keep the total they had.
    for (qsizetype i = 0; i < playlists.size() && i < 50; ++i)
        ids << playlists[i].id;
    const QJsonObject reply =
        get(QStringLiteral("/playlists"), {{QStringLiteral("part"), QStringLiteral("contentDetails")},
                                           {QStringLiteral("id"), ids.join(QLatin1Char(','))}})
            .toObject();
    QHash<QString, qint64> counts;
    for (const QJsonValue &v : reply.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = v.toObject();
        counts.insert(
            item.value(QStringLiteral("id")).toString(),
            qint64(
                item.value(QStringLiteral("contentDetails")).toObject().value(QStringLiteral("itemCount")).toDouble()));
    }
    // Matched by id and not by position, since the reply may leave playlists out or order them
    // differently. A playlist missing from it keeps its total.
    for (Playlist &p : playlists)
        if (counts.contains(p.id))
            p.total = counts.value(p.id);
}

Playlist YouTubeSource::playlist_info(const QString &pid) {
    const QJsonObject reply =
        get(QStringLiteral("/playlists"),
            {{QStringLiteral("part"), QStringLiteral("snippet,contentDetails")}, {QStringLiteral("id"), pid}})
            .toObject();
    const QJsonArray items = reply.value(QStringLiteral("items")).toArray();
    // An unknown id can come back as a successful reply with no items, so this case is caught here
    // and not by the 404 test in get().
    if (items.isEmpty())
        throw SourceError(QStringLiteral("הפלייליסט לא נמצא ביוטיוב (פרטי או נמחק)"));
    const QJsonObject first = items.first().toObject();
    const QJsonObject snippet = first.value(QStringLiteral("snippet")).toObject();
    return make_playlist(
        pid, html_text(snippet.value(QStringLiteral("title")).toString()),
        snippet.value(QStringLiteral("channelTitle")).toString(),
        qint64(first.value(QStringLiteral("contentDetails")).toObject().value(QStringLiteral("itemCount")).toDouble()),
        std::nullopt, page(pid));
}

Songs YouTubeSource::tracks(const QString &pid, int cap) {
    if (std::optional<Songs> hit = cached(pid, cap))
        return *hit;
    Songs songs;
    QString token;
    bool more = true;
    // The cap is checked between pages: with cap 60 and two full pages of 50, 100 songs are stored
    // and 60 returned. Skipped videos don't count, so a page with gaps may lead to one more
    // request.
    while (songs.size() < cap) {
        QList<QPair<QString, QString>> params = {{QStringLiteral("part"), QStringLiteral("snippet")},
                                                 {QStringLiteral("playlistId"), pid},
                                                 {QStringLiteral("maxResults"), QStringLiteral("50")}};
        if (!token.isEmpty())
            params.append({QStringLiteral("pageToken"), token});
        const QJsonObject reply = get(QStringLiteral("/playlistItems"), params).toObject();
        for (const QJsonValue &v : reply.value(QStringLiteral("items")).toArray()) {
            const QJsonObject snippet = v.toObject().value(QStringLiteral("snippet")).toObject();
            const QString title = snippet.value(QStringLiteral("title")).toString();
            // Removed and private videos keep their place in the playlist under these fixed
            // titles, and would otherwise turn into songs.
            if (title.isEmpty() || title == QLatin1String("Deleted video") || title == QLatin1String("Private video"))
                continue;
            // The channel that uploaded the video is passed along with the title, since the title
            // alone may not name the artist.
            songs << clean_youtube(title, snippet.value(QStringLiteral("videoOwnerChannelTitle")).toString());
        }
        token = reply.value(QStringLiteral("nextPageToken")).toString();
        // No token means the last page. more turns false here and nowhere else, so a list that
        // stopped at the cap is stored as incomplete.
        if (token.isEmpty()) {
            more = false;
            break;
        }
    }
    store(pid, songs, !more);
    return songs.mid(0, cap);
}

// Returns an empty string when the key works and the error text otherwise. It is enough that the
// request succeeds: the reply is not looked at, so an empty list of items passes too.
QString YouTubeSource::test_key() {
    try {
        (void)get(QStringLiteral("/playlists"),
                  {{QStringLiteral("part"), QStringLiteral("id")}, {QStringLiteral("id"), TEST_PLAYLIST}});
        return {};
    } catch (...) {
        return error_text(std::current_exception());
    }
}

// The key under test must already be in the settings, because get() reads it from there; previous
// is the one to go back to. The test runs as a job and reports through key_tested.
void YouTubeSource::start_key_test(const QString &previous) {
    (void)start([this, previous](int) {
        const QString error = test_key();
        // Any error brings the old key back, a network failure as much as a refused key. This is
        // done before the signal, so a receiver that reads the settings finds the key that is in
        // force.
        if (!error.isEmpty())
            m_settings->set(QStringLiteral("yt_api_key"), previous);
        emit key_tested(error.isEmpty(), error);
    });
}

} // namespace velmora::online::playlists
