// Fuzzy matching: hand-checked scores, an independent dynamic-programming reference over random
// texts (short, long and across the 64-character word size), and extract's ordering and cut-off.
#include "text/fuzzy.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace velmora::text::fuzzy;

namespace {

struct Scored {
    QString a, b;
    double score;
};

TEST(Fuzzy, RatioByHand) {
    const Scored rows[] = {
        {"ptk", "pt", 80.0},
        {"", "", 100.0},
        {"a", "", 0.0},
        {"abc", "xyz", 0.0},
        {"this is a test", "this is a test!", 100.0 * (1 - 1.0 / 29)},
        {u"שלום עולם"_qs, u"שלומ עולמ"_qs, 100.0 * (1 - 4.0 / 18)},
        // a character outside the BMP is one character: 1 of 2 shared
        {u"\U0001F3B5a"_qs, u"\U0001F3B6a"_qs, 50.0},
    };
    for (const Scored &r : rows) {
        EXPECT_NEAR(ratio(r.a, r.b), r.score, 1e-9) << r.a.toStdString() << " / " << r.b.toStdString();
        EXPECT_NEAR(ratio(r.b, r.a), r.score, 1e-9);
    }
}

TEST(Fuzzy, PartialRatioByHand) {
    const Scored rows[] = {
        {"abc", "xxabcxx", 100.0},
        {"this is a test", "this is a test!", 100.0},
        {"", "", 100.0},
        {"", "a", 0.0},
        {"a", "", 0.0},
        // best at the end: the partial window "fuzz" (4 of 5 shared over 9 characters)
        {"fuzzy", "wuzzy fuzz", 100.0 * (1 - 1.0 / 9)},
        // best at the start: the partial window "cd"
        {"abcd", "cdxxxxxx", 100.0 * (1 - 2.0 / 6)},
        // equal lengths: windows of either text against the other
        {"abcd", "bcda", 100.0 * (1 - 1.0 / 7)},
        // a zero-width no-break space at the start is a character like any other
        {u"ab\uFEFF"_qs, u"\uFEFFab"_qs, 80.0},
        {"xyz", "abc", 0.0},
    };
    for (const Scored &r : rows) {
        EXPECT_NEAR(partial_ratio(r.a, r.b), r.score, 1e-9) << r.a.toStdString() << " / " << r.b.toStdString();
        EXPECT_NEAR(partial_ratio(r.b, r.a), r.score, 1e-9);
    }
}

TEST(Fuzzy, TokenSetRatioByHand) {
    const Scored rows[] = {
        {"x y", "z w", 100.0 - 100.0 * 4 / 6},
        {"a b", "b a", 100.0},
        {"fuzzy was a bear", "fuzzy fuzzy was a bear", 100.0},
        {"", "a", 0.0},
        {"  ", "  ", 0.0},
        {"new york mets", "new york yankees", 100.0 - 100.0 * 5 / 21},
        // separated by any white space, not only spaces
        {u"b\u00A0a"_qs, "a\tb", 100.0},
    };
    for (const Scored &r : rows) {
        EXPECT_NEAR(token_set_ratio(r.a, r.b), r.score, 1e-9) << r.a.toStdString() << " / " << r.b.toStdString();
        EXPECT_NEAR(token_set_ratio(r.b, r.a), r.score, 1e-9);
    }
}

// ---- Reference by dynamic programming ----------------------------------------------------------

std::vector<char32_t> cps(const QString &s) {
    std::vector<char32_t> v;
    for (char32_t c : s.toUcs4())
        v.push_back(c);
    return v;
}

int lcs_dp(const std::vector<char32_t> &a, size_t a0, size_t an, const std::vector<char32_t> &b, size_t b0, size_t bn) {
    std::vector<int> prev(bn + 1, 0), cur(bn + 1, 0);
    for (size_t i = 1; i <= an; ++i) {
        for (size_t j = 1; j <= bn; ++j)
            cur[j] = a[a0 + i - 1] == b[b0 + j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        std::swap(prev, cur);
    }
    return prev[bn];
}

double ratio_ref(size_t lcs, size_t lensum) {
    return lensum == 0 ? 100.0 : (1.0 - double(lensum - 2 * lcs) / double(lensum)) * 100.0;
}

double partial_ref(const QString &x, const QString &y) {
    auto s = cps(x), t = cps(y);
    if (s.size() > t.size())
        std::swap(s, t);
    if (s.empty())
        return t.empty() ? 100.0 : 0.0;
    auto best = [](const std::vector<char32_t> &p, const std::vector<char32_t> &q) {
        const size_t n = p.size(), m = q.size();
        double b = 0;
        for (size_t i = 1; i < n && i <= m; ++i) // windows cut at the start
            b = std::max(b, ratio_ref(lcs_dp(p, 0, n, q, 0, i), n + i));
        for (size_t k = 0; k + n <= m; ++k) // full windows
            b = std::max(b, ratio_ref(lcs_dp(p, 0, n, q, k, n), 2 * n));
        for (size_t k = m - std::min(m, n - 1); k < m; ++k) // windows cut at the end
            if (m - k < n)
                b = std::max(b, ratio_ref(lcs_dp(p, 0, n, q, k, m - k), n + m - k));
        return b;
    };
    double r = best(s, t);
    if (s.size() == t.size())
        r = std::max(r, best(t, s));
    return r;
}

QString random_text(QRandomGenerator &rng, int len, const QString &alphabet) {
    QString s;
    for (int i = 0; i < len; ++i)
        s.append(alphabet[int(rng.bounded(alphabet.size()))]);
    return s;
}

TEST(Fuzzy, AgreesWithDynamicProgrammingOnRandomTexts) {
    QRandomGenerator rng(20261217);
    // Small alphabets give many matches; Hebrew letters exercise the table above U+00FF.
    const QString alphabets[] = {"ab", "abcde ", u"אבגדהו ab"_qs};
    const int lengths[] = {0, 1, 2, 5, 13, 40, 63, 64, 65, 100, 130, 200};
    int pairs = 0;
    for (const QString &alphabet : alphabets) {
        for (int la : lengths) {
            for (int lb : lengths) {
                if (la > 64 && lb > 64 && (la + lb) > 260)
                    continue;
                const QString a = random_text(rng, la, alphabet), b = random_text(rng, lb, alphabet);
                const auto ca = cps(a), cb = cps(b);
                const double want = ratio_ref(lcs_dp(ca, 0, ca.size(), cb, 0, cb.size()), ca.size() + cb.size());
                ASSERT_DOUBLE_EQ(ratio(a, b), want) << la << " x " << lb;
                if (la <= 130 && lb <= 130) {
                    ASSERT_DOUBLE_EQ(partial_ratio(a, b), partial_ref(a, b))
                        << la << " x " << lb << ": " << a.toStdString() << " / " << b.toStdString();
                }
                ++pairs;
            }
        }
    }
    // Equal lengths around the word size, and a needle that occurs whole.
    for (int n : {3, 64, 65}) {
        const QString a = random_text(rng, n, "abc"), b = random_text(rng, n, "abc");
        EXPECT_DOUBLE_EQ(partial_ratio(a, b), partial_ref(a, b)) << n;
        EXPECT_EQ(partial_ratio(a, "zz" + a + "zz"), 100.0) << n;
    }
    EXPECT_GT(pairs, 300);
}

// ---- extract ------------------------------------------------------------------------------------

TEST(Fuzzy, ExtractOrdersByScoreThenIndex) {
    const QStringList choices{"abcd", "abcx", "zzzz", "abcd", "abxx", "abcx"};
    const auto all = extract(u"abcd", choices, Scorer::Ratio, -1, 0);
    ASSERT_EQ(all.size(), 6u);
    const qsizetype order[] = {0, 3, 1, 5, 4, 2};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(all[i].index, order[i]) << i;
        EXPECT_EQ(all[i].choice, choices[order[i]]);
        EXPECT_DOUBLE_EQ(all[i].score, ratio(u"abcd", choices[order[i]]));
    }
    // A limit keeps the earliest of equal scores; the cut-off keeps scores at or above it.
    const auto two = extract(u"abcd", choices, Scorer::Ratio, 3, 0);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[2].index, 1);
    const auto cut = extract(u"abcd", choices, Scorer::Ratio, -1, 75.0);
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_EQ(cut.back().score, 75.0);
    EXPECT_TRUE(extract(u"abcd", choices, Scorer::Ratio, 0, 0).empty());
    EXPECT_TRUE(extract(u"abcd", {}, Scorer::Ratio, 5, 0).empty());
    EXPECT_TRUE(extract(u"abcd", choices, Scorer::Ratio, 5, 101).empty());
}

