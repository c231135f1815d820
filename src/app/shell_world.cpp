/*
 * Connects the world look-up to the search window, the library and the Telegram songs. Results go
 * to the popup through deliver, and song lists are fetched through tracks_provider when asked for.
 * Timers then drive the Israeli-set sync and the index.
 */
#include "app/shell_world.h"

#include "app/bridges.h"
#include "app/shell.h"

#include "core/guard.h"
#include "library/library.h"
#include "online/djsets.h"
#include "telegram/telegram_source.h"
#include "ui/searchpopup.h"
#include "ui/worldbridge.h"

namespace velmora::app {

WorldWiring::WorldWiring(core::settings::Settings &settings, library::Library &library, LibSignals &library_signals,
                         ui::SearchPopup &popup, telegram::telegram_source::TelegramSource *telegram) {
    core::guard::call([this, &settings] { m_world = std::make_unique<ui::WorldBridge>(&settings); });
    // If the bridge could not be made, nothing below is connected and bridge() returns null.
    if (!m_world)
        return;
    m_world->deliver = [&popup](const library::TrackPtr &ref, const online::world::Rows &rows, const QString &error,
                                bool final) { popup.on_world_done(ref, rows, error, final); };
    // The DJ's songs as the library publishes them (each snapshot a new list), then the Telegram
    // songs in editions that have them.
    m_world->source().tracks_provider = [&library, telegram] {
        online::djsets::TrackLists lists;
        // The list points at the snapshot's tracks but shares ownership of the whole snapshot, so
        // it stays valid after the library publishes a new one.
        if (const library::SnapshotPtr snap = library.snapshot())
            lists.push_back(online::djsets::TrackList(snap, &snap->tracks));
        if (telegram)
            if (const auto songs = telegram->tracks(); songs && !songs->empty())
                lists.push_back(songs);
        return lists;
    };
    // A bare pointer: the bridge stays owned here.
    popup.set_world_link(m_world.get());
    if (online::djsets::IsraeliSets *il = m_world->source().il(); il && il->can_sync()) {
        // 21,600,000 ms. The interval's first tick comes after six hours, so the single shot below
        // does the early sync.
        m_il_sync.setInterval(6 * 3600 * 1000);
        connect(&m_il_sync, &QTimer::timeout, this, core::guard::guarded([this] { m_world->sync_if_due(); }));
        m_il_sync.start();
        QTimer::singleShot(60 * 1000, this, core::guard::guarded([this] { m_world->sync_if_due(); }));
    }
    QTimer::singleShot(90 * 1000, this, core::guard::guarded([this] { m_world->index_library_later(); }));
    // Each list the library publishes replaces the last: the index of the old one goes with it.
    connect(&library_signals, &LibSignals::changed, this, core::guard::guarded([this] { m_world->lists_changed(); }));
}

WorldWiring::~WorldWiring() { m_il_sync.stop(); }

// Does nothing without a bridge or without Israeli sets.
void WorldWiring::forget_library() {
    if (m_world)
        if (online::djsets::IsraeliSets *il = m_world->source().il())
            il->forget_library();
}

} // namespace velmora::app
