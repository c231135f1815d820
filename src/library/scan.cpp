// The disk scan and the single-file updates of the tag cache.
#include "library/scan.h"

#include "core/guard.h"
#include "library/internal.h"
#include "library/library.h"
#include "library/places.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace velmora::library {

namespace {

// The lower-case extension of a file name, from its last dot; none when every dot leads.
QString extension_of(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return QString();
    for (qsizetype i = 0; i < dot; ++i)
        if (name[i] != u'.')
            return name.mid(dot).toLower();
    return QString();
}

QString join_path(const QString &dir, const QString &name) {
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

// A scan asked to stop because its library is going away.
struct Stopped {};

// One commit of the scan: new and changed rows, and arrival times filled in.
struct Batch {
    struct Row {
        QString path;
        double mtime;
        qint64 size;
        TagMap tags;
        double added;
        bool unread;
        qint64 volume;
    };
    std::vector<Row> rows;
    std::vector<std::pair<double, QString>> fill_added;
    // Volumes met for the first time, and unchanged rows whose volume was not known or was another.
    std::vector<std::pair<qint64, Volume>> volumes;
    std::vector<std::pair<qint64, QString>> fill_volume;
    bool empty() const { return rows.empty() && fill_added.empty() && volumes.empty() && fill_volume.empty(); }
};

// Writes the scan's batches into the tag cache on a thread of its own while the walk goes on, each
// in one commit, in the order they were handed over: the walk waits only while the writer is behind
// by a batch already. A failed write is thrown at the walk's next hand-over or wait, and what was
// queued behind it is dropped. The destructor drops what is queued, lets the write under way end
// and joins the thread.
class BatchWriter {
public:
    explicit BatchWriter(std::function<void(const Batch &)> write)
        : m_write(std::move(write)), m_thread([this] { run(); }) {}
    ~BatchWriter() {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
            m_queue.clear();
        }
        m_changed.notify_all();
        m_thread.join();
    }
    BatchWriter(const BatchWriter &) = delete;
    BatchWriter &operator=(const BatchWriter &) = delete;

    void hand(Batch batch) {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_queue.empty() || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        m_queue.push_back(std::move(batch));
        m_changed.notify_all();
    }
    // Until every batch handed over is in the cache.
    void wait() {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return (m_queue.empty() && !m_busy) || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void run() {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                return;
            Batch batch = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            m_changed.notify_all();
            lock.unlock();
            std::exception_ptr failed;
            try {
                m_write(batch);
            } catch (...) {
                failed = std::current_exception();
            }
            batch = {};
            lock.lock();
            m_busy = false;
            if (failed) {
                m_failure = failed;
                m_queue.clear();
            }
            m_changed.notify_all();
        }
    }

    std::function<void(const Batch &)> m_write;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;    // guarded by m_lock
    bool m_busy = false;          // guarded by m_lock: a batch is being written
    bool m_quit = false;          // guarded by m_lock
    std::exception_ptr m_failure; // guarded by m_lock
    std::thread m_thread;         // last: it starts once the rest is made
};

} // namespace

namespace {

// Whether a file name read from the disk is the same text again when written back: the
// program's paths are text, and a name that is not valid UTF-8 cannot be one.
bool name_is_text(const char *raw, const QString &decoded) {
    for (const char *c = raw; *c; ++c)
        if (uchar(*c) >= 0x80)
            return QFile::encodeName(decoded) == QByteArray(raw);
    return true;
}

} // namespace

