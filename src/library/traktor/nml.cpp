// Traktor's collection.nml: the songs (COLLECTION/ENTRY) and the DJ's playlists.
#include "library/traktor/nml.h"

#include "library/internal.h"
#include "library/places.h"
#include "text/keys.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QVariant>

#include <pugixml.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velmora::library {

namespace {

QString attr(const pugi::xml_node &n, const char *name) {
    const pugi::xml_attribute a = n.attribute(name);
    return a ? QString::fromUtf8(a.value()) : QString();
}

bool all_digits(const char *s) {
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// One letter, an optional "/", a colon.
bool is_drive_letter(const QString &vol) {
    const auto letter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    return (vol.size() == 2 && letter(vol[0]) && vol[1] == u':') ||
           (vol.size() == 3 && letter(vol[0]) && vol[1] == u'/' && vol[2] == u':');
}

QString real_path(const QString &path) {
    char buf[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buf))
        return QString();
    return QFile::decodeName(buf);
}

// The whole file in one buffer, read straight into it: the file's size is asked once and read
// in one call, where a QFile adds its own bookkeeping, several status calls and a second buffer.
void read_whole(QByteArray &bytes, const QString &path) {
    const auto fail = [&path](int error) {
        throw NmlError(QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(error)).toStdString());
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    const auto close_fd = qScopeGuard([fd] { ::close(fd); });
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(errno);
    // The size is only a hint: a file that grows or is no regular file is read to its end.
    bytes = QByteArray(qsizetype(st.st_size > 0 ? st.st_size : 0) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
}

// Parses the file's bytes in place; the document points into them, which must outlive it.
void parse_bytes(pugi::xml_document &doc, QByteArray &bytes, const QString &path) {
    const pugi::xml_parse_result r =
        doc.load_buffer_inplace(bytes.data(), std::size_t(bytes.size()), pugi::parse_default);
    if (!r)
        throw NmlError(QStringLiteral("%1 is not well-formed XML: %2 at offset %3")
                           .arg(path, QString::fromUtf8(r.description()))
                           .arg(qint64(r.offset))
                           .toStdString());
}

// One copy of each text that many entries share (artists, albums, genres) for one load, looked
// up by its bytes in the parsed file, which outlives the table. Saves the conversion, the
// allocation and the memory of every repeat. `Shape` makes the kept text from the file's.
template <QString (*Shape)(QString)> class SharedTexts {
public:
    QString operator()(const pugi::xml_attribute &a) {
        if (!a)
            return QString();
        const QByteArrayView bytes(a.value());
        auto it = m_seen.constFind(bytes);
        if (it == m_seen.constEnd())
            it = m_seen.insert(bytes, Shape(QString::fromUtf8(bytes)));
        return *it;
    }

private:
    QHash<QByteArrayView, QString> m_seen;
};

QString as_is(QString s) {
    s.squeeze();
    return s;
}
QString trimmed(QString s) {
    s = std::move(s).trimmed();
    s.squeeze();
    return s;
}

// The first attribute of each name, found in one pass over the element's attributes; empty ones
// for a missing name or an empty element.
template <std::size_t N>
std::array<pugi::xml_attribute, N> attributes(const pugi::xml_node &node, const char *const (&names)[N]) {
    std::array<pugi::xml_attribute, N> out;
    std::size_t found = 0;
    for (pugi::xml_attribute a = node.first_attribute(); a && found < N; a = a.next_attribute()) {
        const char *name = a.name();
        for (std::size_t k = 0; k < N; ++k) {
            if (!out[k] && name[0] == names[k][0] && std::strcmp(name, names[k]) == 0) {
                out[k] = a;
                ++found;
                break;
            }
        }
    }
    return out;
}

// Eight bytes at a time where the text is long enough: these run over every path of a collection.
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr std::uint64_t ONES = 0x0101010101010101ULL;

bool all_ascii(const char *p, std::size_t n) {
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, p + i, 8);
        seen |= w;
    }
    for (; i < n; ++i)
        seen |= static_cast<unsigned char>(p[i]);
    return (seen & HIGH_BITS) == 0;
}

