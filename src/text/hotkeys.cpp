// Shortcut texts: reading, canonical form, labels, hot-key codes, key presses.
#include "text/hotkeys.h"
#include "core/osflags.h"
#include "text/textutil.h"

namespace velmora::text::hotkeys {

namespace {

// Built on first use, so that other files' start-up code may already read shortcuts.
const QStringList &mod_order() {
    // A function-local static is built once, on the first call, and C++ makes that first call
    // thread-safe. Masks and labels elsewhere are parallel to this order, so changing it means
    // changing those arrays too.
    static const QStringList order{"ctrl", "alt", "shift", "cmd"};
    return order;
}

const QStringList &key_names() {
    static const QStringList keys = [] {
        QStringList k{"space", "tab"};
        for (char c = 'a'; c <= 'z'; ++c)
            k.append(QString(QLatin1Char(c)));
        for (char c = '0'; c <= '9'; ++c)
            k.append(QString(QLatin1Char(c)));
        for (int i = 1; i <= 12; ++i)
            k.append(QStringLiteral("f%1").arg(i));
        return k;
    }();
    return keys;
}

// The letter "f" is itself a key, so the length and digit tests keep it apart from "f1" to "f12".
// try_parse uses the answer to allow a key without modifiers, win_codes to compute its number.
bool is_function_key(const QString &key) {
    return key.size() >= 2 && key[0] == u'f' && key != u"f" && key_names().contains(key) && key[1].isDigit();
}

QString strip_space(const QString &s) {
    qsizetype b = 0, e = s.size();
    while (b < e && text::is_space(s[b].unicode()))
        ++b;
    while (e > b && text::is_space(s[e - 1].unicode()))
        --e;
    return s.mid(b, e - b);
}

// Gives nothing for text that is not a usable shortcut, which lets parse move on to the fallback.
// " Ctrl + K " becomes mods {ctrl} and key "k".
std::optional<Shortcut> try_parse(const QString &spec) {
    QStringList chunks;
    for (const QString &raw : spec.split(u'+')) {
        const QString p = strip_space(raw);
        // Empty pieces are dropped, so "ctrl++k" reads as "ctrl+k" and a text of plus signs alone
        // ends up unreadable.
        if (!p.isEmpty())
            chunks.append(p.toLower());
    }
    if (chunks.isEmpty())
        return {};
    Shortcut s;
    // The key must come last: "k+ctrl" is refused because "ctrl" is not in the key list. Modifiers
    // may come in any order, and the set merges repeated ones.
    s.key = chunks.takeLast();
    s.mods = QSet<QString>(chunks.cbegin(), chunks.cend());
    if (!key_names().contains(s.key))
        return {};
    // Without as_const the loop would call the non-const begin() and could detach the set.
    for (const QString &m : std::as_const(s.mods))
        if (!mod_order().contains(m))
            return {};
    // A bare letter, digit or space would clash with ordinary typing, so only the function keys
    // and Tab stand alone. from_qt applies the same rule.
    if (s.mods.isEmpty() && !is_function_key(s.key) && s.key != u"tab")
        return {};
    return s;
}

QString key_label(const QString &key) {
    if (key.size() == 1)
        return key.toUpper();
    return key[0].toUpper() + key.mid(1);
}

// Needs an entry for each key name: a missing one would give 0, which is already the code of "a".
int mac_key(const QString &key) {
    static const QHash<QString, int> codes{
        {"a", 0},     {"b", 11},    {"c", 8},   {"d", 2},   {"e", 14},     {"f", 3},    {"g", 5},    {"h", 4},
        {"i", 34},    {"j", 38},    {"k", 40},  {"l", 37},  {"m", 46},     {"n", 45},   {"o", 31},   {"p", 35},
        {"q", 12},    {"r", 15},    {"s", 1},   {"t", 17},  {"u", 32},     {"v", 9},    {"w", 13},   {"x", 7},
        {"y", 16},    {"z", 6},     {"0", 29},  {"1", 18},  {"2", 19},     {"3", 20},   {"4", 21},   {"5", 23},
        {"6", 22},    {"7", 26},    {"8", 28},  {"9", 25},  {"space", 49}, {"tab", 48}, {"f1", 122}, {"f2", 120},
        {"f3", 99},   {"f4", 118},  {"f5", 96}, {"f6", 97}, {"f7", 98},    {"f8", 100}, {"f9", 101}, {"f10", 109},
        {"f11", 103}, {"f12", 111},
    };
    return codes.value(key);
}

// The values follow mod_order() and must be distinct bits, so that adding them equals OR-ing them.
// With the macOS masks, ctrl+shift gives 4096 + 512 = 4608.
int mask_of(const QSet<QString> &mods, const int (&values)[4]) {
    int sum = 0;
    for (int i = 0; i < 4; ++i)
        if (mods.contains(mod_order()[i]))
            sum += values[i];
    return sum;
}

} // namespace

// Filled during start-up. The functions here call mod_order() and key_names() instead, so they do
// not depend on these two being ready.
const QStringList MOD_ORDER = mod_order();
const QStringList KEYS = key_names();

// Always yields a usable shortcut, so the functions built on it need no error path.
Shortcut parse(const QString &spec, const QString &fallback) {
    if (auto s = try_parse(spec))
        return *s;
    // The same text has just failed, so trying it again would be pointless.
    if (fallback != spec)
        if (auto s = try_parse(fallback))
            return *s;
    return Shortcut{{QStringLiteral("ctrl")}, QStringLiteral("space")};
}

// A QSet has no fixed order, so the modifiers are picked by walking mod_order(): "Shift+CTRL+k"
// becomes "ctrl+shift+k".
QString normal(const QString &spec, const QString &fallback) {
    const Shortcut s = parse(spec, fallback);
    QStringList parts;
    for (const QString &m : mod_order())
        if (s.mods.contains(m))
            parts.append(m);
    parts.append(s.key);
    return parts.join(u'+');
}

QString label(const QString &spec, const QString &fallback) {
    const Shortcut s = parse(spec, fallback);
    static const QString mac[4] = {"Control", "Option", "Shift", QStringLiteral("⌘")};
    static const QString pc[4] = {"Ctrl", "Alt", "Shift", "Super"};
    const QString *names = core::is_mac ? mac : pc;
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        if (s.mods.contains(mod_order()[i]))
            parts.append(names[i]);
    parts.append(key_label(s.key));
    return parts.join(u'+');
}

std::pair<int, int> mac_codes(const QString &spec, const QString &fallback) {
    const Shortcut s = parse(spec, fallback);
    static const int masks[4] = {4096, 2048, 512, 256}; // ctrl, alt, shift, cmd
    return {mac_key(s.key), mask_of(s.mods, masks)};
}

// For letters and digits the Windows code equals the upper-case ASCII character, and F1 starts at
// 112: "ctrl+f5" gives 112 + 5 - 1 = 116 with flag 2.
std::pair<int, int> win_codes(const QString &spec, const QString &fallback) {
    const Shortcut s = parse(spec, fallback);
    static const int flags[4] = {2, 1, 4, 8}; // ctrl, alt, shift, cmd
    int vk;
    if (s.key == u"space")
        vk = 32;
    else if (s.key == u"tab")
        vk = 9;
    else if (is_function_key(s.key))
        vk = 112 + s.key.mid(1).toInt() - 1;
    else
        vk = s.key.toUpper()[0].unicode();
    return {vk, mask_of(s.mods, flags)};
}

std::optional<QString> from_qt(int key, Qt::KeyboardModifiers modifiers) {
    // On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
    // so the two tests swap there.
    const bool mac = core::is_mac;
    QStringList mods; // in MOD_ORDER
    if (modifiers & (mac ? Qt::MetaModifier : Qt::ControlModifier))
        mods.append(QStringLiteral("ctrl"));
    if (modifiers & Qt::AltModifier)
        mods.append(QStringLiteral("alt"));
    if (modifiers & Qt::ShiftModifier)
        mods.append(QStringLiteral("shift"));
    if (modifiers & (mac ? Qt::ControlModifier : Qt::MetaModifier))
        mods.append(QStringLiteral("cmd"));

    QString name;
    // Set for Tab and the function keys. Qt usually reports Shift+Tab as Key_Backtab, so both
    // codes map to "tab" and the shift comes from the modifiers.
    bool usable_alone = false;
    if (key == Qt::Key_Space)
        name = QStringLiteral("space");
    else if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        name = QStringLiteral("tab"), usable_alone = true;
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        name = QChar(char16_t(u'a' + (key - Qt::Key_A)));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        name = QChar(char16_t(u'0' + (key - Qt::Key_0)));
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        name = QStringLiteral("f%1").arg(key - Qt::Key_F1 + 1), usable_alone = true;
    else
        return {};
    if (mods.isEmpty() && !usable_alone)
        return {};
    // The key goes last, where try_parse looks for it, so the result reads back as the same
    // shortcut.
    mods.append(name);
    return mods.join(u'+');
}

} // namespace velmora::text::hotkeys
