// Musical keys: notations, colours, the Camelot wheel and tempo fit.
#include "text/keys.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velmora::text::keys;

namespace {

TEST(KeyText, ReadsEveryNotation) {
    const std::pair<QString, QString> rows[] = {
        {"8A", "Am"},
        {"8 a", "Am"},
        {"08A", "Am"},
        {"10B", "D"},
        {"13A", "13A"},
        {"0A", "0A"},
        {"1m", "Am"},
        {"1d", "C"},
        {"6D", "B"},
        {"12m", "Dm"},
        {"6m", "G#m"},
        {"13m", "13m"},
        {"am", "Am"},
        {"AM", "A"},
        {"A minor", "Am"},
        {"A MINOR", "Am"},
        {"A maj", "A"},
        {"F# min", "F#m"},
        {u"F♯m"_qs, "F#m"},
        {u"G ♭"_qs, "F#"},
        {"Abm", "G#m"},
        {"G#", "Ab"},
        {"E#", "F"},
        {"Cb", "B"},
        {"B#", "C"},
        {"bb", "Bb"},
        {"AB", "A"},
        {"EBM", "E"},
        {"Amin", "Am"},
        {"Cmaj7", "Cmaj"},
        {"Minor", "Mino"},
        {"1A/2A", "1A/2"},
        {"Abc def", "Abc "},
        {"xyz", "xyz"},
        {"  Am  ", "Am"},
        {"CM", "C"},
        {"CMIN", "Cm"},
        {"Gbm", "F#m"},
        {"A#m", "Bbm"},
        {"Dbm", "C#m"},
        {"C#", "Db"},
        {"C Major", "C"},
        {"123A", "123A"},
        {u"\U0001F3B5\U0001F3B5abc"_qs, u"\U0001F3B5\U0001F3B5ab"_qs},
        {"", ""},
        {"   ", ""},
        {QString(), ""},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(normalize_key_text(in), out) << in.toStdString();
}

TEST(KeyText, CamelotAndOpenKeyCoverTheWholeWheel) {
    // Every Camelot code reads to a name whose own Camelot position is that code, and Open Key n
    // is Camelot ((n + 6) mod 12) + 1.
    for (int n = 1; n <= 12; ++n) {
        for (char l : {'A', 'B'}) {
            const QString name = normalize_key_text(QString::number(n) + QLatin1Char(l));
            EXPECT_EQ(camelot(name), (Camelot{n, l})) << n << l;
            const int open = ((n + 4) % 12) + 1; // the Open Key number of Camelot n
            EXPECT_EQ(normalize_key_text(QString::number(open) + (l == 'A' ? "m" : "d")), name) << n << l;
        }
    }
}

TEST(TraktorKey, NumbersToNames) {
    const std::pair<QVariant, QString> rows[] = {
        {0, "C"},       {11, "B"},  {12, "Cm"}, {21, "Am"}, {"21", "Am"},
        {" 21 ", "Am"}, {23, "Bm"}, {24, ""},   {-1, ""},   {QVariant(), ""},
        {"5.0", ""},    {"x", ""},  {5.7, "F"}, {"", ""},   {QVariant(std::numeric_limits<double>::quiet_NaN()), ""},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(traktor_key_name(in), out) << in.toString().toStdString();
}

TEST(KeyColours, AllTwentyFourNames) {
    // The twelve major keys in pitch order.
    struct Row {
        QString name, hex, soft, text;
    };
    const Row rows[] = {
        {"C", "#ff0078", "#5a0f36", "#ff73b5"},  {"Db", "#90ff00", "#395b12", "#c2ff73"},
        {"D", "#0028ff", "#0e1b5f", "#7389ff"},  {"Eb", "#ff7800", "#5a3312", "#ffb573"},
        {"E", "#0088b8", "#0e3849", "#73bed8"},  {"F", "#ff0000", "#5a0f12", "#ff7373"},
        {"F#", "#00ff00", "#0e5b12", "#73ff73"}, {"G", "#a000c8", "#3e0f4e", "#cb73e1"},
        {"Ab", "#ffc800", "#5a4b12", "#ffe173"}, {"A", "#0064ff", "#0e2d5f", "#73aaff"},
        {"Bb", "#ff4000", "#5a2212", "#ff9673"}, {"B", "#00ff80", "#0e5b39", "#73ffb9"},
    };
    // Each minor key wears its relative major's colours (a minor third up: Am -> C).
    const char *minors[] = {"Cm", "C#m", "Dm", "Ebm", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "Bbm", "Bm"};
    for (int pc = 0; pc < 12; ++pc) {
        for (const QString &name : {rows[pc].name, QString(minors[(pc + 9) % 12])}) {
            const Row &r = rows[pc];
            EXPECT_EQ(key_hex(name), r.hex) << name.toStdString();
            const auto soft = key_soft_hex(name);
            ASSERT_TRUE(soft) << name.toStdString();
            EXPECT_EQ(soft->first, r.soft) << name.toStdString();
            EXPECT_EQ(soft->second, r.text) << name.toStdString();
        }
    }
    EXPECT_EQ(key_soft("Dm"), std::make_pair(Rgb{90, 15, 18}, Rgb{255, 115, 115}));
    // 20 + 235 * 0.3 is exactly 90.5: the half goes to the even neighbour
    EXPECT_EQ(key_soft("C"), std::make_pair(Rgb{90, 15, 54}, Rgb{255, 115, 181}));
    for (const QString &bad : {QString("am"), QString("C#"), QString(""), QString("8A"), QString()}) {
        EXPECT_EQ(key_hex(bad), "");
        EXPECT_FALSE(key_soft(bad));
        EXPECT_FALSE(key_soft_hex(bad));
    }
}

TEST(Camelot, PositionsAndNonNames) {
    EXPECT_EQ(camelot("Am"), (Camelot{8, 'A'}));
    EXPECT_EQ(camelot("C"), (Camelot{8, 'B'}));
    EXPECT_EQ(camelot("G#m"), (Camelot{1, 'A'}));
    EXPECT_EQ(camelot("E"), (Camelot{12, 'B'}));
    for (const char *bad : {"8A", "am", "C#", "", "Gb"})
        EXPECT_FALSE(camelot(bad)) << bad;
}

TEST(HarmonicMatch, WholeMatrixFromTheWheel) {
    // The wheel by itself: going round the circle of fifths, minor keys on the inner ring (A) and
    // their relative majors (a minor third up) on the outer ring (B), starting at G#m / B.
    const char *names[] = {"C",  "Db",  "D",  "Eb",  "E",  "F",  "F#",  "G",  "Ab",  "A",  "Bb",  "B",
                           "Cm", "C#m", "Dm", "Ebm", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "Bbm", "Bm"};
    auto wheel = [](int idx) -> std::pair<int, bool> { // (position 0..11 on the circle, minor)
        const bool minor = idx >= 12;
        const int pc = idx % 12;
        const int relative_major = minor ? (pc + 3) % 12 : pc;
        // B (pitch class 11) is position 0; each step clockwise is a fifth (7 semitones) up.
        for (int pos = 0; pos < 12; ++pos)
            if ((11 + 7 * pos) % 12 == relative_major)
                return {pos, minor};
        return {-1, minor};
    };
    int matches = 0;
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 24; ++j) {
            const auto [pi, mi] = wheel(i);
            const auto [pj, mj] = wheel(j);
            const int d = ((pi - pj) % 12 + 12) % 12;
            const bool expected = mi == mj ? (d == 0 || d == 1 || d == 11) : pi == pj;
            EXPECT_EQ(harmonic_match(names[i], names[j]), expected) << names[i] << " / " << names[j];
            matches += expected;
        }
    }
    EXPECT_EQ(matches, 24 * 4); // itself, two neighbours, the relative key
    const std::pair<const char *, const char *> never[] = {{"8A", "8A"}, {"Am", ""}, {"am", "Am"}, {"Db", "C#m"}};
    for (const auto &[a, b] : never)
        EXPECT_FALSE(harmonic_match(a, b)) << a << " / " << b;
}

TEST(BpmFit, ScoresInExactDoubleArithmetic) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double ref, bpm, score;
    };
    const Row rows[] = {
        {120, 123, 1.0}, {124, 128, 1.0}, {120, 125, 0.4}, {120, 129, 0.4}, {120, 130, 0.0},   {120, 140, -1.5},
        {128, 64, 1.0},  {90, 180, 1.0},  {128, 70, 0.0},  {60, 240, -1.5}, {100, 104, 0.4},   {100, 96, 0.4},
        {100, 48, 0.4},  {100, 92, 0.4},  {92, 100, 0.0},  {100, 108, 0.0}, {100, 115, 0.0},   {100, 85, -1.5},
        {0, 120, 0.0},   {120, 0, 0.0},   {nan, 120, 0.0}, {120, nan, 0.0}, {100, 103.5, 1.0}, {100, 50, 1.0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(bpm_fit(r.ref, r.bpm), r.score) << r.ref << " -> " << r.bpm;
    // The boundaries fall where the arithmetic puts them.
    ASSERT_GT(104.0 / 100.0 - 1, 0.04);
    ASSERT_LT(std::abs(92.0 / 100.0 - 1), 0.08);
}

} // namespace
