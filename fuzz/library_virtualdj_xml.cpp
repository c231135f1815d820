// Any bytes as VirtualDJ's database: the streaming reader gives songs with paths, or a
// runtime_error; nothing else escapes, and no entity ever grows the text.
#include "library/virtualdj/virtualdj_db.h"
#include "library_file.h"

#include <cstdlib>
#include <stdexcept>

namespace vdj = velmora::library::virtualdj_db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = velmora::fuzzing::input_file("database.xml", data, size);
    try {
        for (const auto &[key, track] : vdj::read_database(path))
            if (track.path.isEmpty() || qsizetype(track.title.size()) > qsizetype(size))
                std::abort();
    } catch (const std::runtime_error &) {
    }
    (void)vdj::read_m3u(path);
    return 0;
}
