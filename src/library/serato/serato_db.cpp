// Serato's "_Serato_" folders: the record layer, the folders and their stamp, "database V2",
// the crates, the session files and the library load.
#include "library/serato/serato_db.h"

#include "core/jsonvalue.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "library/filestatus.h"
#include "library/internal.h"
#include "library/places.h"
#include "library/serato/serato_internal.h"
#include "text/keys.h"
#include "text/textutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

// Turns the binary files of Serato's folders into songs, crate names and history sets. The work
// starts at SeratoLibrary: locate finds the folders and a newer SQLite database, stamp sums up
// their files, and load reads them. A readable SQLite database answers alone; otherwise load goes
// through each folder's database, crates and sessions in turn and merges them. Songs, crates and
// plays meet through path keys, so the routes that make a key have to agree. Payloads are views
// into the bytes of the file being read and must not outlive them. A file that ends inside a
// record is reported through a callback, which may throw to give up the whole load.
Q_LOGGING_CATEGORY(lcSerato, "velmora.serato_db")

namespace velmora::library::serato_db {

// ----- the record layer

namespace {

// Whether none of the units is a NUL or a surrogate, four at a time.
bool plain_units(const char16_t *u, qsizetype n) {
    // A lane of 16 bits is zero exactly when subtracting one borrows into its top bit while that
    // bit was clear before. A borrow can spill into the next lane up, but only out of a lane that
    // really was zero, so the answer for the whole word stays right.
    constexpr quint64 ONES = 0x0001000100010001ULL, HIGHS = 0x8000800080008000ULL;
    const auto has_zero = [](quint64 w) { return ((w - ONES) & ~w & HIGHS) != 0; };
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 w;
        std::memcpy(&w, u + i, 8);
        // Surrogates are D800 to DFFF and share their top five bits. 0xDC01 masked with F800 is
        // D800, and the XOR turns it into 0, so the same zero test finds it.
        if (has_zero(w) || has_zero((w & 0xF800F800F800F800ULL) ^ 0xD800D800D800D800ULL))
            return false;
    }
    for (; i < n; ++i)
        if (u[i] == 0 || QChar::isSurrogate(u[i]))
            return false;
    return true;
}

} // namespace

QString text(QByteArrayView payload) {
    const qsizetype units = payload.size() / 2;
    // An odd payload gets one unit more for the replacement character at the end: 5 bytes make 2
    // units and a string of 3. That last unit is uninitialized until the slow path writes or cuts
    // it.
    QString s(units + (payload.size() % 2), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(s.data());
    qFromBigEndian<char16_t>(payload.data(), units, o);
    if (payload.size() % 2 == 0 && plain_units(o, units)) {
        // The count is tested first, since an empty payload has no first or last unit to look at.
        if (units == 0 || (!text::is_space(o[0]) && !text::is_space(o[units - 1])))
            return s;
        return detail::trim_spaces(s);
    }
    // NULs are dropped, a surrogate without its other half and an odd last byte replaced.
    qsizetype n = 0;
    // Compacts in place. A step writes no more units than it has read, so n never passes i and no
    // unit is overwritten before it is read.
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = o[i];
        if (QChar::isHighSurrogate(u) && i + 1 < units && QChar::isLowSurrogate(o[i + 1])) {
            o[n++] = u;
            // The second half is taken here and i moved past it, or the next round would see a
            // lone low surrogate and replace it.
            o[n++] = o[++i];
        } else if (QChar::isSurrogate(u)) {
            o[n++] = QChar::ReplacementCharacter;
        } else if (u != 0) {
            o[n++] = u;
        }
    }
    if (payload.size() % 2)
        o[n++] = QChar::ReplacementCharacter;
    s.truncate(n);
    return detail::trim_spaces(s);
}

