/*
 * Turns a rekordbox XML export into songs, a list of playlist names per song and history sets, and
 * finds such an export on disk when the settings name none. A load parses the file in place,
 * collects the keys the playlists use, reads the collection's songs while noting the paths behind
 * those keys, then walks the playlists to resolve them. That order matters, since the walk depends
 * on the maps the collection pass fills. Keys and attribute values are views into the parsed
 * bytes, so they are valid only during the load. RekordboxLibrary offers the search, the stamp and
 * the load as its methods.
 */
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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

Q_LOGGING_CATEGORY(lcRekordbox, "velmora.rekordbox_xml")

namespace velmora::library::rekordbox_xml {

namespace {

constexpr qint64 MARK_BYTES = 600;
// A candidate must be larger than this many bytes before the search opens it to look for the root
// tag.
constexpr qint64 MIN_SIZE = 200;

QString attr(const pugi::xml_node &n, const char *name) { return QString::fromUtf8(n.attribute(name).value()); }

QString trimmed(const pugi::xml_node &n, const char *name) { return detail::trim_spaces(attr(n, name)); }

// Truncates towards zero, so 3.9 gives 3 and -3.9 gives -3. NaN, infinities and magnitudes from
// 9.2e18 up give 0, because converting a double beyond the range of qint64 is undefined behaviour.
qint64 whole(double v) {
    if (!std::isfinite(v))
        return 0;
    if (std::fabs(v) >= 9.2e18)
        return 0;
    return qint64(std::trunc(v));
}

// "%XX" as one byte each, the bytes read as UTF-8; a "%" without two hex digits stays.
QString percent_decode(const QString &s) {
    // Decoding works on bytes, not characters, because one character may span several escapes:
    // "%C3%A9" becomes the bytes C3 A9, which only together read as "é".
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
        // Both digits must lie inside the text, so a "%4" at the very end is copied as it stands.
        if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out += char(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

// The parse writes into bytes and leaves the names and values of doc pointing there. The caller
// must therefore keep bytes alive and unchanged for as long as it reads doc. Every failure is
// thrown as XmlError.
void read_file(pugi::xml_document &doc, QByteArray &bytes, const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw XmlError(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()).toStdString());
    bytes = f.readAll();
    // readAll reports no failure itself: without this check a read that broke off would go to the
    // parser as a shorter file.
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

// A number as num reads it, of the export's bytes: the plain form at once.
double num(std::string_view s) {
    if (s.empty())
        return 0.0;
    if (const std::optional<double> v = plain_decimal(s))
        return *v;
    const QString t = QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

// Text with the white space at both ends removed.
QString trimmed_text(QByteArrayView b) {
    QString s = QString::fromUtf8(b);
    // With a visible ASCII character at both ends there is nothing to trim. A byte from 0x80 up
    // may belong to a space beyond ASCII, so such text takes the slower way.
    if (!b.isEmpty() && uchar(b.front()) > ' ' && uchar(b.front()) < 0x80 && uchar(b.back()) > ' ' &&
        uchar(b.back()) < 0x80)
        return s;
    return detail::trim_spaces(s);
}

QString key_text(QByteArrayView b) { return text::keys::normalize_key_text(QString::fromUtf8(b)); }

// location_to_path of a location as the export holds it, with the path's key. A location of ASCII
// on this computer's rules, by far the most, is decoded from its bytes at once.
std::optional<std::pair<QString, QByteArray>> song_path(std::string_view loc, bool windows, QByteArray &decoded) {
    // The general way, through location_to_path. The faster way below has to give the same path
    // for the same location, so a change to the rules in one must be made in the other.
    const auto slow = [&]() -> std::optional<std::pair<QString, QByteArray>> {
        std::optional<QString> p = location_to_path(QString::fromUtf8(loc.data(), qsizetype(loc.size())), windows);
        if (!p)
            return std::nullopt;
        QByteArray key = path_key_utf8(*p);
        return std::pair{std::move(*p), std::move(key)};
    };
    if (windows || loc.empty() || !std::all_of(loc.begin(), loc.end(), [](char c) { return uchar(c) < 0x80; }))
        return slow();
    for (const std::string_view prefix : {"file://localhost/", "file:///", "file://"}) {
        if (loc.size() >= prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), loc.begin(), [](char a, char b) { return a == (b | 0x20); })) {
            loc.remove_prefix(prefix.size());
            break;
        }
    }
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    // The decoded text after a "/" kept in front.
    decoded.resize(qsizetype(loc.size()) + 1);
    char *o = decoded.data();
    *o++ = '/';
    // Copies whole runs up to the next "%" and decodes there. "Users/me/A%20B.mp3" is copied as
    // "Users/me/A", then a space, then "B.mp3", giving "/Users/me/A B.mp3". A "%" without two hex
    // digits is copied alone and the scan goes on right after it.
    for (std::size_t i = 0; i < loc.size();) {
        const void *pct = std::memchr(loc.data() + i, '%', loc.size() - i);
        const std::size_t stop = pct ? std::size_t(static_cast<const char *>(pct) - loc.data()) : loc.size();
        o = std::copy(loc.data() + i, loc.data() + stop, o);
        i = stop;
        if (i == loc.size())
            break;
        if (i + 2 < loc.size() && hex(loc[i + 1]) >= 0 && hex(loc[i + 2]) >= 0) {
            *o++ = char(hex(loc[i + 1]) * 16 + hex(loc[i + 2]));
            i += 3;
        } else {
            *o++ = '%';
            ++i;
        }
    }
    decoded.truncate(o - decoded.data());
    if (decoded.size() > 1 && uchar(decoded[1]) >= 0x80)
        return slow(); // its first letter beyond ASCII: the second is found as text
    // Index 2 is the second character of the location, since index 0 holds the added "/". This is
    // the same test as text[1] in location_to_path.
    if (decoded.size() > 2 && decoded[2] == ':')
        return std::nullopt; // a drive, as in C:
    // "/" and the text without its leading "/".
    qsizetype lead = 1;
    // Extra slashes at the front are dropped: "//Users/a.mp3" has lead 2, one byte is removed, and
    // "/Users/a.mp3" remains.
    while (lead < decoded.size() && decoded[lead] == '/')
        ++lead;
    decoded.remove(1, lead - 1);
    QString path = QString::fromUtf8(decoded);
    QByteArray key = utf8_path_key(decoded, path);
    return std::pair{std::move(path), std::move(key)};
}

// Resolves the playlist tree against the collection. It holds references only: the two maps must
// be filled before the walk and the results are written straight into the caller's containers.
struct Walker {
    const std::unordered_map<std::string_view, QString> &by_id;
    const std::unordered_map<std::string_view, QString> &by_location;
    bool windows;
    NameMap &playlists;
    QList<HistorySet> &history;

    void walk(const pugi::xml_node &node, bool in_history) {
        for (pugi::xml_node n : node.children("NODE")) {
            const QString name = trimmed(n, "Name");
            // Type "0" marks a folder; a NODE with another Type, or with none, is read as a
            // playlist. Once a folder's name is one of HISTORY_FOLDERS, everything below it counts
            // as history, however deep. A playlist with such a name does not start history.
            if (std::strcmp(n.attribute("Type").value(), "0") == 0 && n.attribute("Type")) {
                walk(n, in_history || HISTORY_FOLDERS().contains(name.toLower()));
                continue;
            }
            const char *key_type = n.attribute("KeyType").value();
            // Without a KeyType the keys are taken as track IDs.
            const bool keyed_by_id = !n.attribute("KeyType") || std::strcmp(key_type, "0") == 0;
            QStringList paths;
            for (pugi::xml_node t : n.children("TRACK")) {
                const std::string_view key = t.attribute("Key").value();
                if (keyed_by_id) {
                    // An ID that no kept song of the collection has is dropped, since an ID alone
                    // gives no path.
                    if (auto it = by_id.find(key); it != by_id.end())
                        paths << it->second;
                    continue;
                }
                // The map is keyed by the location's raw text. A key spelled differently from the
                // collection, or naming a song outside it, is decoded here, so the song still gets
                // its playlist name.
                if (auto it = by_location.find(key); it != by_location.end())
                    paths << it->second;
                else if (const std::optional<QString> p =
                             location_to_path(QString::fromUtf8(key.data(), qsizetype(key.size())), windows))
                    paths << *p;
            }
            // A history set keeps its songs in order and is stored even without a name, but not
            // when empty. An ordinary playlist is stored the other way round, as its name under
            // each song's path key, so one without a name is skipped.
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

// The keys the playlists name songs by: the collection's IDs, and its locations. Only these are
// looked up, so only these are kept of the collection.
struct Wanted {
    std::unordered_set<std::string_view> ids, locations;
    // The tests for folders and for KeyType must stay the same as in Walker::walk. If they
    // differed, a key would land in the wrong set, its song would not be noted during the
    // collection pass, and the walk would not find it in the maps.
    void of(const pugi::xml_node &node) {
        for (pugi::xml_node n : node.children("NODE")) {
            if (std::strcmp(n.attribute("Type").value(), "0") == 0 && n.attribute("Type")) {
                of(n);
                continue;
            }
            const bool keyed_by_id = !n.attribute("KeyType") || std::strcmp(n.attribute("KeyType").value(), "0") == 0;
            for (pugi::xml_node t : n.children("TRACK"))
                (keyed_by_id ? ids : locations).insert(t.attribute("Key").value());
        }
    }
};

} // namespace

const QStringList &HISTORY_FOLDERS() {
    // The entries must be lower case, because the walk lowers a folder's name before comparing.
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
    // The drive is looked for after decoding, so "C%3A/Music" is recognised as well.
    if (text.size() >= 2 && text[1] == u':') {
        if (!windows)
            return std::nullopt;
        return clean_windows_path(text);
    }
    if (!windows) {
        // The prefixes with a third slash take the root "/" with them, so it is put back here,
        // exactly once however many slashes are left.
        qsizetype i = 0;
        while (i < text.size() && text[i] == u'/')
            ++i;
        return u'/' + text.mid(i);
    }
    if (text.startsWith(QLatin1String("//")) || text.startsWith(QLatin1String("\\\\")))
        return clean_windows_path(text);
    return std::nullopt;
}

// Throws XmlError when the file cannot be read or parsed. A missing COLLECTION or PLAYLISTS is no
// error: that part of the result just stays empty or resolves fewer keys.
ReaderTriple load(const QString &path, bool windows) {
    pugi::xml_document doc;
    QByteArray file;
    read_file(doc, file, path);
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_node lists = root.child("PLAYLISTS");
    Wanted wanted;
    if (lists)
        wanted.of(lists);

    ReaderTriple out;
    // Both keep the export's own texts: the document lives until the end of the load.
    std::unordered_map<std::string_view, QString> by_id, by_location;
    if (const pugi::xml_node collection = root.child("COLLECTION")) {
        const qsizetype most = file.size() / 16; // no TRACK is shorter
        std::size_t entries =
            std::size_t(std::min<qsizetype>(qsizetype(collection.attribute("Entries").as_ullong()), most));
        // Only direct children are counted, while the loop below also finds nested TRACKs. The
        // number serves just to reserve space, so it need not be exact.
        if (entries == 0) // not said: the TRACKs of the collection counted
            for (pugi::xml_node t = collection.first_child(); t; t = t.next_sibling())
                entries += t.type() == pugi::node_element && same(t.name(), "TRACK");
        out.tracks.reserve(entries);
        SharedTexts artists(trimmed_text), albums(trimmed_text), genres(trimmed_text), keys(key_text);
        QByteArray decoded;
        for (pugi::xml_node t = collection.first_child(); t;) {
            if (t.type() == pugi::node_element && same(t.name(), "TRACK")) {
                // The attributes read, in one pass; of a repeated one the first counts.
                std::string_view loc, name, artist, album, bpm, tonality, plays, kbps, size, genre, id;
                bool has_loc = false;
                for (pugi::xml_attribute a = t.first_attribute(); a; a = a.next_attribute()) {
                    const char *n = a.name();
                    std::string_view *to = nullptr;
                    // The first letter picks the few names worth comparing; other attributes are
                    // passed over.
                    switch (n[0]) {
                    case 'L': to = same(n, "Location") ? &loc : nullptr; break;
                    case 'N': to = same(n, "Name") ? &name : nullptr; break;
                    case 'A':
                        to = same(n, "Artist")       ? &artist
                             : same(n, "Album")      ? &album
                             : same(n, "AverageBpm") ? &bpm
                                                     : nullptr;
                        break;
                    case 'T': to = same(n, "Tonality") ? &tonality : same(n, "TrackID") ? &id : nullptr; break;
                    case 'P': to = same(n, "PlayCount") ? &plays : nullptr; break;
                    case 'B': to = same(n, "BitRate") ? &kbps : nullptr; break;
                    case 'S': to = same(n, "Size") ? &size : nullptr; break;
                    case 'G': to = same(n, "Genre") ? &genre : nullptr; break;
                    default: break;
                    }
                    // A view not yet set has null data. An attribute with an empty value still
                    // sets it, so a later repeat does not replace even an empty first value.
                    if (to && !to->data()) {
                        *to = a.value();
                        has_loc = has_loc || to == &loc;
                    }
                }
                // A TRACK without a Location, or with one that gives no path, is left out. Its ID
                // is not noted either, so playlists naming it by ID skip it.
                if (std::optional<std::pair<QString, QByteArray>> p =
                        has_loc ? song_path(loc, windows, decoded) : std::nullopt) {
                    const quint32 hash = out.tracks.prefetch(p->second);
                    SongEntry track(p->first);
                    track.title = trimmed_text(bytes(name));
                    track.artist = artists(bytes(artist));
                    track.album = albums(bytes(album));
                    track.in_rekordbox = true;
                    track.bpm = round2(num(bpm));
                    track.key = keys(bytes(tonality));
                    track.playcount = int(whole(num(plays)));
                    const qint64 rate = whole(num(kbps));
                    // Rates from 1 to 4999 are kept; anything else becomes 0, so 320 stays 320
                    // while 5000 and -1 give 0.
                    track.bitrate = rate > 0 && rate < 5000 ? int(rate) : 0;
                    track.size = whole(num(size));
                    track.genre = genres(bytes(genre));
                    // When two kept TRACKs share an ID, the later one wins.
                    if (!wanted.ids.empty() && !id.empty() && wanted.ids.contains(id))
                        by_id.insert_or_assign(id, p->first);
                    if (!wanted.locations.empty() && wanted.locations.contains(loc))
                        by_location.insert_or_assign(loc, p->first);
                    // The key is moved away here, so this must remain the last use of p. The hash
                    // from prefetch belongs to this very key.
                    out.tracks.insert_hashed(std::move(p->second), hash, std::move(track));
                }
            }
            // Every TRACK at any depth, in document order.
            if (pugi::xml_node c = t.first_child()) {
                t = c;
                continue;
            }
            // Climbs from a last child until some ancestor has a next sibling. After the last
            // TEMPO inside one TRACK, it climbs to that TRACK and moves on to the next. Stopping
            // at the collection keeps the loop out of PLAYLISTS, which has TRACK elements of its
            // own.
            while (t && !t.next_sibling() && t != collection)
                t = t.parent();
            if (!t || t == collection)
                break;
            t = t.next_sibling();
        }
    }
    if (lists)
        Walker{by_id, by_location, windows, out.playlists, out.history}.walk(lists, false);

    qCInfo(lcRekordbox, "Rekordbox XML %s: %d songs, %d in playlists, %d history sets",
           qUtf8Printable(QFileInfo(path).fileName()), int(out.tracks.size()), int(out.playlists.size()),
           int(out.history.size()));
    return out;
}

// Looks for the root tag in the first MARK_BYTES bytes without parsing, so a true result does not
// mean the file is well-formed. A file that cannot be opened gives false.
bool is_rekordbox_xml(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(MARK_BYTES);
    return head.contains("<DJ_PLAYLISTS");
}

std::optional<QString> find_xml(const core::settings::Settings *settings) {
    QString chosen;
    if (settings) {
        const core::jsonvalue::Value v = settings->get(QStringLiteral("rb_xml"));
        if (v.is_string())
            chosen = v.to_string();
    }
    if (!chosen.isEmpty()) {
        // The chosen file needs only to exist and not be a folder; its content is not checked
        // here. If it is gone, the search below runs instead.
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
        // Compares cleaned paths, so a documents folder that is also, say, the Desktop is searched
        // once.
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
        // Goes one level down only, and skips subfolders whose names start with a dot.
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
            if (!sub.startsWith(u'.'))
                candidates += list_matching(dir.filePath(sub), QStringLiteral(".xml"));
        for (const QString &c : candidates) {
            const std::optional<FileStatus> st = file_status(c);
            // The cheap checks come first, so only files of a fitting size are opened.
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
        // The newest export wins. On equal times the earlier one stays, which favours the order of
        // the folders: documents, Desktop, Music, Downloads.
        if (!best || st->mtime > best_time) {
            best = k;
            best_time = st->mtime;
        }
    }
    return best;
}

Location RekordboxLibrary::locate(const core::settings::Settings *settings) {
    const std::optional<QString> path = find_xml(settings);
    // No export found gives an empty Location, not an error.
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
    // The namespace must be written out: a plain load here would find the member function and not
    // the free one. With an empty Location the path is empty, the file cannot be opened and
    // XmlError is thrown.
    return rekordbox_xml::load(where.places.value(0), core::is_win);
}

} // namespace velmora::library::rekordbox_xml
