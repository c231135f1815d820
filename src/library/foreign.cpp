/*
 * Holds the common tools for reading other programs' song libraries: listing and stamping their
 * files, normalizing paths and numbers, and sharing repeated texts. The number and path key
 * helpers take a quick route for plain input and leave the rest to a slower one or to the caller.
 * DamagedFiles and RepeatedFailure remember earlier failures under a lock, so that one can be
 * waited out or reported once.
 */
#include "library/foreign.h"

#include "core/osflags.h"
#include "library/filestatus.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace velmora::library {

// This list and the one in track() mirror each other; a field added to only one of them is lost on
// the way from Track to SongEntry and back.
SongEntry::SongEntry(const Track &t)
    : path(t.path), title(t.title), artist(t.artist), album(t.album), key(t.key), genre(t.genre), bpm(t.bpm),
      size(t.size), playcount(t.playcount), bitrate(t.bitrate), in_traktor(t.in_traktor), in_rekordbox(t.in_rekordbox),
      in_serato(t.in_serato), in_virtualdj(t.in_virtualdj) {}

Track SongEntry::track() const {
    Track t(path);
    t.title = title;
    t.artist = artist;
    t.album = album;
    t.key = key;
    t.genre = genre;
    t.bpm = bpm;
    t.size = size;
    t.playcount = playcount;
    t.bitrate = bitrate;
    t.in_traktor = in_traktor;
    t.in_rekordbox = in_rekordbox;
    t.in_serato = in_serato;
    t.in_virtualdj = in_virtualdj;
    return t;
}

QString program_key(Program p) {
    switch (p) {
    case Program::Rekordbox: return QStringLiteral("rekordbox");
    case Program::Serato: return QStringLiteral("serato");
    case Program::VirtualDj: break;
    }
    return QStringLiteral("virtualdj");
}

QString program_name(Program p) {
    switch (p) {
    case Program::Rekordbox: return QStringLiteral("Rekordbox");
    case Program::Serato: return QStringLiteral("Serato");
    case Program::VirtualDj: break;
    }
    return QStringLiteral("VirtualDJ");
}

QStringList list_matching(const QString &folder, const QString &suffix, bool sorted) {
    QStringList out;
    if (folder.isEmpty())
        return out;
    const QDir dir(folder);
    const Qt::CaseSensitivity cs = core::is_win ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    // Looks at this folder only, not below it. Folders match as well as files, and QDir::System
    // also lets broken links and special files through; names starting with a dot are left out.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (!name.startsWith(u'.') && name.endsWith(suffix, cs) && name.size() > 0)
            out << base + name;
    if (sorted)
        std::sort(out.begin(), out.end()); // QString compares by UTF-16 unit: code point order for these names
    return out;
}

Stamp stamp_files(const QStringList &paths) {
    Stamp out;
    // A file whose status cannot be read gets no entry, so its vanishing shows as a shorter stamp.
    // Entries follow the order of paths.
    for (const QString &p : paths)
        if (const std::optional<FileStatus> st = file_status(p))
            out.append({p, st->mtime, st->size});
    return out;
}

double round2(double v) {
    if (!std::isfinite(v))
        return v;
    // v * 100 is the exact hundredths up to one rounding of the product (far below 1e-6 while it
    // stays below 1e9): away from a half, its nearest whole number is that of the exact value, and
    // dividing it by 100 gives the double nearest to the decimal. Near a half, the exact decimal
    // digits decide.
    const double h = v * 100.0;
    // 127.996 gives h = 12799.6, well away from a half, and so 128.0. 2.675 gives h = 267.5 and
    // goes on to the digits: the stored double lies just under 2.675, so the result is 2.67.
    if (std::fabs(h) < 1e9 && std::fabs(h - std::floor(h) - 0.5) > 1e-6)
        return std::nearbyint(h) / 100.0;
    char digits[400]; // the longest double, written out whole
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 2);
    double out = v;
    std::from_chars(digits, end.ptr, out);
    return out;
}

QString clean_path(const QString &path) {
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(path);
}

