#pragma once
// Word lookup over one library snapshot. Every run of three letters (UTF-16 units, no space among
// them) points to the tracks whose search text holds it; a word of three letters or more can
// only occur in a text that holds all of its runs, so the shortest of their track lists, cut
// down by the others, leaves a few tracks, each then tested with a real substring search in its
// text. Queries whose every word is shorter walk the tracks in song order, a small signature per
// track of the letters and letter pairs in its text tested first. Also every track's place in the
// song order. Built once per snapshot: by the library on its worker before it publishes the
// snapshot (word_indexer), or by the searcher when a snapshot comes without one.
#include "library/library.h"
#include "search/search.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace velmora::search {

// The order of the style search's last tier: most played first, then as the song order.
bool plays_before(const SortKey &a, const SortKey &b);

// Letters (64 bits) and letter pairs (256 bits) present in a text, hashed.
struct Signature {
    quint64 letters = 0;
    std::array<quint64, 4> pairs{};

    void add(QStringView text);
    bool covers(const Signature &s) const {
        quint64 missing = s.letters & ~letters;
        for (std::size_t k = 0; k < pairs.size(); ++k)
            missing |= s.pairs[k] & ~pairs[k];
        return missing == 0;
    }
};

// Letter runs of three to the ascending positions of the texts that hold them.
class Trigrams {
public:
    void build(const std::vector<QStringView> &texts);
    // The tracks holding the run, ascending; empty when no text holds it.
    std::pair<const quint32 *, const quint32 *> tracks(char16_t a, char16_t b, char16_t c) const;
    std::size_t size() const { return m_postings.size(); }
    // The same runs over the same texts in another order: the text at place p now stands at to[p].
    Trigrams reordered(const std::vector<quint32> &to) const;

private:
    static quint64 key(char16_t a, char16_t b, char16_t c) {
        return quint64(1) << 48 | quint64(a) << 32 | quint64(b) << 16 | c;
    }
    // Slot of key in the open table: its own, or the empty one where it would go.
    std::size_t slot(quint64 key) const;
    void grow();

    std::vector<quint64> m_keys;    // open addressing; 0 marks an empty slot
    std::vector<quint32> m_ids;     // the run's number, in the slot of its key
    std::vector<quint32> m_offsets; // per run number, where its tracks begin in m_postings; one more for the end
    std::vector<quint32> m_postings;
    int m_bits = 0;
};

struct WordIndex : library::SnapshotIndex {
    std::vector<Signature> signatures;
    // Each track's hay, where the track keeps it, side by side: reaching the text through the
    // track costs more than the search in it. The index refers to the tracks' texts without
    // holding them: it is used only while its tracks live (a snapshot holds both).
    std::vector<QStringView> hays;
    Trigrams trigrams;
    // Each track's place in the song order; tracks whose keys are equal share a place. Compared
    // as numbers, a sort by them is a sort by the keys without keeping a lower-case copy of every
    // name.
    std::vector<quint32> rank;
    std::vector<quint32> song_order; // the positions in song order, equal keys by position

    // Keeps nothing of the tracks but where their texts are and their places: a snapshot may
    // hold its index. The tracks must outlive it.
    explicit WordIndex(const TrackList &tracks);
    explicit WordIndex(const library::SnapshotPtr &snap) : WordIndex(snap->tracks) {}
    // The same tracks in another order, without a look at their texts (see SnapshotIndex).
    std::shared_ptr<const library::SnapshotIndex> reordered(const std::vector<quint32> &from) const override;
    // Positions of the tracks whose hay holds every word, ascending.
    std::vector<int> find(const QStringList &words) const;
    // The first n of them in song order (equal keys by position): with many candidates only as
    // many are tested as it takes to find n.
    std::vector<int> first(const QStringList &words, std::size_t n) const;

private:
    WordIndex() = default;
    // Positions that may hold every word: those holding all runs of three of the longer words.
    // False when no word is long enough to have a run.
    bool candidates(const QStringList &words, std::vector<quint32> &out) const;
};

// Each track's place in the order by plays first (the style search's last tier).
std::vector<quint32> plays_ranks(const TrackList &tracks);

} // namespace velmora::search
