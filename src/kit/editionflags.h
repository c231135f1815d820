#pragma once
// The edition flags as the windows of this area read them. Tests of the windows switch the
// edition for a scope with ScopedEdition; everything else follows the build's edition.
#include "core/edition.h"

#include <atomic>

namespace velmora::kit {

namespace detail {
// 0: the build's edition; 1: full; 2: tester.
inline std::atomic<int> edition_override{0};
} // namespace detail

inline bool edition_tester() {
    const int o = detail::edition_override.load();
    return o == 0 ? core::edition::TESTER() : o == 2;
}
inline bool edition_full() { return !edition_tester(); }

class ScopedEdition {
public:
    explicit ScopedEdition(bool tester) : m_old(detail::edition_override.exchange(tester ? 2 : 1)) {}
    ~ScopedEdition() { detail::edition_override = m_old; }
    ScopedEdition(const ScopedEdition &) = delete;
    ScopedEdition &operator=(const ScopedEdition &) = delete;

private:
    int m_old;
};

} // namespace velmora::kit