// Works on the text alone, on whatever system runs it: "C:/Music/./a/../b.mp3" becomes
// "C:\Music\b.mp3". The head keeps the drive or the leading double backslash out of the reach of
// "..".
QString clean_windows_path(const QString &p) {
    QString s = p;
    s.replace(u'/', u'\\');
    QString head;
    QString rest = s;
    if (s.startsWith(QLatin1String("\\\\"))) {
        head = QStringLiteral("\\\\");
        rest = s.mid(2);
    } else if (s.size() >= 2 && s[1] == u':') {
        head = s.left(2);
        rest = s.mid(2);
        if (rest.startsWith(u'\\'))
            head += u'\\';
    }
    QStringList out;
    for (const QString &part : rest.split(u'\\', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        // A ".." removes the part before it. With none left it is dropped after a head ("C:\..\x"
        // gives "C:\x") but kept in a relative path, where "..\..\x" stays as it is.
        if (part == QLatin1String("..")) {
            if (!out.isEmpty() && out.last() != QLatin1String(".."))
                out.removeLast();
            else if (head.isEmpty())
                out << part;
            continue;
        }
        out << part;
    }
    return head + out.join(u'\\');
}

namespace {

// A quick hash of short texts: eight bytes at a time, mixed by multiplication.
quint64 hash_bytes(QByteArrayView bytes) {
    constexpr quint64 M = 0x9E3779B97F4A7C15ULL;
    // Starting from the length separates a text from the same text followed by zero bytes, which
    // the zero-filled last word below would not do.
    quint64 h = quint64(bytes.size()) * M;
    const char *p = bytes.data();
    qsizetype n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * M;
        h ^= h >> 29;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, std::size_t(n));
        h = (h ^ w) * M;
        h ^= h >> 29;
    }
    // The table takes its slot from the low bits, so the high half is folded into them.
    return h ^ (h >> 32);
}

} // namespace

const QString &SharedTexts::operator()(QByteArrayView bytes) {
    // An empty text may come without any bytes behind it (a null view), which memcmp must not
    // be given even for no bytes at all.
    const auto same = [&](const Text &t) {
        return t.size == bytes.size() &&
               (t.size == 0 || std::memcmp(m_bytes.constData() + t.at, bytes.data(), std::size_t(t.size)) == 0);
    };
    // A run of equal texts is answered here without hashing. m_last and the slots hold an index
    // plus one, leaving 0 for "none".
    if (m_last && same(m_texts[m_last - 1]))
        return m_texts[m_last - 1].text;
    const quint64 h = hash_bytes(bytes);
    // Keeps the table at most half full, so every probe below ends at an empty slot. Sizes go 64,
    // 256, 1024 and so on: powers of two, as the masking needs. The 33rd text makes 66 > 64 and
    // causes the first enlargement.
    if (2 * (m_texts.size() + 1) > m_slots.size()) {
        m_slots.assign(std::max<std::size_t>(64, 4 * m_slots.size()), 0);
        // The stored texts all differ, so placing them again needs only their kept hashes and no
        // comparison.
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            std::size_t s = m_texts[i].hash & (m_slots.size() - 1);
            while (m_slots[s])
                s = (s + 1) & (m_slots.size() - 1);
            m_slots[s] = quint32(i + 1);
        }
    }
    std::size_t s = h & (m_slots.size() - 1);
    for (; m_slots[s]; s = (s + 1) & (m_slots.size() - 1)) {
        const Text &t = m_texts[m_slots[s] - 1];
        if (t.hash == h && same(t)) {
            m_last = m_slots[s];
            return t.text;
        }
    }
    // The old end of m_bytes is where the new bytes will start, so it is recorded before the
    // append. The probe stopped at an empty slot s, which takes the new entry; m_make runs once
    // per distinct text.
    m_texts.push_back({h, m_bytes.size(), bytes.size(), m_make(bytes)});
    m_bytes.append(bytes);
    m_slots[s] = quint32(m_texts.size());
    m_last = m_texts.size();
    return m_texts.back().text;
}

