/*
 * Passes the world look-up's answers to the window and keeps the Israeli sets' index in step with
 * the song lists. A list change drops an outdated index and restarts a timer, whose end starts one
 * build on a worker thread.
 */
#include "ui/worldbridge.h"

#include "core/guard.h"
#include "text/songname.h"

#include <QtConcurrent/QtConcurrentRun>

namespace velmora::ui {

WorldBridge::WorldBridge(core::settings::Settings *settings, QObject *parent)
    : QObject(parent), m_source(std::make_unique<online::world::WorldSource>(settings)) {
    // The queued connection runs the handler on this object's thread, whichever thread emits.
    // deliver is looked at when an answer arrives, so it may be set after construction; without it
    // the answer is dropped.
    connect(m_source.get(), &online::world::WorldSource::done, this,
            core::guard::wrap([this](const library::TrackPtr &ref, const online::world::Rows &rows,
                                     const QString &error, bool final) {
                if (deliver)
                    deliver(ref, rows, error, final);
            }),
            Qt::QueuedConnection);
}

// The worker uses a plain pointer got from m_source, so the build must end before the members are
// destroyed.
WorldBridge::~WorldBridge() { m_indexing.waitForFinished(); }

void WorldBridge::lists_changed() {
    online::djsets::IsraeliSets *il = m_source->il();
    if (!il || !m_source->tracks_provider)
        return;
    il->forget_library_unless(m_source->tracks_provider());
    if (!m_index_timer) {
        m_index_timer = new QTimer(this);
        m_index_timer->setSingleShot(true);
        m_index_timer->setInterval(90 * 1000);
        connect(m_index_timer, &QTimer::timeout, this,
                [this] { core::guard::call([this] { index_library_later(); }); });
    }
    // Starting a running timer begins its 90 seconds again: changes at 0 s and 60 s give one
    // build, at 150 s.
    m_index_timer->start();
}

bool WorldBridge::lookup(const library::TrackPtr &ref) { return m_source->lookup(ref); }

bool WorldBridge::il_syncing() const { return m_source->il() && m_source->il()->syncing(); }

void WorldBridge::index_library_later() {
    online::djsets::IsraeliSets *il = m_source->il();
    if (!il || !m_source->tracks_provider || m_indexing.isRunning())
        return;
    // The capture calls tracks_provider() here, on the calling thread; the worker sees only the
    // lists it returned.
    m_indexing = QtConcurrent::run([il, lists = m_source->tracks_provider()] {
        core::guard::call(
            [&] { il->index_library(lists, [](const library::Track &t) { return text::songname::split_song(t); }); });
    });
}

void WorldBridge::sync_if_due() {
    if (online::djsets::IsraeliSets *il = m_source->il(); il && il->can_sync())
        il->sync_in_background();
}

} // namespace velmora::ui
