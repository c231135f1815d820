#include "search/search.h"

#include "core/guard.h"
#include "search/codepoints.h"
#include "search/history.h"
#include "search/wordindex.h"
#include "text/fuzzy.h"
#include "text/textutil.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <span>

namespace velmora::search {

namespace {

// Fewer hits than this bring in the other layout, then fuzzy matching.
constexpr qsizetype FEW_HITS = 3;
constexpr int FUZZY_LIMIT = 20;
constexpr double FUZZY_CUTOFF = 82;
constexpr int FUZZY_MIN_CHARS = 3;

QStringList words_of(const QString &text) { return text::normalize(text).split(u' ', Qt::SkipEmptyParts); }

qsizetype code_points(const QString &s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!(s.at(i).isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate()))
            ++n;
    return n;
}

// The best FUZZY_LIMIT hays of the index, scored in slices side by side on the worker threads:
// the same answer as one extract over the whole list (best first, equal scores by position), in
// a fraction of the time.
std::vector<text::fuzzy::Match> fuzzy_matches(const QString &text, const WordIndex &index) {
    const std::size_t total = index.hays.size();
    const std::size_t n = std::size_t(std::max(1, QThread::idealThreadCount()));
    const std::size_t per = std::max<std::size_t>(2048, (total + n - 1) / n);
    std::vector<std::span<const QStringView>> slices;
    for (std::size_t from = 0; from < total; from += per)
        slices.emplace_back(index.hays.data() + from, std::min(per, total - from));
    std::vector<std::vector<text::fuzzy::Match>> parts =
        QtConcurrent::blockingMapped<std::vector<std::vector<text::fuzzy::Match>>>(
            slices, [&](std::span<const QStringView> slice) {
                std::vector<text::fuzzy::Match> m = text::fuzzy::extract_views(
                    text, slice, text::fuzzy::Scorer::PartialRatio, FUZZY_LIMIT, FUZZY_CUTOFF);
                for (text::fuzzy::Match &x : m)
                    x.index += qsizetype(slice.data() - index.hays.data());
                return m;
            });
    std::vector<text::fuzzy::Match> all_matches;
    for (auto &p : parts)
        all_matches.insert(all_matches.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
    std::stable_sort(all_matches.begin(), all_matches.end(),
                     [](const text::fuzzy::Match &a, const text::fuzzy::Match &b) {
                         return a.score != b.score ? a.score > b.score : a.index < b.index;
                     });
    if (all_matches.size() > std::size_t(FUZZY_LIMIT))
        all_matches.resize(std::size_t(FUZZY_LIMIT));
    return all_matches;
}

// The hits in song order (equal keys in their order among the hits), the first limit of them.
TrackList in_song_order(const TrackList &tracks, const WordIndex &index, const std::vector<int> &hits, int limit) {
    std::vector<std::pair<int, int>> order; // (track, place among the hits)
    order.reserve(hits.size());
    for (std::size_t p = 0; p < hits.size(); ++p)
        order.emplace_back(hits[p], int(p));
    const auto before = [&](const std::pair<int, int> &a, const std::pair<int, int> &b) {
        const quint32 ra = index.rank[std::size_t(a.first)], rb = index.rank[std::size_t(b.first)];
        return ra != rb ? ra < rb : a.second < b.second;
    };
    const std::size_t n = std::min(order.size(), std::size_t(std::max(limit, 0)));
    if (!std::is_sorted(order.begin(), order.end(), before)) // the word search's own hits come in order
        std::partial_sort(order.begin(), order.begin() + qsizetype(n), order.end(), before);
    TrackList out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(tracks[std::size_t(order[k].first)]);
    return out;
}

// The fuzzy matches of text joined to the hits, then the list in song order.
TrackList with_fuzzy(const library::SnapshotPtr &snap, const WordIndex &index, std::vector<int> hits,
                     const QString &text, int limit) {
    for (const text::fuzzy::Match &m : fuzzy_matches(text, index)) {
        // The index is the snapshot's own: positions agree.
        const int i = int(m.index);
        if (std::find(hits.begin(), hits.end(), i) == hits.end())
            hits.push_back(i);
    }
    return in_song_order(snap->tracks, index, hits, limit);
}

} // namespace

SortKey sort_key(const Track &t) { return {t.regular, -t.playcount, -t.quality, t.display.toLower()}; }

bool operator<(const SortKey &a, const SortKey &b) {
    if (a.regular != b.regular)
        return !a.regular;
    if (a.playcount != b.playcount)
        return a.playcount < b.playcount;
    if (a.quality != b.quality)
        return a.quality < b.quality;
    return compare_code_points(a.display, b.display) < 0;
}

bool sorts_before(const Track &a, const Track &b) { return sort_key(a) < sort_key(b); }

QString name_key_of(const Track &t) {
    if (t.name_key && !t.name_key->isEmpty())
        return *t.name_key;
    return text::normalize(t.filename());
}

Searcher::Searcher(library::Library &library, TelegramList telegram)
    : Searcher(SnapshotSource([&library] { return library.snapshot(); }), std::move(telegram)) {
    library.set_indexer(word_indexer());
}

// Open addressing over the places in a snapshot's list, by the hash of their name keys (high half)
// and the place plus one (low half): nothing of the tracks is kept, so the names of a list the
// library has replaced never stay in memory among the new songs.
struct Searcher::LocalNames {
    quint64 version = 0;
    std::vector<quint64> table;
};

Searcher::Searcher(SnapshotSource snapshots, TelegramList telegram)
    : m_snapshots(std::move(snapshots)), m_telegram(std::move(telegram)) {
    m_warming.setMaxThreadCount(1);
}

Searcher::~Searcher() {
    m_stopping = true;
    m_warming.clear();
    m_warming.waitForDone();
}

std::shared_ptr<const WordIndex> Searcher::word_index(const library::SnapshotPtr &snap) {
    if (const auto *made = dynamic_cast<const WordIndex *>(snap->index.get())) {
        m_index = {};
        return std::shared_ptr<const WordIndex>(snap->index, made);
    }
    if (!m_index.index || m_index.snapshot.lock() != snap) {
        m_index = {};
        // The one the warming up made, when it is this snapshot's.
        if (const std::shared_ptr<const OwnIndex> warmed = m_warm_index.exchange(nullptr);
            warmed && warmed->snapshot.lock() == snap) {
            m_index = *warmed;
        } else {
            m_index = {snap, std::make_shared<const WordIndex>(snap->tracks)};
            ++m_own_indexes;
        }
    }
    return m_index.index;
}

const std::vector<QString> &Searcher::path_keys(const library::SnapshotPtr &snap) {
    if (m_paths_snapshot.lock() != snap) {
        m_path_keys.clear();
        m_path_keys.reserve(snap->tracks.size());
        for (const TrackPtr &t : snap->tracks)
            m_path_keys.push_back(library::path_key(t->path));
        m_paths_snapshot = snap;
    }
    return m_path_keys;
}

const std::vector<quint32> &Searcher::plays_ranks(const library::SnapshotPtr &snap) {
    if (m_plays_snapshot.lock() != snap) {
        m_plays_ranks = search::plays_ranks(snap->tracks);
        m_plays_snapshot = snap;
    }
    return m_plays_ranks;
}

TrackList Searcher::_match(const TrackList &tracks, const QStringList &words) {
    TrackList out;
    for (const TrackPtr &t : tracks) {
        bool all = true;
        for (const QString &w : words)
            if (!(all = t->hay.contains(w)))
                break;
        if (all)
            out.push_back(t);
    }
    return out;
}

TrackList Searcher::search(const QString &query, int limit) { return search(query, limit, nullptr); }

TrackList Searcher::search(const QString &query, int limit, Later *later) {
    const library::SnapshotPtr snap = m_snapshots();
    if (!snap)
        return {};
    const QStringList words = words_of(query);
    if (words.isEmpty())
        return {};
    const std::shared_ptr<const WordIndex> index = word_index(snap);

    // Only the first of the hits in song order can be shown; fewer than FEW_HITS are all of them,
    // in their own order, before the fallbacks join.
    std::vector<int> hits = index->first(words, std::max<std::size_t>(std::size_t(std::max(limit, 0)), FEW_HITS));
    if (qsizetype(hits.size()) < FEW_HITS)
        std::sort(hits.begin(), hits.end());
    const auto is_hit = [&](int i) { return std::find(hits.begin(), hits.end(), i) != hits.end(); };

    if (qsizetype(hits.size()) < FEW_HITS) {
        const QStringList other = words_of(text::swap_layout(query));
        if (!other.isEmpty() && other != words) {
            for (int i : index->find(other))
                if (!is_hit(i))
                    hits.push_back(i);
        }
    }

    const QString fuzzy_text = words.join(u' ');
    if (qsizetype(hits.size()) < FEW_HITS && code_points(fuzzy_text) >= FUZZY_MIN_CHARS) {
        if (!later)
            return with_fuzzy(snap, *index, std::move(hits), fuzzy_text, limit);
        *later = [snap, index, hits, fuzzy_text, limit] { return with_fuzzy(snap, *index, hits, fuzzy_text, limit); };
    }
    // Song order; equal keys keep their order among the hits.
    return in_song_order(snap->tracks, *index, hits, limit);
}

std::shared_ptr<const Searcher::LocalNames> Searcher::local_names(const TrackList &tracks, quint64 version,
                                                                  const std::atomic<bool> *stop) {
    auto names = std::make_shared<LocalNames>();
    names->version = version;
    std::size_t size = 16;
    while (size < tracks.size() * 2)
        size *= 2;
    std::vector<quint64> &table = names->table;
    table.assign(size, 0);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (stop && i % 4096 == 0 && *stop)
            return nullptr;
        const QString key = name_key_of(*tracks[i]);
        const quint32 h = quint32(qHash(key));
        for (std::size_t s = h & (size - 1);; s = (s + 1) & (size - 1)) {
            if (table[s] == 0) {
                table[s] = quint64(h) << 32 | quint64(i + 1);
                break;
            }
            if (quint32(table[s] >> 32) == h && name_key_of(*tracks[quint32(table[s]) - 1]) == key)
                break; // the name is there already
        }
    }
    return names;
}

