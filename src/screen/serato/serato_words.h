#pragma once
// The words of Serato's interface that its layout readers look for, in English. The open
// Prepare tab's label cannot be read (white on solid blue); the tab right of it can: History,
// and its translations that begin the same way (Historial, Historia, Historique). Another
// interface language is one more table of the same shape.
#include <QLatin1StringView>

namespace velmora::screen {

struct SeratoWords {
    QLatin1StringView history_prefix; // start of the lower-cased word right of the Prepare tab
    QLatin1StringView history;        // the whole word, for one letter misread in it
};

inline constexpr SeratoWords SERATO_ENGLISH{QLatin1StringView("hist"), QLatin1StringView("history")};

} // namespace velmora::screen
