// Track: the values worked out from the path and bit rate, equality, and finalize().
#include "library/reversed.h"
#include "library/track.h"

#include <gtest/gtest.h>

using velmora::library::ReversedRegistry;
using velmora::library::Source;
using velmora::library::Track;

namespace {

// Checks what a Track works out for itself, mostly from tables of inputs and expected results.
// Extension, file name, format text and low quality are computed when asked, from the path and bit
// rate of that moment. The shown name, search text, name key, quality and the junk and regular
// flags are read after finalize(), so path, tags and bit rate must be set before that call. The
// registry of reversed files is shared by the whole process and has to be put back after use. The
// last test compares path keys with Qt's own normalising and lower-casing.
struct DerivedCase {
    const char *name;
    int bitrate;
    const char *ext, *filename, *fmt;
    bool low;
};

// Low quality starts below 192: 191 is low and 192 is not. A bit rate of 0 means unknown and is
// not low, and WAV is not low even at 128. Leading dots do not start an extension, so ".mp3" and
// "..mp3" are whole file names.
TEST(Track, ValuesDerivedFromPathAndBitrate) {
    const DerivedCase cases[] = {
        {"Song.mp3", 320, ".mp3", "Song", "MP3 320", false},
        {"Song.mp3", 192, ".mp3", "Song", "MP3 192", false},
        {"Song.mp3", 191, ".mp3", "Song", "MP3 191", true},
        {"Song.mp3", 0, ".mp3", "Song", "MP3", false},
        {"Song.FLAC", 900, ".flac", "Song", "FLAC", false},
        {"Song.wav", 128, ".wav", "Song", "WAV", false},
        {"Song.m4a", 128, ".m4a", "Song", "M4A 128", true},
        {"Artist - Song.live.mp3", 256, ".mp3", "Artist - Song.live", "MP3 256", false},
        {"Song", 0, "", "Song", "", false},
        {"Song", 128, "", "Song", " 128", true},
        {".mp3", 0, "", ".mp3", "", false},
        {"..mp3", 0, "", "..mp3", "", false},
    };
    for (const auto &c : cases) {
        // The dot in "x.y" must not be taken for the start of an extension when the file is plain
        // "Song", and the backslash must separate folders just as the slash does.
        for (const QString folder : {"/music/x.y/", "C:\\dj\\"}) {
            Track t(folder + QString::fromUtf8(c.name));
            // Set after construction and still seen by fmt() and low_quality(), which work from
            // the current value.
            t.bitrate = c.bitrate;
            SCOPED_TRACE(t.path.toStdString());
            EXPECT_EQ(t.ext(), QString::fromUtf8(c.ext));
            EXPECT_EQ(t.filename(), QString::fromUtf8(c.filename));
            EXPECT_EQ(t.fmt(), QString::fromUtf8(c.fmt));
            EXPECT_EQ(t.low_quality(), c.low);
        }
    }
}

TEST(Track, DefaultsAndEquality) {
    Track t(QStringLiteral("/a/b.mp3"));
    EXPECT_EQ(t.source, Source::Local);
    EXPECT_TRUE(t.regular);
    EXPECT_TRUE(t.tags.isEmpty());
    EXPECT_EQ(t.bpm, 0.0);
    EXPECT_FALSE(t.in_traktor || t.in_rekordbox || t.in_serato || t.in_virtualdj);

    Track u = t;
    u.name_key = QStringLiteral("other");
    u.sp = 5;
    EXPECT_EQ(t, u) << "attributes set after construction take no part in equality";
    u.display = QStringLiteral("x");
    EXPECT_NE(t, u) << "display is a field";
    // Copied from t and not from u, which already differs by its display; tags must be the sole
    // difference here.
    Track v = t;
    v.tags = {{QStringLiteral("a"), QStringLiteral("b")}};
    EXPECT_NE(t, v);
}

struct FinalizeCase {
    const char *title, *artist, *album, *file;
    const char *display;
    bool junk;
};

// Fills in the fields before finalize(), which reads them once. The file argument comes without
// folder or extension: "c" becomes "/m/c.mp3".
Track finalized(const char *title, const char *artist, const char *album, const char *file, int bitrate = 0) {
    Track t(QStringLiteral("/m/") + QString::fromUtf8(file) + QStringLiteral(".mp3"));
    t.title = QString::fromUtf8(title);
    t.artist = QString::fromUtf8(artist);
    t.album = QString::fromUtf8(album);
    t.bitrate = bitrate;
    t.finalize();
    return t;
}

// The file name is what exposes junk tags. The artist "Remix Singer Night Songe" is junk beside a
// file named "Remix Singer - Night Songe", but is shown as it stands beside "Track 01". A title
// equal to the file name with its underscores is junk too, while the same name in other capitals
// is not. Three underscores turn into spaces and a single one stays. The one-letter artist "X" is
// left out, and an artist that already begins the title is not repeated.
TEST(TrackFinalize, ShownNameAndJunkTags) {
    const FinalizeCase cases[] = {
        {"", "", "", "first_second_third_fourth", "first second third fourth", false},
        {"", "", "", "first_second", "first_second", false},
        {"Song Name", "Singer", "", "Singer - Song Name", "Singer - Song Name", false},
        {"Song Name - Singer", "", "", "Singer - Song Name (Extended)", "Singer - Song Name (Extended)", true},
        {"Same - Same", "", "", "Same - Same", "Same - Same", false},
        {"Intro", "Singer", "", "Singer - Intro", "Singer - Intro", false},
        {"Night Song", "Remix Singer Night Songe", "", "Remix Singer - Night Songe", "Remix Singer - Night Songe",
         true},
        {"Night Song", "Remix Singer Night Songe", "", "Track 01", "Remix Singer Night Songe - Night Song", false},
        {"my_glued_song_name", "Singer", "", "my_glued_song_name", "my glued song name", true},
        {"my_glued_song_name", "Singer", "", "My_Glued_Song_Name", "Singer - my glued song name", false},
        {"Song", "X", "", "whatever", "Song", false},
        {"Band - Song", "Band", "", "whatever", "Band - Song", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.artist + " / " + c.file);
        const Track t = finalized(c.title, c.artist, c.album, c.file);
        EXPECT_EQ(t.display, QString::fromUtf8(c.display));
        // Stops this test before the next line would read an empty optional.
        ASSERT_TRUE(t.junk_tags.has_value());
        EXPECT_EQ(*t.junk_tags, c.junk);
    }
}

// "Remix" in artist and album leaves the track regular. Adding "(Remix)" to the file name changes
// that, though the title is still plain "Song".
TEST(TrackFinalize, RegularLooksAtShownTitleAndFileNameOnly) {
    EXPECT_TRUE(finalized("Song", "Singer Remix", "Remixes", "Singer - Song").regular);
    EXPECT_FALSE(finalized("Song", "Singer Remix", "Remixes", "Singer - Song (Remix)").regular);
}

TEST(TrackFinalize, QualityHayAndNameKey) {
    Track flac(QStringLiteral("/m/Deep/Song.flac"));
    flac.finalize();
    // The bit rate is still 0 here, so the value comes from the format: FLAC ranks far above the
    // 128 and 256 that the MP3 and M4A files below get from their bit rates.
    EXPECT_EQ(flac.quality, 100000);
    EXPECT_EQ(finalized("a", "b", "", "c", 128).quality, 128);
    Track m4a(QStringLiteral("/m/x.m4a"));
    m4a.bitrate = 256;
    m4a.finalize();
    EXPECT_EQ(m4a.quality, 256);

    const Track t = finalized("Night  Song", "The-Singer", "Best Of", "The Singer - Night Song");
    // The hyphen and the double space each become one space and capitals are lowered. The singer
    // and song come three times because both tags and file name feed the text, and the album
    // stands after the first. The space at both ends lets " the " or " song " match as a whole
    // word there too.
    EXPECT_EQ(t.hay, " the singer night song best of the singer night song the singer night song ");
    EXPECT_EQ(t.name_key, "the singer night song");
    EXPECT_FALSE(t.hay.contains(QLatin1String("  ")));

    Track empty(QStringLiteral("/m/.mp3"));
    // Cleared after construction, so finalize() has neither path nor tags to work with. The two
    // outer spaces are then all that is left of the search text.
    empty.path = QString();
    empty.finalize();
    EXPECT_EQ(empty.hay, "  ");
}

TEST(TrackFinalize, BackwardsHebrewFileName) {
    // "שלום עולם" stored backwards.
    const QString backwards = QStringLiteral("םלוע םולש");
    // No tags are set, so the repair has the file name alone to go by.
    Track t(QStringLiteral("/m/") + backwards + QStringLiteral(".mp3"));
    t.finalize();
    EXPECT_EQ(t.display, QStringLiteral("שלום עולם"));
    // The key follows the name on disk, not the repaired one. Its final mem is folded to the
    // ordinary letter, while display keeps the final form.
    EXPECT_EQ(*t.name_key, QStringLiteral("מלוע מולש")) << "the stored form, final letters folded";
    EXPECT_EQ(t.hay, QStringLiteral(" שלומ עולמ מלוע מולש ")) << "both the repaired and the stored name";
}

TEST(TrackFinalize, TwiceGivesTheSameValues) {
    // Uses a title that finalize() judges to be junk, so the second run starts from a display that
    // was taken from the file name.
    Track t = finalized("Song Name - Singer", "", "Album", "Singer - Song Name (Extended)", 320);
    const Track once = t;
    t.finalize();
    EXPECT_EQ(t, once);
    EXPECT_EQ(t.junk_tags, once.junk_tags);
    // Compared on its own because the equality of two tracks leaves name_key out.
    EXPECT_EQ(t.name_key, once.name_key);
}

// A registry that says every file was reversed and gives every tag back as "restored".
class EverythingReversed : public ReversedRegistry {
public:
    bool was_reversed(const QString &) const override { return true; }
    // Answers for "not written" with no value, which stands for a tag the registry knows nothing
    // about; finalize() then shows the tag unchanged.
    std::optional<QString> display_tag(const QString &, const QString &text) const override {
        if (text == QLatin1String("not written"))
            return std::nullopt;
        return QStringLiteral("restored ") + text;
    }
};

TEST(TrackFinalize, ReversedRegistryOnlyForLocalFiles) {
    velmora::library::set_reversed_registry(std::make_shared<EverythingReversed>());
    // Clears the registry in a destructor, so this also happens when the test is left early.
    // Otherwise later tests in the same process would see "restored " before their titles.
    struct Reset {
        ~Reset() { velmora::library::set_reversed_registry(nullptr); }
    } reset;

    Track local(QStringLiteral("/m/file.mp3"));
    local.title = QStringLiteral("Song");
    local.finalize();
    EXPECT_EQ(local.display, "restored Song");
    EXPECT_EQ(local.title, "Song") << "the stored field is never changed";

    Track not_written(QStringLiteral("/m/file.mp3"));
    not_written.title = QStringLiteral("not written");
    not_written.finalize();
    EXPECT_EQ(not_written.display, "not written");

    // Same path and title as the local track above, so the source alone explains why the registry
    // is not used.
    for (const Source source : {Source::Telegram, Source::World, Source::Playlist}) {
        Track other(QStringLiteral("/m/file.mp3"));
        other.title = QStringLiteral("Song");
        other.source = source;
        other.finalize();
        EXPECT_EQ(other.display, "Song") << int(source);
    }
}

} // namespace