// Lowers the capitals of an ASCII text in place.
void lower_ascii(char *p, std::size_t n) {
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, p + i, 8);
        // Below 0x80 each byte's sums stay in their byte: the high bit says ">= 'A'" and "> 'Z'".
        const std::uint64_t from_a = w + (0x80 - 'A') * ONES, past_z = w + (0x80 - 'Z' - 1) * ONES;
        w |= ((from_a & ~past_z) & HIGH_BITS) >> 2;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i)
        p[i] = char(p[i] >= 'A' && p[i] <= 'Z' ? p[i] + 32 : p[i]);
}

// DIR with every "/:" as "/", written at o; the end of what was written.
char *put_dir(char *o, const char *dir, std::size_t n) {
    const char *const begin = dir, *const end = dir + n;
    while (dir < end) {
        const auto *colon = static_cast<const char *>(std::memchr(dir, ':', std::size_t(end - dir)));
        o = std::copy(dir, colon ? colon : end, o);
        if (!colon)
            break;
        // A colon right after a slash is the separator's; any other is the name's own.
        if (colon == begin || colon[-1] != '/')
            *o++ = ':';
        dir = colon + 1;
    }
    return o;
}

// root, then DIR with every "/:" as "/", then FILE, in one string. The path's key (see
// path_key_utf8) is written into key where that is simple, else key is left empty. The bytes are
// put together in scratch behind root's own (root_utf8, which is null when root is not ASCII);
// paths of ASCII bytes, by far the most, are widened and lowered whole, each in one pass.
QString entry_path(const QString &root, const QByteArray *ascii_root, const char *dir, const char *file,
                   QByteArray &scratch, QByteArray &key) {
    key.clear();
    const std::size_t dir_bytes = std::strlen(dir), file_bytes = std::strlen(file);
    const qsizetype root_bytes = ascii_root ? ascii_root->size() : 0;
    scratch.resize(root_bytes + qsizetype(dir_bytes + file_bytes));
    char *const start = scratch.data();
    char *o = ascii_root ? std::copy(ascii_root->cbegin(), ascii_root->cend(), start) : start;
    o = put_dir(o, dir, dir_bytes);
    o = std::copy(file, file + file_bytes, o);
    const QByteArrayView whole(start, o - start);
    if (!ascii_root)
        return root + QString::fromUtf8(whole);
    if (!all_ascii(start + root_bytes, std::size_t(o - start - root_bytes)))
        return QString::fromUtf8(whole);
    key = whole.toByteArray();
    lower_ascii(key.data(), std::size_t(key.size()));
    return QString::fromLatin1(whole);
}

// Root of a volume, resolved once per name during one load.
class VolumeCache {
public:
    explicit VolumeCache(const DriveLabels &labels) : m_labels(labels) {}
    const std::optional<QString> &root(const QString &vol) {
        auto it = m_cache.find(vol);
        if (it == m_cache.end())
            it = m_cache.insert(vol, nml_volume_root(vol, m_labels));
        return *it;
    }

private:
    const DriveLabels &m_labels;
    QHash<QString, std::optional<QString>> m_cache;
};

// A whole number, with an optional sign and spaces around it; none for anything else.
std::optional<int> whole_number(const char *s) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (space(*s))
        ++s;
    const char *end = s + std::strlen(s);
    while (end > s && space(end[-1]))
        --end;
    if (s != end && *s == '+')
        ++s;
    int v = 0;
    const auto [ptr, ec] = std::from_chars(s, end, v);
    if (ec != std::errc() || ptr != end || s == end)
        return std::nullopt;
    return v;
}

