#include "search/wordindex.h"

#include "search/codepoints.h"

#include <QStringMatcher>

#include <algorithm>
#include <utility>

namespace velmora::search {

namespace {

constexpr quint64 GOLDEN = 0x9E3779B97F4A7C15ull;
constexpr int FIRST_BITS = 12;

using Range = std::pair<const quint32 *, const quint32 *>;

// Keeps the positions of `have` that r holds too. Few positions against a long list are looked
// up by halving; otherwise both are walked side by side.
void intersect(std::vector<quint32> &have, Range r) {
    const std::size_t length = std::size_t(r.second - r.first);
    std::size_t kept = 0;
    const quint32 *at = r.first;
    if (have.size() * 16 < length) {
        for (quint32 x : have) {
            at = std::lower_bound(at, r.second, x);
            if (at == r.second)
                break;
            if (*at == x)
                have[kept++] = x;
        }
    } else {
        for (quint32 x : have) {
            while (at != r.second && *at < x)
                ++at;
            if (at == r.second)
                break;
            if (*at == x)
                have[kept++] = x;
        }
    }
    have.resize(kept);
}

} // namespace

void Signature::add(QStringView text) {
    char16_t prev = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        letters |= quint64(1) << ((quint64(c) * GOLDEN) >> 58);
        if (i > 0) {
            const quint64 bit = ((quint64(prev) << 16 | c) * GOLDEN) >> 56;
            pairs[bit >> 6] |= quint64(1) << (bit & 63);
        }
        prev = c;
    }
}

std::size_t Trigrams::slot(quint64 key) const {
    const std::size_t mask = m_keys.size() - 1;
    std::size_t s = std::size_t((key * GOLDEN) >> (64 - m_bits));
    while (m_keys[s] != 0 && m_keys[s] != key)
        s = (s + 1) & mask;
    return s;
}

void Trigrams::grow() {
    std::vector<quint64> keys = std::move(m_keys);
    std::vector<quint32> ids = std::move(m_ids);
    ++m_bits;
    m_keys.assign(std::size_t(1) << m_bits, 0);
    m_ids.assign(std::size_t(1) << m_bits, 0);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k] == 0)
            continue;
        const std::size_t s = slot(keys[k]);
        m_keys[s] = keys[k];
        m_ids[s] = ids[k];
    }
}

void Trigrams::build(const std::vector<QStringView> &texts) {
    m_bits = FIRST_BITS;
    m_keys.assign(std::size_t(1) << m_bits, 0);
    m_ids.assign(std::size_t(1) << m_bits, 0);
    const std::size_t n = texts.size();

    // Every run of every text once: its number, and the count of texts holding it. A text counts
    // once per run however often it holds it (last = the last text counted, plus one).
    std::vector<quint32> counts, last;
    const auto each = [&](auto &&visit) {
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t *p = reinterpret_cast<const char16_t *>(texts[i].data());
            const qsizetype end = texts[i].size();
            for (qsizetype j = 0; j + 2 < end; ++j) {
                if (p[j + 2] == u' ') {
                    j += 2;
                    continue;
                }
                if (p[j] == u' ' || p[j + 1] == u' ')
                    continue;
                visit(quint32(i), key(p[j], p[j + 1], p[j + 2]));
            }
        }
    };
    each([&](quint32 i, quint64 k) {
        const std::size_t s = slot(k);
        quint32 id;
        if (m_keys[s] == 0) {
            id = quint32(counts.size());
            m_keys[s] = k;
            m_ids[s] = id;
            counts.push_back(0);
            last.push_back(0);
            if (counts.size() * 2 > m_keys.size())
                grow();
        } else {
            id = m_ids[s];
        }
        if (last[id] != i + 1) {
            last[id] = i + 1;
            ++counts[id];
        }
    });

    m_offsets.assign(counts.size() + 1, 0);
    for (std::size_t id = 0; id < counts.size(); ++id)
        m_offsets[id + 1] = m_offsets[id] + counts[id];
    m_postings.assign(m_offsets.back(), 0);
    std::vector<quint32> fill(m_offsets.begin(), m_offsets.end() - 1);
    std::fill(last.begin(), last.end(), 0);
    each([&](quint32 i, quint64 k) {
        const quint32 id = m_ids[slot(k)];
        if (last[id] != i + 1) {
            last[id] = i + 1;
            m_postings[fill[id]++] = i;
        }
    });
}

