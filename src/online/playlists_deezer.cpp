// Deezer's public API: no key, playlists ordered by their fans, songs in pages of 100.
#include "net/http.h"
#include "online/playlists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentMap>

namespace velmora::online::playlists {

namespace {

// Joins with '&' when the address already holds a '?', so a path with its own query, such as
// "/playlist/5/tracks?limit=100", stays valid. With no parameters the address comes back
// untouched.
QString with_params(QString address, const QList<QPair<QString, QString>> &params) {
    if (params.isEmpty())
        return address;
    address += address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return address + QString::fromLatin1(net::form_encode(params));
}

// A numeric id goes through qint64 because printing the double itself would turn 1234567890 into
// "1.23457e+09". A value that is neither number nor string gives an empty text.
QString id_text(const QJsonValue &v) {
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

// A missing or non-numeric count stays distinct from a real 0; add_followers relies on that to
// tell which records still need a read.
std::optional<qint64> number_or_none(const QJsonValue &v) {
    if (v.isDouble())
        return qint64(v.toDouble());
    return std::nullopt;
}

} // namespace

DeezerSource::DeezerSource(core::settings::Settings *settings, QObject *parent) : PlaylistSource(settings, parent) {}

// Workers call this class's overrides, so they must be joined here, while the object is still a
// DeezerSource; in the base destructor those overrides would be gone.
DeezerSource::~DeezerSource() { shut_down(); }

QJsonValue DeezerSource::get(const QString &address_in, const QList<QPair<QString, QString>> &params) {
    // The page links that tracks() follows may be whole addresses; only a bare path gets the API
    // root in front.
    const bool whole =
        address_in.startsWith(QLatin1String("http://")) || address_in.startsWith(QLatin1String("https://"));
    const QString address = with_params(whole ? address_in : m_api + address_in, params);
    // Only an error reply with code 4 is tried again: up to three pauses of 1.5 s, then the fourth
    // such reply is thrown like other errors. A failure thrown by fetch leaves at once.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QJsonValue reply = fetch(address);
        const QJsonValue error = reply.isObject() ? reply.toObject().value(QStringLiteral("error")) : QJsonValue();
        // An `error` field that is absent, null, false or empty counts as success. A reply that is
        // not an object also passes through, and the callers' toObject() then yields an empty
        // object.
        const bool none = error.isUndefined() || error.isNull() || (error.isBool() && !error.toBool()) ||
                          (error.isObject() && error.toObject().isEmpty()) ||
                          (error.isString() && error.toString().isEmpty()) ||
                          (error.isArray() && error.toArray().isEmpty());
        if (none)
            return reply;
        const int code = error.isObject() ? error.toObject().value(QStringLiteral("code")).toInt() : 0;
        if (code == 4 && attempt < 3) {
            pause(1.5);
            continue;
        }
        if (code == 800)
            throw SourceError(QStringLiteral("הפלייליסט לא נמצא ב-Deezer"));
        // Without a message, the DJ's text falls back to the error object as compact JSON, or to
        // the plain value when the error is not an object.
        QString message = error.isObject() ? error.toObject().value(QStringLiteral("message")).toString() : QString();
        if (message.isEmpty())
            message = error.isObject()
                          ? QString::fromUtf8(QJsonDocument(error.toObject()).toJson(QJsonDocument::Compact))
                          : error.toVariant().toString();
        throw SourceError(QStringLiteral("Deezer: ") + message);
    }
    throw SourceError(QStringLiteral("Deezer: ")); // not reached: the last attempt returns or throws
}

Playlists DeezerSource::search_playlists(const QString &q, int n) {
    const QJsonObject reply = get(QStringLiteral("/search/playlist"),
                                  {{QStringLiteral("q"), q}, {QStringLiteral("limit"), QString::number(n)}})
                                  .toObject();
    Playlists out;
    for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray()) {
        const QJsonObject item = v.toObject();
        const QJsonValue id = item.value(QStringLiteral("id"));
        // A record without a usable id is dropped, since its details and songs could not be
        // requested later.
        if (id.isUndefined() || id.isNull() || (id.isDouble() && id.toDouble() == 0) ||
            (id.isString() && id.toString().isEmpty()))
            continue;
        // The follower count is left empty here and is filled in by add_followers.
        out << make_playlist(id_text(id), item.value(QStringLiteral("title")).toString(),
                             item.value(QStringLiteral("user")).toObject().value(QStringLiteral("name")).toString(),
                             qint64(item.value(QStringLiteral("nb_tracks")).toDouble()), std::nullopt,
                             item.value(QStringLiteral("link")).toString());
    }
    return out;
}

// Reads each missing count with its own playlist_info request, at most five at a time, and returns
// when all have ended.
void DeezerSource::add_followers(Playlists &playlists) {
    QList<Playlist *> open;
    // The pointers stay valid because the list is not resized until the map ends, and each worker
    // writes only to its own record.
    for (Playlist &p : playlists)
        if (!p.followers)
            open << &p;
    QThreadPool pool;
    pool.setMaxThreadCount(5);
    QtConcurrent::blockingMap(&pool, open, [this](Playlist *p) {
        // One failed read must not escape, or it would end the map for the other playlists too.
        try {
            p->followers = playlist_info(p->id).followers;
        } catch (...) {
            // The record keeps no count and is ordered as 0.
        }
    });
}

Playlist DeezerSource::playlist_info(const QString &pid) {
    const QJsonObject reply = get(QStringLiteral("/playlist/") + pid).toObject();
    return make_playlist(pid, reply.value(QStringLiteral("title")).toString(),
                         reply.value(QStringLiteral("creator")).toObject().value(QStringLiteral("name")).toString(),
                         qint64(reply.value(QStringLiteral("nb_tracks")).toDouble()),
                         number_or_none(reply.value(QStringLiteral("fans"))),
                         reply.value(QStringLiteral("link")).toString());
}

// Follows the `next` links until there are none or `cap` songs are gathered. Should a page fail,
// the exception leaves before store, so no partial list is cached.
Songs DeezerSource::tracks(const QString &pid, int cap) {
    if (std::optional<Songs> hit = cached(pid, cap))
        return *hit;
    Songs songs;
    QString address = QStringLiteral("/playlist/") + pid + QStringLiteral("/tracks?limit=100");
    while (!address.isEmpty() && songs.size() < cap) {
        const QJsonObject reply = get(address).toObject();
        for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray()) {
            const QJsonObject item = v.toObject();
            const QString title = item.value(QStringLiteral("title")).toString();
            // Untitled entries do not count towards the cap, so more pages may be read to reach
            // it.
            if (title.isEmpty())
                continue;
            songs << Song{item.value(QStringLiteral("artist")).toObject().value(QStringLiteral("name")).toString(),
                          title};
        }
        address = reply.value(QStringLiteral("next")).toString();
    }
    // The list is complete only when no next page remains. Whole pages are stored: with cap 250
    // and full pages, three requests store 300 songs and the caller gets the first 250.
    store(pid, songs, address.isEmpty());
    return songs.mid(0, cap);
}

} // namespace velmora::online::playlists
