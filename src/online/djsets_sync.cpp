// The shipped song pairs, and the sync of the Israeli sets from YouTube.
#include "online/djsets.h"

#include "core/guard.h"
#include "core/jsonvalue.h"
#include "library/db.h"
#include "net/http.h"
#include "online/source_error.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <stdexcept>

// Turns a JSON resource of song pairs into rows, and keeps a local database of the chosen
// channels' YouTube videos with the tracklists found in their descriptions or comments.
// sync_in_background decides whether a run is wanted and puts sync on a one-thread pool; sync
// collects new uploads per channel, read_videos stores them, and refresh then renews old rows and
// drops those that YouTube no longer returns. Their requests go through get, which adds the key
// and gives up once m_stop is set. The destructor relies on that: it sets m_stop and waits,
// because the running task uses the object.
Q_DECLARE_LOGGING_CATEGORY(lcDjsets)

static void init_online_resources() { Q_INIT_RESOURCE(online); }

namespace velmora::online::djsets {

using library::Db;
using library::Statement;
using library::Transaction;

// A private pool with a single thread, so two sync tasks can never write to the database side by
// side. Waiting on the default-constructed future, before the first sync, returns at once.
struct IsraeliSets::Worker {
    QThreadPool pool;
    QFuture<void> running;
    Worker() { pool.setMaxThreadCount(1); }
};

namespace {

// Empty means the built-in resource. It is read and written without a lock, so it has to be set
// before other threads read the bundle.
QString g_bundle;

[[noreturn]] void damaged(const char *why) { throw std::runtime_error(why); }

} // namespace

IsraeliSets::IsraeliSets() : m_worker(std::make_unique<Worker>()) {}

IsraeliSets::IsraeliSets(const QString &data_dir, core::settings::Settings *settings)
    : m_settings(settings), m_db_path(QDir(data_dir).filePath(QStringLiteral("djsets.db"))), m_api(API()),
      m_worker(std::make_unique<Worker>()) {
    open();
}

// The flag must be set before the wait: it cancels the request in flight and makes the next get()
// throw, so the wait lasts for the current step and not for the whole sync.
IsraeliSets::~IsraeliSets() {
    m_stop = true;
    wait_for_sync();
}

void IsraeliSets::wait_for_sync() {
    m_worker->running.waitForFinished();
    m_worker->pool.waitForDone();
}

// The resource is registered once, on first use, from a function outside the namespace, since
// Q_INIT_RESOURCE does not work inside one. The path is chosen anew on each call, so a later
// set_bundle_for_test still takes effect.
QString BUNDLE() {
    static std::once_flag once;
    std::call_once(once, [] { init_online_resources(); });
    return g_bundle.isEmpty() ? QStringLiteral(":/assets/world_sets.json") : g_bundle;
}

void set_bundle_for_test(const QString &path) { g_bundle = path; }

// All or nothing: a fault found in the file is logged and gives an empty result, never the rows
// read so far. The kinds are read in the order asked for, and one that is absent counts as damage.
SetRows bundled(const QStringList &kinds) {
    try {
        QFile f(BUNDLE());
        if (!f.open(QIODevice::ReadOnly))
            damaged("the file cannot be opened");
        const std::optional<core::jsonvalue::Value> doc = core::jsonvalue::parse(f.readAll());
        if (!doc || !doc->is_object())
            damaged("the file is not a JSON object");
        const core::jsonvalue::Object &top = *doc->object();
        const core::jsonvalue::Value *song_list = top.find(QStringLiteral("songs"));
        const core::jsonvalue::Array *songs = song_list ? song_list->array() : nullptr;
        if (!songs)
            damaged("the file has no song list");
        std::vector<SongKey> keys;
        for (const core::jsonvalue::Value &s : *songs) {
            if (!s.is_string())
                damaged("a song is not text");
            // The pairs refer to songs by their position in this list, so the keys keep the file's
            // order and each text is parsed once however many pairs use it.
            keys.push_back(song_key(s.to_string()));
        }
        SetRows rows;
        for (const QString &kind : kinds) {
            const core::jsonvalue::Value *pairs = top.find(kind);
            if (!pairs || !pairs->is_array())
                damaged("a kind of pairs is missing");
            for (const core::jsonvalue::Value &p : *pairs->array()) {
                const core::jsonvalue::Array *v = p.array();
                if (!v || v->size() != 4)
                    damaged("a pair has not four values");
                for (const core::jsonvalue::Value &x : *v)
                    if (!x.is_int())
                        damaged("a pair holds a value that is not a whole number");
                const qint64 a = (*v)[0].to_int(), b = (*v)[1].to_int();
                // Checked before the casts to size_t below; a negative index would otherwise
                // become a huge one.
                if (a < 0 || b < 0 || a >= qint64(keys.size()) || b >= qint64(keys.size()))
                    damaged("a pair points past the song list");
                // For example, the pair [0, 2, 5, 17] becomes a row with an empty first field,
                // "#17", the keys of songs 0 and 2, and the number 5.
                rows.push_back({QString(),
                                QStringLiteral("#") + QString::number((*v)[3].to_int()),
                                {keys[size_t(a)], keys[size_t(b)]},
                                int((*v)[2].to_int())});
            }
        }
        return rows;
    } catch (const std::exception &e) {
        qCCritical(lcDjsets, "bundled sets\n%s", e.what());
        return {};
    }
}

// --- The sync ------------------------------------------------------------------------------------

bool IsraeliSets::sync_in_background(bool force, std::function<void(int, const QString &)> done) {
    // Returns true only when a task was started. With false, done is never called, so the caller
    // must not wait for it. Force skips the needs_sync test only; the key and the channels are
    // still required.
    if (m_syncing.load())
        return false;
    if (!force && !needs_sync())
        return false;
    if (!m_settings || m_settings->get(QStringLiteral("yt_api_key")).to_string().isEmpty())
        return false;
    if (djs(m_settings).isEmpty()) {
        qCInfo(lcDjsets, "il sets: no DJ channels are set, nothing to sync");
        return false;
    }
    // Set before the task is queued, so that a call made right after this one already sees a sync
    // in progress.
    m_syncing = true;
    m_worker->running = QtConcurrent::run(&m_worker->pool, [this, done = std::move(done)] {
        int count = 0;
        QString error;
        // An exception leaves count at 0 and hands its text to done, even if some channels were
        // stored before it was thrown.
        try {
            count = sync();
        } catch (const std::exception &e) {
            qCCritical(lcDjsets, "il sets sync\n%s", e.what());
            error = QString::fromStdString(e.what());
        }
        // Called on the worker thread, and while m_syncing is still true: a new sync requested
        // from inside done is turned down.
        if (done)
            core::guard::call([&] { done(count, error); });
        m_syncing = false;
    });
    return true;
}

QJsonObject IsraeliSets::get(const QString &path, const QList<QPair<QString, QString>> &params) {
    // The key is read from the settings for every request, so a change applies from the next one.
    // Surrounding blanks are cut, and an empty rest counts as no key.
    const QString key = m_settings ? m_settings->get(QStringLiteral("yt_api_key")).to_string().trimmed() : QString();
    if (key.isEmpty())
        throw std::runtime_error("no YouTube key");
    if (m_stop.load())
        throw std::runtime_error("stopped");
    QList<QPair<QString, QString>> all = params;
    all.append({QStringLiteral("key"), key});
    QUrl url(m_api.toString() + path + QLatin1Char('?') + QString::fromLatin1(net::form_encode(all)));
    // m_stop doubles as the cancel flag, so a stop also ends a request that is already waiting,
    // not just the next one.
    const net::Reply reply =
        net::exchange({.url = url, .headers = {{"User-Agent", "Velmora/1.0"}}, .timeout_ms = 20000, .cancel = &m_stop});
    if (!reply.ok())
        throw online::SourceError::of(reply);
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject())
        throw online::SourceError(online::SourceError::Kind::Decode, QStringLiteral("the reply is not JSON"));
    return doc.object();
}

