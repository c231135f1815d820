// Any bytes as a Serato session file: the plays of the history and the decks now never fail,
// every play has a path and a deck map holds only decks above 0 with a path.
#include "library/serato/serato_db.h"
#include "library_file.h"

#include <cstdlib>

namespace se = velmora::library::serato_db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = velmora::fuzzing::input_file("1.session", data, size);
    for (const se::Play &p : se::read_session(path))
        if (p.path.isEmpty())
            std::abort();
    for (const auto &[deck, load] : se::loaded_now(path))
        if (deck <= 0 || load.second.isEmpty())
            std::abort();
    return 0;
}
