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

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcSerato, "velmora.serato_db")

namespace velmora::library::serato_db {

// ----- the record layer

std::optional<Record> Records::next() {
    const qsizetype n = m_bytes.size();
    if (m_pos + 8 > n)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(m_bytes.data()) + m_pos;
    const quint64 len = (quint64(p[4]) << 24) | (quint64(p[5]) << 16) | (quint64(p[6]) << 8) | quint64(p[7]);
    if (quint64(m_pos) + 8 + len > quint64(n)) {
        m_cut = true;
        return std::nullopt;
    }
    Record r{QLatin1StringView(m_bytes.data() + m_pos, 4), m_bytes.sliced(m_pos + 8, qsizetype(len))};
    m_pos += 8 + qsizetype(len);
    return r;
}

QString text(QByteArrayView payload) {
    QString s;
    s.reserve(payload.size() / 2 + 1);
    const auto *p = reinterpret_cast<const uchar *>(payload.data());
    const qsizetype units = payload.size() / 2;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = char16_t((p[2 * i] << 8) | p[2 * i + 1]);
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < units) {
                const char16_t lo = char16_t((p[2 * i + 2] << 8) | p[2 * i + 3]);
                if (QChar::isLowSurrogate(lo)) {
                    s += QChar(u);
                    s += QChar(lo);
                    ++i;
                    continue;
                }
            }
            s += QChar(QChar::ReplacementCharacter);
        } else if (QChar::isLowSurrogate(u)) {
            s += QChar(QChar::ReplacementCharacter);
        } else if (u != 0) {
            s += QChar(u);
        }
    }
    if (payload.size() % 2)
        s += QChar(QChar::ReplacementCharacter);
    return detail::trim_spaces(s);
}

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
        i += width - 1;
    }
    if (kept.isEmpty() || kept == QLatin1String(".") || kept.count(u'.') > 1)
        return 0.0;
    bool ok = false;
    const double v = kept.toDouble(&ok);
    return ok ? v : 0.0;
}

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
    if (const std::optional<FileStatus> st = file_status(dir))
        if (st->device || st->inode)
            return QStringLiteral("#%1:%2").arg(st->device).arg(st->inode);
    const QString abs = absolute_clean(dir);
    return core::is_win ? abs.toLower().replace(u'/', u'\\') : abs;
}

} // namespace

QStringList find_dirs(const settings::Settings *settings) {
    QString chosen;
    if (settings) {
        const jsonvalue::Value v = settings->get(QStringLiteral("serato_dir"));
        if (v.is_string())
            chosen = v.to_string();
    }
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
        seen.insert(id);
        if (holds_database(c))
            out << c;
    }
    return out;
}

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

QString drive_root(const QString &serato_dir) {
    if (core::is_win) {
        const QString p = serato_dir;
        if (p.size() >= 2 && p[1] == u':')
            return p.left(2) + u'\\';
        return QStringLiteral("/");
    }
    const QString abs = absolute_clean(serato_dir);
    for (const QString &base : volume_bases()) {
        const QString head = base.endsWith(u'/') ? base : base + u'/';
        if (abs.startsWith(head)) {
            const QString name = abs.mid(head.size()).section(u'/', 0, 0);
            if (!name.isEmpty())
                return head + name;
        }
    }
    return QStringLiteral("/");
}

std::optional<QString> to_path(const QString &rel, const QString &root) {
    qsizetype i = 0;
    while (i < rel.size() && (rel[i] == u'/' || rel[i] == u'\\'))
        ++i;
    if (i >= rel.size())
        return std::nullopt;
    const QString rest = rel.mid(i);
    if (core::is_win)
        return clean_windows_path(root + u'\\' + rest);
    return QDir::cleanPath(root + u'/' + rest);
}

// ----- database V2 and crates

TrackMap read_database(const QString &serato_dir) {
    const QString root = drive_root(serato_dir);
    const QString file = QDir(serato_dir).filePath(QStringLiteral("database V2"));
    const QByteArray bytes = read_all(file);
    TrackMap out;
    Records top(bytes);
    while (const std::optional<Record> r = top.next()) {
        if (r->tag != QLatin1StringView("otrk"))
            continue;
        QHash<QLatin1StringView, QByteArrayView> fields;
        Records inner(r->payload);
        while (const std::optional<Record> f = inner.next())
            fields.insert(f->tag, f->payload);
        const std::optional<QString> path = to_path(text(fields.value(QLatin1StringView("pfil"))), root);
        if (!path)
            continue;
        SongEntry t(*path);
        t.title = text(fields.value(QLatin1StringView("tsng")));
        t.artist = text(fields.value(QLatin1StringView("tart")));
        t.album = text(fields.value(QLatin1StringView("talb")));
        t.in_serato = true;
        t.bpm = round2(number(text(fields.value(QLatin1StringView("tbpm")))));
        t.key = keys::normalize_key_text(text(fields.value(QLatin1StringView("tkey"))));
        const double kbps = std::trunc(number(text(fields.value(QLatin1StringView("tbit")))));
        t.bitrate = kbps > 0 && kbps < 5000 ? int(kbps) : 0;
        t.size = qint64(uint_of(fields.value(QLatin1StringView("ufsb"))));
        t.genre = text(fields.value(QLatin1StringView("tgen")));
        out.insert_or_assign(path_key(*path), std::move(t));
    }
    // Serato rewrites the whole file: one that ends inside a record is caught mid-write.
    if (top.cut())
        throw CutShort(QStringLiteral("%1 ends inside a record").arg(file).toStdString());
    return out;
}

