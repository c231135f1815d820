// Comment headers read out of Ogg streams: pages, packets spread over pages, chained songs.
#include "ogg_fixture.h"
#include "search/oggstream.h"

#include <gtest/gtest.h>

using velmora::search::nowplaying::Comments;
using velmora::search::nowplaying::OggCommentReader;
using namespace velmora::test;

namespace {

QStringList titles(const QList<Comments> &list) {
    QStringList out;
    for (const Comments &c : list)
        out << c.value("TITLE");
    return out;
}

// Feeds the bytes in slices of `step` and collects every title, in order.
QStringList read_in_slices(const QByteArray &bytes, qsizetype step) {
    OggCommentReader r;
    QStringList out;
    for (qsizetype p = 0; p < bytes.size(); p += step)
        out += titles(r.feed(QByteArrayView(bytes).sliced(p, std::min(step, bytes.size() - p))));
    return out;
}

TEST(OggCommentReader, ChainedSongsInAnySlicing) {
    const QByteArray stream = song_stream(11, "Avicii", "Levels") + song_stream(12, "עומר אדם", "שני משוגעים") +
                              song_stream(13, "Daft Punk", "One More Time");
    const QStringList expected{"Levels", "שני משוגעים", "One More Time"};
    for (qsizetype step : {qsizetype(1), qsizetype(7), qsizetype(4096), stream.size()}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(read_in_slices(stream, step), expected);
    }
}

TEST(OggCommentReader, HeaderAcrossPages) {
    // Small pages put the comment packet on several pages; a cover picture of 100 KB makes it
    // span two dozen pages and over 64 KiB.
    const QByteArray picture = "METADATA_BLOCK_PICTURE=" + QByteArray(100000, 'P');
    const struct {
        const char *name;
        QByteArray comment;
        int page_bytes;
    } cases[] = {
        {"small pages", comment_packet({"ARTIST=a", "TITLE=split title"}), 16},
        {"picture before the title", comment_packet({"ARTIST=a", picture, "TITLE=split title"}), 4096},
        {"picture after the title", comment_packet({"TITLE=split title", picture}), 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray stream = ogg_stream(5, c.comment, 2, c.page_bytes);
        EXPECT_EQ(read_in_slices(stream, 1000), QStringList{"split title"});
    }
}

TEST(OggCommentReader, GarbageAndDamagedPages) {
    const QByteArray a = song_stream(1, "x", "first");
    const QByteArray b = song_stream(2, "y", "second");
    const QByteArray c = song_stream(3, "z", "third");

    // Noise (including a false page start and the comment marker itself) between streams is
    // skipped. A false page start claims a body of 7 KB: the pages behind it are read once that
    // much has arrived, hence the padding at the end.
    const QByteArray noise = QByteArray("HTTP junk OggS\x00\x02 \x03vorbis") + QByteArray(3000, '\x55');
    const QByteArray padding(8000, '\0');
    EXPECT_EQ(read_in_slices(noise + a + noise + b + noise + c + padding, 333),
              (QStringList{"first", "second", "third"}));

    // A flipped byte in the second song's comment page fails its checksum: that song is lost,
    // the next one is read.
    QByteArray damaged = b;
    const qsizetype comment_at = damaged.indexOf("\x03vorbis");
    ASSERT_GT(comment_at, 0);
    damaged[comment_at + 20] = char(damaged[comment_at + 20] ^ 0x20);
    EXPECT_EQ(read_in_slices(a + damaged + c, 512), (QStringList{"first", "third"}));
}

TEST(OggCommentReader, OnlyVorbisStreamsAndOnlyTheirHeaders) {
    // Another codec's stream carrying a Vorbis-looking comment packet is not read.
    const QByteArray opus = ogg_packets(8, {QByteArray("OpusHead........"), comment_packet({"TITLE=hidden"}), "x"});
    // The comment marker inside the audio of a stream is audio, not a new song.
    const QByteArray marker_in_audio = ogg_packets(
        10, {id_packet(), comment_packet({"TITLE=real"}), "\x05vorbis", comment_packet({"TITLE=fake"}), "audio"});
    EXPECT_EQ(read_in_slices(opus + marker_in_audio + song_stream(9, "b", "shown"), 100),
              (QStringList{"real", "shown"}));
}

TEST(OggCommentReader, OversizedHeaderIsDropped) {
    // A comment packet beyond the reader's cap is given up; the songs after it are still read.
    const QByteArray huge = comment_packet({"TITLE=never", QByteArray(OggCommentReader::MAX_PACKET + 1000, 'x')});
    const QByteArray stream = ogg_stream(1, huge, 1, 65000) + song_stream(2, "a", "next");
    EXPECT_EQ(read_in_slices(stream, 65536), QStringList{"next"});
}

TEST(OggCommentReader, IncompleteHeaderWaitsForTheRest) {
    const QByteArray stream = song_stream(21, "a", "waited for");
    const qsizetype cut = stream.indexOf("\x03vorbis") + 12;
    OggCommentReader r;
    EXPECT_TRUE(r.feed(QByteArrayView(stream).first(cut)).isEmpty());
    EXPECT_EQ(titles(r.feed(QByteArrayView(stream).sliced(cut))), QStringList{"waited for"});
}

} // namespace
