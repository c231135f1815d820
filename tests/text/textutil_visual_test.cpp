// Hebrew stored backwards: evidence, reversal, part cutting and repair.
#include "text/textutil.h"

#include <QFile>
#include <QSet>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace velmora::text;

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

// Checks fn(input) == expected for every row.
template <typename F> void expect_rows(const Rows &rows, F fn) {
    for (const auto &[in, out] : rows)
        EXPECT_EQ(fn(in), out) << in.toStdString();
}

TEST(VisualHebrew, ScoresLetterFormsAndCommonWords) {
    struct Row {
        QString text;
        Evidence base;
        bool visual;
    };
    const Row rows[] = {
        {u"מלך"_qs, {0, 4}, false},
        {u"ךלמ"_qs, {4, 0}, true},
        {u"שלום"_qs, {0, 3}, false},
        {u"םולש"_qs, {3, 0}, true},
        {u"קליפ"_qs, {1, 2}, false},
        {u"נכון"_qs, {0, 2}, false},
        {u"ןוכנ"_qs, {2, 0}, true},
        {u"דגה"_qs, {0, 0}, false},
        {u"לא"_qs, {0, 2}, false},
        {u"אל"_qs, {0, 2}, false},
        {u"הז"_qs, {0, 0}, false}, // a two-letter word never counts backwards
        {u"זה"_qs, {0, 2}, false},
        {u"הלילה"_qs, {0, 2}, false}, // reads the same both ways: counts as normal
        // one letter is not a word; Latin and digits carry nothing
        {u"ם a 12"_qs, {0, 0}, false},
        {QString(), {0, 0}, false},
        {"", {0, 0}, false},
        // points split a word into the letter runs between them: "םו" and "לש" are scored alone
        {u"םו\u05B9לש"_qs, {1, 0}, true},
    };
    for (const Row &r : rows) {
        const Evidence b = base_score(r.text);
        EXPECT_EQ(b.backwards, r.base.backwards) << r.text.toStdString();
        EXPECT_EQ(b.normal, r.base.normal) << r.text.toStdString();
        EXPECT_EQ(score(r.text), b) << r.text.toStdString();
        EXPECT_EQ(is_visual_hebrew(r.text), r.visual) << r.text.toStdString();
    }
}

TEST(VisualHebrew, PerformerNamesCountAsCommonWords) {
    // The list holds 150 words in all: the 132 everyday ones and 18 performers' names; every
    // performer name read backwards is evidence.
    const QString names[] = {u"סטטיק"_qs, u"נועה"_qs, u"קירל"_qs, u"ארגוב"_qs, u"איינשטיין"_qs};
    for (const QString &n : names) {
        EXPECT_EQ(base_score(n).normal - base_score(n).backwards >= 1, true) << n.toStdString();
        QString r = n;
        std::reverse(r.begin(), r.end());
        EXPECT_TRUE(is_visual_hebrew(r)) << r.toStdString();
    }
}

TEST(VisualHebrew, ReverseKeepsLatinRunsAndMirrorsBrackets) {
    expect_rows(
        {
            {u"שדח ריש Live"_qs, u"Live שיר חדש"_qs},
            {u"שדח ריש 2024"_qs, u"2024 שיר חדש"_qs},
            {u"ריש 3.5 - 12"_qs, u"3.5 - 12 שיר"_qs},
            {u"ריש (Live) [Edit] {x}"_qs, u"{x} [Edit] (Live) שיר"_qs},
            {u"ריש <a>"_qs, u"<a> שיר"_qs},
            {u"ריש_2"_qs, u"2_שיר"_qs},
            {u"DJ's Rock & Roll, Vol. 2"_qs, u"DJ's Rock & Roll, Vol. 2"_qs},
            {"", ""},
            // a character outside the BMP stays one character
            {u"א\U0001F3B5ב"_qs, u"ב\U0001F3B5א"_qs},
        },
        reverse_visual);
}

TEST(VisualHebrew, CutsNamesIntoParts) {
    const std::pair<QString, QStringList> rows[] = {
        {"a -- b", {"a", " -", "", "- ", "b"}},
        {"a-b", {"a-b"}},
        {"a <b>", {"a <b>"}},
        {u" - שיר - (חדש) "_qs, {"", " - ", u"שיר"_qs, " - ", "", "(", u"חדש"_qs, ") ", ""}},
        {"a|b", {"a", "|", "b"}},
        {"a_-_b__c", {"a", "_-_", "b", "__", "c"}},
        {"a -b", {"a", " -", "b"}},
        {"a- b", {"a", "- ", "b"}},
        {"a\t|  b", {"a", "\t|  ", "b"}},
        {"", {""}},
    };
    for (const auto &[in, chunks] : rows)
        EXPECT_EQ(split_segments(in), chunks) << in.toStdString();
    EXPECT_EQ(segments(u" - שיר - (חדש) "_qs), (QStringList{"", u"שיר"_qs, "", u"חדש"_qs, ""}));
}