// Keeps the decimal digits of any script, as ASCII, and the points; everything else is dropped,
// signs, commas and exponent letters too. "1,234.5 x" is read as 1234.5 and "-3" as 3. Nothing
// kept, a lone point or two points give 0.
double number(const QString &t) {
    QString kept;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char32_t c =
            t[i].isHighSurrogate() && i + 1 < t.size() ? QChar::surrogateToUcs4(t[i], t[i + 1]) : t[i].unicode();
        const int width = c > 0xFFFF ? 2 : 1;
        if (c == U'.') {
            kept += u'.';
        } else if (QChar::category(c) == QChar::Number_DecimalDigit) {
            kept += QChar(u'0' + QChar::digitValue(c));
        } else if (QChar::digitValue(c) >= 0 && QChar::category(c) != QChar::Number_Letter) {
            return 0.0; // a digit that is no decimal digit (a superscript two) cannot be read
        }
        // A character beyond 0xFFFF takes two units, and its second half must not be looked at as
        // a character of its own.
        i += width - 1;
    }
    if (kept.isEmpty() || kept == QLatin1String(".") || kept.count(u'.') > 1)
        return 0.0;
    bool ok = false;
    const double v = kept.toDouble(&ok);
    return ok ? v : 0.0;
}

double number_of(QByteArrayView payload) {
    // Text of ASCII, by far the most, at once: its digits and point, the rest dropped. Up to 15
    // digits and 22 after the point, the digits as a whole number divided by a power of ten are the
    // nearest double to the decimal (both exact, and one division rounds once).
    static constexpr double TENS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Read as unsigned bytes, or a byte of 0x80 and up would be negative where char is signed and
    // slip past the ASCII test.
    const auto *p = reinterpret_cast<const uchar *>(payload.data());
    quint64 digits = 0;
    int count = 0, after = -1; // digits, and digits after the point (-1: no point)
    if (payload.size() % 2)
        return number(text(payload));
    for (qsizetype i = 0; i < payload.size(); i += 2) {
        const uchar c = p[i + 1];
        if (p[i] != 0 || c >= 0x80)
            return number(text(payload)); // beyond ASCII: a digit of another kind cannot be read
        if (c >= '0' && c <= '9') {
            // Leading zeros count too, which merely sends some short numbers the slow way. The
            // limit keeps the whole number below 2 to the 53rd, where a double is exact, and since
            // after cannot exceed count it also keeps the index inside TENS.
            if (++count > 15)
                return number(text(payload));
            digits = digits * 10 + (c - '0');
            // Adds one once a point has been seen and nothing before. "128.50" ends with digits
            // 12850 and after 2, and 12850 / 100 is 128.5.
            after += after >= 0;
        } else if (c == '.') {
            if (after >= 0)
                return 0.0; // two points
            after = 0;
        }
    }
    if (count == 0)
        return 0.0;
    return double(digits) / TENS[std::max(after, 0)];
}

// Reads the bytes as one big-endian number: 01 2C gives 300. No bytes give 0, so a missing field
// reads as zero, and of more than eight bytes the last eight count because the earlier ones are
// shifted out.
quint64 uint_of(QByteArrayView payload) {
    quint64 v = 0;
    for (char c : payload)
        v = (v << 8) | uchar(c);
    return v;
}

QByteArray read_all(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A read that fails midway gives nothing at all rather than the bytes so far, which a caller
    // would take for a file cut inside a record. Callers cannot tell a failure from an empty file.
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    return bytes;
}

// ----- folders, paths, stamp

namespace {

bool holds_database(const QString &dir) {
    const std::optional<FileStatus> st = file_status(QDir(dir).filePath(QStringLiteral("database V2")));
    return st && !st->is_dir;
}

QString absolute_clean(const QString &p) { return QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(p)); }

// The identity of a folder: its device and inode when they can be read (so one folder named in
// two letter cases, or through a link, counts once), else its cleaned absolute path.
QString folder_identity(const QString &dir) {
    // The "#" keeps these identities apart from the absolute paths used when there is no status,
    // or when both numbers are zero.
    if (const std::optional<FileStatus> st = file_status(dir))
        if (st->device || st->inode)
            return QStringLiteral("#%1:%2").arg(st->device).arg(st->inode);
    const QString abs = absolute_clean(dir);
    return core::is_win ? abs.toLower().replace(u'/', u'\\') : abs;
}

} // namespace

