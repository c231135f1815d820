// The window's small helpers: command letters in any layout, compact numbers, and the reading
// direction of names.
#include "ui/helpers.h"

#include "core/osflags.h"
#include "ui/style.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

// Runs the key, number and text helpers over inputs with known results, without building a window.
// Where an answer depends on the system, a core::ScopedOs sets the system the helpers see for as
// long as it lives, so macOS and the other branch are both checked in one run. The key events
// carry raw codes, because is_combo must know the physical key even when the layout turns it into
// a Hebrew letter.
TEST(IsCombo, CommandLetterInAnyLayout) {
    struct Case {
        bool mac;
        Qt::KeyboardModifiers mods;
        int key;
        // Which of the two names the physical key depends on the system: virt in the macOS rows (6
        // for Z, 2 for D), scan in the X11 rows (52 for Z, 38 for A, 40 for D).
        quint32 scan, virt;
        QChar letter;
        bool want;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const int hebrew_z = 0x05D6; // the key that carries Z on the US layout gives a Hebrew letter
    const Case cases[] = {
        // macOS: Command arrives as Control; the physical Control key as Meta.
        {true, ctrl, Qt::Key_Z, 0, 6, 'Z', true},
        {true, ctrl, hebrew_z, 0, 6, 'Z', true},
        {true, Qt::MetaModifier, Qt::Key_Z, 0, 6, 'Z', false},
        {true, ctrl | Qt::ShiftModifier, Qt::Key_D, 0, 2, 'D', true},
        {true, Qt::NoModifier, Qt::Key_A, 0, 0, 'A', false},
        {true, ctrl, hebrew_z, 0, 7, 'Z', false},
        // X11: the physical key is the key code (scan code).
        {false, ctrl, hebrew_z, 52, 0x0cf6, 'Z', true},
        {false, ctrl, 0x05E9, 38, 0x0cf9, 'A', true},
        {false, ctrl, 0x05D2, 40, 0x0ce2, 'D', true},
        {false, ctrl, 0x05D2, 40, 0x0ce2, 'A', false},
        {false, Qt::AltModifier, Qt::Key_A, 38, 0x61, 'A', false},
    };
    for (const Case &c : cases) {
        core::ScopedOs os(c.mac, false);
        QKeyEvent ev(QEvent::KeyPress, c.key, c.mods, c.scan, c.virt, 0);
        EXPECT_EQ(is_combo(&ev, c.letter), c.want) << c.mac << " key " << c.key << " " << char(c.letter.unicode());
    }
}

// The unit is chosen before rounding: 999'999 is below a million, so it becomes 999.999K, rounds
// to 1000.0 and loses its ".0", giving "1000K" and not "1M".
TEST(CompactNumbers, ShortNumberAndSizeText) {
    const std::pair<std::optional<qint64>, const char *> numbers[] = {
        {std::nullopt, ""},  {0, "0"},          {999, "999"},         {1000, "1K"},
        {1050, "1.1K"},      {1234, "1.2K"},    {999'999, "1000K"},   {1'000'000, "1M"},
        {1'234'567, "1.2M"}, {2'000'000, "2M"}, {12'345'678, "12.3M"}};
    for (const auto &[n, want] : numbers)
        EXPECT_EQ(short_number(n), QString::fromUtf8(want)) << (n ? *n : -1);
    // One MB is 1'048'576 bytes. Sizes below 10 MB keep one decimal, judged before rounding, so
    // 9.95 MB reads "10.0MB" and exactly 10 reads "10MB". Above that, halves go to the even
    // number: 12.5 gives 12 and 13.5 gives 14. Zero reads as empty, like an unknown size.
    const std::pair<std::optional<qint64>, const char *> sizes[] = {{std::nullopt, ""},   {0, ""},
                                                                    {1, "0.0MB"},         {1'048'576, "1.0MB"},
                                                                    {3'565'158, "3.4MB"}, {10'433'332, "10.0MB"},
                                                                    {10'485'760, "10MB"}, {13'107'200, "12MB"},
                                                                    {14'155'776, "14MB"}};
    for (const auto &[n, want] : sizes)
        EXPECT_EQ(size_text(n), QString::fromUtf8(want)) << (n ? *n : -1);
}

// Hebrew needs a strict majority: four letters against three pass, four against four do not. An
// accented é does not count against it, so one Hebrew letter beside "ééé" is enough.
TEST(MostlyHebrew, CountsLettersOnly) {
    const std::pair<const char *, bool> cases[] = {{"", false},         {"אבגד abc", true},        {"אבגד abcd", false},
                                                   {"123 - !?", false}, {"שָׁלוֹם ab", true},         {"ם ץ ab", false},
                                                   {"ééé א", true},     {"Omer Adam - שיר", false}};
    for (const auto &[text, want] : cases)
        EXPECT_EQ(_mostly_hebrew(QString::fromUtf8(text)), want) << text;
}

TEST(Style, CommandKeyTextAndSheet) {
    {
        // The inner block ends the macOS setting before the next one starts; MOD() has to be
        // called while the wanted one is alive.
        core::ScopedOs os(true, false);
        EXPECT_EQ(MOD() + "Z", QStringLiteral("⌘Z"));
    }
    core::ScopedOs os(false, false);
    EXPECT_EQ(MOD() + "Z", QStringLiteral("Ctrl+Z"));
    // The active mode button keeps the others' height: 2 + 5 = 1 + 6.
    EXPECT_TRUE(
        STYLE().contains("#star[active=\"true\"] { background: #3A2E14; border: 2px solid #FFD45A; padding: 5px 0; }"));
    EXPECT_TRUE(source_button_style("deezer").startsWith("QPushButton { background: #1C1A17; color: #a238ff;"));
}
