#pragma once
// Song containers laid out byte by byte, for the files no tool makes on purpose: a WAV file whose
// chunks a test places itself, an ID3v2 tag with an extended header, two tags in a row.
#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace velmora::test::tagbytes {

inline QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

// ---- RIFF / WAV ----

// A chunk with its pad byte after odd-sized data (left out when `pad` is false, as some writers do).
inline QByteArray chunk(const QByteArray &id, const QByteArray &data, bool pad = true) {
    QByteArray c = id + le32(quint32(data.size())) + data;
    if (pad && (data.size() & 1))
        c += '\0';
    return c;
}
inline QByteArray riff(const QByteArray &body) { return "RIFF" + le32(quint32(body.size() + 4)) + "WAVE" + body; }
// An INFO list of items (each a chunk: chunk("INAM", "title")).
inline QByteArray info(const QByteArray &items) { return chunk("LIST", "INFO" + items); }
// A "fmt " chunk of plain PCM.
inline QByteArray pcm_format(int channels, int rate, int bits) {
    QByteArray f(16, '\0');
    const int block = channels * bits / 8;
    qToLittleEndian<quint16>(1, f.data());
    qToLittleEndian<quint16>(quint16(channels), f.data() + 2);
    qToLittleEndian<quint32>(quint32(rate), f.data() + 4);
    qToLittleEndian<quint32>(quint32(rate * block), f.data() + 8);
    qToLittleEndian<quint16>(quint16(block), f.data() + 12);
    qToLittleEndian<quint16>(quint16(bits), f.data() + 14);
    return chunk("fmt ", f);
}

// ---- ID3v2 ----

inline QByteArray synchsafe(quint32 v) {
    const char b[4] = {char((v >> 21) & 0x7f), char((v >> 14) & 0x7f), char((v >> 7) & 0x7f), char(v & 0x7f)};
    return QByteArray(b, 4);
}
// A frame of version 3 or 4 (the size field differs).
inline QByteArray id3_frame(int version, const QByteArray &id, const QByteArray &data) {
    QByteArray size(4, '\0');
    if (version >= 4)
        size = synchsafe(quint32(data.size()));
    else
        qToBigEndian<quint32>(quint32(data.size()), size.data());
    return id + size + QByteArray(2, '\0') + data;
}
// A text frame: UTF-8 in version 4, UTF-16 with its byte-order mark in version 3.
inline QByteArray id3_text(int version, const QByteArray &id, const QString &text) {
    if (version >= 4)
        return id3_frame(version, id, '\3' + text.toUtf8());
    QByteArray utf16("\1\xff\xfe", 3);
    for (const QChar c : text) {
        utf16 += char(c.unicode() & 0xff);
        utf16 += char(c.unicode() >> 8);
    }
    return id3_frame(version, id, utf16);
}
// A whole tag of the frames; with `extended_header` (version 4) the six-byte extended header
// without flags comes first.
inline QByteArray id3_tag(int version, const QByteArray &frames, bool extended_header = false) {
    const QByteArray ext = extended_header ? synchsafe(6) + QByteArray("\1\0", 2) : QByteArray();
    const QByteArray body = ext + frames + QByteArray(64, '\0'); // padding, as writers leave
    const char head[6] = {'I', 'D', '3', char(version), '\0', char(extended_header ? 0x40 : 0)};
    return QByteArray(head, 6) + synchsafe(quint32(body.size())) + body;
}
// The bytes of a file after its leading ID3v2 tag (all of them when it has none).
inline QByteArray after_id3(const QByteArray &file) {
    if (!file.startsWith("ID3") || file.size() < 10)
        return file;
    const auto b = [&](int i) { return quint32(quint8(file[i])) & 0x7f; };
    const quint32 size = (b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9);
    const bool footer = quint8(file[5]) & 0x10;
    return file.mid(10 + qsizetype(size) + (footer ? 10 : 0));
}

} // namespace velmora::test::tagbytes
