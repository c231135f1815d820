// The audio-tag reader, over TagLib. Each field is looked up under the names of the four tag
// systems in a fixed order (ID3v2 frames, Vorbis comments, MP4 items, ASF attributes); names
// of another system are simply absent from a file's container.
#include "library/tagreader.h"

#include "library/internal.h"
#include "library/track.h"
#include "text/keys.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <QHash>

#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::library {

namespace {

QString qs(const TagLib::String &s) { return QString::fromStdWString(s.toWString()); }

// The field names of the tag map, with the names tried for each in order.
enum Field { Title, Artist, Album, Bpm, Key };
const char *const K_NAMES[5][5] = {
    {"TIT2", "title", "\xC2\xA9nam", "Title", nullptr},
    {"TPE1", "artist", "\u00A9ART", "Author", nullptr},
    {"TALB", "album", "\u00A9alb", "WM/AlbumTitle", nullptr},
    {"TBPM", "bpm", "tmpo", "WM/BeatsPerMinute", nullptr},
    {"TKEY", "initialkey", "key", "----:com.apple.iTunes:initialkey", "WM/InitialKey"},
};

// One file's tag container: a lookup of one name, giving the value's text or none.
using Lookup = std::function<std::optional<QString>(const QString &name)>;

// The lookup keeps a plain pointer to the tag, which belongs to the TagLib file. It must not be
// used after that file is gone. The same holds for the other lookups below.
Lookup id3_lookup(TagLib::ID3v2::Tag *tag) {
    return [tag](const QString &name) -> std::optional<QString> {
        // ID3v2 frame ids have four characters and start with a capital here, so "TIT2" goes on
        // while "title" and "tmpo" are turned away before the map is searched.
        if (name.size() != 4 || !name[0].isUpper())
            return std::nullopt;
        const auto &map = tag->frameListMap();
        const auto it = map.find(TagLib::ByteVector(name.toLatin1().constData(), 4));
        if (it == map.end() || it->second.isEmpty())
            return std::nullopt;
        // The first frame of the id is used, and from a text frame with several values the first
        // value. Other frame types give TagLib's own text form.
        TagLib::ID3v2::Frame *frame = it->second.front();
        if (auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame)) {
            const TagLib::StringList fields = text->fieldList();
            if (fields.isEmpty())
                return std::nullopt;
            return qs(fields.front());
        }
        return qs(frame->toString());
    };
}

// An ID3v1 tag has no field for tempo or key, so those stay empty. The three fields it does share
// are answered under their ID3v2 names.
Lookup id3v1_lookup(TagLib::ID3v1::Tag *tag) {
    return [tag](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("TIT2"))
            return qs(tag->title());
        if (name == QLatin1String("TPE1"))
            return qs(tag->artist());
        if (name == QLatin1String("TALB"))
            return qs(tag->album());
        return std::nullopt;
    };
}

Lookup xiph_lookup(TagLib::Ogg::XiphComment *tag) {
    // Vorbis comment names match without regard to letter case; TagLib keeps them upper-cased.
    return [tag](const QString &name) -> std::optional<QString> {
        // A Vorbis comment name is plain ASCII without "=", which separates name from value. Names
        // of other systems such as "©nam" stop here.
        for (QChar c : name)
            if (c.unicode() > 0x7e || c == u'=' || c.unicode() < 0x20)
                return std::nullopt;
        const auto &map = tag->fieldListMap();
        const auto it = map.find(TagLib::String(name.toUpper().toStdString()));
        if (it == map.end() || it->second.isEmpty())
            return std::nullopt;
        return qs(it->second.front());
    };
}

