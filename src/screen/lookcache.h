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

struct StoredLook {
    LookKey key;
    std::vector<Fingerprint> prints;
    DeckMap found; // image pixels at the reference scale; never empty
    std::optional<Point> prep;
    double at = 0; // wall clock of the store, seconds since 1970
    int uses = 0;  // answers given so far
};

struct CachedLook {
    DeckMap found;
    std::optional<Point> prep;
};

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
    void store(const QImage &img, const Words &words, bool fingerprinted, const LookKey &key, const DeckMap &found,
               const std::optional<Point> &prep);
    // Empties the cache; safe from any thread, never blocks on a running analysis.
    void forget();
    std::shared_ptr<const StoredLook> last() const { return m_last.load(); }

    // The steps, public for the tests.
    static std::optional<Mask> mask(const QImage &img, const std::array<int, 4> &box);
    static bool alike(const std::optional<Mask> &a, const std::optional<Mask> &b);
    static std::vector<Fingerprint> fingerprints(const QImage &img, const Words &words);

private:
    double now() const;
    Clock m_clock;
    std::atomic<std::shared_ptr<const StoredLook>> m_last;
};

} // namespace velmora::screen
