// Music styles: the table, recognising a style query, matching tag words.
#include "text/styles.h"
#include "text/textutil.h"

#include <gtest/gtest.h>

using namespace velmora::text::styles;

namespace {

const Style &by_number(int n) { return STYLES.at(size_t(n - 1)); }

TEST(Styles, TableIsFoldedOnce) {
    ASSERT_EQ(STYLES.size(), 10u);
    EXPECT_EQ(by_number(6).name, u"רגאטון"_qs); // shown as written
    EXPECT_TRUE(by_number(6).aliases.contains(u"רגאטונ"_qs));
    EXPECT_EQ(by_number(6).match, (QStringList{"reggaeton", "regaeton", "reggeaton", u"רגאטונ"_qs, u"רגטונ"_qs}));
    EXPECT_TRUE(by_number(8).aliases.contains(u"דראמ אנד בייס"_qs));
    EXPECT_EQ(by_number(1).bpm, std::make_pair(118, 127));
    EXPECT_FALSE(by_number(9).bpm);
    EXPECT_FALSE(by_number(10).bpm);
    // No folded alias names two styles.
    QSet<QString> seen;
    for (const Style &s : STYLES)
        for (const QString &a : s.aliases) {
            EXPECT_FALSE(seen.contains(a)) << a.toStdString();
            seen.insert(a);
        }
}

TEST(Styles, DetectsAQueryThatNamesAStyle) {
    const std::pair<QString, int> rows[] = {
        {"Techno", 2},       {"TECHNO", 2},        {"techno ", 2},    {"yfbu", 2},    {u"שכרם"_qs, 1},
        {"deep house", 5},   {"TECH HOUSE", 4},    {"tech-house", 4}, {"Hip-Hop", 7}, {"Psy Trance", 3},
        {"psy", 3},          {u"פסי-טראנס"_qs, 3}, {u"רגאטון"_qs, 6}, {"DnB", 8},     {"Drum & Bass", 0},
        {"techno music", 0}, {"house music", 0},   {"", 0},           {"   ", 0},     {u"ראגטון"_qs, 6},
        {u"מזרחי"_qs, 9},    {"Hasidic", 10},      {QString(), 0},    {u"ראפ"_qs, 7},
    };
    for (const auto &[query, number] : rows) {
        const Style *s = detect_style(query);
        if (number == 0) {
            EXPECT_EQ(s, nullptr) << query.toStdString();
        } else {
            ASSERT_NE(s, nullptr) << query.toStdString();
            EXPECT_EQ(s, &by_number(number)) << query.toStdString();
        }
    }
}

TEST(Styles, LayoutSwapWorksOnTheQueryAsTyped) {
    // "tk," typed on the English layout is אלת: the comma is a separator in the search form, so only
    // the swap of the raw query can see it. Build such a query from a style alias with ת or ץ.
    ASSERT_EQ(velmora::text::swap_layout("jxhsh,"), u"חסידית"_qs);
    EXPECT_EQ(detect_style("jxhsh,"), &by_number(10));
    EXPECT_EQ(detect_style("JXHSH,"), &by_number(10));
}

TEST(Styles, TagWordsMatchAtWordStarts) {
    struct Row {
        int style;
        QString hay;
        bool expected;
    };
    const Row rows[] = {
        {3, " psytrance mix ", true}, {3, "psytrance", false},      {2, " hard techno ", true},
        {2, " electechno ", false},   {5, " tech house ", true},    {4, " tech house ", true},
        {8, " drum bass ", false},    {8, " drum and bass ", true}, {6, u" רגאטונ "_qs, true},
        {7, " trap ", false},         {7, " rap ", true},           {2, "", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(tag_matches(by_number(r.style), r.hay), r.expected) << r.style << " " << r.hay.toStdString();
}

} // namespace