Trigrams Trigrams::reordered(const std::vector<quint32> &to) const {
    Trigrams out;
    out.m_keys = m_keys;
    out.m_ids = m_ids;
    out.m_offsets = m_offsets;
    out.m_bits = m_bits;
    out.m_postings.resize(m_postings.size());
    // Each run's texts at their new places, ascending: a long list (a run most texts hold) is
    // marked in a bitmap of the places and read out in order, a short one sorted.
    std::vector<quint64> marks((to.size() + 63) / 64);
    for (std::size_t id = 0; id + 1 < m_offsets.size(); ++id) {
        const quint32 *from = m_postings.data() + m_offsets[id], *end = m_postings.data() + m_offsets[id + 1];
        quint32 *into = out.m_postings.data() + m_offsets[id];
        if (std::size_t(end - from) * 16 < to.size()) {
            for (const quint32 *p = from; p != end; ++p)
                into[p - from] = to[*p];
            std::sort(into, into + (end - from));
            continue;
        }
        for (const quint32 *p = from; p != end; ++p)
            marks[to[*p] / 64] |= quint64(1) << (to[*p] % 64);
        for (std::size_t w = 0; w < marks.size(); ++w)
            for (quint64 bits = std::exchange(marks[w], 0); bits; bits &= bits - 1)
                *into++ = quint32(w * 64 + std::size_t(__builtin_ctzll(bits)));
    }
    return out;
}

std::pair<const quint32 *, const quint32 *> Trigrams::tracks(char16_t a, char16_t b, char16_t c) const {
    if (m_keys.empty())
        return {nullptr, nullptr};
    const std::size_t s = slot(key(a, b, c));
    if (m_keys[s] == 0)
        return {nullptr, nullptr};
    const quint32 id = m_ids[s];
    return {m_postings.data() + m_offsets[id], m_postings.data() + m_offsets[id + 1]};
}

bool plays_before(const SortKey &a, const SortKey &b) {
    if (a.playcount != b.playcount)
        return a.playcount < b.playcount;
    if (a.regular != b.regular)
        return !a.regular;
    if (a.quality != b.quality)
        return a.quality < b.quality;
    return compare_code_points(a.display, b.display) < 0;
}

namespace {

// Each key's place in the order `before`, equal keys sharing one; `sorted`, when given, receives
// the positions in that order, equal keys by position.
template <typename Before>
std::vector<quint32> ranks(const std::vector<SortKey> &keys, Before before, std::vector<quint32> *sorted = nullptr) {
    std::vector<quint32> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return before(keys[a], keys[b]); });
    std::vector<quint32> out(keys.size());
    quint32 place = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && before(keys[order[k - 1]], keys[order[k]]))
            ++place;
        out[order[k]] = place;
    }
    if (sorted)
        *sorted = std::move(order);
    return out;
}

} // namespace

WordIndex::WordIndex(const TrackList &tracks) {
    signatures.resize(tracks.size());
    std::vector<SortKey> keys;
    keys.reserve(tracks.size());
    hays.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        signatures[i].add(tracks[i]->hay);
        keys.push_back(sort_key(*tracks[i]));
        hays.emplace_back(tracks[i]->hay);
    }
    trigrams.build(hays);
    rank = ranks(
        keys, [](const SortKey &a, const SortKey &b) { return a < b; }, &song_order);
}

std::shared_ptr<const library::SnapshotIndex> WordIndex::reordered(const std::vector<quint32> &from) const {
    const std::size_t n = from.size();
    if (n != rank.size())
        return nullptr;
    std::shared_ptr<WordIndex> out(new WordIndex);
    out->signatures.resize(n);
    out->hays.resize(n);
    out->rank.resize(n);
    std::vector<quint32> to(n);
    for (std::size_t i = 0; i < n; ++i) {
        const quint32 f = from[i];
        out->signatures[i] = signatures[f];
        out->hays[i] = hays[f];
        out->rank[i] = rank[f];
        to[f] = quint32(i);
    }
    out->trigrams = trigrams.reordered(to);
    // The song order: by place in it, then by position, counted out place by place.
    std::vector<quint32> starts(n + 1, 0);
    for (const quint32 r : out->rank)
        ++starts[r + 1];
    for (std::size_t r = 0; r < n; ++r)
        starts[r + 1] += starts[r];
    out->song_order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        out->song_order[starts[out->rank[i]]++] = quint32(i);
    return out;
}

std::vector<quint32> plays_ranks(const TrackList &tracks) {
    std::vector<SortKey> keys;
    keys.reserve(tracks.size());
    for (const TrackPtr &t : tracks)
        keys.push_back(sort_key(*t));
    return ranks(keys, plays_before);
}

library::Indexer word_indexer() {
    return
        [](const TrackList &tracks) -> library::SnapshotIndexPtr { return std::make_shared<const WordIndex>(tracks); };
}