Lookup mp4_lookup(TagLib::MP4::Tag *tag) {
    return [tag](const QString &name) -> std::optional<QString> {
        // The name is converted as UTF-8 so that the bytes C2 A9 become the single character ©, as
        // in the item names TagLib keeps. TagLib's default of Latin-1 would make two characters of
        // them and find nothing.
        const TagLib::String key(name.toUtf8().constData(), TagLib::String::UTF8);
        if (!tag->contains(key))
            return std::nullopt;
        const TagLib::MP4::Item item = tag->item(key);
        // The tempo item holds an integer and not text, so it is turned into decimal text here.
        // That lets read_tags parse the tempo in the same way for each format.
        if (name == QLatin1String("tmpo"))
            return QString::number(item.toInt());
        const TagLib::StringList strings = item.toStringList();
        if (!strings.isEmpty())
            return qs(strings.front());
        // An item without strings may hold raw bytes, which are read as UTF-8. Decoding marks bad
        // bytes with U+FFFD, and removing that character also removes one that was really in the
        // value.
        const TagLib::ByteVectorList bytes = item.toByteVectorList();
        if (!bytes.isEmpty()) {
            const TagLib::ByteVector &b = bytes.front();
            // Undecodable bytes are dropped.
            QString text;
            const QString decoded = QString::fromUtf8(b.data(), qsizetype(b.size()));
            for (QChar c : decoded)
                if (c != QChar::ReplacementCharacter)
                    text += c;
            return text;
        }
        return std::nullopt;
    };
}

Lookup asf_lookup(TagLib::ASF::Tag *tag) {
    return [tag](const QString &name) -> std::optional<QString> {
        // ASF stores title and author apart from the named attributes, so they are asked for
        // through the tag's own methods and not searched in the attribute list.
        if (name == QLatin1String("Title"))
            return qs(tag->title());
        if (name == QLatin1String("Author"))
            return qs(tag->artist());
        const TagLib::String key(name.toUtf8().constData(), TagLib::String::UTF8);
        if (!tag->contains(key))
            return std::nullopt;
        const TagLib::ASF::AttributeList list = tag->attribute(key);
        if (list.isEmpty())
            return std::nullopt;
        const TagLib::ASF::Attribute &a = list.front();
        // Numbers become decimal text, so a tempo stored as the number 128 and one stored as the
        // text "128" end up the same.
        switch (a.type()) {
        case TagLib::ASF::Attribute::UnicodeType: return qs(a.toString());
        case TagLib::ASF::Attribute::DWordType: return QString::number(a.toUInt());
        case TagLib::ASF::Attribute::QWordType: return QString::number(a.toULongLong());
        case TagLib::ASF::Attribute::WordType: return QString::number(a.toUShort());
        case TagLib::ASF::Attribute::BoolType: return QString::number(a.toBool() ? 1 : 0);
        default: {
            const TagLib::ByteVector b = a.toByteVector();
            return QString::fromUtf8(b.data(), qsizetype(b.size()));
        }
        }
    };
}

// The first non-empty value among the names, stripped; else empty text.
QString first(const Lookup &lookup, const char *const *names) {
    // The limit of five matters for a row with no null at its end. A name whose value is missing
    // or blank does not end the search; the next name is tried.
    for (int i = 0; i < 5 && names[i]; ++i) {
        std::optional<QString> v;
        try {
            // A TagLib exception for one name counts as an absent value, so the remaining names
            // still get their turn.
            v = lookup(QString::fromUtf8(names[i]));
        } catch (const std::exception &) {
            v.reset();
        }
        if (!v)
            continue;
        const QString s = v->trimmed();
        if (!s.isEmpty())
            return s;
    }
    return QString();
}

