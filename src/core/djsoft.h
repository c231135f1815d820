#pragma once
// The supported DJ programs, as plain data, and which of them is in use.
#include <QLatin1String>
#include <QString>
#include <array>
#include <atomic>
#include <functional>

namespace velmora::core::djsoft {

// One row of the table; rows are single shared constants, compared by address or by value alike.
struct DJApp {
    QLatin1String key;                  // identifier, lower case
    QLatin1String name;                 // shown to the user
    QLatin1String process;              // lower-case prefix of the running program's application name
    QLatin1String title_prefix;         // start of its main window's title
    QLatin1String class_prefix;         // start of its main window's class name; empty: none
    std::array<QLatin1String, 2> decks; // labels of the left and the right deck
    QLatin1String prep;                 // name of its preparation list

    friend bool operator==(const DJApp &a, const DJApp &b) {
        return a.key == b.key && a.name == b.name && a.process == b.process && a.title_prefix == b.title_prefix &&
               a.class_prefix == b.class_prefix && a.decks == b.decks && a.prep == b.prep;
    }
};

inline constexpr DJApp TRAKTOR{QLatin1String("traktor"),        QLatin1String("Traktor"),
                               QLatin1String("traktor"),        QLatin1String("traktor"),
                               QLatin1String("NINormalWindow"), {QLatin1String("A"), QLatin1String("B")},
                               QLatin1String("Preparation")};
inline constexpr DJApp REKORDBOX{QLatin1String("rekordbox"), QLatin1String("Rekordbox"),
                                 QLatin1String("rekordbox"), QLatin1String("rekordbox"),
                                 QLatin1String("JUCE"),      {QLatin1String("1"), QLatin1String("2")},
                                 QLatin1String("Tag List")};
inline constexpr DJApp SERATO{QLatin1String("serato"), QLatin1String("Serato"),
                              QLatin1String("serato"), QLatin1String("serato"),
                              QLatin1String(""),       {QLatin1String("1"), QLatin1String("2")},
                              QLatin1String("Prepare")};
inline constexpr DJApp VIRTUALDJ{QLatin1String("virtualdj"), QLatin1String("VirtualDJ"),
                                 QLatin1String("virtualdj"), QLatin1String("virtualdj"),
                                 QLatin1String("vdjWin"),    {QLatin1String("A"), QLatin1String("B")},
                                 QLatin1String("Automix")};

// Detection order: when several run, the earlier row wins.
inline constexpr std::array<const DJApp *, 4> APPS{&TRAKTOR, &REKORDBOX, &SERATO, &VIRTUALDJ};

// The program in use; starts as Traktor and always holds one of the four rows. Read from any thread.
const DJApp &current();
// Only the shell's watcher sets it, when it activates for a program.
void set_current(const DJApp &app);

// The operating-system layer's test: some running application's name starts with the prefix,
// without regard to letter case (platform::process_running).
using ProcessRunning = std::function<bool(const QString &prefix)>;
// The supported program that runs now, or nullptr; asks the rows in order and stops at the first
// that runs. Failures of process_running reach the caller. Never changes current().
const DJApp *detect(const ProcessRunning &process_running);

// The label of deck i of the program in use: the left deck for 0, the right deck for any other number.
QString deck_name(int i);

} // namespace velmora::core::djsoft
