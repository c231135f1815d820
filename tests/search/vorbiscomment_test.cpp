// The Vorbis comment reader over whole, cut and hostile headers.
#include "ogg_fixture.h"
#include "search/vorbiscomment.h"

#include <gtest/gtest.h>

using velmora::search::nowplaying::Comments;
using velmora::search::nowplaying::parse_vorbis_comments;
using velmora::test::comment_packet;

namespace {

QByteArray len_prefixed(quint32 n) {
    QByteArray b;
    for (int k = 0; k < 4; ++k)
        b.append(char((n >> (8 * k)) & 0xff));
    return b;
}

struct Case {
    const char *name;
    QList<QByteArray> entries;
    Comments expected;
};

TEST(VorbisComments, ReadsNamesAndValues) {
    QList<QByteArray> hundred;
    for (int k = 0; k < 100; ++k)
        hundred << (k == 70 ? QByteArray("TITLE=late") : "C" + QByteArray::number(k) + "=v");
    Comments first64;
    for (int k = 0; k < 64; ++k)
        first64.insert("C" + QString::number(k), "v");

    const Case cases[] = {
        {"no entries", {}, {}},
        {"names upper-cased", {"artist=Avicii", "Title=Levels"}, {{"ARTIST", "Avicii"}, {"TITLE", "Levels"}}},
        {"later entry wins", {"artist=A", "ARTIST=B"}, {{"ARTIST", "B"}}},
        {"split at the first =", {"TITLE=a=b"}, {{"TITLE", "a=b"}}},
        {"spaces kept", {" title = x "}, {{" TITLE ", " x "}}},
        {"entry without =", {"junk", "TITLE=t"}, {{"TITLE", "t"}}},
        {"empty value", {"TITLE="}, {{"TITLE", ""}}},
        {"hebrew", {"ARTIST=עומר אדם", "TITLE=שני משוגעים"}, {{"ARTIST", "עומר אדם"}, {"TITLE", "שני משוגעים"}}},
        {"invalid utf-8",
         {"TITLE=a\xff"
          "b"},
         {{"TITLE", QString("a") + QChar(0xfffd) + "b"}}},
        {"only the first 64 entries", hundred, first64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_vorbis_comments(comment_packet(c.entries), 0);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(VorbisComments, ReadsAtAnOffsetAndWithoutFramingBit) {
    QByteArray packet = comment_packet({"TITLE=x"});
    packet.chop(1); // the framing bit is never read
    const QByteArray buf = QByteArray("audio bytes before") + packet;
    const auto got = parse_vorbis_comments(buf, 18);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value("TITLE"), "x");
}

TEST(VorbisComments, EveryCutOfTheHeaderIsIncomplete) {
    QByteArray packet = comment_packet({"ARTIST=Someone", "TITLE=Something"}, "vendor text");
    packet.chop(1);
    // Every proper prefix ends inside the vendor string, a length field or an entry.
    for (qsizetype n = 0; n < packet.size(); ++n)
        EXPECT_FALSE(parse_vorbis_comments(QByteArrayView(packet).first(n), 0)) << "cut at " << n;
    EXPECT_TRUE(parse_vorbis_comments(packet, 0));
}

TEST(VorbisComments, OversizedEntries) {
    const QByteArray big(65536 - 6, 'x');
    // An entry of exactly 65536 bytes is read.
    auto got = parse_vorbis_comments(comment_packet({"TITLE=" + big}), 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value("TITLE").size(), 65530);

    // A longer one, cover art for instance, is stepped over when all its bytes are there, and the
    // names after it are still read.
    const QByteArray picture = "METADATA_BLOCK_PICTURE=" + QByteArray(140000, 'A');
    got = parse_vorbis_comments(comment_packet({"ARTIST=a", picture, "TITLE=after the picture"}), 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (Comments{{"ARTIST", "a"}, {"TITLE", "after the picture"}}));

    // The same header cut inside the picture is incomplete.
    const QByteArray full = comment_packet({"ARTIST=a", picture, "TITLE=t"});
    EXPECT_FALSE(parse_vorbis_comments(QByteArrayView(full).first(70000), 0));
}

TEST(VorbisComments, HostileLengthsNeverReadOutside) {
    const QByteArray marker("\x03vorbis", 7);
    const QByteArray cases[] = {
        marker + len_prefixed(0xffffffffu),                                     // vendor far beyond the end
        marker + len_prefixed(0) + len_prefixed(0xffffffffu),                   // huge count, no entries
        marker + len_prefixed(0) + len_prefixed(1) + len_prefixed(0xfffffff0u), // entry length near 4 GiB
        marker + len_prefixed(0x7ffffff0u) + QByteArray(8, 'z'),
        marker,
        {},
    };
    for (const QByteArray &c : cases)
        EXPECT_FALSE(parse_vorbis_comments(c, 0));
    // An offset past the end is incomplete, not a failure.
    EXPECT_FALSE(parse_vorbis_comments(comment_packet({"TITLE=x"}), 1000));
}

} // namespace