// The container of the file and whether it holds anything; none when the file has none.
std::optional<Lookup> container_of(TagLib::File *file) {
    // The concrete type of the file tells which tag system to read. Each branch returns by itself,
    // so a known format whose tag is empty gives none and does not go on to the generic tag at the
    // end.
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        // An ID3v2 tag decides for the file even when it has no frames: the ID3v1 tag is consulted
        // just when there is no ID3v2 tag at all.
        if (mpeg->hasID3v2Tag())
            return mpeg->ID3v2Tag()->frameList().isEmpty() ? std::nullopt : std::optional(id3_lookup(mpeg->ID3v2Tag()));
        if (mpeg->hasID3v1Tag() && !mpeg->ID3v1Tag()->isEmpty())
            return id3v1_lookup(mpeg->ID3v1Tag());
        return std::nullopt;
    }
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        if (wav->hasID3v2Tag() && !wav->ID3v2Tag()->frameList().isEmpty())
            return id3_lookup(wav->ID3v2Tag());
        return std::nullopt;
    }
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        if (aiff->hasID3v2Tag() && !aiff->tag()->frameList().isEmpty())
            return id3_lookup(aiff->tag());
        return std::nullopt;
    }
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        // A FLAC file can carry ID3 tags as well, but the Vorbis comment is the one read here.
        if (flac->hasXiphComment() && !flac->xiphComment()->fieldListMap().isEmpty())
            return xiph_lookup(flac->xiphComment());
        return std::nullopt;
    }
    if (auto *vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(file)) {
        if (vorbis->tag() && !vorbis->tag()->fieldListMap().isEmpty())
            return xiph_lookup(vorbis->tag());
        return std::nullopt;
    }
    if (auto *opus = dynamic_cast<TagLib::Ogg::Opus::File *>(file)) {
        if (opus->tag() && !opus->tag()->fieldListMap().isEmpty())
            return xiph_lookup(opus->tag());
        return std::nullopt;
    }
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        if (mp4->hasMP4Tag() && !mp4->tag()->itemMap().isEmpty())
            return mp4_lookup(mp4->tag());
        return std::nullopt;
    }
    if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        TagLib::ASF::Tag *t = asf->tag();
        // The two checks cover different stores, the basic fields and the named attributes.
        // Content in either is enough.
        if (t && !(t->isEmpty() && t->attributeListMap().isEmpty()))
            return asf_lookup(t);
        return std::nullopt;
    }
    // Other formats TagLib knows: their generic tag.
    TagLib::Tag *t = file->tag();
    if (!t || t->isEmpty())
        return std::nullopt;
    // The generic tag answers to the lower-case names in the table. It offers no tempo or key, so
    // both stay empty for these formats.
    return Lookup([t](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("title"))
            return qs(t->title());
        if (name == QLatin1String("artist"))
            return qs(t->artist());
        if (name == QLatin1String("album"))
            return qs(t->album());
        return std::nullopt;
    });
}

} // namespace

namespace {

// A file this reader opened itself, known to TagLib by its path (whose extension says the format).
class OpenedFile : public TagLib::FileStream {
public:
    OpenedFile(int fd, QByteArray name) : TagLib::FileStream(fd, true), m_name(std::move(name)) {}
    // A stream made from a descriptor has no name of its own, and TagLib needs the extension to
    // choose a format. The pointer refers to m_name and is valid as long as this object.
    TagLib::FileName name() const override { return m_name.constData(); }

private:
    QByteArray m_name;
};

// The bit rate of an MP3 encoded at one constant rate, as its frames give it; 0 for a file of
// varying rate. Where the encoder wrote a summary frame, TagLib works the rate out of the stream's
// size and length, which counts the summary frame and the padding too: a short song at 320 kbit/s
// comes out as 321 or more. The encoder marks the summary of a constant rate "Info" ("Xing" or
// "VBRI" for a varying one).
int constant_kbps(TagLib::MPEG::File &mpeg) {
    const TagLib::MPEG::Properties *props = mpeg.audioProperties();
    // TagLib gives a negative offset when it finds no frame, and then there is nothing to measure.
    const long first = mpeg.firstFrameOffset();
    if (!props || first < 0)
        return 0;
    const TagLib::MPEG::Header header(&mpeg, first, false);
    if (!header.isValid() || header.bitrate() <= 0)
        return 0;
    if (!props->xingHeader())
        return 0; // TagLib took the frame's rate already
    const bool mpeg1 = header.version() == TagLib::MPEG::Header::Version1;
    const bool mono = header.channelMode() == TagLib::MPEG::Header::SingleChannel;
    // The marker follows the 4-byte frame header and the side information, whose size depends on
    // version and channels. It thus lies 36 bytes into an MPEG 1 stereo frame, 21 into a mono one,
    // and 21 or 13 for the later versions.
    const long side_info = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    mpeg.seek(first + 4 + side_info);
    // With any other marker the result is 0 and the caller keeps TagLib's average, which is the
    // useful figure for a varying rate.
    return mpeg.readBlock(4) == TagLib::ByteVector("Info", 4) ? header.bitrate() : 0;
}

} // namespace

