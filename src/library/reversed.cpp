/*
 * Holds the current registry in one atomic shared pointer, which starts out with the base class's
 * "nothing reversed" answers.
 */
#include "library/reversed.h"

#include <atomic>

namespace velmora::library {

bool ReversedRegistry::was_reversed(const QString &) const { return false; }

std::optional<QString> ReversedRegistry::display_tag(const QString &, const QString &) const { return std::nullopt; }

namespace {
std::atomic<std::shared_ptr<const ReversedRegistry>> &slot() {
    static std::atomic<std::shared_ptr<const ReversedRegistry>> s{std::make_shared<const ReversedRegistry>()};
    return s;
}
} // namespace

// The caller's copy keeps its registry alive even when another replaces it meanwhile.
std::shared_ptr<const ReversedRegistry> reversed_registry() { return slot().load(); }

void set_reversed_registry(std::shared_ptr<const ReversedRegistry> registry) {
    // Null puts the default back, so readers never get a null pointer.
    slot().store(registry ? std::move(registry) : std::make_shared<const ReversedRegistry>());
}

} // namespace velmora::library
