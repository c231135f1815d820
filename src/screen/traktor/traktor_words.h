#pragma once
// The words of Traktor's interface that its layout readers look for, in English (the interface
// language they were measured on). Another interface language is one more table of the same shape.
#include <QLatin1StringView>

#include <array>

namespace velmora::screen {

struct TraktorWords {
    // A full deck's transport labels (any letter case): SYNC anchors the deck, the CUE labels
    // under it close its drop band.
    QLatin1StringView sync, cue;
    // The Favorites row's Preparation slot: its name as a pattern that also takes the usual
    // misreadings of its vowels (any letter case), the start of that name (the detail log line),
    // and what opens the song count that follows the playlist of that name in the browser.
    QLatin1StringView preparation, preparation_start, count_open;
    // Words of the top bar (any letter case): a Preparation word on their row is not the slot.
    std::array<QLatin1StringView, 2> top_bar;
};

inline constexpr TraktorWords TRAKTOR_ENGLISH{
    QLatin1StringView("SYNC"), QLatin1StringView("CUE"), QLatin1StringView("^PREP[AE]R[AE]TION"),
    QLatin1StringView("PREP"), QLatin1StringView("("),   {QLatin1StringView("CPU"), QLatin1StringView("TRAKTOR")},
};

} // namespace velmora::screen
