// The audio-tag reader on the shared sample files and on files made here with ffmpeg.
#include "library/tagreader.h"
#include "tag_bytes.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::library;

namespace {

QString sample(const char *name) {
    return velmora::test::samples_dir() + QStringLiteral("/audio/") + QLatin1String(name);
}

TEST(ReadTags, SampleFiles) {
    VELMORA_NEEDS_SAMPLES("audio");
    const struct {
        const char *file;
        const char *title, *artist, *album;
        int bitrate; // -1: not checked
        double bpm;
    } cases[] = {
        {"itunes10.mp3", "iTunes10MP3", "Artist", "Album", -1, 180.0},
        {"duplicate_id3v2.mp3", "TitleXXXX", "ArtistXXXX", "AlbumXXXX", -1, 0.0},
        {"duplicate_tags.wav", "Title1", "Artist1", "Album1", -1, 0.0},
        {"duplicate_id3v2.aiff", "Title1", "Artist1", "Album1", -1, 0.0},
        {"silence-44-s.flac", "Silence", "piman", "Quod Libet Test Data", -1, 0.0},
        {"multiple-vc.flac", "", "Artist 1", "", -1, 0.0},
        {"ilst-is-last.m4a", "Intro", "Pearl Jam", "1995-03-22 Brisbane, Australia - Entertainment Centre", -1, 0.0},
        {"lowercase-fields.ogg", "TEST TITLE", "TEST ARTIST", "", -1, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const TagMap m = read_tags(sample(c.file));
        ASSERT_TRUE(m.title.has_value());
        EXPECT_EQ(*m.title, QString::fromUtf8(c.title));
        EXPECT_EQ(m.artist.value_or("?"), QString::fromUtf8(c.artist));
        EXPECT_EQ(m.album.value_or("?"), QString::fromUtf8(c.album));
        EXPECT_EQ(m.bpm.value_or(-1), c.bpm);
        EXPECT_EQ(m.key.value_or("?"), QString());
        ASSERT_TRUE(m.bitrate.has_value());
        if (c.bitrate >= 0) {
            EXPECT_EQ(*m.bitrate, c.bitrate);
        }
    }
}

TEST(ReadTags, TagWithoutAudioIsNotAudio) {
    VELMORA_NEEDS_SAMPLES("audio");
    // A well-formed ID3v2.4 tag (extended header) with no MPEG frame after it.
    EXPECT_TRUE(read_tags(sample("extended-header.mp3")).empty());
}

TEST(ReadTags, InfoListAloneGivesBitrateOnly) {
    VELMORA_NEEDS_SAMPLES("audio");
    const TagMap m = read_tags(sample("uint8we.wav"));
    ASSERT_TRUE(m.bitrate.has_value());
    EXPECT_EQ(*m.bitrate, 128) << "8-bit stereo at 8000 Hz";
    EXPECT_FALSE(m.title || m.artist || m.album || m.bpm || m.key);
}

// Files laid out byte by byte: a tag with no sound after it, a WAV file whose ID3 chunk and INFO
// list disagree (the ID3 tag wins), and an 8-bit WAV whose INFO list holds nothing we read.
TEST(ReadTags, HandMadeContainers) {
    using namespace velmora::test::tagbytes;
    QTemporaryDir dir;
    const auto put = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString tag_only =
        put("tag-only.mp3", id3_tag(4, id3_text(4, "TIT2", "Excelsis") + id3_text(4, "TPE1", "Choir"), true));
    EXPECT_TRUE(read_tags(tag_only).empty()) << "a tag without audio is not audio";

    const QString both = put("both.wav", riff(pcm_format(2, 44100, 16) + chunk("data", QByteArray(17640, '\0')) +
                                              info(chunk("INAM", "info title")) +
                                              chunk("id3 ", id3_tag(3, id3_text(3, "TIT2", "ID3 title")))));
    const TagMap b = read_tags(both);
    EXPECT_EQ(b.title.value_or("?"), "ID3 title");
    EXPECT_EQ(b.bitrate.value_or(0), 1411);

    const QString u8 = put("u8.wav", riff(pcm_format(2, 8000, 8) + chunk("data", QByteArray(1601, '\x80'), false) +
                                          info(chunk("ISFT", "Lavf") + chunk("ICMT", "note"))));
    const TagMap m = read_tags(u8);
    EXPECT_EQ(m.bitrate.value_or(0), 128) << "8-bit stereo at 8000 Hz";
    EXPECT_FALSE(m.title || m.artist || m.album || m.bpm || m.key);
}

// Files made once per build folder (every test runs in a process of its own): silence in every
// common format, tagged with Hebrew names.
class MadeFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = QStringLiteral(VELMORA_BINARY_DIR "/tests/library/made-audio-3");
        if (QFile::exists(dir + QStringLiteral("/done")))
            return;
        QDir().mkpath(QStringLiteral(VELMORA_BINARY_DIR "/tests/library"));
        QTemporaryDir work(QStringLiteral(VELMORA_BINARY_DIR "/tests/library/made-audio-XXXXXX"));
        ASSERT_TRUE(work.isValid());
        const struct {
            const char *name;
            QStringList args;
        } files[] = {
            {"he.mp3",
             {"-c:a", "libmp3lame", "-b:a", "320k", "-write_xing", "0", "-id3v2_version", "4", "-metadata",
              "title=שיר ראשון", "-metadata", "artist=עומר אדם", "-metadata", "album=אלבום", "-metadata", "TBPM=128",
              "-metadata", "TKEY=8A"}},
            {"he.flac",
             {"-c:a", "flac", "-metadata", "TITLE=שיר", "-metadata", "ARTIST=זמרת", "-metadata", "BPM=124.5",
              "-metadata", "INITIALKEY=1d"}},
            {"he.ogg",
             {"-c:a", "libvorbis", "-metadata", "title=שיר", "-metadata", "artist=להקה", "-metadata", "bpm=126"}},
            {"he.opus", {"-c:a", "libopus", "-metadata", "title=שיר אופוס", "-metadata", "key=F#m"}},
            {"pcm.wav", {"-c:a", "pcm_s16le"}},
            {"he.aiff",
             {"-c:a", "pcm_s16be", "-write_id3v2", "1", "-metadata", "title=שיר איף", "-metadata", "artist=אמנית"}},
            {"he.m4a", {"-c:a", "aac", "-b:a", "128k", "-metadata", "title=שיר מק", "-metadata", "artist=דיג'יי"}},
            {"he.wma", {"-c:a", "wmav2", "-metadata", "title=שיר וינדוס", "-metadata", "author=אמן"}},
            {"bpmtext.mp3", {"-c:a", "libmp3lame", "-metadata", "title=   ", "-metadata", "TBPM=128 BPM"}},
            // Constant rates with the encoder's summary frame ("Info"), as most MP3s have it.
            {"info320.mp3", {"-c:a", "libmp3lame", "-b:a", "320k"}},
            {"info128.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-ac", "1"}},
        };
        for (const auto &f : files) {
            QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "0.3"};
            args << f.args << work.filePath(QString::fromUtf8(f.name));
            QProcess p;
            p.start(QStringLiteral("ffmpeg"), args);
            ASSERT_TRUE(p.waitForFinished(30000)) << f.name;
            ASSERT_EQ(p.exitCode(), 0) << f.name << p.readAllStandardError().toStdString();
        }
        {
            // MP4 tempo and the free-form key item, stored as raw bytes.
            TagLib::MP4::File mp4(QFile::encodeName(work.filePath("he.m4a")).constData());
            mp4.tag()->setItem("tmpo", TagLib::MP4::Item(124));
            TagLib::ByteVectorList raw;
            raw.append(TagLib::ByteVector("10m\xff", 4));
            mp4.tag()->setItem("----:com.apple.iTunes:initialkey", TagLib::MP4::Item(raw));
            ASSERT_TRUE(mp4.save());
        }
        QFile(work.filePath("done")).open(QIODevice::WriteOnly);
        // Another test process may have finished first; either set will do.
        if (QDir().rename(work.path(), dir))
            work.setAutoRemove(false);
    }
    static QString path(const char *name) { return dir + u'/' + QString::fromUtf8(name); }
    static QString dir;
};
QString MadeFiles::dir;

