#pragma once
// What the loader's files share among themselves: the DJ's texts about a load that drops nothing,
// and what stands where a drag runs.
#include "core/djsoft.h"
#include "platform/sysutil.h"
#include "screen/traktor_view.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>

namespace velmora::ui {
class DeckHost;
}

namespace velmora::loader {

// The DJ program's window is not there to drop on: what the log says and what the DJ is told.
QString window_why(platform::DjWindow w);
QString window_text(platform::DjWindow w, int deck, const core::djsoft::DJApp &app);
// The preparation list, or a deck, is not on screen.
QString unshown_prep(const core::djsoft::DJApp &app);
QString unshown_deck(int deck, const core::djsoft::DJApp &app);
// What stands over the preparation list, or a deck: another program's window, one of the DJ
// program's own (a dialog), or one of this program's that did not leave the drag's way in time.
enum class Cover { Other, ItsOwn, Ours };
// The preparation list, or a deck, lies under a window where no other point of it shows (or, one
// of ours, where the drag dropped).
QString covered_text(int deck, const core::djsoft::DJApp &app, Cover by);
// The search window's native id, 0 where the host is no window of its own.
std::uint64_t search_window(ui::DeckHost &host);
// Whether the search window (`search`, its frame left standing once it is hidden included) is what
// a press at p reaches; with no id, whether any window of this program is. Any thread.
bool search_window_at(std::uint64_t search, QPoint p);
// Why `seen` no longer tells where the deck (or 'P', the preparation list) is, by a picture
// `grab` takes now of what the look saw there: the deck's own letter or number where the look
// read it (a B become a D: another deck in its place), then the labels it read round the point;
// empty while they show the same, or where the look read none (`checked`: how many were looked
// at). `hovered`: a drag hovers over the deck, which the program may tint or frame: only the own
// label's strokes count, not its ground nor the other labels. Any thread that may grab.
QString shows_otherwise(const screen::LookResult &seen, char deck,
                        const std::function<QImage(const platform::Rect &)> &grab, int *checked = nullptr,
                        bool hovered = false);

} // namespace velmora::loader
