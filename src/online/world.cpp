// The world look-up: Israeli rows first, then MixesDB's neighbours (cached for 30 days).
#include "online/world.h"

#include "core/edition.h"
#include "core/fileio.h"
#include "core/guard.h"
#include "core/jsonvalue.h"
#include "core/paths.h"
#include "library/db.h"
#include "net/http.h"
#include "online/source_error.h"
#include "search/search.h"
#include "text/songname.h"
#include "text/textutil.h"
#include "text/unicode_classes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

Q_LOGGING_CATEGORY(lcWorld, "velmora.world")

namespace velmora::online::world {

using library::Db;
using library::DbError;
using library::Statement;
using library::TrackPtr;

QUrl API() { return QUrl(core::edition::service_address(QStringLiteral("https://www.mixesdb.com/w/api.php"))); }

namespace {

// A string literal, so the patterns below can join it to their own literals at compile time. It is
// undefined again at the end of the file.
#define WS VELMORA_RX_WS

QString trim_ws(const QString &s) {
    static const QRegularExpression re(QStringLiteral("^" WS "+|" WS "+$"));
    return QString(s).remove(re);
}

// Compares the whole text, so a dash or dots inside a track name do not make it a gap.
bool is_gap_marker(const QString &s) {
    return s == QLatin1String("..") || s == QLatin1String("-") || s == QLatin1String("...") ||
           s == QStringLiteral("…") || s == QLatin1String("?");
}

// The table is created only if absent, so each look-up can open the file this way. ts holds
// seconds since 1970 from now(), and the primary key keeps one answer per song.
std::unique_ptr<Db> open_cache(const QString &path) {
    return library::open_rebuildable(path, 5000, [](Db &db) {
        db.exec("CREATE TABLE IF NOT EXISTS cache (key TEXT PRIMARY KEY, ts REAL, data TEXT)");
    });
}

// Stores the name, the counts and the set titles. src and track, which run() fills in for Israeli
// rows, are left out: those rows are worked out afresh at each look-up and are not cached.
QByteArray rows_json(const Rows &rows) {
    core::jsonvalue::Array list;
    for (const Row &r : rows) {
        core::jsonvalue::Array sets;
        for (const QString &s : r.sets)
            sets.push_back(s);
        list.push_back(core::jsonvalue::Object{{QStringLiteral("name"), r.name},
                                               {QStringLiteral("count"), r.count},
                                               {QStringLiteral("after"), r.after},
                                               {QStringLiteral("before"), r.before},
                                               {QStringLiteral("sets"), sets}});
    }
    return core::jsonvalue::write(list, {-1, true, {}, {}});
}

// Must read the same field names that rows_json() writes. A missing field becomes empty or 0; a
// text that is not a JSON array throws.
Rows rows_from_json(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        throw std::runtime_error("a cached answer cannot be read");
    Rows out;
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        Row r;
        r.name = o.value(QLatin1String("name")).toString();
        r.count = o.value(QLatin1String("count")).toInt();
        r.after = o.value(QLatin1String("after")).toInt();
        r.before = o.value(QLatin1String("before")).toInt();
        for (const QJsonValue &s : o.value(QLatin1String("sets")).toArray())
            r.sets << s.toString();
        out << r;
    }
    return out;
}

using online::SourceError;

// The text the DJ sees for a failed look-up: any failure of the exchange is the network's.
QString failure_text(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SourceError &e) {
        // A kind without a case here would leave the switch and end in the unexpected-failure text
        // below.
        switch (e.kind) {
        case SourceError::Kind::Status:
        case SourceError::Kind::Network: return QStringLiteral("אין חיבור לאינטרנט או ש-MixesDB לא זמין כרגע");
        case SourceError::Kind::Refused: return e.text;
        case SourceError::Kind::Decode: return online::unreadable_reply_text(QStringLiteral("MixesDB"));
        }
    } catch (...) {
    }
    // The detail (a reply cut short, the cache's database) is in the log line of the look-up.
    return online::unexpected_failure_text(QStringLiteral("MixesDB"));
}

} // namespace