void walk_audio(const QString &root, const std::function<bool(const QString &, const FileStatus &)> &yield,
                WalkReport *report) {
    const QSet<QString> skip_paths = SKIP_PATHS();
    QStringList stack{root};
    while (!stack.isEmpty()) {
        const QString folder = stack.takeLast();
        // The whole listing first, then the status of each entry looked up in the open folder
        // rather than along the whole path again; the folder is closed before any song is handed
        // on (a long tag read keeps no folder of a drive open).
        struct Entry {
            QString name;
            std::size_t raw; // where the name as the disk holds it begins in raw_names
            unsigned char type;
        };
        std::vector<Entry> entries;
        std::string raw_names;
        std::vector<std::pair<QString, FileStatus>> songs;
        {
            const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
            if (!dir) {
                if (fd >= 0)
                    ::close(fd);
                if (report)
                    report->unlisted.append(folder);
                continue;
            }
            const std::unique_ptr<DIR, int (*)(DIR *)> closer(dir, ::closedir);
            bool failed = false;
            while (const dirent *e = next_entry(dir, failed)) {
                QString name = QFile::decodeName(e->d_name);
                if (!name_is_text(e->d_name, name)) {
                    if (report)
                        ++report->not_text;
                    continue;
                }
                entries.push_back({std::move(name), raw_names.size(), e->d_type});
                raw_names.append(e->d_name).push_back('\0');
            }
            if (failed && report)
                report->unlisted.append(folder);

            for (const Entry &e : entries) {
                const char *raw = raw_names.c_str() + e.raw;
                bool is_folder = e.type == DT_DIR;
                std::optional<FileStatus> st;
                if (e.type == DT_UNKNOWN) {
                    st = file_status_at(fd, raw, false);
                    if (!st)
                        continue;
                    is_folder = st->is_dir;
                }
                if (is_folder) {
                    const QString path = join_path(folder, e.name);
                    if (!skip_dir(e.name) && !skip_paths.contains(path))
                        stack.append(path);
                    continue;
                }
                // Only files and links can be songs: a pipe, a device or a socket is never opened.
                if (e.type != DT_REG && e.type != DT_LNK && e.type != DT_UNKNOWN)
                    continue;
                if (e.name.startsWith(QLatin1String("._")))
                    continue;
                if (!AUDIO_EXT().contains(extension_of(e.name)))
                    continue;
                if (!st)
                    st = file_status_at(fd, raw, false);
                if (!st || !(st->is_regular || st->is_link))
                    continue;
                // A link counts with its own status, and only when it leads to a file.
                if (st->is_link) {
                    const std::optional<FileStatus> target = file_status_at(fd, raw);
                    if (!target || !target->is_regular)
                        continue;
                }
                songs.emplace_back(join_path(folder, e.name), *st);
            }
        }
        for (const auto &[path, st] : songs)
            if (!yield(path, st))
                return;
    }
}

void Library::rescan() {
    m_scans->start([this] { core::guard::call([this] { scan(); }); });
}

void Library::wait_for_scans() { m_scans->waitForDone(); }

void Library::scan() {
    std::unique_lock scan_lock(m_scan_lock, std::try_to_lock);
    if (!scan_lock.owns_lock())
        return;
    scanning = true;
    scan_count = 0;
    changed();
    ScanEnd end = scan_pass();
    if (end == ScanEnd::CacheReplaced) {
        // The cache was found damaged on the way and a new, empty one took its place: the scan
        // fills it now, so that the songs on the disk stay in the library this session.
        qCWarning(lcLibrary, "Scanning again into the new tag cache");
        scan_count = 0;
        end = scan_pass();
    }
    scanning = false;
    scan_lock.unlock();
    if (end == ScanEnd::Stopped)
        return;
    rebuild();
    if (on_scan_done)
        on_scan_done();
}

