#pragma once
// What the deck loader needs of parts built elsewhere: the screen reading, the session report's
// counters and miss records, Serato's record of its decks, and the library's word on where a
// song's file is. Every hook has a default, so a loader made with `LoaderServices{}` works
// against the real screen reader; tests put their own in.
#include "library/places.h"
#include "platform/sysutil.h"
#include "screen/traktor_view.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <utility>

class QDrag;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::loader {

// One deck that was not found or refused a drop, for the DJ session's report (fields in the
// order the report keeps them; `at` is added by the report itself).
struct MissRecord {
    QString deck;
    QString why;
    QString via;
    QString software;
    QString version;
    QString window;
    double scale = 0;
    std::optional<QStringList> seen;
    bool browser = false;
};

// Serato's decks now: Serato deck number (1, 2, ...) to (load time, full file path).
using SeratoDecks = std::map<int, std::pair<double, QString>>;

struct LoaderServices {
    // Screen reading. Defaults: the shared screen reader through the running operating-system layer.
    std::function<std::optional<screen::ScreenShot>()> capture;
    std::function<std::optional<screen::LookResult>(const screen::ScreenShot &, bool reuse)> analyze;
    std::function<void()> forget_last_look;
    // What the DJ program's window shows inside a rectangle now (screen coordinates; a null
    // picture: none), to check a look against. Default: the window's own pixels where the layer
    // takes them, else the screen without this program's windows.
    std::function<QImage(const platform::Rect &)> grab;
    // The session report. Default: nothing is counted or recorded (as outside the tester edition).
    std::function<void(const QString &name)> count;
    std::function<void(const MissRecord &miss)> deck_miss;
    // Serato's library folders and record of its decks. Default: no folders, no record, no live
    // session, so the Serato check stays silent.
    std::function<QStringList(core::settings::Settings *)> serato_find_dirs;
    std::function<SeratoDecks(const QStringList &)> serato_loaded_now;
    std::function<std::optional<QString>(const QStringList &)> serato_live_session;
    // Where a song's file is: there, gone, or on a drive that is away (a look that may hang on a
    // sleeping drive or a share that stopped answering; the loader gives it a time limit).
    // Default: the library's judgement, library::song_place.
    std::function<library::SongPlace(const QString &path)> song_place;
    // The Qt drag itself (exec with the allowed and default actions). Default: QDrag::exec.
    std::function<Qt::DropAction(QDrag *, Qt::DropActions, Qt::DropAction)> exec_drag;

    // Fills every empty hook with its default.
    LoaderServices complete() const;
};

} // namespace velmora::loader