TEST(VisualHebrew, RepairsWholeOrPartByPart) {
    expect_rows(
        {
            {u"םולש"_qs, u"שלום"_qs},
            {u"ןוכנ"_qs, u"נכון"_qs},
            {u"םולש - שדח ריש"_qs, u"שיר חדש - שלום"_qs},
            {u"(שדח) ריש"_qs, u"שיר (חדש)"_qs},
            {u"שדח ריש 2024"_qs, u"2024 שיר חדש"_qs},
            {u"Artist - שדח ריש"_qs, u"Artist - שיר חדש"_qs},
            {u"(Remix) שדח ריש"_qs, u"(Remix) שיר חדש"_qs},
            {u"Artist - דגה - שדח ריש"_qs, u"Artist - הגד - שיר חדש"_qs},
            {u"שיר חדש - דגה - םולש"_qs, u"שיר חדש - דגה - שלום"_qs},
            {u"\u200Fשיר חדש "_qs, u"שיר חדש"_qs},
            {u"&rlm;שדח ריש&LRM;"_qs, u"שיר חדש"_qs},
            // clue-less parts only: cleaned, never turned
            {u" דגה - רשג "_qs, u"דגה - רשג"_qs},
            // a hyphen inside a word does not cut
            {u"םולש-שדח"_qs, u"חדש-שלום"_qs},
            // Hebrew in reading order with points and marks: cleaned, not reversed
            {u"\u202Bשָׁלוֹם\u202C"_qs, u"שלום"_qs},
        },
        fix_visual);
}

TEST(VisualHebrew, LeavesTextWithoutHebrewAlone) {
    EXPECT_TRUE(fix_visual(QString()).isNull());
    EXPECT_EQ(fix_visual(""), "");
    EXPECT_FALSE(fix_visual("").isNull());
    EXPECT_EQ(fix_visual("  Artist - Title \u200F"), "  Artist - Title \u200F");
}

TEST(VisualHebrew, KeepsMaqafPaseqAndSofPasuqBetweenWords) {
    // These three are punctuation between words; only points and cantillation marks go.
    EXPECT_EQ(fix_visual(u"שלום\u05BEעולם"_qs), u"שלום\u05BEעולם"_qs);
    EXPECT_EQ(fix_visual(u"שלום \u05C0 עולם\u05C3"_qs), u"שלום \u05C0 עולם\u05C3"_qs);
    // reversed with its parts: the maqaf stays between the two words
    EXPECT_EQ(fix_visual(u"םלוע\u05BEםולש"_qs), u"שלום\u05BEעולם"_qs);
    // cantillation and points are still removed
    EXPECT_EQ(fix_visual(u"שָׁל֑וֹם"_qs), u"שלום"_qs);
}

TEST(VisualHebrew, EntitiesOfOtherMarksStay) {
    EXPECT_EQ(fix_visual(u"&#x200e;שלום"_qs), u"&#x200e;שלום"_qs);
    EXPECT_EQ(fix_visual(u"&#X202B;שלום&#x2069;"_qs), u"שלום"_qs);
    EXPECT_EQ(fix_visual(u"&Rlm;שלום&lrm"_qs), u"שלום&lrm"_qs);
}

TEST(VisualHebrew, MixedNamesTurnOnlyClearParts) {
    // ךם carries one clue each way, (1, 1). Beside a normal part it stays ...
    ASSERT_EQ(base_score(u"ךם"_qs), (Evidence{1, 1}));
    EXPECT_EQ(fix_visual(u"שלום - ךם - םולש"_qs), u"שלום - ךם - שלום"_qs);
    // ... with no normal part it is turned with the backwards one.
    EXPECT_EQ(fix_visual(u"Live - ךם - םולש"_qs), u"Live - םך - שלום"_qs);
    EXPECT_EQ(fix_visual(u"שלום - רשג - םותכ"_qs), u"שלום - רשג - כתום"_qs);
}

// Reading-order words from the system's Hebrew dictionary: almost none is judged backwards, and most
// of their reversals that carry any clue are.
TEST(VisualHebrew, RatesOnARealWordList) {
    QFile f("/usr/share/hunspell/he_IL.dic");
    if (!f.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "hunspell-he is not installed";
    f.readLine(); // word count
    QSet<QString> words;
    while (!f.atEnd()) {
        const QString w = QString::fromUtf8(f.readLine()).section(u'/', 0, 0).trimmed();
        bool hebrew = w.size() >= 2;
        for (QChar c : w)
            hebrew = hebrew && c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA;
        if (hebrew)
            words.insert(w);
    }
    ASSERT_GT(words.size(), 1000);
    int forward_visual = 0, reversals = 0, reversed_visual = 0, reversed_clued = 0, clued_visual = 0;
    for (const QString &w : words) {
        QString r = w;
        std::reverse(r.begin(), r.end());
        if (is_visual_hebrew(w))
            ++forward_visual;
        if (r == w)
            continue; // a palindrome reads the same both ways
        ++reversals;
        const bool visual = is_visual_hebrew(r);
        reversed_visual += visual;
        if (base_score(r) != Evidence{}) {
            ++reversed_clued;
            clued_visual += visual;
        }
    }
    const double false_rate = double(forward_visual) / words.size();
    const double hit_rate = double(reversed_visual) / reversals;
    const double clued_rate = double(clued_visual) / reversed_clued;
    std::printf("[ backwards ] %lld words in reading order: %.2f%% judged backwards; their %d reversals: "
                "%.2f%% judged backwards (%.2f%% of the %d with a spelling clue)\n",
                static_cast<long long>(words.size()), 100 * false_rate, reversals, 100 * hit_rate, 100 * clued_rate,
                reversed_clued);
    EXPECT_LT(false_rate, 0.02);
    EXPECT_GT(hit_rate, 0.50);
    EXPECT_GT(clued_rate, 0.90);
}

} // namespace
