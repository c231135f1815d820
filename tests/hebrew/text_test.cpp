// The Traktor form of names and the readings of a song's file name.
#include "hebrew/hebtag_text.h"
#include "support/audio.h"
#include "text/textutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct FlipCase {
    const char *text, *flipped;
};

TEST(HebrewFlip, RunsReverseInPlaceWithTheirBrackets) {
    const FlipCase cases[] = {
        {"שמש - לילה טוב (Club Mix)", "בוט הליל - שמש (Club Mix)"},
        {"שיר (גרסה חדשה)", "(השדח הסרג) ריש"},
        {"(גרסה) שיר", "ריש (הסרג)"},
        {"אור [ים (חדש)]", "[(שדח) םי] רוא"},
        {"בית (רמיקס", "סקימר) תיב"},
        {"ים 2024 אור", "םי 2024 רוא"},
        {"Track 12 אור גדול", "Track 12 לודג רוא"},
        {"אור, ים!", "םי ,רוא!"},
        {"x(אור)", "x(רוא)"},
        {"אור]", "רוא]"},
        {"צ׳יפס", "ספי׳צ"},
        {"פרק ז׳", "ז קרפ׳"},
        {"א", "א"},
        {"Deep House 2024", "Deep House 2024"},
        {"", ""},
    };
    for (const FlipCase &c : cases) {
        const QString text = QString::fromUtf8(c.text), flipped = QString::fromUtf8(c.flipped);
        EXPECT_EQ(hebrew::hebtag::flip(text), flipped) << c.text;
        EXPECT_EQ(hebrew::hebtag::flip(flipped), text) << "twice: " << c.text;
        EXPECT_EQ(hebrew::hebtag::untraktor(flipped), text) << c.text;
    }
    // Where a run leaves a bracket open and its partner stands on the other side, twice is not
    // the identity.
    EXPECT_EQ(hebrew::hebtag::flip("(ים(אור"), "(רוא)םי");
    EXPECT_EQ(hebrew::hebtag::flip("(רוא)םי"), "ים(אור)");
    EXPECT_EQ(hebrew::hebtag::flip("ים) אור)"), "רוא (םי)");
    // Code points, not UTF-16 units: a character beyond the basic plane inside a run stays whole.
    EXPECT_EQ(hebrew::hebtag::flip("אב🎧גד"), "דג🎧בא");
}

TEST(HebrewFlip, ToTraktorDecidesByTheFileNameFirst) {
    const QString ref = "שמש - לילה טוב";
    EXPECT_EQ(hebrew::hebtag::to_traktor("לילה טוב", ref), "בוט הליל");
    EXPECT_EQ(hebrew::hebtag::to_traktor("בוט הליל", ref), "בוט הליל");
    EXPECT_EQ(hebrew::hebtag::to_traktor("Club Mix", ref), "Club Mix");
    EXPECT_EQ(hebrew::hebtag::to_traktor(QString(), ref), QString());
    // Without a file name the letters decide: a text judged backwards is already in the form.
    const auto vocab = text::without_vocab();
    const QString normal = "שלום לכם";
    ASSERT_FALSE(text::is_visual_hebrew(normal));
    EXPECT_EQ(hebrew::hebtag::to_traktor(normal), hebrew::hebtag::flip(normal));
    const QString backwards = hebrew::hebtag::flip(normal);
    ASSERT_TRUE(text::is_visual_hebrew(backwards));
    EXPECT_EQ(hebrew::hebtag::to_traktor(backwards), backwards);
}

TEST(HebrewNames, FromFileName) {
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"/music/Artist - Title.mp3", "Artist", "Title"},
        {"01. Artist - Title.mp3", "Artist", "Title"},
        {"7 - Artist - Title.mp3", "Artist", "Title"},
        {"[Hits 2024] - Artist - Title.mp3", "Artist", "Title"},
        {"Artist - Title - Live.mp3", "Artist", "Title - Live"},
        {"Title.mp3", "", "Title"},
        {"Artist-Title.mp3", "", "Artist-Title"},
        {"1234 - Title.mp3", "1234", "Title"},
        // A number that is part of the title is no track number.
        {"10.000 Nights.mp3", "", "10.000 Nights"},
        {"  05_Title.mp3", "", "Title"},
        {"/music/.hidden.mp3", "", ".hidden"},
    };
    for (const auto &[path, artist, title] : cases) {
        const auto [a, t] = hebrew::hebtag::from_filename(QString::fromUtf8(path));
        EXPECT_EQ(a, QString::fromUtf8(artist)) << path;
        EXPECT_EQ(t, QString::fromUtf8(title)) << path;
    }
    EXPECT_EQ(hebrew::hebtag::ref_text("/music/Artist - Title.mp3"), "Artist - Title");
    EXPECT_EQ(hebrew::hebtag::ref_text("01. Title.mp3"), "Title");
    EXPECT_EQ(hebrew::hebtag::ref_text("/m/Title .mp3"), "Title ");
    EXPECT_EQ(hebrew::hebtag::kind_of("/m/Song.WAV"), ".wav");
    EXPECT_EQ(hebrew::hebtag::kind_of("/m/.wav"), "");
    EXPECT_EQ(hebrew::hebtag::kind_of("/m/a.b.mp3"), ".mp3");
}

TEST(HebrewNames, WavNamesComeFromTheInfoListWhereTheTagsLackThem) {
    QTemporaryDir dir;
    // ffmpeg writes the names of a WAV file into its INFO list only.
    const QString wav = test::make_song(dir.path(), "song", ".wav", {"כותרת", "אמן", ""});
    ASSERT_FALSE(wav.isEmpty());
    EXPECT_EQ(hebrew::hebtag::read_names(wav), (hebrew::hebtag::Names{"כותרת", "אמן", ""}));
    // Upper-case extension, and a download's temporary name with the kind given.
    const QString upper = dir.path() + "/SONG.WAV";
    const QString part = dir.path() + "/download.part";
    ASSERT_TRUE(QFile::copy(wav, upper));
    ASSERT_TRUE(QFile::copy(wav, part));
    EXPECT_EQ(hebrew::hebtag::read_names(upper).title, "כותרת");
    EXPECT_EQ(hebrew::hebtag::read_names(part, ".wav").artist, "אמן");
    EXPECT_EQ(hebrew::hebtag::read_names(dir.path() + "/missing.wav"), hebrew::hebtag::Names{});

    // The question: Hebrew in the name without opening the file, else in the tags.
    EXPECT_TRUE(hebrew::hebtag::needs_question(dir.path() + "/שיר.mp3"));
    const QString latin = test::make_song(dir.path(), "latin", ".mp3", {"Title", "Artist", ""});
    const QString tagged = test::make_song(dir.path(), "tagged", ".mp3", {"Title", "אמן", ""});
    EXPECT_FALSE(hebrew::hebtag::needs_question(latin));
    EXPECT_TRUE(hebrew::hebtag::needs_question(tagged));
    EXPECT_TRUE(hebrew::hebtag::needs_question(wav));
}

} // namespace
