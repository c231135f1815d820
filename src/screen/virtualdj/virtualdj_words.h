#pragma once
// The words of VirtualDJ's interface that its layout readers look for, in English. Another
// interface language is one more table of the same shape.
#include <QLatin1StringView>

#include <array>

namespace velmora::screen {

struct VirtualDjWords {
    // Transport labels of a deck (any letter case): CUE anchors a deck; SYNC does when a CUE, IN
    // or OUT stands on its row.
    QLatin1StringView cue, sync, in, out;
    // The open Automix panel's header (capitals only; the tab "Automix" does not count) and the
    // other tabs of its row (exact).
    QLatin1StringView automix;
    std::array<QLatin1StringView, 4> tabs;
};

inline constexpr VirtualDjWords VIRTUALDJ_ENGLISH{
    QLatin1StringView("CUE"),
    QLatin1StringView("SYNC"),
    QLatin1StringView("IN"),
    QLatin1StringView("OUT"),
    QLatin1StringView("AUTOMIX"),
    {QLatin1StringView("Sidelist"), QLatin1StringView("Remixes"), QLatin1StringView("Sampler"),
     QLatin1StringView("Karaoke")},
};

} // namespace velmora::screen
