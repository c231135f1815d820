// The window's small helpers: matching downloads to Telegram rows, command letters in any
// layout, compact numbers, and the reading direction of names.
#include "ui/helpers.h"

#include "core/osflags.h"
#include "ui/style.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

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

TEST(IsCombo, CommandLetterInAnyLayout) {
    struct Case {
        bool mac;
        Qt::KeyboardModifiers mods;
        int key;
        quint32 scan, virt;
        QChar letter;
        bool want;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const int hebrew_z = 0x05D6; // the key that carries Z on the US layout gives a Hebrew letter
    const Case cases[] = {
        // macOS: Command arrives as Control; the physical Control key as Meta.
        {true, ctrl, Qt::Key_Z, 0, 6, 'Z', true},
        {true, ctrl, hebrew_z, 0, 6, 'Z', true},
        {true, Qt::MetaModifier, Qt::Key_Z, 0, 6, 'Z', false},
        {true, ctrl | Qt::ShiftModifier, Qt::Key_D, 0, 2, 'D', true},
        {true, Qt::NoModifier, Qt::Key_A, 0, 0, 'A', false},
        {true, ctrl, hebrew_z, 0, 7, 'Z', false},
        // X11: the physical key is the key code (scan code).
        {false, ctrl, hebrew_z, 52, 0x0cf6, 'Z', true},
        {false, ctrl, 0x05E9, 38, 0x0cf9, 'A', true},
        {false, ctrl, 0x05D2, 40, 0x0ce2, 'D', true},
        {false, ctrl, 0x05D2, 40, 0x0ce2, 'A', false},
        {false, Qt::AltModifier, Qt::Key_A, 38, 0x61, 'A', false},
    };
    for (const Case &c : cases) {
        core::ScopedOs os(c.mac, false);
        QKeyEvent ev(QEvent::KeyPress, c.key, c.mods, c.scan, c.virt, 0);
        EXPECT_EQ(is_combo(&ev, c.letter), c.want) << c.mac << " key " << c.key << " " << char(c.letter.unicode());
    }
}

TEST(CompactNumbers, ShortNumberAndSizeText) {
    const std::pair<std::optional<qint64>, const char *> numbers[] = {
        {std::nullopt, ""},  {0, "0"},          {999, "999"},         {1000, "1K"},
        {1050, "1.1K"},      {1234, "1.2K"},    {999'999, "1000K"},   {1'000'000, "1M"},
        {1'234'567, "1.2M"}, {2'000'000, "2M"}, {12'345'678, "12.3M"}};
    for (const auto &[n, want] : numbers)
        EXPECT_EQ(short_number(n), QString::fromUtf8(want)) << (n ? *n : -1);
    const std::pair<std::optional<qint64>, const char *> sizes[] = {{std::nullopt, ""},   {0, ""},
                                                                    {1, "0.0MB"},         {1'048'576, "1.0MB"},
                                                                    {3'565'158, "3.4MB"}, {10'433'332, "10.0MB"},
                                                                    {10'485'760, "10MB"}, {13'107'200, "12MB"},
                                                                    {14'155'776, "14MB"}};
    for (const auto &[n, want] : sizes)
        EXPECT_EQ(size_text(n), QString::fromUtf8(want)) << (n ? *n : -1);
}

TEST(MostlyHebrew, CountsLettersOnly) {
    const std::pair<const char *, bool> cases[] = {{"", false},         {"אבגד abc", true},        {"אבגד abcd", false},
                                                   {"123 - !?", false}, {"שָׁלוֹם ab", true},         {"ם ץ ab", false},
                                                   {"ééé א", true},     {"Omer Adam - שיר", false}};
    for (const auto &[text, want] : cases)
        EXPECT_EQ(_mostly_hebrew(QString::fromUtf8(text)), want) << text;
}

TEST(Style, CommandKeyTextAndSheet) {
    {
        core::ScopedOs os(true, false);
        EXPECT_EQ(MOD() + "Z", QStringLiteral("⌘Z"));
    }
    core::ScopedOs os(false, false);
    EXPECT_EQ(MOD() + "Z", QStringLiteral("Ctrl+Z"));
    // The active mode button keeps the others' height: 2 + 5 = 1 + 6.
    EXPECT_TRUE(
        STYLE().contains("#star[active=\"true\"] { background: #3A2E14; border: 2px solid #FFD45A; padding: 5px 0; }"));
    EXPECT_TRUE(source_button_style("deezer").startsWith("QPushButton { background: #1C1A17; color: #a238ff;"));
}
