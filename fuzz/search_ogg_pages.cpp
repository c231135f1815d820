// Any byte stream, cut into receives at places the input chooses: the Ogg reader skips what is not
// a valid page, keeps its memory bounded and never fails. Half of the inputs are first packed into
// valid pages (random packets rarely pass the page checksum), so that packet reassembly and the
// comment reading behind it are reached as well.
#include "search/oggstream.h"

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>

namespace {

// Packets from the input: a length byte (times 64), then that many bytes. The first packet of
// each stream is made a Vorbis identification header and the second a comment header when the
// mode byte asks for it; a zero length byte starts a new logical stream.
QByteArray paginate(const uint8_t *data, size_t size, uint8_t mode) {
    QByteArray out;
    ogg_stream_state os;
    int serial = 1;
    ogg_stream_init(&os, serial);
    long packetno = 0;
    auto drain = [&](bool flush) {
        ogg_page pg;
        while (flush ? ogg_stream_flush(&os, &pg) : ogg_stream_pageout(&os, &pg)) {
            out.append(reinterpret_cast<const char *>(pg.header), pg.header_len);
            out.append(reinterpret_cast<const char *>(pg.body), pg.body_len);
        }
    };
    size_t p = 0;
    while (p < size) {
        const size_t len = size_t(data[p++]) * 64;
        if (len == 0) {
            drain(true);
            ogg_stream_clear(&os);
            ogg_stream_init(&os, ++serial);
            packetno = 0;
            continue;
        }
        QByteArray packet(reinterpret_cast<const char *>(data) + p, qsizetype(std::min(len, size - p)));
        p += size_t(packet.size());
        if (packetno == 0 && (mode & 2))
            packet.prepend("\x01vorbis", 7);
        if (packetno == 1 && (mode & 4))
            packet.prepend("\x03vorbis", 7);
        ogg_packet pk{};
        pk.packet = reinterpret_cast<unsigned char *>(packet.data());
        pk.bytes = packet.size();
        pk.b_o_s = packetno == 0;
        pk.packetno = packetno++;
        ogg_stream_packetin(&os, &pk);
        drain(false);
    }
    drain(true);
    ogg_stream_clear(&os);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t slice = data[1];
    const QByteArray raw(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));
    const QByteArray stream = (mode & 1) ? paginate(data + 2, size - 2, mode) : raw;

    velmora::search::nowplaying::OggCommentReader reader;
    const qsizetype step = 1 + qsizetype(slice) * 16;
    for (qsizetype p = 0; p < stream.size(); p += step)
        for (const auto &c : reader.feed(QByteArrayView(stream).sliced(p, std::min(step, stream.size() - p))))
            if (c.size() > qsizetype(velmora::search::nowplaying::MAX_ENTRIES))
                __builtin_trap();
    return 0;
}
