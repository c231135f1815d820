#pragma once
// What Israeli DJs played around a song. Their YouTube sets (tracklists found in the videos'
// descriptions or top comments) are read about once a week into djsets.db and answered locally;
// the tester edition answers from song pairs shipped with the application instead. Songs are
// compared by sound-alike keys, so a Hebrew and a Latin spelling of one name meet.
#include "core/settings.h"
#include "library/track.h"
#include "online/worldrow.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::library {
class Db;
}

namespace velmora::online::djsets {

inline constexpr int SYNC_DAYS = 7;
inline constexpr int REFRESH_DAYS = 25;
inline constexpr int MIN_SET_SECONDS = 720;
inline constexpr int MIN_TRACKS = 6;
// YouTube Data API v3 (core::edition::service_address).
QUrl API();

// --- Tracklists in free text -------------------------------------------------------------------

struct Cleaned {
    QString s;           // the cleaned line
    bool had_ts = false; // the published line began with a timestamp
};
// HTML character references decoded (named, decimal, hexadecimal).
QString decode_entities(const QString &text);
// One published line cleaned of emoji, timestamps, numbering, a note behind a bar and dashes.
Cleaned clean_line(const QString &line);
// The longest run of track lines in a video's description or comment; empty below MIN_TRACKS.
QStringList parse_tracklist(const QString &text);
// (artist, title) split at the first spaced dash; an empty artist when there is none.
std::pair<QString, QString> split_line(const QString &s);
// Whole seconds of an ISO 8601 duration ("PT1H5M"); 0 when it does not begin with "P".
qint64 iso_seconds(const QString &d);

// --- Sets in memory -----------------------------------------------------------------------------

struct SongKey {
    QString artist; // artist key
    QString title;  // title key
    QString text;   // the song as the set list writes it
};
SongKey song_key(const QString &text);

struct SetRow {
    QString title;              // set title; empty for shipped pairs
    QString dj;                 // DJ name, or "#k" for an anonymous shipped source
    std::vector<SongKey> songs; // in play order
    int weight = 1;
};
using SetRows = std::vector<SetRow>;

// The shipped song pairs of the given kinds ("yt", "paste"), in kind order then file order; an
// empty list (logged) when the file cannot be read whole.
SetRows bundled(const QStringList &kinds);
// The shipped pairs file; tests point it elsewhere.
QString BUNDLE();
void set_bundle_for_test(const QString &path);

// The DJ's and the Telegram songs a neighbour is looked for in. A list's identity (its address)
// tells a new list from the one given last time.
using TrackList = std::shared_ptr<const std::vector<library::TrackPtr>>;
using TrackLists = std::vector<TrackList>;
using SplitSong = std::function<std::pair<QString, QString>(const library::Track &)>;

// --- The store and its neighbours ---------------------------------------------------------------

class IsraeliSets {
public:
    // The store djsets.db in data_dir (created when missing; a damaged file is moved aside).
    IsraeliSets(const QString &data_dir, core::settings::Settings *settings);
    virtual ~IsraeliSets();
    IsraeliSets(const IsraeliSets &) = delete;
    IsraeliSets &operator=(const IsraeliSets &) = delete;

    // Whether this kind of source syncs at all.
    virtual bool can_sync() const { return true; }
    // The channels to read: pairs (YouTube channel id, DJ name) of the setting "il_djs".
    static QList<std::pair<QString, QString>> djs(const core::settings::Settings *settings);
    // The last complete sync ended more than SYNC_DAYS ago, or none ever did.
    bool needs_sync();

    struct Stat {
        QString dj;
        qint64 videos = 0, long_videos = 0, with_tracks = 0;
    };
    QList<Stat> stats();

    // Starts a sync on the source's worker unless one runs, it is not due (and not forced) or there
    // is no YouTube key. done(count, error) is called on the worker when an accepted sync ends.
    virtual bool sync_in_background(bool force = false, std::function<void(int, const QString &)> done = {});
    // The whole sync on the calling thread; the number of new sets with a tracklist. Throws.
    int sync();
    bool syncing() const { return m_syncing.load(); }

    // The sets in memory, loaded at the first call and after each complete sync.
    virtual std::shared_ptr<const SetRows> load();
    // The neighbours of the song, at most 25, best first.
    online::world::Rows lookup(const QString &artist, const QString &title);
    // Indexes the lists by title key unless they are the lists of the last build or it was built
    // less than 30 minutes ago.
    void index_library(const TrackLists &lists, const SplitSong &split_song);
    void forget_library();
    // Forgets the index unless it was built from these lists: an index of lists the library has
    // since replaced would keep their songs in memory beside the new ones.
    void forget_library_unless(const TrackLists &lists);
    // The indexed songs that sound like the name ("Artist - Title"), in index order.
    std::vector<library::TrackPtr> find_in_library(const QString &name);

    QString db_path() const { return m_db_path; }
    // For tests: another API address, clock (seconds since 1970) and sync worker wait.
    void set_api(const QUrl &api) { m_api = api; }
    void set_clock(std::function<double()> clock) { m_clock = std::move(clock); }
    void wait_for_sync();

protected:
    IsraeliSets(); // a source without a store (the shipped pairs)
    double now() const;

    std::atomic<std::shared_ptr<const SetRows>> m_index;
    std::atomic<bool> m_syncing{false};

private:
    struct LibraryIndex;
    std::unique_ptr<library::Db> open();
    QJsonObject get(const QString &path, const QList<QPair<QString, QString>> &params);
    int read_videos(library::Db &db, const QStringList &ids, const QString &channel, const QString &dj);
    void refresh(library::Db &db);
    QStringList from_comments(const QString &vid);

    core::settings::Settings *m_settings = nullptr;
    QString m_db_path;
    std::atomic<std::shared_ptr<const LibraryIndex>> m_lib;
    std::atomic<double> m_lib_built{0.0};
    std::atomic<bool> m_stop{false};
    QUrl m_api;
    std::function<double()> m_clock;
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

// The tester edition's source: the shipped pairs of both kinds, no store, no sync.
class BundledSets : public IsraeliSets {
public:
    BundledSets() = default;
    bool can_sync() const override { return false; }
    bool sync_in_background(bool = false, std::function<void(int, const QString &)> = {}) override { return false; }
    std::shared_ptr<const SetRows> load() override;
};

} // namespace velmora::online::djsets