TEST_F(MadeFiles, HebrewTagsInEveryFormat) {
    const struct {
        const char *file;
        const char *title, *artist;
        double bpm;
        const char *key;
    } cases[] = {
        {"he.mp3", "שיר ראשון", "עומר אדם", 128.0, "Am"},
        {"he.flac", "שיר", "זמרת", 124.5, "C"},
        {"he.ogg", "שיר", "להקה", 126.0, ""},
        {"he.opus", "שיר אופוס", "", 0.0, "F#m"},
        {"he.m4a", "שיר מק", "דיג'יי", 124.0, "Cm"},
        {"he.wma", "שיר וינדוס", "אמן", 0.0, ""},
        {"he.aiff", "שיר איף", "אמנית", 0.0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const TagMap m = read_tags(path(c.file));
        EXPECT_EQ(m.title.value_or("?"), QString::fromUtf8(c.title));
        EXPECT_EQ(m.artist.value_or("?"), QString::fromUtf8(c.artist));
        EXPECT_EQ(m.bpm.value_or(-1), c.bpm);
        EXPECT_EQ(m.key.value_or("?"), QString::fromUtf8(c.key));
        EXPECT_TRUE(m.bitrate.has_value());
    }
    EXPECT_EQ(read_tags(path("he.mp3")).album.value_or("?"), QStringLiteral("אלבום"));
    EXPECT_EQ(read_tags(path("he.mp3")).bitrate.value_or(0), 320);
}

TEST_F(MadeFiles, BitRatesAndBadTexts) {
    // An MP3 of one constant rate reads as that rate, with or without a summary frame (a short
    // file's size over its length says far more).
    for (const auto &[file, kbps] : {std::pair{"he.mp3", 320}, {"info320.mp3", 320}, {"info128.mp3", 128}})
        EXPECT_EQ(read_tags(path(file)).bitrate.value_or(0), kbps) << file;

    const TagMap wav = read_tags(path("pcm.wav"));
    EXPECT_EQ(wav.bitrate.value_or(0), 1411) << "16-bit stereo at 44.1 kHz";
    EXPECT_FALSE(wav.title.has_value()) << "no tag container: bit rate only";

    const TagMap m = read_tags(path("bpmtext.mp3"));
    EXPECT_EQ(m.title.value_or("?"), QString()) << "a title of blanks counts as absent";
    EXPECT_FALSE(m.bpm.has_value()) << "\"128 BPM\" is not a number";
}

TEST_F(MadeFiles, BrokenAndForeignFilesGiveNothing) {
    QTemporaryDir tmp;
    // Not audio at all, an MP3 cut after its first bytes, and a missing file.
    QFile text(tmp.filePath("notes.mp3"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text, not a song\n");
    text.close();
    QFile full(path("he.flac"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    QFile cut(tmp.filePath("cut.flac"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(full.read(20));
    cut.close();
    for (const QString &p :
         {tmp.filePath("notes.mp3"), tmp.filePath("cut.flac"), tmp.filePath("missing.mp3"), tmp.path()})
        EXPECT_TRUE(read_tags(p).empty()) << p.toStdString();
}

// A pipe named like a song: opening it for reading would wait for a writer for good. The reader
// answers at once with nothing (a stuck reader is let go afterwards by opening the other end).
TEST(ReadTags, PipeNamedLikeASongIsNotWaitedFor) {
    QTemporaryDir tmp;
    const QByteArray fifo = QFile::encodeName(tmp.filePath("fifo.mp3"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    auto answer = std::async(std::launch::async, [&] { return read_tags(QFile::decodeName(fifo)); });
    const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!answered)
        ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK));
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answer.get().empty());
}

TEST(AddedTime, BirthTimeElseModificationTime) {
    FileStatus st;
    st.mtime = 200.5;
    EXPECT_EQ(added_time(st), 200.5);
    st.birth = 100.25;
    EXPECT_EQ(added_time(st), 100.25);
}

} // namespace
