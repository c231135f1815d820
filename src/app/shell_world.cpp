// The 🌍 mode's source: the world look-up with the Israeli sets, the lists it matches against and
// the Israeli-set timers.
#include "app/shell.h"

#include "core/guard.h"
#include "library/library.h"
#include "ui/searchpopup.h"
#include "ui/worldbridge.h"

namespace velmora::app {

void Shell::setup_world() {
    guard::call([this] { world = std::make_unique<ui::WorldBridge>(&settings); });
    if (!world)
        return; // no DJ-set cache could be made: the 🌍 mode answers without sets
    world->deliver = [this](const library::TrackPtr &ref, const ui::WorldRows &rows, const QString &error, bool final) {
        popup->on_world_done(ref, rows, error, final);
    };
    // The DJ's songs as the library publishes them (each snapshot a new list), then the Telegram
    // songs in editions that have them.
    world->source().tracks_provider = [this] {
        djsets::TrackLists lists;
        if (const library::SnapshotPtr snap = library->snapshot())
            lists.push_back(djsets::TrackList(snap, &snap->tracks));
        if (const search::TelegramList tg = telegram_list())
            if (std::shared_ptr<const search::TrackList> songs = tg(); songs && !songs->empty())
                lists.push_back(songs);
        return lists;
    };
    popup->set_world_link(world.get());
    if (djsets::IsraeliSets *il = world->source().il(); il && il->can_sync()) {
        il_sync_timer.setInterval(6 * 3600 * 1000);
        connect(&il_sync_timer, &QTimer::timeout, this, guarded([this] { world->sync_if_due(); }));
        il_sync_timer.start();
        QTimer::singleShot(60 * 1000, this, guarded([this] { world->sync_if_due(); }));
    }
    QTimer::singleShot(90 * 1000, this, guarded([this] { world->index_library_later(); }));
    // Each list the library publishes replaces the last: the index of the old one goes with it.
    connect(signals_, &LibSignals::changed, this, guarded([this] { world->lists_changed(); }));
}

} // namespace velmora::app
