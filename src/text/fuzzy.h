#pragma once
// Fuzzy string matching on code points, without any pre-processing (callers pass text already in
// search form). Scores run from 0 to 100 and are not rounded.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>
#include <vector>

namespace velmora::text::fuzzy {

// 100 * (1 - indel / (|a| + |b|)); indel = |a| + |b| - 2 * LCS. Two empty texts give 100.
double ratio(QStringView a, QStringView b);
// Best ratio of the shorter text against every window of the longer one of the same length,
// the partial windows at both ends included; 100 when the shorter occurs whole.
double partial_ratio(QStringView a, QStringView b);
// Ratio over the sorted unique words of both texts, their intersection and the rest.
double token_set_ratio(QStringView a, QStringView b);

enum class Scorer { Ratio, PartialRatio, TokenSetRatio };

struct Match {
    QString choice;
    double score = 0;
    qsizetype index = 0;
};

// The choices scoring at least `score_cutoff` against `query`, best first, ties by index; at
// most `limit` of them (a negative limit keeps all).
std::vector<Match> extract(QStringView query, const QStringList &choices, Scorer scorer = Scorer::Ratio,
                           qsizetype limit = 5, double score_cutoff = 0);
// The same over texts held elsewhere, alive during the call.
std::vector<Match> extract_views(QStringView query, std::span<const QStringView> choices, Scorer scorer = Scorer::Ratio,
                                 qsizetype limit = 5, double score_cutoff = 0);

} // namespace velmora::text::fuzzy
