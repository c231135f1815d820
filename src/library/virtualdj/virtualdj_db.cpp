#include "library/virtualdj/virtualdj_db.h"

#include "core/fileio.h"
#include "core/jsonvalue.h"
#include "core/settings.h"
#include "library/filestatus.h"
#include "library/internal.h"
#include "library/places.h"
#include "text/keys.h"

#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

Q_LOGGING_CATEGORY(lcVirtualDj, "velmora.virtualdj_db")

namespace velmora::library::virtualdj_db {

namespace {

bool is_database_file(const QString &folder) {
    if (folder.isEmpty())
        return false;
    const std::optional<FileStatus> st = file_status(QDir(folder).filePath(QStringLiteral("database.xml")));
    return st && !st->is_dir;
}

// A whole number: decimal digits with an optional sign and white space around; none otherwise.
std::optional<qint64> whole(const QString &s) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

// The same of the file's bytes: plain digits are read at once, anything else as text.
std::optional<qint64> whole(std::string_view s) {
    if (s.empty())
        return 0;
    if (s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        qint64 v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    }
    return whole(QString::fromUtf8(s.data(), qsizetype(s.size())));
}

// A decimal number; none when the text is none.
std::optional<double> decimal(const QString &s) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

std::optional<double> decimal(std::string_view s) {
    if (s.empty())
        return 0.0;
    if (const std::optional<double> v = plain_decimal(s))
        return v;
    return decimal(QString::fromUtf8(s.data(), qsizetype(s.size())));
}

int bitrate(std::string_view s) {
    const std::optional<double> v = decimal(s);
    if (!v || !std::isfinite(*v))
        return 0;
    const double w = std::trunc(*v);
    return w > 0 && w < 5000 ? int(w) : 0;
}

// A tempo as seconds per beat or as beats per minute (see bpm()).
double tempo(std::optional<double> n) {
    if (!n || !std::isfinite(*n))
        return 0.0;
    if (*n > 0.2 && *n < 2.0)
        return round2(60.0 / *n);
    if (*n > 30 && *n < 300)
        return round2(*n);
    return 0.0;
}

// The older databases give the tempo as samples per beat at 44.1 kHz.
double tempo_of_samples(std::string_view s) {
    const std::optional<double> n = decimal(s);
    if (!n || !std::isfinite(*n) || *n <= 0)
        return 0.0;
    const double b = 44100.0 * 60.0 / *n;
    return b > 30 && b < 300 ? round2(b) : 0.0;
}

// Whether the path ends in one of AUDIO's endings, letter case aside.
bool is_audio(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.size() - dot > 5)
        return false;
    char ext[6] = {};
    for (std::size_t i = dot; i < path.size(); ++i) {
        const char c = path[i];
        ext[i - dot] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    static constexpr std::string_view ENDINGS[] = {".mp3", ".wav", ".flac", ".aif", ".aiff", ".m4a",
                                                   ".aac", ".ogg", ".alac", ".wma", ".mp4"};
    const std::string_view e(ext, path.size() - dot);
    return std::find(std::begin(ENDINGS), std::end(ENDINGS), e) != std::end(ENDINGS);
}

QString utf8_text(QByteArrayView bytes) { return QString::fromUtf8(bytes); }
QString key_text(QByteArrayView bytes) { return text::keys::normalize_key_text(QString::fromUtf8(bytes)); }

std::string_view view(const pugi::xml_attribute &a) { return a.value(); }

// Whether name is the literal; compares no further than the first difference.
template <std::size_t N> bool named(const char *name, const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (name[i] != literal[i])
            return false;
    return true;
}

// Copies the values of the named attributes of node into their places, in one pass over them.
template <std::size_t N>
void attributes(const pugi::xml_node &node, const char *const (&names)[N], std::string_view *const (&to)[N]) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        for (std::size_t i = 0; i < N; ++i)
            if (same(a.name(), names[i])) {
                *to[i] = a.value();
                break;
            }
}

// The songs of the database: each Song element becomes a track.
class SongReader {
public:
    void reserve(std::size_t n) { m_out.reserve(n); }
    std::size_t size() const { return m_out.size(); }
    TrackMap take() { return std::move(m_out); }
    void clear() { m_out = {}; }

