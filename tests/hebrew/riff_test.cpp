// The INFO list of WAV files: the shared chunk walk, the reader and our own writer.
#include "hebrew/hebtag_riff.h"
#include "hebrew/hebtag_text.h"
#include "library/tagreader.h"
#include "support/audio.h"
#include "tag_bytes.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace velmora;
using test::file_bytes;
using test::put_bytes;

namespace {

using test::tagbytes::chunk;
using test::tagbytes::info;
using test::tagbytes::riff;
QByteArray le(quint32 v) { return test::tagbytes::le32(v); }
// An item inside an INFO list has the same layout as a chunk: id, size, value.
QByteArray item(const QByteArray &id, const QByteArray &value) { return chunk(id, value); }

// Both bodies have an even length, so neither chunk needs a pad byte and the cases below differ
// only where they mean to.
const QByteArray FMT = chunk("fmt ", QByteArray(16, '\1'));
const QByteArray DATA = chunk("data", QByteArray(40, '\7'));

// An empty optional means the bytes are not a RIFF file of the WAVE form; an empty list means such
// a file without chunks.
std::optional<QList<library::RiffChunk>> walk_of(const QByteArray &bytes) {
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return library::riff_chunks(b);
}
// Treats both of those results as an empty list, so tests that need the difference call walk_of.
QList<library::RiffChunk> walk(const QByteArray &bytes) { return walk_of(bytes).value_or(QList<library::RiffChunk>{}); }

// RIFF puts a pad byte after a chunk of odd size, but some files lack it. After a 5-byte chunk the
// next header may start at either of two places, and the walk has to recognise which one holds it.
// `padded` records what was found.
TEST(RiffInfo, WalkFindsTheChunkAfterAnOddOneWithOrWithoutItsPad) {
    const QByteArray odd = QByteArray(5, 'x');
    struct Case {
        const char *what;
        QByteArray bytes;
        QList<QByteArray> ids;
        bool padded;
    } cases[] = {
        {"with pad", riff(chunk("odd ", odd, true) + DATA), {"odd ", "data"}, true},
        {"without pad", riff(chunk("odd ", odd, false) + DATA), {"odd ", "data"}, false},
        {"no plausible header at either place",
         riff(chunk("odd ", odd, false) + "\x01\x02\x03\x04\xff\xff\xff\xff"),
         {"odd "},
         true},
        {"odd last chunk ends the file", riff(chunk("odd ", odd, false)), {"odd "}, false},
    };
    for (const Case &c : cases) {
        const QList<library::RiffChunk> chunks = walk(c.bytes);
        QList<QByteArray> ids;
        for (const auto &ch : chunks)
            ids << ch.id;
        EXPECT_EQ(ids, c.ids) << c.what;
        // value(0) gives a default chunk when the list is empty, so a failed walk is reported and
        // doesn't crash the test.
        EXPECT_EQ(chunks.value(0).padded, c.padded) << c.what;
    }
    // A size running past the end is cut; three bytes after the last chunk are not a chunk.
    const QList<library::RiffChunk> cut = walk(riff("data" + le(1000) + "abcd"));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0].size, 4u);
    // Three bytes can't hold the 8-byte header of another chunk.
    EXPECT_EQ(walk(riff(DATA + "xyz")).size(), 1);
    EXPECT_FALSE(walk_of("RIFF" + le(4) + "AVI ")) << "another form type";
    EXPECT_FALSE(walk_of("RF64" + le(4) + "WAVE")) << "the 64-bit variant";
    ASSERT_TRUE(walk_of("RIFF" + le(4) + "WAVE"));
    EXPECT_TRUE(walk_of("RIFF" + le(4) + "WAVE")->isEmpty());
}

TEST(RiffInfo, ValueTextsAndReading) {
    // The length is passed explicitly because a plain literal would end at the first zero byte.
    // The text is cut there.
    EXPECT_EQ(library::info_text(QByteArray("abc\0def", 7)), "abc");
    EXPECT_EQ(library::info_text(QByteArray("  \0\0", 4)), "");
    // These bytes are not valid UTF-8, so they are read as Windows-1255.
    EXPECT_EQ(library::info_text("\xf9\xe9\xf8"), "שיר") << "Windows-1255 Hebrew";
    EXPECT_EQ(library::info_text("\xf9\xe9\xff"), QString::fromLatin1("\xf9\xe9\xff")) << "an unassigned byte: Latin-1";
    // UTF-8 has to be tried before Windows-1255: the bytes of these letters are assigned there as
    // well and would come out as other characters.
    EXPECT_EQ(library::info_text("שיר"), "שיר");

    QTemporaryDir dir;
    // Two INFO lists, the second after the audio among ID3 chunks (as some taggers leave them).
    const QByteArray id3 = chunk("id3 ", test::tagbytes::id3_tag(3, test::tagbytes::id3_text(3, "TIT2", "id3")));
    const QString two = dir.filePath("two.wav");
    ASSERT_TRUE(put_bytes(two, riff(FMT + info(item("INAM", "first") + item("IART", "artist")) + DATA + id3 +
                                    info(item("INAM", "second")) + id3 + chunk("LIST", "adtlxxxx"))));
    // The lists are merged item by item: the title of the second replaces the first, while the
    // artist, found only in the first, stays. The title in the ID3 chunks is not used.
    const QMap<QString, QString> read = library::read_riff_info(two);
    EXPECT_EQ(read.value("title"), "second") << "every INFO list is read, later items win";
    EXPECT_EQ(read.value("artist"), "artist");
    // An item that is absent has no key, which differs from an empty value.
    EXPECT_FALSE(read.contains("album"));
    EXPECT_TRUE(library::read_riff_info(dir.filePath("missing.wav")).isEmpty());
    // A list of items we do not read, after an odd-sized chunk without its pad byte.
    const QString other = dir.filePath("other.wav");
    ASSERT_TRUE(put_bytes(other, riff(FMT + chunk("data", QByteArray(41, '\x80'), false) +
                                      info(item("ISFT", "Lavf") + item("ICMT", "kabal")))));
    EXPECT_TRUE(library::read_riff_info(other).isEmpty());
}

