#include "search/search.h"

#include "search/codepoints.h"
#include "search/history.h"
#include "search/wordindex.h"
#include "text/fuzzy.h"
#include "text/textutil.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace velmora::search {

namespace {

// Fewer hits than this bring in the other layout, then fuzzy matching.
constexpr qsizetype FEW_HITS = 3;
constexpr int FUZZY_LIMIT = 20;
constexpr double FUZZY_CUTOFF = 82;
constexpr int FUZZY_MIN_CHARS = 3;

QStringList words_of(const QString &text) { return textutil::normalize(text).split(u' ', Qt::SkipEmptyParts); }

qsizetype code_points(const QString &s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!(s.at(i).isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate()))
            ++n;
    return n;
}

// The hays in slices that are scored side by side on the worker threads.
std::vector<FuzzyChunk> fuzzy_chunks(const TrackList &tracks) {
    const std::size_t n = std::max<std::size_t>(1, std::size_t(std::max(1, QThread::idealThreadCount())));
    const std::size_t per = std::max<std::size_t>(2048, (tracks.size() + n - 1) / n);
    std::vector<FuzzyChunk> chunks;
    for (std::size_t from = 0; from < tracks.size(); from += per) {
        FuzzyChunk c;
        c.offset = qsizetype(from);
        for (std::size_t i = from; i < std::min(tracks.size(), from + per); ++i)
            c.hays << tracks[i]->hay;
        chunks.push_back(std::move(c));
    }
    return chunks;
}

