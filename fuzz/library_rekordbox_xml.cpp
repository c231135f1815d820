// Any bytes as a Rekordbox export: the reader gives songs with paths, or an XmlError; nothing
// else escapes, and no entity ever grows the text.
#include "library/rekordbox/rekordbox_xml.h"
#include "library_file.h"

#include <cstdlib>

namespace rb = velmora::library::rekordbox_xml;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = velmora::fuzzing::input_file("export.xml", data, size);
    for (bool windows : {false, true}) {
        try {
            const velmora::library::ReaderTriple t = rb::load(path, windows);
            for (const auto &[key, track] : t.tracks)
                if (track.path.isEmpty() || qsizetype(track.title.size()) > qsizetype(size))
                    std::abort();
        } catch (const rb::XmlError &) {
        }
    }
    return 0;
}