TEST(RiffInfo, SampleFiles) {
    VELMORA_NEEDS_SAMPLES("audio");
    // Two ID3 chunks and two INFO lists after the audio; an odd-sized chunk before the INFO list.
    EXPECT_EQ(library::read_riff_info(test::samples_dir() + "/audio/duplicate_tags.wav").value("title"), "Title2");
    EXPECT_TRUE(library::read_riff_info(test::samples_dir() + "/audio/uint8we.wav").isEmpty());
}

// Compares whole files byte for byte, so anything the writer moves, drops or adds shows up, the
// size fields included.
TEST(RiffInfo, WriterReplacesTheFirstListAndKeepsEverythingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.wav");
    // In these cases a written value ends with a zero byte, so "ab" takes three bytes, and our
    // items follow the kept ones. An empty name writes no item and leaves the file's own alone:
    // "IART" stays "old" when the artist given is empty. A new list goes in front of the audio,
    // while an existing INFO list is replaced where it stands.
    struct Case {
        const char *what;
        QByteArray before;
        hebrew::hebtag::Names names;
        QByteArray after;
    } cases[] = {
        {"new list before data",
         riff(FMT + DATA),
         {"ab", "", ""},
         riff(FMT + info(item("INAM", QByteArray("ab\0", 3))) + DATA)},
        {"kept items first, in order",
         riff(FMT + info(item("IART", "old") + item("INAM", "x") + item("ICMT", "c")) + DATA),
         {"ab", "", ""},
         riff(FMT + info(item("IART", "old") + item("ICMT", "c") + item("INAM", QByteArray("ab\0", 3))) + DATA)},
        {"all empty: an empty list", riff(FMT + DATA), {}, riff(FMT + info({}) + DATA)},
        {"a list after the audio stays there; the second list is kept",
         riff(FMT + DATA + info(item("INAM", "a")) + info(item("INAM", "b"))),
         {"שיר", "", ""},
         riff(FMT + DATA + info(item("INAM", "שיר" + QByteArray(1, '\0'))) + info(item("INAM", "b")))},
        {"another LIST form is not the INFO list",
         riff(FMT + chunk("LIST", "adtlzz") + DATA),
         {"t", "", ""},
         riff(FMT + chunk("LIST", "adtlzz") + info(item("INAM", QByteArray("t\0", 2))) + DATA)},
        {"a missing pad byte is written",
         riff(chunk("odd ", "abc", false) + DATA),
         {"t", "", ""},
         riff(chunk("odd ", "abc") + info(item("INAM", QByteArray("t\0", 2))) + DATA)},
        {"header only", "RIFF" + le(4) + "WAVE", {"t", "", ""}, riff(info(item("INAM", QByteArray("t\0", 2))))},
    };
    for (const Case &c : cases) {
        // Each case overwrites the same path, so nothing of the case before remains.
        ASSERT_TRUE(put_bytes(path, c.before));
        EXPECT_TRUE(hebrew::hebtag::write_riff_info(path, c.names)) << c.what;
        // Compared as hex so that a failure prints readable bytes.
        EXPECT_EQ(file_bytes(path).toHex(), c.after.toHex()) << c.what;
        // The writer's temporary file stands beside the song and must be gone after a success, and
        // after a refusal as well.
        EXPECT_FALSE(QFile::exists(path + ".vlmr-info.tmp")) << c.what;
    }
    // The size field of the title-only list: "INFO" + 8 + 3 + a pad byte.
    ASSERT_TRUE(put_bytes(path, riff(FMT + DATA)));
    hebrew::hebtag::write_riff_info(path, {"ab", "", ""});
    // The offset skips the 12-byte file header, the 24 bytes of FMT and the 4 of "LIST", which
    // gives 40. The field there holds 4 + 8 + 3 + 1 = 16.
    EXPECT_EQ(file_bytes(path).mid(12 + FMT.size() + 4, 4), le(16));

    // A RIFF file of another form is refused with false.
    ASSERT_TRUE(put_bytes(path, "RIFF" + le(4) + "AVI "));
    EXPECT_FALSE(hebrew::hebtag::write_riff_info(path, {"t", "", ""}));
    EXPECT_FALSE(QFile::exists(path + ".vlmr-info.tmp"));
}

} // namespace
