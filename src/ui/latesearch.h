#pragma once
// The part of the window's search that may take longer than a keystroke (the fuzzy matching of a
// misspelled query), done on a worker of its own: the window shows the other results at once and
// these when they come. One run at a time; an answer reaches the GUI thread only while no newer
// search began since it started, and is dropped otherwise. The destructor drops a run not begun
// and waits for the one under way.
#include "search/search.h"

#include <QObject>

#include <functional>
#include <memory>

class QThreadPool;

namespace velmora::ui {

class LateSearch : public QObject {
public:
    explicit LateSearch(QObject *parent = nullptr);
    ~LateSearch() override;

    // A new search begins: an answer still to come is dropped.
    void forget();
    // Runs later on the worker; its answer goes to done on the GUI thread unless forget() (or
    // another start) came first.
    void start(search::Searcher::Later later, std::function<void(const search::TrackList &)> done);
    // Whether a run's answer is still awaited.
    bool awaiting() const { return m_awaiting; }

private:
    std::unique_ptr<QThreadPool> m_pool;
    quint64 m_search = 0; // GUI thread only
    bool m_awaiting = false;
};

} // namespace velmora::ui
