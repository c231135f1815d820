#pragma once
// The music library: the DJ's Traktor collection, every audio file on the scanned drives (kept
// in the tag cache index.db) and the other DJ programs' libraries, merged into one list of
// tracks and published as versioned snapshots.
//
// Readers on any thread take snapshot() once and use it as long as they like: a snapshot and
// every track in it never change after publication. Every operation runs on the GUI thread
// except the disk scan, which runs on a thread of its own and rebuilds from there.
#include "library/foreign.h"
#include "library/places.h"
#include "library/tagreader.h"
#include "library/track.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmora::library {

class Db;

// What another part of the system derives from a snapshot's tracks (the search's word index),
// made by the library before it publishes the snapshot, on the thread that rebuilt it, so that
// its first reader does not make it on the GUI thread. It must not hold the snapshot itself.
struct SnapshotIndex {
    virtual ~SnapshotIndex() = default;
    // The index of the same tracks in another order, made from this one without the tracks: the
    // track at place i of the new list stood at place from[i] of this index's. Null when it cannot
    // be made so; the library then has the indexer make it.
    virtual std::shared_ptr<const SnapshotIndex> reordered(const std::vector<quint32> &from) const {
        (void)from;
        return nullptr;
    }
};
using SnapshotIndexPtr = std::shared_ptr<const SnapshotIndex>;

struct Snapshot {
    quint64 version = 0;
    std::vector<TrackPtr> tracks;
    SnapshotIndexPtr index; // null when no indexer is set or it failed
};
using SnapshotPtr = std::shared_ptr<const Snapshot>;
// Makes the index of a list of tracks; may run on any thread.
using Indexer = std::function<SnapshotIndexPtr(const std::vector<TrackPtr> &)>;

// A value read on several threads without a lock: replaced whole, never changed in place.
template <typename T> class Shared {
public:
    Shared() : m_ptr(std::make_shared<const T>()) {}
    std::shared_ptr<const T> get() const { return m_ptr.load(std::memory_order_acquire); }
    void set(T value) { m_ptr.store(std::make_shared<const T>(std::move(value)), std::memory_order_release); }

private:
    std::atomic<std::shared_ptr<const T>> m_ptr;
};

// The style tags of a track: its two innermost folders, its playlists and its genre.
StyleTags style_tags(const Track &t, const NameMap &playlists);

class Library {
public:
    explicit Library(std::function<void()> on_change = {});
    ~Library(); // waits for a running scan, which stops at its next file
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    // ----- the snapshot
    SnapshotPtr snapshot() const { return m_snapshot.load(std::memory_order_acquire); }
    // The track list of the current snapshot (kept alive by the pointer).
    std::shared_ptr<const std::vector<TrackPtr>> tracks() const;

    QString db_path() const { return m_db_path; }
    // False when the DJ switched this program ("traktor", "rekordbox", "serato", "virtualdj") off.
    bool use(const QString &key) const;

    // ----- rebuild: merges the tag cache with the DJ programs' libraries and publishes.
    void rebuild();
    // Every snapshot published from now on carries the index indexer makes of its tracks (the
    // same one again while the tracks are the same). Does not wait for a running rebuild.
    void set_indexer(Indexer indexer);

    // ----- disk scan and single-file updates
    void rescan();         // starts a scan on a thread of the library's own
    void wait_for_scans(); // blocks until no scan runs
    void add_file(const QString &path);
    void add_files(const QStringList &paths);
    // Forgets the songs and returns: the library's worker takes them out of the tag cache and
    // rebuilds (a failure is logged there; the songs then show again). Until the snapshot without
    // them is published, their tracks count as forgotten (forgotten, by_path), so no list needs
    // to show them meanwhile.
    void remove_files(const QStringList &paths);
    // True for a track of a song remove_files took out whose rebuild has not dropped it yet; any
    // thread, no lock. Lists of songs leave such tracks out.
    bool forgotten(const Track &t) const;

    // ----- start-up and the reloads of the DJ programs' libraries
    // Both return at once: the worker reloads, rebuilds when something changed (start() then
    // scans the drives) and calls on_refresh_done.
    void start();
    void refresh();
    // A refresh asked for and not yet done.
    bool refreshing() const { return m_refresh_asked.load(); }
    // Blocks until the worker has done every refresh and removal asked for.
    void wait_for_refresh();
    // Called on the worker after each refresh, whether or not anything changed.
    std::function<void()> on_refresh_done;
    // Called on the scan's thread when a scan that ran has ended and the library was rebuilt.
    std::function<void()> on_scan_done;

