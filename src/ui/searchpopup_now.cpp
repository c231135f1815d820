// The song now: the last song loaded into deck A or B, the song on air, and which of them
// counts (setting now_source).
#include "ui/searchpopup.h"

#include "core/settings.h"
#include "library/library.h"
#include "search/nowplaying.h"

#include <chrono>

namespace velmora::ui {

namespace {

// The clock the load time is stamped with: the receiver's, so the two times compare directly.
double now_seconds(const search::nowplaying::NowPlaying *np) {
    if (np)
        return np->clock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TrackPtr SearchPopup::last_loaded() const {
    if (!m_last_loaded)
        return nullptr;
    return m_library ? m_library->fresh(m_last_loaded) : m_last_loaded;
}

void SearchPopup::set_last_loaded(TrackPtr track) {
    m_loaded_at = track ? now_seconds(m_now_playing) : 0.0;
    m_last_loaded = std::move(track);
}

bool SearchPopup::load_wins() const {
    if (!m_last_loaded)
        return false;
    const QString source = m_settings->get(QStringLiteral("now_source")).to_string();
    const search::nowplaying::NowPlaying *np = m_now_playing;
    if (source == QLatin1String("load"))
        return true;
    if (source == QLatin1String("broadcast"))
        return !np || !np->connected() || np->title().isEmpty();
    return m_loaded_at > (np ? np->since() : 0.0);
}

TrackPtr SearchPopup::on_air() {
    const search::nowplaying::NowPlaying *np = m_now_playing;
    if (!np)
        return nullptr;
    const QString title = np->title();
    if (title.isEmpty() || load_wins())
        return nullptr;
    const QString artist = np->artist(), path = np->path();
    const auto key = std::make_tuple(artist, title, path);
    const library::SnapshotPtr snap = m_library->snapshot();
    const quint64 version = snap ? snap->version : 0;
    // A song the library lacked is looked for again once the library has changed: it may have
    // arrived since (a download, a scan).
    const bool stale_miss = !m_playing_cache.track && m_playing_cache.version != version;
    if (m_playing_cache.key != key || stale_miss) {
        TrackPtr found;
        if (!path.isEmpty())
            found = m_library->by_path(path);
        if (!found)
            found = m_library->find_playing(artist, title);
        m_playing_cache = {key, found, version};
    }
    return m_playing_cache.track;
}

} // namespace velmora::ui
