// Song names made comparable: the worked tables of split_song, core_title, main_artist and words.
#include "text/songname.h"

#include <gtest/gtest.h>

using namespace velmora::text::songname;

namespace {

// One row of the table: the first five fields are the input, the last two the expected pair. junk
// stands before display here, while SongFields takes it after display, so the loop passes the
// fields by name in that other order.
struct SplitCase {
    QString artist, title;
    bool junk;
    QString display, filename;
    QString want_artist, want_title;
};

// The rows pin which source wins when several could name the song. An empty artist is what lets
// the title be split: "First Song demo_copy_two" keeps its tail when the artist is "Alpha", but
// the same tail goes when the artist is empty and the title holds " - ".
TEST(SongName, SplitSongRules) {
    // A split takes the first " - " only, so "A - B - C" gives artist "A" and title "B - C".
    const SplitCase cases[] = {
        // tags good: kept as they are, brackets and all
        {"Alpha Band", "First Song (Club Mix)", false, "x", "y", "Alpha Band", "First Song (Club Mix)"},
        // junk tags with a display that names both
        {"Alpha Band First Song", "First Song", true, "Alpha Band - First Song", "", "Alpha Band", "First Song"},
        // junk tags but the display lacks " - ": falls through
        {"Alpha Band First Song", "First Song", true, "Alpha Band First Song", "", "Alpha Band First Song",
         "First Song"},
        // the cleaned title is split
        {"", "Alpha Band - First Song demo_copy_two", false, "", "", "Alpha Band", "First Song"},
        {"", "- Alpha Band - First Song", false, "", "", "Alpha Band", "First Song"},
        {"", "Alpha Band - First Song -", false, "", "", "Alpha Band", "First Song"},
        {"", "Alpha  Band - First Song", false, "", "", "Alpha Band", "First Song"},
        // the file name's order wins over the title's
        {"", "First Song - Alpha Band", false, "", "Alpha Band - First Song", "Alpha Band", "First Song"},
        {"", "Alpha Band - First Song", false, "", "01 first song", "Alpha Band", "First Song"},
        {"", "A - B - C", false, "", "", "A", "B - C"},
        {"", "demo_copy_two - First Song", false, "", "", "demo_copy_two", "First Song"},
        // no title: the display
        {"Alpha", "", false, "Alpha Band - First Song", "", "Alpha Band", "First Song"},
        {"Alpha", "", false, "first song", "", "Alpha", "first song"},
        {"", "First Song", false, "", "", "", "First Song"},
        {"Alpha", "First Song demo_copy_two", false, "", "", "Alpha", "First Song demo_copy_two"},
        {"", "", false, "", "", "", ""},
        // underscore, hyphen, underscore is no separator
        {"", "Alpha_Band_-_First_Song", false, "", "", "", "Alpha_Band_-_First_Song"},
        // Hebrew stored backwards comes out in reading order
        {u"םולש"_qs, u"ןאכ"_qs, false, "", "", u"שלום"_qs, u"כאן"_qs},
    };
    // Both checks print the input artist and title, because rows have no names and a failure must
    // be traced back to its row.
    for (const SplitCase &c : cases) {
        const auto [artist, title] = split_song(SongFields{c.artist, c.title, c.display, c.junk, c.filename});
        EXPECT_EQ(artist, c.want_artist) << c.artist.toStdString() << " / " << c.title.toStdString();
        EXPECT_EQ(title, c.want_title) << c.artist.toStdString() << " / " << c.title.toStdString();
    }
}

// A bracketed part runs from an opener to the first closer of any kind. "First Song (Remix
// (Extended))" therefore loses "(Remix (Extended)" and keeps the last ")", and "(a]" counts as a
// pair. An opener with no closer stays. In "Song (A) - (B)" the hyphen left at the end is trimmed
// as well, which gives "Song".
TEST(SongName, CoreTitle) {
    const std::pair<QString, QString> cases[] = {
        {"First Song (Club Mix)", "First Song"},
        {"First Song [Extended] (Remastered)", "First Song"},
        {"First Song {VIP}", "First Song"},
        {"(Intro) First Song", "First Song"},
        {"First Song - Radio Edit", "First Song - Radio Edit"},
        {"Song (A) - (B)", "Song"},
        {"First Song (Remix (Extended))", "First Song )"},
        {"First Song (a] tail", "First Song tail"},
        {"First Song (Club Mix", "First Song (Club Mix"},
        {"(Only Brackets)", ""},
        {"", ""},
        // only hyphen-minus is trimmed, not other dashes
        {u"Song –"_qs, u"Song –"_qs},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(core_title(in), out) << in.toStdString();
}

// The name is cut at the earliest separator, so "Alpha, Beta & Gamma" stops at the comma. A lone x
// or "and" must stand as its own word, which keeps "Alphax Beta" and "Sandy Band" whole.
// "Featherweight" and "Vsq Crew" match at their very start, so nothing is left in front and the
// result is empty.
TEST(SongName, MainArtist) {
    const std::pair<QString, QString> cases[] = {
        {"Alpha & Beta", "Alpha"},
        {"Alpha, Beta & Gamma", "Alpha"},
        {"Alpha feat. Beta", "Alpha"},
        {"Alpha Feat Beta", "Alpha"},
        {"Alpha Featuring Beta", "Alpha"},
        {"Alpha ft. Beta", "Alpha"},
        {"Alpha FT Beta", "Alpha"},
        {"Alpha x Beta", "Alpha"},
        {"Alpha X Beta", "Alpha"},
        {"Alpha vs. Beta", "Alpha"},
        {"Alpha VS Beta", "Alpha"},
        {"Alpha and Beta", "Alpha"},
        {"Alpha AND Beta", "Alpha"},
        {"Alphax Beta", "Alphax Beta"},
        {"Sandy Band", "Sandy Band"},
        {"Alpha + Beta", "Alpha + Beta"},
        {"Alpha / Beta", "Alpha / Beta"},
        {"Featherweight", ""},
        {"Vsq Crew", ""},
        {"", ""},
        {u"עומר ו אדם"_qs, u"עומר ו אדם"_qs},
        {u"עומר & אדם"_qs, u"עומר"_qs},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(main_artist(in), out) << in.toStdString();
}

// Words of one character are dropped after lower-casing and splitting: "a1 b2 x" keeps a1 and b2
// and loses x. The lists are compared as a whole, so the order of the words counts too.
TEST(SongName, Words) {
    const std::pair<QString, QStringList> cases[] = {
        {"First Song (Club Mix)", {"first", "song", "club", "mix"}},
        {"A B c de", {"de"}},
        {"Alpha-Band_First.Song", {"alpha", "band", "first", "song"}},
        {"a1 b2 x", {"a1", "b2"}},
        {"", {}},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(words(in), out) << in.toStdString();
}

} // namespace
