#include "loader/services.h"

#include "platform/sysutil.h"
#include "screen/analysis.h"
#include "screen/capture.h"

#include <QDrag>

namespace velmora::loader {

LoaderServices LoaderServices::complete() const {
    LoaderServices s = *this;
    if (!s.capture)
        s.capture = [] { return traktor_view::capture(); };
    if (!s.analyze)
        s.analyze = [](const traktor_view::ScreenShot &shot, bool reuse) { return traktor_view::analyze(shot, reuse); };
    if (!s.forget_last_look)
        s.forget_last_look = [] { traktor_view::forget_last_look(); };
    if (!s.count)
        s.count = [](const QString &) {};
    if (!s.deck_miss)
        s.deck_miss = [](const MissRecord &) {};
    if (!s.serato_find_dirs)
        s.serato_find_dirs = [](settings::Settings *) { return QStringList(); };
    if (!s.serato_loaded_now)
        s.serato_loaded_now = [](const QStringList &) { return SeratoDecks(); };
    if (!s.serato_live_session)
        s.serato_live_session = [](const QStringList &) { return std::optional<QString>(); };
    if (!s.exec_drag)
        s.exec_drag = [](QDrag *drag, Qt::DropActions allowed, Qt::DropAction def) { return drag->exec(allowed, def); };
    return s;
}

} // namespace velmora::loader