NameMap read_crates(const QString &serato_dir) {
    const QString root = drive_root(serato_dir);
    NameMap out;
    for (const QString &file :
         list_matching(QDir(serato_dir).filePath(QStringLiteral("Subcrates")), QStringLiteral(".crate"))) {
        const QString base = QFileInfo(file).fileName();
        const QString stem = base.left(base.lastIndexOf(u'.'));
        const QString name = detail::trim_spaces(stem.section(QStringLiteral("%%"), -1));
        if (name.isEmpty())
            continue;
        const QByteArray bytes = read_all(file);
        const bool cut =
            for_each_nested(bytes, QLatin1StringView("otrk"), QLatin1StringView("ptrk"), [&](QByteArrayView payload) {
                const std::optional<QString> path = to_path(text(payload), root);
                if (!path)
                    return;
                QStringList &names = out[path_key(*path)];
                if (!names.contains(name))
                    names << name;
            });
        if (cut)
            throw CutShort(QStringLiteral("%1 ends inside a record").arg(file).toStdString());
    }
    return out;
}

// ----- session files

namespace detail_session {

QString date_text(quint64 t) {
    if (t == 0 || t > quint64(253402300799LL)) // after the last second of the year 9999
        return {};
    const QDate d = QDateTime::fromSecsSinceEpoch(qint64(t)).date();
    if (!d.isValid() || d.year() > 9999)
        return {};
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

std::map<quint32, QByteArrayView> fields(QByteArrayView payload) {
    std::map<quint32, QByteArrayView> out;
    qsizetype pos = 0;
    const qsizetype n = payload.size();
    while (pos + 8 <= n) {
        const quint32 id = quint32(uint_of(payload.sliced(pos, 4)));
        const quint64 len = uint_of(payload.sliced(pos + 4, 4));
        const qsizetype start = pos + 8;
        const qsizetype take = qsizetype(std::min<quint64>(len, quint64(n - start)));
        out[id] = payload.sliced(start, take);
        if (quint64(n - start) < len)
            break;
        pos = start + take;
    }
    return out;
}

} // namespace detail_session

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

ReaderTriple load(const QStringList &dirs, const QString &sqlite) {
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
    OrderedMap<SongEntry, QByteArray> tracks;
    ReaderTriple out;
    for (const QString &dir : dirs) {
        // A file caught mid-write fails the whole load (the library keeps its Serato songs);
        // any other failure costs only that part of that folder.
        auto guarded = [&](const char *what, auto &&step) {
            try {
                step();
            } catch (const CutShort &) {
                throw;
            } catch (...) {
                qCCritical(lcSerato).noquote()
                    << QStringLiteral("Serato %1 %2").arg(QLatin1String(what), dir) << detail::failure_text();
            }
        };
        guarded("database", [&] {
            for (const auto &[key, t] : read_database(dir))
                tracks.insert_or_assign(key, t);
        });
        guarded("crates", [&] {
            for (const auto &[key, names] : read_crates(dir)) {
                QStringList &list = out.playlists[key];
                for (const QString &n : names)
                    if (!list.contains(n))
                        list << n;
            }
        });
        guarded("history", [&] { out.history += read_history(dir); });
    }
    for (const HistorySet &set : out.history)
        for (const QString &p : set.paths)
            if (SongEntry *t = tracks.find(path_key(p)))
                ++t->playcount;
    for (auto &[key, t] : tracks)
        out.tracks.insert_or_assign(key, std::move(t));
    qCInfo(lcSerato, "Serato %s: %d songs, %d in crates, %d history sets",
           qUtf8Printable(dirs.join(QStringLiteral("; "))), int(out.tracks.size()), int(out.playlists.size()),
           int(out.history.size()));
    return out;
}

Location SeratoLibrary::locate(const settings::Settings *settings) {
    Location where;
    where.places = find_dirs(settings);
    if (const std::optional<QString> db = find_sqlite())
        where.database = *db;
    return where;
}

std::optional<Stamp> SeratoLibrary::stamp(const Location &where) {
    Stamp s = serato_db::stamp(where.places);
    if (!where.database.isEmpty())
        s += sqlite_stamp(where.database);
    return s;
}

ReaderTriple SeratoLibrary::load(const Location &where) { return serato_db::load(where.places, where.database); }

} // namespace velmora::library::serato_db
