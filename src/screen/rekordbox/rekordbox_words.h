#pragma once
// The words of Rekordbox's interface that its layout readers look for, in English (the interface
// language they were measured on). Another interface language is one more table of the same shape.
#include <QLatin1StringView>

#include <array>

namespace velmora::screen {

struct RekordboxWords {
    // Performance decks: the KEY SYNC label of a deck header (any letter case) and the BEAT word
    // beside it (capitals only); the CUE button low on each deck (any case).
    QLatin1StringView key, sync, beat, cue;
    // EXPORT mode: the mode word at the top left (any case), the browser header's words (exact),
    // the first player's MEMORY row and the second player's MASTER button (any case).
    QLatin1StringView export_mode;
    std::array<QLatin1StringView, 3> browser_header;
    QLatin1StringView memory, master;
    // The Tag List panel's header (any case) and its column headers (exact).
    QLatin1StringView tag, list;
    std::array<QLatin1StringView, 6> tag_columns;
    // The main track list: the start of the word after "(N" (lower case), the search box's
    // "Search within" (exact), its column headers (word starts, exact) and its Time column with
    // two usual misreadings (exact).
    QLatin1StringView tracks;
    QLatin1StringView search, within;
    std::array<QLatin1StringView, 6> list_columns;
    std::array<QLatin1StringView, 3> time;
};

inline constexpr RekordboxWords REKORDBOX_ENGLISH{
    QLatin1StringView("KEY"),
    QLatin1StringView("SYNC"),
    QLatin1StringView("BEAT"),
    QLatin1StringView("CUE"),
    QLatin1StringView("EXPORT"),
    {QLatin1StringView("Collection"), QLatin1StringView("Preview"), QLatin1StringView("Artwork")},
    QLatin1StringView("MEMORY"),
    QLatin1StringView("MASTER"),
    QLatin1StringView("tag"),
    QLatin1StringView("list"),
    {QLatin1StringView("Preview"), QLatin1StringView("Artwork"), QLatin1StringView("Track"),
     QLatin1StringView("Artist"), QLatin1StringView("BPM"), QLatin1StringView("Genre")},
    QLatin1StringView("trac"),
    QLatin1StringView("Search"),
    QLatin1StringView("within"),
    {QLatin1StringView("Preview"), QLatin1StringView("Artwork"), QLatin1StringView("Track"),
     QLatin1StringView("Artist"), QLatin1StringView("BPM"), QLatin1StringView("Rating")},
    {QLatin1StringView("Time"), QLatin1StringView("lime"), QLatin1StringView("Tirne")},
};

} // namespace velmora::screen
