#pragma once
// Serato's song on air, for the now-playing line: every 2 s while Serato is the DJ program in
// use, Serato's records are read on a one-thread pool this class owns (one read at a time) and
// the song on air is handed to the now-playing receiver on the GUI thread, once per change. A
// failure that comes back at every tick is logged once until it changes or a read succeeds. Also
// the deck loader's look at Serato's decks after a drop.
#include "library/foreign.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

namespace velmora::core::settings {
class Settings;
}
namespace velmora::library {
class Library;
}
namespace velmora::search::nowplaying {
class NowPlaying;
}
namespace velmora::loader {
struct LoaderServices;
}

namespace velmora::app {

class LifeCycle;

class SeratoPoll : public QObject {
    Q_OBJECT
public:
    SeratoPoll(const LifeCycle &life, library::Library &library, search::nowplaying::NowPlaying &nowplaying,
               const core::settings::Settings &settings);
    // Stops the timer and waits for a read under way.
    ~SeratoPoll() override;

    // Start-up: the 2 s timer, for the life of the process.
    void start();
    // The timer's tick.
    void tick();
    // A read is under way.
    bool reading() const { return m_reading.load(); }

    // The deck loader's Serato hooks.
    static void fill(loader::LoaderServices &s);

private:
    void on_air(const QString &path);

    const LifeCycle &m_life;
    library::Library &m_library;
    search::nowplaying::NowPlaying &m_nowplaying;
    const core::settings::Settings &m_settings;
    QTimer m_timer;
    std::atomic<bool> m_reading{false};
    library::RepeatedFailure m_failure;
    QThreadPool m_pool; // last: joined first, while what its read touches still lives
};

} // namespace velmora::app
