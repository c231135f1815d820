#pragma once
// Word lookup over one library snapshot. Each track keeps a small signature of the letters and
// letter pairs in its search text; a word can only occur in a text whose signature holds all of
// the word's, so most tracks are ruled out by a few AND operations and only the rest are tested
// with a real substring search, in a copy of the texts laid out side by side. Also every track's
// place in the song order. Built once per snapshot version.
#include "library/library.h"
#include "search/search.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace velmora::search {

// Letters (64 bits) and letter pairs (256 bits) present in a text, hashed.
struct Signature {
    quint64 letters = 0;
    std::array<quint64, 4> pairs{};

    void add(QStringView text);
    bool covers(const Signature &s) const
    {
        quint64 missing = s.letters & ~letters;
        for (std::size_t k = 0; k < pairs.size(); ++k)
            missing |= s.pairs[k] & ~pairs[k];
        return missing == 0;
    }
};

struct WordIndex {
    quint64 version = 0;
    library::SnapshotPtr snapshot;
    std::vector<Signature> signatures;
    // The hays side by side in one buffer: the tracks themselves lie all over the heap, and
    // reaching each one's text costs more than the search in it.
    QString text;
    std::vector<qsizetype> starts; // where each hay begins in text; one more entry for the end
    std::vector<SortKey> keys;
    std::vector<QString> path_keys; // filled on first use

    explicit WordIndex(library::SnapshotPtr snap);
    // Positions of the tracks whose hay holds every word, ascending.
    std::vector<int> find(const QStringList &words) const;
    // path_key of every track, worked out on first use.
    const std::vector<QString> &paths();
};

} // namespace velmora::search
