#pragma once
// The look cache: the last full read of a Traktor or VirtualDJ window, reused while the window
// still shows the same layout, judged by the program, the window rectangle, the picture size,
// the interface scale and the pixel pattern of up to a dozen fixed labels.
//
// The stored look is an immutable object behind an atomic pointer: forget() never waits for a
// running analysis, takes effect before or after a store, never half-way, and a reuse test that
// already holds the stored look finishes with it.
#include "screen/traktor_view.h"

#include <QImage>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::screen {

// Offsets (dx, dy) of a label patch's pixels that stand out from its background, packed as
// dy << 16 | dx and sorted.
using Mask = std::vector<quint32>;

struct Fingerprint {
    std::array<int, 4> box{}; // x, y, w, h of the label word, image pixels
    Mask mask;
    friend bool operator==(const Fingerprint &, const Fingerprint &) = default;
};

struct LookKey {
    QString program; // key of the DJ program in use
    Rect rect;       // window rectangle of the shot
    int width = 0;   // picture size after the resize to the reference scale
    int height = 0;
    qint64 ui_cents = 0; // interface scale rounded to two decimals, in hundredths
    friend bool operator==(const LookKey &, const LookKey &) = default;
};
qint64 scale_cents(double ui);

// A deck's own letter or number as a look read it: the deck, the word read and its box, image
// pixels at the reference scale.
struct OwnLabel {
    char deck = 0;
    QString text;
    std::array<int, 4> box{}; // x, y, w, h
    friend bool operator==(const OwnLabel &, const OwnLabel &) = default;
};

struct StoredLook {
    LookKey key;
    std::vector<Fingerprint> prints;
    std::vector<OwnLabel> own; // the decks' own labels, each of them in `own_prints`
    std::vector<Fingerprint> own_prints;
    DeckMap found; // image pixels at the reference scale; never empty
    std::optional<Point> prep;
    double at = 0; // wall clock of the store, seconds since 1970
    int uses = 0;  // answers given so far
};

struct CachedLook {
    DeckMap found;
    std::optional<Point> prep;
    std::vector<std::array<int, 4>> labels; // the fingerprinted labels' boxes (x, y, w, h), image pixels
    std::vector<OwnLabel> own;
};

// What a look saw at each deck (LookResult::marks), read from the labels it read: the printed
// labels the cache fingerprints and a deck's own letter or number standing alone.
bool mark_label(const QString &text);
// The label boxes (x, y, w, h) of the words that are mark labels.
std::vector<std::array<int, 4>> mark_boxes(const Words &words);
// The marks of the decks `found` and of the preparation list `prep` (as 'P'), in pixels of the
// picture at the reference scale, `f` times the shot's: each label box goes to the deck whose
// point is nearest (within MARK_REACH), and each deck keeps its MARKS_PER_DECK nearest, cut from
// the shot with their screen areas.
inline constexpr int MARKS_PER_DECK = 3;
inline constexpr int MARK_REACH = 260;
// A place with no label in reach is marked by the square of this side round its point.
inline constexpr int POINT_MARK = 40;
// The preparation list's own name stands where no deck is (a list's row, Traktor's Favorites), so
// its labels come apart (`prep_labels`).
std::vector<DeckMark> deck_marks(const ScreenShot &shot, double f, const std::vector<std::array<int, 4>> &labels,
                                 const DeckMap &found, const std::optional<Point> &prep,
                                 const std::vector<std::array<int, 4>> &prep_labels);
// Whether `now` (a later picture of the mark's area) still shows the mark: the parts that stand
// out from its ground mostly the same (as the cache compares its fingerprints), on a ground alike.
bool still_shows(const DeckMark &mark, const QImage &now);
// The decks' own labels among the words: for each deck of `found`, the word nearest its point
// that reads as that deck's letter or number (deck_labels.h), within twice MARK_REACH of it or
// inside the deck's area where the reader knows it. None for a deck whose label no word reads.
std::vector<OwnLabel> own_labels(const Words &words, const DeckMap &found);
// The same cut from the shot as marks (DeckMark::read holding the word), `f` as for deck_marks.
std::vector<DeckMark> own_marks(const ScreenShot &shot, double f, const std::vector<OwnLabel> &own);
// Whether `now` (a later picture of the mark's area) shows the same label: its strokes all but
// pixel for pixel the same, on a ground alike. Stricter than still_shows, which takes printed
// words alike where a lone letter may have become another (a D where a B stood). Without `ground`,
// the strokes alone (a deck tinted under a drag keeps its label).
bool same_label(const DeckMark &mark, const QImage &now, bool ground = true);

class LookCache {
public:
    static constexpr int REUSE_MAX = 8;
    static constexpr double REUSE_SECONDS = 300;
    static constexpr int MAX_PRINTS = 12;
    static constexpr int MIN_PRINTS = 3;

    using Clock = std::function<double()>; // wall clock, seconds since 1970
    explicit LookCache(Clock clock = {});

    // The reuse test: the stored look's points when the picture still shows its layout.
    std::optional<CachedLook> reuse(const QImage &img, const LookKey &key);
    // After every full read: keep it when it may serve again (fingerprinted program, at least
    // three label prints, a deck found), else empty the cache.
    // The decks' own labels (`own`) must show the same again, stricter than the printed labels.
    void store(const QImage &img, const Words &words, bool fingerprinted, const LookKey &key, const DeckMap &found,
               const std::optional<Point> &prep, const std::vector<OwnLabel> &own = {});
    // Empties the cache; safe from any thread, never blocks on a running analysis.
    void forget();
    std::shared_ptr<const StoredLook> last() const { return m_last.load(); }

    // The steps, public for the tests.
    static std::optional<Mask> mask(const QImage &img, const std::array<int, 4> &box);
    // At least `share` of the standing-out pixels of either in both.
    static bool alike(const std::optional<Mask> &a, const std::optional<Mask> &b, double share = 0.7);
    static std::vector<Fingerprint> fingerprints(const QImage &img, const Words &words);

private:
    double now() const;
    Clock m_clock;
    std::atomic<std::shared_ptr<const StoredLook>> m_last;
};

} // namespace velmora::screen
