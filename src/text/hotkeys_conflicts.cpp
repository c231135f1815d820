// Shortcuts that the system or nearly every program already uses.
#include "core/osflags.h"
#include "text/hotkeys.h"

#include <QMutex>
#include <QVariantList>
#include <stdexcept>

namespace velmora::text::hotkeys {

namespace {

// Decides whether a shortcut is already taken, first from fixed tables and then, on macOS, from
// the user's keyboard preferences. common_use parses the text, tries the rules in order and
// returns the first matching description. The preferences come through a replaceable reader,
// shared by the whole process and guarded by a mutex. Its stored values are untyped, so small
// converters check them and throw on a wrong shape. The public entry point turns such a throw into
// "no conflict".
struct Rule {
    const char *key;
    const char16_t *text;
};

// Letter shortcuts every program uses with the platform's main modifier (cmd / ctrl).
constexpr Rule COMMON[] = {
    {"c", u"העתקה"},
    {"v", u"הדבקה"},
    {"x", u"גזירה"},
    {"z", u"ביטול הפעולה האחרונה"},
    {"a", u"בחירת הכול"},
    {"s", u"שמירה"},
    {"f", u"חיפוש בתוך תוכנה"},
    {"p", u"הדפסה"},
    {"n", u"חלון / מסמך חדש"},
    {"o", u"פתיחת קובץ"},
    {"w", u"סגירת חלון"},
    {"q", u"יציאה מתוכנה"},
    {"t", u"לשונית חדשה"},
};
// The Windows key with a letter, on the PC.
constexpr Rule WIN_KEY[] = {
    {"d", u"הצגת שולחן העבודה"},
    {"e", u"פתיחת סייר הקבצים"},
    {"l", u"נעילת המחשב"},
    {"r", u"חלון 'הפעלה'"},
};

// True for exactly this set of modifiers. The size test rejects extra ones, so ctrl+shift+c does
// not count as ctrl+c; the names passed must therefore be distinct.
bool mods_are(const Shortcut &s, std::initializer_list<const char *> mods) {
    if (s.mods.size() != qsizetype(mods.size()))
        return false;
    for (const char *m : mods)
        if (!s.mods.contains(QLatin1String(m)))
            return false;
    return true;
}

QMutex g_reader_lock;
DefaultsReader g_reader; // empty: the default, which has nothing to read here

// The reader is copied under the lock but called after its release. A slow reader then holds
// nobody up, and one that calls set_defaults_reader does not deadlock on this non-recursive mutex.
QVariantMap read_domain(const QString &domain) {
    DefaultsReader reader;
    {
        QMutexLocker lock(&g_reader_lock);
        reader = g_reader;
    }
    return reader ? reader(domain) : QVariantMap();
}

// Whole number from a stored preference value; throws on anything else.
long long integer_of(const QVariant &v) {
    bool ok = false;
    long long n = 0;
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Converting infinity or NaN to an integer is undefined behaviour, so both are refused
        // before the cast.
        if (!std::isfinite(d))
            throw std::runtime_error("not a finite number");
        return static_cast<long long>(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: n = v.toString().trimmed().toLongLong(&ok); break;
    default: n = v.toLongLong(&ok);
    }
    if (!ok)
        throw std::runtime_error("not a number");
    return n;
}

// A missing value counts as an empty dictionary, while a value of another type throws. Callers can
// thus chain lookups through absent entries without checking each step.
QVariantMap map_of(const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() != QMetaType::QVariantMap)
        throw std::runtime_error("not a dictionary");
    return v.toMap();
}

// Same split as map_of: absent means empty, a wrong type throws. A string list is accepted too,
// since toList() converts it.
QVariantList list_of(const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
        throw std::runtime_error("not a list");
    return v.toList();
}

// Compares the shortcut's macOS key code and Carbon mask with the system's two keyboard-switch
// entries. It may throw, so it is called inside the try block below.
bool switch_conflict(const QString &spec, const DefaultsReader &read) {
    const auto [keyCode, mask] = mac_codes(spec.isEmpty() ? DEFAULT : spec);
    const QVariantMap hotkeys = map_of(read(QStringLiteral("com.apple.symbolichotkeys")).value("AppleSymbolicHotKeys"));
    const QVariantList sources = list_of(read(QStringLiteral("com.apple.HIToolbox")).value("AppleEnabledInputSources"));
    int keyboards = 0;
    for (const QVariant &src : sources) {
        const QString kind = map_of(src).value("InputSourceKind").toString();
        if (kind == u"Keyboard Layout" || kind == u"Input Mode")
            ++keyboards;
    }
    if (keyboards < 2)
        return false; // the switch matters only with two keyboard languages or more

    struct Builtin {
        const char *id;
        long long key_code, flags;
    };
    // Values used when the preferences do not override an entry. By the bit tests below, 262144 is
    // Control and 786432 is Control with Option, so the entries stand for ctrl+space (mask 4096)
    // and ctrl+alt+space (mask 6144).
    static constexpr Builtin builtins[] = {{"60", 49, 262144}, {"61", 49, 786432}};
    for (const Builtin &b : builtins) {
        // An entry absent from the preferences counts as enabled with its built-in keys. One that
        // is present but lacks "enabled" counts as off, because an invalid QVariant converts to
        // false.
        bool enabled = true;
        long long code = b.key_code, flags = b.flags;
        if (hotkeys.contains(QLatin1String(b.id))) {
            const QVariantMap entry = map_of(hotkeys.value(QLatin1String(b.id)));
            enabled = entry.value("enabled").toBool();
            QVariantList params = list_of(map_of(entry.value("value")).value("parameters"));
            // Only items 1 and 2 are read below; the leading 0 just keeps the positions right.
            if (params.isEmpty())
                params = {0, b.key_code, b.flags};
            if (params.size() < 3)
                throw std::runtime_error("too few parameters");
            code = integer_of(params[1]);
            flags = integer_of(params[2]);
        }
        // Translates the stored flags to the mask layout mac_codes uses. Other flag bits are
        // ignored, so they cannot spoil the comparison.
        int carbon = 0;
        if (flags & 262144)
            carbon += 4096; // Control
        if (flags & 524288)
            carbon += 2048; // Option
        if (flags & 131072)
            carbon += 512; // Shift
        if (flags & 1048576)
            carbon += 256; // Command
        if (enabled && code == keyCode && carbon == mask)
            return true;
    }
    return false;
}

} // namespace