// For example, "# [00] '''Mix:''' A - B [Label]" loses the # to line_re, [00] to lead, then the
// bold label and the closing bracket, and comes out as "A - B". "1. ?" comes out as a gap.
std::vector<Entry> parse_tracklist(const QString &wikitext) {
    // The section ends at the next heading with exactly two equals signs, or at the end of the
    // text. A "===" sub-heading stays inside, and its line is skipped in the loop.
    static const QRegularExpression section(QStringLiteral("==" WS "*Tracklist" WS "*==(.*?)(?:\\n==[^=]|\\z)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x{b}\\x{c}\\x{1c}-\\x{1e}\\x{85}\\x{2028}\\x{2029}]"));
    static const QRegularExpression line_re(
        QStringLiteral("^" WS "*(?:\\[[^\\]]*\\]|#+|\\*+|\\p{Nd}+\\.)" WS "*(.+?)" WS "*$"));
    static const QRegularExpression lead(
        QStringLiteral("^(?:\\[[^\\]]*\\]" WS "*|\\p{Nd}{1,3}[:.]\\p{Nd}{2}" WS "*)+"));
    static const QRegularExpression bold_label(QStringLiteral("'''[^']*:" WS "*'''" WS "*"));
    static const QRegularExpression label(QStringLiteral(WS "*\\[[^\\]]*\\]" WS "*$"));

    const QRegularExpressionMatch m = section.match(wikitext);
    // A page without the heading is read as a whole; the line filters below then do the sorting
    // out.
    const QString body = m.hasMatch() ? m.captured(1) : wikitext;
    std::vector<Entry> out;
    for (const QString &raw : body.split(breaks)) {
        const QString line = trim_ws(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char('<')) || line.startsWith(QLatin1Char('{')) ||
            line.startsWith(QLatin1Char('|')) || line.startsWith(QLatin1Char('=')))
            continue;
        // A gap keeps its place in the list, so the tracks on its two sides are not taken for
        // neighbours.
        if (is_gap_marker(line)) {
            out.emplace_back(std::nullopt);
            continue;
        }
        // A track line has to open with a bracket, #, * or a number with a dot. Other lines are
        // passed over without leaving a gap.
        const QRegularExpressionMatch lm = line_re.match(line);
        if (!lm.hasMatch())
            continue;
        QString s = lm.captured(1);
        // Times and brackets go before the plus test, so that "# [05] + A - B" is recognised as a
        // plus line as well.
        s.remove(lead);
        s = trim_ws(s);
        // Plus lines add neither a track nor a gap, so the entries before and after them become
        // neighbours.
        if (s.startsWith(QLatin1Char('+')))
            continue;
        s.remove(bold_label);
        s.remove(QStringLiteral("'''"));
        s.remove(label);
        s = trim_ws(s);
        // A name needs " - " between artist and title; anything else that stood in a track's place
        // is kept as a gap.
        if (!s.isEmpty() && !is_gap_marker(s) && s.contains(QStringLiteral(" - ")))
            out.emplace_back(s);
        else
            out.emplace_back(std::nullopt);
    }
    return out;
}

// --- WorldSource ---------------------------------------------------------------------------------

struct WorldSource::Workers {
    // A pool of its own, so the destructor can wait for this source's work alone and a busy shared
    // pool cannot hold a look-up back.
    QThreadPool lookups;
    Workers() { lookups.setMaxThreadCount(1); }
};

WorldSource::WorldSource(core::settings::Settings *settings, QObject *parent)
    : QObject(parent), m_api(API()), m_workers(std::make_unique<Workers>()) {
    // done is emitted on the worker, and a queued connection can only carry argument types that
    // are registered.
    qRegisterMetaType<velmora::library::TrackPtr>();
    qRegisterMetaType<velmora::online::world::Rows>();
    const QString dir = core::paths::data_dir();
    core::fileio::make_private_dir(dir);
    m_db_path = QDir(dir).filePath(QStringLiteral("world.db"));
    // Opened and dropped at once, so that the file and its table exist before the first look-up.
    // run() opens its own connection on the thread it runs on.
    open_cache(m_db_path);
    if (settings) {
        if (core::edition::TESTER())
            m_il = std::make_unique<online::djsets::BundledSets>();
        else
            m_il = std::make_unique<online::djsets::IsraeliSets>(dir, settings);
    }
}

WorldSource::~WorldSource() {
    // The flag goes up first, because every exchange is given a pointer to it and can stop early.
    // Both waits must finish before the members go, as the running task uses this object.
    m_cancel = true;
    m_running.waitForFinished();
    m_workers->lookups.waitForDone();
}

