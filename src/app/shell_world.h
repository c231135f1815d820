#pragma once
// The 🌍 mode's source: the world look-up with the Israeli sets, the lists of the DJ's and the
// Telegram songs it matches against, and the Israeli-set timers (a sync a minute after start and
// every 6 hours where this copy can sync; the index of the DJ's songs built 90 s after start, dropped
// with each list the library publishes and built again 90 s later).
// GUI thread only.
#include <QObject>
#include <QTimer>

#include <memory>

namespace velmora::core::settings {
class Settings;
}
namespace velmora::library {
class Library;
}
namespace velmora::telegram::telegram_source {
class TelegramSource;
}
namespace velmora::ui {
class SearchPopup;
class WorldBridge;
} // namespace velmora::ui

namespace velmora::app {

class LibSignals;

class WorldWiring : public QObject {
    Q_OBJECT
public:
    // telegram: none in editions without it.
    WorldWiring(core::settings::Settings &settings, library::Library &library, LibSignals &library_signals,
                ui::SearchPopup &popup, telegram::telegram_source::TelegramSource *telegram);
    ~WorldWiring() override;

    // None when no DJ-set cache could be made: the 🌍 mode then answers without sets.
    ui::WorldBridge *bridge() const { return m_world.get(); }
    // The Israeli sets forget their index of the DJ's and the Telegram songs (built again when
    // next needed).
    void forget_library();

private:
    std::unique_ptr<ui::WorldBridge> m_world;
    QTimer m_il_sync;
};

} // namespace velmora::app