bool Searcher::_have_locally(const Track &t, quint64 version, const TrackList &tracks) {
    if (!m_names || m_names->version != version) {
        // The one the warming up made for this version, else one made now.
        std::shared_ptr<const LocalNames> warmed = m_warm_names.exchange(nullptr);
        m_names = warmed && warmed->version == version ? std::move(warmed) : local_names(tracks, version, nullptr);
    }
    const std::vector<quint64> &table = m_names->table;
    const QString key = name_key_of(t);
    const quint32 h = quint32(qHash(key));
    const std::size_t mask = table.size() - 1;
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        const quint64 slot = table[s];
        if (slot == 0)
            return false;
        if (quint32(slot >> 32) == h && name_key_of(*tracks[quint32(slot) - 1]) == key)
            return true;
    }
}

TrackList Searcher::search_all(const QString &query, int limit, int tg_limit) {
    return search_all(query, limit, tg_limit, nullptr);
}

TrackList Searcher::search_all(const QString &query, Later &later, int limit, int tg_limit) {
    later = nullptr;
    return search_all(query, limit, tg_limit, &later);
}

TrackList Searcher::search_all(const QString &query, int limit, int tg_limit, Later *later) {
    m_last_reasons = Reasons();
    const text::styles::Style *style = text::styles::detect_style(query);
    TrackList local = style ? style_search(*style, query) : search(query, limit, later);
    // The Telegram songs follow the local ones, the fuzzy matches among them too.
    TrackList tail = telegram_part(query, tg_limit);
    local.insert(local.end(), tail.begin(), tail.end());
    if (later && *later)
        *later = [fuzzy = std::move(*later), tail = std::move(tail)] {
            TrackList all = fuzzy();
            all.insert(all.end(), tail.begin(), tail.end());
            return all;
        };
    return local;
}

