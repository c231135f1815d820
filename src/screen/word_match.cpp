#include "screen/word_match.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

namespace velmora::screen {

namespace {

// Letters recognition takes for one another in small interface labels, both ways round.
constexpr std::array<std::pair<char16_t, char16_t>, 12> LOOK_ALIKES{{
    {u'€', u'E'},
    {u'<', u'K'},
    {u'0', u'O'},
    {u'|', u'I'},
    {u'l', u'I'},
    {u'1', u'I'},
    {u'!', u'I'},
    {u'|', u'l'},
    {u'1', u'l'},
    {u'!', u'l'},
    {u'5', u'S'},
    {u'8', u'B'},
}};

bool alike(QChar seen, QChar want, LetterCase letter_case) {
    if (seen == want)
        return true;
    auto same = [](QChar a, QChar b) { return a == b; };
    if (letter_case == LetterCase::Fold) {
        if (seen.toLower() == want.toLower())
            return true;
        for (const auto &[a, b] : LOOK_ALIKES) {
            const QChar s = seen.toUpper(), w = want.toUpper();
            if ((same(s, QChar(a).toUpper()) && same(w, QChar(b).toUpper())) ||
                (same(s, QChar(b).toUpper()) && same(w, QChar(a).toUpper())))
                return true;
        }
        return false;
    }
    return std::any_of(LOOK_ALIKES.begin(), LOOK_ALIKES.end(), [&](const auto &p) {
        return (seen == QChar(p.first) && want == QChar(p.second)) ||
               (seen == QChar(p.second) && want == QChar(p.first));
    });
}

// Letters lost, added or changed between the two, look-alikes counting as the same letter.
int edits(const QString &seen, const QString &want, LetterCase letter_case) {
    const qsizetype n = seen.size(), m = want.size();
    std::vector<int> row(std::size_t(m) + 1), next(std::size_t(m) + 1);
    for (qsizetype j = 0; j <= m; ++j)
        row[std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        next[0] = int(i);
        for (qsizetype j = 1; j <= m; ++j) {
            const int change = alike(seen[i - 1], want[j - 1], letter_case) ? 0 : 1;
            next[std::size_t(j)] =
                std::min({row[std::size_t(j)] + 1, next[std::size_t(j - 1)] + 1, row[std::size_t(j - 1)] + change});
        }
        std::swap(row, next);
    }
    return row[std::size_t(m)];
}

bool alike_prefix(const QString &seen, const QString &want, LetterCase letter_case) {
    if (seen.size() > want.size())
        return false;
    for (qsizetype i = 0; i < seen.size(); ++i)
        if (!alike(seen[i], want[i], letter_case))
            return false;
    return true;
}

bool is_mark(QChar c) {
    return !c.isLetterOrNumber() && c != u'(' && c != u')' && c != u'[' && c != u']' && c != u'|' && c != u'<' &&
           c != u'€' && c != u'!';
}

// Printed as given: a word in capitals is read without small letters, a capitalised word with
// its first letter a capital and no capitals after it (look-alikes of I and l aside), so that one
// letter off never turns "Collection" into "collection" or "AUTOMIX" into "Automix".
bool same_case(const QString &seen, const QString &want) {
    const bool capitals = std::none_of(want.begin(), want.end(), [](QChar c) { return c.isLower(); });
    const bool capitalised = !want.isEmpty() && want[0].isUpper() &&
                             std::none_of(want.begin() + 1, want.end(), [](QChar c) { return c.isUpper(); });
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const QChar c = seen[i];
        if (capitals && c.isLower() && c != u'l')
            return false;
        if (capitalised && i == 0 && c.isLower())
            return false;
        if (capitalised && i > 0 && c.isUpper() && c != u'I')
            return false;
    }
    return true;
}

} // namespace

QString without_marks(const QString &text) {
    qsizetype from = 0, to = text.size();
    while (from < to && is_mark(text[from]))
        ++from;
    while (to > from && is_mark(text[to - 1]))
        --to;
    // Quotes inside a word are a letter misread ("AU""OMIX"): they go, and the word is one letter off.
    static const QRegularExpression QUOTES(QStringLiteral("[\"'`\u2018\u2019\u201C\u201D\u00AB\u00BB]"));
    return text.mid(from, to - from).remove(QUOTES);
}

bool reads_as(const QString &text, const QString &want, LetterCase letter_case) {
    const QString seen = without_marks(text);
    if (seen.isEmpty() || (letter_case == LetterCase::Exact && !same_case(seen, want)))
        return false;
    // A capital U whose two strokes were read apart, as an L and an I ("ALITOMIX" for AUTOMIX).
    static const QLatin1StringView U_APART("LI");
    if (want.contains(u'U') && !want.contains(U_APART) && seen.contains(U_APART) &&
        reads_as(QString(seen).replace(U_APART, QStringLiteral("U")), want, letter_case))
        return true;
    if (seen.size() == want.size() && alike_prefix(seen, want, letter_case))
        return true;
    if (want.size() < 5)
        return false;
    if (seen.size() >= 5 && seen.size() * 5 >= want.size() * 3 && alike_prefix(seen, want, letter_case))
        return true;
    return std::abs(seen.size() - want.size()) <= 1 && edits(seen, want, letter_case) <= 1;
}

bool begins_as(const QString &text, QLatin1StringView prefix) {
    const QString seen = without_marks(text);
    return seen.size() >= prefix.size() && alike_prefix(seen.left(prefix.size()), QString(prefix), LetterCase::Fold);
}

Words with_joined_pieces(const Words &words, int max_gap) {
    // The word that follows each one on its row, nearest first.
    std::vector<std::optional<std::size_t>> next(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordBox &a = words[i];
        int best = 0;
        for (std::size_t j = 0; j < words.size(); ++j) {
            const WordBox &b = words[j];
            if (j == i || b.x <= a.x)
                continue;
            const int low = std::min(a.height, b.height);
            const int overlap = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            if (std::abs(a.y - b.y) > 6 && overlap * 2 < low)
                continue;
            const int gap = b.x - (a.x + a.width);
            if (gap < -2 || gap > std::max(max_gap, low / 2))
                continue;
            if (!next[i] || gap < best) {
                next[i] = j;
                best = gap;
            }
        }
    }
    Words out = words;
    for (std::size_t i = 0; i < words.size(); ++i) {
        WordBox run = words[i];
        std::optional<std::size_t> at = next[i];
        for (int pieces = 2; pieces <= 3 && at; ++pieces, at = next[*at]) {
            const WordBox &b = words[*at];
            const int right = std::max(run.x + run.width, b.x + b.width),
                      bottom = std::max(run.y + run.height, b.y + b.height);
            run.text += b.text;
            run.y = std::min(run.y, b.y);
            run.width = right - run.x;
            run.height = bottom - run.y;
            out.push_back(run);
        }
    }
    return out;
}

} // namespace velmora::screen
