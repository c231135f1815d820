// The audio-tag reader, over TagLib. Each field is looked up under the names of the four tag
// systems in a fixed order (ID3v2 frames, Vorbis comments, MP4 items, ASF attributes); names
// of another system are simply absent from a file's container.
#include "library/tagreader.h"

#include "text/keys.h"

#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cmath>
#include <exception>
#include <functional>

namespace velmora::library {

namespace {

QString qs(const TagLib::String &s) { return QString::fromStdWString(s.toWString()); }

// The field names of the tag map, with the names tried for each in order.
enum Field { Title, Artist, Album, Bpm, Key };
const char *const kNames[5][5] = {
    {"TIT2", "title", "\xC2\xA9nam", "Title", nullptr},
    {"TPE1", "artist", "\xC2\xA9" "ART", "Author", nullptr},
    {"TALB", "album", "\xC2\xA9" "alb", "WM/AlbumTitle", nullptr},
    {"TBPM", "bpm", "tmpo", "WM/BeatsPerMinute", nullptr},
    {"TKEY", "initialkey", "key", "----:com.apple.iTunes:initialkey", "WM/InitialKey"},
};

// One file's tag container: a lookup of one name, giving the value's text or none.
using Lookup = std::function<std::optional<QString>(const QString &name)>;

Lookup id3Lookup(TagLib::ID3v2::Tag *tag) {
    return [tag](const QString &name) -> std::optional<QString> {
        if (name.size() != 4 || !name[0].isUpper())
            return std::nullopt;
        const auto &map = tag->frameListMap();
        const auto it = map.find(TagLib::ByteVector(name.toLatin1().constData(), 4));
        if (it == map.end() || it->second.isEmpty())
            return std::nullopt;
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

Lookup id3v1Lookup(TagLib::ID3v1::Tag *tag) {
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

Lookup xiphLookup(TagLib::Ogg::XiphComment *tag) {
    // Vorbis comment names match without regard to letter case; TagLib keeps them upper-cased.
    return [tag](const QString &name) -> std::optional<QString> {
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

Lookup mp4Lookup(TagLib::MP4::Tag *tag) {
    return [tag](const QString &name) -> std::optional<QString> {
        const TagLib::String key(name.toUtf8().constData(), TagLib::String::UTF8);
        if (!tag->contains(key))
            return std::nullopt;
        const TagLib::MP4::Item item = tag->item(key);
        if (name == QLatin1String("tmpo"))
            return QString::number(item.toInt());
        const TagLib::StringList strings = item.toStringList();
        if (!strings.isEmpty())
            return qs(strings.front());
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

Lookup asfLookup(TagLib::ASF::Tag *tag) {
    return [tag](const QString &name) -> std::optional<QString> {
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
        switch (a.type()) {
        case TagLib::ASF::Attribute::UnicodeType:
            return qs(a.toString());
        case TagLib::ASF::Attribute::DWordType:
            return QString::number(a.toUInt());
        case TagLib::ASF::Attribute::QWordType:
            return QString::number(a.toULongLong());
        case TagLib::ASF::Attribute::WordType:
            return QString::number(a.toUShort());
        case TagLib::ASF::Attribute::BoolType:
            return QString::number(a.toBool() ? 1 : 0);
        default: {
            const TagLib::ByteVector b = a.toByteVector();
            return QString::fromUtf8(b.data(), qsizetype(b.size()));
        }
        }
    };
}

// The first non-empty value among the names, stripped; else empty text.
QString first(const Lookup &lookup, const char *const *names) {
    for (int i = 0; i < 5 && names[i]; ++i) {
        std::optional<QString> v;
        try {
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
std::optional<Lookup> containerOf(TagLib::File *file) {
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        if (mpeg->hasID3v2Tag())
            return mpeg->ID3v2Tag()->frameList().isEmpty() ? std::nullopt : std::optional(id3Lookup(mpeg->ID3v2Tag()));
        if (mpeg->hasID3v1Tag() && !mpeg->ID3v1Tag()->isEmpty())
            return id3v1Lookup(mpeg->ID3v1Tag());
        return std::nullopt;
    }
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        if (wav->hasID3v2Tag() && !wav->ID3v2Tag()->frameList().isEmpty())
            return id3Lookup(wav->ID3v2Tag());
        return std::nullopt;
    }
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        if (aiff->hasID3v2Tag() && !aiff->tag()->frameList().isEmpty())
            return id3Lookup(aiff->tag());
        return std::nullopt;
    }
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        if (flac->hasXiphComment() && !flac->xiphComment()->fieldListMap().isEmpty())
            return xiphLookup(flac->xiphComment());
        return std::nullopt;
    }
    if (auto *vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(file)) {
        if (vorbis->tag() && !vorbis->tag()->fieldListMap().isEmpty())
            return xiphLookup(vorbis->tag());
        return std::nullopt;
    }
    if (auto *opus = dynamic_cast<TagLib::Ogg::Opus::File *>(file)) {
        if (opus->tag() && !opus->tag()->fieldListMap().isEmpty())
            return xiphLookup(opus->tag());
        return std::nullopt;
    }
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        if (mp4->hasMP4Tag() && !mp4->tag()->itemMap().isEmpty())
            return mp4Lookup(mp4->tag());
        return std::nullopt;
    }
    if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        TagLib::ASF::Tag *t = asf->tag();
        if (t && !(t->isEmpty() && t->attributeListMap().isEmpty()))
            return asfLookup(t);
        return std::nullopt;
    }
    // Other formats TagLib knows: their generic tag.
    TagLib::Tag *t = file->tag();
    if (!t || t->isEmpty())
        return std::nullopt;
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

TagMap read_tags(const QString &path) {
    TagMap map;
    try {
        const QByteArray name = QFile::encodeName(path);
        TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Average);
        if (ref.isNull() || !ref.file() || !ref.file()->isValid())
            return map;
        TagLib::File *file = ref.file();
        // A file without an audio stream (text named .mp3, a bare tag) is not audio.
        const TagLib::AudioProperties *props = file->audioProperties();
        if (!props || props->sampleRate() <= 0)
            return map;
        map.bitrate = std::max(0, props->bitrate()); // TagLib reports kbit/s

        const std::optional<Lookup> lookup = containerOf(file);
        if (!lookup)
            return map;
        map.title = first(*lookup, kNames[Title]);
        map.artist = first(*lookup, kNames[Artist]);
        map.album = first(*lookup, kNames[Album]);

        const QString bpm = first(*lookup, kNames[Bpm]);
        if (bpm.isEmpty()) {
            map.bpm = 0.0;
        } else {
            bool ok = false;
            const double v = bpm.toDouble(&ok);
            if (ok && std::isfinite(v))
                map.bpm = v;
        }
        const QString key = first(*lookup, kNames[Key]);
        map.key = key.isEmpty() ? QString() : keys::normalize_key_text(key);
    } catch (const std::exception &) {
        return TagMap{};
    }
    return map;
}

double added_time(const FileStatus &st) { return st.birth != 0.0 ? st.birth : st.mtime; }

} // namespace velmora::library