    void read(const pugi::xml_node &song) {
        const std::string_view path = song.attribute("FilePath").value();
        if (!is_audio(path))
            return;
        // The first child of each name that counts; the older databases name Tags "Display" and
        // keep the tempo in BPM and the keys in Infos KeyTag and FAME.
        pugi::xml_node tags, infos, scan, beats, fame;
        for (pugi::xml_node c = song.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const char *n = c.name();
            pugi::xml_node *slot = named(n, "Tags") || named(n, "Display") ? &tags
                                   : named(n, "Infos")                     ? &infos
                                   : named(n, "Scan")                      ? &scan
                                   : named(n, "BPM")                       ? &beats
                                   : named(n, "FAME")                      ? &fame
                                                                           : nullptr;
            if (slot && !*slot)
                *slot = c;
        }
        std::string_view title, author, album, genre, bpm, key, playcount, kbps, key_tag, scan_bpm, scan_key;
        attributes(tags, {"Title", "Author", "Album", "Genre", "Bpm", "Key"},
                   {&title, &author, &album, &genre, &bpm, &key});
        attributes(infos, {"PlayCount", "Bitrate", "KeyTag"}, {&playcount, &kbps, &key_tag});
        attributes(scan, {"Bpm", "Key"}, {&scan_bpm, &scan_key});

        QString text = QString::fromUtf8(bytes(path));
        QByteArray path_key = utf8_path_key(bytes(path), text);
        const quint32 hash = m_out.prefetch(path_key);
        SongEntry t(std::move(text));
        t.title = QString::fromUtf8(bytes(title));
        t.artist = m_artists(bytes(author));
        t.album = m_albums(bytes(album));
        t.genre = m_genres(bytes(genre));
        t.in_virtualdj = true;
        t.bpm = bpm.empty() ? 0.0 : tempo(decimal(bpm));
        if (t.bpm == 0.0 && !scan_bpm.empty())
            t.bpm = tempo(decimal(scan_bpm));
        if (t.bpm == 0.0 && beats)
            t.bpm = tempo_of_samples(view(beats.attribute("Bpm")));
        // The key the song's tags give, else the one VirtualDJ found; each in either generation.
        std::string_view k = key;
        for (const std::string_view other : {key_tag, scan_key, view(fame.attribute("Key"))})
            if (k.empty())
                k = other;
        t.key = m_keys(bytes(k));
        if (const auto pc = whole(playcount))
            t.playcount = int(std::clamp<qint64>(*pc, INT_MIN, INT_MAX));
        t.bitrate = bitrate(kbps);
        if (const auto size = whole(view(song.attribute("FileSize"))))
            t.size = *size;
        m_out.insert_hashed(std::move(path_key), hash, std::move(t));
    }

private:
    SharedTexts m_artists{utf8_text}, m_albums{utf8_text}, m_genres{utf8_text}, m_keys{key_text};
    TrackMap m_out;
};

// Every Song at or below node, each once its end has come: the Songs it holds first.
void read_songs(const pugi::xml_node &node, SongReader &reader) {
    pugi::xml_node n = node;
    for (;;) {
        // Down to the first leaf, then up and across; an element is done when left upwards or across.
        while (pugi::xml_node c = n.first_child())
            n = c;
        for (;;) {
            if (named(n.name(), "Song") && n.type() == pugi::node_element)
                reader.read(n);
            if (n == node)
                return;
            if (pugi::xml_node next = n.next_sibling()) {
                n = next;
                break;
            }
            n = n.parent();
        }
    }
}

// Where the bytes first break the rules of XML text: a byte that is no UTF-8 or a character XML
// does not allow; -1 where none does. The parser reads the rest of the rules.
qsizetype first_fault(QByteArrayView text) {
    const auto *p = reinterpret_cast<const uchar *>(text.data());
    const qsizetype n = text.size();
    constexpr quint64 ONES = 0x0101010101010101ULL, HIGHS = 0x8080808080808080ULL;
    qsizetype i = 0;
    while (i < n) {
        // Eight bytes of printable ASCII at a time.
        if (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            if (((w | ((w - 0x20 * ONES) & ~w)) & HIGHS) == 0) {
                i += 8;
                continue;
            }
        }
        const uchar c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return i;
            ++i;
            continue;
        }
        // A sequence of UTF-8: its length by the first byte, no overlong form, no surrogate, nothing
        // past U+10FFFF, and neither U+FFFE nor U+FFFF.
        const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (len == 0 || c > 0xF4 || i + len > n)
            return i;
        char32_t u = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            u = (u << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && u < 0x800) || (len == 4 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF) ||
            u == 0xFFFE || u == 0xFFFF)
            return i;
        i += len;
    }
    return -1;
}

