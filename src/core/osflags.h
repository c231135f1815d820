#pragma once
// Which operating system the portable code believes it runs on.
//
// Logic that differs between macOS, Windows and the rest reads these values instead of testing
// the compiler's platform macros, so tests on this machine can walk the macOS and Windows
// branches too (set the flag, run, put it back; see ScopedOs).
#include <atomic>

namespace velmora::core {

inline std::atomic<bool> is_mac{false};
inline std::atomic<bool> is_win{false};

// Sets both flags for a scope; for tests.
class ScopedOs {
public:
    ScopedOs(bool mac, bool win) : m_mac(is_mac.exchange(mac)), m_win(is_win.exchange(win)) {}
    ~ScopedOs() {
        is_mac = m_mac;
        is_win = m_win;
    }
    ScopedOs(const ScopedOs &) = delete;
    ScopedOs &operator=(const ScopedOs &) = delete;

private:
    bool m_mac, m_win;
};

} // namespace velmora::core
