#pragma once
// Latin fragments inside right-to-left texts. A path, a size, a number with its unit or a key name
// set into a Hebrew line as it is takes its order from the letters around it: "Shift+←" comes out
// as "←+Shift", "1 MB" as "MB 1", "/home/dj" with its slash at the wrong end. Wrapped in a
// left-to-right isolate (U+2066 … U+2069) the fragment reads in its own order wherever it stands,
// and a line that starts with it still takes its direction from the Hebrew after it.
#include <QString>

namespace velmora::kit {

inline constexpr char16_t LRI = 0x2066;
inline constexpr char16_t PDI = 0x2069;

// The fragment inside a left-to-right isolate; an empty text stays empty, and a fragment that is
// already one isolate is returned as it is.
QString ltr(const QString &fragment);

} // namespace velmora::kit
