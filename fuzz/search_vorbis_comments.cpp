// Any bytes at any offset: the comment reader answers a map or "incomplete" and reads nothing
// outside the buffer.
#include "search/vorbiscomment.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the offset, the rest is the buffer (copied so that reads past its end
    // are caught).
    const QByteArray buf(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype at = data[0] % 16;
    if (const auto comments = velmora::search::nowplaying::parse_vorbis_comments(buf, at)) {
        if (comments->size() > qsizetype(velmora::search::nowplaying::MAX_ENTRIES))
            __builtin_trap();
        for (auto it = comments->begin(); it != comments->end(); ++it)
            if (it.key().contains(u'='))
                __builtin_trap();
    }
    return 0;
}
