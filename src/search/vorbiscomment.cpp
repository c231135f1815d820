#include "search/vorbiscomment.h"

#include <QStringDecoder>

namespace velmora::search::nowplaying {

namespace {

// Reads a little-endian 32-bit value at p; false when fewer than 4 bytes remain.
bool read_u32(QByteArrayView buf, qsizetype p, quint32 &out) {
    if (p < 0 || p > buf.size() - 4)
        return false;
    const auto *b = reinterpret_cast<const uchar *>(buf.data() + p);
    out = quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
    return true;
}

} // namespace

std::optional<Comments> parse_vorbis_comments(QByteArrayView buf, qsizetype i) {
    // Positions are kept in 64 bits so that no length read from the stream can wrap them.
    qint64 p = qint64(i) + 7;
    quint32 vendor = 0;
    if (!read_u32(buf, p, vendor))
        return std::nullopt;
    p += 4 + qint64(vendor);
    quint32 count = 0;
    if (!read_u32(buf, p, count))
        return std::nullopt;
    p += 4;

    Comments out;
    const quint32 n = std::min(count, MAX_ENTRIES);
    for (quint32 k = 0; k < n; ++k) {
        quint32 len = 0;
        if (!read_u32(buf, p, len))
            return std::nullopt;
        p += 4;
        if (p + qint64(len) > buf.size())
            return std::nullopt;
        if (len > MAX_ENTRY) {
            p += len;
            continue;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const QString text = utf8(buf.sliced(p, len));
        p += len;
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0)
            continue;
        out.insert(text.left(eq).toUpper(), text.mid(eq + 1));
    }
    return out;
}

} // namespace velmora::search::nowplaying