Library::ScanEnd Library::scan_pass() {
    using Clock = std::chrono::steady_clock;
    struct Cached {
        double mtime;
        qint64 size;
        bool has_added;
        bool unread;
        bool current;      // read by this version of the tag reader (or not read at all)
        qint64 volume;     // the volume its folder lay on when scanned; 0: not known
        bool seen = false; // found by this scan
    };
    Batch batch;
    bool stopped = false;

    try {
        std::unique_ptr<Db> con = open_db();
        QHash<QString, Cached> cached;
        QHash<qint64, Volume> volumes;
        auto read_cached = [&] {
            cached.clear();
            volumes.clear();
            Statement q(con->handle(), "SELECT path, mtime, size, added, unread, reader, volume FROM files");
            while (q.step()) {
                const bool unread = q.integer(4) != 0;
                cached.insert(q.text(0), {q.real(1), q.integer(2), !q.is_null(3), unread,
                                          unread || (!q.is_null(5) && q.integer(5) >= TAG_READER_VERSION),
                                          q.is_null(6) ? 0 : q.integer(6)});
            }
            Statement v(con->handle(), "SELECT id, mount, uuid, fsid, label FROM volumes");
            while (v.step())
                volumes.insert(v.integer(0), Volume{v.text(1), v.text(2), v.text(3), v.text(4)});
        };
        try {
            read_cached();
        } catch (const DbError &e) {
            if (!e.unusable())
                throw;
            con.reset();
            replace_damaged_db(e.what());
            con = open_db();
            read_cached();
        }

        const QStringList roots = roots_provider ? roots_provider() : scan_roots();
        QStringList gdrive;
        for (const QString &g : gdrive_provider ? gdrive_provider() : google_drive_roots())
            gdrive << path_key(g);
        const auto nml = m_nml.get();
        std::vector<std::shared_ptr<const Foreign>> others;
        for (Program p : PROGRAMS)
            others.push_back(foreign(p));

        // One walk meets each file once (it enters no linked folder): only roots that lie in one
        // another meet a file twice, and only then are the files met that the cache did not hold
        // kept, to count each once.
        const bool roots_overlap = std::any_of(roots.begin(), roots.end(), [&](const QString &inner) {
            return std::count_if(roots.begin(), roots.end(), [&](const QString &outer) {
                       const QString prefix = outer.endsWith(u'/') ? outer : outer + u'/';
                       return inner == outer || inner.startsWith(prefix);
                   }) > 1;
        });
        QSet<QString> found_new;
        int distinct = 0;
        WalkReport walked;
        // Rows since the last rebuild that change what the library shows: songs no DJ program
        // lists yet, and arrival times filled in.
        int unshown = 0;
        // A rebuild takes longer the more songs there are: the scan lets at least nine times the
        // last one's length pass before the next, so a long first scan spends at most a tenth of
        // its time on showing the songs found so far.
        Clock::duration last_rebuild{0};
        Clock::time_point rebuilt_at = Clock::now();

        // The volume each song's folder lies on, looked up once per device (and mount point, where
        // one file system is mounted at two places).
        QHash<Volume, qint64> volume_ids;
        qint64 last_volume = 0;
        for (auto it = volumes.constBegin(); it != volumes.constEnd(); ++it) {
            volume_ids.insert(*it, it.key());
            last_volume = std::max(last_volume, it.key());
        }
        QHash<quint64, QList<qint64>> by_device;
        auto volume_id = [&](const QString &path, quint64 device) -> qint64 {
            const QString folder = path.left(path.lastIndexOf(u'/'));
            QList<qint64> &met = by_device[device];
            for (qint64 id : met) {
                const QString &mount = volumes[id].mount;
                if (mount == QLatin1String("/") || folder == mount || folder.startsWith(mount + u'/'))
                    return id;
            }
            const std::optional<Volume> v = volume_of(folder.isEmpty() ? QStringLiteral("/") : folder);
            if (!v)
                return 0;
            qint64 id = volume_ids.value(*v);
            if (id == 0) {
                id = ++last_volume;
                volume_ids.insert(*v, id);
                volumes.insert(id, *v);
                batch.volumes.emplace_back(id, *v);
            }
            met.append(id);
            return id;
        };

        // The connection is the writer's while it runs, and the scan's again once it has waited.
        std::optional<BatchWriter> writer;
        writer.emplace([&](const Batch &b) {
            Transaction tx(*con);
            Statement vol(con->handle(),
                          "INSERT OR REPLACE INTO volumes (id, mount, uuid, fsid, label) VALUES (?,?,?,?,?)");
            for (const auto &[id, v] : b.volumes)
                vol.bind(1, id).bind(2, v.mount).bind(3, v.uuid).bind(4, v.fsid).bind(5, v.label).run();
            Statement ins(con->handle(),
                          "INSERT OR REPLACE INTO files (path, mtime, size, title, artist, album, bpm, key, bitrate, "
                          "added, unread, reader, volume) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
            for (const Batch::Row &r : b.rows) {
                ins.bind(1, r.path).bind(2, r.mtime).bind(3, r.size);
                ins.bind(4, r.tags.title.value_or(QString())).bind(5, r.tags.artist.value_or(QString()));
                ins.bind(6, r.tags.album.value_or(QString())).bind(7, r.tags.bpm.value_or(0.0));
                ins.bind(8, r.tags.key.value_or(QString())).bind(9, r.tags.bitrate.value_or(0));
                ins.bind(10, r.added);
                if (r.unread)
                    ins.bind(11, 1);
                else
                    ins.bind_null(11);
                ins.bind(12, TAG_READER_VERSION);
                if (r.volume != 0)
                    ins.bind(13, r.volume);
                else
                    ins.bind_null(13);
                ins.run();
            }
            Statement upd(con->handle(), "UPDATE files SET added = ? WHERE path = ?");
            for (const auto &[added, path] : b.fill_added)
                upd.bind(1, added).bind(2, path).run();
            Statement on(con->handle(), "UPDATE files SET volume = ? WHERE path = ?");
            for (const auto &[volume, path] : b.fill_volume)
                on.bind(1, volume).bind(2, path).run();
            tx.commit();
            ++m_cache_gen;
        });
        auto flush = [&] {
            if (batch.empty())
                return;
            writer->hand(std::move(batch));
            batch = {};
            batch.rows.reserve(SCAN_COMMIT_ROWS);
        };
        // Every row so far in the cache.
        auto flush_all = [&] {
            flush();
            writer->wait();
        };
        auto show_found = [&] {
            if (unshown < REBUILD_ROWS || Clock::now() - rebuilt_at < 9 * last_rebuild)
                return;
            flush_all();
            unshown = 0;
            const Clock::time_point start = Clock::now();
            rebuild();
            rebuilt_at = Clock::now();
            last_rebuild = rebuilt_at - start;
        };

        for (const QString &root : roots) {
            walk_audio(
                root,
                [&](const QString &path, const FileStatus &st) {
                    if (m_stopping) {
                        stopped = true;
                        return false;
                    }
                    ++scan_count;
                    const auto it = cached.find(path);
                    if (it != cached.end()) {
                        if (!std::exchange(it->seen, true))
                            ++distinct;
                    } else if (!roots_overlap) {
                        ++distinct;
                    } else if (!found_new.contains(path)) {
                        found_new.insert(path);
                        ++distinct;
                    }
                    // A row an older tag reader wrote counts as changed: what the reader gives
                    // now reaches the song.
                    const bool same = it != cached.end() && std::abs(it->mtime - st.mtime) < 1.0 &&
                                      it->size == st.size && it->current;
                    const qint64 volume = volume_id(path, st.device);
                    if (same && volume != 0 && it->volume != volume) {
                        // A row from before the volumes were kept, or the same file on another stick.
                        batch.fill_volume.emplace_back(volume, path);
                        if (int(batch.fill_volume.size()) >= SCAN_COMMIT_ROWS)
                            flush();
                    }

                    // Tags are not read for a song Traktor knows (its names come from Traktor)
                    // nor for a file whose content is only in the cloud (reading would download
                    // it). Such rows are marked, and read once the reason has gone.
                    bool in_traktor = false, cloud_only = false;
                    const QByteArray key = same && !it->unread ? QByteArray() : path_key_utf8(path);
                    if (!key.isEmpty()) {
                        in_traktor = nml->contains(key);
                        cloud_only = is_cloud_only(path, st, gdrive);
                    }
                    if (same && !(it->unread && !in_traktor && !cloud_only)) {
                        if (!it->has_added) {
                            batch.fill_added.emplace_back(added_time(st), path);
                            ++unshown;
                            if (int(batch.fill_added.size()) >= SCAN_COMMIT_ROWS)
                                flush();
                        }
                        return true;
                    }
                    const bool skip = in_traktor || cloud_only;
                    // An empty file holds no tags: it is not opened.
                    const bool empty = st.size == 0 && !st.is_link;
                    batch.rows.push_back({path, st.mtime, st.size, skip || empty ? TagMap{} : tag_reader(path),
                                          added_time(st), skip, volume});
                    if (it == cached.end() && !in_traktor &&
                        std::none_of(others.begin(), others.end(),
                                     [&](const auto &o) { return o->data.tracks.contains(key); }))
                        ++unshown;
                    if (int(batch.rows.size()) >= SCAN_COMMIT_ROWS)
                        flush();
                    show_found();
                    return true;
                },
                &walked);
            if (stopped)
                throw Stopped{};
        }
        flush_all();
        writer.reset();

        // Rows under this scan's roots whose files were not found are gone, except where their
        // drive is away (SongPlaces): a folder that could not be listed this time, a drive no
        // longer mounted on its empty folder.
        auto with_sep = [](QString k) {
            while (k.endsWith(u'/'))
                k.chop(1);
            return k + u'/';
        };
        QStringList prefixes;
        for (const QString &r : roots)
            prefixes << with_sep(path_key(r));
        SongPlaces places(roots);
        for (const QString &u : walked.unlisted) {
            places.cannot_list(u);
            std::lock_guard lock(m_unlisted_lock);
            if (!m_logged_unlisted.contains(u)) {
                m_logged_unlisted.insert(u);
                qCWarning(lcLibrary, "Cannot list %s; its songs stay as they were", qUtf8Printable(u));
            }
        }
        if (walked.not_text != m_logged_not_text.exchange(walked.not_text) && walked.not_text > 0)
            qCWarning(lcLibrary,
                      "Left out %d files and folders whose names are not valid UTF-8: the program keeps paths as "
                      "text",
                      walked.not_text);
        QStringList stale;
        int away = 0;
        for (auto it = cached.constBegin(); it != cached.constEnd(); ++it) {
            if (it->seen)
                continue;
            const QString k = path_key(it.key());
            if (std::none_of(prefixes.begin(), prefixes.end(), [&](const QString &p) { return k.startsWith(p); }))
                continue;
            const auto scanned = it->volume != 0 ? volumes.constFind(it->volume) : volumes.constEnd();
            if (places.of(it.key(), scanned != volumes.constEnd() ? &*scanned : nullptr).is == SongPlace::Away)
                ++away;
            else
                stale << it.key();
        }
        if (away > 0)
            qCInfo(lcLibrary, "Kept %d songs whose drive or folder is away", away);
        {
            Transaction tx(*con);
            Statement del(con->handle(), "DELETE FROM files WHERE path = ?");
            for (const QString &p : stale)
                del.bind(1, p).run();
            // The volumes no row lies on any more (a stick whose songs are all gone).
            con->exec("DELETE FROM volumes WHERE id NOT IN (SELECT volume FROM files WHERE volume IS NOT NULL)");
            tx.commit();
            if (!stale.isEmpty())
                ++m_cache_gen;
        }
        con.reset();
        qCInfo(lcLibrary, "Scan done: %d audio files, %d removed", distinct, int(stale.size()));
    } catch (const Stopped &) {
        return ScanEnd::Stopped;
    } catch (...) {
        qCCritical(lcLibrary).noquote() << "Scan failed:" << detail::failure_text();
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const DbError &e) {
            if (e.unusable()) {
                replace_damaged_db(e.what());
                return ScanEnd::CacheReplaced;
            }
        } catch (...) {
        }
        return ScanEnd::Failed;
    }
    return stopped ? ScanEnd::Stopped : ScanEnd::Done;
}

