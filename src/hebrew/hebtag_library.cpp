// The library-wide change: a plan read from the tags, a backup of the old tags (and of each
// song's registry entry) written before any song is touched, then the songs one by one, each
// under its own lock with its registry entry; the undo puts back exactly what the backup holds.
#include "hebrew/hebtag_library.h"

#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_p.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_song.h"
#include "hebrew/hebtag_write.h"

#include "core/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::hebrew::hebtag {

namespace {

constexpr int SAVE_EVERY = 50;

core::jsonvalue::Object names_json(const Names &n) {
    return {
        {QStringLiteral("title"), n.title}, {QStringLiteral("artist"), n.artist}, {QStringLiteral("album"), n.album}};
}

Names names_of(const core::jsonvalue::Value &v) {
    const core::jsonvalue::Object o = v.to_object();
    return {o.value(QStringLiteral("title")).to_string(), o.value(QStringLiteral("artist")).to_string(),
            o.value(QStringLiteral("album")).to_string()};
}

// A registry entry in a backup: false when the song was not registered.
core::jsonvalue::Value entry_json(const std::optional<Entry> &e) {
    if (!e)
        return false;
    if (!e->has_value())
        return {};
    return detail::json_texts(**e);
}

std::optional<Entry> entry_of(const core::jsonvalue::Value &v) {
    if (v.is_bool())
        return std::nullopt;
    if (v.is_array())
        return Entry(detail::texts_of(v));
    return Entry(std::nullopt);
}

core::jsonvalue::Object backup_json(const QString &direction, core::jsonvalue::Array files) {
    return {{QStringLiteral("direction"), direction}, {QStringLiteral("files"), std::move(files)}};
}

// The registry (changed in memory song by song) and the queue records gathered since the last
// save reach the disk every few songs and at the end.
struct Pending {
    QList<QueueRecord> queue;
    void flush() {
        set_registry_many({}, true);
        if (!queue.isEmpty())
            queue_many(queue);
        queue.clear();
    }
};

} // namespace

QString backup_dir() { return data_path(QStringLiteral("hebrew library backups")); }

QList<PlanItem> plan_library(const QStringList &paths, const QString &direction, const Progress &progress,
                             const Stop &stop) {
    const bool normal = direction == QLatin1String("normal");
    QList<PlanItem> plan;
    const int total = int(paths.size());
    for (int i = 0; i < total; ++i) {
        if (stop && stop())
            break;
        if (progress && i % 200 == 0)
            progress(i, total);
        try {
            const std::optional<Change> c = normal ? restored_change(paths[i]) : reversed_change(paths[i]);
            if (c)
                plan.append({paths[i], c->old_names, c->new_names});
        } catch (const std::exception &) {
            // A song that cannot be read is left out of the plan.
        }
    }
    return plan;
}

Applied apply_library(const QList<PlanItem> &plan, const QString &direction, const Progress &progress,
                      const Stop &stop) {
    const bool normal = direction == QLatin1String("normal");
    const QString folder = backup_dir();
    if (!core::fileio::make_private_dir(folder))
        throw WriteError("cannot create the backup folder");
    const QString backup = detail::free_stamped_name(folder, direction, QStringLiteral(".json"));
    core::jsonvalue::Array files;
    for (const PlanItem &item : plan)
        files.emplace_back(
            core::jsonvalue::Array{item.path, names_json(item.old_names), entry_json(registry_entry(item.path))});
    save_json(backup, backup_json(direction, files));

    Applied result{{}, backup};
    Pending pending;
    const int total = int(plan.size());
    int i = 0;
    for (; i < total; ++i) {
        if (stop && stop())
            break;
        if (progress && i % SAVE_EVERY == 0)
            progress(i, total);
        const PlanItem &item = plan[i];
        {
            // The song's write and its registry entry go together; other writers (the song
            // menu, a download, Traktor's collection) wait at most for this one song.
            detail::SongLock lock(item.path);
            try {
                write_song(item.path, {item.new_names, false});
            } catch (const std::exception &e) {
                qCCritical(lcHebtag, "hebrew library %s %s\n%s", qUtf8Printable(direction), qUtf8Printable(item.path),
                           e.what());
                continue;
            }
            const std::optional<Entry> entry =
                normal ? std::nullopt : std::optional<Entry>(Entry(detail::triple(item.new_names)));
            set_registry_many({{item.path, entry}}, false);
        }
        if (!normal)
            pending.queue.append({item.path, item.new_names.title, item.new_names.artist, item.new_names.album});
        result.written << item.path;
        if (result.written.size() % SAVE_EVERY == 0)
            pending.flush();
    }
    pending.flush();
    if (i < total) {
        // Stopped between songs: the backup lists only what was changed.
        files.resize(size_t(i));
        save_json(backup, backup_json(direction, std::move(files)));
    }
    qCInfo(lcHebtag, "hebrew library %s: %lld of %d files, backup %s", qUtf8Printable(direction),
           qlonglong(result.written.size()), total, qUtf8Printable(backup));
    return result;
}

