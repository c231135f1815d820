// The safety net around every tag write, on real files of every kind: the sound stays the same
// byte for byte, a writer that damages it is undone, and the repair puts back what a crash cut.
#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_library.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_riff.h"
#include "hebrew/hebtag_sig.h"
#include "hebrew/hebtag_song.h"
#include "hebrew/hebtag_text.h"
#include "hebrew/hebtag_write.h"
#include "library/tagreader.h"
#include "full_disk.h"
#include "support/audio.h"
#include "tag_bytes.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>
#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace velmora;
using test::file_bytes;
using test::mode_of;
using test::put_bytes;

namespace {

const hebrew::hebtag::Names HEBREW{"לילה טוב", "שמש", "אוסף קיץ"};

hebrew::hebtag::Names traktor(const hebrew::hebtag::Names &n) {
    return {hebrew::hebtag::flip(n.title), hebrew::hebtag::flip(n.artist), hebrew::hebtag::flip(n.album)};
}

struct WriterReset {
    ~WriterReset() {
        hebrew::hebtag::set_tag_writer_for_test({});
        hebrew::hebtag::set_step_hook_for_test({});
    }
};

TEST(SafeWrite, EveryKindRoundTripsWithTheSoundUnchanged) {
    test::HebrewHome home;
    for (const QString &kind : test::SONG_KINDS) {
        SCOPED_TRACE(kind.toStdString());
        const QString path = test::make_song(home.music(), "שמש - לילה טוב", kind, HEBREW);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray sound = test::pcm(path);
        ASSERT_FALSE(sound.isEmpty());
        ASSERT_EQ(test::probe_tags(path), HEBREW);

        const auto written = hebrew::hebtag::invert_file(path, true);
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, std::pair(hebrew::hebtag::flip(HEBREW.title), hebrew::hebtag::flip(HEBREW.artist)));
        EXPECT_EQ(test::probe_tags(path), traktor(HEBREW)) << "as another program reads the file";
        EXPECT_EQ(hebrew::hebtag::read_names(path), traktor(HEBREW));
        EXPECT_EQ(test::pcm(path), sound);
        EXPECT_EQ(hebrew::hebtag::state(path), "reversed");
        EXPECT_FALSE(hebrew::hebtag::invert_file(path, true)) << "never reversed twice";

        EXPECT_TRUE(hebrew::hebtag::restore_file(path));
        EXPECT_EQ(test::probe_tags(path), HEBREW);
        EXPECT_EQ(test::pcm(path), sound);
        EXPECT_FALSE(hebrew::hebtag::was_reversed(path));
        EXPECT_EQ(hebrew::hebtag::state(path), "normal");
    }
    EXPECT_EQ(hebrew::hebtag::pending_count(), test::SONG_KINDS.size());
    EXPECT_TRUE(QDir(home.data("song safety copies")).isEmpty()) << "no copy or journal stays behind";
    // MP3 frames are written as ID3v2.3.
    const QString mp3 = home.music() + "/שמש - לילה טוב.mp3";
    const auto exif = test::run_tool("exiftool", {"-G1", "-s", "-Title", mp3});
    ASSERT_TRUE(exif);
    EXPECT_TRUE(exif->contains("[ID3v2_3]")) << exif->constData();
}

