// Serato 5's library database "master.sqlite" (read-only), and Serato's decks now.
#include "library/db.h"
#include "library/filestatus.h"
#include "library/internal.h"
#include "library/places.h"
#include "library/serato/serato_db.h"
#include "library/serato/serato_internal.h"
#include "text/keys.h"

#include "core/osflags.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora::library::serato_db {

namespace {

constexpr int BUSY_MS = 2000;

// The roots found so far, for the life of the process: key (the location's uuid, else its id)
// -> root, or none when its songs were found nowhere. The reloads and the polls run on
// different threads, hence the lock.
std::mutex g_cache_lock;
std::map<QByteArray, std::optional<QString>> g_loc_cache;

// A value of a row that may come as a number, as text or as nothing; a text that is no number
// makes the row unusable.
struct BadValue {};

// SQLite types each value, not each column, so the stored type decides the route. Null becomes 0,
// a number is taken as it is, and text such as " 128.5 " is trimmed and parsed to 128.5. Text that
// does not parse throws BadValue, which the caller turns into one skipped row rather than a failed
// load.
double real_of(const Statement &q, int col) {
    switch (q.type(col)) {
    case SQLITE_NULL: return 0.0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return q.real(col);
    default: {
        bool ok = false;
        const double v = q.text(col).trimmed().toDouble(&ok);
        if (!ok)
            throw BadValue{};
        return v;
    }
    }
}

// A real loses its fraction toward zero, so 3.7 gives 3, while the text "3.7" throws because text
// must be a whole number.
qint64 integer_of(const Statement &q, int col) {
    switch (q.type(col)) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER: return q.integer(col);
    case SQLITE_FLOAT: {
        const double v = q.real(col);
        // The bound lies just under 2^63, about 9.223e18. Converting a double outside the range of
        // qint64 is undefined behaviour in C++, so such values, infinities and NaN are refused
        // before the cast.
        if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
            throw BadValue{};
        return qint64(std::trunc(v));
    }
    default: {
        bool ok = false;
        const qint64 v = q.text(col).trimmed().toLongLong(&ok);
        if (!ok)
            throw BadValue{};
        return v;
    }
    }
}

// None means either that the location has no known root or that to_path refused the portable id.
// Callers drop the row in both cases.
std::optional<QString> full_path(const std::map<qint64, QString> &roots, qint64 location, const QString &portable) {
    auto it = roots.find(location);
    if (it == roots.end())
        return std::nullopt;
    return to_path(portable, it->second);
}

// The name holds the crate's parents separated by "%%", and the last part is kept: "House%%Deep"
// gives "Deep". Crates with the same last part under different parents therefore share one name. A
// name ending in "%%" gives empty text, which load_sqlite skips.
QString crate_name(const QString &name) { return detail::trim_spaces(name.section(QStringLiteral("%%"), -1)); }

// The failure of reading the decks from the database, logged once until it changes.
RepeatedFailure g_decks_failure;

} // namespace

std::optional<QString> find_sqlite() {
    QString path;
    if (core::is_win)
        path = qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("\\Serato\\Library\\master.sqlite");
    else
        path = QDir(home_dir()).filePath(QStringLiteral("Library/Application Support/Serato/Library/master.sqlite"));
    const std::optional<FileStatus> st = file_status(path);
    if (st && !st->is_dir)
        return path;
    return std::nullopt;
}

Stamp sqlite_stamp(const QString &db_path) {
    Stamp s = stamp_files({db_path});
    // A write-ahead log with nothing in it holds no change of Serato's: SQLite may make one when
    // a reader opens a database in WAL mode, and our own reading must not look like a change.
    const Stamp wal = stamp_files({db_path + QStringLiteral("-wal")});
    if (!wal.isEmpty() && wal.first().size > 0)
        s += wal;
    return s;
}

std::unique_ptr<Db> open_sql(const QString &db_path) {
    // With no log, journal or shared memory beside it nobody is writing the database now (Serato
    // makes them as it opens it): it is read as it stands, and SQLite makes none of them for us,
    // which would leave files of ours in Serato's folder and change the stamp we read.
    bool idle = true;
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        idle = idle && !file_status(db_path + QLatin1String(suffix), false);
    std::unique_ptr<Db> db = Db::open_read_only(db_path, BUSY_MS, idle);
    // SQLite fails a statement that needs a collation the connection does not know, so these names
    // are registered before a caller can prepare a query.
    for (const char *name : COLLATIONS)
        db->add_ordinal_collation(name);
    return db;
}

QString sql_root() {
    if (core::is_win) {
        const QString home = home_dir();
        // A home folder of "D:\Users\x" gives "D:\". A home without a drive letter, such as a
        // network path, gives "C:\".
        return (home.size() >= 2 && home[1] == u':' ? home.left(2) : QStringLiteral("C:")) + u'\\';
    }
    return QStringLiteral("/");
}

