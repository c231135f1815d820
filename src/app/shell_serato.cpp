/*
 * Polls Serato's data for the track on air and passes it to the now-playing state. A timer on the
 * GUI thread starts a read on a worker thread, and the result returns to the GUI thread as a
 * queued call, so the library and now-playing objects are used only there. The m_reading flag
 * spans that whole round trip.
 */
#include "app/shell_serato.h"

#include "app/shell.h"
#include "app/shell_life.h"

#include "core/djsoft.h"
#include "core/log.h"
#include "library/internal.h"
#include "library/library.h"
#include "library/serato/serato_db.h"
#include "loader/services.h"
#include "search/nowplaying.h"

#include <QMetaObject>

namespace velmora::app {

SeratoPoll::SeratoPoll(const LifeCycle &life, library::Library &library, search::nowplaying::NowPlaying &nowplaying,
                       const core::settings::Settings &settings)
    : m_life(life), m_library(library), m_nowplaying(nowplaying), m_settings(settings) {
    m_pool.setMaxThreadCount(1);
    m_timer.setInterval(2000);
    connect(&m_timer, &QTimer::timeout, this, core::guard::guarded([this] { tick(); }));
}

SeratoPoll::~SeratoPoll() {
    // The timer stops first so that no new read starts; then the running one is awaited, because
    // it uses this object's members.
    m_timer.stop();
    m_pool.waitForDone();
}

void SeratoPoll::start() { m_timer.start(); }

void SeratoPoll::tick() {
    if (!m_life.active() || &core::djsoft::current() != &core::djsoft::SERATO)
        return;
    // One read at a time: a tick that finds the last one still reading passes.
    if (m_reading.exchange(true))
        return;
    // Copied on the GUI thread, so the worker never touches the library object. An empty list
    // makes the worker search for the folders itself.
    const QStringList known = m_library.se_dirs();
    const core::settings::Settings *store = &m_settings;
    m_pool.start([this, known, store] {
        std::optional<QString> path;
        bool ok = false;
        try {
            const QStringList dirs = known.isEmpty() ? library::serato_db::find_dirs(store) : known;
            path = library::serato_db::on_air(dirs);
            // Reached also when no path was found: that is a successful read, and it clears the
            // remembered failure below.
            ok = true;
        } catch (...) {
            const QString why = library::detail::failure_text();
            // The same failure every 2 s is logged once, until it changes or a read succeeds.
            if (m_failure.fresh(why))
                qCCritical(core::log::lcVelmora).noquote() << "serato now playing\n" << why;
        }
        if (ok)
            m_failure.clear();
        // Posted after a failed read too; otherwise m_reading would stay true and every later tick
        // would pass. If a read begun at 0 s lasts 5 s, the ticks at 2 s and 4 s pass and the one
        // at 6 s reads again.
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                m_reading = false;
                if (path)
                    core::guard::call([this, &path] { on_air(*path); });
            },
            Qt::QueuedConnection);
    });
}

void SeratoPoll::on_air(const QString &path) {
    // The same track is found on many polls in a row; only a new path goes further.
    if (path == m_nowplaying.path())
        return;
    const library::TrackPtr t = m_library.by_path(path);
    // A file the library does not know is still set, with empty artist and title.
    m_nowplaying.set_from_file(path, t ? t->artist : QString(), t ? t->title : QString());
}

void SeratoPoll::fill(loader::LoaderServices &s) {
    s.serato_find_dirs = [](core::settings::Settings *store) { return library::serato_db::find_dirs(store); };
    s.serato_loaded_now = [](const QStringList &dirs) { return library::serato_db::loaded_now_any(dirs); };
    s.serato_live_session = [](const QStringList &dirs) { return library::serato_db::live_session(dirs); };
}

} // namespace velmora::app
