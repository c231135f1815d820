#pragma once
// What DJs played right after and right before a song: the Israeli sets (answered locally) joined
// with public tracklists on MixesDB (searched when the DJ asks, each answer cached in world.db for
// 30 days). One look-up at a time on a worker the source owns; answers come through `done`.
#include "core/settings.h"
#include "library/track.h"
#include "online/djsets.h"
#include "online/worldrow.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::online::world {

// Days a cached answer stays fresh.
inline constexpr int CACHE_DAYS = 30;
// The MixesDB MediaWiki API (core::edition::service_address) and the request settings.
QUrl API();
inline constexpr const char *UA = "Velmora/1.0 (personal DJ tool)";
inline constexpr int TIMEOUT = 15;
inline constexpr int MAX_SETS = 150;
inline constexpr int LOOSE_BELOW = 30;

// One tracklist entry: a track name, or a gap (an unknown track) as nullopt.
using Entry = std::optional<QString>;
// The tracklist of a MixesDB page's wiki text, in play order.
std::vector<Entry> parse_tracklist(const QString &wikitext);

class WorldSource : public QObject {
    Q_OBJECT
public:
    // The track lists the Israeli rows are matched against: the library's and the Telegram songs.
    using TrackLists = online::djsets::TrackLists;

    // settings may be null: then there is no Israeli-set source.
    explicit WorldSource(core::settings::Settings *settings, QObject *parent = nullptr);
    ~WorldSource() override;

    // Starts a look-up of track; false (and no answer) while another one runs.
    bool lookup(const library::TrackPtr &track);
    bool busy() const { return m_busy.load(); }
    online::djsets::IsraeliSets *il() const { return m_il.get(); }
    QString db_path() const { return m_db_path; }

    // Set by the shell: the lists the Israeli neighbours are looked for in.
    std::function<TrackLists()> tracks_provider;

    // The look-up itself, on the calling thread (the worker calls it).
    void run(const library::TrackPtr &track);
    // MixesDB: the neighbours of the song, at most 30, best first. Throws online::SourceError
    // (Status or Network for a failed exchange, Decode for a reply that is not JSON).
    Rows fetch(const QString &artist, const QString &title);

    // Waits for a running look-up to end (tests, and the owner's destructor).
    void wait();
    // For tests: another API address and clock (seconds since 1970).
    void set_api(const QUrl &api) { m_api = api; }
    void set_clock(std::function<double()> clock) { m_clock = std::move(clock); }

signals:
    void done(const velmora::library::TrackPtr &ref, const velmora::online::world::Rows &rows, const QString &error,
              bool final);

private:
    QJsonObject api(const QList<QPair<QString, QString>> &params);
    QList<qint64> search(const QString &query, int limit);
    double now() const;

    struct Workers;
    QString m_db_path;
    std::unique_ptr<online::djsets::IsraeliSets> m_il;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancel{false};
    QFuture<void> m_running;
    QUrl m_api;
    std::function<double()> m_clock;
    std::unique_ptr<Workers> m_workers;
};

} // namespace velmora::online::world
