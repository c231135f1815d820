/*
 * Takes a shot on the calling thread, analyses it on a pool thread and leaves the outcome in one
 * State that callers wait on. Each opening gets a rising number; workers hand in early decks
 * through tell() and the whole look through finish(), and waiters sleep on one condition variable
 * until those numbers reach the latest opening. An opening counts as done only through finish(),
 * so a path that skips it leaves waiters to run out their wait.
 */
#include "screen/finder.h"

#include "core/guard.h"
#include "screen/capture.h"
#include "screen/viewlog.h"

#include <condition_variable>
#include <mutex>

namespace velmora::screen {

struct Finder::State {
    std::mutex mutex;
    std::condition_variable done;
    quint64 opening = 0;        // number of the latest opening
    quint64 result_opening = 0; // opening whose look `result` holds (<= opening)
    std::optional<LookResult> result;
    quint64 decks_opening = 0; // opening whose decks `decks` holds, told before its look ended
    std::optional<LookResult> decks;

    // The decks of a look still running.
    void tell(quint64 id, const LookResult &part) {
        {
            std::lock_guard guard(mutex);
            // An equal number passes, so a running look may tell its decks more than once and the
            // newest part replaces the last.
            if (id < decks_opening)
                return;
            decks = part;
            decks_opening = id;
        }
        done.notify_all();
    }

    // Keeps a finished look unless a later opening's look is already there.
    void finish(quint64 id, std::optional<LookResult> look) {
        {
            std::lock_guard guard(mutex);
            // With looks 1 and 2 running, if 2 ends first result_opening becomes 2 and look 1 is
            // dropped. Equality lets look_now() replace the result of the same opening.
            if (id >= result_opening) {
                result = std::move(look);
                result_opening = id;
            }
        }
        done.notify_all();
    }
    // Waits for the look of the latest opening; false when it has not finished in time.
    bool wait_current(std::unique_lock<std::mutex> &lock, std::chrono::milliseconds wait) {
        // `opening` is read again at each wake, so an opening begun during the wait moves the goal
        // to its own look.
        return done.wait_for(lock, wait, [this] { return result_opening >= opening; });
    }
};

Finder::Finder(std::shared_ptr<Analyzer> reader, Capture capture, std::chrono::milliseconds wait)
    : m_reader(reader ? std::move(reader) : screen_reader()),
      m_capture(capture ? std::move(capture) : Capture([] { return screen::capture(); })), m_wait(wait),
      m_state(std::make_unique<State>()), m_pool(std::make_unique<QThreadPool>()) {
    // Openings in quick succession each get their look at once, as before any of them ends.
    m_pool->setMaxThreadCount(4);
}

Finder::~Finder() {
    m_pool->clear();
    m_pool->waitForDone();
}

void Finder::look_async(bool traktor_in_front) {
    std::optional<ScreenShot> shot = m_capture();
    m_valid = shot.has_value() && traktor_in_front;
    quint64 id = 0;
    {
        std::lock_guard guard(m_state->mutex);
        id = ++m_state->opening;
    }
    // Finishing with none wakes waiters at once.
    if (!shot) {
        m_state->finish(id, std::nullopt);
        return;
    }
    // The bare State pointer holds because the destructor waits for the pool before m_state goes.
    m_pool->start([state = m_state.get(), reader = m_reader, shot = std::move(*shot), id] {
        std::optional<LookResult> look;
        try {
            look = reader->analyze(shot, core::djsoft::current(), true,
                                   [&](const LookResult &part) { state->tell(id, part); });
        } catch (...) {
            const core::guard::Failure f = core::guard::describe(std::current_exception());
            qCCritical(lcVelmora, "traktor view: %s", qUtf8Printable(f.text()));
            look.reset();
        }
        state->finish(id, std::move(look));
    });
}

std::optional<LookResult> Finder::result() {
    std::unique_lock lock(m_state->mutex);
    if (!m_state->wait_current(lock, m_wait))
        return std::nullopt;
    return m_state->result;
}

std::optional<LookResult> Finder::result_for(char deck) {
    std::unique_lock lock(m_state->mutex);
    State &st = *m_state;
    const bool ready = st.done.wait_for(lock, m_wait, [&] {
        // With A and B told for the latest opening, a load onto A returns at once while one onto C
        // waits on.
        return st.result_opening >= st.opening ||
               (st.decks_opening >= st.opening && st.decks && st.decks->decks.contains(deck));
    });
    if (!ready)
        return std::nullopt;
    return st.result_opening >= st.opening ? st.result : st.decks;
}

bool Finder::looking() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->result_opening < m_state->opening;
}

std::optional<LookResult> Finder::look_now() {
    std::optional<ScreenShot> shot = m_capture();
    quint64 id = 0;
    {
        std::unique_lock lock(m_state->mutex);
        // A timeout is ignored here: the fresh look goes ahead anyway.
        m_state->wait_current(lock, m_wait);
        id = m_state->opening;
    }
    // If analyze() throws, the stored result and m_valid stay as they were.
    std::optional<LookResult> look = shot ? m_reader->analyze(*shot, false) : std::nullopt;
    m_state->finish(id, look);
    m_valid = false;
    return look;
}

} // namespace velmora::screen