std::optional<double> plain_decimal(std::string_view s) {
    // Up to 15 digits the whole number they make and the power of ten are both exact, and one
    // division rounds once: the nearest double to the decimal.
    static constexpr double TENS[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = !s.empty() && s[0] == '-';
    const bool negative = i == 1;
    quint64 digits = 0;
    int count = 0, after = -1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            // Leading zeros count too. An empty result means only that this quick route declines:
            // "1e3" and "+1" are numbers but are turned away as well.
            if (++count > 15)
                return std::nullopt;
            digits = digits * 10 + quint64(c - '0');
            // Counts digits only once a point was seen: "-12.50" gives digits 1250 and after 2, so
            // 1250 / 100 = 12.5, then the sign.
            after += after >= 0;
        } else if (c == '.' && after < 0) {
            after = 0;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0)
        return std::nullopt;
    const double v = double(digits) / TENS[std::max(after, 0)];
    return negative ? -v : v;
}

QByteArray utf8_path_key(QByteArrayView utf8, const QString &path) {
    // Eight letters at a time: every byte below 0x80, and those from "A" to "Z" lowered.
    constexpr quint64 ONES = 0x0101010101010101ULL, HIGHS = 0x8080808080808080ULL;
    const qsizetype n = utf8.size();
    QByteArray key(n, Qt::Uninitialized);
    char *o = key.data();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, utf8.data() + i, 8);
        // One byte from 0x80 up hands the whole path to path_key_utf8 and drops the key begun
        // here, so utf8 and path must hold the same text.
        if (w & HIGHS)
            return path_key_utf8(path);
        // Adding 0x3F sets a byte's high bit from "A" (0x41) on, adding 0x25 from 0x5B on, so only
        // "A" to "Z" keep it; shifted by two it is 0x20, turning 0x41 into 0x61. With all bytes
        // below 0x80 no sum carries into its neighbour.
        w |= ((w + 0x3F * ONES) & ~(w + 0x25 * ONES) & HIGHS) >> 2;
        std::memcpy(o + i, &w, 8);
    }
    for (; i < n; ++i) {
        const char c = utf8[i];
        if (uchar(c) >= 0x80)
            return path_key_utf8(path);
        o[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    return key;
}

// Decides what to do with a damaged file, given its status from before the reading. While held, a
// file is kept back until it is met again with the same time and size, did not change during the
// reading and is not freshly written. So an old, unchanged file yields Keep, Read, ReadQuietly;
// when not held, Read and then ReadQuietly. A new time or size starts over.
DamagedFiles::Verdict DamagedFiles::met(const QString &path, const std::optional<FileStatus> &before) {
    const std::optional<FileStatus> after = file_status(path);
    const double t = now ? now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // A missing file gets size -1, which no real file has, so its absence is a state of its own.
    const Seen state{after ? after->mtime : 0.0, after ? after->size : -1, false};
    const bool moved = before.has_value() != after.has_value() ||
                       (before && (before->mtime != after->mtime || before->size != after->size));
    const bool fresh = after && std::fabs(t - after->mtime) < SETTLE_SECONDS;
    std::lock_guard lock(m_lock);
    const auto it = m_seen.find(path);
    const bool again = it != m_seen.end() && it->mtime == state.mtime && it->size == state.size;
    if (m_held && (moved || fresh || !again)) {
        if (!again)
            m_seen.insert(path, state);
        return Verdict::Keep;
    }
    if (again) {
        if (std::exchange(it->said, true))
            return Verdict::ReadQuietly;
        return Verdict::Read;
    }
    m_seen.insert(path, {state.mtime, state.size, true});
    return Verdict::Read;
}

// What was seen stays remembered: a file kept back so far gives Read at its next unchanged meeting
// after the hold ends.
void DamagedFiles::set_held(bool held) {
    std::lock_guard lock(m_lock);
    m_held = held;
}

// Only the latest text is remembered: A, A, B, A gives true, false, true, true. After clear() the
// same failure counts as new again.
bool RepeatedFailure::fresh(const QString &text) {
    std::lock_guard lock(m_lock);
    if (text == m_last)
        return false;
    m_last = text;
    return true;
}

void RepeatedFailure::clear() {
    std::lock_guard lock(m_lock);
    m_last.clear();
}

} // namespace velmora::library