void Library::add_file(const QString &path) { add_files({path}); }

// One transaction per FLUSH_ROWS files (a commit is a disk sync); a file that cannot be read is
// logged and left out, the others go in.
void Library::add_files(const QStringList &paths) {
    qsizetype next = 0;
    while (next < paths.size()) {
        const qsizetype first = next;
        try {
            std::unique_ptr<Db> db = open_db();
            Statement ins(db->handle(),
                          "INSERT OR REPLACE INTO files (path, mtime, size, title, artist, album, bpm, key, bitrate, "
                          "added, unread, reader) VALUES (?,?,?,?,?,?,?,?,?,?,NULL,?)");
            Transaction tx(*db);
            for (int rows = 0; next < paths.size() && rows < FLUSH_ROWS; ++next) {
                const QString &path = paths[next];
                try {
                    const std::optional<FileStatus> st = file_status(path);
                    if (!st)
                        throw std::runtime_error(("cannot read the status of " + path).toStdString());
                    const TagMap tags = tag_reader(path);
                    ins.bind(1, path).bind(2, st->mtime).bind(3, st->size);
                    ins.bind(4, tags.title.value_or(QString())).bind(5, tags.artist.value_or(QString()));
                    ins.bind(6, tags.album.value_or(QString())).bind(7, tags.bpm.value_or(0.0));
                    ins.bind(8, tags.key.value_or(QString())).bind(9, tags.bitrate.value_or(0));
                    ins.bind(10, added_time(*st)).bind(11, TAG_READER_VERSION);
                    ins.run();
                    ++rows;
                } catch (const DbError &) {
                    throw;
                } catch (...) {
                    qCCritical(lcLibrary).noquote()
                        << QStringLiteral("add_file %1:").arg(path) << detail::failure_text();
                }
            }
            tx.commit();
            ++m_cache_gen;
        } catch (...) {
            // The cache refused the batch (nothing of it is kept): said once, and the next batch
            // goes on after the file it stopped at.
            next = std::min(next + 1, paths.size());
            qCCritical(lcLibrary).noquote()
                << QStringLiteral("add_file: %1 files from %2 not stored:").arg(next - first).arg(paths[first])
                << detail::failure_text();
        }
    }
    rebuild();
}

