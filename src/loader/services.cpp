/*
 * Builds a hook set in which no hook is empty, so the loader can call them without testing first.
 * Hooks already filled stay as they are. The empty ones go to the screen reader, the platform
 * layer or the library, or to a stub that does nothing or gives an empty answer.
 */
#include "loader/services.h"

#include "platform/sysutil.h"
#include "screen/analysis.h"
#include "screen/capture.h"

#include <QDrag>

namespace velmora::loader {

LoaderServices LoaderServices::complete() const {
    // The defaults go into a copy: the object itself keeps its empty hooks, so the caller must use
    // the returned set.
    LoaderServices s = *this;
    if (!s.capture)
        s.capture = [] { return screen::capture(); };
    if (!s.analyze)
        s.analyze = [](const screen::ScreenShot &shot, bool reuse) { return screen::analyze(shot, reuse); };
    if (!s.forget_last_look)
        s.forget_last_look = [] { screen::forget_last_look(); };
    // Without a picture both ways end in a null QImage: the window grab through value_or, a thrown
    // std::exception through the catch.
    if (!s.grab)
        s.grab = [](const platform::Rect &rect) {
            try {
                if (platform::GRAB_WINDOW_ALWAYS())
                    return platform::grab_window(std::nullopt, rect).value_or(QImage());
                return platform::grab_screen_clear(rect);
            } catch (const std::exception &) {
                return QImage(); // no picture (the screenshot program failed)
            }
        };
    if (!s.count)
        s.count = [](const QString &) {};
    if (!s.deck_miss)
        s.deck_miss = [](const MissRecord &) {};
    if (!s.serato_find_dirs)
        s.serato_find_dirs = [](core::settings::Settings *) { return QStringList(); };
    if (!s.serato_loaded_now)
        s.serato_loaded_now = [](const QStringList &) { return SeratoDecks(); };
    if (!s.serato_live_session)
        s.serato_live_session = [](const QStringList &) { return std::optional<QString>(); };
    if (!s.song_place)
        s.song_place = [](const QString &path) { return library::song_place(path); };
    if (!s.exec_drag)
        s.exec_drag = [](QDrag *drag, Qt::DropActions allowed, Qt::DropAction def) {
            return platform::exec_drag(drag, allowed, def);
        };
    return s;
}

} // namespace velmora::loader