// ----- the database, read through a window

[[noreturn]] void damaged(const QString &path, const QString &why, qint64 at, qint64 size) {
    throw std::runtime_error(QStringLiteral("%1: %2 at byte %3 of %4").arg(path, why).arg(at).arg(size).toStdString());
}

[[noreturn]] void unreadable(const QString &path, int error) {
    throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(error)).toStdString());
}

// More of the file at the window's end, the window made larger when full; false at the file's end.
bool more(int fd, QByteArray &window, qsizetype &have, const QString &path) {
    const qint64 n = core::fileio::read_more(fd, window, have);
    if (n < 0)
        unreadable(path, errno);
    return n > 0;
}

// What stands around the root element of a document parsed as a fragment, or a fault: a document
// type (never read: an entity declared there would be expanded into the text), a declaration
// anywhere but at the start, a second element, text. starts says whether its bytes began with a
// declaration (after a byte-order mark).
QString frame_fault(const pugi::xml_document &doc, bool starts) {
    int elements = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        switch (n.type()) {
        case pugi::node_doctype: return QStringLiteral("a document type declaration is not accepted");
        case pugi::node_declaration:
            if (!starts || n != doc.first_child())
                return QStringLiteral("a declaration after the start");
            break;
        case pugi::node_element: ++elements; break;
        case pugi::node_pcdata:
        case pugi::node_cdata: return QStringLiteral("text outside the root element");
        default: break;
        }
    }
    return elements == 1 ? QString() : QStringLiteral("not one root element");
}

bool starts_with_declaration(QByteArrayView bytes) {
    return bytes.startsWith("<?xml") || bytes.startsWith("\xEF\xBB\xBF<?xml");
}

// Parsed as a fragment, text beside the root is kept, to be found.
constexpr unsigned FRAME_PARSE =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;

// A group of Songs is parsed as a fragment.
constexpr unsigned GROUP_PARSE =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;

// Whether a group holds neither a declaration nor a document type between its Songs (inside a
// Song the parse itself refuses them).
bool bare_group(const pugi::xml_document &doc) {
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration || n.type() == pugi::node_doctype)
            return false;
    return true;
}

// Whether the declaration names no encoding but UTF-8.
bool declared_utf8(const pugi::xml_document &doc) {
    const pugi::xml_node decl =
        doc.first_child().type() == pugi::node_declaration ? doc.first_child() : pugi::xml_node();
    const QByteArray encoding = QByteArray(decl.attribute("encoding").value()).toLower();
    return encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8";
}

