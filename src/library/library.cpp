// The Library object: construction, the source switch, the tag cache, the lookups.
#include "library/library.h"

#include "core/fileio.h"
#include "core/jsonvalue.h"
#include "core/paths.h"
#include "core/settings.h"
#include "library/internal.h"
#include "text/textutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcLibrary, "velmora.library")

namespace velmora::library {

namespace detail {

std::unique_ptr<Db> open_cache(const QString &path) {
    auto db = std::make_unique<Db>(path);
    // The cache is made again by a scan whenever it is lost, so a commit waits for no disk sync of
    // its own: the write-ahead log keeps every commit whole when the program or the computer stops
    // in the middle (an interrupted scan leaves the cache as its last commit left it, at worst as
    // an earlier one did), and syncs only when its pages go into the file. Readers and the scan's
    // writes no longer wait for each other either.
    // A file that cannot change its journal (read-only, busy) keeps the one it has.
    try {
        db->exec("PRAGMA journal_mode=WAL");
    } catch (const DbError &e) {
        if (e.damaged())
            throw;
    }
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("CREATE TABLE IF NOT EXISTS files (path TEXT PRIMARY KEY, mtime REAL, size INTEGER, title TEXT, "
             "artist TEXT, album TEXT, bpm REAL, key TEXT, bitrate INTEGER)");
    // The volumes the scanned songs' folders lay on (a row's `volume`; none in a row an older
    // program wrote, nor from add_files).
    db->exec("CREATE TABLE IF NOT EXISTS volumes (id INTEGER PRIMARY KEY, mount TEXT, uuid TEXT, fsid TEXT, "
             "label TEXT)");
    // Columns added after the first release. Failing because the column exists (or because the
    // file is busy, read-only or full) is fine; only a damaged file goes to the caller.
    for (const char *sql :
         {"ALTER TABLE files ADD COLUMN added REAL", "ALTER TABLE files ADD COLUMN unread INTEGER",
          "ALTER TABLE files ADD COLUMN reader INTEGER", "ALTER TABLE files ADD COLUMN volume INTEGER"}) {
        try {
            db->exec(sql);
        } catch (const DbError &e) {
            if (e.damaged())
                throw;
        }
    }
    return db;
}

QString trim_spaces(const QString &s) {
    qsizetype b = 0, e = s.size();
    while (b < e && text::is_space(s[b].unicode()))
        ++b;
    while (e > b && text::is_space(s[e - 1].unicode()))
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

} // namespace detail

Library::Library(std::function<void()> on_change) : m_on_change(std::move(on_change)) {
    const QString dir = core::paths::data_dir();
    if (dir.isEmpty() || !core::fileio::make_private_dir(dir))
        throw std::runtime_error("cannot create the data folder");
    m_db_path = QDir(dir).filePath(QStringLiteral("index.db"));
    static std::atomic<int> libraries{0};
    m_memory_uri =
        QStringLiteral("file:/velmora-cache-%1-%2?vfs=memdb").arg(QCoreApplication::applicationPid()).arg(++libraries);
    m_snapshot.store(std::make_shared<const Snapshot>());
    m_scans = std::make_unique<QThreadPool>();
    m_scans->setMaxThreadCount(2);
    for (Program p : PROGRAMS) {
        auto src = std::make_unique<ProgramSource>();
        src->reader.store(make_reader(p));
        m_sources.push_back(std::move(src));
    }
}

Library::~Library() {
    {
        std::lock_guard lock(m_work_lock);
        m_stopping = true;
        m_work_cv.notify_all();
    }
    if (m_worker.joinable())
        m_worker.join();
    m_scans->clear(); // scans asked for but not begun
    wait_for_scans();
}

std::shared_ptr<const std::vector<TrackPtr>> Library::tracks() const {
    SnapshotPtr s = snapshot();
    return std::shared_ptr<const std::vector<TrackPtr>>(s, &s->tracks);
}

bool Library::use(const QString &key) const {
    if (!settings)
        return true;
    try {
        const core::jsonvalue::Value off = settings->get(QStringLiteral("sources_off"));
        if (const core::jsonvalue::Array *list = off.array()) {
            for (const core::jsonvalue::Value &v : *list)
                if (v.is_string() && v.to_string() == key)
                    return false;
            return true;
        }
        if (off.is_string())
            return !off.to_string().contains(key);
        return true;
    } catch (...) {
        return true;
    }
}

void Library::changed() {
    if (m_on_change)
        m_on_change();
}

// A damaged cache, or one that cannot be opened, never disables the library: the file is moved
// aside (kept for a look) and a new one takes its place; the next scan fills it again. When it
// cannot be moved aside either, this session keeps its cache in memory.
void Library::replace_damaged_db(const char *what) {
    std::lock_guard lock(m_db_repair_lock);
    if (m_in_memory)
        return;
    // Another thread may have replaced it already.
    try {
        auto db = detail::open_cache(m_db_path);
        Statement check(db->handle(), "PRAGMA quick_check");
        if (check.step() && check.text(0) == QLatin1String("ok"))
            return;
    } catch (const DbError &) {
    }
    const QString aside = m_db_path + QStringLiteral(".damaged");
    if (!core::fileio::set_aside(m_db_path))
        QFile::remove(m_db_path);
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(m_db_path + QLatin1String(suffix));
    ++m_cache_gen;
    try {
        detail::open_cache(m_db_path);
        qCCritical(lcLibrary, "The tag cache was damaged (%s); moved it aside to %s and started a new one", what,
                   qUtf8Printable(aside));
        return;
    } catch (const DbError &e) {
        if (!e.unusable())
            throw;
    }
    m_memory_keeper = detail::open_cache(m_memory_uri);
    m_in_memory = true;
    qCCritical(lcLibrary,
               "The tag cache %s cannot be used (%s) nor moved aside; this session keeps its cache in memory",
               qUtf8Printable(m_db_path), what);
}

std::unique_ptr<Db> Library::open_db() {
    try {
        return detail::open_cache(m_in_memory ? m_memory_uri : m_db_path);
    } catch (const DbError &e) {
        if (!e.unusable())
            throw;
        replace_damaged_db(e.what());
        return detail::open_cache(m_in_memory ? m_memory_uri : m_db_path);
    }
}

// ----- lookups

std::function<SongPlace(const QString &path)> Library::place_look() const {
    return [db = m_in_memory ? m_memory_uri : m_db_path, roots = roots_provider](const QString &path) {
        std::optional<Volume> scanned;
        try {
            Db con(db, 200);
            Statement q(con.handle(), "SELECT v.mount, v.uuid, v.fsid, v.label FROM files f JOIN volumes v ON "
                                      "v.id = f.volume WHERE f.path = ?");
            q.bind(1, path);
            if (q.step())
                scanned = Volume{q.text(0), q.text(1), q.text(2), q.text(3)};
        } catch (const DbError &) {
            // No cache to ask (gone, or one from before the volumes were kept): the rule without it.
        }
        return SongPlaces(roots ? roots() : scan_roots()).of(path, scanned ? &*scanned : nullptr);
    };
}

TrackPtr Library::fresh(const TrackPtr &track) {
    if (!track)
        return nullptr;
    TrackPtr found = by_path(track->path);
    return found ? found : track;
}

TrackPtr Library::by_path(const QString &path) {
    const SnapshotPtr snap = snapshot();
    const std::vector<TrackPtr> &tracks = snap->tracks;
    // Open addressing over the snapshot's own list: a slot holds the hash of a local track's path
    // key (high half) and its place plus one (low half). Nothing of the tracks is kept: an index
    // of an older snapshot never keeps its songs in memory.
    std::shared_ptr<const std::vector<quint64>> table;
    {
        std::lock_guard lock(m_by_path_lock);
        if (!m_by_path_version || *m_by_path_version != snap->version) {
            std::size_t size = 16;
            while (size < tracks.size() * 2)
                size *= 2;
            auto made = std::make_shared<std::vector<quint64>>(size, 0);
            const std::size_t mask = size - 1;
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                if (tracks[i]->source != Source::Local)
                    continue;
                const QString key = path_key(tracks[i]->path);
                const quint32 h = quint32(qHash(key));
                for (std::size_t s = h & mask;; s = (s + 1) & mask) {
                    quint64 &slot = (*made)[s];
                    // A later song under the same key takes the place of the earlier one.
                    if (slot == 0 || (quint32(slot >> 32) == h && path_key(tracks[quint32(slot) - 1]->path) == key)) {
                        slot = quint64(h) << 32 | quint64(i + 1);
                        break;
                    }
                }
            }
            m_by_path = std::move(made);
            m_by_path_version = snap->version;
        }
        table = m_by_path;
    }
    const QString key = path_key(path);
    const quint32 h = quint32(qHash(key));
    const std::size_t mask = table->size() - 1;
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        const quint64 slot = (*table)[s];
        if (slot == 0)
            return nullptr;
        const TrackPtr &t = tracks[quint32(slot) - 1];
        if (quint32(slot >> 32) == h && path_key(t->path) == key)
            return forgotten(*t) ? nullptr : t;
    }
}