TrackList Searcher::telegram_part(const QString &query, int tg_limit) {
    const std::shared_ptr<const TrackList> tg = m_telegram ? m_telegram() : nullptr;
    if (!tg || tg->empty())
        return {};
    const QStringList words = words_of(query);
    if (words.isEmpty())
        return {};
    const library::SnapshotPtr snap = m_snapshots();
    static const TrackList none;
    const TrackList &tracks = snap ? snap->tracks : none;
    const quint64 version = snap ? snap->version : 0;

    if (m_tg_list != tg || !m_tg_index) {
        m_tg_index = std::make_unique<WordIndex>(*tg);
        m_tg_list = tg;
        QHash<QString, int> names;
        m_tg_names.clear();
        m_tg_names.reserve(tg->size());
        for (const TrackPtr &t : *tg) {
            const QString key = text::normalize(t->filename());
            auto it = names.constFind(key);
            if (it == names.constEnd())
                it = names.insert(key, int(names.size()));
            m_tg_names.push_back(it.value());
        }
        m_tg_name_count = int(names.size());
        m_tg_have_version = -1;
    }
    if (m_tg_have_version != qint64(version)) {
        m_tg_have.assign(tg->size(), 0);
        for (std::size_t i = 0; i < tg->size(); ++i)
            m_tg_have[i] = _have_locally(*(*tg)[i], version, tracks);
        m_tg_have_version = qint64(version);
    }
    // The posts the DJ does not have, one per file name (the newest that matches).
    std::vector<char> taken(std::size_t(m_tg_name_count), 0);
    std::vector<int> kept; // positions in the list, newest post first
    for (const int i : m_tg_index->find(words)) {
        const std::size_t p = std::size_t(i);
        if (m_tg_have[p] || taken[std::size_t(m_tg_names[p])])
            continue;
        taken[std::size_t(m_tg_names[p])] = 1;
        kept.push_back(i);
    }
    // Remixes and the like first, then by shown name in lower case; equal ones stay newest first.
    // Only the first tg_limit are put in order.
    const std::vector<quint32> &rank = m_tg_index->rank;
    const auto before = [&rank](int a, int b) {
        const quint32 ra = rank[std::size_t(a)], rb = rank[std::size_t(b)];
        return ra != rb ? ra < rb : a < b;
    };
    const std::size_t n = std::min(kept.size(), std::size_t(std::max(tg_limit, 0)));
    std::partial_sort(kept.begin(), kept.begin() + qsizetype(n), kept.end(), before);
    TrackList out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        out.push_back((*tg)[std::size_t(kept[k])]);
    return out;
}

void Searcher::warm() {
    m_warming.start([this] { core::guard::call([this] { warm_up(); }); });
    if (history)
        history->reload_if_changed();
}

void Searcher::warm_up() {
    const library::SnapshotPtr snap = m_snapshots();
    if (!snap || snap->tracks.empty())
        return;
    if (std::shared_ptr<const LocalNames> names = local_names(snap->tracks, snap->version, &m_stopping))
        m_warm_names.store(std::move(names));
    if (!m_stopping && !dynamic_cast<const WordIndex *>(snap->index.get())) {
        m_warm_index.store(
            std::make_shared<const OwnIndex>(OwnIndex{snap, std::make_shared<const WordIndex>(snap->tracks)}));
        ++m_own_indexes;
    }
}

void Searcher::wait_for_warming() { m_warming.waitForDone(); }

} // namespace velmora::search
