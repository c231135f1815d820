// Shortcut texts and their conflicts.
#include "core/osflags.h"
#include "text/hotkeys.h"

#include <QVariantList>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velmora::text::hotkeys;
using velmora::core::ScopedOs;

namespace {

// Builds the expected value directly, without going through parse. The modifiers go into a set, so
// their order and any repeats make no difference to a comparison.
Shortcut sc(std::initializer_list<QString> mods, const QString &key) { return Shortcut{QSet<QString>(mods), key}; }

// parse reports no error: a text it can't read comes back as Ctrl+Space. That covers a missing
// key, an unknown name, two keys, a modifier after the key ("space+ctrl"), and a letter or space
// with no modifier.
TEST(Hotkeys, UnreadableSpecsStandForTheDefault) {
    for (const QString &spec :
         {QString(), QString(""), QString("+"), QString("ctrl+"), QString("ctrl"), QString("space"), QString("a"),
          QString("f"), QString("f13"), QString("ctrl+f13"), QString("hyper+space"), QString("space+ctrl"),
          QString("ctrl+shift"), QString("ctrl+a+b"), QString("f0"), QString("ctrl+ä")})
        EXPECT_EQ(parse(spec), sc({"ctrl"}, "space")) << spec.toStdString();
}

// Letter case, white space and empty pieces between plus signs are dropped, so "+ctrl+space+"
// still reads as Ctrl+Space. F keys and Tab may stand without a modifier. In the last row a tab
// and a no-break space are trimmed, leaving Alt+9.
TEST(Hotkeys, ParsesLooseText) {
    const std::pair<QString, Shortcut> rows[] = {
        {"Ctrl + Shift + F5", sc({"ctrl", "shift"}, "f5")},
        {"ctrl+ctrl+space", sc({"ctrl"}, "space")},
        {"F5", sc({}, "f5")},
        {"tab", sc({}, "tab")},
        {"shift+tab", sc({"shift"}, "tab")},
        {"shift+a", sc({"shift"}, "a")},
        {"ctrl++space", sc({"ctrl"}, "space")},
        {"+ctrl+space+", sc({"ctrl"}, "space")},
        {"\tALT+\u00A09", sc({"alt"}, "9")},
    };
    for (const auto &[spec, want] : rows)
        EXPECT_EQ(parse(spec), want) << spec.toStdString();
}

// The second argument replaces an unreadable first one. If it is unreadable too, as with "also
// junk", the result is Ctrl+Space. The code functions follow the same path: a bare "x" gives way
// to "alt+l", hence 76 with the Alt bit 1.
TEST(Hotkeys, UnreadableKeysFallBackToTheirOwnSetting) {
    EXPECT_EQ(normal("hyper+x", DJ_KEY_DEFAULT), "tab");
    EXPECT_EQ(normal("", "alt+l"), "alt+l");
    EXPECT_EQ(normal("f", "ctrl+l"), "ctrl+l");
    EXPECT_EQ(normal("f7", DJ_KEY_DEFAULT), "f7");
    EXPECT_EQ(normal("junk", "also junk"), "ctrl+space");
    EXPECT_EQ(mac_codes("", DJ_KEY_DEFAULT), std::make_pair(48, 0));
    EXPECT_EQ(win_codes("x", "alt+l"), std::make_pair(76, 1));
}

// The canonical text is lower case, with modifiers in the fixed order ctrl, alt, shift, cmd and
// then the key, whatever order was typed.
TEST(Hotkeys, CanonicalFormAndLabels) {
    EXPECT_EQ(normal("Shift+Ctrl+F"), "ctrl+shift+f");
    EXPECT_EQ(normal("cmd+alt+ctrl+shift+space"), "ctrl+alt+shift+cmd+space");
    EXPECT_EQ(normal(""), "ctrl+space");
    // Normalising twice must equal normalising once, so text already in canonical form is left as
    // it is.
    for (const QString s : {"f12", "cmd+shift+9", "alt+tab"})
        EXPECT_EQ(normal(normal(s)), normal(s));
    struct Row {
        QString spec, mac, pc;
    };
    const Row rows[] = {
        {"ctrl+space", "Control+Space", "Ctrl+Space"},
        {"alt+space", "Option+Space", "Alt+Space"},
        {"", "Control+Space", "Ctrl+Space"},
        {"tab", "Tab", "Tab"},
        {"cmd+shift+f", u"Shift+⌘+F"_qs, "Shift+Super+F"},
        {"f12", "F12", "F12"},
        {"ctrl+7", "Control+7", "Ctrl+7"},
    };
    for (const Row &r : rows) {
        {
            // The inner braces destroy this override before the next one is built, so the two
            // platform settings never overlap.
            ScopedOs os(true, false);
            EXPECT_EQ(label(r.spec), r.mac) << r.spec.toStdString();
        }
        {
            ScopedOs os(false, true);
            EXPECT_EQ(label(r.spec), r.pc) << r.spec.toStdString();
        }
    }
}

// Each pair is a key code and a sum of modifier bits. On macOS cmd is 256, shift 512, alt 2048 and
// ctrl 4096, so all four give 6912 and alt with cmd gives 2304.
TEST(Hotkeys, OperatingSystemCodes) {
    const std::pair<QString, std::pair<int, int>> mac[] = {
        {"tab", {48, 0}},
        {"ctrl+alt+shift+cmd+f1", {122, 6912}},
        {"ctrl+space", {49, 4096}},
        {"alt+cmd+space", {49, 2304}},
        {"f5", {96, 0}},
        {"ctrl+m", {46, 4096}},
        {"shift+0", {29, 512}},
    };
    for (const auto &[spec, codes] : mac)
        EXPECT_EQ(mac_codes(spec), codes) << spec.toStdString();
    // Windows uses alt 1, ctrl 2, shift 4 and cmd 8, so cmd+shift is 12. The bare "f" is
    // unreadable and yields the codes of Ctrl+Space, 32 and 2.
    const std::pair<QString, std::pair<int, int>> win[] = {
        {"f5", {116, 0}},          {"f", {32, 2}},   {"cmd+d", {68, 8}}, {"ctrl+space", {32, 2}}, {"alt+l", {76, 1}},
        {"cmd+shift+9", {57, 12}}, {"f1", {112, 0}}, {"f12", {123, 0}},  {"shift+tab", {9, 4}},
    };
    for (const auto &[spec, codes] : win)
        EXPECT_EQ(win_codes(spec), codes) << spec.toStdString();
    // Every key name has a macOS code, and no two share one.
    QSet<int> codes;
    // The "ctrl+" prefix matters: a bare letter is unreadable and would yield the code of Space,
    // 49, so the letters would collapse into one entry of the set.
    for (const QString &k : KEYS)
        codes.insert(mac_codes("ctrl+" + k).first);
    EXPECT_EQ(KEYS.size(), 50);
    EXPECT_EQ(codes.size(), 50);
}

TEST(Hotkeys, FromKeyPresses) {
    struct Row {
        bool mac;
        int key;
        Qt::KeyboardModifiers mods;
        // Empty when the key press can't serve as a shortcut: a bare letter or space, a modifier
        // pressed by itself, or an unsupported key such as Escape.
        std::optional<QString> spec;
    };
    // On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
    // so the same flag maps to different names per platform. Qt also delivers Shift+Tab as
    // Key_Backtab, which must become "shift+tab". The keypad flag is ignored.
    const Row rows[] = {
        {true, Qt::Key_Space, Qt::MetaModifier, "ctrl+space"},
        {true, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, "shift+cmd+f"},
        {true, Qt::Key_Backtab, Qt::ShiftModifier, "shift+tab"},
        {true, Qt::Key_Tab, Qt::NoModifier, "tab"},
        {true, Qt::Key_F5, Qt::NoModifier, "f5"},
        {true, Qt::Key_Space, Qt::NoModifier, std::nullopt},
        {true, Qt::Key_A, Qt::NoModifier, std::nullopt},
        {true, Qt::Key_F, Qt::NoModifier, std::nullopt},
        {true, Qt::Key_Control, Qt::ControlModifier, std::nullopt},
        {false, Qt::Key_Space, Qt::ControlModifier, "ctrl+space"},
        {false, Qt::Key_D, Qt::MetaModifier, "cmd+d"},
        {false, Qt::Key_7, Qt::AltModifier | Qt::KeypadModifier, "alt+7"},
        {false, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier,
         "ctrl+alt+shift+cmd+f12"},
        {false, Qt::Key_F13, Qt::ControlModifier, std::nullopt},
        {false, Qt::Key_Escape, Qt::ControlModifier, std::nullopt},
    };
    for (const Row &r : rows) {
        ScopedOs os(r.mac, !r.mac);
        const auto got = from_qt(r.key, r.mods);
        EXPECT_EQ(got, r.spec) << r.mac << " " << r.key;
        if (got) {
            // The text must already be in canonical order: Command+Shift+F gives "shift+cmd+f",
            // not "cmd+shift+f".
            EXPECT_EQ(normal(*got), *got);
        }
    }
}

TEST(HotkeyConflicts, CommonUses) {
    struct Row {
        QString spec;
        // The expected use on each platform; empty means that no common use is known.
        std::optional<QString> mac, pc;
    };
    const QString switching = u"מעבר בין תוכנות פתוחות"_qs;
    // A shortcut matches with its exact modifiers: Alt+Tab is taken, while Alt+Shift+Tab is free.
    const Row rows[] = {
        {"cmd+c", u"העתקה"_qs, std::nullopt},
        {"ctrl+c", std::nullopt, u"העתקה"_qs},
        {"cmd+shift+z", std::nullopt, std::nullopt},
        {"alt+tab", switching, switching},
        {"cmd+tab", switching, switching},
        {"alt+shift+tab", std::nullopt, std::nullopt},
        {"cmd+space", u"חיפוש Spotlight של macOS"_qs, std::nullopt},
        {"alt+f4", std::nullopt, u"סגירת התוכנה שפתוחה"_qs},
        {"cmd+r", std::nullopt, u"חלון 'הפעלה'"_qs},
        {"cmd+d", std::nullopt, u"הצגת שולחן העבודה"_qs},
        {"cmd+e", std::nullopt, u"פתיחת סייר הקבצים"_qs},
        {"cmd+l", std::nullopt, u"נעילת המחשב"_qs},
        {"ctrl+t", std::nullopt, u"לשונית חדשה"_qs},
        {"ctrl+n", std::nullopt, u"חלון / מסמך חדש"_qs},
        {"ctrl+space", std::nullopt, std::nullopt}, // no keyboard-language reader here
        {"ctrl+b", std::nullopt, std::nullopt},
    };
    for (const Row &r : rows) {
        {
            ScopedOs os(true, false);
            EXPECT_EQ(common_use(r.spec), r.mac) << "mac " << r.spec.toStdString();
        }
        {
            ScopedOs os(false, true);
            EXPECT_EQ(common_use(r.spec), r.pc) << "pc " << r.spec.toStdString();
        }
    }
    ScopedOs os(false, true);
    EXPECT_EQ(common_use("nonsense"), common_use("ctrl+space"));
}

// Only Tab alone or with Shift is refused here, however it is spelled. "nonsense" passes because
// it is read as Ctrl+Space.
TEST(HotkeyConflicts, GlobalShortcutMayNotTakeTab) {
    for (const QString s : {"tab", "shift+tab", "Shift + Tab"})
        EXPECT_FALSE(global_ok(s)) << s.toStdString();
    for (const QString s : {"ctrl+tab", "ctrl+space", "nonsense", "alt+tab", "f5"})
        EXPECT_TRUE(global_ok(s)) << s.toStdString();
}

// Synthetic per-user defaults of a Mac.
struct FakeDefaults {
    // Maps an entry number, written as text, to its settings. The test rows fill these fields by
    // position, so their order matters.
    QVariantMap symbolic; // AppleSymbolicHotKeys
    int keyboards = 2;
    int other_sources = 0;
    bool fail = false;
    // The lambda captures a copy of the whole object, so a reader made from a temporary, as in
    // FakeDefaults{}.reader(), stays valid after that object is gone.
    DefaultsReader reader() const {
        return [*this](const QString &domain) -> QVariantMap {
            if (fail)
                throw std::runtime_error("defaults unreachable");
            if (domain == u"com.apple.symbolichotkeys")
                return symbolic.isEmpty() ? QVariantMap() : QVariantMap{{"AppleSymbolicHotKeys", symbolic}};
            if (domain == u"com.apple.HIToolbox") {
                QVariantList sources;
                // Alternates the two kinds that count as keyboards, so the default of 2 gives one
                // of each. The kind added by the next loop must not count.
                for (int i = 0; i < keyboards; ++i)
                    sources.append(QVariantMap{{"InputSourceKind", i % 2 ? "Input Mode" : "Keyboard Layout"}});
                for (int i = 0; i < other_sources; ++i)
                    sources.append(QVariantMap{{"InputSourceKind", "Non Keyboard Input Method"}});
                return {{"AppleEnabledInputSources", sources}};
            }
            return {};
        };
    }
};

QVariantMap entry(QVariant enabled, QVariantList params) {
    QVariantMap e{{"value", QVariantMap{{"parameters", params}}}};
    // An invalid QVariant leaves the "enabled" field out altogether, which is a different input
    // from false.
    if (enabled.isValid())
        e.insert("enabled", enabled);
    return e;
}

TEST(HotkeyConflicts, KeyboardLanguageSwitch) {
    ScopedOs os(true, false);
    struct Row {
        const char *what;
        FakeDefaults defaults;
        QString spec;
        bool conflict;
    };
    // The parameters are a character, a key code and modifier flags: 32 is a space, 49 its macOS
    // key code, and 1048576 the cmd flag. In the rows below 262144 is ctrl, and 786432 is ctrl
    // plus alt (262144 + 524288).
    const QVariantMap cmd_space60{{"60", entry(true, {32, 49, 1048576})}};
    // With no entries the built-in shortcuts apply, and a conflict needs at least two keyboards.
    // Entry 60 is examined before 61, so a match in 60 wins before a malformed 61 is reached. A
    // missing "enabled" counts as off, and a failing reader means no conflict.
    const Row rows[] = {
        {"built-in previous source", {}, "ctrl+space", true},
        {"built-in next source", {}, "ctrl+alt+space", true},
        {"free", {}, "alt+space", false},
        {"empty spec is the default", {}, "", true},
        {"one keyboard", {{}, 1, 3}, "ctrl+space", false},
        {"disabled",
         {{{"60", entry(false, {32, 49, 262144})}, {"61", entry(false, {32, 49, 786432})}}},
         "ctrl+space",
         false},
        {"enabled missing", {{{"60", entry(QVariant(), {32, 49, 262144})}}}, "ctrl+space", false},
        {"moved to cmd+space", {cmd_space60}, "cmd+space", true},
        {"moved away from ctrl+space", {cmd_space60}, "ctrl+space", false},
        {"other flag bits ignored", {{{"60", entry(true, {32, 49, 262144 | 8388608})}}}, "ctrl+space", true},
        {"missing parameters: built-in", {{{"60", QVariantMap{{"enabled", true}}}}}, "ctrl+space", true},
        {"malformed 60 hides 61",
         {{{"60", entry(false, {32, 49})}, {"61", entry(true, {32, 49, 262144})}}},
         "ctrl+space",
         false},
        {"60 matches before a malformed 61",
         {{{"60", entry(true, {32, 49, 262144})}, {"61", entry(true, {1})}}},
         "ctrl+space",
         true},
        {"not a number", {{{"60", entry(true, {32, "space", 262144})}}}, "ctrl+space", false},
        {"defaults unreachable", {{}, 2, 0, true}, "ctrl+space", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(mac_input_switch_conflict(r.spec, r.defaults.reader()), r.conflict) << r.what;

    // Installed reader: common_use names the switch last.
    set_defaults_reader(FakeDefaults{}.reader());
    EXPECT_EQ(common_use("ctrl+space"), u"החלפת שפת המקלדת (עברית / אנגלית)"_qs);
    // Called without arguments, it checks the default Ctrl+Space against the installed reader.
    EXPECT_TRUE(mac_input_switch_conflict());
    {
        // Even with a reader installed, the check applies to macOS only.
        ScopedOs pc(false, true);
        EXPECT_FALSE(mac_input_switch_conflict("ctrl+space"));
        EXPECT_EQ(common_use("ctrl+space"), std::nullopt);
    }
    // The installed reader outlives this test, so it must be removed: CommonUses expects
    // Ctrl+Space to be free on macOS, which holds only without a reader.
    set_defaults_reader({});
    EXPECT_FALSE(mac_input_switch_conflict("ctrl+space"));
}

} // namespace