// The whole file parsed at once: for files the groups do not suit, and to find where a damaged
// one breaks.
TrackMap read_whole(int fd, const QString &path, qint64 size) {
    if (::lseek(fd, 0, SEEK_SET) != 0)
        unreadable(path, errno);
    QByteArray bytes(qsizetype(std::max<qint64>(size, 0)) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    while (more(fd, bytes, have, path)) {
    }
    bytes.truncate(have);
    const qsizetype fault = first_fault(bytes);
    const bool starts = starts_with_declaration(bytes);
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer_inplace(bytes.data(), std::size_t(bytes.size()), FRAME_PARSE);
    if (!r)
        damaged(path, QString::fromUtf8(r.description()), r.offset, have);
    if (r.encoding == pugi::encoding_utf8 && fault >= 0)
        damaged(path, QStringLiteral("a byte of no character XML allows"), fault, have);
    if (const QString why = frame_fault(doc, starts); !why.isEmpty())
        damaged(path, why, 0, have);
    SongReader reader;
    read_songs(doc, reader);
    return reader.take();
}

// Reads the Songs a group at a time, each group parsed on its own while it is still in the
// processor's cache, through a window of the file that moves on with the groups: neither the file
// nor its tree is ever held whole. The groups end after a Song's end tag; what stands around them
// (the declaration, the root's tags, comments) is checked as a document of its own at the end.
// None, with nothing decided, where the file does not have this shape (its root a Song, Songs in
// other elements, a group's cut in a comment, another encoding) or is damaged: the whole file is
// then parsed instead, which finds where.
std::optional<TrackMap> read_in_groups(int fd, const QString &path, qint64 size, qsizetype group_bytes) {
    static constexpr QByteArrayView SONG_END("</Song>");
    QByteArray window(16 * group_bytes, Qt::Uninitialized);
    qsizetype have = 0;
    bool at_end = false;
    const auto view = [&] { return QByteArrayView(window.constData(), have); };
    const auto read_more = [&] { at_end = !more(fd, window, have, path); };

    // The root's start tag, after the declaration and any comments.
    qsizetype begin = -1, pos = view().startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QByteArray root;
    while (begin < 0) {
        const qsizetype lt = view().indexOf('<', pos);
        const QByteArrayView tail = lt < 0 ? QByteArrayView() : view().sliced(lt);
        qsizetype end = -1;
        if (tail.size() >= 4 && tail.startsWith("<?"))
            end = tail.indexOf("?>") + (tail.indexOf("?>") < 0 ? 0 : 2);
        else if (tail.size() >= 4 && tail.startsWith("<!--"))
            end = tail.indexOf("-->", 4) + (tail.indexOf("-->", 4) < 0 ? 0 : 3);
        else if (tail.size() >= 2 && tail[1] == '!')
            return std::nullopt; // a document type: the whole parse refuses it
        else if (tail.size() >= 2) {
            // The tag ends at the first ">" outside quotes.
            char quote = 0;
            for (qsizetype i = 1; i < tail.size() && end < 0; ++i) {
                const char c = tail[i];
                if (quote)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    end = i + 1;
            }
            if (end > 0) {
                if (tail[end - 2] == '/')
                    return std::nullopt; // an empty root: small, parsed whole
                qsizetype name = 1;
                while (name < end && !std::strchr(" \t\r\n/>", tail[name]))
                    ++name;
                root = tail.sliced(1, name - 1).toByteArray();
                if (root == "Song" || root.isEmpty())
                    return std::nullopt;
                begin = lt + end;
                break;
            }
        }
        if (end > 0) {
            pos = lt + end;
            continue;
        }
        if (at_end)
            return std::nullopt;
        read_more();
    }

    QByteArray frame = window.first(begin);
    const QByteArray close = "</" + root;
    SongReader reader;
    pugi::xml_document doc;
    for (qsizetype at = begin;;) {
        // The next cut: after the first Song's end beyond a group's bytes; at the file's end, at
        // the root's end tag.
        const QByteArrayView ahead = view().sliced(at);
        qsizetype cut = -1;
        if (ahead.size() > group_bytes) {
            const void *found = ::memmem(ahead.data() + group_bytes, std::size_t(ahead.size() - group_bytes),
                                         SONG_END.data(), std::size_t(SONG_END.size()));
            if (found)
                cut = static_cast<const char *>(found) - ahead.data() + SONG_END.size();
        }
        if (cut < 0 && !at_end) {
            // What is left to the window's start, and more after it.
            std::memmove(window.data(), window.constData() + at, std::size_t(have - at));
            have -= at;
            at = 0;
            read_more();
            continue;
        }
        const bool last = cut < 0;
        if (last && (cut = ahead.lastIndexOf(close)) < 0)
            return std::nullopt;
        const QByteArrayView group = ahead.first(cut);
        if (first_fault(group) >= 0)
            return std::nullopt;
        if (!group.isEmpty()) {
            // Declarations and document types are kept to be found: between the Songs they stand
            // inside the root, where the whole parse refuses them.
            if (!doc.load_buffer_inplace(window.data() + at, std::size_t(cut), GROUP_PARSE, pugi::encoding_utf8) ||
                !bare_group(doc))
                return std::nullopt;
            read_songs(doc, reader);
            if (at == begin && reader.size() > 0)
                // Room for as many songs as the rest of the file holds at the rate of its start.
                reader.reserve(std::size_t(double(reader.size()) * double(size) / double(cut) * 1.05) + 16);
        }
        if (last) {
            frame.append(ahead.sliced(cut));
            break;
        }
        at += cut;
    }
    // The frame: a document of one root element of the name found, with nothing in it.
    const qsizetype fault = first_fault(frame);
    const bool starts = starts_with_declaration(frame);
    const pugi::xml_parse_result r = doc.load_buffer_inplace(frame.data(), std::size_t(frame.size()), FRAME_PARSE);
    if (!r || fault >= 0 || r.encoding != pugi::encoding_utf8 || !frame_fault(doc, starts).isEmpty() ||
        !declared_utf8(doc) || root != doc.document_element().name() || doc.document_element().first_child())
        return std::nullopt;
    return reader.take();
}

} // namespace