// ---- one song, one thread: its writer or a reader; re-entrant for the thread that holds it

namespace {

// Guards g_held, which has an entry for each song now locked and none for the others. The
// condition variable is shared by all songs.
std::mutex g_songs;
std::condition_variable g_songs_cv;
struct Holder {
    std::thread::id owner;
    int depth = 0;
};
QHash<QString, Holder> g_held;
// The hook has a lock of its own because the setter does not take g_songs.
std::mutex g_wait_hook_lock;
std::function<void(const QString &)> g_wait_hook;

} // namespace

// Blocks until no other thread holds the song. Songs are told apart by path_key, so two spellings
// with the same key share one lock. A thread that already holds the song passes at once and its
// depth goes up, which lets nested calls lock again without blocking themselves.
SongLock::SongLock(const QString &path) : m_key(path_key(path)) {
    std::unique_lock lock(g_songs);
    const auto me = std::this_thread::get_id();
    const auto free = [&] {
        const auto it = g_held.constFind(m_key);
        return it == g_held.constEnd() || it->owner == me;
    };
    if (!free()) {
        // The hook is copied out so that its own lock is free while it runs. It still runs with
        // g_songs held, so it must not create or destroy a SongLock.
        std::function<void(const QString &)> hook;
        {
            std::lock_guard hooks(g_wait_hook_lock);
            hook = g_wait_hook;
        }
        if (hook)
            hook(path);
        g_songs_cv.wait(lock, free);
    }
    // Creates the entry with depth 0 on the first lock, or finds this thread's own on a nested
    // one. Each constructor adds one and each destructor takes one away.
    Holder &h = g_held[m_key];
    h.owner = me;
    ++h.depth;
}

SongLock::~SongLock() {
    std::lock_guard lock(g_songs);
    auto it = g_held.find(m_key);
    // The entry goes when the outermost lock ends; a nested one just lowers the depth. Everyone is
    // woken because the waiters may want different songs, and waking a single one could pick a
    // thread whose song is still held.
    if (it != g_held.end() && --it->depth == 0) {
        g_held.erase(it);
        g_songs_cv.notify_all();
    }
}

void SongLock::set_wait_hook_for_test(std::function<void(const QString &path)> hook) {
    std::lock_guard lock(g_wait_hook_lock);
    g_wait_hook = std::move(hook);
}

