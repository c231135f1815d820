// Search form and keyboard-layout swap, with independent checks against the system's Unicode
// database and the Israeli keyboard layout.
#include "text/textutil.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace velmora::text;

namespace {

// Shared by the tables for normalize and swap_layout.
struct Case {
    QString input;
    QString expected;
};

// Lower-casing comes before decomposition, which explains the capital in "Hello": U+210C has no
// lower case of its own, and the H it decomposes to is not lowered afterwards. Folding an already
// folded text can thus change it again.
TEST(Normalize, FoldsToTheSearchForm) {
    const QString nbsp(QChar(0x00A0));
    const Case cases[] = {
        {QString(), ""},
        {"", ""},
        {"  __--!!", ""},
        {"  __Hello--World!!  ", "hello world"},
        {"Café  Del_Mar", "cafe del mar"},
        {"A.B.C", "a b c"},
        {"rock&roll", "rock roll"},
        {"DJ\tMix", "dj mix"},
        {u"שָׁלוֹם"_qs, u"שלומ"_qs},
        {u"מלך המלכים"_qs, u"מלכ המלכימ"_qs},
        {u"ג'יי"_qs, u"ג יי"_qs},
        {"Artist - Title", "artist title"},
        {u"Artist – Title"_qs, u"artist – title"_qs},
        {u"x…y"_qs, "x y"},
        {nbsp + "x" + nbsp, "x"},
        {u"ﬁne"_qs, "fine"},
        {u"Ｆｕｌｌ"_qs, "full"},
        {u"İstanbul"_qs, "istanbul"},
        {u"ℌello"_qs, "Hello"},
        {"100%", "100%"},
        {"a=b", "a=b"},
        // not separators: dashes, maqaf, geresh, gershayim and some ASCII signs
        {u"a—b־c׳d״e$^<>"_qs, u"a—b־c׳d״e$^<>"_qs},
        // curly quotes, backslash, tilde and friends are
        {u"‘a’ “b” c\\d~e*f#g@h|i`j"_qs, "a b c d e f g h i j"},
        {u"Æsir Straße Ørsted"_qs, u"æsir straße ørsted"_qs},
        // outside the BMP: mathematical bold capital A has no lower case and decomposes to A
        {u"\U0001D400bc"_qs, "Abc"},
        // a mark between two separators no longer keeps them apart
        {u"a \u0301 b"_qs, "a b"},
        // a zero-width no-break space is an ordinary character here, also at the start
        {u"\uFEFFab"_qs, u"\uFEFFab"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalize(c.input), c.expected) << c.input.toStdString();
    // The table cannot show this, since a null QString equals an empty one.
    EXPECT_FALSE(normalize(QString()).isNull());
}

// One UTF-16 unit can become 18, so the result may be far longer than the input: 200 ligatures
// give 3600 units, and one ligature before 500 letters gives 518.
TEST(Normalize, LongExpansionsGrowTheResult) {
    // U+FDFA decomposes to 18 characters: a long name of them, and one in front of long plain text.
    const QString ligature(QChar(0xFDFA));
    const QString expanded = normalize(ligature);
    // The expansion has spaces between its words but none at its ends, so repeated copies join
    // without a separator and can be compared with repeated().
    ASSERT_EQ(expanded.size(), 18); // four Arabic words
    EXPECT_EQ(normalize(ligature.repeated(200)), expanded.repeated(200));
    const QString tail = QString("x").repeated(500);
    EXPECT_EQ(normalize(ligature + tail), expanded + tail);
}

// Case, accents, final letter forms and brackets must all vanish, or a search typed in one
// spelling would miss the other.
TEST(Normalize, SameFormForSpellingVariants) {
    EXPECT_EQ(normalize(u"ŠALOM_ךםןףץ"_qs), normalize(u"salom כמנפצ"_qs));
    EXPECT_EQ(normalize(u"  Foo (Bar) [Baz] "_qs), normalize("foo bar baz"));
}

// Alef and tav, the first and last letters of the block, are both covered, and one letter anywhere
// in the text is enough. Points and punctuation lie outside that range.
TEST(HasHebrew, CountsLettersOnly) {
    EXPECT_FALSE(has_hebrew(u"abc"));
    EXPECT_TRUE(has_hebrew(u"aא"));
    EXPECT_TRUE(has_hebrew(u"ת"));
    EXPECT_FALSE(has_hebrew(u"\u05B8")); // a lone point
    EXPECT_FALSE(has_hebrew(u""));
    EXPECT_FALSE(has_hebrew(u"\u05BE\u05F3\u05F4\uFB2A")); // maqaf, geresh, gershayim, presentation form
}

// Any Hebrew in the text decides the direction: in "abc דהו" the Latin part stays and only the
// Hebrew is retyped. The swap is not always reversible. Capitals come back in lower case, and q
// gives a slash, yet a slash among Hebrew letters stays a slash.
TEST(SwapLayout, RetypesInTheOtherLayout) {
    const Case cases[] = {
        {u"ךקהקךד"_qs, "levels"},           {"levels", u"ךקהקךד"_qs}, {"LEVELS", u"ךקהקךד"_qs},
        {"Levels 2020", u"ךקהקךד 2020"_qs}, {"qwe", u"/'ק"_qs},       {"tk, ,", u"אלת ת"_qs},
        {u"abc דהו"_qs, "abc svu"},         {u"ש/ם"_qs, "a/o"},       {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(swap_layout(c.input), c.expected) << c.input.toStdString();
}

// ---- Independent check against the Unicode database --------------------------------------------

struct Ucd {
    QHash<char32_t, std::vector<char32_t>> decomposition; // full (canonical and compatibility), one level
    // Only classes other than 0 are stored, so a lookup that finds nothing reads as 0, not a
    // combining mark.
    QHash<char32_t, int> combining;
    QHash<char32_t, std::vector<char32_t>> lower; // full lower-case mapping
    // Filled for the BMP only.
    QHash<char32_t, QString> age;
    // Set once UnicodeData.txt has been read. The other two files do not affect it; without them
    // their entries are simply absent.
    bool ok = false;
};

// Reads a space-separated list of hexadecimal code points and skips a leading tag: "<compat> 0066
// 0069" gives 0x66 and 0x69.
std::vector<char32_t> codes(const QString &field) {
    std::vector<char32_t> out;
    for (const QString &h : field.split(u' ', Qt::SkipEmptyParts))
        if (!h.startsWith(u'<'))
            out.push_back(char32_t(h.toUInt(nullptr, 16)));
    return out;
}

// The tables are built on the first call and shared from then on. If the main file cannot be
// opened, an empty set with ok false is returned, and the caller skips its test.
const Ucd &ucd() {
    static const Ucd data = [] {
        Ucd u;
        QFile f("/usr/share/unicode/UnicodeData.txt");
        if (!f.open(QIODevice::ReadOnly))
            return u;
        // Ranges (CJK ideographs, Hangul, ...) list only their ends; none has a mapping of its own.
        while (!f.atEnd()) {
            // Empty fields are kept by the split, so each field stays at its fixed index.
            const QStringList c = QString::fromUtf8(f.readLine()).trimmed().split(u';');
            if (c.size() < 15)
                continue;
            const char32_t cp = c[0].toUInt(nullptr, 16);
            if (!c[5].isEmpty())
                u.decomposition.insert(cp, codes(c[5]));
            if (c[3] != u"0")
                u.combining.insert(cp, c[3].toInt());
            if (!c[13].isEmpty())
                u.lower.insert(cp, codes(c[13]));
        }
        // Read after the main file on purpose: insert replaces the simple mapping with the full
        // one. U+0130 goes from a plain i to i followed by U+0307.
        QFile sc("/usr/share/unicode/SpecialCasing.txt");
        if (sc.open(QIODevice::ReadOnly)) {
            while (!sc.atEnd()) {
                const QString line = QString::fromUtf8(sc.readLine()).section(u'#', 0, 0).trimmed();
                const QStringList c = line.split(u';');
                // With the comment cut off, an unconditional line ends in a semicolon and has an
                // empty fifth part. A conditional one, such as the final sigma, holds its
                // condition there.
                if (c.size() < 5 || !c[4].trimmed().isEmpty()) // conditional mappings are left out
                    continue;
                u.lower.insert(c[0].trimmed().toUInt(nullptr, 16), codes(c[1]));
            }
        }
        QFile ages("/usr/share/unicode/DerivedAge.txt");
        if (ages.open(QIODevice::ReadOnly)) {
            // Takes both a single code point and a range written as first..last; the second group
            // is empty for a single one.
            static const QRegularExpression line(R"(^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*([0-9.]+))");
            while (!ages.atEnd()) {
                const auto m = line.match(QString::fromUtf8(ages.readLine()));
                if (!m.hasMatch())
                    continue;
                const char32_t a = m.captured(1).toUInt(nullptr, 16);
                const char32_t b = m.captured(2).isEmpty() ? a : m.captured(2).toUInt(nullptr, 16);
                // Ranges are spread out to one entry per code point, and the upper bound stops the
                // work at the end of the BMP.
                for (char32_t c = a; c <= b && c < 0x10000; ++c)
                    u.age.insert(c, m.captured(3));
            }
        }
        u.ok = true;
        return u;
    }();
    return data;
}

// Appends the full decomposition of c to out. The table holds one level, so each part is
// decomposed again: U+1E69 gives U+1E63 and U+0307, and U+1E63 then gives s and U+0323.
void decompose(const Ucd &u, char32_t c, std::vector<char32_t> &out) {
    if (c >= 0xAC00 && c <= 0xD7A3) { // Hangul syllables decompose by rule
        // There are 588 syllables for each leading consonant (21 vowels times 28 endings). For
        // U+D55C, s is 10588: 10588 / 588 is 18, the remainder 4 gives vowel 0, and 10588 % 28 is
        // 4, so the parts are U+1112, U+1161 and U+11AB.
        const char32_t s = c - 0xAC00;
        out.push_back(0x1100 + s / 588);
        out.push_back(0x1161 + (s % 588) / 28);
        // A remainder of 0 means the syllable has no final consonant, so only two parts are
        // written.
        if (s % 28)
            out.push_back(0x11A7 + s % 28);
        return;
    }
    const auto it = u.decomposition.constFind(c);
    // A character without an entry stands for itself, which ends the recursion.
    if (it == u.decomposition.cend()) {
        out.push_back(c);
        return;
    }
    for (char32_t d : *it)
        decompose(u, d, out);
}

// Works out the search form of one character from the tables, in the order normalize must follow:
// lower case, decomposition, removal of marks, final letters, then separators. A separator or a
// lone mark gives an empty string.
QString expected_fold(const Ucd &u, char32_t c) {
    const auto lit = u.lower.constFind(c);
    const std::vector<char32_t> lowered = lit == u.lower.cend() ? std::vector<char32_t>{c} : *lit;
    std::vector<char32_t> d;
    for (char32_t l : lowered)
        decompose(u, l, d);
    // Each final Hebrew letter maps to its ordinary form, the next code point.
    static const QHash<char32_t, char32_t> finals{
        {0x05DA, 0x05DB}, {0x05DD, 0x05DE}, {0x05DF, 0x05E0}, {0x05E3, 0x05E4}, {0x05E5, 0x05E6}};
    QString s;
    for (char32_t x : d) {
        if (x >= 0x300 && x <= 0x1FFFF && u.combining.value(x) != 0)
            continue;
        x = finals.value(x, x);
        // Needed even for BMP input, because a few compatibility ideographs decompose to
        // characters outside it, such as U+FA6C to U+242EE.
        if (QChar::requiresSurrogates(x)) {
            s.append(QChar(QChar::highSurrogate(x)));
            s.append(QChar(QChar::lowSurrogate(x)));
        } else {
            s.append(QChar(char16_t(x)));
        }
    }
    // Separators and trimming, spelled out independently.
    static const QString seps = QString::fromUtf16(u"_-.()[]{},;:!?/\\&+'\"`\u2019\u2018\u201C\u201D|~*#@");
    // A separator only sets pending, and the space is written when the next ordinary character
    // arrives. Runs thus become one space, and separators at the start or end leave none.
    QString out;
    bool pending = false;
    for (QChar ch : s) {
        if (seps.contains(ch) || is_space(ch.unicode())) {
            pending = !out.isEmpty();
            continue;
        }
        if (pending)
            out.append(u' ');
        pending = false;
        out.append(ch);
    }
    return out;
}

TEST(Normalize, AgreesWithTheUnicodeDatabaseOverTheWholeBmp) {
    const Ucd &u = ucd();
    if (!u.ok)
        GTEST_SKIP() << "unicode-data is not installed";
    int checked = 0, skipped_new = 0;
    QStringList mismatches;
    for (char32_t c = 0; c < 0x10000; ++c) {
        // Surrogates are halves of a pair and not characters by themselves.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // Characters newer than the toolkit's own Unicode tables are left out.
        if (u.age.value(c) == u"15.0") {
            ++skipped_new;
            continue;
        }
        const QString got = normalize(QString(QChar(char16_t(c))));
        const QString want = expected_fold(u, c);
        ++checked;
        // Only the first 20 mismatches are kept, so that a broad failure stays readable; a single
        // one is enough to fail the test.
        if (got != want && mismatches.size() < 20)
            mismatches.append(QString::asprintf("U+%04X", unsigned(c)) + ": got " + got + " want " + want);
    }
    // The counts show how much was really compared, which a bare pass would hide.
    std::printf("[ normalize ] %d BMP characters checked, %d newer ones left out\n", checked, skipped_new);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join(u'\n').toStdString();
}

// ---- Independent check against the Israeli keyboard layout --------------------------------------

TEST(SwapLayout, AgreesWithTheSystemsIsraeliLayout) {
    QFile f("/usr/share/X11/xkb/symbols/il");
    if (!f.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "xkb-data is not installed";
    const QString all = QString::fromUtf8(f.readAll());
    // The basic variant: from its header to the first closing brace.
    const qsizetype start = all.indexOf(QRegularExpression(R"(xkb_symbols\s+"basic")"));
    // Must hold before the text is cut, since indexOf returns -1 when the header is not found.
    ASSERT_GE(start, 0);
    const QString basic = all.mid(start, all.indexOf(u"\n};", start) - start);
    // US key position of each key name.
    const QHash<QString, QChar> us_key{{"AD01", 'q'}, {"AD02", 'w'}, {"AD03", 'e'}, {"AD04", 'r'}, {"AD05", 't'},
                                       {"AD06", 'y'}, {"AD07", 'u'}, {"AD08", 'i'}, {"AD09", 'o'}, {"AD10", 'p'},
                                       {"AC01", 'a'}, {"AC02", 's'}, {"AC03", 'd'}, {"AC04", 'f'}, {"AC05", 'g'},
                                       {"AC06", 'h'}, {"AC07", 'j'}, {"AC08", 'k'}, {"AC09", 'l'}, {"AC10", ';'},
                                       {"AB01", 'z'}, {"AB02", 'x'}, {"AB03", 'c'}, {"AB04", 'v'}, {"AB05", 'b'},
                                       {"AB06", 'n'}, {"AB07", 'm'}, {"AB08", ','}, {"AB09", '.'}};
    // The layout file names punctuation by word, so these names are turned back into characters.
    const QHash<QString, QChar> keysym{{"slash", '/'}, {"apostrophe", '\''}, {"comma", ','}, {"period", '.'}};
    // Captures the key name and the first symbol in its list, the one typed without Shift.
    static const QRegularExpression key_line(R"(key\s*<(\w+)>\s*\{\s*\[\s*([\w]+))");
    int compared = 0;
    for (auto it = key_line.globalMatch(basic); it.hasNext();) {
        const auto m = it.next();
        // Keys outside the table, such as the digit row, are passed over and not counted.
        if (!us_key.contains(m.captured(1)))
            continue;
        const QString sym = m.captured(2);
        QChar produced;
        if (sym.startsWith(u"hebrew_")) {
            // Several letters are listed under two or more spellings of their name, so that either
            // spelling in the layout file is understood.
            static const QHash<QString, char16_t> heb{
                {"hebrew_aleph", 0x5D0},     {"hebrew_bet", 0x5D1},       {"hebrew_gimel", 0x5D2},
                {"hebrew_dalet", 0x5D3},     {"hebrew_he", 0x5D4},        {"hebrew_waw", 0x5D5},
                {"hebrew_zain", 0x5D6},      {"hebrew_chet", 0x5D7},      {"hebrew_tet", 0x5D8},
                {"hebrew_yod", 0x5D9},       {"hebrew_finalkaph", 0x5DA}, {"hebrew_kaph", 0x5DB},
                {"hebrew_lamed", 0x5DC},     {"hebrew_finalmem", 0x5DD},  {"hebrew_mem", 0x5DE},
                {"hebrew_finalnun", 0x5DF},  {"hebrew_nun", 0x5E0},       {"hebrew_samech", 0x5E1},
                {"hebrew_ayin", 0x5E2},      {"hebrew_finalpe", 0x5E3},   {"hebrew_pe", 0x5E4},
                {"hebrew_finalzade", 0x5E5}, {"hebrew_zade", 0x5E6},      {"hebrew_qoph", 0x5E7},
                {"hebrew_resh", 0x5E8},      {"hebrew_shin", 0x5E9},      {"hebrew_taw", 0x5EA},
                {"hebrew_zadi", 0x5E6},      {"hebrew_finalzadi", 0x5E5}, {"hebrew_kuf", 0x5E7},
                {"hebrew_taf", 0x5EA},       {"hebrew_samekh", 0x5E1},    {"hebrew_het", 0x5D7},
                {"hebrew_teth", 0x5D8},      {"hebrew_zayin", 0x5D6}};
            // A name missing from the table stops the test here; a lookup would otherwise give a
            // null character and a misleading comparison.
            ASSERT_TRUE(heb.contains(sym)) << sym.toStdString();
            produced = QChar(heb.value(sym));
        } else {
            ASSERT_TRUE(keysym.contains(sym)) << sym.toStdString();
            produced = keysym.value(sym);
        }
        const QChar key = us_key.value(m.captured(1));
        EXPECT_EQ(swap_layout(QString(key)), QString(produced)) << "key " << QString(key).toStdString();
        // The way back is checked for Hebrew letters only. Keys that produce punctuation, like q
        // with its slash, have no Hebrew letter to return from.
        if (produced.unicode() >= 0x5D0 && produced.unicode() <= 0x5EA) {
            EXPECT_EQ(swap_layout(QString(produced)), QString(key));
        }
        ++compared;
    }
    // All 29 keys of us_key (10 + 10 + 9) must have been met. Without this count, a pattern that
    // matched nothing would let the test pass with no comparison made.
    EXPECT_EQ(compared, 29);
}

} // namespace