QStringList find_dirs(const core::settings::Settings *settings) {
    QString chosen;
    if (settings) {
        const core::jsonvalue::Value v = settings->get(QStringLiteral("serato_dir"));
        if (v.is_string())
            chosen = v.to_string();
    }
    // The order matters: the chosen folder comes first, of two names for one folder the earlier is
    // kept, and in load a later folder's entry replaces an earlier one for the same song. An empty
    // choice is skipped below.
    QStringList candidates{chosen, QDir(home_dir()).filePath(QStringLiteral("Music/_Serato_"))};
    if (!core::is_win) // the Windows drive letters come from system calls not made here
        for (const QString &base : volume_bases())
            for (const QString &vol : list_volumes(base))
                if (!QFileInfo(vol).fileName().startsWith(u'.'))
                    candidates << vol + QStringLiteral("/_Serato_");
    QStringList out;
    QSet<QString> seen;
    for (const QString &c : candidates) {
        if (c.isEmpty())
            continue;
        const QString id = folder_identity(c);
        if (seen.contains(id))
            continue;
        // Noted before the look for a database, so a folder without one is not looked into again
        // under another name.
        seen.insert(id);
        if (holds_database(c))
            out << c;
    }
    return out;
}

// Covers the same three groups of files that load reads from a folder. Whatever else a reader
// starts to open has to be listed here as well, or the stamp will not take account of it.
Stamp stamp(const QStringList &dirs) {
    QStringList paths;
    for (const QString &d : dirs) {
        const QDir dir(d);
        paths << dir.filePath(QStringLiteral("database V2"));
        paths += list_matching(dir.filePath(QStringLiteral("Subcrates")), QStringLiteral(".crate"));
        paths += list_matching(dir.filePath(QStringLiteral("History/Sessions")), QStringLiteral(".session"));
    }
    return stamp_files(paths);
}

// The stored paths have no drive, so this gives what to put before them. With "/Volumes" among the
// bases, "/Volumes/USB/_Serato_" gives "/Volumes/USB"; a folder under no base, such as one in the
// home folder, gives "/". On Windows "D:\Music\_Serato_" gives "D:\".
QString drive_root(const QString &serato_dir) {
    if (core::is_win) {
        const QString p = serato_dir;
        if (p.size() >= 2 && p[1] == u':')
            return p.left(2) + u'\\';
        return QStringLiteral("/");
    }
    const QString abs = absolute_clean(serato_dir);
    for (const QString &base : volume_bases()) {
        // Compared with its closing slash, so a folder whose name merely begins like the base does
        // not match.
        const QString head = base.endsWith(u'/') ? base : base + u'/';
        if (abs.startsWith(head)) {
            const QString name = abs.mid(head.size()).section(u'/', 0, 0);
            if (!name.isEmpty())
                return head + name;
        }
    }
    return QStringLiteral("/");
}

namespace {

// Whether the parts of path between its "/" are neither empty nor "." nor "..".
bool plain_parts(QStringView path) {
    const char16_t *p = path.utf16();
    const qsizetype n = path.size();
    qsizetype start = 0;
    // Runs one step past the end, so that the end closes the last part as a slash would. An empty
    // path, a leading or trailing slash and a double slash all show up as a part of length 0;
    // "..." passes.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && p[i] != u'/')
            continue;
        const qsizetype len = i - start;
        if (len == 0 || (p[start] == u'.' && (len == 1 || (len == 2 && p[start + 1] == u'.'))))
            return false;
        start = i + 1;
    }
    return true;
}

// The same of a path in ASCII.
bool plain_parts(const char *p, qsizetype n) {
    const char *end = p + n;
    for (const char *part = p;;) {
        const char *slash = static_cast<const char *>(std::memchr(part, '/', std::size_t(end - part)));
        const char *stop = slash ? slash : end;
        const qsizetype len = stop - part;
        if (len == 0 || (part[0] == '.' && (len == 1 || (len == 2 && part[1] == '.'))))
            return false;
        if (!slash)
            return true;
        part = slash + 1;
    }
}

