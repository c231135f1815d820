#pragma once
// Small fixed libraries for the search tests: tracks built the way the library builds them.
#include "library/library.h"
#include "library/track.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmora::test {

struct Song {
    QString path;
    QString title;
    QString artist;
    int playcount = 0;
    double bpm = 0;
    QString key;
    library::StyleTags tags;
    library::Source source = library::Source::Local;
    int bitrate = 320;
    bool in_traktor = false;
};

// A finished track: display, regular, quality, hay, tag_hay and name key worked out.
library::TrackPtr song(const Song &s);
std::vector<library::TrackPtr> songs(const std::vector<Song> &list);

// A snapshot that tests replace whole, as the library does. Its source may be asked on any thread
// (the searcher's warming up asks on its own); while the test holds it, a thread other than the
// test's waits there for the release, 20 s at most.
struct Snapshots {
    std::shared_ptr<const library::Snapshot> current = std::make_shared<const library::Snapshot>();
    void publish(std::vector<library::TrackPtr> tracks) {
        auto next = std::make_shared<library::Snapshot>();
        next->version = current->version + 1;
        next->tracks = std::move(tracks);
        std::lock_guard lock(m_lock);
        current = next;
    }
    auto source() {
        return [this] {
            std::unique_lock lock(m_lock);
            if (m_holder && *m_holder != std::this_thread::get_id()) {
                ++m_waiting;
                m_released.wait_for(lock, std::chrono::seconds(20), [this] { return !m_holder; });
                --m_waiting;
            }
            return current;
        };
    }
    void hold() {
        std::lock_guard lock(m_lock);
        m_holder = std::this_thread::get_id();
    }
    void release() {
        std::lock_guard lock(m_lock);
        m_holder.reset();
        m_released.notify_all();
    }
    // Threads waiting in the source for the release.
    int waiting() {
        std::lock_guard lock(m_lock);
        return m_waiting;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_released;
    std::optional<std::thread::id> m_holder;
    int m_waiting = 0;
};

// The shown names of a list of tracks.
QStringList names(const std::vector<library::TrackPtr> &tracks);

} // namespace velmora::test
