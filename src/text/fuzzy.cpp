// Fuzzy matching over code points: longest common subsequence by bit-parallel counting (one
// machine word per 64 pattern characters), and the ratio, partial ratio and token set ratio built
// on it.
#include "text/fuzzy.h"
#include "text/textutil.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace velmora::text::fuzzy {

namespace {

using Text = QVarLengthArray<char32_t, 128>;

void decode(QStringView s, Text &out) {
    out.clear();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(c, s[i + 1].unicode()));
            ++i;
        } else {
            out.append(c);
        }
    }
}

// Bits set in a word, inline (the library call is slow on a baseline x86-64 build).
inline int bit_count(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((x * 0x0101010101010101ull) >> 56);
}

// Character -> 64-bit value: flat tables below U+0100 and for the Hebrew block, an open-addressed
// table for everything else.
class CharBits {
public:
    CharBits() {
        std::memset(m_low, 0, sizeof m_low);
        std::memset(m_hebrew, 0, sizeof m_hebrew);
    }
    uint64_t get(char32_t c) const {
        if (c < 256)
            return m_low[c];
        if (c - HEBREW < HEBREW_SIZE)
            return m_hebrew[c - HEBREW];
        for (uint32_t i = hash(c);; i = (i + 1) & (SLOTS - 1)) {
            if (m_keys[i] == c)
                return m_vals[i];
            if (m_keys[i] == 0)
                return 0;
        }
    }
    uint64_t &at(char32_t c) {
        if (c < 256)
            return m_low[c];
        if (c - HEBREW < HEBREW_SIZE)
            return m_hebrew[c - HEBREW];
        uint32_t i = hash(c);
        while (m_keys[i] != 0 && m_keys[i] != c)
            i = (i + 1) & (SLOTS - 1);
        m_keys[i] = c;
        return m_vals[i];
    }

private:
    static constexpr char32_t HEBREW = 0x0590, HEBREW_SIZE = 0x70;
    static constexpr uint32_t SLOTS = 128; // at most 64 distinct characters: half full at most
    static uint32_t hash(char32_t c) { return (uint32_t(c) * 2654435761u) >> 25; }
    uint64_t m_low[256];
    uint64_t m_hebrew[HEBREW_SIZE];
    std::array<char32_t, SLOTS> m_keys{};
    std::array<uint64_t, SLOTS> m_vals{};
};

// Bit masks of a pattern's positions per character, one CharBits per 64 characters.
class Pattern {
public:
    Pattern() = default;
    explicit Pattern(const char32_t *s, qsizetype n) { assign(s, n); }
    void assign(const char32_t *s, qsizetype n) {
        m_len = n;
        m_blocks.assign(size_t((n + 63) / 64), CharBits());
        for (qsizetype i = 0; i < n; ++i)
            m_blocks[size_t(i / 64)].at(s[i]) |= uint64_t(1) << (i % 64);
    }
    qsizetype size() const { return m_len; }
    bool contains(char32_t c) const {
        for (const CharBits &b : m_blocks)
            if (b.get(c))
                return true;
        return false;
    }

    // Longest common subsequence of the pattern and t[0..n). When `prefix` is given, prefix[i]
    // receives the LCS with t[0..i+1) for every i < prefixCount.
    template <typename Ch> int lcs(const Ch *t, qsizetype n, int *prefix = nullptr, qsizetype prefix_count = 0) const {
        if (m_blocks.size() == 1) {
            const CharBits &pm = m_blocks[0];
            uint64_t row = ~uint64_t(0);
            qsizetype i = 0;
            for (const qsizetype recorded = std::min(n, prefix_count); i < recorded; ++i) {
                const uint64_t u = row & pm.get(t[i]);
                row = (row + u) | (row - u);
                prefix[i] = bit_count(~row);
            }
            for (; i < n; ++i) {
                const uint64_t u = row & pm.get(t[i]);
                row = (row + u) | (row - u);
            }
            return bit_count(~row);
        }
        QVarLengthArray<uint64_t, 8> row(qsizetype(m_blocks.size()));
        std::fill(row.begin(), row.end(), ~uint64_t(0));
        for (qsizetype i = 0; i < n; ++i) {
            uint64_t carry = 0;
            for (qsizetype w = 0; w < row.size(); ++w) {
                const uint64_t s = row[w];
                const uint64_t u = s & m_blocks[size_t(w)].get(t[i]);
                const uint64_t sum1 = s + u;
                const uint64_t x = sum1 + carry;
                carry = (sum1 < s) || (x < sum1);
                row[w] = x | (s - u);
            }
            if (i < prefix_count)
                prefix[i] = count(row);
        }
        return count(row);
    }

private:
    static int count(const QVarLengthArray<uint64_t, 8> &row) {
        int c = 0;
        for (uint64_t s : row)
            c += bit_count(~s);
        return c;
    }
    std::vector<CharBits> m_blocks;
    qsizetype m_len = 0;
};