namespace {

// A missing or mistyped member gives an empty object, so nested lookups can be chained and end in
// an empty string without a check at every level.
QJsonObject member(const QJsonObject &o, const char *name) { return o.value(QLatin1String(name)).toObject(); }

// A field read without a default: its absence stops the sync.
QString required(const QJsonObject &o, const char *name, const char *what) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isString())
        throw std::runtime_error(std::string("a reply item lacks ") + what);
    return v.toString();
}

} // namespace

int IsraeliSets::sync() {
    // Returns the number of newly stored videos that have a tracklist, not of all new videos.
    // Channels are committed one by one, so an exception in a later channel leaves the earlier
    // ones stored, but the sync time is then not written.
    const auto db = open();
    QSet<QString> known;
    {
        Statement st(db->handle(), "SELECT vid FROM videos");
        while (st.step())
            known.insert(st.text(0));
    }
    int new_sets = 0;
    // Only the lookup of the uploads list may fail per channel: it is logged and the next channel
    // follows. A failure while listing or reading videos ends the whole sync.
    for (const auto &[channel, dj] : djs(m_settings)) {
        QString uploads;
        try {
            const QJsonObject reply =
                get(QStringLiteral("/channels"),
                    {{QStringLiteral("part"), QStringLiteral("contentDetails")}, {QStringLiteral("id"), channel}});
            const QJsonArray items = reply.value(QLatin1String("items")).toArray();
            if (items.isEmpty())
                throw std::runtime_error("no such channel");
            uploads = member(member(items.first().toObject(), "contentDetails"), "relatedPlaylists")
                          .value(QLatin1String("uploads"))
                          .toString();
            if (uploads.isEmpty())
                throw std::runtime_error("the channel has no uploads list");
        } catch (const std::exception &e) {
            // After a stop each further get() would throw too, so the exception is passed on
            // instead of being logged once per channel.
            if (m_stop.load())
                throw;
            qCWarning(lcDjsets, "il sets: channel %s (%s) failed: %s", qUtf8Printable(dj), qUtf8Printable(channel),
                      e.what());
            continue;
        }
        QStringList fresh_ids;
        QString token;
        for (;;) {
            QList<QPair<QString, QString>> params{{QStringLiteral("part"), QStringLiteral("contentDetails")},
                                                  {QStringLiteral("playlistId"), uploads},
                                                  {QStringLiteral("maxResults"), QStringLiteral("50")}};
            if (!token.isEmpty())
                params.append({QStringLiteral("pageToken"), token});
            const QJsonObject page = get(QStringLiteral("/playlistItems"), params);
            int listed = 0, fresh = 0;
            for (const QJsonValue &item : page.value(QLatin1String("items")).toArray()) {
                const QString vid = required(member(item.toObject(), "contentDetails"), "videoId", "a video id");
                ++listed;
                if (!known.contains(vid)) {
                    ++fresh;
                    fresh_ids << vid;
                }
            }
            token = page.value(QLatin1String("nextPageToken")).toString();
            // Relies on the uploads list running from newest to oldest: a page with a known video
            // means that everything after it is known as well. With 50 listed and 50 fresh the
            // next page is read; with 50 listed and 3 fresh the loop ends. A first sync therefore
            // walks the complete list.
            if (token.isEmpty() || fresh < listed)
                break;
        }
        // One transaction for all of a channel's new videos. If only the newest batch were kept
        // after a failure, the next sync would meet known videos on its first page and never reach
        // the older ones.
        Transaction tx(*db);
        for (qsizetype i = 0; i < fresh_ids.size(); i += 50)
            new_sets += read_videos(*db, fresh_ids.mid(i, 50), channel, dj);
        tx.commit();
        qCInfo(lcDjsets, "il sets: %s — %d new videos", qUtf8Printable(dj), int(fresh_ids.size()));
    }
    // Runs after the new videos are stored; their fetch time is fresh, so they are not requested a
    // second time.
    refresh(*db);
    Statement(db->handle(), "INSERT OR REPLACE INTO meta VALUES ('synced', ?)")
        .bind(1, QString::number(now(), 'f', 6))
        .run();
    // The rows have changed, so the index held in memory is dropped once everything is written.
    m_index.store(nullptr);
    return new_sets;
}

