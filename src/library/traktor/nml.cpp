// Traktor's collection.nml: the songs (COLLECTION/ENTRY) and the DJ's playlists.
#include "library/traktor/nml.h"

#include "core/fileio.h"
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
#include <functional>
#include <string_view>
#include <vector>

namespace velmora::library {

namespace {

QString attr(const pugi::xml_node &n, const char *name) {
    const pugi::xml_attribute a = n.attribute(name);
    return a ? QString::fromUtf8(a.value()) : QString();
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
void read_whole(QByteArray &bytes, int fd, const struct stat &st, const QString &path) {
    const auto fail = [&path](int error) {
        throw NmlError(QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(error)).toStdString());
    };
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

// The file opened for reading, and its status; throws NmlError where it cannot be.
struct OpenFile {
    int fd = -1;
    struct stat st {};
    explicit OpenFile(const QString &path) {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            throw NmlError(QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(error)).toStdString());
        }
    }
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
};

void read_whole(QByteArray &bytes, const QString &path) {
    const OpenFile file(path);
    read_whole(bytes, file.fd, file.st, path);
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
// up by its bytes in the file. Saves the conversion, the allocation and the memory of every
// repeat. `Shape` makes the kept text from the file's.
// Entries of one album mostly follow each other: the last text is tried first.
template <QString (*Shape)(QString)> class NmlTexts {
public:
    // keep_bytes: the bytes are copied, for a file read through a window that moves on; else the
    // file's bytes outlive the table.
    explicit NmlTexts(bool keep_bytes) : m_keep_bytes(keep_bytes) {}
    QString operator()(const pugi::xml_attribute &a) {
        if (!a)
            return QString();
        const std::string_view bytes(a.value());
        if (m_last && bytes == m_last->bytes)
            return m_last->text;
        if (2 * (m_used + 1) > m_slots.size())
            grow();
        const std::size_t hash = std::hash<std::string_view>{}(bytes);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.bytes.data() == nullptr) {
                if (m_keep_bytes) {
                    slot.kept = QByteArray(bytes.data(), qsizetype(bytes.size()));
                    slot.bytes = std::string_view(slot.kept.constData(), bytes.size());
                } else {
                    slot.bytes = bytes;
                }
                slot.hash = hash;
                slot.text = Shape(QString::fromUtf8(QByteArrayView(bytes)));
                ++m_used;
                m_last = &slot;
                return slot.text;
            }
            if (slot.hash == hash && slot.bytes == bytes) {
                m_last = &slot;
                return slot.text;
            }
        }
    }

private:
    struct Slot {
        QByteArray kept;
        std::string_view bytes; // kept's or the file's; data() null: a free slot
        std::size_t hash = 0;
        QString text;
    };
    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * m_slots.size()));
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (Slot &slot : old) {
            if (slot.bytes.data() == nullptr)
                continue;
            std::size_t i = slot.hash & mask;
            while (m_slots[i].bytes.data() != nullptr)
                i = (i + 1) & mask;
            m_slots[i] = std::move(slot);
        }
        m_last = nullptr;
    }
    bool m_keep_bytes;
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
    const Slot *m_last = nullptr;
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

// The first attribute of each name, or an empty one, for a missing name or an empty element; found
// in one pass over the element's attributes. The names' first letters tell most others apart
// without a call.
template <std::size_t N>
std::array<pugi::xml_attribute, N> attributes(const pugi::xml_node &node, const char *const (&names)[N]) {
    static_assert(N < 32);
    std::array<pugi::xml_attribute, N> out;
    unsigned missing = (1U << N) - 1;
    // A parsed attribute always has a name; the empty one past the last has "".
    for (pugi::xml_attribute a = node.first_attribute(); missing != 0; a = a.next_attribute()) {
        const char *name = a.name();
        if (*name == '\0')
            break;
        for (std::size_t k = 0; k < N; ++k) {
            if (name[0] == names[k][0] && (missing >> k & 1U) != 0 && std::strcmp(name + 1, names[k] + 1) == 0) {
                out[k] = a;
                missing &= ~(1U << k);
                break;
            }
        }
    }
    return out;
}