// Traktor's key index (a whole number, spaces around it allowed): 0-11 major, 12-23 minor.
QString key_name(const pugi::xml_attribute &value) {
    if (!value)
        return QString();
    const std::optional<int> n = whole_number(value.value());
    if (!n)
        return keys::traktor_key_name(QVariant(QString::fromUtf8(value.value())));
    const int v = *n;
    if (v >= 0 && v < 12)
        return keys::MAJOR[std::size_t(v)];
    if (v >= 12 && v < 24)
        return keys::MINOR[std::size_t(v - 12)];
    return QString();
}

double parse_number(const char *s, bool &ok) {
    // Plain decimal numbers, by far the most, are read straight from the bytes; anything else
    // (signs before the digits, words, other spaces) goes the long way.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char *begin = s;
    while (space(*begin))
        ++begin;
    const char *end = begin + std::strlen(begin);
    while (end > begin && space(end[-1]))
        --end;
    const bool plain =
        begin != end &&
        std::all_of(begin, end,
                    [](char c) {
                        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
                    }) &&
        *begin != '+';
    if (plain) {
        double v = 0.0;
        const auto [ptr, ec] = std::from_chars(begin, end, v);
        if (ec == std::errc() && ptr == end) {
            ok = true;
            return v;
        }
    }
    const QString t = QString::fromUtf8(s).trimmed();
    ok = false;
    if (t.isEmpty())
        return 0.0;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

std::optional<QString> nml_volume_root(const QString &vol, [[maybe_unused]] const DriveLabels &labels) {
    // A disk is named as it is mounted in /Volumes on macOS (the media folders here). The
    // start-up disk's entry is a link to "/": its files lie under "/" itself. A disk that is not
    // connected still gives its folder. Drive letters belong to Windows collections.
    if (vol.isEmpty() || is_drive_letter(vol))
        return std::nullopt;
    const QStringList bases = volume_bases();
    if (bases.isEmpty())
        return std::nullopt;
    for (const QString &base : bases) {
        // The resolved path exists, or there is none. Most bases hold no such name: one status
        // call says so, where resolving it reads every part of the path.
        const QString candidate = base + u'/' + vol;
        struct stat st;
        if (::stat(QFile::encodeName(candidate).constData(), &st) != 0)
            continue;
        const QString real = real_path(candidate);
        if (!real.isEmpty())
            return real == QLatin1String("/") ? QString() : candidate;
    }
    return bases.first() + u'/' + vol;
}

namespace {

// A track key's path, given how to resolve its volume part.
template <typename RootOf> std::optional<QString> key_to_path(const QString &key, RootOf &&root_of) {
    const qsizetype cut = key.indexOf(QLatin1String("/:"));
    if (cut < 0)
        return std::nullopt;
    const std::optional<QString> root = root_of(key.left(cut));
    if (!root)
        return std::nullopt;
    // The rest starts with the "/:" that separates it from the volume root.
    QString rest = key.mid(cut);
    rest.replace(QLatin1String("/:"), QLatin1String("/"));
    return *root + rest;
}

// The first child named name of the document's root element in the parsed file.
struct Section {
    pugi::xml_document doc;
    QByteArray bytes;
    pugi::xml_node node;
    Section(const QString &path, const char *name) {
        read_whole(bytes, path);
        parse_bytes(doc, bytes, path);
        node = doc.document_element().child(name);
    }
};

} // namespace

std::optional<QString> nml_key_to_path(const QString &key, const DriveLabels &labels) {
    return key_to_path(key, [&](const QString &vol) { return nml_volume_root(vol, labels); });
}

namespace {

// The songs of one collection file, read entry by entry: the volumes, shared texts and the last
// volume's root are kept from one entry to the next. The parsed file's bytes must outlive it.
class EntryReader {
public:
    // n: the collection's own count of entries, a hint; file_bytes bounds it.
    void reserve(unsigned long long n, qsizetype file_bytes) {
        // No entry takes fewer bytes than the shortest one that names a file.
        constexpr unsigned long long SHORTEST_ENTRY = 32;
        if (n > 0)
            m_out.reserve(std::size_t(std::min(n, (unsigned long long)(file_bytes) / SHORTEST_ENTRY)));
    }
    void read(const pugi::xml_node &entry);
    TrackMap finish(const QString &nml_path);

private:
    TrackMap m_out;
    const DriveLabels m_labels;
    VolumeCache m_volumes{m_labels};
    int m_unreachable = 0;
    QStringList m_drives;
    SharedTexts<as_is> m_artists, m_albums;
    SharedTexts<trimmed> m_genres;
    const char *m_last_vol = nullptr;
    const std::optional<QString> *m_last_root = nullptr;
    QByteArray m_last_root_ascii, m_scratch;
    bool m_last_root_is_ascii = false;
};

void EntryReader::read(const pugi::xml_node &entry) {
    // The first child of each kind, found in one pass.
    pugi::xml_node loc, album, info, tempo, musical_key;
    for (pugi::xml_node c = entry.first_child(); c; c = c.next_sibling()) {
        const char *n = c.name();
        auto is = [n](pugi::xml_node &slot, const char *name) {
            return !slot && n[0] == name[0] && std::strcmp(n, name) == 0;
        };
        if (is(loc, "LOCATION"))
            loc = c;
        else if (is(album, "ALBUM"))
            album = c;
        else if (is(info, "INFO"))
            info = c;
        else if (is(tempo, "TEMPO"))
            tempo = c;
        else if (is(musical_key, "MUSICAL_KEY"))
            musical_key = c;
        else
            continue;
        // The cue points and the rest that follow need not be walked.
        if (loc && album && info && tempo && musical_key)
            break;
    }
    if (!loc)
        return;
    const auto [file_attr, vol_attr, dir_attr] = attributes(loc, {"FILE", "VOLUME", "DIR"});
    const char *file = file_attr.value();
    if (!*file)
        return;
    // Entries of one volume follow each other: its root is looked up again only on a change.
    const char *vol = vol_attr.value();
    if (!m_last_vol || std::strcmp(vol, m_last_vol) != 0) {
        m_last_root = &m_volumes.root(QString::fromUtf8(vol));
        m_last_vol = vol;
        const bool ascii = *m_last_root && std::all_of((*m_last_root)->cbegin(), (*m_last_root)->cend(),
                                                       [](QChar c) { return c.unicode() < 0x80; });
        m_last_root_ascii = ascii ? (*m_last_root)->toLatin1() : QByteArray();
        m_last_root_is_ascii = ascii;
    }
    const std::optional<QString> &root = *m_last_root;
    if (!root) {
        ++m_unreachable;
        const QString drive = QString::fromUtf8(vol);
        if (m_drives.size() < 5 && !m_drives.contains(drive))
            m_drives << drive;
        return;
    }
    QByteArray key;
    SongEntry t(
        entry_path(*root, m_last_root_is_ascii ? &m_last_root_ascii : nullptr, dir_attr.value(), file, m_scratch, key));
    if (key.isEmpty())
        key = path_key_utf8(t.path);
    // The key's slot is fetched from memory while the song's other fields are read.
    const quint32 hash = m_out.prefetch(key);
    const auto [title_attr, artist_attr] = attributes(entry, {"TITLE", "ARTIST"});
    if (title_attr) {
        // Converted with room for a letter per byte: beyond ASCII that is room to spare.
        t.title = QString::fromUtf8(title_attr.value());
        t.title.squeeze();
    }
    t.artist = m_artists(artist_attr);
    t.in_traktor = true;
    if (album)
        t.album = m_albums(album.attribute("TITLE"));
    const auto [playcount, bitrate, filesize, info_key, genre] =
        attributes(info, {"PLAYCOUNT", "BITRATE", "FILESIZE", "KEY", "GENRE"});
    if (info) {
        t.playcount = whole_number(playcount.value()).value_or(0);
        const char *br = bitrate.value();
        if (all_digits(br))
            t.bitrate = int(std::strtoll(br, nullptr, 10) / 1000);
        const char *fs = filesize.value();
        if (all_digits(fs))
            t.size = std::strtoll(fs, nullptr, 10) * 1024;
    }
    if (tempo) {
        bool ok = false;
        t.bpm = parse_number(tempo.attribute("BPM").value(), ok);
    }
    if (musical_key)
        t.key = key_name(musical_key.attribute("VALUE"));
    if (t.key.isEmpty() && info) {
        const QString k = info_key ? QString::fromUtf8(info_key.value()) : QString();
        if (!k.isEmpty())
            t.key = keys::normalize_key_text(k);
    }
    if (info)
        t.genre = m_genres(genre);
    m_out.insert_hashed(std::move(key), hash, std::move(t));
}

TrackMap EntryReader::finish(const QString &nml_path) {
    if (m_out.empty() && m_unreachable > 0) {
        // Said once per collection file: it is read again at every save of Traktor's.
        static QMutex lock;
        static QSet<QString> told;
        QMutexLocker locked(&lock);
        if (!told.contains(nml_path)) {
            told.insert(nml_path);
            qCWarning(lcLibrary,
                      "Traktor's collection %s loaded 0 songs: all %d sit on drives this computer cannot "
                      "reach (%s)",
                      qUtf8Printable(nml_path), m_unreachable, qUtf8Printable(m_drives.join(QStringLiteral(", "))));
        }
    }
    return std::move(m_out);
}

// The position just past the '>' that closes the tag opening at from, quotes respected (a '>' may
// stand in an attribute's value), or -1.
qsizetype tag_end(const QByteArray &bytes, qsizetype from) {
    char quote = 0;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i + 1;
    }
    return -1;
}

// Reads the collection's entries a group at a time, each group parsed and read while it is still
// in the processor's cache, where one parse of a big file leaves a tree far larger than the cache
// that the walk then fetches from memory again. The groups are parsed in place: bytes is spent.
// False, with nothing decided, where the file does not have the simple shape this relies on (one
// COLLECTION element, each group of entries well-formed on its own, UTF-8); the whole file must
// then be parsed.
bool read_in_groups(QByteArray &bytes, EntryReader &reader) {
    // The collection's children lie between the end of its opening tag and its closing tag.
    static const QByteArrayView OPEN("<COLLECTION"), CLOSE("</COLLECTION>"), ENTRY_END("</ENTRY>");
    const qsizetype open = bytes.indexOf(OPEN);
    if (open < 0 || open + OPEN.size() >= bytes.size() || !std::strchr(" \t\r\n>", bytes[open + OPEN.size()]))
        return false;
    const qsizetype begin = tag_end(bytes, open);
    const qsizetype end = bytes.lastIndexOf(CLOSE);
    if (begin < 0 || end < begin || bytes[begin - 2] == '/')
        return false;
    // The rest of the file, the collection left empty, must be well-formed XML in UTF-8 whose
    // first COLLECTION under the root is the one found here.
    QByteArray rest;
    rest.reserve(bytes.size() - (end - begin));
    rest.append(QByteArrayView(bytes).first(begin)).append(QByteArrayView(bytes).sliced(end));
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer_inplace(rest.data(), std::size_t(rest.size()));
    if (!r || r.encoding != pugi::encoding_utf8)
        return false;
    const pugi::xml_node collection = doc.document_element().child("COLLECTION");
    if (!collection || collection.offset_debug() > open + 1 || collection.offset_debug() < open)
        return false;
    reader.reserve(collection.attribute("ENTRIES").as_ullong(), bytes.size());
    // Groups of about this many bytes, each ending after an entry's closing tag. A cut that falls
    // in a comment, a CDATA section or a value leaves a group that does not parse on its own.
    constexpr qsizetype GROUP_BYTES = 64 * 1024;
    for (qsizetype at = begin; at < end;) {
        qsizetype cut = end;
        if (end - at > GROUP_BYTES) {
            const qsizetype found = bytes.indexOf(ENTRY_END, at + GROUP_BYTES);
            if (found >= 0 && found < end)
                cut = found + ENTRY_END.size();
        }
        if (!doc.load_buffer_inplace(bytes.data() + at, std::size_t(cut - at),
                                     pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8))
            return false;
        for (const pugi::xml_node entry : doc.children("ENTRY"))
            reader.read(entry);
        at = cut;
    }
    return true;
}

} // namespace

