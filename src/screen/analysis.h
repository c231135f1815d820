#pragma once
// The window analysis: one screen shot in, the DJ program's drop points out, in screen
// coordinates kept off the Dock.
//
// It brings the picture to the reference scale, answers from the look cache when the window
// still shows the last layout (Traktor and VirtualDJ), else reads the words once and hands words
// and picture to the layout readers of the DJ program in use. One lock serialises every analysis
// (the Finder's worker, the loader's fresh looks, the Rekordbox tag-list thread); it is not
// re-entrant, so nothing called under it may analyse again. Emptying the cache does not take it.
#include "screen/lookcache.h"
#include "screen/ocr.h"
#include "screen/traktor_view.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora::traktor_view {

// The layout readers of Rekordbox, Serato and VirtualDJ, plugged in by their own module. A
// reader left empty sees nothing (no deck, no point, no track list).
struct OtherReaders {
    std::function<std::optional<BrowserInfo>(const Words &)> find_rekordbox_browser;
    std::function<bool(const QImage &, Point)> rekordbox_row_selected;
    std::function<DeckMap(const Words &, int width)> find_rekordbox_decks;
    std::function<std::optional<Point>(const Words &)> find_rekordbox_taglist;
    std::function<DeckMap(const QImage &)> find_serato_decks;
    std::function<std::optional<Point>(const QImage &, const Words &)> find_serato_prepare;
    // May read more text through the recogniser it is given (under the analysis lock).
    std::function<DeckMap(const QImage &, const Words &, Ocr &)> vdj_decks;
    std::function<std::optional<Point>(const Words &)> find_vdj_automix;
};

class Analyzer {
public:
    // Moves a screen point into the usable area of its screen.
    using KeepOffDock = std::function<Point(Point)>;

    // By default: Tesseract, the operating-system layer's keep_off_dock, the wall clock.
    explicit Analyzer(std::shared_ptr<Ocr> ocr = nullptr, KeepOffDock keep = {}, LookCache::Clock clock = {});

    // The look result, or none when text recognition is unavailable and the cache gave no
    // answer. `reuse` lets the look cache answer (Traktor and VirtualDJ only). Failures of the
    // recogniser or a reader reach the caller with the lock released.
    std::optional<LookResult> analyze(const ScreenShot &shot, bool reuse = false);

    void set_readers(OtherReaders readers);
    // Empties the look cache without waiting for a running analysis.
    void forget_last_look() { m_cache.forget(); }
    LookCache &cache() { return m_cache; }
    Ocr &ocr() { return *m_ocr; }

    // The picture brought to the reference scale as the analysis reads it (nearest neighbour,
    // left alone within 2 % of it), in a 32-bit format, and the factor used.
    static std::pair<QImage, double> to_reference(const QImage &image, double ui);

private:
    std::shared_ptr<Ocr> m_ocr;
    KeepOffDock m_keep;
    LookCache m_cache;
    std::mutex m_lock;
    std::mutex m_readers_lock; // guards m_readers against setReaders from another thread
    std::shared_ptr<const OtherReaders> m_readers;
};

// The screen reader of the process, shared by the Finder, the deck loader and the self-check.
// It lives until the process ends, so looks still running at quit never touch a dead object.
std::shared_ptr<Analyzer> screen_reader();
// A look at a shot with the shared reader (see Analyzer::analyze).
std::optional<LookResult> analyze(const ScreenShot &shot, bool reuse = false);
// Empties the shared reader's look cache: the next look reads the whole window again.
void forget_last_look();

} // namespace velmora::traktor_view
