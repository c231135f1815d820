// Clean-up of shown names and the plain-version test.
#include "text/textutil.h"

#include <gtest/gtest.h>

using namespace velmora::text;

namespace {

// The order of the steps shows in the results. "x - [y2mate] - y" first loses the bracket, and
// only then are the two dashes left behind merged into one. "Song 128  kbps" ends as "Song 128
// kbps", so runs of spaces are closed up after the bitrate search, and the bitrate that then
// appears stays.
TEST(CleanDisplay, RemovesDownloaderJunkAndDoubledDashes) {
    // A bitrate that is the whole name, as in "128 kbps", comes back unchanged, so such a song
    // does not end up with an empty name.
    const std::pair<QString, QString> rows[] = {
        {"Song Name [YT2mp3]", "Song Name"},
        {"Song Name [ytmp3_hq]", "Song Name"},
        {"Song Mp3Convert", "Song"},
        {"Song mp3-convert.com x", "Song x"},
        {"Song [ savefrom.net ] x", "Song x"},
        {"Artist - Title (320kbps)", "Artist - Title"},
        {"Song (128 kbps) - Artist", "Song - Artist"},
        {"Song ( 320 kbps )", "Song"},
        {"Song 64kbps", "Song"},
        {"Song 1000kbps", "Song 1000kbps"},
        {"Song 128  kbps", "Song 128 kbps"}, // at most one space before kbps
        {"x - [y2mate] - y", "x - y"},
        {"Artist - - Title", "Artist - Title"},
        {"A--B", "A - B"},
        {"A-B", "A-B"},
        {"Song  Name", "Song Name"},
        {"-Title-", "Title"},
        {"Title - ", "Title"},
        {"(320KBPS)", "(320KBPS)"},
        {"128 kbps", "128 kbps"},
        {"notyt2mp3 song", "notyt2mp3 song"}, // the site name must begin a word
        // Letters that match caselessly though they are not ASCII: KELVIN SIGN and LONG S.
        {u"Song (320 \u212Abps)"_qs, "Song"},
        {u"Song [\u017Favefrom.net] x"_qs, "Song x"},
        {u"שיר   חדש\u00A0\u00A0[y2mate]"_qs, u"שיר חדש"_qs},
        {"\tTitle\t", "\tTitle\t"}, // only spaces and hyphens are stripped at the ends
        {QString(), ""},
        {"", ""},
    };
    // QString compares null and empty as equal, so the null row checks only that no text comes
    // back.
    for (const auto &[in, out] : rows)
        EXPECT_EQ(clean_display(in), out) << in.toStdString();
}

// A name is regular unless a variant word is found, so null and empty names count as regular.
TEST(IsRegular, PlainVersionsAgainstVariants) {
    // Near misses belong here: "Flipside", "Dubai" and "Dubstep" only begin with a variant word,
    // and a Hebrew prefix letter on the word for remix also stops the match.
    const QStringList regular{
        "Artist - Title (Original Mix)",
        "ORIGINAL MIX",
        "Original-Mix",
        "original_mix",
        "Original  Mix",
        "Title (Extended Mix)",
        "Title (Radio Edit)",
        "Club Mix",
        "Original Version",
        "Instrumental Edit",
        "Remixes",
        "Mixed Emotions",
        "Flipside",
        "Dubai",
        "Dubstep",
        "Original Mixx",
        u"הרמיקס"_qs,
        "Acapella",
        QString(),
        "",
        "Title [Clean Edit]",
    };
    // A plain phrase does not cancel a variant word beside it: "Club Mix (Remix)" and "Original
    // Mix_Remix" are still variants. A bare "edit" or a mix with an unlisted word, as in "Summer
    // Mix 2020", is one as well.
    const QStringList variants{
        "Title (Remix)",
        "Remixed",
        "Rmx",
        "Re Mix",
        "Reedit",
        "Title - Re-Edit",
        "Mashup",
        "Mash-Up",
        "Bootleg",
        "Rework",
        "Refix",
        "Remake",
        "Flip",
        "Title (Edit)",
        "the edit",
        "Title (VIP)",
        "VIP Mix",
        "Title (Dub Mix)",
        "Summer Mix 2020",
        "Club Remix",
        "Club Mix (Remix)",
        u"רמיקס"_qs,
        u"מאשאפ"_qs,
        u"מאשאף"_qs,
        "Original Mix_Remix",
    };
    for (const QString &t : regular)
        EXPECT_TRUE(is_regular(t)) << t.toStdString();
    for (const QString &t : variants)
        EXPECT_FALSE(is_regular(t)) << t.toStdString();
}

} // namespace
