// Next-song suggestions from the play history, with fill-ins that fit in key and tempo.
#include "search/history.h"
#include "text/keys.h"

#include <algorithm>
#include <cstdio>

namespace velmora::search::history {

namespace {

// Fewer history candidates than this bring in the fill-ins.
constexpr qsizetype FILL_BELOW = 15;

// The counts stay beside the score because the reason text is chosen from them. For fill-ins both
// are 0.
struct Candidate {
    library::TrackPtr track;
    double score = 0.0;
    int n_after = 0;
    double n_near = 0.0;
};

} // namespace

// Builds one track per file, scores those the history links to ref, adds fill-ins when they are
// few, then ranks them and words a reason for each.
std::vector<Recommendation> History::recommend(const library::Track &ref, const std::vector<library::TrackPtr> &tracks,
                                               const QSet<QString> &exclude, int limit) const {
    // One local track per file; a copy that a DJ program knows replaces an earlier one.
    library::OrderedMap<library::TrackPtr> by_key;
    for (const library::TrackPtr &t : tracks) {
        if (!t || t->source != library::Source::Local)
            continue;
        const QString k = library::path_key(t->path);
        // Of two copies unknown to the DJ programs the first stays; of two known ones the later
        // wins.
        const bool known = t->in_traktor || t->in_rekordbox || t->in_serato || t->in_virtualdj;
        if (by_key.contains(k) && !known)
            continue;
        by_key.insert_or_assign(k, t);
    }

    const QString rk = library::path_key(ref.path);
    const auto skipped = [&](const QString &k) { return k == rk || exclude.contains(k) || today.contains(k); };
    const library::OrderedMap<int> &after_counts = after_row(rk);
    const library::OrderedMap<double> &near_weights = near_row(rk);

    library::OrderedMap<Candidate> scored;
    // Looks up both rows whichever loop calls it, so a key found in both is scored once, with its
    // full score, and the second call returns at once.
    const auto consider = [&](const QString &k) {
        if (scored.contains(k) || skipped(k))
            return;
        const library::TrackPtr *t = by_key.find(k);
        if (!t)
            return;
        const int *a = after_counts.find(k);
        const double *n = near_weights.find(k);
        const int n_after = a ? *a : 0;
        const double n_near = n ? *n : 0.0;
        // Following directly weighs most: 2 times after and a near weight of 1.5 give 20 + 3 = 23.
        scored.insert_or_assign(k, Candidate{*t, 10.0 * n_after + 2.0 * n_near, n_after, n_near});
    };
    for (const auto &[k, w] : near_weights)
        consider(k);
    for (const auto &[k, c] : after_counts)
        consider(k);

    const auto fit = [&](const library::Track &t) { return text::keys::bpm_fit(ref.bpm, t.bpm); };
    const auto harmonic = [&](const library::Track &t) { return text::keys::harmonic_match(ref.key, t.key); };

    // Tested once, before the loop: every fitting track is added, even when that takes the total
    // past FILL_BELOW.
    if (qsizetype(scored.size()) < FILL_BELOW) {
        for (const auto &[k, t] : by_key) {
            if (scored.contains(k) || skipped(k) || t->playcount == 0)
                continue;
            // Both key and tempo must fit. Plays count up to 20, so this base score is at most 4,
            // below the 10 of a song that followed even once.
            if (harmonic(*t) && fit(*t) > 0)
                scored.insert_or_assign(k, Candidate{t, 0.2 * std::min(t->playcount, 20), 0, 0.0});
        }
    }

    struct Out {
        double score;
        library::TrackPtr track;
        QString reason;
    };
    std::vector<Out> out;
    out.reserve(scored.size());
    for (const auto &[k, c] : scored) {
        const double f = fit(*c.track);
        const bool h = harmonic(*c.track);
        // For a song that followed once, with a tempo fit of 1, a matching key and 30 plays: 10 +
        // 1 + 1.5 + 0.3 = 12.8.
        const double score = c.score + f + (h ? 1.5 : 0.0) + 0.01 * plays_of(k);
        QString reason;
        // The strongest link gives the reason: a song that both followed ref and has a near weight
        // is described by the first alone.
        if (c.n_after > 0)
            reason = QStringLiteral("ניגנת אחריו ") + QString::number(c.n_after) + QChar(0x00D7);
        else if (c.n_near > 0)
            reason = QStringLiteral("מאותם סטים");
        else
            reason = QStringLiteral("מתאים בסולם ובקצב");
        const QString sep = QStringLiteral(" \u00B7 ");
        if (h && !c.track->key.isEmpty())
            reason += sep + c.track->key;
        // The tempo is named only where it fits, so the text never offers a clashing one as a
        // reason.
        if (f > 0 && c.track->bpm != 0) {
            // The C library rounds an exact half to the even neighbour (126.5 gives 126);
            // QString::asprintf would round it up.
            char text[32];
            std::snprintf(text, sizeof text, "%.0f", c.track->bpm);
            reason += sep + QLatin1String(text);
        }
        out.push_back({score, c.track, reason});
    }
    // Stable, so equal scores keep their order from scored and the same input gives the same list.
    std::stable_sort(out.begin(), out.end(), [](const Out &a, const Out &b) { return a.score > b.score; });

    std::vector<Recommendation> result;
    // A negative limit becomes 0 and gives an empty list; unclamped, it would turn into a huge
    // size in the reserve below.
    const qsizetype n = std::min<qsizetype>(qsizetype(out.size()), std::max(limit, 0));
    result.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        result.emplace_back(out[size_t(i)].track, out[size_t(i)].reason);
    return result;
}

} // namespace velmora::search::history
