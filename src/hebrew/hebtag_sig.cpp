// Sound-only fingerprints: the SHA-256 of a song's audio with its tags left out, so that a tag
// write can be proven not to have touched the sound. Each kind has its own way to find the audio:
// MP3 frames after the ID3v2 tag and before an ID3v1 block; the first "data"/"SSND" chunk of
// WAV and AIFF; the frames after FLAC's metadata; for MP4 the sample data reached through every
// track's chunk-offset tables (so stale offsets after a moved "mdat" are caught); for Ogg every
// packet but the comment header. Other kinds fall back to the stream's length, rate and channels.
#include "hebrew/hebtag_sig.h"

#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_p.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include <array>
#include <cmath>

namespace velmora::hebrew::hebtag {

namespace {

// For a file that cannot be read at all; a structure that does not parse mostly gives none
// instead. Handlers of WriteError catch it too.
struct ReadError : WriteError {
    using WriteError::WriteError;
};

// Feeds [from, to) of the file into the digest; stops early at the end of the file.
void feed(QFile &f, QCryptographicHash &h, qint64 from, qint64 to) {
    // Seeks for itself, so callers may leave the file position anywhere.
    if (!f.seek(from))
        throw ReadError("cannot seek in " + f.fileName().toStdString());
    qint64 left = to - from;
    while (left > 0) {
        const QByteArray piece = f.read(std::min(left, detail::PIECE));
        if (piece.isEmpty())
            return;
        h.addData(piece);
        left -= piece.size();
    }
}

QByteArray hex(QCryptographicHash &h) { return h.result().toHex(); }

// Narrows [start, end) from both sides and hashes what is left, so the size and padding of the
// ID3v2 tag do not change the result. Any other block behind the frames still counts as sound.
std::optional<QByteArray> mp3_sig(QFile &f) {
    // Every ID3v2 tag at the start, with the zero bytes between them: TagLib reads the first
    // and overwrites a duplicate behind it with zeros when it saves.
    qint64 start = 0;
    qint64 end = f.size();
    while (true) {
        if (!f.seek(start))
            throw ReadError("cannot seek");
        const QByteArray head = f.read(10);
        if (!head.startsWith("ID3"))
            break;
        if (head.size() < 10)
            throw ReadError("short ID3 header");
        // Each size byte carries seven bits: 00 00 02 01 means 2 * 128 + 1 = 257, and with the ten
        // header bytes `start` moves by 267.
        const auto b = [&](int i) { return qint64(uchar(head[i]) & 0x7f); };
        start += 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
        // This flag announces a ten-byte footer, which the tag's size does not count.
        if (uchar(head[5]) & 0x10)
            start += 10;
        // Moves to the first byte that is not zero; the outer loop then looks there for another
        // "ID3".
        while (start < end) {
            f.seek(start);
            const QByteArray z = f.read(std::min<qint64>(65536, end - start));
            qsizetype i = 0;
            while (i < z.size() && z[i] == '\0')
                ++i;
            start += i;
            if (i < z.size() || z.isEmpty())
                break;
        }
    }
    // An ID3v1 block is the last 128 bytes and begins with "TAG".
    if (end - start >= 128) {
        f.seek(end - 128);
        if (f.read(3) == "TAG")
            end -= 128;
    }
    // Zero bytes right after the tag are padding, not sound.
    if (!f.seek(start))
        throw ReadError("cannot seek");
    // This runs for songs without an ID3v2 tag as well: zeros at their very start are left out
    // both before and after a first tag is put in front.
    while (start < end) {
        const QByteArray piece = f.read(std::min<qint64>(65536, end - start));
        if (piece.isEmpty())
            break;
        qsizetype i = 0;
        while (i < piece.size() && piece[i] == '\0')
            ++i;
        start += i;
        if (i < piece.size())
            break;
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    feed(f, h, start, end);
    return hex(h);
}

// Walks the chunks from behind the 12-byte file header to the first sound chunk. Chunks passed on
// the way, such as the sample format, are not part of the digest. None when the file ends before a
// sound chunk is found.
std::optional<QByteArray> chunk_file_sig(QFile &f, bool big_endian) {
    qint64 pos = 12;
    const qint64 total = f.size();
    while (true) {
        if (!f.seek(pos))
            return std::nullopt;
        const QByteArray h8 = f.read(8);
        if (h8.size() < 8)
            return std::nullopt;
        const quint32 size =
            big_endian ? qFromBigEndian<quint32>(h8.constData() + 4) : qFromLittleEndian<quint32>(h8.constData() + 4);
        const QByteArray id = h8.left(4);
        if (id == "data" || id == "SSND") {
            QCryptographicHash h(QCryptographicHash::Sha256);
            feed(f, h, pos + 8, pos + 8 + size);
            return hex(h);
        }
        pos += 8 + qint64(size);
        // The pad byte is skipped only when it is there and zero, since some files leave it out. A
        // chunk at 12 with size 5 ends at 25; the next one is read at 26 if byte 25 is zero, else
        // at 25.
        if (size & 1) {
            if (pos < total && f.seek(pos)) {
                const QByteArray pad = f.read(1);
                if (pad.size() == 1 && pad[0] == '\0')
                    pos += 1;
            }
        }
    }
}

// Gives readable text, not a digest. The length is rounded to hundredths of a second: 183456 ms at
// 44100 Hz in stereo gives "183.46|44100|2".
std::optional<QByteArray> stream_info_sig(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.audioProperties())
        throw ReadError("unsupported file");
    const TagLib::AudioProperties *p = ref.audioProperties();
    const double seconds = std::nearbyint(p->lengthInMilliseconds() / 10.0) / 100.0;
    return QString::number(seconds, 'g', 15).toUtf8() + '|' + QByteArray::number(p->sampleRate()) + '|' +
           QByteArray::number(p->channels());
}

// Hops over the metadata blocks by their lengths and hashes from the first frame to the end of the
// file. A file that does not begin with the marker, for example one with an ID3 tag in front, gets
// the stream's figures instead.
std::optional<QByteArray> flac_sig(QFile &f, const QString &path) {
    if (f.read(4) != "fLaC")
        return stream_info_sig(path);
    while (true) {
        const QByteArray h4 = f.read(4);
        if (h4.size() < 4)
            return std::nullopt;
        // A 24-bit length, high byte first: 00 10 00 is 4096.
        const qint64 len = (qint64(uchar(h4[1])) << 16) | (qint64(uchar(h4[2])) << 8) | uchar(h4[3]);
        if (!f.seek(f.pos() + len))
            return std::nullopt;
        // The top bit marks the last metadata block. It is tested after the seek, so the position
        // is already past that block's body.
        if (uchar(h4[0]) & 0x80)
            break;
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    feed(f, h, f.pos(), f.size());
    return hex(h);
}

// ---- MP4 ----

struct Atom {
    // Positions count from the start of the buffer that was parsed, and `end` is exclusive.
    QByteArray type;
    qint64 start = 0, body = 0, end = 0; // body: after the header
};

// The atoms inside [from, to) of a buffer; none when one runs past the end.
std::optional<QList<Atom>> atoms_in(const QByteArray &buf, qint64 from, qint64 to) {
    QList<Atom> out;
    qint64 pos = from;
    while (pos + 8 <= to) {
        qint64 size = qFromBigEndian<quint32>(buf.constData() + pos);
        qint64 body = pos + 8;
        // Size 1 means that a 64-bit size follows, making the header 16 bytes long; size 0 means
        // that the atom runs to the end of the range.
        if (size == 1) {
            if (pos + 16 > to)
                return std::nullopt;
            size = qint64(qFromBigEndian<quint64>(buf.constData() + pos + 8));
            body = pos + 16;
        } else if (size == 0) {
            size = to - pos;
        }
        // An atom smaller than its own header is refused; otherwise `pos` might not move forward.
        if (size < body - pos || pos + size > to)
            return std::nullopt;
        out.append({buf.mid(pos + 4, 4), pos, body, pos + size});
        pos += size;
    }
    return out;
}

// The first atom of the type wins. None means either that it is missing or that the parent's
// content does not parse.
std::optional<Atom> child(const QByteArray &buf, const Atom &parent, const char *type) {
    const auto kids = atoms_in(buf, parent.body, parent.end);
    if (!kids)
        return std::nullopt;
    for (const Atom &a : *kids)
        if (a.type == type)
            return a;
    return std::nullopt;
}

// Checks no bounds: the caller must have made sure that four bytes lie at `at`.
quint32 be32(const QByteArray &buf, qint64 at) { return qFromBigEndian<quint32>(buf.constData() + at); }

// The byte ranges of one track's chunks, from its sample tables; none when they do not read.
std::optional<QList<std::pair<qint64, qint64>>> chunk_ranges(const QByteArray &moov, const Atom &trak) {
    // Goes down mdia, minf, stbl; each step runs only if the one before found its atom.
    std::optional<Atom> a = child(moov, trak, "mdia");
    if (a)
        a = child(moov, *a, "minf");
    if (a)
        a = child(moov, *a, "stbl");
    if (!a)
        return std::nullopt;
    const std::optional<Atom> stsz = child(moov, *a, "stsz");
    const std::optional<Atom> stsc = child(moov, *a, "stsc");
    std::optional<Atom> stco = child(moov, *a, "stco");
    const std::optional<Atom> co64 = child(moov, *a, "co64");
    if (!stsz || !stsc || (!stco && !co64))
        return std::nullopt;
    // Offsets.
    QList<qint64> offsets;
    if (stco) {
        if (stco->end - stco->body < 8)
            return std::nullopt;
        // Four bytes of version and flags come first, then the count, then the entries from body +
        // 8. Three 32-bit offsets thus need 20 bytes of body. The 64-bit `n` keeps the product
        // from overflowing.
        const qint64 n = be32(moov, stco->body + 4);
        if (stco->body + 8 + n * 4 > stco->end)
            return std::nullopt;
        for (qint64 i = 0; i < n; ++i)
            offsets << be32(moov, stco->body + 8 + i * 4);
    } else {
        if (co64->end - co64->body < 8)
            return std::nullopt;
        const qint64 n = be32(moov, co64->body + 4);
        if (co64->body + 8 + n * 8 > co64->end)
            return std::nullopt;
        // A huge offset can turn negative here; `mp4_sig` refuses those.
        for (qint64 i = 0; i < n; ++i)
            offsets << qint64(qFromBigEndian<quint64>(moov.constData() + co64->body + 8 + i * 8));
    }
    // Sample sizes.
    if (stsz->end - stsz->body < 12)
        return std::nullopt;
    // A size other than zero holds for all samples and no table follows, so the table's length is
    // checked only when it is zero.
    const quint32 fixed = be32(moov, stsz->body + 4);
    const qint64 count = be32(moov, stsz->body + 8);
    if (fixed == 0 && stsz->body + 12 + count * 4 > stsz->end)
        return std::nullopt;
    auto sample_size = [&](qint64 i) -> qint64 { return fixed ? fixed : be32(moov, stsz->body + 12 + i * 4); };
    // Samples per chunk.
    if (stsc->end - stsc->body < 8)
        return std::nullopt;
    const qint64 entries = be32(moov, stsc->body + 4);
    if (stsc->body + 8 + entries * 12 > stsc->end)
        return std::nullopt;
    QList<std::pair<qint64, qint64>> ranges;
    qint64 sample = 0;
    // An stsc entry holds from its first chunk, counted from 1, until the next entry begins.
    // Entries (1, 5 samples) and (3, 2 samples) over four chunks give 5, 5, 2, 2. The early break
    // relies on ascending entries.
    for (qint64 c = 0; c < offsets.size(); ++c) {
        qint64 per_chunk = 0;
        for (qint64 e = 0; e < entries; ++e) {
            const qint64 first = be32(moov, stsc->body + 8 + e * 12);
            if (first > c + 1)
                break;
            per_chunk = be32(moov, stsc->body + 8 + e * 12 + 4);
        }
        qint64 bytes = 0;
        // `sample` runs on from chunk to chunk, since the sizes form one list for the whole track;
        // at `count` the remaining chunks get no bytes.
        for (qint64 k = 0; k < per_chunk && sample < count; ++k, ++sample)
            bytes += sample_size(sample);
        ranges.append({offsets[c], bytes});
    }
    return ranges;
}

// Finds the first "moov" among the top-level atoms, loads it whole, and hashes the chunks of each
// track in table order. Where the sound data lies does not matter as long as the offsets lead to
// the same bytes.
std::optional<QByteArray> mp4_sig(QFile &f) {
    const qint64 total = f.size();
    qint64 pos = 0;
    std::optional<QByteArray> moov;
    while (pos + 8 <= total) {
        if (!f.seek(pos))
            return std::nullopt;
        // Sixteen bytes cover both header forms; a short last atom may give fewer, and eight are
        // enough for the plain form.
        const QByteArray h = f.read(16);
        if (h.size() < 8)
            return std::nullopt;
        qint64 size = qFromBigEndian<quint32>(h.constData());
        if (size == 1) {
            if (h.size() < 16)
                return std::nullopt;
            size = qint64(qFromBigEndian<quint64>(h.constData() + 8));
        } else if (size == 0) {
            size = total - pos;
        }
        if (size < 8 || pos + size > total)
            return std::nullopt;
        if (h.mid(4, 4) == "moov" && !moov) {
            // The atom is held in memory, hence the limit.
            if (size > 512LL * 1024 * 1024)
                return std::nullopt;
            f.seek(pos);
            moov = f.read(size);
            if (moov->size() != size)
                return std::nullopt;
        }
        pos += size;
    }
    if (!moov)
        return std::nullopt;
    // Starts behind the header of "moov". Atom positions now count from the start of this buffer,
    // while the chunk offsets in the tables count from the start of the file.
    const auto top = atoms_in(*moov, 8, moov->size());
    if (!top)
        return std::nullopt;
    QCryptographicHash h(QCryptographicHash::Sha256);
    bool any = false;
    for (const Atom &trak : *top) {
        if (trak.type != "trak")
            continue;
        const auto ranges = chunk_ranges(*moov, trak);
        // One unreadable track voids the whole result, so a digest never silently lacks a track.
        if (!ranges)
            return std::nullopt;
        for (const auto &[offset, bytes] : *ranges) {
            // `feed` stops quietly at the end of the file, so a range reaching past it has to be
            // refused here.
            if (offset < 0 || offset + bytes > total)
                return std::nullopt;
            feed(f, h, offset, offset + bytes);
        }
        any = any || !ranges->isEmpty();
    }
    // Without this, two files with no chunks would both give the digest of nothing and compare as
    // equal.
    if (!any)
        return std::nullopt;
    return hex(h);
}

// ---- Ogg ----

const std::array<quint32, 256> &ogg_crc_table() {
    // Built once, on first use. Entry i is the checksum of the single byte i, high bit first: for
    // 1, seven shifts bring the bit to the top and the eighth leaves 04C11DB7.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
            t[i] = r;
        }
        return t;
    }();
    return table;
}

quint32 ogg_crc(const QByteArray &page) {
    quint32 crc = 0;
    const auto &t = ogg_crc_table();
    for (qsizetype i = 0; i < page.size(); ++i) {
        // Bytes 22 to 25 hold the stored checksum, which counts as zero in its own calculation.
        const uchar b = (i >= 22 && i < 26) ? 0 : uchar(page[i]);
        crc = (crc << 8) ^ t[((crc >> 24) & 0xff) ^ b];
    }
    return crc;
}

// Every packet of the first logical stream but the second (the comment header), each with its
// length, and whether each audio page's checksum holds (a page a decoder would skip); none when
// a page does not read. The header pages' checksums do not count: a tag writer rewrites them.
std::optional<QByteArray> ogg_sig(QFile &f) {
    // `packet` and `index` live across pages: a packet may begin on one page and end on a later
    // one, and `index` is the number of packets finished so far.
    QCryptographicHash h(QCryptographicHash::Sha256);
    std::optional<quint32> serial;
    QByteArray packet;
    qint64 index = 0;
    bool any = false;
    auto finish = [&] {
        // The length goes in ahead of the bytes so that packet borders count: "ab", "c" differs
        // from "a", "bc".
        if (index != 1) {
            const qint64 len = packet.size();
            h.addData(QByteArrayView(reinterpret_cast<const char *>(&len), sizeof len));
            h.addData(packet);
            any = true;
        }
        ++index;
        packet.clear();
    };
    qint64 pos = 0;
    const qint64 total = f.size();
    while (pos < total) {
        if (!f.seek(pos))
            return std::nullopt;
        const QByteArray head = f.read(27);
        if (head.size() < 27 || !head.startsWith("OggS"))
            return std::nullopt;
        const int segs = uchar(head[26]);
        const QByteArray table = f.read(segs);
        if (table.size() < segs)
            return std::nullopt;
        qint64 body_len = 0;
        for (char c : table)
            body_len += uchar(c);
        const QByteArray body = f.read(body_len);
        if (body.size() < body_len)
            return std::nullopt;
        const bool crc_ok = ogg_crc(head + table + body) == qFromLittleEndian<quint32>(head.constData() + 22);
        const quint32 page_serial = qFromLittleEndian<quint32>(head.constData() + 14);
        // The first page picks the stream. Pages of other streams must still parse, but add
        // nothing to the digest.
        if (!serial)
            serial = page_serial;
        if (page_serial == *serial) {
            // `index` counts packets finished on earlier pages, so marks begin on the page after
            // the third packet ends. There is one mark a page, so spreading the same packets over
            // more pages changes the digest.
            if (index >= 3)
                h.addData(crc_ok ? QByteArrayView("+") : QByteArrayView("-"));
            qint64 at = 0;
            for (char c : table) {
                // A value of 255 means that the packet goes on, a smaller one ends it: 255, 255,
                // 10 is a packet of 520 bytes, and one of exactly 255 is written as 255, 0.
                const int lace = uchar(c);
                packet += body.mid(at, lace);
                at += lace;
                if (lace < 255)
                    finish();
            }
        }
        pos += 27 + segs + body_len;
    }
    // A last packet that the file cuts off still counts.
    if (!packet.isEmpty())
        finish();
    if (!any)
        return std::nullopt;
    return hex(h);
}

} // namespace

