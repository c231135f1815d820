/*
 * Runs work on a pool whose end drops queued requests before awaiting running ones.
 */
#include "server/requests.h"

namespace velmora::server {

Requests::~Requests() {
    m_pool.clear();
    m_pool.waitForDone(int(GRACE.count()));
    m_stop = true;
    m_pool.waitForDone();
}

void Requests::start(std::function<void()> work) { m_pool.start(std::move(work)); }

} // namespace velmora::server
