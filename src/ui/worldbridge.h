#pragma once
// The DJ-set source behind the search window's 🌍 mode: a WorldLink over the world look-up, whose
// answers reach the window on the GUI thread, with the Israeli sets' index built in the background.
#include "online/world.h"
#include "ui/worldlink.h"

#include <QFuture>
#include <QTimer>
#include <QObject>

#include <functional>
#include <memory>

namespace velmora::ui {

class WorldBridge : public QObject, public WorldLink {
    Q_OBJECT
public:
    explicit WorldBridge(core::settings::Settings *settings, QObject *parent = nullptr);
    ~WorldBridge() override;

    bool lookup(const library::TrackPtr &ref) override;
    bool il_syncing() const override;

    online::world::WorldSource &source() { return *m_source; }
    // Builds the Israeli sets' index of the DJ's and the Telegram songs on a worker.
    void index_library_later();
    // The lists changed: an index of the old ones is dropped at once, and a new one built once
    // the lists have stayed the same for a while.
    void lists_changed();
    // Starts the Israeli-set sync when it is due (the shell's timers).
    void sync_if_due();

    // Where answers go (the window's on_world_done), on the GUI thread.
    std::function<void(const library::TrackPtr &, const online::world::Rows &, const QString &, bool)> deliver;

private:
    std::unique_ptr<online::world::WorldSource> m_source;
    QFuture<void> m_indexing;
    QTimer *m_index_timer = nullptr;
};

} // namespace velmora::ui