// The best FUZZY_LIMIT hays over all slices: the same answer as one extract over the whole list
// (best first, equal scores by position), in a fraction of the time.
std::vector<fuzzy::Match> fuzzy_matches(const QString &text, const std::vector<FuzzyChunk> &chunks) {
    std::vector<std::vector<fuzzy::Match>> parts =
        QtConcurrent::blockingMapped<std::vector<std::vector<fuzzy::Match>>>(chunks, [&text](const FuzzyChunk &c) {
            std::vector<fuzzy::Match> m =
                fuzzy::extract(text, c.hays, fuzzy::Scorer::PartialRatio, FUZZY_LIMIT, FUZZY_CUTOFF);
            for (fuzzy::Match &x : m)
                x.index += c.offset;
            return m;
        });
    std::vector<fuzzy::Match> all;
    for (auto &p : parts)
        all.insert(all.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
    std::stable_sort(all.begin(), all.end(), [](const fuzzy::Match &a, const fuzzy::Match &b) {
        return a.score != b.score ? a.score > b.score : a.index < b.index;
    });
    if (all.size() > std::size_t(FUZZY_LIMIT))
        all.resize(std::size_t(FUZZY_LIMIT));
    return all;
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
    return textutil::normalize(t.filename());
}

Searcher::Searcher(library::Library &library, TelegramList telegram)
    : Searcher(SnapshotSource([&library] { return library.snapshot(); }), std::move(telegram)) {
    library.set_indexer(word_indexer());
}

Searcher::Searcher(SnapshotSource snapshots, TelegramList telegram)
    : m_snapshots(std::move(snapshots)), m_telegram(std::move(telegram)) {}

Searcher::~Searcher() = default;

const WordIndex &Searcher::word_index(const library::SnapshotPtr &snap) {
    if (const auto *made = dynamic_cast<const WordIndex *>(snap->index.get())) {
        m_index.reset();
        return *made;
    }
    if (!m_index || m_index_snapshot.lock() != snap) {
        m_index.reset();
        m_index = std::make_unique<WordIndex>(snap->tracks);
        m_index_snapshot = snap;
        ++m_own_indexes;
    }
    return *m_index;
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

TrackList Searcher::search(const QString &query, int limit) {
    const library::SnapshotPtr snap = m_snapshots();
    if (!snap)
        return {};
    const QStringList words = words_of(query);
    if (words.isEmpty())
        return {};
    const TrackList &tracks = snap->tracks;
    const WordIndex &index = word_index(snap);

    // Only the first of the hits in song order can be shown; fewer than FEW_HITS are all of them,
    // in their own order, before the fallbacks join.
    std::vector<int> hits = index.first(words, std::max<std::size_t>(std::size_t(std::max(limit, 0)), FEW_HITS));
    if (qsizetype(hits.size()) < FEW_HITS)
        std::sort(hits.begin(), hits.end());
    const auto is_hit = [&](int i) { return std::find(hits.begin(), hits.end(), i) != hits.end(); };

    if (qsizetype(hits.size()) < FEW_HITS) {
        const QStringList other = words_of(textutil::swap_layout(query));
        if (!other.isEmpty() && other != words) {
            for (int i : index.find(other))
                if (!is_hit(i))
                    hits.push_back(i);
        }
    }

    const QString fuzzy_text = words.join(u' ');
    if (qsizetype(hits.size()) < FEW_HITS && code_points(fuzzy_text) >= FUZZY_MIN_CHARS) {
        if (m_fuzzy_version != qint64(snap->version)) {
            m_fuzzy_version = qint64(snap->version);
            m_fuzzy_tracks = tracks;
            m_fuzzy_chunks = fuzzy_chunks(tracks);
        }
        const std::vector<fuzzy::Match> found = fuzzy_matches(fuzzy_text, m_fuzzy_chunks);
        for (const fuzzy::Match &m : found) {
            // The fuzzy list is the snapshot's own list of the same version: positions agree.
            const int i = int(m.index);
            if (!is_hit(i))
                hits.push_back(i);
        }
    }

    // Song order; equal keys keep their order among the hits.
    std::vector<std::pair<int, int>> order; // (track, place among the hits)
    order.reserve(hits.size());
    for (std::size_t p = 0; p < hits.size(); ++p)
        order.emplace_back(hits[p], int(p));
    const auto before = [&](const std::pair<int, int> &a, const std::pair<int, int> &b) {
        const quint32 ra = index.rank[std::size_t(a.first)], rb = index.rank[std::size_t(b.first)];
        return ra != rb ? ra < rb : a.second < b.second;
    };
    const std::size_t n = std::min(order.size(), std::size_t(std::max(limit, 0)));
    std::partial_sort(order.begin(), order.begin() + qsizetype(n), order.end(), before);

    TrackList out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(tracks[std::size_t(order[k].first)]);
    return out;
}

bool Searcher::_have_locally(const Track &t, quint64 version, const TrackList &tracks) {
    if (m_names_version != qint64(version)) {
        m_names_version = qint64(version);
        QSet<QString> names;
        names.reserve(qsizetype(tracks.size()));
        for (const TrackPtr &x : tracks)
            names.insert(name_key_of(*x));
        m_local_names = std::move(names);
    }
    return m_local_names.contains(name_key_of(t));
}

TrackList Searcher::search_all(const QString &query, int limit, int tg_limit) {
    m_last_reasons = Reasons();
    const styles::Style *style = styles::detect_style(query);
    TrackList local = style ? style_search(*style, query) : search(query, limit);

    const std::shared_ptr<const TrackList> tg = m_telegram ? m_telegram() : nullptr;
    if (!tg || tg->empty())
        return local;
    const QStringList words = words_of(query);
    if (words.isEmpty())
        return local;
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
            const QString key = textutil::normalize(t->filename());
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
    local.reserve(local.size() + n);
    for (std::size_t k = 0; k < n; ++k)
        local.push_back((*tg)[std::size_t(kept[k])]);
    return local;
}

void Searcher::warm() {
    const library::SnapshotPtr snap = m_snapshots();
    if (snap && !snap->tracks.empty()) {
        _have_locally(*snap->tracks.front(), snap->version, snap->tracks);
        word_index(snap);
    }
    if (history)
        history->reload_if_changed();
}

} // namespace velmora::search