// Seconds with a fraction, the unit of the ts column. The clock is read on the worker without a
// lock, so it should be replaced only while no look-up runs.
double WorldSource::now() const { return m_clock ? m_clock() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

bool WorldSource::lookup(const TrackPtr &track) {
    bool idle = false;
    // Test and set are one atomic step, so two callers cannot both start a look-up. A null track
    // is refused too, before the flag is touched.
    if (!track || !m_busy.compare_exchange_strong(idle, true))
        return false;
    m_running = QtConcurrent::run(&m_workers->lookups, [this, track] {
        core::guard::call([&] { run(track); });
        // Cleared only after run() has returned, so busy() can still be true when the final done
        // arrives.
        m_busy = false;
    });
    return true;
}

// Before the first look-up m_running is a default future, which counts as finished, so this
// returns at once.
void WorldSource::wait() { m_running.waitForFinished(); }

// Ends in one done with final set, whether the answer comes from the cache, the network or a
// failure. If Israeli rows exist and the cache has no fresh answer, a done with final false shows
// them first. The final one holds the Israeli rows again, so a receiver should replace its rows,
// not append.
void WorldSource::run(const TrackPtr &track) {
    Rows israeli;
    const auto [artist, title] = text::songname::split_song(*track);
    if (m_il) {
        try {
            israeli = m_il->lookup(artist, title);
            // The library is indexed only when there are rows to match. tracks_provider is called
            // on the worker, so it has to work from that thread.
            if (!israeli.isEmpty() && tracks_provider) {
                m_il->index_library(tracks_provider(),
                                    [](const library::Track &t) { return text::songname::split_song(t); });
                for (Row &row : israeli) {
                    row.src = QStringLiteral("il");
                    const std::vector<TrackPtr> found = m_il->find_in_library(row.name);
                    // Among the matches, the local track that sorts first wins; only when none is
                    // local does the first match of another source stand in.
                    TrackPtr own;
                    for (const TrackPtr &t : found)
                        if (t->source == library::Source::Local && (!own || search::sorts_before(*t, *own)))
                            own = t;
                    if (own)
                        row.track = own;
                    else if (!found.empty())
                        row.track = found.front();
                }
            }
        } catch (const std::exception &e) {
            qCCritical(lcWorld, "il sets lookup\n%s", e.what());
        }
    }
    try {
        // Spellings that reduce to the same main artist and core title share one cached answer.
        // The prefix is part of the key, so changing it means no stored answer is found any more.
        const QString key =
            QStringLiteral("v2 ") + text::normalize(text::songname::main_artist(artist) + QStringLiteral(" - ") +
                                                    text::songname::core_title(title));
        const auto db = open_cache(m_db_path);
        {
            // The block ends the SELECT before the slow fetch and the later write on the same
            // connection.
            Statement st(db->handle(), "SELECT ts, data FROM cache WHERE key = ?");
            st.bind(1, key);
            // Fresh means younger than 30 × 86400 = 2,592,000 seconds. An older row stays in place
            // until a successful fetch replaces it.
            if (st.step() && now() - st.real(0) < CACHE_DAYS * 86400.0) {
                emit done(track, israeli + rows_from_json(st.text(1)), QString(), true);
                return;
            }
        }
        if (!israeli.isEmpty()) {
            emit done(track, Rows(israeli), QString(), false);
        }
        const Rows rows = fetch(artist, title);
        // Reached only if fetch() did not throw, so failures are not cached, while an empty answer
        // is. now() is read again here, so the age counts from the arrival of the answer.
        Statement(db->handle(), "INSERT OR REPLACE INTO cache VALUES (?, ?, ?)")
            .bind(1, key)
            .bind(2, now())
            .bind(3, QString::fromUtf8(rows_json(rows)))
            .run();
        emit done(track, israeli + rows, QString(), true);
    } catch (const std::exception &e) {
        qCCritical(lcWorld, "world lookup\n%s", e.what());
        // With Israeli rows in hand the DJ gets those and no error text; the failure is only in
        // the log.
        if (!israeli.isEmpty()) {
            emit done(track, israeli, QString(), true);
            return;
        }
        emit done(track, {}, failure_text(std::current_exception()), true);
    }
}

// Runs on the look-up's thread and, for pages, on up to three pool threads at once. It only reads
// m_api, which must therefore not be changed during a look-up.
QJsonObject WorldSource::api(const QList<QPair<QString, QString>> &params) {
    QList<QPair<QString, QString>> all = params;
    all.append({QStringLiteral("format"), QStringLiteral("json")});
    // Version 2 returns pages as an array; fetch() reads it with toArray(), which gives nothing
    // for the object keyed by page id of version 1.
    all.append({QStringLiteral("formatversion"), QStringLiteral("2")});
    const QUrl url(m_api.toString() + QLatin1Char('?') + QString::fromLatin1(net::form_encode(all)));
    const net::Reply reply =
        net::exchange({.url = url, .headers = {{"User-Agent", UA}}, .timeout_ms = TIMEOUT * 1000, .cancel = &m_cancel});
    if (!reply.ok())
        throw SourceError::of(reply);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &err);
    // A network's sign-in page arrives as HTML with a good status, fails to parse and ends here as
    // Decode.
    if (!doc.isObject())
        throw SourceError(SourceError::Kind::Decode, QStringLiteral("MixesDB's reply is not JSON"));
    return doc.object();
}

