// Any description text: the tracklist reader gives nothing or at least six lines, each cleaned,
// non-empty and at most 120 characters; splitting any of them never fails.
#include "online/djsets.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // Character references are read by Qt's HTML reader, which wants an application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList list = velmora::online::djsets::parse_tracklist(text);
    if (!list.isEmpty() && list.size() < velmora::online::djsets::MIN_TRACKS)
        __builtin_trap();
    for (const QString &line : list) {
        if (line.isEmpty() || line.toUcs4().size() > 120)
            __builtin_trap();
        const auto [artist, title] = velmora::online::djsets::split_line(line);
        if (title.isEmpty())
            __builtin_trap();
    }
    velmora::online::djsets::iso_seconds(text);
    return 0;
}
