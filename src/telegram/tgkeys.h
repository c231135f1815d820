#pragma once
// The choice of the Telegram application key: the DJ's own key, the key the maker switched, the
// copy's main key, its spare key; a key Telegram refused is remembered and skipped (the DJ's own
// never). The hash of a key is a secret: never logged, shown or sent.
#include "core/edition.h"

#include <QString>

#include <optional>
#include <utility>

namespace velmora::core::settings {
class Settings;
}

namespace velmora::telegram::tgkeys {

// (api id, api hash)
using Key = std::pair<QString, QString>;

// The DJ's own key from tg_api_id / tg_api_hash: trimmed, the id only digits, the hash at least 20
// letters and digits; none otherwise.
std::optional<Key> own(const core::settings::Settings &settings);
// True when this copy carries a key of its own (main or spare).
bool has_app_keys(const core::edition::BuildValues &build = core::edition::build());
// The key to connect with, none when the DJ must type one.
std::optional<Key> keys(const core::settings::Settings &settings,
                        const core::edition::BuildValues &build = core::edition::build());
// Remembers that Telegram refused key (not the DJ's own).
void mark_bad(core::settings::Settings &settings, const Key &key);
// The maker's "tg" switch: "" / "off" / "builtin" clears the switched key, "id:hash" stores it.
// True when the key to connect with changed.
bool set_remote(core::settings::Settings &settings, const QString &value,
                const core::edition::BuildValues &build = core::edition::build());
// A short name of a key for logs: its id only, never the hash.
QString describe(const std::optional<Key> &key);

} // namespace velmora::telegram::tgkeys