// The value of 1 to 18 digits and nothing else, which cannot overflow; none for anything else.
std::optional<long long> short_digits(const char *s) {
    long long v = 0;
    const char *p = s;
    for (; *p >= '0' && *p <= '9' && p - s < 18; ++p)
        v = v * 10 + (*p - '0');
    if (p == s || *p != '\0')
        return std::nullopt;
    return v;
}

// The value of a text of digits only; none for anything else, an empty text or one too large.
std::optional<long long> digits_value(const char *s) {
    if (const std::optional<long long> v = short_digits(s))
        return v;
    const char *end = s;
    while (*end >= '0' && *end <= '9')
        ++end;
    long long v = 0;
    if (end == s || *end != '\0' || std::from_chars(s, end, v).ec != std::errc())
        return std::nullopt;
    return v;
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

// Lowers the ASCII capitals of a text in place; other bytes stay as they are.
void lower_ascii(char *p, std::size_t n) {
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, p + i, 8);
        // Each byte's low seven bits plus a constant stay in their byte: the high bit of the sums
        // says ">= 'A'" and "> 'Z'"; bytes of 0x80 and up are no capitals.
        const std::uint64_t low = w & ~HIGH_BITS;
        const std::uint64_t from_a = low + (0x80 - 'A') * ONES, past_z = low + (0x80 - 'Z' - 1) * ONES;
        w |= ((from_a & ~past_z & ~w) & HIGH_BITS) >> 2;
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

// A path in UTF-8 made of ASCII and letters the key keeps (Hebrew, kana and most others), whose
// key is its own bytes with the capitals of ASCII lowered. False for any other path, and for bytes
// that are no UTF-8, which only the path's own text can say how to key.
bool keyed_as_is(QByteArrayView bytes) {
    const auto *q = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = q + bytes.size();
    while (q < end) {
        const unsigned c = *q;
        if (c < 0x80) {
            ++q;
            continue;
        }
        char16_t u = 0;
        if (c >= 0xC2 && c <= 0xDF && end - q >= 2 && (q[1] & 0xC0) == 0x80) {
            u = char16_t((c & 0x1F) << 6 | (q[1] & 0x3F));
            q += 2;
        } else if (c >= 0xE0 && c <= 0xEF && end - q >= 3 && (q[1] & 0xC0) == 0x80 && (q[2] & 0xC0) == 0x80) {
            u = char16_t((c & 0x0F) << 12 | (q[1] & 0x3F) << 6 | (q[2] & 0x3F));
            q += 3;
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))
                return false;
        } else {
            return false;
        }
        if (!kept_in_key(u))
            return false;
    }
    return true;
}

// root, then DIR with every "/:" as "/", then FILE, in one string. The path's key (see
// path_key_utf8) is written into key where that is simple, else key is left empty. The bytes are
// put together in scratch behind root's own (ascii_root, which is null when root is not ASCII);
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
    const bool ascii = all_ascii(start + root_bytes, std::size_t(o - start - root_bytes));
    if (ascii || keyed_as_is(whole)) {
        key = whole.toByteArray();
        lower_ascii(key.data(), std::size_t(key.size()));
    }
    return ascii ? QString::fromLatin1(whole) : QString::fromUtf8(whole);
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
    if (const std::optional<long long> v = short_digits(s); v && *v <= INT_MAX)
        return int(*v);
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
        return text::keys::traktor_key_name(QVariant(QString::fromUtf8(value.value())));
    const int v = *n;
    if (v >= 0 && v < 12)
        return text::keys::MAJOR[std::size_t(v)];
    if (v >= 12 && v < 24)
        return text::keys::MINOR[std::size_t(v - 12)];
    return QString();
}

