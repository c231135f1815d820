// Search by music style: songs filed under the style, songs the DJ played close to them, and the
// rest of the songs in the style's tempo range.
#include "search/codepoints.h"
#include "search/history.h"
#include "search/search.h"
#include "search/wordindex.h"
#include "text/textutil.h"

#include <algorithm>

namespace velmora::search {

namespace {

const QString TAG_LABEL = QStringLiteral("תגית");

} // namespace

// Songs are handled as positions in one snapshot, so index.rank, path_keys, plays_ranks and taken
// all line up with tracks. Each tier is collected and sorted by itself, then the three are joined
// up to limit.
TrackList Searcher::style_search(const text::styles::Style &style, const QString &query, int limit) {
    Q_UNUSED(query);
    const library::SnapshotPtr snap = m_snapshots();
    Reasons reasons;
    if (!snap) {
        // Reasons left from an earlier search are dropped here too, so they don't outlive the list
        // they explained.
        m_last_reasons = std::move(reasons);
        return {};
    }
    // The shared pointer keeps the index alive for as long as the reference below is used.
    const std::shared_ptr<const WordIndex> index_held = word_index(snap);
    const WordIndex &index = *index_held;
    const TrackList &tracks = snap->tracks;

    std::vector<std::size_t> local; // positions of the local songs, in snapshot order
    local.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i]->source == library::Source::Local)
            local.push_back(i);
    const int low = style.bpm ? style.bpm->first : 0;
    const int high = style.bpm ? style.bpm->second : 0;
    // The upper end lets fractions through: with a range of 120 to 128, 128.4 passes, while 128.5
    // and 119.9 do not. A style without a range accepts every tempo, 0 included.
    const auto in_range = [&](double bpm) { return !style.bpm || (low <= bpm && bpm <= high + 0.49); };

    // Tier 1: filed under the style, or named for it.
    std::vector<std::size_t> tier1;
    for (std::size_t i : local) {
        const Track &t = *tracks[i];
        if (text::styles::tag_matches(style, t.tag_hay)) {
            QString label = TAG_LABEL, name = style.name;
            for (const library::StyleTag &tag : t.tags) {
                // The first tag that matches by itself gives the label. When none does, although
                // tag_hay matched, the general label and the style's own name stay.
                if (text::styles::tag_matches(style, u' ' + text::normalize(tag.second) + u' ')) {
                    label = tag.first;
                    name = tag.second;
                    break;
                }
            }
            reasons[tracks[i]] = QStringLiteral("🏷 ") + label + QStringLiteral(": ") + name;
            tier1.push_back(i);
        } else if (text::styles::tag_matches(style, t.hay)) {
            // Matched by its search text only, so the song is listed without a reason.
            tier1.push_back(i);
        }
    }
    // Equal ranks keep their snapshot order, since local was filled in ascending positions and the
    // sort is stable.
    std::stable_sort(tier1.begin(), tier1.end(),
                     [&](std::size_t a, std::size_t b) { return index.rank[a] < index.rank[b]; });
    std::vector<bool> taken(tracks.size(), false);
    for (std::size_t i : tier1)
        taken[i] = true;

    // Tier 2: what the DJ's sets show close to the tier-1 songs.
    std::vector<std::size_t> tier2;
    bool have_history = history != nullptr;
    if (have_history) {
        try {
            history->reload_if_changed();
        } catch (...) {
            have_history = false; // tier 2 stays empty
        }
    }
    if (have_history && !history->near.isEmpty()) {
        const std::vector<QString> &paths = path_keys(snap);
        QHash<QString, std::size_t> by_key;
        for (std::size_t i : local)
            by_key.insert(paths[i], i); // a later song with the same key wins
        // A song's score is the sum of its weights beside all tier-1 songs. With 0.6 beside two of
        // them it reaches 1.2 and is kept; with 0.6 beside one it falls under the minimum of 1
        // below.
        library::OrderedMap<double> scores;
        for (std::size_t i : tier1)
            for (const auto &[key, weight] : history->near_row(paths[i]))
                scores[key] += weight;
        std::vector<std::pair<QString, double>> ranked(scores.begin(), scores.end());
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        const QString reason = QStringLiteral("🎧 מנוגן אצלך עם ") + style.name;
        for (const auto &[key, score] : ranked) {
            const auto it = by_key.constFind(key);
            if (it == by_key.constEnd() || score < 1)
                continue;
            const std::size_t i = *it;
            const Track &t = *tracks[i];
            // The test for 0 is needed besides in_range, which lets a song without a tempo through
            // when the style has no range.
            if (taken[i] || t.bpm == 0 || !in_range(t.bpm))
                continue;
            reasons[tracks[i]] = reason;
            tier2.push_back(i);
            // Marked so that tier 3 doesn't list the song again.
            taken[i] = true;
        }
    }

    // Tier 3: the rest of the tempo range, most played first.
    std::vector<std::size_t> tier3;
    // Without a range in_range holds back nothing, and this tier would take in every remaining
    // song that has a tempo.
    if (style.bpm) {
        const QString reason = QStringLiteral("⏱ BPM ") + QString::number(low) + QChar(0x2013) + QString::number(high);
        for (std::size_t i : local) {
            const Track &t = *tracks[i];
            if (taken[i] || t.bpm == 0 || !in_range(t.bpm))
                continue;
            reasons[tracks[i]] = reason;
            tier3.push_back(i);
        }
        // Unlike index.rank, which puts remixes and edits first, this order compares plays before
        // anything else.
        const std::vector<quint32> &plays = plays_ranks(snap);
        std::stable_sort(tier3.begin(), tier3.end(), [&](std::size_t a, std::size_t b) { return plays[a] < plays[b]; });
    }

    TrackList out;
    // A negative limit counts as 0; cast directly, it would become a huge cap. With limit 600, 590
    // songs in tier 1 leave room for 10 of tier 2 and none of tier 3.
    const std::size_t cap = std::size_t(std::max(limit, 0));
    for (const auto *tier : {&tier1, &tier2, &tier3})
        for (std::size_t i : *tier)
            if (out.size() < cap)
                out.push_back(tracks[i]);
    // Also holds reasons of songs the cap cut off.
    m_last_reasons = std::move(reasons);
    return out;
}

} // namespace velmora::search
