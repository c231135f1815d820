#pragma once
// The settings store: every user setting in one file, settings.json in the data folder, with the
// copy of the last good file beside it (settings.json.bak).
//
// One store is made by the shell and handed to every part; any thread may read or assign any key.
// Reading takes no lock and gives the stored value, else the key's default, else null. Assigning
// writes the whole file at once (temporary file, sync, atomic rename) before it returns.
#include "core/jsonvalue.h"

#include <QRecursiveMutex>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace velmora::core::settings {

using core::jsonvalue::Object;
using core::jsonvalue::Value;

// The settings file of this copy's data folder, and its backup (PATH + ".bak").
QString PATH();
QString BACKUP();
// The defaults table: every known key with its default, in the file's order.
const Object &DEFAULTS();
// Keys whose values are secrets: never logged, shown or sent.
bool is_secret(const QString &key);

class Settings {
public:
    // The store of the data folder's settings.json.
    Settings();
    // A store over another file (its backup is path + ".bak").
    explicit Settings(const QString &path);
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // The stored value, else the default, else null. Never waits for a save.
    Value get(const QString &key) const;
    Value operator[](const QString &key) const { return get(key); }
    // Stores the value and saves the whole file. False when the save failed (it is logged; the new
    // value stays in memory and goes out with the next good save).
    bool set(const QString &key, const Value &value);

    QString path() const { return m_path; }

    // The largest settings file read. The program's own file stays far below it: the 46 keys and
    // the lists that grow with use (hundreds of Telegram groups, learned drop spots for many window
    // sizes) come to a few hundred KB at most, Hebrew written as \u escapes included. Reading one
    // costs about five times its size in memory and 60 ms per MB (100 MB: 530 MB and 6 s before
    // the first window), so a larger file (another program's, or one grown by a fault) is taken
    // as damaged instead of slowing every start; at the cap a start costs some 20 MB and 0.25 s.
    static constexpr qint64 MAX_FILE_BYTES = 4 * 1024 * 1024;

    // The content of a settings file when it is a JSON object with at least one member and at
    // most MAX_FILE_BYTES long; else nothing.
    static std::optional<Object> read(const QString &path);
    // Writes the whole map to path (owner-only, retried while the rename is refused). Logs a failure.
    bool save(const QString &path);

private:
    void merge(const Object &from);
    std::shared_ptr<const Object> snapshot() const { return m_data.load(); }

    QString m_path;
    std::atomic<std::shared_ptr<const Object>> m_data;
    QRecursiveMutex m_lock;
    // The main file was damaged and no backup held, or it was too large: keep it aside before
    // replacing it.
    bool m_damaged = false;
};

} // namespace velmora::core::settings
