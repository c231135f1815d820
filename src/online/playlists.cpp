// The playlist sources' common frame: request numbers, the three background requests, the songs
// cache, the order by followers and the one Hebrew text of every failure; and the stateless
// helpers they share (search words, song words, the song test, pasted links, the JSON request).
#include "online/playlists.h"

#include "core/guard.h"

#include "net/http.h"
#include "text/songname.h"
#include "text/styles.h"
#include "text/textutil.h"
#include "text/unicode_classes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <chrono>
#include <thread>

// Runs the three playlist requests on a thread pool and answers each by a signal that carries the
// number returned when it was started. The run_ methods do the work there: they search, check
// candidates against a song or load songs, and turn an exception into a text through error_text.
// Requests made with fetch share m_stop, which shut_down sets before it waits for the tasks. The
// songs cache is used from several threads and guarded by its own lock. The free functions hold no
// state but the request counter, and also serve to clean titles and recognise links.
Q_LOGGING_CATEGORY(lcPlaylists, "velmora.playlists")

namespace velmora::online::playlists {

const QString SP_SCOPES = QStringLiteral("playlist-read-private playlist-read-collaborative");
const QByteArray USER_AGENT = "Velmora/1.0";

QString sp_redirect(quint16 port) { return QStringLiteral("http://127.0.0.1:%1/callback").arg(port); }

// ---- text and links

namespace {

// Keys are the style names that detect_style yields, values the words to search for. The entries
// that map to themselves matter: they replace the typed text by the bare style name.
const QMap<QString, QString> &style_words() {
    static const QMap<QString, QString> table = {
        {QStringLiteral("אפרו האוס"), QStringLiteral("afro house")},
        {QStringLiteral("טכנו"), QStringLiteral("techno")},
        {QStringLiteral("טראנס"), QStringLiteral("trance")},
        {QStringLiteral("טק האוס"), QStringLiteral("tech house")},
        {QStringLiteral("האוס"), QStringLiteral("house")},
        {QStringLiteral("רגאטון"), QStringLiteral("reggaeton")},
        {QStringLiteral("היפ הופ"), QStringLiteral("hip hop")},
        {QStringLiteral("דראם אנד בייס"), QStringLiteral("drum and bass")},
        {QStringLiteral("מזרחית"), QStringLiteral("מזרחית")},
        {QStringLiteral("חסידי"), QStringLiteral("חסידי")},
    };
    return table;
}

} // namespace

// A text in which the style טכנו is detected is searched as "techno". With no style, or one that
// is not in the table, the typed text is used, trimmed.
QString style_query(const QString &text) {
    const QString typed = text::songname::trim_space(text);
    if (const text::styles::Style *style = text::styles::detect_style(text))
        return style_words().value(style->name, typed);
    return typed;
}

QStringList song_words(const QString &text) { return text::songname::words(text); }

// Every title and artist word must occur. Artist words are looked for in artist and title
// together, since uploads often carry the artist in the title. The test is for substrings, so a
// word also matches inside a longer one. Empty lists match any song; run_song therefore stops
// before this when the title has no words.
bool same_song(const Song &item, const QStringList &title_words, const QStringList &artist_words) {
    const QString t = text::normalize(item.title);
    const QString b = text::normalize(item.artist + QLatin1Char(' ') + item.title);
    for (const QString &w : title_words)
        if (!t.contains(w) && !b.contains(w))
            return false;
    for (const QString &w : artist_words)
        if (!b.contains(w))
            return false;
    return true;
}

// Returns the source's name and the playlist id, tried in the order below. An id shorter than the
// pattern's minimum is no match, and a longer one is cut to a fixed length per source.
std::optional<std::pair<QString, QString>> link_source(const QString &text) {
    static const QRegularExpression spotify(
        QStringLiteral("(?:open\\.spotify\\.com/(?:intl-[a-z]+/)?playlist/|spotify:playlist:)([A-Za-z0-9]{10,})"));
    // Not white space: the house class, negated.
    static const QString not_ws = QStringLiteral(VELMORA_RX_WS).replace(0, 1, QStringLiteral("[^"));
    static const QRegularExpression youtube(QStringLiteral("(?:youtube\\.com|youtu\\.be)/") + not_ws +
                                            QStringLiteral("*[?&]list=([A-Za-z0-9_-]{10,})"));
    static const QRegularExpression deezer(QStringLiteral("deezer\\.com/(?:[a-z]{2}/)?playlist/([0-9]{4,})"));
    if (text.isEmpty())
        return std::nullopt;
    if (const QRegularExpressionMatch m = spotify.match(text); m.hasMatch())
        return std::pair{QStringLiteral("spotify"), m.captured(1).left(40)};
    // The run before "list=" is greedy: the last list parameter followed by a valid id wins.
    if (const QRegularExpressionMatch m = youtube.match(text); m.hasMatch())
        return std::pair{QStringLiteral("youtube"), m.captured(1).left(60)};
    if (const QRegularExpressionMatch m = deezer.match(text); m.hasMatch())
        return std::pair{QStringLiteral("deezer"), m.captured(1).left(20)};
    return std::nullopt;
}

namespace {
// One counter for all sources in the process, so a number never stands for requests of two sources
// at once. The first number is 1.
std::atomic<int> g_request{0};
}

int next_request() { return ++g_request; }

// ---- the request

QJsonValue http_json(const QString &url, const std::optional<QByteArray> &data, const Headers &headers,
                     const std::atomic<bool> *cancel, bool same_origin) {
    net::Request req;
    req.method = data ? "POST" : "GET";
    req.url = QUrl(url);
    // The default user agent is sent only when the caller gives no headers; a caller with its own
    // list has to include one if it wants it.
    req.headers = headers.isEmpty() ? Headers{{"User-Agent", USER_AGENT}} : headers;
    req.body = data.value_or(QByteArray());
    req.timeout_ms = TIMEOUT_S * 1000;
    req.cancel = cancel;
    req.same_origin = same_origin;
    const net::Reply reply = net::exchange(req);
    if (!reply.ok())
        throw SourceError::of(reply);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works when its result is converted to a QString, so hasError() means something
    // only after this line. Stateless makes a character cut off at the end of the body an error
    // too.
    const QString text = utf8.decode(reply.body);
    if (utf8.hasError())
        throw SourceError(SourceError::Kind::Decode, QStringLiteral("the reply is not UTF-8"));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) {
        // A bare JSON scalar is still JSON: parse it as the one element of an array.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &err);
        // The count of elements matters: a body of 42 gives one element and is accepted, while
        // "1,2" gives two and an empty body none, and neither is JSON by itself.
        if (err.error != QJsonParseError::NoError || wrapped.array().size() != 1)
            throw SourceError(SourceError::Kind::Decode, QStringLiteral("the reply is not JSON"));
        return wrapped.array().first();
    }
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// ---- YouTube video titles

namespace {} // namespace

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". A reference with an unknown
// name or an impossible number stays as written, and names are matched in their exact letter case.
QString html_text(const QString &s) {
    if (!s.contains(QLatin1Char('&')))
        return s;
    static const QRegularExpression ref(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z]+);"));
    static const QMap<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral("\u00a0")},
    };
    QString out;
    qsizetype at = 0;
    auto it = ref.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += s.mid(at, m.capturedStart() - at);
        const QString body = m.captured(1);
        QString rep = m.captured(0);
        if (body.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // For "&#x41;" the body is "#x41"; the digits after the two-character prefix are read
            // as hexadecimal and give 65, the letter A.
            const uint code = body.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive) ? body.mid(2).toUInt(&ok, 16)
                                                                                         : body.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF) {
                const char32_t c = code;
                rep = QString::fromUcs4(&c, 1);
            }
        } else if (named.contains(body)) {
            rep = named.value(body);
        }
        out += rep;
        at = m.capturedEnd();
    }
    return out + s.mid(at);
}