// An unreadable spec is judged as ctrl+space, because parse falls back to DEFAULT.
std::optional<QString> common_use(const QString &spec) {
    const Shortcut s = parse(spec);
    const bool mac = core::is_mac;
    if (s.key == u"tab" && (mods_are(s, {"alt"}) || mods_are(s, {"cmd"})))
        return QStringLiteral("מעבר בין תוכנות פתוחות");
    // The COMMON table applies to the main modifier alone; with a second modifier the same letter
    // is not reported.
    if (mods_are(s, {mac ? "cmd" : "ctrl"}))
        for (const Rule &r : COMMON)
            if (s.key == QLatin1String(r.key))
                return QString::fromUtf16(r.text);
    if (mac && mods_are(s, {"cmd"}) && s.key == u"space")
        return QStringLiteral("חיפוש Spotlight של macOS");
    if (!mac && mods_are(s, {"alt"}) && s.key == u"f4")
        return QStringLiteral("סגירת התוכנה שפתוחה");
    if (!mac && mods_are(s, {"cmd"}))
        for (const Rule &r : WIN_KEY)
            if (s.key == QLatin1String(r.key))
                return QString::fromUtf16(r.text);
    // Comes last because it may have to read preferences; off macOS it answers false at once.
    if (mac_input_switch_conflict(spec))
        return QStringLiteral("החלפת שפת המקלדת (עברית / אנגלית)");
    return {};
}

bool global_ok(const QString &spec) {
    const Shortcut s = parse(spec);
    return !(s.key == u"tab" && (s.mods.isEmpty() || mods_are(s, {"shift"})));
}

// A read already under way keeps its own copy of the old reader, so replacing it here does not
// disturb that call.
void set_defaults_reader(DefaultsReader reader) {
    QMutexLocker lock(&g_reader_lock);
    g_reader = std::move(reader);
}

// With no reader installed, read_domain gives empty maps. No keyboards are then counted and the
// answer is false.
bool mac_input_switch_conflict(const QString &spec) { return mac_input_switch_conflict(spec, read_domain); }

bool mac_input_switch_conflict(const QString &spec, const DefaultsReader &reader) {
    // Calling an empty std::function would throw, so that case is settled before any reading.
    if (!core::is_mac || !reader)
        return false;
    try {
        return switch_conflict(spec, reader);
    } catch (...) {
        return false; // an unreadable or damaged preference never blocks a shortcut
    }
}

} // namespace velmora::text::hotkeys
