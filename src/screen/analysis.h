#pragma once
// The window analysis: one screen shot in, the DJ program's drop points out, in screen
// coordinates kept off the Dock.
//
// It brings the picture to the reference scale, answers from the look cache when the window
// still shows the last layout (Traktor and VirtualDJ), else reads the words once and hands words
// and picture to the layout reader of the DJ program (layout_reader.h). One lock serialises every
// analysis (the Finder's worker, the loader's fresh looks, the Rekordbox tag-list thread, the
// self-check) in the order they asked; it is not re-entrant, so nothing called under it may
// analyse again. A reader that reads more text (VirtualDJ's enlarged re-readings) first lets the
// looks waiting for the lock go. Emptying the cache does not take it.
#include "core/djsoft.h"
#include "screen/layout_reader.h"
#include "screen/lookcache.h"
#include "screen/ocr.h"
#include "screen/traktor_view.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora::screen {

// A lock that serves its callers in the order they asked: one that gives it back and asks again
// goes after everyone already waiting.
class TurnLock {
public:
    void lock();
    void unlock();
    // Someone besides the holder is waiting.
    bool contended();

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::uint64_t m_next = 0;
    std::uint64_t m_serving = 0;
};

// The capital height of the labels of DJ programs (their buttons' and headers' words) at the
// reference scale, in pixels: from 7 to 12 in the skins met. The words in capitals of a look read
// at the interface scale `ui` (SCALE_LABELS or more of them) show the program's own scale: `ui`
// times their median height over this. None when they are fewer.
inline constexpr double LABEL_CAP_H = 10;
inline constexpr int SCALE_LABELS = 3;
std::optional<double> scale_of_labels(const Words &words, double ui);
// A measured scale agrees with the given one when they are less than SCALE_MARGIN times apart
// (the labels of one skin and another differ by less).
inline constexpr double SCALE_MARGIN = 1.5;
bool scale_agrees(double measured, double ui);
// Whether a deck read at a guessed scale stands on its own side of a picture `width` wide, as the
// window's own marks have it: A and C left of its middle, B and D right of it.
bool on_its_side(char letter, Point p, int width);

// A reading that left most of the window's text unread reads far fewer words than one plain pass
// over the window would: fewer than a PLAIN_SHARE-th of the snippets of text the window shows
// (of which there are PLAIN_LEAST or more). A reader's choices (its colour tests, the parts it
// skips) may so lose the very labels it looks for; where such a reading gives no deck, the window
// is read again plainly (every snippet) and the reader looks again at those words. Readers leave
// most names unread on purpose (a look that gave its decks reads a fifth of the snippets or less).
inline constexpr int PLAIN_SHARE = 4, PLAIN_LEAST = 12;
bool reads_far_fewer(int words, int snippets);

class Analyzer {
public:
    // Told the decks of a look before the look ends: once the part of the window read so far holds
    // decks A and B (screen points, as the look result's; prep and browser not yet known).
    using Progress = std::function<void(const LookResult &decks)>;

    // Moves a screen point into the usable area of its screen.
    using KeepOffDock = std::function<Point(Point)>;

    // The layout reader of a DJ program.
    using Readers = std::function<const LayoutReader &(const core::djsoft::DJApp &)>;

    // By default: Tesseract, the operating-system layer's keep_off_dock, the wall clock and the
    // readers of the programs' own folders.
    explicit Analyzer(std::shared_ptr<Ocr> ocr = nullptr, KeepOffDock keep = {}, LookCache::Clock clock = {},
                      Readers readers = {});

    // The look result for the window of `program`, or none when text recognition is unavailable
    // and the cache gave no answer. `reuse` lets the look cache answer (Traktor and VirtualDJ
    // only). Failures of the recogniser or a reader reach the caller with the lock released.
    //
    // A look reads the window, interprets what it read and places the decks on the screen. The
    // window is read at the interface scale the shot tells, and each deck that reading gives on
    // its own evidence stands, whatever it made of the other decks. Where the told reading gives
    // no deck and the labels read (see scale_of_labels), or the reader's marks, show another
    // scale, the window is read again at theirs, which may add decks, each inside the window on
    // its own side (on_its_side): a guessed scale never takes a deck away.
    std::optional<LookResult> analyze(const ScreenShot &shot, const core::djsoft::DJApp &program, bool reuse = false,
                                      const Progress &progress = {});
    // The same for the DJ program in use (core::djsoft::current()).
    std::optional<LookResult> analyze(const ScreenShot &shot, bool reuse = false) {
        return analyze(shot, core::djsoft::current(), reuse);
    }

    // Empties the look cache without waiting for a running analysis.
    void forget_last_look() { m_cache.forget(); }
    LookCache &cache() { return m_cache; }
    Ocr &ocr() { return *m_ocr; }

    // The picture brought to the reference scale as the analysis reads it (nearest neighbour,
    // left alone within 2 % of it), in a 32-bit format, and the factor used.
    static std::pair<QImage, double> to_reference(const QImage &image, double ui);

private:
    struct Reading;
    struct Look;
    std::optional<LookResult> from_cache(Look &look, const Reading &told);
    void read(Look &look, Reading &r, bool tell);
    void interpret(Look &look, Reading &r);
    bool read_plainly(Reading &r);
    std::optional<Reading> read_at_guessed_scale(Look &look, const Reading &told);
    LookResult place(Look &look, const Reading &told, const Reading *guessed);
    std::vector<QRect> no_decks(Look &look, const Reading &r, const std::optional<Point> &prep);
    Point to_coord(const Look &look, const Reading &r, Point p) const;
    void give(DeckMap &decks, const Look &look, const Reading &r, const DeckMap &read, char letter, Point p) const;

    std::shared_ptr<Ocr> m_ocr;
    KeepOffDock m_keep;
    LookCache m_cache;
    Readers m_readers;
    TurnLock m_lock;
};

// The screen reader of the process, shared by the Finder, the deck loader and the self-check.
// It lives until the process ends, so looks still running at quit never touch a dead object.
std::shared_ptr<Analyzer> screen_reader();
// A look at a shot with the shared reader (see Analyzer::analyze), for the DJ program in use or
// for the given one (the self-check reads a program that is not the one in use).
std::optional<LookResult> analyze(const ScreenShot &shot, bool reuse = false);
std::optional<LookResult> analyze(const ScreenShot &shot, const core::djsoft::DJApp &program, bool reuse = false);
// Empties the shared reader's look cache: the next look reads the whole window again.
void forget_last_look();

} // namespace velmora::screen
