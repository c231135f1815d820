// Tracklists read from MixesDB's wiki text and from video descriptions, line splitting, durations
// and character references.
#include "online/djsets.h"
#include "online/world.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A gap shows as "·".
QStringList show(const std::vector<online::world::Entry> &entries) {
    QStringList out;
    // An entry that tests false is a gap, so a page line the parser read but could not name still
    // takes a place in the list. A line it skipped leaves nothing here, and the tests rely on
    // telling the two apart.
    for (const online::world::Entry &e : entries)
        out << (e ? *e : QStringLiteral("·"));
    return out;
}

// One page mixes the forms a list line can take, so the rules are checked working together and in
// page order; Cases below takes them singly.
TEST(WikiTracklist, WorkedPage) {
    // The level 3 heading "Part 2" lies inside the level 2 Tracklist section and does not end it,
    // so Iota is still read. "Notes" is level 2 again and closes the section, which keeps Kappa
    // out.
    const QString page = QStringLiteral("Intro line of the page\n"
                                        "== Tracklist ==\n"
                                        "{{Tracklist}}\n"
                                        "# [00] Alpha Band - First Song (Club Mix) [Label One]\n"
                                        "# [06] '''Opening:''' Beta - Second Song\n"
                                        "# ...\n"
                                        "# 12:30 Gamma feat. Delta - Third Song [Label Two]\n"
                                        "# + Epsilon - Layered Loop\n"
                                        "* Zeta - Fourth Song\n"
                                        "# ? - ?\n"
                                        "1. [45:00] [CAT 01] Eta - Fifth Song\n"
                                        "Theta - Loose Line\n"
                                        "# Unknown\n"
                                        "=== Part 2 ===\n"
                                        "# Iota - Sixth Song\n"
                                        "== Notes ==\n"
                                        "# Kappa - Seventh Song\n");
    // Nine entries come back. The dots and "Unknown" hold their places as gaps, while "? - ?"
    // counts as a name because it has the spaced hyphen. Epsilon, layered with "+", and Theta,
    // which has no list marker, leave no entry and no gap.
    EXPECT_EQ(
        show(online::world::parse_tracklist(page)),
        QStringList({"Alpha Band - First Song (Club Mix)", "Beta - Second Song", "·", "Gamma feat. Delta - Third Song",
                     "Zeta - Fourth Song", "? - ?", "Eta - Fifth Song", "·", "Iota - Sixth Song"}));
}

TEST(WikiTracklist, Cases) {
    // Each page pairs with the whole list expected, so an extra gap fails as surely as a wrong
    // name. In the "+" row the cue [01] stands before the plus and the line is still dropped. The
    // last row ends its lines with CR LF and then a lone CR, and both must split.
    const std::pair<QString, QStringList> cases[] = {
        {"", {}},
        // no heading: the whole page is read
        {"# A - B\n# C - D", {"A - B", "C - D"}},
        // heading in any case, spaced or not, level 3 too; only the first section
        {"==tracklist==\n# A - B\n== X ==\n# C - D", {"A - B"}},
        {"=== TrackList ===\n# A - B", {"A - B"}},
        {"== Tracklist ==\n# A - B\n== Tracklist ==\n# C - D", {"A - B"}},
        // plain lines and numbers without a dot add nothing
        {"A - B\n12 C - D", {}},
        {"# ID - ID\n# ? - ?", {"ID - ID", "? - ?"}},
        // gaps: Unknown, a lone marker, a bare line of dots
        {"# Unknown\n# -\n...\n# …", {"·", "·", "·", "·"}},
        // en dash or a hyphen without spaces is no name
        {u"# A – B\n# A-B"_qs, {"·", "·"}},
        // only the last label goes
        {"# Alpha - Beta [Label] [Other]\n# Alpha - Beta (Mix)", {"Alpha - Beta [Label]", "Alpha - Beta (Mix)"}},
        // an unbracketed h:m:s loses only its first two fields
        {"# 1:02:03 Alpha - Beta", {":03 Alpha - Beta"}},
        // a cue in brackets is a list marker by itself
        {"[12] Alpha - Beta", {"Alpha - Beta"}},
        // a marker with nothing after it adds nothing; bold without a label loses the markers
        {"#\n# '''Alpha - Beta'''", {"Alpha - Beta"}},
        {"# [01] + Alpha - Beta\n# C - D", {"C - D"}},
        {"# A - B\r\n# C - D\r# E - F", {"A - B", "C - D", "E - F"}},
    };
    for (const auto &[page, want] : cases)
        EXPECT_EQ(show(online::world::parse_tracklist(page)), want) << page.toStdString();
}

