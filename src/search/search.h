#pragma once
// The search over the DJ's songs: every typed word in any order, the other keyboard layout and
// fuzzy matching as fallbacks, the search by music style, and the Telegram songs the DJ does not
// have yet after the local ones. Runs on the GUI thread at every keystroke; its warming up works
// on a thread of its own.
#include "library/library.h"
#include "library/track.h"
#include "text/styles.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmora::search::history {
class History;
}

namespace velmora::search {

struct WordIndex;
using library::Track;
using library::TrackPtr;
using TrackList = std::vector<TrackPtr>;

// Why a row is listed, keyed by the track record itself (not its path or name).
using Reasons = std::unordered_map<TrackPtr, QString>;

// The library's current snapshot; asked on the searcher's thread and on its warming up's.
using SnapshotSource = std::function<library::SnapshotPtr()>;
// The Telegram songs (source Telegram), newest post first; null or empty when there are none.
using TelegramList = std::function<std::shared_ptr<const TrackList>()>;

// The system-wide order of songs, ascending: remixes, edits and the like (regular false) first,
// then the most played, the best quality, and the shown name in lower case by code point.
struct SortKey {
    bool regular = true;
    int playcount = 0;
    int quality = 0;
    QString display;
};
SortKey sort_key(const Track &t);
bool operator<(const SortKey &a, const SortKey &b);
// True when a comes before b in that order.
bool sorts_before(const Track &a, const Track &b);

class Searcher {
public:
    // Searches the library's snapshots and has the library make the word index of each one
    // before it publishes it.
    explicit Searcher(library::Library &library, TelegramList telegram = {});
    explicit Searcher(SnapshotSource snapshots, TelegramList telegram = {});
    ~Searcher(); // stops a warming up at its next step and waits for it
    Searcher(const Searcher &) = delete;
    Searcher &operator=(const Searcher &) = delete;

    // Local results (the style search when the whole query names a style), then the Telegram
    // songs that hold every typed word and that the DJ does not have.
    TrackList search_all(const QString &query, int limit = 100, int tg_limit = 30);
    // The fuzzy matching of one search, to be done on any thread: it holds what it needs (the
    // snapshot, the hits found so far) and nothing of the searcher; its answer is the whole list.
    using Later = std::function<TrackList()>;
    // The same without waiting for the fuzzy matching: the list without it, and, when the query
    // takes it, the rest of the work in later (else later is left empty).
    TrackList search_all(const QString &query, Later &later, int limit = 100, int tg_limit = 30);
    // Word search over the library snapshot, with the other-layout and fuzzy fallbacks.
    TrackList search(const QString &query, int limit = 100);
    // The DJ's songs of a style in three tiers; fills last_reasons. `query` is not used.
    TrackList style_search(const text::styles::Style &style, const QString &query, int limit = 600);
    // The tracks whose search text holds every word, in their order.
    static TrackList _match(const TrackList &tracks, const QStringList &words);
    // True when some track of the snapshot has the same name key as t.
    bool _have_locally(const Track &t, quint64 version, const TrackList &tracks);
    // Reloads the play history, and has a thread of the searcher's own make the indexes of the
    // library's snapshot ahead of the first search (the snapshot is asked there). Returns at once: a
    // search meanwhile answers as without it, and takes them once they are made, for as long as the
    // snapshot is the current one.
    void warm();
    // Blocks until no warming up runs (tests, benchmarks).
    void wait_for_warming();
    // How many word indexes of library snapshots this searcher had to make itself, because a
    // snapshot came without one.
    std::size_t own_indexes() const { return m_own_indexes; }

    const Reasons &last_reasons() const { return m_last_reasons; }

    // Set by the shell once both exist.
    search::history::History *history = nullptr;

private:
    TrackList search(const QString &query, int limit, Later *later);
    TrackList search_all(const QString &query, int limit, int tg_limit, Later *later);
    // The Telegram songs of search_all.
    TrackList telegram_part(const QString &query, int tg_limit);
    std::shared_ptr<const WordIndex> word_index(const library::SnapshotPtr &snap);
    // The work of warm, on its thread.
    void warm_up();
    // path_key of every track of the snapshot, and their places in the order by plays first; made
    // on first use per snapshot.
    const std::vector<QString> &path_keys(const library::SnapshotPtr &snap);
    const std::vector<quint32> &plays_ranks(const library::SnapshotPtr &snap);

    SnapshotSource m_snapshots;
    TelegramList m_telegram;
    Reasons m_last_reasons;

    // The local-name index in use (see _have_locally); the one warm made, once it is ready.
    struct LocalNames;
    // The index of tracks, the snapshot of version; null when stop is set on the way.
    static std::shared_ptr<const LocalNames> local_names(const TrackList &tracks, quint64 version,
                                                         const std::atomic<bool> *stop);
    std::shared_ptr<const LocalNames> m_names;
    std::atomic<std::shared_ptr<const LocalNames>> m_warm_names;

    // The word index made here for a snapshot that came without one; and the one warm made.
    struct OwnIndex {
        std::weak_ptr<const library::Snapshot> snapshot;
        std::shared_ptr<const WordIndex> index;
    };
    OwnIndex m_index;
    std::atomic<std::shared_ptr<const OwnIndex>> m_warm_index;
    std::atomic<std::size_t> m_own_indexes{0};

    // The warming up's thread; the destructor asks it to stop and waits for it.
    QThreadPool m_warming;
    std::atomic<bool> m_stopping{false};
    std::weak_ptr<const library::Snapshot> m_paths_snapshot, m_plays_snapshot;
    std::vector<QString> m_path_keys;
    std::vector<quint32> m_plays_ranks;
    // Word index of the Telegram list, made again when the source publishes another list.
    std::shared_ptr<const TrackList> m_tg_list;
    std::unique_ptr<WordIndex> m_tg_index;
    std::vector<int> m_tg_names; // per post: a number standing for its name key
    int m_tg_name_count = 0;
    std::vector<char> m_tg_have; // per post: the DJ has the song (for m_tg_have_version)
    qint64 m_tg_have_version = -1;
};

// The indexer the library runs before it publishes a snapshot: the word index of its tracks.
library::Indexer word_indexer();

// Name key of a track: its stored name_key, else its file name in search form.
QString name_key_of(const Track &t);

} // namespace velmora::search