// The same normalisation as everywhere: 100 * (1 - indel / lensum).
double ratio_of(qsizetype lcs, qsizetype lensum) {
    if (lensum == 0)
        return 100.0;
    const qsizetype dist = lensum - 2 * lcs;
    return (1.0 - double(dist) / double(lensum)) * 100.0;
}

// A text prepared for repeated scoring: code points, its pattern, its reversal's pattern, and the
// multiplicity of each distinct character.
struct Prepared {
    Text text;
    Pattern fwd, rev;
    CharBits ids;                  // character -> 1 + distinct index
    QVarLengthArray<int, 64> need; // distinct index -> occurrences in the text
    bool reversed = false;

    void prepare(QStringView s, bool with_reverse) {
        decode(s, text);
        fwd.assign(text.constData(), text.size());
        reversed = with_reverse;
        need.clear();
        ids = CharBits();
        if (!with_reverse)
            return;
        Text r(text.size());
        std::reverse_copy(text.cbegin(), text.cend(), r.begin());
        rev.assign(r.constData(), r.size());
        // The distinct-character table holds at most 64 characters above U+00FF; a longer text
        // leaves it empty and its windows go without the counting bound.
        if (text.size() <= 64) {
            for (char32_t c : text) {
                uint64_t &id = ids.at(c);
                if (!id) {
                    need.append(0);
                    id = uint64_t(need.size());
                }
                ++need[qsizetype(id - 1)];
            }
        }
    }
};

// Best window score of the prepared shorter text p against t (|p| <= |t|), or something below
// `cutoff` when no window reaches it.
// The text t is read as code points: UTF-32, or UTF-16 known to hold no surrogate.
template <typename Ch> double partial_against(const Prepared &p, const Ch *t, qsizetype len2, double cutoff) {
    const qsizetype len1 = p.text.size();
    // Prefix windows, and the LCS with the whole text, which bounds every window.
    QVarLengthArray<int, 64> pre(std::max<qsizetype>(len1 - 1, 1));
    const int whole = p.fwd.lcs(t, len2, pre.data(), len1 - 1);
    {
        double bound = ratio_of(whole, 2 * len1);
        if (whole < len1)
            bound = std::max(bound, ratio_of(whole, len1 + whole));
        if (bound < cutoff)
            return 0;
    }
    double best = 0;
    for (qsizetype i = 0; i + 1 < len1 && i < len2; ++i)
        best = std::max(best, ratio_of(pre[i], len1 + i + 1));

    // Windows of the full length, skipping those whose shared characters cannot beat the best.
    const bool counting = !p.need.isEmpty();
    QVarLengthArray<int, 64> have(p.need.size());
    std::fill(have.begin(), have.end(), 0);
    int shared = 0;
    auto id_of = [&](char32_t c) { return int(p.ids.get(c)) - 1; };
    auto enter = [&](char32_t c) {
        const int id = id_of(c);
        if (id >= 0 && have[id]++ < p.need[id])
            ++shared;
    };
    auto leave = [&](char32_t c) {
        const int id = id_of(c);
        if (id >= 0 && --have[id] < p.need[id])
            --shared;
    };
    if (counting)
        for (qsizetype k = 0; k < len1; ++k)
            enter(t[k]);
    for (qsizetype start = 0; start + len1 <= len2; ++start) {
        if (start > 0 && counting) {
            leave(t[start - 1]);
            enter(t[start + len1 - 1]);
        }
        if (counting) {
            const double bound = ratio_of(shared, 2 * len1);
            if (bound <= best || bound < cutoff)
                continue;
        }
        const int l = p.fwd.lcs(t + start, len1);
        best = std::max(best, ratio_of(l, 2 * len1));
        if (l == len1)
            return 100.0;
    }

    // Suffix windows shorter than the text: prefixes of both reversals.
    if (len1 > 1 && len2 > 0) {
        Text r(std::min(len2, len1 - 1));
        for (qsizetype i = 0; i < r.size(); ++i)
            r[i] = t[len2 - 1 - i];
        QVarLengthArray<int, 64> suf(r.size());
        p.rev.lcs(r.constData(), r.size(), suf.data(), r.size());
        for (qsizetype m = 1; m <= r.size(); ++m)
            best = std::max(best, ratio_of(suf[m - 1], len1 + m));
    }
    return best;
}