QStringList drive_roots() {
    if (core::is_win)
        return {sql_root()}; // the drive mask comes from a system call not made here
    QStringList out{QStringLiteral("/")};
    // Each root ends in a slash, like "/" itself, so that a portable id can be joined to it.
    // Volumes whose name starts with a dot are left out.
    for (const QString &base : volume_bases())
        for (const QString &vol : list_volumes(base))
            if (!QFileInfo(vol).fileName().startsWith(u'.'))
                out << vol + u'/';
    return out;
}

// Finds where each location is mounted by trying its songs under the known drive roots. Location 2
// is fixed to the system root and never probed. A location that could not be placed is absent from
// the result, so full_path gives none for its songs.
std::map<qint64, QString> location_roots(Db &db) {
    std::map<qint64, QString> out{{2, sql_root()}};
    Statement locs(db.handle(), "SELECT id, uuid FROM location WHERE id != 2");
    std::vector<std::pair<qint64, QByteArray>> rows;
    while (locs.step()) {
        const qint64 id = locs.integer(0);
        const QByteArray uuid = locs.type(1) == SQLITE_NULL ? QByteArray() : locs.blob(1);
        // The prefix keeps the two kinds of key apart: id 7 without a uuid becomes "i7", and a
        // uuid of "7" becomes "u7".
        rows.emplace_back(id, uuid.isEmpty() ? QByteArray("i") + QByteArray::number(id) : QByteArray("u") + uuid);
    }
    for (const auto &[id, key] : rows) {
        {
            // The lock covers the map alone and is released before the disk is touched, so a slow
            // drive does not hold up the other thread. Two threads may then probe the same
            // location at once, and the later one stores its answer over the earlier.
            std::lock_guard lock(g_cache_lock);
            auto it = g_loc_cache.find(key);
            if (it != g_loc_cache.end()) {
                if (it->second)
                    out[id] = *it->second;
                continue;
            }
        }
        std::optional<QString> found;
        // Up to three songs are tried, so one file that was moved or deleted does not rule out a
        // drive. The first root under which one of them exists is taken for the whole location.
        Statement songs(db.handle(), "SELECT portable_id FROM asset WHERE location_id = ? LIMIT 3");
        songs.bind(1, id);
        const QStringList roots = drive_roots();
        while (!found && songs.step()) {
            const QString portable = songs.text(0);
            if (portable.isEmpty())
                continue;
            for (const QString &root : roots) {
                const std::optional<QString> p = to_path(portable, root);
                if (p && file_status(*p, false)) {
                    found = root;
                    break;
                }
            }
        }
        if (found) {
            std::lock_guard lock(g_cache_lock);
            g_loc_cache[key] = found;
            out[id] = *found;
            continue;
        }
        // A miss is remembered just for a location that has songs. One with no songs proves
        // nothing about its drive, so it stays out of the cache and is looked up again on the next
        // call.
        Statement any(db.handle(), "SELECT 1 FROM asset WHERE location_id = ? LIMIT 1");
        any.bind(1, id);
        if (any.step()) {
            std::lock_guard lock(g_cache_lock);
            g_loc_cache[key] = std::nullopt;
        }
    }
    return out;
}

void clear_location_cache() {
    std::lock_guard lock(g_cache_lock);
    g_loc_cache.clear();
}

