#pragma once
// Text order by Unicode code point (QString's own operators order UTF-16 code units, which puts
// characters above U+FFFF before U+E000..U+FFFF).
#include <QStringView>

namespace velmora::search {

// Negative, zero or positive as a sorts before, with or after b.
inline int compare_code_points(QStringView a, QStringView b) noexcept {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // A surrogate (U+D800..U+DFFF) stands for a code point above U+FFFF: lift it above every
        // unit of the BMP's upper part.
        const auto rank = [](char16_t c) {
            return c >= 0xD800 && c <= 0xDFFF ? c + 0x2000 : (c >= 0xE000 ? c - 0x800 : c);
        };
        return rank(x) < rank(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace velmora::search