// Stores one row per video in the reply and returns how many have tracks. Ids that the reply
// leaves out get no row and keep any old one untouched, which refresh uses to find vanished
// videos. The caller opens the transaction and passes at most 50 ids that share a channel and dj.
int IsraeliSets::read_videos(Db &db, const QStringList &ids, const QString &channel, const QString &dj) {
    const QJsonObject reply =
        get(QStringLiteral("/videos"), {{QStringLiteral("part"), QStringLiteral("snippet,contentDetails")},
                                        {QStringLiteral("id"), ids.join(QLatin1Char(','))}});
    int count = 0;
    Statement insert(db.handle(), "INSERT OR REPLACE INTO videos (vid, channel, dj, title, published, seconds, "
                                  "tracks, src, fetched) VALUES (?,?,?,?,?,?,?,?,?)");
    for (const QJsonValue &v : reply.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = v.toObject();
        const QString vid = required(item, "id", "a video id");
        const QJsonObject snippet = member(item, "snippet");
        const qint64 seconds = iso_seconds(member(item, "contentDetails").value(QLatin1String("duration")).toString());
        QStringList tracks;
        QString src;
        // Shorter videos, and those whose length cannot be read and so counts as 0, are stored
        // without tracks. They still need a row, or each sync would take them for new.
        if (seconds >= MIN_SET_SECONDS) {
            tracks = parse_tracklist(snippet.value(QLatin1String("description")).toString());
            if (!tracks.isEmpty()) {
                src = QStringLiteral("description");
            } else {
                // Costs an extra request per video, so it is tried only when the description holds
                // no tracklist.
                tracks = from_comments(vid);
                if (!tracks.isEmpty())
                    src = QStringLiteral("comment");
            }
        }
        core::jsonvalue::Array list;
        for (const QString &t : std::as_const(tracks))
            list.push_back(t);
        const QString tracks_text =
            tracks.isEmpty() ? QStringLiteral("[]")
                             : QString::fromUtf8(core::jsonvalue::write(list, {-1, false, QStringLiteral(", "), {}}));
        // Replaces the row as a whole: on a refresh, tracks that have since gone from YouTube go
        // from the database too, and the fetch time starts anew.
        insert.bind(1, vid)
            .bind(2, channel)
            .bind(3, dj)
            .bind(4, decode_entities(snippet.value(QLatin1String("title")).toString()))
            .bind(5, snippet.value(QLatin1String("publishedAt")).toString())
            .bind(6, seconds)
            .bind(7, tracks_text)
            .bind(8, src)
            .bind(9, now())
            .run();
        count += !tracks.isEmpty();
    }
    return count;
}

