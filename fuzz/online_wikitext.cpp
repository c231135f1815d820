// Any page text: the MixesDB reader gives entries and never fails; every name it gives holds " - ".
#include "online/world.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString page = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const velmora::online::world::Entry &e : velmora::online::world::parse_tracklist(page))
        if (e && !e->contains(QStringLiteral(" - ")))
            __builtin_trap();
    return 0;
}
