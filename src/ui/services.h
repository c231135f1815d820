#pragma once
// What the search window needs of parts that are built elsewhere and may not be installed yet:
// the Telegram song list's state, the help window, the bug-report window, the session report's
// usage counter and the song menu's Hebrew tags. A service the shell did not fill in is empty (and
// the window offers nothing of it); the Telegram song list is an interface the shell implements
// and hands to the window, which has none without Telegram.
#include "library/track.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::ui {

// The Telegram song list as the search window sees it.
class TelegramLink {
public:
    virtual ~TelegramLink() = default;
    // An application key is available and at least one group is chosen.
    virtual bool configured() const = 0;
    // Telegram songs in memory (0 while the list is not loaded).
    virtual qsizetype track_count() const = 0;
    virtual bool loading() const = 0;
    virtual bool syncing() const = 0;
    // Starts reading the list in the background; nothing when it is there or on its way.
    virtual void load() = 0;
    // The groups the DJ chose to follow.
    virtual int chat_count() const = 0;
    // The Telegram songs in memory, newest post first; none while no list is loaded.
    virtual std::shared_ptr<const std::vector<library::TrackPtr>> tracks() const = 0;
    // True while the post (group, message) is being downloaded.
    virtual bool downloading(qint64 chat, qint64 message) const = 0;
    // Starts downloading the song; hebrew: the answer to the Hebrew question, none when not asked.
    virtual void download(const library::TrackPtr &track, std::optional<bool> hebrew) = 0;
};

// What a change of songs' Hebrew names did.
struct HebrewChange {
    QStringList written;          // the songs whose tags were written, in the order given
    bool traktor_running = false; // reversing: Traktor ran, so its collection waits until it closes
    int traktor_updated = 0;      // reversing while Traktor was closed: songs of its collection updated
    QStringList failed;           // the songs whose write failed (each left as it was), in order
    QString failure;              // why the first of them failed, a short Hebrew reason
};

struct PopupServices {
    // Builds the help window, a window of its own (modifier text, shortcut label); none: no help
    // window.
    std::function<std::unique_ptr<QDialog>(const QString &mod, const QString &key)> help_dialog;
    // Shows the bug-report window modally (settings store, text to fill in).
    std::function<void(core::settings::Settings *settings, const QString &text)> bug_dialog;
    // Adds one to a usage counter of the DJ session's report; none: nothing is counted.
    std::function<void(const QString &name)> count;
    // The Hebrew state of a song file's tags: "reversed", "normal" or empty (no Hebrew); none:
    // the song menu offers no Hebrew entries.
    std::function<QString(const QString &path)> hebrew_state;
    // Writes the songs' Hebrew tags reversed for Traktor (the names also wait for Traktor's
    // collection, written at once when Traktor is closed) or back to normal Hebrew, on a worker;
    // done gets what was done, on the GUI thread. None: the song menu offers no Hebrew entries.
    std::function<void(const QStringList &paths, bool reverse, std::function<void(const HebrewChange &)> done)>
        hebrew_write;
};

// The services the search windows use; the shell fills them in at start-up.
PopupServices &services();

} // namespace velmora::ui