TEST(SafeWrite, SampleFilesKeepTheirSoundOrAreLeftAsTheyWere) {
    VELMORA_NEEDS_SAMPLES("audio");
    test::HebrewHome home;
    struct Case {
        const char *file;
        bool writes;
        const char *kept; // bytes of other tags that must survive
    } cases[] = {
        // TagLib overwrites the second of two ID3v2 tags in a row with zeros; the first one's
        // other frames stay.
        {"duplicate_id3v2.mp3", true, "PRIV"},
        {"itunes10.mp3", true, "Composer"},
        {"duplicate_tags.wav", true, "Title2"},
        {"uint8we.wav", true, "kabal@CAPELLA"},
        {"duplicate_id3v2.aiff", true, "Album1"},
        {"silence-44-s.flac", true, "Quod Libet"},
        {"multiple-vc.flac", true, "Artist 1"},
        {"lowercase-fields.ogg", true, "metadata_block_picture"},
        // An ID3v2.4 tag with an extended header: TagLib 1.13 would drop its frames.
        {"extended-header.mp3", false, "Excelsis"},
        // No audio data at all (the file was cut): nothing proves the sound unchanged.
        {"ilst-is-last.m4a", false, "Pearl Jam"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = home.music() + "/" + c.file;
        QDir().mkpath(home.music());
        ASSERT_TRUE(QFile::copy(test::samples_dir() + "/audio/" + c.file, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = file_bytes(path);
        const QByteArray sound = test::pcm(path);
        bool threw = false;
        try {
            hebrew::hebtag::write_song(path, {{"שיר בדיקה", "", ""}, false});
        } catch (const std::exception &e) {
            threw = true;
            if (c.writes)
                ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(threw, !c.writes);
        const QByteArray after = file_bytes(path);
        EXPECT_TRUE(after.toLower().contains(QByteArray(c.kept).toLower()));
        if (c.writes) {
            EXPECT_EQ(hebrew::hebtag::read_names(path).title, "שיר בדיקה");
            // (The Ogg sample's header page carries a wrong checksum that ffmpeg refuses; the
            // tag writer writes a right one, so only the other samples decode before.)
            if (!sound.isEmpty()) {
                EXPECT_EQ(test::pcm(path), sound);
            }
        } else {
            EXPECT_EQ(after, before) << "left byte for byte as it was";
        }
    }
}

// Songs as other programs leave them, made here: the tags beside the names survive a write in
// every kind; a second ID3 tag in front of the first is written through, its other frames kept;
// a tag with an extended header and an MP4 file cut before its audio are left as they were.
TEST(SafeWrite, OtherTagsSurviveAndOddSongsAreLeftAsTheyWere) {
    using namespace test::tagbytes;
    test::HebrewHome home;
    const hebrew::hebtag::TagChange change{{"שיר בדיקה", "", ""}, false};
    const auto composer = [](const QString &path) {
        const TagLib::FileRef f(QFile::encodeName(path).constData());
        return f.isNull() ? QString()
                          : QString::fromStdString(f.file()->properties()["COMPOSER"].toString().to8Bit(true));
    };
    for (const QString &kind : test::SONG_KINDS) {
        SCOPED_TRACE(kind.toStdString());
        const QString path = test::make_song(home.music(), "other", kind, HEBREW);
        ASSERT_FALSE(path.isEmpty());
        {
            TagLib::FileRef f(QFile::encodeName(path).constData());
            ASSERT_FALSE(f.isNull());
            TagLib::PropertyMap p = f.file()->properties();
            p.replace("COMPOSER", TagLib::StringList(TagLib::String("Excelsior Quartet")));
            f.file()->setProperties(p);
            ASSERT_TRUE(f.save());
        }
        ASSERT_EQ(composer(path), "Excelsior Quartet");
        const QByteArray sound = test::pcm(path);
        hebrew::hebtag::write_song(path, change);
        EXPECT_EQ(hebrew::hebtag::read_names(path).title, "שיר בדיקה");
        EXPECT_EQ(composer(path), "Excelsior Quartet");
        EXPECT_EQ(test::pcm(path), sound);
    }

    const auto refused = [&](const QString &path) {
        const QByteArray before = file_bytes(path);
        EXPECT_THROW(hebrew::hebtag::write_song(path, change), std::exception);
        EXPECT_EQ(file_bytes(path), before) << "left byte for byte as it was";
    };
    const QString made = test::make_song(home.music(), "made", ".mp3", HEBREW);
    ASSERT_FALSE(made.isEmpty());
    const QByteArray audio = after_id3(file_bytes(made));
    {
        SCOPED_TRACE("two tags in a row");
        const QString path = home.music() + "/two.mp3";
        const QByteArray front =
            id3_tag(3, id3_text(3, "TIT2", "front") + id3_frame(3, "PRIV", QByteArray("velmora.test\0kept", 17)));
        ASSERT_TRUE(put_bytes(path, front + file_bytes(made)));
        const QByteArray sound = test::pcm(path);
        hebrew::hebtag::write_song(path, change);
        EXPECT_EQ(hebrew::hebtag::read_names(path).title, "שיר בדיקה");
        EXPECT_TRUE(file_bytes(path).contains("velmora.test")) << "the first tag's other frames stay";
        if (!sound.isEmpty()) {
            EXPECT_EQ(test::pcm(path), sound);
        }
    }
    {
        SCOPED_TRACE("an extended header");
        const QString path = home.music() + "/extended.mp3";
        ASSERT_TRUE(
            put_bytes(path, id3_tag(4, id3_text(4, "TIT2", "Excelsis") + id3_text(4, "TPE1", "Choir"), true) + audio));
        refused(path);
    }
    {
        SCOPED_TRACE("an MP4 file cut before its audio");
        const QString m4a = test::make_song(home.music(), "whole", ".m4a", HEBREW);
        const QString path = home.music() + "/cut.m4a";
        ASSERT_TRUE(
            test::run_tool("ffmpeg", {"-v", "error", "-y", "-i", m4a, "-c", "copy", "-movflags", "+faststart", path}));
        const QByteArray whole = file_bytes(path);
        const qsizetype mdat = whole.indexOf("mdat");
        ASSERT_GT(mdat, whole.indexOf("moov")) << "the song's boxes come before its audio";
        ASSERT_TRUE(put_bytes(path, whole.left(mdat + 4)));
        refused(path);
    }
}

TEST(SafeWrite, AWriterThatDamagesTheSoundIsUndoneAndReported) {
    test::HebrewHome home;
    WriterReset reset;
    const QString wav = test::make_song(home.music(), "song", ".wav", HEBREW);
    const QString mp3 = test::make_song(home.music(), "song", ".mp3", HEBREW);
    ASSERT_FALSE(wav.isEmpty());
    ASSERT_FALSE(mp3.isEmpty());
    struct Case {
        const char *what;
        QString path;
        bool throws_itself;
    } cases[] = {{"wav, silent damage", wav, false},
                 {"mp3, silent damage", mp3, false},
                 {"mp3, damage then failure", mp3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = file_bytes(c.path);
        hebrew::hebtag::set_tag_writer_for_test(
            [&](const QString &path, const hebrew::hebtag::TagChange &change, const QString &kind) {
                hebrew::hebtag::write_tags(path, change, kind);
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                f.seek(f.size() / 2);
                f.write("\x01\x02\x03\x04");
                f.close();
                if (c.throws_itself)
                    throw std::runtime_error("writer broke");
            });
        try {
            hebrew::hebtag::write_song(c.path, {{"x", "", ""}, false});
            ADD_FAILURE() << "a damaged song reported as written";
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), c.throws_itself ? "writer broke" : "audio changed while writing tags");
        }
        EXPECT_EQ(file_bytes(c.path), before) << "put back byte for byte";
    }
    // A writer that fails without touching the sound: its error, no put-back needed.
    hebrew::hebtag::set_tag_writer_for_test([](const QString &, const hebrew::hebtag::TagChange &, const QString &) {
        throw std::runtime_error("refused");
    });
    EXPECT_THROW(hebrew::hebtag::write_song(mp3, {{"x", "", ""}, false}), std::runtime_error);
    // The per-song change reports the failure and registers nothing.
    EXPECT_THROW((void)hebrew::hebtag::invert_file(mp3, true), std::runtime_error);
    EXPECT_FALSE(hebrew::hebtag::was_reversed(mp3));
    EXPECT_EQ(hebrew::hebtag::pending_count(), 0);
    EXPECT_TRUE(QDir(home.data("song safety copies")).isEmpty());
}

// A write refused for want of room says why, and the song, the registry and the Traktor queue stay
// as they were: the safety copies' folder on a tiny file system that is full.
TEST(SafeWrite, AWriteRefusedOnAFullDiskSaysWhy) {
    test::HebrewHome home;
    const QString mp3 = test::make_song(home.music(), "song", ".mp3", HEBREW);
    ASSERT_FALSE(mp3.isEmpty());
    const test::FullDisk full(home.data("song safety copies"));
    if (!full.mounted())
        GTEST_SKIP() << full.why();
    const QByteArray before = file_bytes(mp3);
    try {
        hebrew::hebtag::write_song(mp3, {{"x", "", ""}, false});
        ADD_FAILURE() << "written on a full disk";
    } catch (const hebrew::hebtag::WriteError &e) {
        EXPECT_TRUE(QString::fromLocal8Bit(e.what()).endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << e.what();
    }
    EXPECT_EQ(file_bytes(mp3), before);

    // The song's own change: the failure reaches its caller with the DJ's reason, never the
    // answer for a song that had nothing to change.
    try {
        (void)hebrew::hebtag::invert_file(mp3, true);
        ADD_FAILURE() << "reversed on a full disk";
    } catch (...) {
        EXPECT_EQ(hebrew::hebtag::failure_reason(std::current_exception()), "אין מקום פנוי בדיסק");
    }
    EXPECT_EQ(file_bytes(mp3), before);
    EXPECT_FALSE(hebrew::hebtag::was_reversed(mp3));
    EXPECT_EQ(hebrew::hebtag::pending_count(), 0);
}

// A read of a song while its write rewrites it in place (a WAV song's INFO list is written by
// emptying the file and filling it again; the write is held halfway there): the scan's reader and
// the song menu's state see the song whole, as it was or as it is written, never the half-written
// file (no names, or the sound cut off), which the scan would cache as the song's.
TEST(SafeWrite, AReadDuringAWriteSeesTheSongWhole) {
    test::HebrewHome home;
    const QString wav = test::make_song(home.music(), "song", ".wav", HEBREW);
    ASSERT_FALSE(wav.isEmpty());
    // What the scan caches and what the song menu reads, at one moment.
    struct Seen {
        library::TagMap tags;
        hebrew::hebtag::Names names;
        bool operator==(const Seen &) const = default;
    };
    const auto look = [&] { return Seen{library::read_tags(wav), hebrew::hebtag::read_names(wav)}; };
    const Seen before = look();
    ASSERT_EQ(before.names, HEBREW);
    std::future<Seen> read;
    std::future<QString> state;
    int mids = 0;
    // Each reader either answers while the write is held or waits for it to end.
    std::atomic<int> waiting{0};
    library::SongLock::set_wait_hook_for_test([&](const QString &) { ++waiting; });
    const auto answered_or_waits = [&](auto &reader, int waiters) {
        for (int i = 0; i < 3000; ++i) {
            if (reader.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready ||
                waiting.load() >= waiters)
                return;
        }
        ADD_FAILURE() << "a reader neither answered nor waited";
    };
    hebrew::hebtag::set_step_hook_for_test([&](hebrew::hebtag::WriteStep s, const QString &) {
        if (s != hebrew::hebtag::WriteStep::MidWrite || ++mids != 2)
            return;
        read = std::async(std::launch::async, look);
        answered_or_waits(read, 1);
        const int before = waiting.load();
        state = std::async(std::launch::async, [&] { return hebrew::hebtag::state(wav); });
        answered_or_waits(state, before + 1);
    });
    hebrew::hebtag::write_song(wav, {traktor(HEBREW), false});
    hebrew::hebtag::set_step_hook_for_test({});
    ASSERT_EQ(mids, 2) << "the write passed halfway through rewriting the song";
    const Seen after = look();
    ASSERT_EQ(after.names, traktor(HEBREW));
    const Seen seen = read.get();
    EXPECT_TRUE(seen == before || seen == after)
        << "read mid-write: title '" << seen.names.title.toStdString() << "', artist '"
        << seen.names.artist.toStdString() << "', bit rate " << seen.tags.bitrate.value_or(-1)
        << " (whole: " << after.tags.bitrate.value_or(-1) << ")";
    EXPECT_EQ(state.get(), "reversed") << "the state read mid-write";
    library::SongLock::set_wait_hook_for_test({});
}

// A WAV song's title as each of its two tag blocks holds it: (ID3 chunk, INFO list).
std::pair<QString, QString> wav_titles(const QString &path) {
    return {library::read_tags(path).title.value_or(QString()), library::read_riff_info(path).value("title")};
}

TEST(SafeWrite, AWavWriteThatFailsAfterItsId3ChunkLeavesBothBlocksOld) {
    test::HebrewHome home;
    const QString wav = test::make_song(home.music(), "song", ".wav", HEBREW);
    ASSERT_FALSE(wav.isEmpty());
    hebrew::hebtag::write_song(wav, {{"ישן", "", ""}, false});
    ASSERT_EQ(wav_titles(wav), (std::pair<QString, QString>("ישן", "ישן")));
    const QByteArray before = file_bytes(wav);
    // The INFO list's temporary cannot be made: the ID3 chunk is already saved by then.
    ASSERT_TRUE(QDir().mkpath(wav + ".vlmr-info.tmp"));
    EXPECT_THROW(hebrew::hebtag::write_song(wav, {{"חדש", "", ""}, false}), hebrew::hebtag::WriteError);
    EXPECT_EQ(wav_titles(wav), (std::pair<QString, QString>("ישן", "ישן")));
    EXPECT_EQ(file_bytes(wav), before);
    EXPECT_TRUE(QDir(home.data("song safety copies")).isEmpty());
}

TEST(SafeWrite, WhatTheTagsKeepInTheDataFolderIsTheOwnersAloneFromTheStart) {
    test::HebrewHome home;
    WriterReset reset;
    const QString mp3 = test::make_song(home.music(), "שמש - לילה טוב", ".mp3", HEBREW);
    ASSERT_FALSE(mp3.isEmpty());
    ::chmod(QFile::encodeName(mp3).constData(), 0644);
    const QString safety = home.data("song safety copies");
    QList<std::pair<QString, unsigned>> seen;
    hebrew::hebtag::set_step_hook_for_test([&](hebrew::hebtag::WriteStep step, const QString &) {
        if (step != hebrew::hebtag::WriteStep::JournalWritten)
            return;
        seen << std::pair(safety, mode_of(safety));
        for (const QString &name : QDir(safety).entryList(QDir::Files))
            seen << std::pair(name, mode_of(safety + "/" + name));
    });
    ASSERT_TRUE(hebrew::hebtag::invert_file(mp3, true));
    hebrew::hebtag::set_step_hook_for_test({});
    ASSERT_EQ(seen.size(), 3) << "the folder, the copy and its journal";
    for (const auto &[what, mode] : seen)
        EXPECT_EQ(mode, what == safety ? 0700u : 0600u) << what.toStdString();
    ASSERT_TRUE(hebrew::hebtag::restore_file(mp3, true)); // the registry again, with its backup
    EXPECT_EQ(mode_of(mp3), 0644u) << "the song keeps its own mode";

    // The whole-library change's backup.
    hebrew::hebtag::apply_library(hebrew::hebtag::plan_library({mp3}, "traktor"), "traktor");

    QStringList files = {home.data("hebrew_reversed.json"), home.data("hebrew_reversed.json.bak"),
                         home.data("hebrew_traktor_pending.json")};
    EXPECT_EQ(mode_of(hebrew::hebtag::backup_dir()), 0700u);
    for (const QString &name : QDir(hebrew::hebtag::backup_dir()).entryList(QDir::Files))
        files << hebrew::hebtag::backup_dir() + "/" + name;
    EXPECT_EQ(files.size(), 4);
    for (const QString &f : files)
        EXPECT_EQ(mode_of(f), 0600u) << f.toStdString();
}

// Inserts a "free" atom before "mdat" without touching the chunk-offset tables.
QByteArray shift_mdat(const QByteArray &mp4) {
    qint64 pos = 0;
    while (pos + 8 <= mp4.size()) {
        const quint32 size = qFromBigEndian<quint32>(mp4.constData() + pos);
        if (mp4.mid(pos + 4, 4) == "mdat") {
            QByteArray free_atom("\0\0\0\x10"
                                 "free"
                                 "\0\0\0\0\0\0\0\0",
                                 16);
            return mp4.left(pos) + free_atom + mp4.mid(pos);
        }
        if (size < 8)
            break;
        pos += size;
    }
    return {};
}

TEST(SoundFingerprint, CoversTheAudioOfEachKindAndNothingElse) {
    QTemporaryDir dir;
    const QString m4a = test::make_song(dir.path(), "a", ".m4a", HEBREW);
    ASSERT_FALSE(m4a.isEmpty());
    const auto sig = hebrew::hebtag::audio_sig(m4a, ".m4a");
    ASSERT_TRUE(sig);
    // Stale offsets after "mdat" moved: the sample data they reach is no longer the sound.
    const QString shifted = dir.filePath("shifted.m4a");
    ASSERT_TRUE(put_bytes(shifted, shift_mdat(file_bytes(m4a))));
    EXPECT_NE(hebrew::hebtag::audio_sig(shifted, ".m4a"), sig);
    EXPECT_FALSE(hebrew::hebtag::same_audio(m4a, shifted, ".m4a"));
    // A real tag write that grows the tags keeps the sound found through the updated tables.
    hebrew::hebtag::write_tags(m4a, {{QString(300, QChar(0x05D0)), "", ""}, false}, ".m4a");
    EXPECT_EQ(hebrew::hebtag::audio_sig(m4a, ".m4a"), sig);

    // Ogg: the comment packet is left out, every other packet counts.
    const QString ogg = test::make_song(dir.path(), "a", ".ogg", HEBREW);
    const auto ogg_sig = hebrew::hebtag::audio_sig(ogg, ".ogg");
    ASSERT_TRUE(ogg_sig);
    hebrew::hebtag::write_tags(ogg, {{QString(5000, QChar(0x05D1)), "", ""}, false}, ".ogg");
    EXPECT_EQ(hebrew::hebtag::audio_sig(ogg, ".ogg"), ogg_sig);
    QByteArray damaged = file_bytes(ogg);
    damaged[damaged.size() - 20] = char(damaged[damaged.size() - 20] ^ 0x40);
    const QString bad = dir.filePath("bad.ogg");
    ASSERT_TRUE(put_bytes(bad, damaged));
    EXPECT_FALSE(hebrew::hebtag::same_audio(ogg, bad, ".ogg"));

    // MP3: the ID3v2 tag (with a footer), zero padding after it and an ID3v1 block are not sound.
    const QByteArray frames = QByteArray("\xff\xfb\x90\x00", 4) + QByteArray(400, '\x11');
    const QByteArray tag = QByteArray("ID3\x04\x00\x00\x00\x00\x00\x05", 10) + "abcde";
    const QByteArray footer_tag =
        QByteArray("ID3\x04\x00\x10\x00\x00\x00\x05", 10) + "abcde" + QByteArray("3DI\x04\x00\x10\x00\x00\x00\x05", 10);
    const QByteArray v1 = "TAG" + QByteArray(125, 'x');
    const QList<QByteArray> same_sound = {frames, tag + frames, footer_tag + frames,
                                          tag + QByteArray(64, '\0') + frames, frames + v1};
    const QString plain = dir.filePath("plain.mp3");
    ASSERT_TRUE(put_bytes(plain, frames));
    for (const QByteArray &variant : same_sound) {
        const QString p = dir.filePath("v.mp3");
        ASSERT_TRUE(put_bytes(p, variant));
        EXPECT_TRUE(hebrew::hebtag::same_audio(plain, p, ".mp3"));
    }

    // WAV: a chunk moved or resized around the audio is no change; one byte of the audio is.
    const QString wav = test::make_song(dir.path(), "a", ".wav", HEBREW);
    const QString wav2 = dir.filePath("b.wav");
    ASSERT_TRUE(QFile::copy(wav, wav2));
    hebrew::hebtag::write_riff_info(wav2, {QString(99, QChar(0x05D2)), "", ""});
    EXPECT_TRUE(hebrew::hebtag::same_audio(wav, wav2, ".wav"));
    QByteArray one = file_bytes(wav2);
    one[one.size() - 10] = char(one[one.size() - 10] ^ 1);
    ASSERT_TRUE(put_bytes(wav2, one));
    EXPECT_FALSE(hebrew::hebtag::same_audio(wav, wav2, ".wav"));
    // No audio chunk: nothing to compare, never the same sound.
    const QString no_data = dir.filePath("nodata.wav");
    ASSERT_TRUE(put_bytes(no_data, QByteArray("RIFF\x04\x00\x00\x00WAVE", 12)));
    EXPECT_FALSE(hebrew::hebtag::same_audio(no_data, no_data, ".wav"));
    EXPECT_FALSE(hebrew::hebtag::same_audio(dir.filePath("missing.mp3"), plain, ".mp3"));
}

// A safety copy and its journal as a write cut at its third step leaves them.
struct Leftover {
    QString copy, journal;
};
Leftover leave_pair(const test::HebrewHome &home, const QString &song, const QByteArray &copy_bytes,
                    const QString &kind, const std::optional<QByteArray> &sig) {
    const QString folder = home.data("song safety copies");
    QDir().mkpath(folder);
    const QString copy = folder + "/" + QUuid::createUuid().toString(QUuid::Id128);
    put_bytes(copy, copy_bytes);
    hebrew::hebtag::save_json(copy + ".json",
                              core::jsonvalue::Object{{"path", song},
                                                      {"ext", kind},
                                                      {"size", qint64(copy_bytes.size())},
                                                      {"sig", sig ? core::jsonvalue::Value(QString::fromLatin1(*sig))
                                                                  : core::jsonvalue::Value()}});
    return {copy, copy + ".json"};
}

TEST(StartupRepair, PutsBackOnlyWhatAProvenCopyCanRepair) {
    test::HebrewHome home;
    const QString original = test::make_song(home.music(), "original", ".mp3", HEBREW);
    ASSERT_FALSE(original.isEmpty());
    const QByteArray good = file_bytes(original);
    const auto sig = hebrew::hebtag::audio_sig(original, ".mp3");
    QByteArray damaged = good;
    damaged.truncate(good.size() / 2);
    QByteArray other_sound = good;
    other_sound[other_sound.size() / 2] = char(other_sound[other_sound.size() / 2] ^ 0x7f);

    struct Case {
        const char *what;
        QByteArray song; // empty: no song
        QByteArray copy;
        bool song_folder = true;
        QString name = "song.mp3";
        QByteArray song_after; // what the song must hold afterwards
        bool pair_kept = false;
        int put_back = 0;
    };
    const Case cases[] = {
        {"damaged song, proven copy", damaged, good, true, "song.mp3", good, false, 1},
        {"intact song (tags written)", good, good, true, "song.mp3", good, false, 0},
        {"bad copy beside a damaged song", damaged, other_sound, true, "song.mp3", damaged, true, 0},
        {"bad copy beside an intact song", good, damaged, true, "song.mp3", good, false, 0},
        {"song deleted by the user", {}, good, true, "song.mp3", {}, false, 0},
        {"drive not mounted", {}, good, false, "song.mp3", {}, true, 0},
        {"a journal naming a file of another kind", "#!/bin/sh\n", good, true, "script.sh", "#!/bin/sh\n", true, 0},
        {"a download still named .part", damaged, good, true, "song.mp3.part", good, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = home.music() + (c.song_folder ? "/here" : "/unmounted");
        const QString song = folder + "/" + c.name;
        QDir(folder).removeRecursively();
        if (c.song_folder)
            QDir().mkpath(folder);
        if (!c.song.isEmpty()) {
            ASSERT_TRUE(put_bytes(song, c.song));
        }
        const Leftover pair = leave_pair(home, song, c.copy, ".mp3", sig);
        EXPECT_EQ(hebrew::hebtag::recover(), c.put_back);
        if (!c.song_after.isEmpty()) {
            EXPECT_EQ(file_bytes(song), c.song_after);
        }
        EXPECT_EQ(QFile::exists(pair.copy), c.pair_kept);
        EXPECT_EQ(QFile::exists(pair.journal), c.pair_kept);
        QDir(home.data("song safety copies")).removeRecursively();
    }

    // Leftovers without a pair: a copy whose journal was never written, a journal temporary,
    // a journal whose copy is gone, and the INFO writer's temporary file beside a song.
    const QString folder = home.data("song safety copies");
    QDir().mkpath(folder);
    const QString song = home.music() + "/here/s.wav";
    ASSERT_TRUE(put_bytes(song, "RIFF"));
    ASSERT_TRUE(put_bytes(song + ".vlmr-info.tmp", "half"));
    const Leftover lone = leave_pair(home, song, "RIFF", ".wav", std::nullopt);
    QFile::remove(lone.copy);
    ASSERT_TRUE(put_bytes(folder + "/0123456789abcdef0123456789abcdef", "copy"));
    ASSERT_TRUE(put_bytes(folder + "/fedcba9876543210fedcba9876543210.json.tmp", "{"));
    EXPECT_EQ(hebrew::hebtag::recover(), 0);
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_FALSE(QFile::exists(song + ".vlmr-info.tmp")) << "swept with the journal that named the song";
}

TEST(StartupRepair, AWavSongWithOneTagBlockWrittenEndsWithBothNewOrBothOld) {
    test::HebrewHome home;
    const QString wav = test::make_song(home.music(), "song", ".wav", HEBREW);
    ASSERT_FALSE(wav.isEmpty());
    hebrew::hebtag::write_song(wav, {{"ישן", "", ""}, false});
    const QByteArray old_bytes = file_bytes(wav);
    const auto sig = hebrew::hebtag::audio_sig(wav, ".wav");
    ASSERT_TRUE(sig);
    struct Case {
        const char *what;
        bool names_in_journal;
        QString title_after;
    } cases[] = {
        {"the journal holds the names: the write is finished", true, "חדש"},
        {"a journal without names (an earlier version's): the write is undone", false, "ישן"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(put_bytes(wav, old_bytes));
        // The state a cut leaves between the two blocks: the ID3 chunk new, the INFO list old.
        ASSERT_TRUE(QDir().mkpath(wav + ".vlmr-info.tmp"));
        EXPECT_THROW(hebrew::hebtag::write_tags(wav, {{"חדש", "", ""}, false}, ".wav"), hebrew::hebtag::WriteError);
        ASSERT_TRUE(QDir(wav + ".vlmr-info.tmp").removeRecursively());
        ASSERT_EQ(wav_titles(wav), (std::pair<QString, QString>("חדש", "ישן")));
        ASSERT_TRUE(hebrew::hebtag::same_audio(wav, wav, ".wav"));

        const Leftover pair = leave_pair(home, wav, old_bytes, ".wav", sig);
        if (c.names_in_journal) {
            core::jsonvalue::Object j = hebrew::hebtag::load_json(pair.journal)->to_object();
            j.insert("title", "חדש");
            j.insert("artist", "");
            j.insert("album", "");
            j.insert("exact", false);
            hebrew::hebtag::save_json(pair.journal, j);
        }
        EXPECT_EQ(hebrew::hebtag::recover(), 1);
        EXPECT_EQ(wav_titles(wav), std::pair(c.title_after, c.title_after));
        EXPECT_EQ(hebrew::hebtag::audio_sig(wav, ".wav"), sig);
        EXPECT_TRUE(QDir(home.data("song safety copies")).isEmpty());
    }
}

TEST(StartupRepair, WritesWaitForTheRepairAndOneSongHasOneWriterAtATime) {
    test::HebrewHome home;
    WriterReset reset;
    const QString mp3 = test::make_song(home.music(), "song", ".mp3", HEBREW);
    ASSERT_FALSE(mp3.isEmpty());

    hebrew::hebtag::repair_starting();
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        hebrew::hebtag::write_song(mp3, {{"a", "", ""}, false});
        wrote = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(wrote) << "a write started before the repair ended";
    hebrew::hebtag::recover();
    writer.join();
    EXPECT_TRUE(wrote);

    std::atomic<int> inside{0}, most{0};
    hebrew::hebtag::set_tag_writer_for_test(
        [&](const QString &path, const hebrew::hebtag::TagChange &change, const QString &kind) {
            most = std::max(most.load(), ++inside);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            hebrew::hebtag::write_tags(path, change, kind);
            --inside;
        });
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&, i] { hebrew::hebtag::write_song(mp3, {{QString::number(i), "", ""}, false}); });
    for (auto &t : writers)
        t.join();
    EXPECT_EQ(most, 1);
}

} // namespace
