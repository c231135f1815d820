// The names Telegram downloads are saved under, and finding a saved file's row again.
#include "library/download_name.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::library;

TEST(DownloadMatches, StemWithOptionalClashCounter) {
    struct Case {
        const char *posted, *saved;
        bool match;
    };
    const Case cases[] = {
        {"Song: Live.mp3", "/dl/Song_ Live (2).mp3", true},
        {"Song.mp3", "/dl/Song.mp3", true},
        {"Song.mp3", "/dl/Song (12).mp3", true},
        {"song.mp3", "/dl/Song.mp3", false},       // case counts
        {"Song.mp3", "/dl/Song remix.mp3", false}, // another song that begins the same
        {"Song.mp3", "/dl/Song (2) remix.mp3", false},
        {"Song.mp3", "/dl/Song (x).mp3", false},
        {"Song.mp3", "/dl/Songs.mp3", false},
        {"A/B.mp3", "/dl/A_B.mp3", true},
        {"Nameless", "/dl/Nameless", true},
        {"Nameless", "/dl/Nameless (3)", true},
        {" . .", "/dl/ . .", false},          // nothing left after trimming
        {"..Trim me. ", "/dl/Trim me", true}, // trimmed to "Trim me", which has no extension
        {"  Dots.mp3..", "/dl/Dots.mp3", true},
        {"שיר: חדש.mp3", "/dl/שיר_ חדש (2).mp3", true},
    };
    for (const Case &c : cases) {
        library::Track t(QString::fromUtf8(c.posted));
        t.source = library::Source::Telegram;
        EXPECT_EQ(_download_matches(t, QString::fromUtf8(c.saved)), c.match) << c.posted << " / " << c.saved;
    }
}

TEST(DownloadName, NoPathPartsAnAudioExtensionAndALimitedLength) {
    struct Case {
        QString posted, saved;
    };
    const QString long_hebrew = QString(300, QChar(0x05E9)); // 600 bytes in UTF-8
    const QString emoji = QStringLiteral("🎧").repeated(100); // 4 bytes each
    const Case cases[] = {
        {"Song.mp3", "Song.mp3"},
        {"../../etc/passwd.mp3", "_.._etc_passwd.mp3"},
        {"C:\\Music\\Song.FLAC", "C__Music_Song.FLAC"},
        {"flyer.pdf", ""}, // no song
        {"no extension", ""},
        {".mp3", ""}, // nothing before the extension
        {"Song.mp3.exe", ""},
        {long_hebrew + ".mp3", QString(98, QChar(0x05E9)) + ".mp3"},
        {emoji + ".m4a", QStringLiteral("🎧").repeated(49) + ".m4a"},       // never half a pair
        {"Cut here" + QString(300, QChar(' ')) + "x.mp3", "Cut here.mp3"}, // no spaces left at the cut
    };
    for (const Case &c : cases) {
        const QString saved = download_name(c.posted);
        EXPECT_EQ(saved, c.saved) << c.posted.left(40).toStdString();
        EXPECT_LE(saved.toUtf8().size(), DOWNLOAD_NAME_BYTES);
        if (!saved.isEmpty()) {
            // A saved name, with or without a counter, is the row's own download.
            library::Track t(c.posted);
            t.source = library::Source::Telegram;
            EXPECT_TRUE(_download_matches(t, "/dl/" + saved));
            EXPECT_TRUE(_download_matches(t, "/dl/" + numbered_download_name(saved, 3)));
        }
    }
    EXPECT_EQ(numbered_download_name("Song.mp3", 1), "Song.mp3");
    EXPECT_EQ(numbered_download_name("Song.mp3", 2), "Song (2).mp3");
    EXPECT_EQ(numbered_download_name("My.Song.flac", 10), "My.Song (10).flac");
}