// Code points to UTF-16 as they are (QString::fromUcs4 would drop a leading U+FEFF).
QString to_qstring(const char32_t *s, qsizetype n) {
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = s[i];
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }
    return out;
}
// Copied unit for unit: a conversion from UTF-16 would drop a leading byte-order mark.
QString to_qstring(const char16_t *s, qsizetype n) { return QString(reinterpret_cast<const QChar *>(s), n); }

template <typename Ch>
double partial_prepared(const Prepared &shorter, const Ch *longer, qsizetype len2, const Prepared *longer_prepared,
                        double cutoff) {
    const qsizetype len1 = shorter.text.size();
    if (len1 == 0 || len2 == 0)
        return len1 == len2 ? 100.0 : 0.0;
    double best = partial_against(shorter, longer, len2, cutoff);
    if (best < 100.0 && len1 == len2) {
        // Equal lengths: the windows of either text against the other.
        Prepared other;
        if (!longer_prepared) {
            other.prepare(to_qstring(longer, len2), true);
            longer_prepared = &other;
        }
        best =
            std::max(best, partial_against(*longer_prepared, shorter.text.constData(), len1, std::max(cutoff, best)));
    }
    return best;
}

// Without an early exit, so the compiler can check several units at a time.
bool has_surrogate(QStringView s) {
    const char16_t *p = reinterpret_cast<const char16_t *>(s.data());
    unsigned any = 0;
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        any |= unsigned(char16_t(p[i] - 0xD800) < 0x800);
    return any != 0;
}

const char16_t *utf16(QStringView s) { return reinterpret_cast<const char16_t *>(s.data()); }

using Tokens = std::vector<std::u32string>;

Tokens sorted_tokens(QStringView s) {
    Text cps;
    decode(s, cps);
    Tokens tokens;
    std::u32string cur;
    for (char32_t c : cps) {
        if (text::is_space(c)) {
            if (!cur.empty())
                tokens.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        tokens.push_back(std::move(cur));
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return tokens;
}

std::u32string joined(const Tokens &t) {
    std::u32string s;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i)
            s.push_back(U' ');
        s += t[i];
    }
    return s;
}

qsizetype lcs_of(const std::u32string &a, const std::u32string &b) {
    if (a.empty() || b.empty())
        return 0;
    const std::u32string &p = a.size() <= b.size() ? a : b;
    const std::u32string &t = a.size() <= b.size() ? b : a;
    return Pattern(p.data(), qsizetype(p.size())).lcs(t.data(), qsizetype(t.size()));
}

// The token normalisation: 100 - 100 * dist / lensum.
double norm_distance(qsizetype dist, qsizetype lensum) {
    return lensum > 0 ? 100.0 - 100.0 * double(dist) / double(lensum) : 100.0;
}

double token_set(const Tokens &a, const Tokens &b) {
    if (a.empty() || b.empty())
        return 0;
    Tokens sect, ab, ba;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(sect));
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(ab));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(ba));
    if (!sect.empty() && (ab.empty() || ba.empty()))
        return 100.0;
    const std::u32string ab_j = joined(ab), ba_j = joined(ba);
    const qsizetype ab_len = qsizetype(ab_j.size()), ba_len = qsizetype(ba_j.size());
    const qsizetype sect_len = qsizetype(joined(sect).size());
    const qsizetype sep = sect_len ? 1 : 0;
    const qsizetype sect_ab_len = sect_len + sep + ab_len, sect_ba_len = sect_len + sep + ba_len;
    // sect+ab against sect+ba differ only in their rests.
    const qsizetype dist = ab_len + ba_len - 2 * lcs_of(ab_j, ba_j);
    double result = norm_distance(dist, sect_ab_len + sect_ba_len);
    if (!sect_len)
        return result;
    // sect against sect+ab and sect+ba: only the rest (and one space) differs.
    result = std::max(result, norm_distance(sep + ab_len, sect_len + sect_ab_len));
    result = std::max(result, norm_distance(sep + ba_len, sect_len + sect_ba_len));
    return result;
}

} // namespace