TEST(DescriptionTracklist, CleanLine) {
    // had_ts is true only when a time was taken off the front of the line. A time cut from the end
    // leaves it false, as in "Intro 00:00", which gives "Intro" and false.
    struct Case {
        QString in, out;
        bool had_ts;
    };
    // Several rows fix how far the cleaning goes. Behind "1." a time is not leading, so the number
    // goes and 00:00 stays. Of "3:45 - 4:10" only the first time goes. A square bracket keeps a
    // leading time but not a trailing one. A number needs a space after its dot, and a bar cuts
    // the line only with spaces around it.
    const Case cases[] = {
        {u"🔥 00:00 Artist - Song"_qs, "Artist - Song", true},
        {"(1:02:03) Artist - Song", "Artist - Song", true},
        {"12:00:00 Artist - Song", "Artist - Song", true},
        {"[00:00] Artist - Song", "[00:00] Artist - Song", false},
        {"1. 00:00 Artist - Song", "00:00 Artist - Song", false},
        {"3:45 - 4:10 Artist - Song", "4:10 Artist - Song", true},
        {"01 - Artist - Song", "Artist - Song", false},
        {"1.Artist - Song", "1.Artist - Song", false},
        {"Artist - Song - 12:30", "Artist - Song", false},
        {"Artist - Song (12:30)", "Artist - Song", false},
        {"Artist - Song [1:02:03]", "Artist - Song", false},
        {"Intro 00:00", "Intro", false},
        {"Artist &amp; Friend - Song", "Artist & Friend - Song", false},
        {u"Artist 🔥 - Song"_qs, "Artist - Song", false},
        {u"• Artist - Song •"_qs, "Artist - Song", false},
        {"Artist - Song | Label", "Artist - Song", false},
        {u"Artist - Song ｜ Label"_qs, "Artist - Song", false},
        {"Artist - Song|Label", "Artist - Song|Label", false},
        {"0:00", "", true},
        {"-----", "", false},
        {u"🔥🔥"_qs, "", false},
        {"Artist &#39;n&#8211;Co - Song &lt;3", u"Artist 'n–Co - Song <3"_qs, false},
    };
    for (const Case &c : cases) {
        const online::djsets::Cleaned got = online::djsets::clean_line(c.in);
        EXPECT_EQ(got.s, c.out) << c.in.toStdString();
        // Checked apart from the text, which can't show it: "(1:02:03) Artist - Song" and "Artist
        // - Song (12:30)" both clean to "Artist - Song", but only the first had a leading time.
        EXPECT_EQ(got.had_ts, c.had_ts) << c.in.toStdString();
    }
}

TEST(DescriptionTracklist, Entities) {
    // Named, decimal and hexadecimal references are all decoded: &#39; and &#x27; both give an
    // apostrophe. An unknown name stays as written, and real tags are left alone, since this step
    // decodes and does not strip markup.
    const std::pair<QString, QString> cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&quot;Q&quot; &apos;A&apos;", "\"Q\" 'A'"},
        {"&#39;&#x27;&#8211;", u"''–"_qs},
        {"caf&eacute; &copy; &hellip;", u"café © …"_qs},
        {"a &amp b", "a &amp b"}, // without its semicolon a reference stays as written
        {"&nosuch; stays", "&nosuch; stays"},
        {"<b>not markup</b> &lt;x&gt;", "<b>not markup</b> <x>"},
        {"no references", "no references"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(online::djsets::decode_entities(in), out) << in.toStdString();
}