std::optional<Backup> last_backup() {
    const QDir dir(backup_dir());
    if (!dir.exists())
        return std::nullopt;
    std::optional<std::pair<QDateTime, QString>> newest;
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const std::pair<QDateTime, QString> k{QFileInfo(dir.filePath(name)).lastModified(), name};
        if (!newest || k > *newest)
            newest = k;
    }
    if (!newest)
        return std::nullopt;
    const QString path = dir.filePath(newest->second);
    const std::optional<core::jsonvalue::Value> v = load_json(path);
    QString direction = QStringLiteral("normal");
    if (v && v->to_object().value(QStringLiteral("direction")).is_string())
        direction = v->to_object().value(QStringLiteral("direction")).to_string();
    return Backup{path, direction};
}

QStringList undo_library(const QString &backup, const Progress &progress) {
    const std::optional<core::jsonvalue::Value> v = load_json(backup);
    if (!v || !v->is_object())
        throw WriteError("the backup cannot be read: " + backup.toStdString());
    const core::jsonvalue::Object b = v->to_object();
    const QString direction = b.value(QStringLiteral("direction")).to_string(QStringLiteral("normal"));
    const bool normal = direction == QLatin1String("normal");
    const core::jsonvalue::Array files = b.value(QStringLiteral("files")).to_array();
    QStringList written;
    Pending pending;
    for (size_t i = 0; i < files.size(); ++i) {
        if (progress && i % SAVE_EVERY == 0)
            progress(int(i), int(files.size()));
        const core::jsonvalue::Array row = files[i].to_array();
        const QString path = row.empty() ? QString() : row[0].to_string();
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        const Names old = names_of(row.size() > 1 ? row[1] : core::jsonvalue::Value());
        {
            detail::SongLock lock(path);
            try {
                // Exactly what was there: an empty name is written back as empty.
                write_song(path, {old, true});
            } catch (const std::exception &e) {
                qCCritical(lcHebtag, "hebrew undo %s\n%s", qUtf8Printable(path), e.what());
                continue;
            }
            // The entry the song had before the change; a backup without it: none.
            const std::optional<Entry> entry = row.size() > 2 ? entry_of(row[2]) : std::nullopt;
            set_registry_many({{path, entry}}, false);
        }
        if (!normal)
            pending.queue.append({path, old.title, old.artist, old.album});
        written << path;
        if (written.size() % SAVE_EVERY == 0)
            pending.flush();
    }
    pending.flush();
    const QString done = backup.left(backup.size() - 5) + QStringLiteral(" (undone).done");
    QFile::remove(done);
    if (!QFile::rename(backup, done))
        throw WriteError("cannot mark the backup as undone: " + backup.toStdString());
    qCInfo(lcHebtag, "hebrew library undo (%s): %lld files from %s", qUtf8Printable(direction),
           qlonglong(written.size()), qUtf8Printable(backup));
    return written;
}

} // namespace velmora::hebrew::hebtag
