#include "library/virtualdj/virtualdj_db.h"

#include "core/jsonvalue.h"
#include "core/settings.h"
#include "library/filestatus.h"
#include "library/internal.h"
#include "library/places.h"
#include "text/keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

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

int bitrate(const QString &s) {
    const QString t = s.trimmed();
    double v = 0;
    if (!t.isEmpty()) {
        bool ok = false;
        v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return 0;
    }
    const double w = std::trunc(v);
    return w > 0 && w < 5000 ? int(w) : 0;
}

// The attributes of a Song's first child of each name that matters.
struct SongParts {
    QXmlStreamAttributes song, tags, infos, scan;
    bool has_tags = false, has_infos = false, has_scan = false;
};

void add_song(TrackMap &out, const SongParts &s) {
    const QString path = s.song.value(QStringLiteral("FilePath")).toString();
    const QString lower = path.toLower();
    bool audio = false;
    for (const QString &ext : AUDIO())
        if (lower.endsWith(ext)) {
            audio = true;
            break;
        }
    if (!audio)
        return;
    auto tag = [&](const char *name) { return s.tags.value(QLatin1String(name)).toString(); };
    SongEntry t(path);
    t.title = tag("Title");
    t.artist = tag("Author");
    t.album = tag("Album");
    t.in_virtualdj = true;
    t.bpm = bpm(tag("Bpm"));
    if (t.bpm == 0.0)
        t.bpm = bpm(s.scan.value(QStringLiteral("Bpm")).toString());
    const QString key = tag("Key");
    t.key = keys::normalize_key_text(key.isEmpty() ? s.scan.value(QStringLiteral("Key")).toString() : key);
    t.genre = tag("Genre");
    if (const auto pc = whole(s.infos.value(QStringLiteral("PlayCount")).toString()))
        t.playcount = int(std::clamp<qint64>(*pc, INT_MIN, INT_MAX));
    t.bitrate = bitrate(s.infos.value(QStringLiteral("Bitrate")).toString());
    if (const auto size = whole(s.song.value(QStringLiteral("FileSize")).toString()))
        t.size = *size;
    out.insert_or_assign(path_key(path), std::move(t));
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

std::optional<QString> find_home(const settings::Settings *settings) {
    QStringList candidates;
    if (settings) {
        try {
            const jsonvalue::Value v = settings->get(QStringLiteral("vdj_dir"));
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

double bpm(const QString &v) {
    const QString t = v.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double n = t.toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return 0.0;
    if (n > 0.2 && n < 2.0)
        return round2(60.0 / n);
    if (n > 30 && n < 300)
        return round2(n);
    return 0.0;
}

TrackMap read_database(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()).toStdString());
    QXmlStreamReader xml(&f);
    TrackMap out;
    // The Song being read and the depth of its children; Songs do not nest in practice, but an
    // inner Song is read on its own and its parent goes on afterwards.
    std::vector<std::pair<SongParts, int>> open;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // No document type: an entity declared there would be expanded into the text.
            xml.raiseError(QStringLiteral("a document type declaration is not accepted"));
            break;
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = xml.name();
            if (name == QLatin1String("Song")) {
                open.push_back({SongParts{xml.attributes(), {}, {}, {}}, depth});
            } else if (!open.empty() && open.back().second == depth - 1) {
                SongParts &s = open.back().first;
                // The older databases name the tag element "Display".
                if ((name == QLatin1String("Tags") || name == QLatin1String("Display")) && !s.has_tags) {
                    s.tags = xml.attributes();
                    s.has_tags = true;
                } else if (name == QLatin1String("Infos") && !s.has_infos) {
                    s.infos = xml.attributes();
                    s.has_infos = true;
                } else if (name == QLatin1String("Scan") && !s.has_scan) {
                    s.scan = xml.attributes();
                    s.has_scan = true;
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty() && open.back().second == depth) {
                add_song(out, open.back().first);
                open.pop_back();
            }
            --depth;
            break;
        default: break;
        }
    }
    if (xml.hasError())
        throw std::runtime_error(
            QStringLiteral("%1: %2 at line %3").arg(path, xml.errorString()).arg(xml.lineNumber()).toStdString());
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
    return out;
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

ReaderTriple load(const QString &home, bool other_drives) {
    ReaderTriple out;
    for (const QString &db : databases(home, other_drives)) {
        TrackMap songs;
        try {
            songs = read_database(db);
        } catch (...) {
            qCCritical(lcVirtualDj).noquote()
                << QStringLiteral("virtualdj: reading %1").arg(db) << detail::failure_text();
            // A database caught mid-write must not replace the songs the library has.
            throw;
        }
        for (auto &[key, t] : songs)
            out.tracks.insert_or_assign(key, t);
    }
    out.history = read_history(home);
    qCInfo(lcVirtualDj, "virtualdj: %d songs, %d sets from %s", int(out.tracks.size()), int(out.history.size()),
           qUtf8Printable(home));
    out.playlists = read_playlists(home);
    return out;
}

Location VirtualDjLibrary::locate(const settings::Settings *settings) {
    const std::optional<QString> home = find_home(settings);
    return home ? Location{{*home}, {}} : Location{};
}

std::optional<Stamp> VirtualDjLibrary::stamp(const Location &where) {
    return virtualdj_db::stamp(where.places.value(0));
}

ReaderTriple VirtualDjLibrary::load(const Location &where) { return virtualdj_db::load(where.places.value(0)); }

} // namespace velmora::library::virtualdj_db