TEST(DescriptionTracklist, WorkedDescription) {
    // The list has no end mark, so the run of tracks must be found by its lines. "Crowd singing"
    // has neither time nor dash and is kept as a single odd line between tracks. The Instagram
    // line ends the run, so Artist Six is lost although it looks like a track.
    const QString text = QStringLiteral("🔥 Live at the harbour 🔥\n"
                                        "להזמנות: 050-0000000\n\nTracklist:\n"
                                        "00:00 Artist One - First Song\n"
                                        "04:12 Artist Two – Second Song (Club Mix)\n"
                                        "08:30 Intro talk\n"
                                        "Crowd singing\n"
                                        "12:05 Artist Three - Third Song | Label Name\n"
                                        "3. Artist Four - Fourth Song 15:40\n"
                                        "Artist Five - Fifth Song [18:02]\n"
                                        "Follow me on Instagram\n"
                                        "Artist Six - Sixth Song\n");
    const QStringList got = online::djsets::parse_tracklist(text);
    EXPECT_EQ(got, QStringList({"Artist One - First Song", u"Artist Two – Second Song (Club Mix)"_qs, "Intro talk",
                                "Crowd singing", "Artist Three - Third Song", "Artist Four - Fourth Song",
                                "Artist Five - Fifth Song"}));
    // The artist comes first and the title second. Lines without a separating dash keep their
    // whole text as the title with an empty artist, and the en dash of Artist Two separates just
    // as a hyphen does.
    const std::pair<QString, QString> split[] = {{"Artist One", "First Song"},
                                                 {"Artist Two", "Second Song (Club Mix)"},
                                                 {"", "Intro talk"},
                                                 {"", "Crowd singing"}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(online::djsets::split_line(got[i]), split[i]) << i;
}

// Builds n track lines that differ by number: tracks(2) gives "T0 Artist - Song 0" and "T1 Artist
// - Song 1". Another prefix keeps a second block distinct from the first. No newline follows the
// last line, so the cases add their own.
QString tracks(int n, const QString &prefix = "T") {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("%1%2 Artist - Song %2").arg(prefix).arg(i);
    return out.join('\n');
}

TEST(DescriptionTracklist, Runs) {
    // The pair stands on either side of the length limit for an odd line: 70 characters are
    // carried inside a run, 71 break it.
    const QString odd70 = QString(70, QLatin1Char('o')), odd71 = QString(71, QLatin1Char('o'));
    const QString long_track = QStringLiteral("A - ") + QString(117, QLatin1Char('x')); // 121 characters
    struct Case {
        QString text;
        int want; // entries returned
    };
    // A run needs six entries to be returned, and a lone odd line between tracks counts as one: 3
    // tracks, 1 odd and 2 tracks make 6. An odd line at the end does not count, so 5 tracks and a
    // tail give 0. Lines that clean to nothing neither count nor break. The link splits 6 and 6,
    // and one run of 6 comes back, not 12.
    const Case cases[] = {
        {tracks(2) + "\nodd one\nodd two\n" + tracks(5, "U"), 0}, // two odd lines end a run
        {tracks(6) + "\nhttps://x.y\n" + tracks(6, "U"), 6},
        {tracks(3) + "\nsome odd line\n" + tracks(2, "U"), 6},
        {tracks(5) + "\nodd at the end", 0},
        {tracks(3) + "\n\n🔥🔥\n-----\n" + tracks(3, "U"), 6},
        {tracks(3) + "\n" + odd70 + "\n" + tracks(3, "U"), 7},
        {tracks(3) + "\n" + odd71 + "\n" + tracks(3, "U"), 0},
        {"A1 - S\nok\nA2 - S\nfine\nA3 - S\nyes\nA4 - S", 7},
        {tracks(3) + "\n" + long_track + "\n" + tracks(3, "U"), 0},
        {tracks(5) + "\nArtist - Song (Remix by Someone)\n" + tracks(1, "U"), 0}, // "mix by" is bad
        {tracks(5) + "\nArtist - Song | see instagram", 6},                       // only the text before the bar counts
        {tracks(5) + "\nID - ID", 6},
        {tracks(5) + "\nArtist - Song #2", 0},
        {QString(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(online::djsets::parse_tracklist(c.text).size(), c.want) << c.text.toStdString();
}

TEST(DescriptionTracklist, SplitLine) {
    // A dash separates when a space stands on at least one side and text on both, and the first
    // such dash wins. So "Aa-Bb - Song" splits at its second hyphen, and "Second Song - Live"
    // stays whole as a title. With nothing before or after the dash the trimmed line is all title.
    const std::pair<QString, std::pair<QString, QString>> cases[] = {
        {"Aa-Bb - Song", {"Aa-Bb", "Song"}},
        {u"Artist Two – Second Song - Live"_qs, {"Artist Two", "Second Song - Live"}},
        {"Artist -Song", {"Artist", "Song"}},
        {"Artist- Song", {"Artist", "Song"}},
        {u"A—B"_qs, {"", u"A—B"_qs}},
        {"Artist - ", {"", "Artist -"}},
        {" - Song", {"", "- Song"}},
        {"Title Only", {"", "Title Only"}},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(online::djsets::split_line(in), out) << in.toStdString();
}

TEST(DescriptionTracklist, IsoSeconds) {
    // Units add up: P1DT2H3M4S is 86400 + 7200 + 180 + 4 = 93784. M means minutes even without the
    // T, so P5M is 300. A fractional seconds part is dropped whole, leaving 60 for PT1M30.5S. Text
    // that can't be read gives 0, the same as PT0S, so a caller can't tell a zero length from an
    // unread one.
    const std::pair<QString, qint64> cases[] = {
        {"PT5M30S", 330},  {"PT12M", 720},
        {"PT1H", 3600},    {"P1D", 86400},
        {"", 0},           {"1:02:03", 0},
        {"pt5m", 0},       {"P", 0},
        {"PT0S", 0},       {"P1W", 0},
        {"P5M", 300},      {"PT5M trailing", 300},
        {"PT1M30.5S", 60}, {"P1DT2H3M4S", 93784},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(online::djsets::iso_seconds(in), out) << in.toStdString();
}

} // namespace
