#pragma once
// The registry of files whose Hebrew tags the system wrote reversed for Traktor, as far as
// the shown name of a track needs it. The Hebrew-tag module installs the real registry; until
// then no file counts as reversed.
#include <QString>

#include <memory>
#include <optional>

namespace velmora::library {

class ReversedRegistry {
public:
    virtual ~ReversedRegistry() = default;
    // True when the system reversed this file's Hebrew tags for Traktor.
    virtual bool was_reversed(const QString &path) const;
    // A tag the system reversed, back in normal reading order; none when it did not write it.
    virtual std::optional<QString> display_tag(const QString &path, const QString &text) const;
};

// The registry finalize() consults; safe to read and replace from any thread.
std::shared_ptr<const ReversedRegistry> reversed_registry();
void set_reversed_registry(std::shared_ptr<const ReversedRegistry> registry);

} // namespace velmora::library
