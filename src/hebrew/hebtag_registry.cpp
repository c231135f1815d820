// The small files of the Hebrew tags: the registry of reversed songs (held in memory, published
// to the library as an immutable object) and the queue of names for Traktor's collection (read
// fresh from disk each time). One short lock guards every read-change-save of either file.
#include "hebrew/hebtag.h"
#include "hebrew/hebtag_p.h"

#include "core/fileio.h"
#include "core/paths.h"
#include "library/reversed.h"
#include "library/track.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <atomic>
#include <mutex>

Q_LOGGING_CATEGORY(lcHebtag, "velmora.hebtag")

namespace velmora::hebtag {

QString data_path(const QString &name) { return paths::data_dir() + QLatin1Char('/') + name; }

std::optional<QJsonValue> load_json(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

namespace {

void write_string(QByteArray &out, const QString &s) {
    QString esc;
    esc.reserve(s.size() + 2);
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"': esc += QLatin1String("\\\""); break;
        case u'\\': esc += QLatin1String("\\\\"); break;
        case u'\n': esc += QLatin1String("\\n"); break;
        case u'\r': esc += QLatin1String("\\r"); break;
        case u'\t': esc += QLatin1String("\\t"); break;
        case u'\b': esc += QLatin1String("\\b"); break;
        case u'\f': esc += QLatin1String("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                esc += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                esc += c;
        }
    }
    out += '"';
    out += esc.toUtf8();
    out += '"';
}

const QStringList &key_order() {
    static const QStringList order = {QStringLiteral("path"),  QStringLiteral("title"),     QStringLiteral("artist"),
                                      QStringLiteral("album"), QStringLiteral("ext"),       QStringLiteral("size"),
                                      QStringLiteral("sig"),   QStringLiteral("direction"), QStringLiteral("files")};
    return order;
}

void write_value(QByteArray &out, const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += "null"; break;
    case QJsonValue::Bool: out += v.toBool() ? "true" : "false"; break;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            out += QByteArray::number(qint64(d));
        else
            out += QByteArray::number(d, 'g', 17);
        break;
    }
    case QJsonValue::String: write_string(out, v.toString()); break;
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        if (a.isEmpty()) {
            out += "[]";
            break;
        }
        out += "[\n";
        for (qsizetype i = 0; i < a.size(); ++i) {
            write_value(out, a.at(i));
            out += i + 1 < a.size() ? ",\n" : "\n";
        }
        out += ']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        if (o.isEmpty()) {
            out += "{}";
            break;
        }
        QStringList keys;
        for (const QString &k : key_order())
            if (o.contains(k))
                keys << k;
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!key_order().contains(it.key()))
                keys << it.key();
        out += "{\n";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            write_string(out, keys[i]);
            out += ": ";
            write_value(out, o.value(keys[i]));
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        out += '}';
        break;
    }
    }
}

} // namespace

QByteArray json_text(const QJsonValue &data) {
    QByteArray out;
    write_value(out, data);
    return out;
}

void save_json(const QString &path, const QJsonValue &data) {
    // Every such file lies in the data folder: the owner's alone.
    const fileio::WriteResult r = fileio::write_file(path, json_text(data), fileio::OWNER_ONLY);
    if (!r.ok())
        throw WriteError("cannot save " + path.toStdString() + ": " + r.error.toStdString());
}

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
std::optional<Map> parse_registry(const QJsonValue &v) {
    Map map;
    if (v.isArray()) {
        for (const QJsonValue &k : v.toArray())
            if (k.isString())
                map.insert(k.toString(), std::nullopt);
        return map;
    }
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it->isArray()) {
            QStringList list;
            for (const QJsonValue &t : it->toArray())
                list << t.toString();
            map.insert(it.key(), list);
        } else {
            map.insert(it.key(), std::nullopt);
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
        if (const std::optional<QJsonValue> v = load_json(path))
            read = parse_registry(*v);
        if (read) {
            map = std::move(*read);
        } else {
            const QString bad = path + QStringLiteral(".bad");
            QFile::remove(bad);
            QFile::rename(path, bad);
            qCWarning(lcHebtag, "The registry of reversed songs was damaged; moved aside to %s", qUtf8Printable(bad));
            if (const std::optional<QJsonValue> b = load_json(path + QStringLiteral(".bak")))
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
    QJsonObject o;
    const Map &m = published->map();
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        o.insert(it.key(), it->has_value() ? QJsonValue(QJsonArray::fromStringList(**it)) : QJsonValue());
    const QString path = reg_path();
    if (QFile::exists(path)) {
        const QString bak = path + QStringLiteral(".bak");
        QFile::remove(bak);
        fileio::copy_private(path, bak);
    }
    save_json(path, o);
}

QJsonObject read_queue() {
    const std::optional<QJsonValue> v = load_json(pending_path());
    return v && v->isObject() ? v->toObject() : QJsonObject();
}

QJsonObject record(const QueueRecord &r) {
    return QJsonObject{{QStringLiteral("path"), r.path},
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
    QJsonObject q = read_queue();
    for (const QueueRecord &r : records)
        q.insert(key_of(r.path), record(r));
    save_json(pending_path(), q);
}

int pending_count() { return int(read_queue().size()); }

namespace detail {

QJsonObject queue_snapshot() { return read_queue(); }

void take_from_queue(const QJsonObject &read) {
    std::lock_guard lock(g_lock);
    QJsonObject q = read_queue();
    // Only what was read and is still the same record leaves: a song queued again meanwhile keeps
    // its newer names for the next pass.
    for (auto it = read.begin(); it != read.end(); ++it)
        if (q.contains(it.key()) && q.value(it.key()) == *it)
            q.remove(it.key());
    save_json(pending_path(), q);
}

} // namespace detail

} // namespace velmora::hebtag
