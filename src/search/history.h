#pragma once
// The DJ's play history: Traktor's history files and the other DJ programs' history sets turned
// into the tables behind the next-song suggestions (which song followed which, which were played
// close together, how often each was played, and what was played today).
//
// GUI thread only. Callers call reload_if_changed() right before they read the tables; it rereads
// the sets only when their change stamp moved.
#include "library/ordered_map.h"
#include "library/foreign.h"
#include "library/track.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::search::history {

// Shortest play, in seconds, that counts as played.
inline constexpr double MIN_SECONDS = 30;
// Places before and after a song that count as near it.
inline constexpr int WINDOW = 4;

// The folder "History" beside the Traktor collection in use, or none.
std::optional<QString> history_dir();

// Change stamp of the sets: Traktor's history files (count, newest modification time) and the
// extra sets (count, total number of paths).
struct Stamp {
    qsizetype files = 0;
    double newest = 0.0;
    qsizetype extra = 0;
    qsizetype paths = 0;
    friend bool operator==(const Stamp &, const Stamp &) = default;
};

// One suggestion: a track of the caller's list and why it is suggested.
using Recommendation = std::pair<library::TrackPtr, QString>;

class History {
public:
    // The other DJ programs' history sets (name, paths in play order); they carry their date in
    // the name.
    using ExtraSets = std::function<QList<library::HistorySet>()>;

    explicit History(ExtraSets extra_sets = {}, std::function<bool()> use_traktor = {});

    // Rereads every set when the stamp changed; empties the history when nothing is left to read.
    // Throws when a listed history file vanishes or cannot be read; the tables stay as they were.
    void reload_if_changed();
    // Replaces the sets and recomputes after, near and plays from them.
    void _build(QList<QStringList> sets);

    // What to play after `ref`: songs played after it or near it, then (with fewer than 15 of
    // those) played songs that fit it in key and tempo; best first, at most `limit`.
    std::vector<Recommendation> recommend(const library::Track &ref, const std::vector<library::TrackPtr> &tracks,
                                          const QSet<QString> &exclude = {}, int limit = 40) const;

    // Rows of the tables; an absent key gives an empty row or 0.
    const library::OrderedMap<int> &after_row(const QString &key) const;
    const library::OrderedMap<double> &near_row(const QString &key) const;
    int plays_of(const QString &key) const { return plays.value(key, 0); }

    ExtraSets extra_sets;
    std::function<bool()> use_traktor;
    // Local time; "today" is worked out from it at each rebuild. Replaceable for tests.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    std::optional<Stamp> stamp;
    QList<QStringList> sets;
    QHash<QString, library::OrderedMap<int>> after;
    QHash<QString, library::OrderedMap<double>> near;
    QHash<QString, int> plays;
    QSet<QString> today;
};

} // namespace velmora::search::history