double ratio(QStringView a, QStringView b) {
    Text ta, tb;
    decode(a, ta);
    decode(b, tb);
    if (ta.isEmpty() || tb.isEmpty())
        return ratio_of(0, ta.size() + tb.size());
    const Text &p = ta.size() <= tb.size() ? ta : tb;
    const Text &t = ta.size() <= tb.size() ? tb : ta;
    return ratio_of(Pattern(p.constData(), p.size()).lcs(t.constData(), t.size()), p.size() + t.size());
}

double partial_ratio(QStringView a, QStringView b) {
    Text ta, tb;
    decode(a, ta);
    decode(b, tb);
    const bool a_shorter = ta.size() <= tb.size();
    Prepared shorter;
    shorter.prepare(a_shorter ? a : b, true);
    const Text &longer = a_shorter ? tb : ta;
    return partial_prepared(shorter, longer.constData(), longer.size(), nullptr, 0);
}

double token_set_ratio(QStringView a, QStringView b) { return token_set(sorted_tokens(a), sorted_tokens(b)); }

namespace {

// extract over count choices, the one at index given by at(index); the matches' texts are left
// empty for the caller.
template <typename At>
std::vector<Match> extract_from(QStringView query, qsizetype count, const At &at, Scorer scorer, qsizetype limit,
                                double score_cutoff) {
    const size_t keep = limit < 0 ? size_t(count) : size_t(limit);
    std::vector<Match> best; // sorted: score descending, index ascending
    if (keep == 0)
        return best;
    best.reserve(std::min<size_t>(keep, size_t(count)) + 1);

    Prepared q;
    q.prepare(query, scorer == Scorer::PartialRatio);
    const Tokens q_tokens = scorer == Scorer::TokenSetRatio ? sorted_tokens(query) : Tokens();
    Text t;

    for (qsizetype index = 0; index < count; ++index) {
        // What a choice must reach to be kept: the cut-off, and once the list is full, more than
        // its last entry (an equal score comes later in the choices and loses the tie).
        const bool full = best.size() == keep;
        const double need = full ? std::max(score_cutoff, best.back().score) : score_cutoff;
        const QStringView choice = at(index);
        double score = 0;
        switch (scorer) {
        case Scorer::Ratio: {
            const bool plain = !has_surrogate(choice);
            if (!plain)
                decode(choice, t);
            const qsizetype n = plain ? choice.size() : t.size();
            const qsizetype lensum = q.text.size() + n;
            if (ratio_of(std::min(q.text.size(), n), lensum) < need)
                continue;
            if (q.text.isEmpty() || n == 0)
                score = ratio_of(0, lensum);
            else
                score = ratio_of(plain ? q.fwd.lcs(utf16(choice), n) : q.fwd.lcs(t.constData(), n), lensum);
            break;
        }
        case Scorer::PartialRatio: {
            const bool plain = !has_surrogate(choice);
            if (!plain)
                decode(choice, t);
            const qsizetype n = plain ? choice.size() : t.size();
            if (q.text.size() <= n) {
                score = plain ? partial_prepared(q, utf16(choice), n, nullptr, need)
                              : partial_prepared(q, t.constData(), n, nullptr, need);
            } else {
                Prepared c;
                c.prepare(choice, true);
                score = partial_prepared(c, q.text.constData(), q.text.size(), &q, need);
            }
            break;
        }
        case Scorer::TokenSetRatio: score = token_set(q_tokens, sorted_tokens(choice)); break;
        }
        if (score < score_cutoff || (full && score <= best.back().score))
            continue;
        auto pos =
            std::upper_bound(best.begin(), best.end(), score, [](double s, const Match &m) { return s > m.score; });
        best.insert(pos, Match{QString(), score, index});
        if (best.size() > keep)
            best.pop_back();
    }
    return best;
}

} // namespace

std::vector<Match> extract(QStringView query, const QStringList &choices, Scorer scorer, qsizetype limit,
                           double score_cutoff) {
    std::vector<Match> best = extract_from(
        query, choices.size(), [&](qsizetype i) { return QStringView(choices[i]); }, scorer, limit, score_cutoff);
    for (Match &m : best)
        m.choice = choices[m.index];
    return best;
}

std::vector<Match> extract_views(QStringView query, std::span<const QStringView> choices, Scorer scorer,
                                 qsizetype limit, double score_cutoff) {
    std::vector<Match> best = extract_from(
        query, qsizetype(choices.size()), [&](qsizetype i) { return choices[std::size_t(i)]; }, scorer, limit,
        score_cutoff);
    for (Match &m : best)
        m.choice = choices[std::size_t(m.index)].toString();
    return best;
}

} // namespace velmora::text::fuzzy
