// The registry of reversed songs (held in memory, published to the library as an immutable
// object) and the queue of names for Traktor's collection (read fresh from disk each time). One
// short lock guards every read-change-save of either file.
#include "hebrew/hebtag_registry.h"

#include "core/fileio.h"
#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_p.h"
#include "library/reversed.h"
#include "library/track.h"

#include <QFile>
#include <QMap>

#include <atomic>
#include <mutex>

Q_LOGGING_CATEGORY(lcHebtag, "velmora.hebtag")

namespace velmora::hebrew::hebtag {

QString key_of(const QString &path) { return library::path_key(path); }

namespace {

using Map = QMap<QString, Entry>;

// The registry as the library and every reader see it: replaced whole on each change.
class Published final : public library::ReversedRegistry {
public:
    explicit Published(Map map) : m_map(std::move(map)) {}
    bool was_reversed(const QString &path) const override { return m_map.contains(key_of(path)); }
    std::optional<QString> display_tag(const QString &path, const QString &text) const override {
        const auto it = m_map.constFind(key_of(path));
        if (it == m_map.constEnd() || text.isEmpty())
            return std::nullopt;
        if (it->has_value() && !(*it)->contains(text))
            return std::nullopt;
        return untraktor(text);
    }
    const Map &map() const { return m_map; }

private:
    Map m_map;
};

std::mutex g_lock; // every read-change-save of the registry and the queue
std::atomic<std::shared_ptr<const Published>> g_published;
bool g_loaded = false; // under g_lock

QString reg_path() { return data_path(QStringLiteral("hebrew_reversed.json")); }
QString pending_path() { return data_path(QStringLiteral("hebrew_traktor_pending.json")); }

// A registry file's map; none when the file is not a registry.
std::optional<Map> parse_registry(const core::jsonvalue::Value &v) {
    Map map;
    if (const core::jsonvalue::Array *keys = v.array()) {
        for (const core::jsonvalue::Value &k : *keys)
            if (k.is_string())
                map.insert(k.to_string(), std::nullopt);
        return map;
    }
    const core::jsonvalue::Object *o = v.object();
    if (!o)
        return std::nullopt;
    for (const auto &[key, value] : *o) {
        if (value.is_array()) {
            map.insert(key, detail::texts_of(value));
        } else {
            map.insert(key, std::nullopt);
        }
    }
    return map;
}

// Under g_lock. A damaged file is moved aside as ".bad" and logged; the last good copy (".bak")
// is read in its place. Never replaced silently by an empty registry.
void load_locked() {
    if (g_loaded)
        return;
    g_loaded = true;
    Map map;
    const QString path = reg_path();
    if (QFile::exists(path)) {
        std::optional<Map> read;
        if (const std::optional<core::jsonvalue::Value> v = load_json(path))
            read = parse_registry(*v);
        if (read) {
            map = std::move(*read);
        } else {
            const QString bad = path + QStringLiteral(".bad");
            QFile::remove(bad);
            QFile::rename(path, bad);
            qCWarning(lcHebtag, "The registry of reversed songs was damaged; moved aside to %s", qUtf8Printable(bad));
            if (const std::optional<core::jsonvalue::Value> b = load_json(path + QStringLiteral(".bak")))
                if (std::optional<Map> from_bak = parse_registry(*b)) {
                    map = std::move(*from_bak);
                    qCWarning(lcHebtag, "Read %lld reversed songs from the registry's backup", qlonglong(map.size()));
                }
        }
    }
    g_published.store(std::make_shared<const Published>(std::move(map)));
}

std::shared_ptr<const Published> current() {
    std::shared_ptr<const Published> p = g_published.load();
    if (p)
        return p;
    std::lock_guard lock(g_lock);
    load_locked();
    return g_published.load();
}

// Under g_lock: publishes the new map and saves it, keeping the former file as ".bak".
void store_locked(Map map, bool save = true) {
    auto published = std::make_shared<const Published>(std::move(map));
    g_published.store(published);
    library::set_reversed_registry(published);
    if (!save)
        return;
    core::jsonvalue::Object o;
    const Map &m = published->map();
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        o.insert(it.key(),
                 it->has_value() ? core::jsonvalue::Value(detail::json_texts(**it)) : core::jsonvalue::Value());
    const QString path = reg_path();
    if (QFile::exists(path)) {
        const QString bak = path + QStringLiteral(".bak");
        QFile::remove(bak);
        core::fileio::copy_private(path, bak);
    }
    save_json(path, o);
}

core::jsonvalue::Object read_queue() {
    const std::optional<core::jsonvalue::Value> v = load_json(pending_path());
    return v ? v->to_object() : core::jsonvalue::Object();
}

QueueRecord record_of(const core::jsonvalue::Object &r) {
    return {r.value(QStringLiteral("path")).to_string(), r.value(QStringLiteral("title")).to_string(),
            r.value(QStringLiteral("artist")).to_string(), r.value(QStringLiteral("album")).to_string()};
}

core::jsonvalue::Object record(const QueueRecord &r) {
    return core::jsonvalue::Object{{QStringLiteral("path"), r.path},
                                   {QStringLiteral("title"), r.title},
                                   {QStringLiteral("artist"), r.artist},
                                   {QStringLiteral("album"), r.album}};
}

} // namespace

bool was_reversed(const QString &path) { return current()->was_reversed(path); }

std::optional<QString> display_tag(const QString &path, const QString &text) {
    return current()->display_tag(path, text);
}

std::optional<Entry> registry_entry(const QString &path) {
    const auto p = current();
    const auto it = p->map().constFind(key_of(path));
    if (it == p->map().constEnd())
        return std::nullopt;
    return *it;
}

void set_registry(const QString &path, const std::optional<QStringList> &written) {
    std::optional<Entry> entry;
    if (written)
        entry = Entry(*written);
    set_registry_many({{path, entry}});
}

void set_registry_many(const QList<std::pair<QString, std::optional<Entry>>> &changes, bool save) {
    std::lock_guard lock(g_lock);
    load_locked();
    Map map = g_published.load()->map();
    for (const auto &[path, entry] : changes) {
        if (entry)
            map.insert(key_of(path), *entry);
        else
            map.remove(key_of(path));
    }
    store_locked(std::move(map), save);
}

void install_registry() { library::set_reversed_registry(current()); }

void reset_registry_for_test() {
    std::lock_guard lock(g_lock);
    g_loaded = false;
    g_published.store(nullptr);
    library::set_reversed_registry(nullptr);
}

void queue_for_traktor(const QString &path, const Names &names) {
    queue_many({{path, names.title, names.artist, names.album}});
}

void queue_many(const QList<QueueRecord> &records) {
    std::lock_guard lock(g_lock);
    core::jsonvalue::Object q = read_queue();
    for (const QueueRecord &r : records)
        q.insert(key_of(r.path), record(r));
    save_json(pending_path(), q);
}

int pending_count() { return int(read_queue().size()); }

namespace detail {

QMap<QString, QueueRecord> queue_snapshot() {
    QMap<QString, QueueRecord> out;
    for (const auto &[key, value] : read_queue())
        if (const core::jsonvalue::Object *r = value.object())
            out.insert(key, record_of(*r));
    return out;
}

void take_from_queue(const QMap<QString, QueueRecord> &read) {
    std::lock_guard lock(g_lock);
    core::jsonvalue::Object q = read_queue();
    // Only what was read and is still the same record leaves: a song queued again meanwhile keeps
    // its newer names for the next pass.
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        const core::jsonvalue::Value *now = q.find(it.key());
        if (now && now->object() && record_of(*now->object()) == *it)
            q.remove(it.key());
    }
    save_json(pending_path(), q);
}

} // namespace detail

} // namespace velmora::hebrew::hebtag
