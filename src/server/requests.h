#pragma once
// The owner of the server area's background requests (the update checks, the bug reports): a pool,
// and a flag that stops the exchanges still running when the owner goes. The owner's end gives
// them a short grace to finish, then stops them and waits only for them to return, so that
// quitting never waits for a server that does not answer.
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>

namespace velmora::server {

class Requests {
public:
    static constexpr std::chrono::milliseconds GRACE{3000};

    Requests() = default;
    // Drops the requests not begun, gives the running ones GRACE, then stops their exchanges and
    // waits for them.
    ~Requests();
    Requests(const Requests &) = delete;
    Requests &operator=(const Requests &) = delete;

    // Runs work on the pool; work hands `stop()` to the calls it makes.
    void start(std::function<void()> work);
    // Set when the owner goes: a call given it ends at its next wait ("offline").
    const std::atomic<bool> &stop() const { return m_stop; }

private:
    std::atomic<bool> m_stop{false};
    QThreadPool m_pool;
};

} // namespace velmora::server