// The key of a path: NFC, then lower case, whichever way it is worked out (the quick pass over
// ASCII and caseless letters, the Unicode tables for the rest), as text and as UTF-8.
TEST(Track, PathKeys) {
    const QString cases[] = {
        "/m/lower.mp3",
        "/Music/Avicii - Levels.MP3",
        QStringLiteral("/מוזיקה/Sets/שיר אהבה.mp3"),
        QStringLiteral("/M/日本の歌/クラブ.mp3"),
        QStringLiteral("/M/カ\u3099ール.mp3"),               // a kana and its combining sound mark: one letter in NFC
        QStringLiteral("/M/Cafe\u0301 DÉJÀ.mp3"),            // a decomposed accent, capitals with accents
        QStringLiteral("/M/ＡＢＣ！.mp3"),                   // full-width capitals have a lower case
        QStringLiteral("/M/שָׁלוֹם.mp3"),                       // Hebrew points
        QStringLiteral("/M/走れ！　remix‐/Песня ПЕСНЯ.mp3"), // full-width and CJK marks, Cyrillic cases
        QStringLiteral("/M/\u1112\u1161\u11AB.mp3"),         // Hangul jamo that NFC joins into one syllable
        QStringLiteral("/M/\u212B \uF900 \u0130.mp3"),       // signs NFC replaces, a capital lowered to two letters
        QStringLiteral("/M/\u0915\u093C \u0958.mp3"),        // a Devanagari letter and its dot, NFC's excluded form
        QStringLiteral("/M/ΣΟΦΙΑ σοφια.mp3"),
        "",
    };
    for (const QString &path : cases) {
        // The order matters: the decomposed accent in "Cafe" is first joined to its letter and
        // then lowered with it. The result can be longer than the path, as with the capital that
        // lowers to two letters.
        const QString expected = path.normalized(QString::NormalizationForm_C).toLower();
        EXPECT_EQ(velmora::library::path_key(path), expected) << qPrintable(path);
        EXPECT_EQ(velmora::library::path_key_utf8(path), expected.toUtf8()) << qPrintable(path);
    }
    // Every letter of the first plane, alone between ASCII letters and after a capital: the quick
    // key of the letters known not to change must be the key by the book.
    for (char32_t u = 0x80; u < 0x10000; ++u) {
        // Surrogates are halves of a pair; alone they are no character and have no UTF-8 form.
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        // A combining mark lands right after the "B" and may join it: U+0307 gives U+1E02, which
        // is lowered to U+1E03. A quick pass that looked at one letter at a time would miss that.
        const QString path = QStringLiteral("/a/B") + QChar(char16_t(u)) + QStringLiteral("c.mp3");
        const QString expected = path.normalized(QString::NormalizationForm_C).toLower();
        // Ends at the first mismatch, since a general mistake could otherwise be reported for more
        // than 63,000 letters.
        ASSERT_EQ(velmora::library::path_key(path), expected) << std::hex << quint32(u);
        ASSERT_EQ(velmora::library::path_key_utf8(path), expected.toUtf8()) << std::hex << quint32(u);
    }
}