    // The reloads themselves, on the calling thread (the worker; tests).
    bool reload_nml();
    bool reload(Program p);
    void reload_nml_if_changed();

    // ----- lookups on the current snapshot (GUI thread)
    TrackPtr fresh(const TrackPtr &track);
    TrackPtr by_path(const QString &path);
    TrackPtr find_playing(const QString &artist, const QString &title) const;
    // Where a chosen song's file is, for the key: the scan's rule (SongPlaces) with the volume the
    // scan saw the song on. The look copies what it needs and touches the library no more, so it
    // may run on any thread, and after the library is gone (it then knows no volume).
    std::function<SongPlace(const QString &path)> place_look() const;

    // ----- state read by other parts of the system
    std::atomic<bool> scanning{false};
    std::atomic<int> scan_count{0};
    const core::settings::Settings *settings = nullptr; // set by the shell right after construction

    // What the library holds of one other DJ program: where its files were, their stamp and
    // what the last good load gave.
    struct Foreign {
        Location where;
        std::optional<Stamp> stamp;
        ReaderTriple data;
    };
    std::shared_ptr<const Foreign> foreign(Program p) const;
    // Puts another reader in place of the program's real one (tests).
    void set_reader(Program p, ForeignPtr reader);
    // The history sets of every program, in merge order.
    QList<HistorySet> foreign_history() const;
    // The Serato folders of the last load of Serato's library.
    QStringList se_dirs() const;

    // Traktor's collection and playlists, and the stamp of their load.
    std::shared_ptr<const TrackMap> nml() const { return m_nml.get(); }
    std::shared_ptr<const NameMap> playlists() const { return m_playlists.get(); }
    std::optional<QString> nml_path() const { return *m_nml_path.get(); }
    double nml_mtime() const { return *m_nml_mtime.get(); }

    // ----- seams; the defaults are the real ones
    std::function<TagMap(const QString &)> tag_reader = read_tags;
    std::function<QStringList()> roots_provider;  // default: scan_roots
    std::function<QStringList()> gdrive_provider; // default: google_drive_roots

    // Files add_files stores in one commit; rows the scan queues before it writes them in one
    // commit (each commit writes again the index pages it touched: fewer, larger ones cost the
    // scan less, and what one holds is only read again if the scan is cut short), and new rows
    // between the scan's interim rebuilds.
    static constexpr int FLUSH_ROWS = 300;
    static constexpr int SCAN_COMMIT_ROWS = 5000;
    static constexpr int REBUILD_ROWS = 3000;

private:
    void scan();
    // One walk of the roots into the cache; the scan runs a second one over a cache that the
    // first found damaged and replaced.
    enum class ScanEnd { Done, Failed, CacheReplaced, Stopped };
    ScanEnd scan_pass();
    // Publishes the tracks with their index; the rebuild's next run may give the same tracks again.
    void publish(std::vector<TrackPtr> tracks, SnapshotIndexPtr index);
    // The index of the tracks the rebuild gives (the last ones again, or new ones) by the current
    // indexer: the last one while neither changed.
    SnapshotIndexPtr last_index(const std::vector<TrackPtr> &tracks);
    // The index of the tracks a rebuild made: the last one again when they are the last tracks in
    // their order, the last one reordered when they are the last tracks in another order (from: the
    // place of each in the last list, each place once), else a new one.
    SnapshotIndexPtr next_index(const std::vector<TrackPtr> &tracks, const std::vector<quint32> *from);
    void changed();
    std::unique_ptr<Db> open_db();
    void replace_damaged_db(const char *what);
    struct RebuildStamp;

    QString m_db_path;
    std::function<void()> m_on_change;
    std::atomic<std::shared_ptr<const Snapshot>> m_snapshot;

    Shared<TrackMap> m_nml;
    Shared<NameMap> m_playlists;
    Shared<std::optional<QString>> m_nml_path;
    Shared<double> m_nml_mtime;
    // The other programs, in merge order (PROGRAMS).
    struct ProgramSource {
        std::atomic<std::shared_ptr<ForeignLibrary>> reader;
        Shared<Foreign> state;
    };
    std::vector<std::unique_ptr<ProgramSource>> m_sources;
    ProgramSource &source(Program p) const { return *m_sources[std::size_t(p)]; }