TrackPtr Library::find_playing(const QString &artist, const QString &title) const {
    const SnapshotPtr snap = snapshot();
    std::vector<const TrackPtr *> local;
    local.reserve(snap->tracks.size());
    for (const TrackPtr &t : snap->tracks)
        if (t->source == Source::Local)
            local.push_back(&t);

    std::vector<const TrackPtr *> candidates;
    for (const TrackPtr *t : local)
        if ((*t)->title == title && (artist.isEmpty() || (*t)->artist == artist))
            candidates.push_back(t);

    if (candidates.empty()) {
        // Every broadcast word must begin a word of the search text, so a short word cannot
        // match inside an unrelated longer one.
        const QString words = text::normalize(text::fix_visual(artist) + u' ' + text::fix_visual(title));
        QStringList needles;
        for (const QString &w : words.split(u' ', Qt::SkipEmptyParts))
            needles << u' ' + w;
        if (needles.isEmpty())
            return nullptr;
        for (const TrackPtr *t : local) {
            const QString &hay = (*t)->hay;
            if (std::all_of(needles.begin(), needles.end(), [&](const QString &n) { return hay.contains(n); }))
                candidates.push_back(t);
        }
    }
    if (candidates.empty())
        return nullptr;

    auto rank = [](const Track &t) {
        return std::tuple(t.in_traktor || t.in_rekordbox || t.in_serato || t.in_virtualdj, t.playcount, t.quality);
    };
    const TrackPtr *best = candidates.front();
    for (const TrackPtr *t : candidates)
        if (rank(**t) > rank(**best))
            best = t;
    return *best;
}

} // namespace velmora::library