TagMap read_tags(const QString &path) {
    // Held until the function returns, so no other thread that takes a SongLock for this song can
    // be writing it while the tags are read.
    const SongLock song(path);
    TagMap map;
    try {
        const QByteArray name = QFile::encodeName(path);
        // Opened without waiting, and read only when it is a file: a pipe or a device named like
        // a song would hold the open, or the reading, for good.
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return map;
        struct stat st;
        // The check is made on the open descriptor and not on the path, so the file examined is
        // the very one read later. The descriptor has no owner yet at this point and must be
        // closed by hand on this way out.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return map;
        }
        // Declared before the FileRef, which uses the stream without owning it. Objects are
        // destroyed in reverse order, so the stream outlives its user.
        OpenedFile stream(fd, name); // closes fd
        TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Average);
        if (ref.isNull() || !ref.file() || !ref.file()->isValid())
            return map;
        TagLib::File *file = ref.file();
        // A file without an audio stream (text named .mp3, a bare tag) is not audio.
        const TagLib::AudioProperties *props = file->audioProperties();
        if (!props || props->sampleRate() <= 0)
            return map;
        // Set before the tags are looked for, so an audio file without any tag still returns its
        // bit rate.
        map.bitrate = std::max(0, props->bitrate()); // TagLib reports kbit/s
        if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
            if (const int kbps = constant_kbps(*mpeg); kbps > 0)
                map.bitrate = kbps;

        const std::optional<Lookup> lookup = container_of(file);
        if (!lookup)
            return map;
        map.title = first(*lookup, K_NAMES[Title]);
        map.artist = first(*lookup, K_NAMES[Artist]);
        map.album = first(*lookup, K_NAMES[Album]);

        const QString bpm = first(*lookup, K_NAMES[Bpm]);
        if (bpm.isEmpty()) {
            map.bpm = 0.0;
        } else {
            bool ok = false;
            const double v = bpm.toDouble(&ok);
            if (ok && std::isfinite(v))
                map.bpm = v;
        }
        const QString key = first(*lookup, K_NAMES[Key]);
        map.key = key.isEmpty() ? QString() : text::keys::normalize_key_text(key);
    } catch (const std::exception &) {
        // A fresh map is returned so that fields filled before the exception do not pass for a
        // complete result.
        return TagMap{};
    }
    return map;
}

// ---- RIFF LIST/INFO ----------------------------------------------------------------------------

namespace {

// Printable ASCII is the test of whether four bytes could be a chunk id. riff_chunks uses it to
// judge where the next chunk begins.
bool chunk_id_ok(const QByteArray &b) {
    if (b.size() != 4)
        return false;
    for (char c : b)
        if (uchar(c) < 32 || uchar(c) > 126)
            return false;
    return true;
}

// Windows-1255 from 0x80 on; 0 marks the 23 bytes the code page leaves unassigned.
constexpr char16_t CP1255_HIGH[128] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0,      0x2039, 0,
    0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0,      0x203A, 0,      0,      0,      0,      0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AA, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x05B0,
    0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7, 0x05B8, 0x05B9, 0,      0x05BB, 0x05BC, 0x05BD,
    0x05BE, 0x05BF, 0x05C0, 0x05C1, 0x05C2, 0x05C3, 0x05F0, 0x05F1, 0x05F2, 0x05F3, 0x05F4, 0,      0,
    0,      0,      0,      0,      0,      0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7,
    0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF, 0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4,
    0x05E5, 0x05E6, 0x05E7, 0x05E8, 0x05E9, 0x05EA, 0,      0,      0x200E, 0x200F, 0,
};

std::optional<QString> decode_utf8(const QByteArray &b) {
    // Without state kept between calls, a sequence cut off at the end counts as an error instead
    // of waiting for more bytes. info_text relies on this to recognise text in another encoding.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = dec.decode(b);
    if (dec.hasError())
        return std::nullopt;
    return s;
}

} // namespace

// None means the device is not a readable RIFF/WAVE file. Once the head is accepted, later trouble
// ends the walk and the chunks found until then are returned. The device must be able to seek, and
// its position is changed.
std::optional<QList<RiffChunk>> riff_chunks(QIODevice &f) {
    if (!f.seek(0))
        return std::nullopt;
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    const qint64 total = f.size();
    // Tells whether a believable chunk starts at a position: a printable id and a size that stays
    // within the file. It moves the read position, which is why the loop seeks again at each turn.
    auto fits = [&](qint64 at) {
        if (!f.seek(at))
            return false;
        const QByteArray h = f.read(8);
        if (h.size() < 8 || !chunk_id_ok(h.left(4)))
            return false;
        return at + 8 + qint64(qFromLittleEndian<quint32>(h.constData() + 4)) <= total;
    };
    QList<RiffChunk> chunks;
    qint64 pos = 12;
    while (pos + 8 <= total) {
        if (!f.seek(pos))
            return chunks;
        const QByteArray h = f.read(8);
        if (h.size() < 8)
            return chunks;
        qint64 n = qFromLittleEndian<quint32>(h.constData() + 4);
        // A size that runs past the end is cut to what is there. In a file of 100 bytes, a chunk
        // at 40 that claims 500 gets 52, and the walk ends after it.
        if (pos + 8 + n > total)
            n = total - pos - 8;
        const qint64 end = pos + 8 + n;
        bool padded = false;
        // RIFF puts a pad byte after data of odd length, but some files lack it. With 5 bytes of
        // data from 20 on, the next chunk is expected at 26. It is taken to be at 25 just when a
        // chunk fits there and none fits at 26; when neither fits, the pad is assumed.
        if ((n & 1) && end < total)
            padded = fits(end + 1) || !fits(end);
        chunks.append({h.left(4), pos + 8, quint32(n), padded});
        pos = padded ? end + 1 : end;
    }
    return chunks;
}

