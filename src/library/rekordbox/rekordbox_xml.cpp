#include "library/rekordbox/rekordbox_xml.h"

#include "core/jsonvalue.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "library/collections.h"
#include "library/filestatus.h"
#include "library/internal.h"
#include "library/places.h"
#include "text/keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcRekordbox, "velmora.rekordbox_xml")

namespace velmora::library::rekordbox_xml {

namespace {

constexpr qint64 MARK_BYTES = 600;
constexpr qint64 MIN_SIZE = 200;

QString attr(const pugi::xml_node &n, const char *name) { return QString::fromUtf8(n.attribute(name).value()); }

QString trimmed(const pugi::xml_node &n, const char *name) { return detail::trim_spaces(attr(n, name)); }

// A decimal number (white space around it allowed), 0 when missing or not a number.
double num(const pugi::xml_node &n, const char *name) {
    const QString s = attr(n, name).trimmed();
    if (s.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok ? v : 0.0;
}

qint64 whole(double v) {
    if (!std::isfinite(v))
        return 0;
    if (std::fabs(v) >= 9.2e18)
        return 0;
    return qint64(std::trunc(v));
}

// "%XX" as one byte each, the bytes read as UTF-8; a "%" without two hex digits stays.
QString percent_decode(const QString &s) {
    const QByteArray in = s.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out += char(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

void read_file(pugi::xml_document &doc, QByteArray &bytes, const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw XmlError(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()).toStdString());
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw XmlError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
    // Default parsing skips a DOCTYPE whole and expands only the five built-in entities and
    // character references: an entity declared in the file is never expanded, nor is anything
    // read through one.
    const pugi::xml_parse_result r =
        doc.load_buffer_inplace(bytes.data(), std::size_t(bytes.size()), pugi::parse_default);
    if (!r)
        throw XmlError(QStringLiteral("%1 is not well-formed XML: %2 at byte %3")
                           .arg(path, QString::fromUtf8(r.description()))
                           .arg(qint64(r.offset))
                           .toStdString());
}

struct Walker {
    const QHash<QString, QString> &by_id;
    const QHash<QString, QString> &by_location;
    bool windows;
    NameMap &playlists;
    QList<HistorySet> &history;

    void walk(const pugi::xml_node &node, bool in_history) {
        for (pugi::xml_node n : node.children("NODE")) {
            const QString name = trimmed(n, "Name");
            if (std::strcmp(n.attribute("Type").value(), "0") == 0 && n.attribute("Type")) {
                walk(n, in_history || HISTORY_FOLDERS().contains(name.toLower()));
                continue;
            }
            const char *key_type = n.attribute("KeyType").value();
            const bool keyed_by_id = !n.attribute("KeyType") || std::strcmp(key_type, "0") == 0;
            QStringList paths;
            for (pugi::xml_node t : n.children("TRACK")) {
                const QString key = attr(t, "Key");
                if (keyed_by_id) {
                    auto it = by_id.constFind(key);
                    if (it != by_id.constEnd())
                        paths << *it;
                    continue;
                }
                auto it = by_location.constFind(key);
                if (it != by_location.constEnd())
                    paths << *it;
                else if (const std::optional<QString> p = location_to_path(key, windows))
                    paths << *p;
            }
            if (in_history) {
                if (!paths.isEmpty())
                    history.append({name, paths});
            } else if (!name.isEmpty()) {
                for (const QString &p : paths)
                    playlists[path_key(p)].append(name);
            }
        }
    }
};

} // namespace

const QStringList &HISTORY_FOLDERS() {
    static const QStringList names{QStringLiteral("history"), QStringLiteral("היסטוריה")};
    return names;
}

std::optional<QString> location_to_path(const QString &loc, bool windows) {
    if (loc.isEmpty())
        return std::nullopt;
    QString rest = loc;
    for (const char *prefix : {"file://localhost/", "file:///", "file://"}) {
        const QLatin1String pre(prefix);
        if (rest.startsWith(pre, Qt::CaseInsensitive)) {
            rest = rest.mid(pre.size());
            break;
        }
    }
    const QString text = percent_decode(rest);
    if (text.size() >= 2 && text[1] == u':') {
        if (!windows)
            return std::nullopt;
        return clean_windows_path(text);
    }
    if (!windows) {
        qsizetype i = 0;
        while (i < text.size() && text[i] == u'/')
            ++i;
        return u'/' + text.mid(i);
    }
    if (text.startsWith(QLatin1String("//")) || text.startsWith(QLatin1String("\\\\")))
        return clean_windows_path(text);
    return std::nullopt;
}

ReaderTriple load(const QString &path, bool windows) {
    pugi::xml_document doc;
    QByteArray bytes;
    read_file(doc, bytes, path);
    const pugi::xml_node root = doc.document_element();

    ReaderTriple out;
    QHash<QString, QString> by_id, by_location;
    if (const pugi::xml_node collection = root.child("COLLECTION")) {
        for (pugi::xml_node t = collection.first_child(); t;) {
            if (t.type() == pugi::node_element && std::strcmp(t.name(), "TRACK") == 0) {
                const QString loc = attr(t, "Location");
                if (const std::optional<QString> p = location_to_path(loc, windows)) {
                    SongEntry track(*p);
                    track.title = trimmed(t, "Name");
                    track.artist = trimmed(t, "Artist");
                    track.album = trimmed(t, "Album");
                    track.in_rekordbox = true;
                    track.bpm = round2(num(t, "AverageBpm"));
                    track.key = keys::normalize_key_text(attr(t, "Tonality"));
                    track.playcount = int(whole(num(t, "PlayCount")));
                    const qint64 kbps = whole(num(t, "BitRate"));
                    track.bitrate = kbps > 0 && kbps < 5000 ? int(kbps) : 0;
                    track.size = whole(num(t, "Size"));
                    track.genre = trimmed(t, "Genre");
                    out.tracks.insert_or_assign(path_key(*p), std::move(track));
                    const QString id = attr(t, "TrackID");
                    if (!id.isEmpty())
                        by_id.insert(id, *p);
                    by_location.insert(loc, *p);
                }
            }
            // Every TRACK at any depth, in document order.
            if (pugi::xml_node c = t.first_child()) {
                t = c;
                continue;
            }
            while (t && !t.next_sibling() && t != collection)
                t = t.parent();
            if (!t || t == collection)
                break;
            t = t.next_sibling();
        }
    }
    if (const pugi::xml_node lists = root.child("PLAYLISTS"))
        Walker{by_id, by_location, windows, out.playlists, out.history}.walk(lists, false);

    qCInfo(lcRekordbox, "Rekordbox XML %s: %d songs, %d in playlists, %d history sets",
           qUtf8Printable(QFileInfo(path).fileName()), int(out.tracks.size()), int(out.playlists.size()),
           int(out.history.size()));
    return out;
}

bool is_rekordbox_xml(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(MARK_BYTES);
    return head.contains("<DJ_PLAYLISTS");
}

std::optional<QString> find_xml(const settings::Settings *settings) {
    QString chosen;
    if (settings) {
        const jsonvalue::Value v = settings->get(QStringLiteral("rb_xml"));
        if (v.is_string())
            chosen = v.to_string();
    }
    if (!chosen.isEmpty()) {
        const std::optional<FileStatus> st = file_status(chosen);
        if (st && !st->is_dir)
            return chosen;
    }
    const QDir home(home_dir());
    QString docs;
    try {
        docs = documents_dir();
    } catch (...) {
        docs.clear();
    }
    if (docs.isEmpty())
        docs = home.filePath(QStringLiteral("Documents"));
    QStringList folders;
    QSet<QString> seen;
    for (const QString &f : {docs, home.filePath(QStringLiteral("Desktop")), home.filePath(QStringLiteral("Music")),
                             home.filePath(QStringLiteral("Downloads"))}) {
        const QString key = QDir::cleanPath(f);
        if (!seen.contains(key)) {
            seen.insert(key);
            folders << f;
        }
    }
    QStringList kept;
    for (const QString &folder : folders) {
        QStringList candidates = list_matching(folder, QStringLiteral(".xml"));
        const QDir dir(folder);
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
            if (!sub.startsWith(u'.'))
                candidates += list_matching(dir.filePath(sub), QStringLiteral(".xml"));
        for (const QString &c : candidates) {
            const std::optional<FileStatus> st = file_status(c);
            if (st && !st->is_dir && st->size > MIN_SIZE && is_rekordbox_xml(c))
                kept << c;
        }
    }
    std::optional<QString> best;
    double best_time = 0;
    for (const QString &k : kept) {
        const std::optional<FileStatus> st = file_status(k);
        if (!st)
            throw XmlError(QStringLiteral("%1 went away during the search").arg(k).toStdString());
        if (!best || st->mtime > best_time) {
            best = k;
            best_time = st->mtime;
        }
    }
    return best;
}

Location RekordboxLibrary::locate(const settings::Settings *settings) {
    const std::optional<QString> path = find_xml(settings);
    return path ? Location{{*path}, {}} : Location{};
}

std::optional<Stamp> RekordboxLibrary::stamp(const Location &where) {
    // The export's path and modification time.
    const std::optional<FileStatus> st = file_status(where.places.value(0));
    if (!st)
        return std::nullopt;
    return Stamp{{where.places.value(0), st->mtime, 0}};
}

ReaderTriple RekordboxLibrary::load(const Location &where) {
    return rekordbox_xml::load(where.places.value(0), core::is_win);
}

} // namespace velmora::library::rekordbox_xml