const QStringList &AUDIO() {
    static const QStringList list{".mp3", ".wav", ".flac", ".aif", ".aiff", ".m4a",
                                  ".aac", ".ogg", ".alac", ".wma", ".mp4"};
    return list;
}

const QStringList &SKIP_LISTS() {
    static const QStringList list{"default", "sidelist"};
    return list;
}

std::optional<QString> find_home(const core::settings::Settings *settings) {
    QStringList candidates;
    if (settings) {
        try {
            const core::jsonvalue::Value v = settings->get(QStringLiteral("vdj_dir"));
            if (v.is_string())
                candidates << v.to_string();
        } catch (...) {
        }
    }
    const QDir home(home_dir());
    candidates << home.filePath(QStringLiteral("Documents/VirtualDJ"))
               << home.filePath(QStringLiteral("Library/Application Support/VirtualDJ"));
    for (const QString &one : home.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (!one.startsWith(QLatin1String("OneDrive")))
            continue;
        const QDir drive(home.filePath(one));
        for (const QString &mid : drive.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            const QString p = drive.filePath(mid) + QStringLiteral("/VirtualDJ");
            if (!mid.startsWith(u'.') && QFileInfo::exists(p))
                candidates << p;
        }
    }
    for (const QString &c : candidates)
        if (is_database_file(c))
            return c;
    return std::nullopt;
}

QStringList databases(const QString &home, bool /*other_drives: none outside Windows*/) {
    if (home.isEmpty())
        return {};
    return is_database_file(home) ? QStringList{QDir(home).filePath(QStringLiteral("database.xml"))} : QStringList{};
}