bool WordIndex::candidates(const QStringList &words, std::vector<quint32> &out) const {
    std::vector<Range> lists;
    for (const QString &w : words) {
        const char16_t *p = reinterpret_cast<const char16_t *>(w.utf16());
        for (qsizetype j = 0; j + 2 < w.size(); ++j) {
            if (p[j] == u' ' || p[j + 1] == u' ' || p[j + 2] == u' ')
                continue;
            const Range r = trigrams.tracks(p[j], p[j + 1], p[j + 2]);
            if (r.first == r.second) {
                out.clear();
                return true; // no text holds this run, so none holds the word
            }
            lists.push_back(r);
        }
    }
    if (lists.empty())
        return false;
    std::sort(lists.begin(), lists.end(), [](const Range &a, const Range &b) {
        return a.second - a.first != b.second - b.first ? a.second - a.first < b.second - b.first : a.first < b.first;
    });
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    out.assign(lists.front().first, lists.front().second);
    for (std::size_t k = 1; k < lists.size() && !out.empty(); ++k)
        intersect(out, lists[k]);
    return true;
}

namespace {

// Whether a hay holds every word: Boyer-Moore matchers, prepared once per word, several times
// faster than a plain QString::contains on texts of this length; a word of one or two letters
// skips too little for them, and is looked for plainly.
class Needles {
public:
    explicit Needles(const QStringList &words) {
        for (const QString &w : words) {
            if (w.size() <= 2)
                m_short.push_back(w);
            else
                m_words.emplace_back(w);
        }
    }
    bool in(QStringView hay) const {
        for (const QString &w : m_short)
            if (!hay.contains(w))
                return false;
        for (const QStringMatcher &w : m_words)
            if (w.indexIn(hay) < 0)
                return false;
        return true;
    }

private:
    std::vector<QString> m_short;
    std::vector<QStringMatcher> m_words;
};

// A word of exactly three letters is in every text that holds its one run.
bool runs_suffice(const QStringList &words) {
    return std::all_of(words.begin(), words.end(), [](const QString &w) { return w.size() == 3; });
}

} // namespace

std::vector<int> WordIndex::find(const QStringList &words) const {
    std::vector<int> out;
    if (words.isEmpty())
        return out;
    const Needles needles(words);
    const auto holds_all = [&](std::size_t i) { return needles.in(hays[i]); };

    std::vector<quint32> maybe;
    if (candidates(words, maybe)) {
        const bool sure = runs_suffice(words);
        out.reserve(maybe.size());
        for (quint32 i : maybe)
            if (sure || holds_all(i))
                out.push_back(int(i));
        return out;
    }

    Signature need;
    for (const QString &w : words)
        need.add(w);
    for (std::size_t i = 0; i < signatures.size(); ++i)
        if (signatures[i].covers(need) && holds_all(i))
            out.push_back(int(i));
    return out;
}

std::vector<int> WordIndex::first(const QStringList &words, std::size_t n) const {
    if (words.isEmpty() || n == 0)
        return {};
    std::vector<quint32> maybe;
    if (!candidates(words, maybe)) {
        // Every word shorter than a run of three: most texts hold such words, so the first n in
        // song order are soon found by walking it, each text's signature tested before the text.
        const Needles needles(words);
        Signature need;
        for (const QString &w : words)
            need.add(w);
        std::vector<int> out;
        out.reserve(n);
        for (quint32 i : song_order) {
            if (signatures[i].covers(need) && needles.in(hays[i])) {
                out.push_back(int(i));
                if (out.size() == n)
                    break;
            }
        }
        return out;
    }
    // Candidates many times more than wanted: walk the song order and test only candidates met
    // on the way, until n are found.
    if (maybe.size() > std::max<std::size_t>(8 * n, 2048)) {
        const Needles needles(words);
        const bool sure = runs_suffice(words);
        std::vector<bool> candidate(song_order.size(), false);
        for (quint32 i : maybe)
            candidate[i] = true;
        std::vector<int> out;
        out.reserve(n);
        for (quint32 i : song_order) {
            if (candidate[i] && (sure || needles.in(hays[i]))) {
                out.push_back(int(i));
                if (out.size() == n)
                    break;
            }
        }
        return out;
    }
    std::vector<int> out = find(words);
    const auto before = [&](int a, int b) {
        return rank[std::size_t(a)] != rank[std::size_t(b)] ? rank[std::size_t(a)] < rank[std::size_t(b)] : a < b;
    };
    const std::size_t kept = std::min(n, out.size());
    std::partial_sort(out.begin(), out.begin() + qsizetype(kept), out.end(), before);
    out.resize(kept);
    return out;
}

} // namespace velmora::search