// Takes the body after the word "INFO". Padding is taken for granted here: an item of 5 bytes
// moves on by 8 + 5 + 1 = 14. A tail of fewer than 8 bytes is ignored.
QList<InfoItem> info_items(const QByteArray &body) {
    QList<InfoItem> items;
    qint64 i = 0;
    const qint64 len = body.size();
    while (i + 8 <= len) {
        const qint64 m = qFromLittleEndian<quint32>(body.constData() + i + 4);
        // A value that claims more than is left is shortened. The step below still uses the
        // claimed size, which carries i past the end and stops the loop.
        const qint64 take = std::min(m, len - i - 8);
        items.append({body.mid(i, 4), body.mid(i + 8, take)});
        i += 8 + m + (m & 1);
    }
    return items;
}

// The value ends at the first zero byte, so fill bytes after it do not count. UTF-8 is tried first
// because its strict form seldom fits text of another encoding by chance. Windows-1255 comes next
// and Latin-1 last.
QString info_text(const QByteArray &raw) {
    const qsizetype nul = raw.indexOf('\0');
    const QByteArray b = nul < 0 ? raw : raw.left(nul);
    QString text;
    if (const std::optional<QString> utf8 = decode_utf8(b)) {
        text = *utf8;
    } else {
        // One unassigned byte rules out the code page for the whole text, so a value never mixes
        // two encodings. Latin-1 has a character for each byte and cannot fail.
        bool assigned = true;
        for (char c : b)
            if (uchar(c) >= 0x80 && CP1255_HIGH[uchar(c) - 0x80] == 0)
                assigned = false;
        if (assigned) {
            for (char c : b)
                text += uchar(c) < 0x80 ? QChar(uchar(c)) : QChar(CP1255_HIGH[uchar(c) - 0x80]);
        } else {
            text = QString::fromLatin1(b);
        }
    }
    return detail::trim_spaces(text);
}

QMap<QString, QString> read_riff_info(const QString &path) {
    static const std::pair<const char *, const char *> ids[] = {
        {"INAM", "title"}, {"IART", "artist"}, {"IPRD", "album"}};
    QMap<QString, QString> result;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return result;
    const std::optional<QList<RiffChunk>> chunks = riff_chunks(f);
    if (!chunks)
        return result;
    for (const RiffChunk &c : *chunks) {
        // A LIST chunk starts with a four-byte type, so a smaller one cannot be an INFO list.
        // Lists of other types are read and then passed over.
        if (c.id != "LIST" || c.size < 4 || !f.seek(c.offset))
            continue;
        const QByteArray data = f.read(c.size);
        if (!data.startsWith("INFO"))
            continue;
        for (const InfoItem &item : info_items(data.mid(4)))
            for (const auto &[id, key] : ids)
                if (item.id == id) {
                    const QString text = info_text(item.value);
                    // A later value replaces an earlier one of the same field, but an empty one
                    // does not erase what was found.
                    if (!text.isEmpty())
                        result.insert(QLatin1String(key), text);
                }
    }
    return result;
}

// A birth time of exactly 0 is taken as not known, and the time of last change stands in for it.
double added_time(const FileStatus &st) { return st.birth != 0.0 ? st.birth : st.mtime; }

} // namespace velmora::library
