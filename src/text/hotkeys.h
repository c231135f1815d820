#pragma once
// Keyboard shortcut texts ("ctrl+space", "shift+tab", "f5"): reading, the canonical form, the
// label shown to the user, the operating system's hot-key codes, building one from a key press,
// and the checks for shortcuts the system or every program already uses.
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <Qt>
#include <functional>
#include <optional>
#include <utility>

namespace velmora::text::hotkeys {

inline const QString DEFAULT = QStringLiteral("ctrl+space"); // the search shortcut's default
inline const QString DJ_KEY_DEFAULT = QStringLiteral("tab"); // the DJ key's default
extern const QStringList MOD_ORDER;                          // "ctrl", "alt", "shift", "cmd"
extern const QStringList KEYS;                               // "space", "tab", "a".."z", "0".."9", "f1".."f12"

struct Shortcut {
    QSet<QString> mods; // each one of MOD_ORDER
    QString key;        // one of KEYS
    friend bool operator==(const Shortcut &, const Shortcut &) = default;
};

// Every function taking a spec reads an unreadable one (null, empty, unknown names, a plain
// letter without modifier, ...) as `fallback`, and an unreadable fallback as DEFAULT. Callers
// holding the DJ key or the tag-list key pass that setting's own default.
Shortcut parse(const QString &spec, const QString &fallback = DEFAULT);
QString normal(const QString &spec, const QString &fallback = DEFAULT);
QString label(const QString &spec, const QString &fallback = DEFAULT);
// (macOS virtual key code, Carbon modifier mask)
std::pair<int, int> mac_codes(const QString &spec, const QString &fallback = DEFAULT);
// (Windows virtual-key code, hot-key modifier flags)
std::pair<int, int> win_codes(const QString &spec, const QString &fallback = DEFAULT);

// The shortcut text of a key press in a recording window, or nothing while it is not a usable shortcut.
std::optional<QString> from_qt(int key, Qt::KeyboardModifiers modifiers);

// ---- Conflicts ---------------------------------------------------------------------------------

// What the system or nearly every program does with the shortcut (Hebrew), or nothing when free.
std::optional<QString> common_use(const QString &spec);
// Whether the shortcut may be the system-wide search shortcut (bare Tab and Shift+Tab may not).
bool global_ok(const QString &spec);

// Reads one per-user preference domain of the system (read only) and answers its dictionary, an
// empty map when the domain does not exist. It may throw; a failure counts as "no conflict".
using DefaultsReader = std::function<QVariantMap(const QString &domain)>;
// Installs the process-wide reader (an empty function restores the default, which reads nothing
// here). Thread-safe.
void set_defaults_reader(DefaultsReader reader);

// True only when macOS switches the keyboard language with this shortcut (empty spec: DEFAULT).
bool mac_input_switch_conflict(const QString &spec = {});
bool mac_input_switch_conflict(const QString &spec, const DefaultsReader &reader);

} // namespace velmora::text::hotkeys