// Writes the n units of printable ASCII at u to k with their capitals lowered, four at a time;
// false when one is no printable ASCII.
bool ascii_key(const char16_t *u, qsizetype n, char *k) {
    // When it returns false, k may already hold some of the characters, so the caller has to throw
    // the buffer away. On success k holds one byte for each unit, with no closing NUL.
    constexpr quint64 LANES = 0x0001000100010001ULL, HIGHS = 0x8000800080008000ULL;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 w;
        std::memcpy(&w, u + i, 8);
        // Every lane below 0x80, then at least 0x20 and below 0x7f.
        if ((w & 0xFF80FF80FF80FF80ULL) || (~(w + 0x7FE0 * LANES) & HIGHS) || ((w + 0x7F81 * LANES) & HIGHS))
            return false;
        // Each sum reaches the top bit of a lane from one character on: 0x41 + 0x7FBF and 0x5B +
        // 0x7FA5 are both 0x8000, so the bit stays for 'A' to 'Z' alone. Shifted right by 10 it is
        // 0x20, which makes 0x41 into 0x61. The test above, that lanes are below 0x80, keeps these
        // sums from carrying into the next lane.
        const quint64 upper = (w + 0x7FBF * LANES) & ~(w + 0x7FA5 * LANES) & HIGHS; // 'A' to 'Z'
        w |= upper >> 10;
        const quint32 bytes =
            quint32((w & 0xFF) | ((w >> 8) & 0xFF00) | ((w >> 16) & 0xFF0000) | ((w >> 24) & 0xFF000000));
        std::memcpy(k + i, &bytes, 4);
    }
    for (; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x20 || c >= 0x7f)
            return false;
        k[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    return true;
}

} // namespace

// Puts a stored path under its root: "Music/a.mp3" and "/Volumes/USB" give
// "/Volumes/USB/Music/a.mp3". Leading separators of either kind are dropped first; when nothing
// else is left there is no path.
std::optional<QString> to_path(const QString &rel, const QString &root) {
    qsizetype i = 0;
    while (i < rel.size() && (rel[i] == u'/' || rel[i] == u'\\'))
        ++i;
    if (i >= rel.size())
        return std::nullopt;
    const QStringView rest = QStringView(rel).sliced(i);
    if (core::is_win)
        return clean_windows_path(root + u'\\' + rest.toString());
    // Parts without "." or "..", none empty, under a root of such parts: joined, they are clean.
    const bool plain_root =
        root == u"/" || (root.startsWith(u'/') &&
                         plain_parts(QStringView(root).sliced(1, root.size() - 1 - (root.endsWith(u'/') ? 1 : 0))));
    QString joined;
    joined.reserve(root.size() + 1 + rest.size());
    joined.append(root);
    // A plain root with its slash, "/" among them, needs no second one. For any other root a
    // doubled slash does no harm, since the result goes through cleanPath.
    if (!plain_root || !root.endsWith(u'/'))
        joined.append(u'/');
    joined.append(rest);
    if (plain_root && plain_parts(rest))
        return joined;
    return QDir::cleanPath(joined);
}

// ----- database V2 and crates

