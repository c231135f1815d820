#include "search/oggstream.h"

#include <ogg/ogg.h>

#include <cstring>
#include <deque>

namespace velmora::search::nowplaying {

namespace {

constexpr char ID_MARKER[] = "\x01vorbis";
constexpr char COMMENT_MARKER[] = "\x03vorbis";

bool starts_with(const ogg_packet &p, const char *marker) {
    return p.bytes >= 7 && std::memcmp(p.packet, marker, 7) == 0;
}

// One logical stream, from its first page until its comment header was read (or it was given up).
struct Logical {
    explicit Logical(int serial) : serial(serial) { ogg_stream_init(&os, serial); }
    ~Logical() { ogg_stream_clear(&os); }
    Logical(const Logical &) = delete;
    Logical &operator=(const Logical &) = delete;

    int serial;
    ogg_stream_state os;
    int packets = 0;
};

} // namespace

struct OggCommentReader::State {
    State() { ogg_sync_init(&sync); }
    ~State() { ogg_sync_clear(&sync); }

    ogg_sync_state sync;
    // Streams whose comment header is still awaited, oldest first.
    std::deque<std::unique_ptr<Logical>> streams;

    Logical *find(int serial) {
        for (auto &s : streams)
            if (s->serial == serial)
                return s.get();
        return nullptr;
    }
    void drop(int serial) {
        std::erase_if(streams, [serial](const auto &s) { return s->serial == serial; });
    }

    void page(ogg_page &pg, QList<Comments> &out) {
        const int serial = ogg_page_serialno(&pg);
        if (ogg_page_bos(&pg)) {
            // A new logical stream; the same serial seen again starts afresh.
            drop(serial);
            if (int(streams.size()) >= MAX_STREAMS)
                streams.pop_front();
            streams.push_back(std::make_unique<Logical>(serial));
        }
        Logical *s = find(serial);
        if (!s)
            return; // audio of a stream whose headers were read, or one joined in the middle
        if (ogg_stream_pagein(&s->os, &pg) != 0) {
            drop(serial);
            return;
        }
        ogg_packet pk;
        for (;;) {
            const int r = ogg_stream_packetout(&s->os, &pk);
            if (r == 0)
                break;
            if (r < 0 || pk.bytes > MAX_PACKET) { // a page went missing inside the headers, or too big
                drop(serial);
                return;
            }
            if (s->packets++ == 0) {
                if (!starts_with(pk, ID_MARKER)) { // not Vorbis
                    drop(serial);
                    return;
                }
                continue;
            }
            if (starts_with(pk, COMMENT_MARKER)) {
                const QByteArrayView bytes(reinterpret_cast<const char *>(pk.packet), qsizetype(pk.bytes));
                if (auto c = parse_vorbis_comments(bytes, 0))
                    out.append(*c);
            }
            drop(serial); // only the audio follows
            return;
        }
        if (ogg_page_eos(&pg) || s->os.body_fill > MAX_PACKET)
            drop(serial);
    }
};

OggCommentReader::OggCommentReader() : d(std::make_unique<State>()) {}
OggCommentReader::~OggCommentReader() = default;

QList<Comments> OggCommentReader::feed(QByteArrayView bytes) {
    QList<Comments> out;
    while (!bytes.isEmpty()) {
        // Feed in slices so the sync buffer never holds much more than one page.
        const qsizetype n = std::min<qsizetype>(bytes.size(), 65536);
        char *buf = ogg_sync_buffer(&d->sync, long(n));
        if (!buf)
            break;
        std::memcpy(buf, bytes.data(), size_t(n));
        ogg_sync_wrote(&d->sync, long(n));
        bytes = bytes.sliced(n);
        ogg_page pg;
        for (;;) {
            const int r = ogg_sync_pageout(&d->sync, &pg);
            if (r == 0)
                break;
            if (r > 0)
                d->page(pg, out);
            // r < 0: bytes skipped to the next page boundary
        }
    }
    return out;
}

} // namespace velmora::search::nowplaying