QList<qint64> WorldSource::search(const QString &query, int limit) {
    const QJsonObject reply = api({{QStringLiteral("action"), QStringLiteral("query")},
                                   {QStringLiteral("list"), QStringLiteral("search")},
                                   {QStringLiteral("srsearch"), query},
                                   {QStringLiteral("srlimit"), QString::number(limit)},
                                   {QStringLiteral("srwhat"), QStringLiteral("text")}});
    QList<qint64> ids;
    // A JSON number is read as a double, which holds whole ids exactly up to 2^53.
    for (const QJsonValue &hit :
         reply.value(QLatin1String("query")).toObject().value(QLatin1String("search")).toArray())
        ids << qint64(hit.toObject().value(QLatin1String("pageid")).toDouble());
    return ids;
}

Rows WorldSource::fetch(const QString &artist, const QString &title) {
    const QString t = text::songname::core_title(title), a = text::songname::main_artist(artist);
    if (t.isEmpty())
        return {};
    const QChar q = QLatin1Char('"');
    // From strict to loose: title and artist both quoted, then only the title quoted, then the
    // title alone. Without an artist only the last is asked.
    QStringList queries;
    if (!a.isEmpty())
        queries << q + t + q + QLatin1Char(' ') + q + a + q << q + t + q + QLatin1Char(' ') + a;
    queries << q + t + q;
    QList<qint64> ids;
    for (const QString &query : std::as_const(queries)) {
        for (qint64 id : search(query, MAX_SETS))
            if (!ids.contains(id))
                ids << id;
        qCInfo(lcWorld, "world: %s -> %d sets so far", qUtf8Printable(query), int(ids.size()));
        // With 30 or more different sets the looser queries, which bring more false hits, are not
        // sent.
        if (ids.size() >= LOOSE_BELOW)
            break;
    }
    // The queries together can pass the limit: 29 ids from the first and 150 new ones from the
    // second make 179, cut to 150. Ids from the stricter query come first and so survive.
    ids = ids.mid(0, MAX_SETS);
    const QStringList tw = text::songname::words(t), aw = text::songname::words(a).mid(0, 2);

    // Up to three page requests of 50 pages each, side by side; the replies are read in chunk order.
    QList<QList<qint64>> chunks;
    // 120 ids become chunks of 50, 50 and 20. MediaWiki takes at most 50 page ids per request from
    // ordinary clients.
    for (qsizetype i = 0; i < ids.size(); i += 50)
        chunks << ids.mid(i, 50);
    // Must not be the look-up's own pool: its single thread waits in result() below, so page tasks
    // queued there would never start. When fetch() ends early through an exception, this pool's
    // destructor waits for the requests still running.
    QThreadPool pages;
    pages.setMaxThreadCount(3);
    std::vector<QFuture<QJsonArray>> replies;
    for (const QList<qint64> &chunk : std::as_const(chunks))
        replies.push_back(QtConcurrent::run(&pages, [this, chunk] {
            QStringList numbers;
            for (qint64 id : chunk)
                numbers << QString::number(id);
            const QJsonObject reply = api({{QStringLiteral("action"), QStringLiteral("query")},
                                           {QStringLiteral("prop"), QStringLiteral("revisions")},
                                           {QStringLiteral("rvprop"), QStringLiteral("content")},
                                           {QStringLiteral("rvslots"), QStringLiteral("main")},
                                           {QStringLiteral("pageids"), numbers.join(QLatin1Char('|'))}});
            return reply.value(QLatin1String("query")).toObject().value(QLatin1String("pages")).toArray();
        }));

    // The search hits whole pages, so each line is tested again: all title words and up to two
    // artist words must occur, in whatever order. With no artist the title decides alone.
    const auto same = [&](const QString &line) {
        const QString hay = QLatin1Char(' ') + text::normalize(line) + QLatin1Char(' ');
        return std::all_of(tw.begin(), tw.end(), [&](const QString &w) { return hay.contains(w); }) &&
               std::all_of(aw.begin(), aw.end(), [&](const QString &w) { return hay.contains(w); });
    };
    // Neighbours written differently in two sets meet in one row when main artist and core title
    // agree.
    const auto song_key = [](const QString &line) {
        const qsizetype cut = line.indexOf(QStringLiteral(" - "));
        const QString left = cut < 0 ? line : line.left(cut);
        const QString right = cut < 0 ? QString() : line.mid(cut + 3);
        return text::normalize(text::songname::main_artist(left) + QStringLiteral(" - ") +
                               text::songname::core_title(right));
    };
    // Rows stay in the order they were first met, and the hash maps a song key to its index.
    // Indices stay valid when the vector grows, where pointers would not.
    std::vector<Row> table;
    QHash<QString, size_t> at;
    {
        for (QFuture<QJsonArray> &reply : replies) {
            // result() blocks until the chunk has arrived and rethrows what its task threw, so one
            // failed page request fails the whole fetch.
            for (const QJsonValue &pv : reply.result()) {
                const QJsonObject page = pv.toObject();
                const QJsonArray revisions = page.value(QLatin1String("revisions")).toArray();
                if (revisions.isEmpty())
                    continue;
                const QJsonValue content = revisions.first()
                                               .toObject()
                                               .value(QLatin1String("slots"))
                                               .toObject()
                                               .value(QLatin1String("main"))
                                               .toObject()
                                               .value(QLatin1String("content"));
                if (!content.isString())
                    continue;
                const QString set_title = page.value(QLatin1String("title")).toString();
                const std::vector<Entry> entries = parse_tracklist(content.toString());
                const qsizetype n = qsizetype(entries.size());
                for (qsizetype i = 0; i < n; ++i) {
                    if (!entries[size_t(i)] || !same(*entries[size_t(i)]))
                        continue;
                    // In the list A, song, gap, B the song gives A one "before"; the gap gives
                    // nothing and B is not reached. At either end of the list the index check
                    // drops the missing side.
                    for (const auto &[j, after] : {std::pair{i + 1, true}, std::pair{i - 1, false}}) {
                        if (j < 0 || j >= n || !entries[size_t(j)])
                            continue;
                        const QString &nb = *entries[size_t(j)];
                        // Only the title words are tested here, not the artist, so a version
                        // credited to someone else is passed over as well.
                        const QString hay = QLatin1Char(' ') + text::normalize(nb) + QLatin1Char(' ');
                        if (std::all_of(tw.begin(), tw.end(), [&](const QString &w) { return hay.contains(w); }))
                            continue; // the song itself, again or in another version
                        const QString key = song_key(nb);
                        auto found = at.constFind(key);
                        if (found == at.constEnd()) {
                            // The size before push_back() is the index the new row is about to
                            // get. The row keeps the spelling met first.
                            found = at.insert(key, table.size());
                            Row row;
                            row.name = nb;
                            table.push_back(row);
                        }
                        Row &row = table[*found];
                        (after ? row.after : row.before) += 1;
                        row.count += 1;
                        // Up to three different set titles are kept as examples; the counts go on
                        // rising after that.
                        if (row.sets.size() < 3 && !row.sets.contains(set_title))
                            row.sets << set_title;
                    }
                }
            }
        }
    }
    // Being played after the song weighs more than before it: two times after gives 2.0, once
    // after and once before gives 1.7. The stable sort leaves ties in the order met, which is
    // repeatable because the replies are read in chunk order.
    std::stable_sort(table.begin(), table.end(),
                     [](const Row &x, const Row &y) { return x.after + 0.7 * x.before > y.after + 0.7 * y.before; });
    // Cut only after sorting, so the rows dropped are the lowest scores.
    if (table.size() > 30)
        table.resize(30);
    return Rows(table.begin(), table.end());
}

#undef WS

} // namespace velmora::online::world