namespace {

// The array of five is four characters and the closing NUL, so a tag of another length does not
// compile. Being constexpr, the result can stand as a case label, while the overload below does
// the same for a tag read from a file and needs it to have four bytes.
constexpr quint32 tag_code(const char (&t)[5]) {
    return quint32(uchar(t[0])) << 24 | quint32(uchar(t[1])) << 16 | quint32(uchar(t[2])) << 8 | quint32(uchar(t[3]));
}
quint32 tag_code(QLatin1StringView t) {
    const auto *p = reinterpret_cast<const uchar *>(t.data());
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// The file's bytes, with its status before they were read when someone wants to know of a cut.
QByteArray read_watched(const QString &file, const OnCut &on_cut, std::optional<FileStatus> &before) {
    // Taken before the bytes are read: a status taken afterwards could belong to a file that has
    // been written to since, and would not describe the bytes at hand.
    if (on_cut)
        before = file_status(file);
    return read_all(file);
}

QString key_of_text(QByteArrayView payload) { return text::keys::normalize_key_text(text(payload)); }

// The full paths of one folder's songs and their keys. A stored path of printable ASCII (by far
// the most) without "." or ".." parts, repeated separators or white space at its ends is written
// straight after the root in one pass, its key beside it; any other goes through to_path and
// path_key.
class SongPaths {
public:
    explicit SongPaths(const QString &root) : m_root(root) {
        const bool ascii = std::all_of(root.begin(), root.end(), [](QChar c) { return c.unicode() < 0x80; });
        // Tries the join on a one-letter name. A root such as "/a/../b" comes back cleaned, as
        // "/b/x", which differs from the plain join, so m_plain stays false and the paths go
        // through to_path.
        const std::optional<QString> probe = to_path(QStringLiteral("x"), root);
        // The root as the plain join writes it, when that is what to_path would give.
        m_head = root.endsWith(u'/') ? root : root + u'/';
        m_plain = ascii && probe && *probe == m_head + u'x';
        m_head_key = m_head.toLatin1().toLower();
    }

    // Gives the path and its key, or nothing when the payload is empty or holds only separators.
    // The quick way must give the same path and key bytes as the slow one at the end, as crates
    // and plays look songs up by keys made with path_key.
    std::optional<std::pair<QString, QByteArray>> operator()(QByteArrayView payload) const {
        if (m_plain && payload.size() % 2 == 0) {
            const auto *p = reinterpret_cast<const uchar *>(payload.data());
            const qsizetype units = payload.size() / 2;
            qsizetype i = 0;
            while (i < units && p[2 * i] == 0 && (p[2 * i + 1] == '/' || p[2 * i + 1] == '\\'))
                ++i;
            const qsizetype head = m_head.size(), n = units - i;
            // Text is trimmed on the slow way, so a space at either end has to go there. Tabs and
            // other control characters need no test here because ascii_key refuses them.
            if (n > 0 && p[2 * i + 1] != ' ' && p[payload.size() - 1] != ' ') {
                QString path(head + n, Qt::Uninitialized);
                char16_t *o = reinterpret_cast<char16_t *>(path.data());
                std::copy_n(reinterpret_cast<const char16_t *>(m_head.constData()), head, o);
                qFromBigEndian<char16_t>(payload.data() + 2 * i, n, o + head);
                // In ASCII a unit of the path is one byte of the key, so both have the same
                // length. "Music/A.mp3" under "/" has head 1 and n 11, giving "/Music/A.mp3" and
                // "/music/a.mp3", 12 each.
                QByteArray key(head + n, Qt::Uninitialized);
                char *k = key.data();
                std::copy_n(m_head_key.constData(), head, k);
                // The order is needed: plain_parts reads the key bytes that ascii_key has just
                // written, and they are uninitialized before that.
                if (ascii_key(o + head, n, k + head) && plain_parts(k + head, n))
                    return std::pair{std::move(path), std::move(key)};
            }
        }
        std::optional<QString> path = to_path(text(payload), m_root);
        if (!path)
            return std::nullopt;
        QByteArray key = path_key_utf8(*path);
        return std::pair{std::move(*path), std::move(key)};
    }

private:
    QString m_root, m_head;
    QByteArray m_head_key;
    bool m_plain = false;
};

} // namespace

TrackMap read_database(const QString &serato_dir, const OnCut &on_cut) {
    const QString root = drive_root(serato_dir);
    const QString file = QDir(serato_dir).filePath(QStringLiteral("database V2"));
    std::optional<FileStatus> before;
    const QByteArray bytes = read_watched(file, on_cut, before);
    TrackMap out;
    {
        // A first pass over the top records counts the songs, so that the map gets its room at
        // once instead of growing while it is filled.
        std::size_t songs = 0;
        Records count(bytes);
        while (const std::optional<Record> r = count.next())
            songs += r->tag == QLatin1StringView("otrk");
        out.reserve(songs);
    }
    // Each field its own texts: the songs of one album follow each other.
    SharedTexts artists(text), albums(text), genres(text), keys(key_of_text);
    const SongPaths paths(root);
    Records top(bytes);
    std::size_t songs = 0;
    while (const std::optional<Record> r = top.next()) {
        if (r->tag != QLatin1StringView("otrk"))
            continue;
        // Counted before the path is known, so the number given to on_cut includes songs that are
        // then left out for want of one.
        ++songs;
        // The fields read; a repeated one keeps its last payload.
        QByteArrayView pfil, tsng, tart, talb, tbpm, tkey, tbit, ufsb, tgen;
        // A field the song lacks stays an empty view from here on and ends as empty text or 0.
        // Without a pfil there is no path, and the song is skipped.
        Records inner(r->payload);
        while (const std::optional<Record> f = inner.next()) {
            switch (tag_code(f->tag)) {
            case tag_code("pfil"): pfil = f->payload; break;
            case tag_code("tsng"): tsng = f->payload; break;
            case tag_code("tart"): tart = f->payload; break;
            case tag_code("talb"): talb = f->payload; break;
            case tag_code("tbpm"): tbpm = f->payload; break;
            case tag_code("tkey"): tkey = f->payload; break;
            case tag_code("tbit"): tbit = f->payload; break;
            case tag_code("ufsb"): ufsb = f->payload; break;
            case tag_code("tgen"): tgen = f->payload; break;
            default: break;
            }
        }
        std::optional<std::pair<QString, QByteArray>> path = paths(pfil);
        if (!path)
            continue;
        // Worked out while the key is still in place; the insertion below moves the key away and
        // reuses this hash.
        const quint32 hash = out.prefetch(path->second);
        SongEntry t(std::move(path->first));
        t.title = text(tsng);
        t.artist = artists(tart);
        t.album = albums(talb);
        t.in_serato = true;
        t.bpm = round2(number_of(tbpm));
        t.key = keys(tkey);
        const double kbps = std::trunc(number_of(tbit));
        // Letters are dropped on reading, so "320.0kbps" gives 320. The range is tested on the
        // double, before the cast, since casting a value too large for an int is undefined; 0
        // stands for unknown or out of range.
        t.bitrate = kbps > 0 && kbps < 5000 ? int(kbps) : 0;
        t.size = qint64(uint_of(ufsb));
        t.genre = genres(tgen);
        out.insert_hashed(std::move(path->second), hash, std::move(t));
    }
    // Asked after the loop, once the reader has gone as far as it can. Only the top level is
    // asked, so a field that is cut inside a whole song record is not reported. If on_cut throws,
    // the songs read so far are lost with the map.
    if (top.cut() && on_cut)
        on_cut({file, before, top.read(), bytes.size(), songs});
    return out;
}

// Maps the key of each song to the names of the crates it is in, each name once, even when a crate
// lists the song twice.
NameMap read_crates(const QString &serato_dir, const OnCut &on_cut) {
    const QString root = drive_root(serato_dir);
    NameMap out;
    for (const QString &file :
         list_matching(QDir(serato_dir).filePath(QStringLiteral("Subcrates")), QStringLiteral(".crate"))) {
        const QString base = QFileInfo(file).fileName();
        const QString stem = base.left(base.lastIndexOf(u'.'));
        // A crate's file name carries its parents, joined by "%%", and the last part is kept:
        // "House%%Deep.crate" gives "Deep". Crates of the same last name under different parents
        // therefore become one.
        const QString name = detail::trim_spaces(stem.section(QStringLiteral("%%"), -1));
        if (name.isEmpty())
            continue;
        std::optional<FileStatus> before;
        const QByteArray bytes = read_watched(file, on_cut, before);
        std::size_t songs = 0;
        Records top(bytes);
        while (const std::optional<Record> r = top.next()) {
            if (r->tag != QLatin1StringView("otrk"))
                continue;
            Records nested(r->payload);
            while (const std::optional<Record> f = nested.next()) {
                if (f->tag != QLatin1StringView("ptrk"))
                    continue;
                const std::optional<QString> path = to_path(text(f->payload), root);
                if (!path)
                    continue;
                ++songs;
                QStringList &names = out[path_key(*path)];
                if (!names.contains(name))
                    names << name;
            }
        }
        if (top.cut() && on_cut)
            on_cut({file, before, top.read(), bytes.size(), songs});
    }
    return out;
}

// ----- session files

namespace detail_session {

QString date_text(quint64 t) {
    if (t == 0 || t > quint64(253402300799LL)) // after the last second of the year 9999
        return {};
    // The date is in local time, so in a zone ahead of UTC the last hours let through above can
    // fall in the year 10000. That is why the year is tested again.
    const QDate d = QDateTime::fromSecsSinceEpoch(qint64(t)).date();
    if (!d.isValid() || d.year() > 9999)
        return {};
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Splits a payload into fields of a four-byte number, a four-byte length and the data, both
// big-endian: 00 00 00 32 00 00 00 01 01 is field 50 with the one byte 01. A repeated number keeps
// its last data, and fewer than eight bytes at the end are ignored.
std::map<quint32, QByteArrayView> fields(QByteArrayView payload) {
    std::map<quint32, QByteArrayView> out;
    qsizetype pos = 0;
    const qsizetype n = payload.size();
    while (pos + 8 <= n) {
        const quint32 id = quint32(uint_of(payload.sliced(pos, 4)));
        const quint64 len = uint_of(payload.sliced(pos + 4, 4));
        const qsizetype start = pos + 8;
        // A length running past the end is cut to what is left, compared as unsigned 64-bit
        // numbers so that a huge length cannot turn negative.
        const qsizetype take = qsizetype(std::min<quint64>(len, quint64(n - start)));
        out[id] = payload.sliced(start, take);
        if (quint64(n - start) < len)
            break;
        pos = start + take;
    }
    return out;
}

} // namespace detail_session

// Keeps an entry when it has a path in field 2, exactly one byte 01 in field 50 and at least
// MIN_SECONDS in field 45. A missing field 45 or 28 counts as 0. A return in the lambda skips that
// one entry.
QList<Play> read_session(const QString &path) {
    const QByteArray bytes = read_all(path);
    QList<Play> plays;
    for_each_nested(bytes, QLatin1StringView("oent"), QLatin1StringView("adat"), [&](QByteArrayView payload) {
        const auto f = detail_session::fields(payload);
        auto field = [&](quint32 id) {
            auto it = f.find(id);
            return it == f.end() ? QByteArrayView() : it->second;
        };
        const QString full = text(field(2));
        if (full.isEmpty())
            return;
        const QByteArrayView played = field(50);
        if (played.size() != 1 || played[0] != '\x01')
            return;
        if (uint_of(field(45)) < quint64(MIN_SECONDS))
            return;
        plays.append({uint_of(field(28)), clean_path(full)});
    });
    // Sorted because read_history takes the first play for the time of the whole set. Being
    // stable, it leaves plays with equal starts in the order of the file.
    std::stable_sort(plays.begin(), plays.end(), [](const Play &a, const Play &b) { return a.start < b.start; });
    return plays;
}

QList<HistorySet> read_history(const QString &serato_dir) {
    struct Keyed {
        quint64 first;
        HistorySet set;
    };
    QList<Keyed> sets;
    for (const QString &file :
         list_matching(QDir(serato_dir).filePath(QStringLiteral("History/Sessions")), QStringLiteral(".session"))) {
        const QList<Play> plays = read_session(file);
        if (plays.isEmpty())
            continue;
        const QString base = QFileInfo(file).fileName();
        const qsizetype dot = base.lastIndexOf(u'.');
        QString name = QStringLiteral("Serato ") + detail_session::date_text(plays.first().start) +
                       QStringLiteral(" #") + (dot > 0 ? base.left(dot) : base);
        // Without a usable date two spaces meet, and "Serato  #12" becomes "Serato #12".
        name.replace(QStringLiteral("  "), QStringLiteral(" "));
        QStringList paths;
        for (const Play &p : plays)
            paths << p.path;
        sets.append({plays.first().start, {name, paths}});
    }
    std::stable_sort(sets.begin(), sets.end(), [](const Keyed &a, const Keyed &b) { return a.first < b.first; });
    QList<HistorySet> out;
    for (Keyed &k : sets)
        out.append(std::move(k.set));
    return out;
}

// Tries the SQLite database first and, when it can be read, returns without touching the folders.
// Any failure there is logged and the old files are read instead, so an error in it never reaches
// the caller.
ReaderTriple load(const QStringList &dirs, const QString &sqlite, DamagedFiles *damaged) {
    if (!sqlite.isEmpty()) {
        try {
            ReaderTriple t = load_sqlite(sqlite);
            qCInfo(lcSerato, "Serato 5 %s: %d songs, %d in crates, %d history sets", qUtf8Printable(sqlite),
                   int(t.tracks.size()), int(t.playlists.size()), int(t.history.size()));
            return t;
        } catch (...) {
            qCCritical(lcSerato).noquote()
                << QStringLiteral("Serato 5 database %1 — falling back to the old files").arg(sqlite)
                << detail::failure_text();
        }
    }
    // A file that ends inside a record: the records before the cut count, unless Serato may be
    // writing it and the library has songs of Serato to keep meanwhile.
    const auto on_cut = [damaged](const char *what) {
        // The outer call fixes the word for the log, and the inner one is what the readers call.
        // With no record of damaged files to ask, a cut file is read as far as it goes.
        return [damaged, what](const Cut &cut) {
            const DamagedFiles::Verdict verdict =
                damaged ? damaged->met(cut.file, cut.before) : DamagedFiles::Verdict::Read;
            if (verdict == DamagedFiles::Verdict::Keep)
                throw CutShort(QStringLiteral("%1 ends inside a record").arg(cut.file).toStdString());
            if (verdict == DamagedFiles::Verdict::Read)
                qCWarning(lcSerato, "Serato %s %s is damaged: %d songs read, %lld of its %lld bytes", what,
                          qUtf8Printable(cut.file), int(cut.songs), qint64(cut.read), qint64(cut.size));
        };
    };
    OrderedMap<SongEntry, QByteArray> tracks;
    ReaderTriple out;
    for (const QString &dir : dirs) {
        // A file kept for Serato to finish fails the whole load (the library keeps its Serato
        // songs); any other failure costs only that part of that folder.
        auto guarded = [&](const char *what, auto &&step) {
            try {
                step();
            } catch (const CutShort &) {
                // This handler has to stand before the general one, which would otherwise log the
                // exception and let the load end with part of the songs.
                throw;
            } catch (...) {
                qCCritical(lcSerato).noquote()
                    << QStringLiteral("Serato %1 %2").arg(QLatin1String(what), dir) << detail::failure_text();
            }
        };
        guarded("database", [&] {
            TrackMap songs = read_database(dir, on_cut("database"));
            // The first songs found are taken over whole. After that each song is put in singly,
            // and one that an earlier folder also has takes the later folder's entry.
            if (tracks.empty())
                tracks = std::move(songs);
            else
                for (auto &[key, t] : songs)
                    tracks.insert_or_assign(key, std::move(t));
        });
        guarded("crates", [&] {
            for (const auto &[key, names] : read_crates(dir, on_cut("crate"))) {
                QStringList &list = out.playlists[key];
                for (const QString &n : names)
                    if (!list.contains(n))
                        list << n;
            }
        });
        guarded("history", [&] { out.history += read_history(dir); });
    }
    // Done after the last folder, so a play noted in one folder also counts for a song known from
    // another's database. A song played twice in a set counts twice, and plays of songs in no
    // database are passed over.
    for (const HistorySet &set : out.history)
        for (const QString &p : set.paths)
            if (SongEntry *t = tracks.find(path_key(p)))
                ++t->playcount;
    out.tracks = std::move(tracks);
    qCInfo(lcSerato, "Serato %s: %d songs, %d in crates, %d history sets",
           qUtf8Printable(dirs.join(QStringLiteral("; "))), int(out.tracks.size()), int(out.playlists.size()),
           int(out.history.size()));
    return out;
}

Location SeratoLibrary::locate(const core::settings::Settings *settings) {
    Location where;
    where.places = find_dirs(settings);
    // The SQLite database is looked for apart from the folders, so either can be found without the
    // other.
    if (const std::optional<QString> db = find_sqlite())
        where.database = *db;
    // Nothing found: the library drops what it had of Serato.
    if (where.empty())
        damaged.set_held(false);
    return where;
}

std::optional<Stamp> SeratoLibrary::stamp(const Location &where) {
    // The qualified name is needed: inside the class a bare stamp finds this member, not the free
    // function. The same goes for load below.
    Stamp s = serato_db::stamp(where.places);
    if (!where.database.isEmpty())
        s += sqlite_stamp(where.database);
    return s;
}

ReaderTriple SeratoLibrary::load(const Location &where) {
    // When this throws, the next line is not reached and the held mark stays as it was. It is set
    // only after a load that came through.
    ReaderTriple out = serato_db::load(where.places, where.database, &damaged);
    damaged.set_held(true);
    return out;
}

} // namespace velmora::library::serato_db
