// Any bytes: the JSON reader gives a value or nothing and never fails; a value it gives is written
// and read back unchanged in every layout (NaN aside, which equals nothing).
#include "core/jsonvalue.h"

#include <cstddef>
#include <cstdint>

using namespace velmora::core::jsonvalue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Value> v = parse(bytes);
    if (!v || bytes.contains("NaN"))
        return 0;
    WriteOptions compact;
    compact.indent = -1;
    compact.ascii = false;
    for (const WriteOptions &options : {WriteOptions{}, compact}) {
        const std::optional<Value> back = parse(write(*v, options));
        if (!back || !(*back == *v))
            __builtin_trap();
    }
    return 0;
}