    // The worker of start(), refresh() and remove_files: one thread, joined by the destructor
    // (which lets it take out the songs asked for first).
    void work();
    void ask(bool scan_after);
    bool reload_all(); // true when a program's data changed
    std::thread m_worker;
    std::mutex m_work_lock;
    std::condition_variable m_work_cv;
    bool m_work_pending = false; // guarded by m_work_lock
    bool m_scan_after = false;   // guarded by m_work_lock
    bool m_work_busy = false;    // guarded by m_work_lock
    // The songs remove_files asked to take out, each call with its number.
    struct Removal {
        quint64 no;
        QStringList paths;
    };
    std::vector<Removal> m_removals; // guarded by m_work_lock
    quint64 m_removals_asked = 0;    // guarded by m_work_lock
    // The number of the last removal whose rows the cache no longer holds (or whose deletion failed).
    std::atomic<quint64> m_removals_done{0};
    void take_out(const Removal &removal);

    // The tracks of the songs remove_files took out, while a published snapshot may hold them,
    // each with the number of its removal. A rebuild that read the cache after that removal drops
    // the entries of those it kept (a DJ program still lists the file): they show again. The others
    // leave once no snapshot or list holds their track.
    struct Forgotten {
        const Track *track;
        std::weak_ptr<const Track> alive;
        quint64 removal;
    };
    Shared<std::vector<Forgotten>> m_forgotten;
    std::mutex m_forgotten_lock; // held by whoever replaces m_forgotten
    // After a rebuild whose cache read came after the removal `done` and gave `kept`; with
    // `removal`, that removal's entries go too (its rows stayed).
    void drop_forgotten(quint64 done, const std::vector<TrackPtr> &kept, std::optional<quint64> removal = {});

    std::atomic<bool> m_refresh_asked{false};
    std::mutex m_reload_lock; // one run of the reloads at a time

    std::mutex m_lock;      // held by rebuild for its whole run
    std::mutex m_scan_lock; // one scan at a time, taken without waiting
    std::mutex m_db_repair_lock;
    // Set for the rest of the session once the cache file can be neither used nor moved aside:
    // the cache lives in memory, kept alive by one open connection.
    std::atomic<bool> m_in_memory{false};
    QString m_memory_uri;
    std::unique_ptr<Db> m_memory_keeper; // guarded by m_db_repair_lock

    // Path index of fresh() and by_path(), rebuilt lazily per snapshot version (see by_path).
    std::shared_ptr<const std::vector<quint64>> m_by_path;
    std::optional<quint64> m_by_path_version;
    std::mutex m_by_path_lock;

    // Bumped after every change this library makes to the tag cache. A rebuild whose inputs are
    // all unchanged (this counter, SQLite's own change counter in the file, the source maps, the
    // reversed-tags registry, the DJ programs' songs outside the cache) publishes the tracks it
    // made last time without reading or finalising anything.
    std::atomic<quint64> m_cache_gen{1};
    std::shared_ptr<const RebuildStamp> m_last_stamp; // guarded by m_lock
    // guarded by m_lock: the tracks last published by rebuild, inside their snapshot (no second
    // list of 100 000 pointers).
    std::shared_ptr<const std::vector<TrackPtr>> m_last_tracks;
    SnapshotIndexPtr m_last_index;                 // guarded by m_lock: the index of m_last_tracks,
    std::shared_ptr<const Indexer> m_last_indexer; // guarded by m_lock: made by this indexer
    std::atomic<std::shared_ptr<const Indexer>> m_indexer;

    // Runs the scans; the destructor asks a running scan to stop and waits for it. A scan asked
    // for while one runs ends at once (see scan), so more threads than one are never busy long.
    std::unique_ptr<QThreadPool> m_scans;
    std::atomic<bool> m_stopping{false};

    // Folders a scan could not list, each logged once; and how many names that are not text the
    // last scan left out, logged when it changes.
    std::mutex m_unlisted_lock;
    QSet<QString> m_logged_unlisted;
    std::atomic<int> m_logged_not_text{0};
};

} // namespace velmora::library
