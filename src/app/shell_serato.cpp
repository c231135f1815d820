// Serato's song on air, for the now-playing line: every 2 s while Serato is the DJ program in
// use, Serato's records are read on a worker and the song on air is handed to the now-playing
// receiver on the GUI thread. Also the deck loader's look at Serato's decks after a drop.
#include "app/shell.h"

#include "core/djsoft.h"
#include "core/log.h"
#include "library/internal.h"
#include "library/library.h"
#include "library/serato/serato_db.h"
#include "loader/services.h"
#include "search/nowplaying.h"

#include <QMetaObject>

namespace velmora::app {

void Shell::serato_now() {
    if (!active || &djsoft::current() != &djsoft::SERATO)
        return;
    // One read at a time: a tick that finds the last one still reading passes.
    if (serato_reading.exchange(true))
        return;
    if (!serato_pool) {
        serato_pool = std::make_unique<QThreadPool>();
        serato_pool->setMaxThreadCount(1);
    }
    const QStringList known = library->se_dirs();
    const settings::Settings *store = &settings;
    serato_pool->start([this, known, store] {
        std::optional<QString> path;
        bool ok = false;
        try {
            const QStringList dirs = known.isEmpty() ? library::serato_db::find_dirs(store) : known;
            path = library::serato_db::on_air(dirs);
            ok = true;
        } catch (...) {
            const QString why = library::detail::failure_text();
            // The same failure every 2 s is logged once, until it changes or a read succeeds.
            if (serato_failure.fresh(why))
                qCCritical(log::lcVelmora).noquote() << "serato now playing\n" << why;
        }
        if (ok)
            serato_failure.clear();
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                serato_reading = false;
                if (path)
                    guard::call([this, &path] { serato_on_air(*path); });
            },
            Qt::QueuedConnection);
    });
}

void Shell::serato_on_air(const QString &path) {
    if (!nowplaying || path == nowplaying->path())
        return;
    const library::TrackPtr t = library->by_path(path);
    nowplaying->set_from_file(path, t ? t->artist : QString(), t ? t->title : QString());
}

void Shell::serato_services(loader::LoaderServices &s) {
    s.serato_find_dirs = [](settings::Settings *store) { return library::serato_db::find_dirs(store); };
    s.serato_loaded_now = [](const QStringList &dirs) { return library::serato_db::loaded_now_any(dirs); };
    s.serato_live_session = [](const QStringList &dirs) { return library::serato_db::live_session(dirs); };
}

} // namespace velmora::app
