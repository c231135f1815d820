#include "library/foreign.h"

#include "core/osflags.h"
#include "library/filestatus.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace velmora::library {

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
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (!name.startsWith(u'.') && name.endsWith(suffix, cs) && name.size() > 0)
            out << base + name;
    if (sorted)
        std::sort(out.begin(), out.end()); // QString compares by UTF-16 unit: code point order for these names
    return out;
}

Stamp stamp_files(const QStringList &paths) {
    Stamp out;
    for (const QString &p : paths)
        if (const std::optional<FileStatus> st = file_status(p))
            out.append({p, st->mtime, st->size});
    return out;
}

double round2(double v) {
    if (!std::isfinite(v))
        return v;
    return std::nearbyint(v * 100.0) / 100.0;
}

QString clean_path(const QString &path) {
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(path);
}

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