// Three outcomes: a signature, none when the structure does not parse, or a throw when the file
// cannot be read. `kind` must be in lower case with its dot, as the comparisons are exact;
// anything else gets the stream's figures.
std::optional<QByteArray> audio_sig(const QString &path, const QString &kind) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReadError("cannot read " + path.toStdString());
    if (kind == QLatin1String(".mp3"))
        return mp3_sig(f);
    if (kind == QLatin1String(".wav") || kind == QLatin1String(".wave") || kind == QLatin1String(".aif") ||
        kind == QLatin1String(".aiff"))
        return chunk_file_sig(f, kind.startsWith(QLatin1String(".aif")));
    if (kind == QLatin1String(".flac"))
        return flac_sig(f, path);
    if (kind == QLatin1String(".m4a") || kind == QLatin1String(".mp4") || kind == QLatin1String(".m4b"))
        return mp4_sig(f);
    if (kind == QLatin1String(".ogg") || kind == QLatin1String(".oga") || kind == QLatin1String(".opus"))
        return ogg_sig(f);
    f.close();
    return stream_info_sig(path);
}

// True only when both signatures exist and match. Two files that both give none count as
// different, and so does a read error, so false does not prove that the sound changed.
bool same_audio(const QString &a, const QString &b, const QString &kind) {
    try {
        const std::optional<QByteArray> x = audio_sig(a, kind);
        const std::optional<QByteArray> y = audio_sig(b, kind);
        return x && y && *x == *y;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace velmora::hebrew::hebtag
