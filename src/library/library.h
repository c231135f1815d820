#pragma once
// The music library: the DJ's Traktor collection, every audio file on the scanned drives (kept
// in the tag cache index.db) and the other DJ programs' libraries, merged into one list of
// tracks and published as versioned snapshots.
//
// Readers on any thread take snapshot() once and use it as long as they like: a snapshot and
// every track in it never change after publication. Every operation runs on the GUI thread
// except the disk scan, which runs on a thread of its own and rebuilds from there.
#include "library/readers.h"
#include "library/tagreader.h"
#include "library/track.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora::library {

class Db;

struct Snapshot {
    quint64 version = 0;
    std::vector<TrackPtr> tracks;
};
using SnapshotPtr = std::shared_ptr<const Snapshot>;

// A value read on several threads without a lock: replaced whole, never changed in place.
template <typename T>
class Shared {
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

    // ----- disk scan and single-file updates
    void rescan();                              // starts a scan on a thread of the library's own
    void wait_for_scans();                      // blocks until no scan runs
    void add_file(const QString &path);
    void add_files(const QStringList &paths);
    void remove_files(const QStringList &paths); // throws when the cache cannot be changed

    // ----- start-up and the reloads of the DJ programs' libraries
    void start();
    bool reload_nml();
    bool reload_rb();
    bool reload_serato();
    bool reload_vdj();
    void reload_nml_if_changed();

    // ----- lookups on the current snapshot (GUI thread)
    TrackPtr fresh(const TrackPtr &track);
    TrackPtr by_path(const QString &path);
    TrackPtr find_playing(const QString &artist, const QString &title) const;

    // ----- state read by other parts of the system
    std::atomic<bool> scanning{false};
    std::atomic<int> scan_count{0};
    const settings::Settings *settings = nullptr; // set by the shell right after construction
    DjReaders readers;                             // the other DJ programs' readers

    // Traktor's collection and playlists, and the stamp of their load.
    std::shared_ptr<const TrackMap> nml() const { return m_nml.get(); }
    std::shared_ptr<const NameMap> playlists() const { return m_playlists.get(); }
    std::optional<QString> nml_path() const { return *m_nml_path.get(); }
    double nml_mtime() const { return *m_nml_mtime.get(); }

    std::shared_ptr<const TrackMap> rb() const { return m_rb.get(); }
    std::shared_ptr<const NameMap> rb_playlists() const { return m_rb_playlists.get(); }
    std::shared_ptr<const QList<HistorySet>> rb_history() const { return m_rb_history.get(); }
    std::optional<QString> rb_path() const { return *m_rb_path.get(); }

    std::shared_ptr<const TrackMap> se() const { return m_se.get(); }
    std::shared_ptr<const NameMap> se_crates() const { return m_se_crates.get(); }
    std::shared_ptr<const QList<HistorySet>> se_history() const { return m_se_history.get(); }
    QStringList se_dirs() const { return *m_se_dirs.get(); }

    std::shared_ptr<const TrackMap> vd() const { return m_vd.get(); }
    std::shared_ptr<const NameMap> vd_playlists() const { return m_vd_playlists.get(); }
    std::shared_ptr<const QList<HistorySet>> vd_history() const { return m_vd_history.get(); }
    std::optional<QString> vd_home() const { return *m_vd_home.get(); }

    // ----- seams; the defaults are the real ones
    std::function<TagMap(const QString &)> tag_reader = read_tags;
    std::function<QStringList()> roots_provider;  // default: scan_roots
    std::function<QStringList()> gdrive_provider; // default: google_drive_roots

    // Rows queued before the scan writes them, and new rows between the scan's interim rebuilds.
    static constexpr int FLUSH_ROWS = 300;
    static constexpr int REBUILD_ROWS = 3000;

private:
    void scan();
    void publish(std::vector<TrackPtr> tracks);
    void changed();
    std::unique_ptr<Db> open_db();
    void replace_damaged_db(const char *what);
    struct RebuildStamp;
    bool same_inputs(const RebuildStamp &stamp) const;

    QString m_db_path;
    std::function<void()> m_on_change;
    std::atomic<std::shared_ptr<const Snapshot>> m_snapshot;

    Shared<TrackMap> m_nml;
    Shared<NameMap> m_playlists;
    Shared<std::optional<QString>> m_nml_path;
    Shared<double> m_nml_mtime;
    Shared<TrackMap> m_rb;
    Shared<NameMap> m_rb_playlists;
    Shared<QList<HistorySet>> m_rb_history;
    Shared<std::optional<QString>> m_rb_path;
    Shared<double> m_rb_mtime;
    Shared<TrackMap> m_se;
    Shared<NameMap> m_se_crates;
    Shared<QList<HistorySet>> m_se_history;
    Shared<QStringList> m_se_dirs;
    Shared<std::optional<Stamp>> m_se_stamp;
    Shared<TrackMap> m_vd;
    Shared<NameMap> m_vd_playlists;
    Shared<QList<HistorySet>> m_vd_history;
    Shared<std::optional<QString>> m_vd_home;
    Shared<std::optional<Stamp>> m_vd_stamp;

    std::mutex m_lock;     // held by rebuild for its whole run
    std::mutex m_scan_lock; // one scan at a time, taken without waiting
    std::mutex m_db_repair_lock;
    // Set for the rest of the session once the cache file can be neither used nor moved aside:
    // the cache lives in memory, kept alive by one open connection.
    std::atomic<bool> m_in_memory{false};
    QString m_memory_uri;
    std::unique_ptr<Db> m_memory_keeper; // guarded by m_dbRepairLock

    // Path index of fresh() and by_path(), rebuilt lazily per snapshot version.
    std::shared_ptr<const QHash<QString, TrackPtr>> m_by_path;
    std::optional<quint64> m_by_path_version;
    std::mutex m_by_path_lock;

    // Bumped after every change this library makes to the tag cache. A rebuild whose inputs are
    // all unchanged (this counter, SQLite's own change counter in the file, the source maps, the
    // reversed-tags registry, the DJ programs' songs outside the cache) publishes the tracks it
    // made last time without reading or finalising anything.
    std::atomic<quint64> m_cache_gen{1};
    std::shared_ptr<const RebuildStamp> m_last_stamp; // guarded by m_lock
    std::vector<TrackPtr> m_last_tracks;              // guarded by m_lock

    // Runs the scans; the destructor asks a running scan to stop and waits for it. A scan asked
    // for while one runs ends at once (see scan), so more threads than one are never busy long.
    std::unique_ptr<QThreadPool> m_scans;
    std::atomic<bool> m_stopping{false};

    // Folders a scan could not list, each logged once.
    std::mutex m_unlisted_lock;
    QSet<QString> m_logged_unlisted;
};

} // namespace velmora::library
