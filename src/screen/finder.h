#pragma once
// The Finder: one look at the DJ program's window for each opening of the search window.
//
// The picture is taken at once on the GUI thread, before the search window shows; the analysis
// runs on a worker thread of the Finder's own pool while the DJ types (the Finder waits for its
// looks when it goes away, so none outlives it), and the deck loader asks for the result
// when a load starts. Every look carries the number of the opening that started it, and the
// result for an opening is only ever that opening's look: a look of an earlier opening that
// ends late never stands in for it, and a look that has not finished within the wait gives
// none (the loader then takes a fresh look of its own).
#include "screen/analysis.h"
#include "screen/traktor_view.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::screen {

class Finder {
public:
    using Capture = std::function<std::optional<ScreenShot>()>;
    static constexpr std::chrono::milliseconds WAIT{3000};

    // By default the shared screen reader and a capture through the running operating-system
    // layer; `wait` is how long result() waits for a look.
    explicit Finder(std::shared_ptr<Analyzer> reader = {}, Capture capture = {}, std::chrono::milliseconds wait = WAIT);
    ~Finder(); // drops looks not begun yet and waits for the running ones
    Finder(const Finder &) = delete;
    Finder &operator=(const Finder &) = delete;

    // A new opening of the search window: captures now and analyses on a worker thread, with the
    // look cache allowed to answer. Returns at once.
    void look_async(bool traktor_in_front = true);
    // The look of the latest opening: waits at most the wait for it. None when that opening had no
    // picture, its analysis failed or gave nothing, or it has not finished in time.
    std::optional<LookResult> result();
    // The same for a load onto one deck: while the look runs, the decks it has already read (A and
    // B, without the preparation list and the browser) serve once they hold that deck; a deck
    // they lack waits for the whole look.
    std::optional<LookResult> result_for(char deck);
    // The latest opening's look has not ended yet.
    bool looking() const;
    // A fresh look on the calling thread, without asking the look cache (its store still runs).
    // Waits at most the wait for a look still running first. Failures of the analysis reach the caller.
    std::optional<LookResult> look_now();

    // True when the latest opening's look had a picture and the DJ program was in front then.
    // The deck loader clears it once it has used the look for a drop.
    bool valid() const { return m_valid.load(); }
    void set_valid(bool v) { m_valid.store(v); }

private:
    struct State;

    std::shared_ptr<Analyzer> m_reader;
    Capture m_capture;
    std::chrono::milliseconds m_wait;
    std::unique_ptr<State> m_state;
    std::atomic<bool> m_valid{false};
    // Runs the looks; emptied and waited for before anything above goes.
    std::unique_ptr<QThreadPool> m_pool;
};

} // namespace velmora::screen
