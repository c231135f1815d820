// Any bytes as VirtualDJ's database: the reader gives songs with paths, or a runtime_error; nothing
// else escapes, no entity ever grows the text, and the file read in small groups gives what it
// gives read whole.
#include "library/virtualdj/virtualdj_db.h"
#include "library_file.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace vdj = velmora::library::virtualdj_db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = velmora::fuzzing::input_file("database.xml", data, size);
    std::optional<velmora::library::TrackMap> whole, groups;
    try {
        whole = vdj::read_database(path);
        for (const auto &[key, track] : *whole)
            if (track.path.isEmpty() || qsizetype(track.title.size()) > qsizetype(size))
                std::abort();
    } catch (const std::runtime_error &) {
    }
    try {
        groups = vdj::read_database(path, 0, 16);
    } catch (const std::runtime_error &) {
    }
    if (whole != groups)
        std::abort();
    (void)vdj::read_m3u(path);
    return 0;
}
