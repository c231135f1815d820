#pragma once
// The whole-library change: a plan of the songs to turn, a backup of their old tags, the writes
// song by song, and the undo of the last change.
#include "hebrew/hebtag_text.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora::hebrew::hebtag {

struct PlanItem {
    QString path;
    Names old_names, new_names;
};
using Progress = std::function<void(int done, int total)>;
using Stop = std::function<bool()>;

QString backup_dir();
QList<PlanItem> plan_library(const QStringList &paths, const QString &direction, const Progress &progress = {},
                             const Stop &stop = {});
struct Applied {
    QStringList written;
    QString backup;
};
// Backs up the old tags, then writes song by song; `stop` ends the loop between songs.
Applied apply_library(const QList<PlanItem> &plan, const QString &direction, const Progress &progress = {},
                      const Stop &stop = {});
struct Backup {
    QString path, direction;
};
std::optional<Backup> last_backup();
// Puts back the tags of a backup and marks it used. Throws when the backup cannot be read (it
// stays on offer).
QStringList undo_library(const QString &backup, const Progress &progress = {});

} // namespace velmora::hebrew::hebtag