Stamp stamp(const QString &home) {
    QStringList paths = databases(home);
    paths += list_matching(QDir(home).filePath(QStringLiteral("History")), QStringLiteral(".m3u"), true);
    paths += list_matching(QDir(home).filePath(QStringLiteral("Playlists")), QStringLiteral(".m3u"), true);
    return stamp_files(paths);
}

double bpm(const QString &v) { return tempo(decimal(v)); }

TrackMap read_database(const QString &path) {
    // A small file's tree stays in the processor's cache anyway: it is parsed whole.
    return read_database(path, 256 * 1024, 64 * 1024);
}

TrackMap read_database(const QString &path, qint64 groups_from, qsizetype group_bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error(QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(error)).toStdString());
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    if (S_ISREG(st.st_mode) && st.st_size >= groups_from)
        if (std::optional<TrackMap> songs = read_in_groups(fd, path, st.st_size, group_bytes))
            return std::move(*songs);
    return read_whole(fd, path, st.st_size);
}

QStringList read_m3u(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList out;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        const QString line = detail::trim_spaces(text.mid(start, end - start));
        if (!line.isEmpty() && !line.startsWith(u'#'))
            out << line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            take(i);
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    take(text.size());
    return out;
}

QList<HistorySet> read_history(const QString &home) {
    QList<HistorySet> sets;
    for (const QString &p :
         list_matching(QDir(home).filePath(QStringLiteral("History")), QStringLiteral(".m3u"), true)) {
        const QStringList entries = read_m3u(p);
        if (!entries.isEmpty())
            sets.append({QStringLiteral("VirtualDJ ") + QFileInfo(p).completeBaseName(), entries});
    }
    return sets;
}

NameMap read_playlists(const QString &home) {
    NameMap out;
    for (const QString &p : list_matching(QDir(home).filePath(QStringLiteral("Playlists")), QStringLiteral(".m3u"))) {
        const QFileInfo info(p);
        if (info.isDir())
            continue;
        const QString name = info.completeBaseName();
        if (SKIP_LISTS().contains(name.toLower()))
            continue;
        for (const QString &entry : read_m3u(p))
            out[path_key(entry)].append(name);
    }
    return out;
}

ReaderTriple load(const QString &home, bool other_drives, DamagedFiles *damaged) {
    ReaderTriple out;
    for (const QString &db : databases(home, other_drives)) {
        const std::optional<FileStatus> before = file_status(db);
        TrackMap songs;
        try {
            songs = read_database(db);
        } catch (...) {
            const DamagedFiles::Verdict verdict = damaged ? damaged->met(db, before) : DamagedFiles::Verdict::Read;
            // A database caught mid-write must not replace the songs the library has.
            if (verdict == DamagedFiles::Verdict::Keep)
                throw;
            if (verdict == DamagedFiles::Verdict::Read)
                qCCritical(lcVirtualDj).noquote()
                    << QStringLiteral("virtualdj: reading %1").arg(db) << detail::failure_text();
        }
        for (auto &[key, t] : songs)
            out.tracks.insert_or_assign(key, std::move(t));
    }
    out.history = read_history(home);
    qCInfo(lcVirtualDj, "virtualdj: %d songs, %d sets from %s", int(out.tracks.size()), int(out.history.size()),
           qUtf8Printable(home));
    out.playlists = read_playlists(home);
    return out;
}

Location VirtualDjLibrary::locate(const core::settings::Settings *settings) {
    const std::optional<QString> home = find_home(settings);
    // Nothing found: the library drops what it had of VirtualDJ.
    if (!home)
        damaged.set_held(false);
    return home ? Location{{*home}, {}} : Location{};
}

std::optional<Stamp> VirtualDjLibrary::stamp(const Location &where) {
    return virtualdj_db::stamp(where.places.value(0));
}

ReaderTriple VirtualDjLibrary::load(const Location &where) {
    ReaderTriple out = virtualdj_db::load(where.places.value(0), true, &damaged);
    damaged.set_held(true);
    return out;
}

} // namespace velmora::library::virtualdj_db