// Picks the longest tracklist among the first 20 top-level comments; on a tie the earlier, more
// relevant comment stays. Failures other than an HTTP error status are passed on and end the sync.
QStringList IsraeliSets::from_comments(const QString &vid) {
    QJsonObject reply;
    try {
        reply = get(QStringLiteral("/commentThreads"), {{QStringLiteral("part"), QStringLiteral("snippet")},
                                                        {QStringLiteral("videoId"), vid},
                                                        {QStringLiteral("maxResults"), QStringLiteral("20")},
                                                        {QStringLiteral("order"), QStringLiteral("relevance")},
                                                        {QStringLiteral("textFormat"), QStringLiteral("plainText")}});
    } catch (const online::SourceError &e) {
        // Comments turned off (an HTTP error) cost this video its comment tracklist only.
        if (e.kind == online::SourceError::Kind::Status && e.status >= 400)
            return {};
        throw;
    }
    QStringList best;
    for (const QJsonValue &v : reply.value(QLatin1String("items")).toArray()) {
        const QJsonObject top = member(member(v.toObject(), "snippet"), "topLevelComment");
        if (!top.contains(QLatin1String("snippet")))
            throw std::runtime_error("a comment thread lacks its comment");
        const QStringList tl = parse_tracklist(member(top, "snippet").value(QLatin1String("textDisplay")).toString());
        if (tl.size() > best.size())
            best = tl;
    }
    return best;
}

// Brings stored rows in line with the settings and with YouTube: first the videos of channels no
// longer listed go, then rows older than REFRESH_DAYS are read again.
void IsraeliSets::refresh(Db &db) {
    const auto channels = djs(m_settings);
    {
        QString sql = QStringLiteral("DELETE FROM videos WHERE channel NOT IN (");
        // One placeholder per channel, such as "?,?,?" for three; the values are bound below with
        // numbers that start at 1.
        for (qsizetype i = 0; i < channels.size(); ++i)
            sql += i ? QStringLiteral(",?") : QStringLiteral("?");
        sql += QLatin1Char(')');
        const QByteArray utf8 = sql.toUtf8();
        Statement st(db.handle(), utf8.constData());
        for (qsizetype i = 0; i < channels.size(); ++i)
            st.bind(int(i) + 1, channels[i].first);
        st.run();
    }
    struct Due {
        QString vid, channel, dj;
    };
    // Collected in full before any write, because read_videos replaces rows in the very table this
    // query walks.
    std::vector<Due> due;
    {
        Statement st(db.handle(), "SELECT vid, channel, dj FROM videos WHERE fetched IS NULL OR fetched < ?");
        st.bind(1, now() - REFRESH_DAYS * 86400.0);
        while (st.step())
            due.push_back({st.text(0), st.text(1), st.text(2)});
    }
    for (size_t i = 0; i < due.size(); i += 50) {
        const size_t end = std::min(due.size(), i + 50);
        Transaction tx(db);
        // read_videos writes one channel and dj for all its ids, so each batch is split by that
        // pair. A batch of 50 rows from three channels makes three requests.
        std::vector<std::pair<std::pair<QString, QString>, QStringList>> groups;
        for (size_t k = i; k < end; ++k) {
            const std::pair<QString, QString> g{due[k].channel, due[k].dj};
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &x) { return x.first == g; });
            if (it == groups.end())
                groups.push_back({g, {due[k].vid}});
            else
                it->second << due[k].vid;
        }
        for (const auto &[g, ids] : groups)
            read_videos(db, ids, g.first, g.second);
        // A row that read_videos has just written carries a current time. One that is still old,
        // or has no time and so counts as 0, was not in the reply, and is deleted. A failed
        // request throws before this point, so a network error deletes nothing here.
        for (size_t k = i; k < end; ++k) {
            Statement st(db.handle(), "SELECT fetched FROM videos WHERE vid=?");
            st.bind(1, due[k].vid);
            const double fetched = st.step() && !st.is_null(0) ? st.real(0) : 0.0;
            if (fetched < now() - REFRESH_DAYS * 86400.0)
                Statement(db.handle(), "DELETE FROM videos WHERE vid=?").bind(1, due[k].vid).run();
        }
        tx.commit();
    }
    if (!due.empty())
        qCInfo(lcDjsets, "il sets: refreshed %d stored videos", int(due.size()));
}

} // namespace velmora::online::djsets