TEST(Fuzzy, ExtractMatchesScoringEveryChoice) {
    // Whatever extract skips early, its answer equals scoring every choice and sorting.
    QRandomGenerator rng(7);
    QStringList choices;
    for (int i = 0; i < 400; ++i)
        choices.append(random_text(rng, int(rng.bounded(1, 70)), "abcdef gh"));
    choices.append("");
    // A leading U+FEFF is a character like any other, never a byte-order mark to drop.
    const QString bom(QChar(char16_t(0xfeff)));
    choices << bom + "lov" << bom + "love" << bom + "ab"
            << "lo" + bom + "v";
    struct Case {
        Scorer scorer;
        double (*fn)(QStringView, QStringView);
        QString query;
        qsizetype limit;
        double cutoff;
    };
    const Case cases[] = {
        {Scorer::PartialRatio, partial_ratio, "abc de", 20, 82},
        {Scorer::PartialRatio, partial_ratio, "bad cafe", 20, 0},
        {Scorer::PartialRatio, partial_ratio, random_text(rng, 90, "abcdef gh"), 10, 0},
        {Scorer::PartialRatio, partial_ratio, "", 5, 0},
        {Scorer::Ratio, ratio, "face bead", 15, 30},
        {Scorer::TokenSetRatio, token_set_ratio, "ab cd ef", 10, 0},
        {Scorer::PartialRatio, partial_ratio, "love", 8, 0},
        {Scorer::PartialRatio, partial_ratio, bom + "love", 8, 0},
    };
    for (const Case &c : cases) {
        std::vector<Match> want;
        for (qsizetype i = 0; i < choices.size(); ++i) {
            const double s = c.fn(c.query, choices[i]);
            if (s >= c.cutoff)
                want.push_back({choices[i], s, i});
        }
        std::stable_sort(want.begin(), want.end(), [](const Match &x, const Match &y) { return x.score > y.score; });
        if (qsizetype(want.size()) > c.limit)
            want.resize(size_t(c.limit));
        const auto got = extract(c.query, choices, c.scorer, c.limit, c.cutoff);
        ASSERT_EQ(got.size(), want.size()) << c.query.toStdString();
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].index, want[i].index) << c.query.toStdString() << " #" << i;
            EXPECT_DOUBLE_EQ(got[i].score, want[i].score);
        }
    }
}

} // namespace