// Songs are read first because the crates refer to them by id through by_id. History rows carry
// their own location and portable id, so a play can be listed even when its song is no longer in
// the asset table.
ReaderTriple load_sqlite(const QString &db_path) {
    std::unique_ptr<Db> db = open_sql(db_path);
    const std::map<qint64, QString> roots = location_roots(*db);
    ReaderTriple out;
    QHash<qint64, QString> by_id;
    int skipped = 0;

    Statement songs(db->handle(), "SELECT id, location_id, portable_id, name, artist, album, genre, bpm, key, "
                                  "file_bit_rate, file_size, dj_play_count FROM asset");
    while (songs.step()) {
        const std::optional<QString> path = full_path(roots, songs.integer(1), songs.text(2));
        if (!path)
            continue;
        try {
            SongEntry t(*path);
            t.title = detail::trim_spaces(songs.text(3));
            t.artist = detail::trim_spaces(songs.text(4));
            t.album = detail::trim_spaces(songs.text(5));
            t.genre = detail::trim_spaces(songs.text(6));
            t.in_serato = true;
            t.bpm = round2(real_of(songs, 7));
            t.key = text::keys::normalize_key_text(songs.text(8));
            // The column is divided by 1000 and cut to a whole number: 320000 gives 320. A result
            // of 0 or less, or of 5000 and more, is stored as 0.
            const double kbps = std::trunc(real_of(songs, 9) / 1000.0);
            t.bitrate = kbps > 0 && kbps < 5000 ? int(kbps) : 0;
            t.size = integer_of(songs, 10);
            // The count is clamped before the cast to int: -1 becomes 0 and a huge value becomes
            // INT_MAX instead of wrapping.
            t.playcount = int(std::clamp<qint64>(integer_of(songs, 11), 0, INT_MAX));
            // Two rows with the same path key leave the later one in tracks. The id is recorded in
            // by_id after all values have converted, so a song whose row was skipped does not get
            // crates either.
            out.tracks.insert_or_assign(path_key(*path), std::move(t));
            by_id.insert(songs.integer(0), *path);
        } catch (const BadValue &) {
            ++skipped;
        }
    }

    Statement crates(db->handle(),
                     "SELECT c.name, ca.asset_id FROM container_asset ca "
                     "JOIN location_container lc ON lc.id = ca.location_container_id "
                     "JOIN container c ON c.id = lc.container_id WHERE c.type = 1 AND c.name != 'Prepare'");
    while (crates.step()) {
        // An id missing from by_id gives an empty path, which the check below drops.
        const QString path = by_id.value(crates.integer(1));
        const QString name = crate_name(crates.text(0));
        if (path.isEmpty() || name.isEmpty())
            continue;
        QStringList &names = out.playlists[path_key(path)];
        // The same name can come up twice for a song, through two crates whose last part is equal,
        // and is listed once.
        if (!names.contains(name))
            names << name;
    }

    // A play counts from 30 seconds on: start 1000 with end 1030 is kept, end 1029 is not. Rows
    // with a null start or end fail the comparison and drop out. The order by start time makes the
    // paths of a session follow the order of play.
    Statement history(db->handle(),
                      "SELECT session_id, start_time, end_time, location_id, portable_id FROM history_entry "
                      "WHERE played = 1 AND end_time > 0 AND end_time - start_time >= ? ORDER BY start_time");
    history.bind(1, qint64(MIN_SECONDS));
    struct Session {
        qint64 id;
        qint64 first;
        QStringList paths;
    };
    std::vector<Session> sessions;
    // Maps a session id to its position in the vector. A position stays valid when the vector
    // grows, where a pointer to an element would not.
    QHash<qint64, std::size_t> session_index;
    while (history.step()) {
        const std::optional<QString> path = full_path(roots, history.integer(3), history.text(4));
        if (!path)
            continue;
        qint64 start = 0;
        try {
            start = integer_of(history, 1);
        } catch (const BadValue &) {
            ++skipped;
            continue;
        }
        const qint64 sid = history.integer(0);
        auto it = session_index.constFind(sid);
        if (it == session_index.constEnd()) {
            it = session_index.insert(sid, sessions.size());
            // The session's time is the start of its first usable row, since rows with an unknown
            // path or a bad start were passed over above.
            sessions.push_back({sid, start, {}});
        }
        sessions[*it].paths << *path;
    }
    // SQLite sorts text after numbers, so start times of mixed types may arrive out of order.
    // Sorting by the converted value corrects that, and equal times keep the order in which the
    // sessions appeared.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session &a, const Session &b) { return a.first < b.first; });
    for (const Session &s : sessions) {
        const QString date = s.first > 0 ? detail_session::date_text(quint64(s.first)) : QString();
        // The session id in the name keeps two sessions of the same day apart. The date part is
        // empty when the start is not positive.
        out.history.append({QStringLiteral("Serato ") + date + QStringLiteral(" #s") + QString::number(s.id), s.paths});
    }
    if (skipped)
        qCWarning(lcSerato, "Serato 5 %s: %d rows skipped, their values do not convert", qUtf8Printable(db_path),
                  skipped);
    return out;
}

// ----- Serato's decks now