void Library::remove_files(const QStringList &paths) {
    // The cache's rows go on the worker, and the rebuild after them takes 100 000 songs most of a
    // second: meanwhile the songs' tracks in the snapshot count as forgotten. A track's path is
    // the row's, as the deletion compares it.
    const QSet<QString> wanted(paths.begin(), paths.end());
    std::vector<bool> lengths;
    for (const QString &p : paths) {
        if (std::size_t(p.size()) >= lengths.size())
            lengths.resize(std::size_t(p.size()) + 1, false);
        lengths[std::size_t(p.size())] = true;
    }
    std::vector<TrackPtr> found;
    for (const TrackPtr &t : snapshot()->tracks) {
        const auto n = std::size_t(t->path.size());
        if (n < lengths.size() && lengths[n] && t->source == Source::Local && wanted.contains(t->path))
            found.push_back(t);
    }
    std::lock_guard guard(m_work_lock);
    if (m_stopping)
        return;
    const quint64 no = ++m_removals_asked;
    if (!found.empty()) {
        std::lock_guard lock(m_forgotten_lock);
        std::vector<Forgotten> list = *m_forgotten.get();
        std::erase_if(list, [](const Forgotten &f) { return f.alive.expired(); });
        for (const TrackPtr &t : found)
            list.push_back({t.get(), t, no});
        m_forgotten.set(std::move(list));
    }
    m_removals.push_back({no, paths});
    if (!m_worker.joinable())
        m_worker = std::thread([this] { work(); });
    m_work_cv.notify_all();
}

// On the worker.
void Library::take_out(const Removal &removal) {
    try {
        std::unique_ptr<Db> db = open_db();
        Transaction tx(*db);
        Statement del(db->handle(), "DELETE FROM files WHERE path = ?");
        for (const QString &p : removal.paths)
            del.bind(1, p).run();
        tx.commit();
        ++m_cache_gen;
    } catch (...) {
        // The rows stay, and so do the songs: they show again.
        qCCritical(lcLibrary).noquote() << QStringLiteral("remove_files: %1 songs from %2 not taken out:")
                                               .arg(removal.paths.size())
                                               .arg(removal.paths.value(0))
                                        << detail::failure_text();
        drop_forgotten(0, {}, removal.no);
    }
    m_removals_done = removal.no;
}

bool Library::forgotten(const Track &t) const {
    const auto list = m_forgotten.get();
    return std::any_of(list->begin(), list->end(),
                       [&](const Forgotten &f) { return f.track == &t && !f.alive.expired(); });
}

} // namespace velmora::library