TrackMap load_nml(const QString &nml_path) {
    QByteArray bytes;
    read_whole(bytes, nml_path);
    // A small file's tree stays in the cache anyway: it is parsed whole.
    constexpr qsizetype GROUPS_FROM = 1024 * 1024;
    if (bytes.size() >= GROUPS_FROM) {
        EntryReader reader;
        if (read_in_groups(bytes, reader))
            return reader.finish(nml_path);
        // A file of another shape is parsed whole, and read again for it: the groups were parsed
        // in place.
        qCDebug(lcLibrary, "Traktor's collection %s is parsed whole: its entries cannot be read in groups",
                qUtf8Printable(nml_path));
        read_whole(bytes, nml_path);
    }
    pugi::xml_document doc;
    parse_bytes(doc, bytes, nml_path);
    EntryReader reader;
    const pugi::xml_node collection = doc.document_element().child("COLLECTION");
    reader.reserve(collection.attribute("ENTRIES").as_ullong(), bytes.size());
    for (const pugi::xml_node entry : collection.children("ENTRY"))
        reader.read(entry);
    return reader.finish(nml_path);
}

NameMap load_playlists(const QString &nml_path) {
    const Section section(nml_path, "PLAYLISTS");
    const pugi::xml_node &playlists = section.node;
    NameMap out;
    if (!playlists)
        return out;
    const DriveLabels labels;
    VolumeCache volumes(labels);

    // A song belongs to every named playlist NODE above it, however deep. One walk over the tree
    // keeps the playlists that enclose the current element; each song key found is filed under
    // each of them, and the names are then given out playlist by playlist in document order (a
    // folder before what it holds), each playlist's songs in document order.
    struct Playlist {
        QString name;
        std::vector<QString> keys;
    };
    std::vector<Playlist> found;
    std::vector<std::pair<pugi::xml_node, std::size_t>> open; // enclosing playlist NODE -> its index
    pugi::xml_node n = playlists.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            const char *tag = n.name();
            if (std::strcmp(tag, "NODE") == 0 && std::strcmp(n.attribute("TYPE").value(), "PLAYLIST") == 0) {
                const QString name = attr(n, "NAME").trimmed();
                if (!name.isEmpty() && !name.startsWith(u'_')) {
                    open.emplace_back(n, found.size());
                    found.push_back({name, {}});
                }
            } else if (std::strcmp(tag, "PRIMARYKEY") == 0 && !open.empty()) {
                const std::optional<QString> path =
                    key_to_path(attr(n, "KEY"), [&](const QString &vol) { return volumes.root(vol); });
                if (path) {
                    const QString key = path_key(*path);
                    for (const auto &[node, index] : open)
                        found[index].keys.push_back(key);
                }
            }
        }
        // Depth first without recursion: down, else along, else up until there is a way along.
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            continue;
        }
        while (n && n != playlists) {
            if (!open.empty() && open.back().first == n)
                open.pop_back();
            if (pugi::xml_node next = n.next_sibling()) {
                n = next;
                break;
            }
            n = n.parent();
        }
        if (n == playlists)
            break;
    }
    for (const Playlist &p : found)
        for (const QString &key : p.keys)
            out[key].append(p.name);
    return out;
}

} // namespace velmora::library
