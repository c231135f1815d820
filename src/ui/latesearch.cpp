/*
 * Runs slow searches on a single-thread pool and brings each answer back through the event loop,
 * where a search number decides whether it still counts.
 */
#include "ui/latesearch.h"

#include "core/guard.h"

#include <QThreadPool>

namespace velmora::ui {

LateSearch::LateSearch(QObject *parent) : QObject(parent), m_pool(std::make_unique<QThreadPool>()) {
    m_pool->setMaxThreadCount(1);
}

LateSearch::~LateSearch() {
    forget();
    m_pool->clear();
    // The running job uses this object, so destruction blocks until it ends.
    m_pool->waitForDone();
}

void LateSearch::forget() {
    ++m_search;
    m_awaiting = false;
}

void LateSearch::start(search::Searcher::Later later, std::function<void(const search::TrackList &)> done) {
    forget();
    m_awaiting = true;
    // A run not begun when a newer one comes is never begun: only the newest answer counts.
    m_pool->clear();
    // The job carries its number as a copy, because m_search belongs to the GUI thread. If a job
    // started as 5 and the counter is now 6, its answer is dropped.
    const quint64 search = m_search;
    m_pool->start([this, search, later = std::move(later), done = std::move(done)] {
        core::guard::call([&] {
            search::TrackList rows = later();
            QMetaObject::invokeMethod(
                this,
                [this, search, rows = std::move(rows), done] {
                    if (search != m_search)
                        return;
                    m_awaiting = false;
                    core::guard::call([&] { done(rows); });
                },
                Qt::QueuedConnection);
        });
    });
}

} // namespace velmora::ui
