#include "search/wordindex.h"

#include <QStringMatcher>

namespace velmora::search {

namespace {

constexpr quint64 GOLDEN = 0x9E3779B97F4A7C15ull;

} // namespace

void Signature::add(QStringView text)
{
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

WordIndex::WordIndex(library::SnapshotPtr snap) : version(snap->version), snapshot(std::move(snap))
{
    const TrackList &tracks = snapshot->tracks;
    signatures.resize(tracks.size());
    keys.reserve(tracks.size());
    qsizetype total = 0;
    for (const TrackPtr &t : tracks)
        total += t->hay.size();
    text.reserve(total);
    starts.reserve(tracks.size() + 1);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        signatures[i].add(tracks[i]->hay);
        keys.push_back(sort_key(*tracks[i]));
        starts.push_back(text.size());
        text += tracks[i]->hay;
    }
    starts.push_back(text.size());
}

std::vector<int> WordIndex::find(const QStringList &words) const
{
    std::vector<int> out;
    if (words.isEmpty())
        return out;
    Signature need;
    for (const QString &w : words)
        need.add(w);
    // Boyer-Moore matchers, prepared once per word: several times faster than a plain
    // QString::contains on texts of this length.
    std::vector<QStringMatcher> needles;
    needles.reserve(std::size_t(words.size()));
    for (const QString &w : words)
        needles.emplace_back(w);
    const QStringView all(text);
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        if (!signatures[i].covers(need))
            continue;
        const QStringView hay = all.sliced(starts[i], starts[i + 1] - starts[i]);
        bool every = true;
        for (const QStringMatcher &w : needles)
            if (!(every = w.indexIn(hay) >= 0))
                break;
        if (every)
            out.push_back(int(i));
    }
    return out;
}

const std::vector<QString> &WordIndex::paths()
{
    if (path_keys.empty() && !snapshot->tracks.empty()) {
        path_keys.reserve(snapshot->tracks.size());
        for (const TrackPtr &t : snapshot->tracks)
            path_keys.push_back(library::path_key(t->path));
    }
    return path_keys;
}

} // namespace velmora::search