namespace {

// Removes any of the given characters from both ends; a text made up of nothing else becomes
// empty.
QString strip_ends(const QString &s, const QString &chars) {
    qsizetype a = 0, b = s.size();
    while (a < b && chars.contains(s[a]))
        ++a;
    while (b > a && chars.contains(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

} // namespace

// Derives artist and song from a video title, with the channel as fallback for the artist. "Artist
// - Song (Official Video) HD" loses the bracket and then "HD", and splits into "Artist" and
// "Song".
Song clean_youtube(const QString &video_title, const QString &channel) {
    static const QRegularExpression bar(QStringLiteral(VELMORA_RX_WS "+[|｜]" VELMORA_RX_WS "+"));
    static const QRegularExpression bracket(
        QStringLiteral(
            "[\\(\\[\\{][^\\)\\]\\}]*(official|video|audio|lyric|clip|קליפ|רשמי|hd|4k)[^\\)\\]\\}]*[\\)\\]\\}]"),
        QRegularExpression::CaseInsensitiveOption);
#define WS VELMORA_RX_WS
    static const QRegularExpression junk(
        QStringLiteral(VELMORA_RX_WORD_START
                       "(?:official" WS "*(?:music" WS "*)?(?:video|audio|clip|visualizer|lyric(?:s)?" WS
                       "*video)|music" WS "*video|lyrics?" WS "*video|lyrics?|visuali[sz]er|audio|video" WS
                       "*clip|hd|hq|4k|full" WS "*hd|remastered(?:" WS "*[0-9]{4})?|קליפ" WS "*רשמי|הקליפ" WS
                       "*הרשמי|אודיו" WS "*רשמי|הוידאו" WS "*הרשמי|קליפ)" VELMORA_RX_WORD_END),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression spaces(QStringLiteral(WS "+"));
    static const QRegularExpression tail(QStringLiteral(WS "*(?:vevo|official|music)$"),
                                         QRegularExpression::CaseInsensitiveOption);
#undef WS
    QString title = text::songname::trim_space(html_text(video_title));
    const QString chan = text::songname::trim_space(channel);
    if (const QRegularExpressionMatch m = bar.match(title); m.hasMatch())
        title = title.left(m.capturedStart());
    // Brackets go before the loose words. The other way round, "(Official Video)" would be emptied
    // first and its bare brackets would no longer match this pattern.
    title.replace(bracket, QStringLiteral(" "));
    title.replace(junk, QStringLiteral(" "));
    title.replace(spaces, QStringLiteral(" "));
    title = strip_ends(title, QStringLiteral(" -\u2013\u2014|"));
    // On such a channel the name before the 8 characters " - Topic" is the artist, and the title
    // is the song alone, so it is not split even if it holds a dash.
    if (chan.endsWith(QStringLiteral(" - Topic")))
        return {chan.chopped(8), title};
    // A hyphen is tried before the longer dashes, wherever they stand. The title has been stripped
    // at both ends, so a separator found here always has text before it.
    for (const QString &sep : {QStringLiteral(" - "), QStringLiteral(" – "), QStringLiteral(" — ")}) {
        const qsizetype at = title.indexOf(sep);
        if (at >= 0)
            return {text::songname::trim_space(title.left(at)),
                    strip_ends(title.mid(at + sep.size()), QStringLiteral(" -\u2013\u2014"))};
    }
    QString artist = chan;
    // A channel such as "ArtistVEVO" gives "Artist".
    artist.remove(tail);
    return {text::songname::trim_space(artist), title};
}

// ---- the frame

PlaylistSource::PlaylistSource(core::settings::Settings *settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_now([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }),
      m_sleep([this](double s) {
          // Sleeps in short steps so that shutting down never waits for a whole pause.
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(s * 1000));
          while (!m_stop.load() && std::chrono::steady_clock::now() < until)
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }) {
    // The signals are emitted on pool threads; Qt can queue their arguments for a receiver in
    // another thread only if it knows the types.
    qRegisterMetaType<Playlist>();
    qRegisterMetaType<Playlists>();
    qRegisterMetaType<Songs>();
    m_pool.setMaxThreadCount(8);
    m_pool.setExpiryTimeout(5000);
}

PlaylistSource::~PlaylistSource() { shut_down(); }

// The flag comes first, so that pauses and requests in progress end early. Clearing the pool drops
// tasks that have not started, and these never send an answer. The flag is not reset, so later
// fetch calls fail as well. A second call does no harm. Tasks use members of the object until the
// wait is over; a subclass that supplies methods they call has to call this in its own destructor,
// because its part is gone before the base destructor runs.
void PlaylistSource::shut_down() {
    m_stop = true;
    m_pool.clear();
    m_pool.waitForDone();
}

// Replaces both functions without a lock, so call it while no request is running. The built-in
// pause watches m_stop; a replacement that does not can hold up shut_down.
void PlaylistSource::set_clock(std::function<double()> now, std::function<void(double)> sleep) {
    m_now = std::move(now);
    m_sleep = std::move(sleep);
}

// The task gets the same number that is returned, so the receiver can match answers to requests
// and ignore outdated ones. The answer may be emitted before this returns; with an automatic
// connection, a receiver in the caller's thread still sees it later, through its event loop.
int PlaylistSource::start(std::function<void(int)> fn) {
    const int no = next_request();
    m_pool.start([fn = std::move(fn), no] { core::guard::call([&] { fn(no); }); });
    return no;
}

int PlaylistSource::search_style(const QString &text) {
    return start([this, text](int no) { run_search(no, text); });
}

int PlaylistSource::playlists_with_song(const library::TrackPtr &track) {
    return start([this, track](int no) { run_song(no, track); });
}

int PlaylistSource::open_playlist(const Playlist &playlist) {
    return start([this, playlist](int no) { run_tracks(no, playlist); });
}

void PlaylistSource::run_search(int no, const QString &text) {
    try {
        const QString q = style_query(text);
        Playlists found = search_playlists(q, 25);
        add_followers(found);
        sort(found);
        qCInfo(lcPlaylists, "%s: '%s' -> %d playlists", qUtf8Printable(key()), qUtf8Printable(q), int(found.size()));
        // The last argument names the words really searched, and is empty when they equal the
        // typed text.
        emit playlistsDone(no, found, QString(), q == text::songname::trim_space(text) ? QString() : q);
    } catch (...) {
        emit playlistsDone(no, {}, error_text(std::current_exception()), QString());
    }
}

// Looks for playlists that really contain the song. It searches for artist with title and for the
// artist alone, loads the songs of each candidate and keeps the lists in which same_song finds a
// match. If none does, the artist's playlists are offered instead, and the last argument, "song"
// or "artist", tells which of the two the answer is.
void PlaylistSource::run_song(int no, const library::TrackPtr &track) {
    try {
        const auto [artist, title] = text::songname::split_song(*track);
        const QString ma = text::songname::main_artist(artist);
        const QString ct = text::songname::core_title(title);
        const QStringList tw = song_words(ct);
        // Two words of the artist are enough; longer names are often written in different ways.
        const QStringList aw = song_words(ma).mid(0, 2);
        if (tw.isEmpty()) {
            emit playlistsDone(no, {}, QStringLiteral("אין לשיר הזה שם שאפשר לחפש"), QString());
            return;
        }
        Playlists candidates = search_playlists(text::songname::trim_space(ma + QLatin1Char(' ') + ct), verify_count());
        const Playlists by_artist = ma.isEmpty() ? Playlists() : search_playlists(ma, verify_count());
        // Merges the two results without repeats, the more specific search first: a, b and then b,
        // c become a, b, c. Otherwise the songs of a shared playlist would be loaded and listed
        // twice.
        QSet<QString> ids;
        for (const Playlist &p : std::as_const(candidates))
            ids.insert(p.id);
        for (const Playlist &p : by_artist)
            if (!ids.contains(p.id))
                candidates << p;
        // A pool of its own, so these lookups are limited to a few at a time and take no threads
        // from m_pool, where other requests wait their turn.
        QThreadPool checks;
        checks.setMaxThreadCount(4);
        // The results come back in the order of the candidates, whichever finishes first, so
        // lists[i] belongs to candidates[i] below.
        const QList<Songs> lists = QtConcurrent::blockingMapped<QList<Songs>>(
            &checks, candidates, [this](const Playlist &p) { return safe_tracks(p.id, VERIFY_TRACKS); });
        Playlists hits;
        for (qsizetype i = 0; i < candidates.size(); ++i)
            if (std::any_of(lists[i].begin(), lists[i].end(), [&](const Song &s) { return same_song(s, tw, aw); }))
                hits << candidates[i];
        QString note = QStringLiteral("song");
        // With an artist name missing, by_artist is empty too, and the answer is then an empty
        // list marked "song".
        if (hits.isEmpty() && !by_artist.isEmpty()) {
            hits = by_artist;
            note = QStringLiteral("artist");
        }
        add_followers(hits);
        sort(hits);
        qCInfo(lcPlaylists, "%s: playlists with %s - %s -> %d (%s)", qUtf8Printable(key()), qUtf8Printable(ma),
               qUtf8Printable(ct), int(hits.size()), qUtf8Printable(note));
        emit playlistsDone(no, hits, QString(), note);
    } catch (...) {
        emit playlistsDone(no, {}, error_text(std::current_exception()), QString());
    }
}

// Takes the playlist by value because it may be completed here: one known only by its id has no
// name, and its details are loaded first. If loading the songs then fails, the signal still
// carries those details.
void PlaylistSource::run_tracks(int no, Playlist playlist) {
    try {
        if (playlist.name.isEmpty())
            playlist = playlist_info(playlist.id);
        const Songs songs = tracks(playlist.id, MAX_TRACKS);
        emit tracksDone(no, playlist, songs, QString());
    } catch (...) {
        emit tracksDone(no, playlist, {}, error_text(std::current_exception()));
    }
}

// For the check of many candidates: a playlist that cannot be read counts as one without songs, so
// it is no match, and the failure does not end the whole search.
Songs PlaylistSource::safe_tracks(const QString &pid, int cap) {
    try {
        return tracks(pid, cap);
    } catch (...) {
        qCInfo(lcPlaylists, "%s: songs of %s not available", qUtf8Printable(key()), qUtf8Printable(pid));
        return {};
    }
}

// An entry serves when it holds the complete playlist or at least cap songs. With 30 songs of an
// incomplete list, a cap of 20 gives the first 20 and a cap of 100 gives nothing, so the caller
// has to load them; were the list complete, all 30 would be returned.
std::optional<Songs> PlaylistSource::cached(const QString &pid, int cap) const {
    QMutexLocker lock(&m_cache_lock);
    const auto it = m_tracks_cache.find(pid);
    if (it == m_tracks_cache.end())
        return std::nullopt;
    const auto &[songs, complete] = it->second;
    if (!complete && songs.size() < cap)
        return std::nullopt;
    return songs.mid(0, cap);
}

// Overwrites the entry even if the old one held more songs, so the caller decides what is worth
// keeping. Complete must be true only if the playlist has no further songs, since cached then
// answers any cap from it.
void PlaylistSource::store(const QString &pid, const Songs &songs, bool complete) {
    QMutexLocker lock(&m_cache_lock);
    m_tracks_cache[pid] = {songs, complete};
}

// Returns the entry as it is, with its flag, whether or not it is complete.
std::optional<std::pair<Songs, bool>> PlaylistSource::cached_entry(const QString &pid) const {
    QMutexLocker lock(&m_cache_lock);
    const auto it = m_tracks_cache.find(pid);
    if (it == m_tracks_cache.end())
        return std::nullopt;
    return it->second;
}

// Most followers first, with an unknown number counted as 0. The sort is stable, so equal entries
// keep the order they had.
void PlaylistSource::sort(Playlists &playlists) {
    std::stable_sort(playlists.begin(), playlists.end(), [](const Playlist &a, const Playlist &b) {
        return a.followers.value_or(0) > b.followers.value_or(0);
    });
}

Playlist PlaylistSource::make_playlist(const QString &pid, const QString &name, const QString &owner, qint64 total,
                                       std::optional<qint64> followers, const QString &url) const {
    Playlist p;
    p.src = key();
    p.id = pid;
    p.name = name;
    p.owner = owner;
    p.total = total;
    p.followers = followers;
    p.url = url;
    return p;
}

// Rethrows the stored exception to sort it by type. It must not be null, which rethrow_exception
// does not allow; the callers here pass the current exception from inside a catch block. The log
// gets the detail and the user a general sentence, except for Refused, whose own text is shown.
QString PlaylistSource::error_text(std::exception_ptr failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const SourceError &e) {
        switch (e.kind) {
        case SourceError::Kind::Refused:
            qCWarning(lcPlaylists, "%s error: SourceError: %s", qUtf8Printable(key()), qUtf8Printable(e.text));
            return e.text;
        case SourceError::Kind::Status:
            qCWarning(lcPlaylists, "%s error: HTTP %d", qUtf8Printable(key()), e.status);
            return label() + QStringLiteral(" החזיר שגיאה ") + QString::number(e.status);
        case SourceError::Kind::Network:
            // Network messages may quote the address, and a key can travel in its query, so that
            // part is cut before logging.
            qCWarning(lcPlaylists, "%s error: network: %s", qUtf8Printable(key()),
                      qUtf8Printable(net::strip_queries(e.text)));
            return QStringLiteral("אין חיבור לאינטרנט או ש") + label() + QStringLiteral(" לא זמין כרגע");
        case SourceError::Kind::Decode:
            // Garbage, or a network's sign-in page in place of the service: the detail is for the log.
            qCWarning(lcPlaylists, "%s error: %s", qUtf8Printable(key()), qUtf8Printable(net::strip_queries(e.text)));
            return unreadable_reply_text(label());
        }
    } catch (...) {
    }
    // Reached by exceptions of other types, which the empty handler above lets through to here.
    const core::guard::Failure f = core::guard::describe(failure);
    const QString what = f.message.isEmpty() ? QStringLiteral("unknown failure") : net::strip_queries(f.message);
    qCWarning(lcPlaylists, "%s error: %s", qUtf8Printable(key()), qUtf8Printable(what));
    return unexpected_failure_text(label());
}

QJsonValue PlaylistSource::fetch(const QString &url, const std::optional<QByteArray> &data, const Headers &headers,
                                 bool same_origin) const {
    // Without this test, a task that makes several requests would start another one after
    // shut_down has begun. It is reported as a network failure, so callers need no separate case
    // for it.
    if (m_stop.load())
        throw SourceError(SourceError::Kind::Network, QStringLiteral("shutting down"));
    return http_json(url, data, headers, &m_stop, same_origin);
}

} // namespace velmora::online::playlists