Decks loaded_now_sqlite(const QString &db_path) {
    std::unique_ptr<Db> db = open_sql(db_path);
    // The session with the highest id is the one examined. An end time above 0 means it is over,
    // and then no deck is reported.
    Statement session(db->handle(), "SELECT id, end_time FROM history_session ORDER BY id DESC LIMIT 1");
    if (!session.step())
        return {};
    if (session.type(1) != SQLITE_NULL && session.real(1) > 0)
        return {};
    const qint64 sid = session.integer(0);
    const std::map<qint64, QString> roots = location_roots(*db);
    struct Last {
        double start;
        double end;
        std::optional<QString> root;
        QString portable;
    };
    std::map<int, Last> last;
    Statement entries(db->handle(), "SELECT deck, start_time, end_time, location_id, portable_id FROM history_entry "
                                    "WHERE session_id = ? ORDER BY id");
    entries.bind(1, sid);
    while (entries.step()) {
        qint64 deck = 0;
        try {
            // integer_of would turn a null into 0 and so invent a deck 0, hence the check before
            // the conversion.
            if (entries.type(0) == SQLITE_NULL ||
                (entries.type(0) == SQLITE_TEXT && entries.text(0).trimmed().isEmpty()))
                continue;
            deck = integer_of(entries, 0);
        } catch (const BadValue &) {
            continue;
        }
        auto root = roots.find(entries.integer(3));
        // Rows come in id order and each replaces the one before it for its deck, so the newest
        // entry decides. An unknown root is stored as none instead of skipping the row; otherwise
        // an older song would wrongly show as still loaded.
        last[int(deck)] = {entries.real(1), entries.type(2) == SQLITE_NULL ? 0.0 : entries.real(2),
                           root == roots.end() ? std::nullopt : std::optional(root->second), entries.text(4)};
    }
    Decks out;
    for (const auto &[deck, l] : last) {
        // A deck whose newest entry has ended is left out, with no return to an earlier entry.
        if (l.end > 0 || l.portable.isEmpty() || !l.root)
            continue;
        if (const std::optional<QString> p = to_path(l.portable, *l.root))
            out[deck] = {l.start, *p};
    }
    return out;
}

Decks loaded_now(const QString &session_path) {
    const QByteArray bytes = read_all(session_path);
    // The values are views into bytes, which must therefore outlive this map. As above, the last
    // entry of a deck replaces the earlier one whole, so no field of an old song survives into the
    // new one.
    std::map<int, std::map<quint32, QByteArrayView>> last;
    for_each_nested(bytes, QLatin1StringView("oent"), QLatin1StringView("adat"), [&](QByteArrayView payload) {
        auto f = detail_session::fields(payload);
        auto deck = f.find(31);
        // A missing deck field counts as deck 0, and such entries are ignored. The upper bound
        // keeps the cast to int in range.
        const quint64 d = deck == f.end() ? 0 : uint_of(deck->second);
        if (d == 0 || d > quint64(INT_MAX))
            return;
        last[int(d)] = std::move(f);
    });
    Decks out;
    for (const auto &[deck, f] : last) {
        auto path = f.find(2);
        const QString p = path == f.end() ? QString() : text(path->second);
        // The mere presence of field 29 in the deck's last entry takes the deck out, whatever its
        // value.
        if (p.isEmpty() || f.count(29))
            continue;
        auto start = f.find(28);
        out[deck] = {double(start == f.end() ? 0 : uint_of(start->second)), clean_path(p)};
    }
    return out;
}

std::optional<QString> live_session(const QStringList &dirs) {
    std::optional<QString> best;
    double best_time = 0;
    for (const QString &d : dirs)
        for (const QString &p :
             list_matching(QDir(d).filePath(QStringLiteral("History/Sessions")), QStringLiteral(".session"))) {
            const std::optional<FileStatus> st = file_status(p);
            if (!st)
                return std::nullopt;
            if (!best || st->mtime > best_time) {
                best = p;
                best_time = st->mtime;
            }
        }
    if (!best)
        return std::nullopt;
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // The newest file counts as live when it changed less than 12 hours, or 43200 seconds, ago.
    return now - best_time < LIVE_HOURS * 3600.0 ? best : std::nullopt;
}

// The database is asked first. The session files are used when there is no database, when reading
// it failed, or when it reports no loaded deck. The session read lies outside the try block, so
// its exceptions reach the caller.
Decks loaded_now_any(const QStringList &dirs) {
    if (const std::optional<QString> db = find_sqlite()) {
        try {
            Decks d = loaded_now_sqlite(*db);
            g_decks_failure.clear();
            if (!d.empty())
                return d;
        } catch (...) {
            const QString why = detail::failure_text();
            if (g_decks_failure.fresh(why))
                qCCritical(lcSerato).noquote() << "serato 5 loaded songs" << why;
        }
    }
    if (const std::optional<QString> live = live_session(dirs))
        return loaded_now(*live);
    return {};
}

std::optional<QString> on_air(const QStringList &dirs) {
    const Decks decks = loaded_now_any(dirs);
    if (decks.empty())
        return std::nullopt;
    const std::pair<double, QString> *best = nullptr;
    // Pairs compare by load time first and then by path, so the song loaded earliest wins. With
    // deck 1 loaded at 1000 and deck 2 at 1180, deck 1's song is returned.
    for (const auto &[deck, pair] : decks)
        if (!best || pair < *best)
            best = &pair;
    return best->second;
}

} // namespace velmora::library::serato_db