double parse_number(const char *s, bool &ok) {
    // Digits, a point and digits, 15 digits at most: the whole number they make and the power of
    // ten are both exact as doubles, so their quotient is the correctly rounded value, as
    // from_chars gives it.
    {
        static constexpr double POWERS[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::int64_t m = 0;
        int digits = 0, after_point = -1;
        const char *p = s;
        for (; digits <= 15; ++p) {
            if (*p >= '0' && *p <= '9') {
                m = m * 10 + (*p - '0');
                ++digits;
                if (after_point >= 0)
                    ++after_point;
            } else if (*p == '.' && after_point < 0) {
                after_point = 0;
            } else {
                break;
            }
        }
        if (*p == '\0' && digits > 0 && digits <= 15 && p[-1] != '.' && *s != '.') {
            ok = true;
            return double(m) / POWERS[std::max(after_point, 0)];
        }
    }
    // Other plain decimal numbers (signs, exponents, more digits) are read straight from the
    // bytes; anything else (a sign before the digits, words, other spaces) goes the long way.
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
    // windowed: the file is read through a window that moves on, so nothing may point into it
    // from one entry to the next.
    explicit EntryReader(bool windowed) : m_artists(windowed), m_albums(windowed), m_genres(windowed) {}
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
    NmlTexts<as_is> m_artists, m_albums;
    NmlTexts<trimmed> m_genres;
    QByteArray m_last_vol; // the volume name of the last entry, or null before the first
    const std::optional<QString> *m_last_root = nullptr;
    QByteArray m_last_root_ascii, m_scratch;
    bool m_last_root_is_ascii = false;
};

void EntryReader::read(const pugi::xml_node &entry) {
    // The first child of each kind, found in one pass.
    pugi::xml_node loc, album, info, tempo, musical_key;
    const std::pair<const char *, pugi::xml_node *> wanted[] = {
        {"LOCATION", &loc}, {"ALBUM", &album}, {"INFO", &info}, {"TEMPO", &tempo}, {"MUSICAL_KEY", &musical_key}};
    unsigned missing = (1U << std::size(wanted)) - 1;
    // The cue points and the rest that follow once all are found need not be walked.
    for (pugi::xml_node c = entry.first_child(); c && missing != 0; c = c.next_sibling()) {
        const char *name = c.name();
        for (std::size_t k = 0; k < std::size(wanted); ++k) {
            if (name[0] == wanted[k].first[0] && std::strcmp(name + 1, wanted[k].first + 1) == 0) {
                if ((missing >> k & 1U) != 0) {
                    *wanted[k].second = c;
                    missing &= ~(1U << k);
                }
                break;
            }
        }
    }
    if (!loc)
        return;
    const auto [dir_attr, file_attr, vol_attr] = attributes(loc, {"DIR", "FILE", "VOLUME"});
    const char *file = file_attr.value();
    if (!*file)
        return;
    // Entries of one volume follow each other: its root is looked up again only on a change.
    const char *vol = vol_attr.value();
    if (m_last_vol.isNull() || std::strcmp(vol, m_last_vol.constData()) != 0) {
        m_last_root = &m_volumes.root(QString::fromUtf8(vol));
        m_last_vol = QByteArray(vol);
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
    const auto [bitrate, genre, info_key, playcount, filesize] =
        attributes(info, {"BITRATE", "GENRE", "KEY", "PLAYCOUNT", "FILESIZE"});
    if (info) {
        t.playcount = whole_number(playcount.value()).value_or(0);
        if (const std::optional<long long> bits = digits_value(bitrate.value()))
            t.bitrate = int(std::min<long long>(*bits / 1000, INT_MAX));
        if (const std::optional<long long> kb = digits_value(filesize.value()); kb && *kb <= LLONG_MAX / 1024)
            t.size = *kb * 1024;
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
            t.key = text::keys::normalize_key_text(k);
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

// Where needle first stands in text from from on, or -1: the C library's search, many times faster
// than a plain one on the long texts searched here.
qsizetype find(QByteArrayView text, QByteArrayView needle, qsizetype from = 0) {
    const void *at =
        ::memmem(text.data() + from, std::size_t(text.size() - from), needle.data(), std::size_t(needle.size()));
    return at ? static_cast<const char *>(at) - text.data() : -1;
}

// Where the collection's closing tag first stands in text, or -1; the search skips ahead by up to
// the tag's length where no letter of it stands.
qsizetype find_close(QByteArrayView text) {
    static constexpr std::string_view CLOSE = "</COLLECTION>";
    static const std::boyer_moore_horspool_searcher<std::string_view::const_iterator> SEARCH(CLOSE.begin(),
                                                                                             CLOSE.end());
    const std::string_view haystack(text.data(), std::size_t(text.size()));
    const auto at = std::search(haystack.begin(), haystack.end(), SEARCH);
    return at == haystack.end() ? -1 : at - haystack.begin();
}

// Reads n bytes of the file from offset into to; false where they cannot be read.
bool read_at(int fd, char *to, qsizetype n, qint64 offset) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, to, std::size_t(n), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        n -= got;
        offset += got;
    }
    return true;
}

// Reads the collection's entries a group at a time from the open file fd (of file_size bytes, a
// hint), then hands the parsed rest of the file (everything but the entries) to rest_read; each
// group parsed and
// read while it is still in the processor's cache, where one parse of a big file leaves a tree far
// larger than the cache that the walk then fetches from memory again. The file is read through a
// window that moves on with the groups, so that its bytes too are still in the cache when parsed.
// False, with nothing decided, where the file does not have the simple shape this relies on (one
// COLLECTION element, each group of entries well-formed on its own, UTF-8) or cannot be read; the
// whole file must then be parsed.
bool read_in_groups(int fd, qint64 file_size, EntryReader &reader,
                    const std::function<void(const pugi::xml_document &)> &rest_read) {
    static const QByteArrayView OPEN("<COLLECTION"), ENTRY_END("</ENTRY>");
    // Groups of about this many bytes, each ending after an entry's closing tag. A cut that falls
    // in a comment, a CDATA section or a value leaves a group that does not parse on its own.
    constexpr qsizetype GROUP_BYTES = 64 * 1024;
    QByteArray window(32 * GROUP_BYTES, Qt::Uninitialized);
    qsizetype have = 0;
    bool at_end = false;
    // More of the file at the window's end (made larger when full); false on a read error.
    const auto more = [&] {
        const qint64 n = core::fileio::read_more(fd, window, have);
        at_end = n == 0;
        return n >= 0;
    };
    const auto view = [&] { return QByteArrayView(window.constData(), have); };
    // The collection's children follow its opening tag.
    qsizetype open = -1, begin = -1;
    while (begin < 0) {
        if (at_end || !more())
            return false;
        open = view().indexOf(OPEN);
        if (open >= 0 && open + OPEN.size() < have) {
            if (!std::strchr(" \t\r\n>", window[open + OPEN.size()]))
                return false;
            begin = tag_end(window.first(have), open);
        }
    }
    if (window[begin - 2] == '/')
        return false;
    // The rest of the file is put together beside: what precedes the collection's children, then
    // what follows them.
    QByteArray rest = window.first(begin);
    {
        // The count of entries the opening tag gives, for the room set aside.
        QByteArray tag = window.sliced(open, begin - open) + "</COLLECTION>";
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(tag.data(), std::size_t(tag.size())))
            return false;
        reader.reserve(doc.first_child().attribute("ENTRIES").as_ullong(), qsizetype(file_size));
    }
    pugi::xml_document doc;
    const auto parse = [&](qsizetype at, qsizetype n) {
        return n == 0 || doc.load_buffer_inplace(window.data() + at, std::size_t(n),
                                                 pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
    };
    qint64 window_at = 0; // where in the file the window starts
    for (qsizetype at = begin;;) {
        // The next cut: after the first closing entry tag beyond a group's bytes; in the file's
        // last bytes, at the collection's closing tag.
        const QByteArrayView ahead = view().sliced(at);
        const qsizetype found = ahead.size() > GROUP_BYTES ? find(ahead, ENTRY_END, GROUP_BYTES) : -1;
        qsizetype close = -1;
        if (found < 0 && !at_end) {
            // Room for more at the window's end, what is left moved to its start.
            std::memmove(window.data(), window.constData() + at, std::size_t(have - at));
            window_at += at;
            have -= at;
            at = 0;
            if (!more())
                return false;
            continue;
        }
        if (found < 0 && (close = find_close(ahead)) < 0)
            return false;
        const qsizetype cut = close >= 0 ? close : found + ENTRY_END.size();
        if (!parse(at, cut)) {
            // A group that holds the collection's closing tag does not parse on its own: its
            // bytes, as they are in the file (the parse changed them in place), are searched for
            // it, and the group ends there.
            if (close >= 0 || !read_at(fd, window.data() + at, cut, window_at + at))
                return false;
            close = find_close(QByteArrayView(window.constData() + at, cut));
            if (close < 0 || !parse(at, close))
                return false;
        }
        for (const pugi::xml_node entry : doc.children("ENTRY"))
            reader.read(entry);
        if (close >= 0) {
            rest.append(window.sliced(at + close, have - at - close));
            break;
        }
        at += cut;
    }
    // The file's end, then the rest must be well-formed XML in UTF-8 whose first COLLECTION under
    // the root is the one found here.
    have = 0;
    while (!at_end)
        if (!more())
            return false;
    rest.append(window.first(have));
    const pugi::xml_parse_result r = doc.load_buffer_inplace(rest.data(), std::size_t(rest.size()));
    if (!r || r.encoding != pugi::encoding_utf8)
        return false;
    const pugi::xml_node collection = doc.document_element().child("COLLECTION");
    if (!collection || collection.offset_debug() < open || collection.offset_debug() > open + 1)
        return false;
    rest_read(doc);
    return true;
}

} // namespace

namespace {

NameMap read_playlists(const pugi::xml_node &playlists);

// The songs of the collection file, and, when playlists is given, the playlists read from the same
// parse of the file.
TrackMap load(const QString &nml_path, NameMap *playlists) {
    const auto take_playlists = [&](const pugi::xml_document &doc) {
        if (playlists)
            *playlists = read_playlists(doc.document_element().child("PLAYLISTS"));
    };
    // A small file's tree stays in the cache anyway: it is parsed whole.
    constexpr qsizetype GROUPS_FROM = 1024 * 1024;
    const OpenFile file(nml_path);
    if (S_ISREG(file.st.st_mode) && file.st.st_size >= GROUPS_FROM) {
        EntryReader reader(true);
        if (read_in_groups(file.fd, file.st.st_size, reader, take_playlists))
            return reader.finish(nml_path);
        qCDebug(lcLibrary, "Traktor's collection %s is parsed whole: its entries cannot be read in groups",
                qUtf8Printable(nml_path));
        if (::lseek(file.fd, 0, SEEK_SET) != 0)
            throw NmlError(QStringLiteral("cannot read %1: %2").arg(nml_path, qt_error_string(errno)).toStdString());
    }
    QByteArray bytes;
    read_whole(bytes, file.fd, file.st, nml_path);
    pugi::xml_document doc;
    parse_bytes(doc, bytes, nml_path);
    EntryReader reader(false);
    const pugi::xml_node collection = doc.document_element().child("COLLECTION");
    reader.reserve(collection.attribute("ENTRIES").as_ullong(), bytes.size());
    for (const pugi::xml_node entry : collection.children("ENTRY"))
        reader.read(entry);
    take_playlists(doc);
    return reader.finish(nml_path);
}

} // namespace

TrackMap load_nml(const QString &nml_path) { return load(nml_path, nullptr); }

namespace {

// The playlist names of every song under the collection's PLAYLISTS element.
NameMap read_playlists(const pugi::xml_node &playlists) {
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

} // namespace

NameMap load_playlists(const QString &nml_path) {
    const Section section(nml_path, "PLAYLISTS");
    return read_playlists(section.node);
}

Collection load_collection(const QString &nml_path) {
    Collection out;
    out.tracks = load(nml_path, &out.playlists);
    return out;
}

} // namespace velmora::library
