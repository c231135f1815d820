// Any bytes as a Serato file: the record walk (two levels, as the readers go) and the text,
// number and integer readers of every payload never fail, never read outside the bytes, a walk
// ends either at the end or at a cut record, and a payload's number read at once is its text's.
#include "library/serato/serato_db.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace se = velmora::library::serato_db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    se::Records top(bytes);
    qsizetype seen = 0;
    while (const auto r = top.next()) {
        seen += 8 + r->payload.size();
        se::Records inner(r->payload);
        while (const auto f = inner.next()) {
            const QString t = se::text(f->payload);
            const double n = se::number(t), quick = se::number_of(f->payload);
            if (n != quick && !(n != n && quick != quick))
                std::abort(); // the quick reading of a payload differs from reading its text
            (void)se::uint_of(f->payload.first(std::min<qsizetype>(8, f->payload.size())));
        }
    }
    if (seen > bytes.size())
        std::abort();
    if (!top.cut() && bytes.size() - seen >= 8)
        std::abort(); // the walk stopped early without a cut record
    return 0;
}
