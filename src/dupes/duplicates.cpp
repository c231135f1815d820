// Duplicate records, keep order and the search.
#include "dupes/duplicates.h"

#include "core/edition.h"
#include "core/settings.h"
#include "library/filestatus.h"
#include "library/library.h"
#include "library/places.h"
#include "text/textutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include <algorithm>
#include <map>

namespace velmora::dupes::duplicates {

// Builds duplicate groups from a snapshot of the local tracks, reading as little file content as
// it can. Tracks become shared Copy records, which are bucketed by size, then by a partial hash,
// then by a full hash to give exact sets. Copies not marked for moving there are bucketed again by
// cleaned name and clustered by play length to give suspects. Both passes rank copies with the
// same keep order, so the front of a group is the copy to keep. The passes must run in this order,
// because the second relies on the move flags and exact sets left by the first.
Q_LOGGING_CATEGORY(lcDuplicates, "velmora.duplicates")

namespace {

// White space as the house rules count it, and Unicode decimal digits.
const QString WS = QStringLiteral("[\\x{0009}-\\x{000D}\\x{001C}-\\x{001F}\\x{0020}\\x{0085}\\x{00A0}\\x{1680}"
                                  "\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]");

// Matches a trailing copy mark together with the white space around it: "Song (1)", "Song - copy
// 2" and "Song [3]" all match from just after "Song". Bracketed numbers may have one or two
// digits, so "Song (2019)" keeps its year. The pattern is built once, on the first call.
const QRegularExpression &copy_mark() {
    static const QRegularExpression re(
        QStringLiteral("(%1*\\(\\p{Nd}{1,2}\\)|%1*-?%1*(copy|עותק)(%1*\\p{Nd}+)?|%1*\\[\\p{Nd}{1,2}\\])%1*$").arg(WS),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The file name without folder and last extension; a leading dot belongs to the name.
QString stem_of(const QString &path) {
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    qsizetype start = 0;
    while (start < name.size() && name[start] == u'.')
        ++start;
    // The dot must lie beyond the leading dots: ".mp3" stays whole (dot 0, start 1), while
    // ".live.mp3" gives ".live" (dot 5, start 1).
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > start ? name.left(dot) : name;
}

// Counts a surrogate pair as one character, so an emoji in a path or name weighs 1 and not 2. An
// unpaired surrogate still counts as one.
qsizetype code_points(const QString &s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!s[i].isLowSurrogate() || i == 0 || !s[i - 1].isHighSurrogate())
            ++n;
    return n;
}

void open_read(QFile &f, const QString &path) {
    f.setFileName(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
}

// Returns up to n bytes: a file shorter than n gives what it has, and the end of the file gives an
// empty array without an error. _full_sig uses that empty array as its end signal, so a read error
// has to be thrown here to be told apart from it.
QByteArray read_exact(QFile &f, qint64 n, const QString &path) {
    const QByteArray b = f.read(n);
    if (b.isNull() && f.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
    return b;
}

} // namespace

// ---- records ---------------------------------------------------------------------------------

QString _quick_sig(const QString &path, qint64 size) {
    // Hashes the size, the first QUICK bytes and, for files larger than 2 * QUICK, the last QUICK
    // bytes. The rest is not read, so equal results only make candidates, which find settles with
    // _full_sig.
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray::number(size));
    QFile f;
    open_read(f, path);
    h.addData(read_exact(f, QUICK, path));
    if (size > 2 * QUICK) {
        if (!f.seek(size - QUICK))
            throw FileError(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
        h.addData(read_exact(f, QUICK, path));
    }
    return QString::fromLatin1(h.result().toHex());
}

// Hashes the whole file in pieces of 1 MiB, which keeps memory use flat for large files. The stop
// callback is asked before each piece, so a long read ends early with Interrupted, which find
// catches separately from FileError.
QString _full_sig(const QString &path, const Stop &stop) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    QFile f;
    open_read(f, path);
    for (;;) {
        if (stop && stop())
            throw Interrupted();
        const QByteArray chunk = read_exact(f, 1 << 20, path);
        if (chunk.isEmpty())
            break;
        h.addData(chunk);
    }
    return QString::fromLatin1(h.result().toHex());
}

// Gives seconds, for example 215040 ms as 215.04. 0.0 stands for "unknown", whether the file has
// no audio properties, a length of zero or raised an exception; find leaves such copies out of the
// suspects.
double _length(const QString &path) {
    try {
        const QByteArray name = QFile::encodeName(path);
        TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Fast);
        if (ref.isNull() || !ref.audioProperties())
            return 0.0;
        const double ms = double(ref.audioProperties()->lengthInMilliseconds());
        return ms > 0 ? ms / 1000.0 : 0.0;
    } catch (...) {
        return 0.0;
    }
}

bool _has_copy_mark(const QString &text) { return copy_mark().match(text).hasMatch(); }

// The key under which suspects meet. The mark is cut before normalizing, so "Song" and "Song (1)"
// hand the same text to normalize. The file name is used only when there is no display text.
QString _name_key(const Copy &c) {
    QString name = c.display.isEmpty() ? stem_of(c.path) : c.display;
    const QRegularExpressionMatch m = copy_mark().match(name);
    if (m.hasMatch())
        name = name.left(m.capturedStart()) + name.mid(m.capturedEnd());
    return text::normalize(name);
}

// The folders are returned as path keys because _keep_order compares them with the path key of a
// copy; raw paths would not be comparable.
QStringList _download_dirs() {
    const QString downloads = QDir(library::home_dir()).filePath(QStringLiteral("Downloads"));
    QStringList dirs{downloads};
    if (core::edition::TELEGRAM()) {
        dirs << QStringLiteral("D:\\הורדות\\Velmora - טלגרם");
        dirs << QDir(downloads).filePath(QStringLiteral("Velmora - טלגרם"));
    }
    QStringList keys;
    for (const QString &d : dirs)
        keys << library::path_key(d);
    return keys;
}

// An unset folder stays an empty string, which _keep_order takes as "no chosen folder".
QString _chosen_dir_of(const QString &setting) {
    if (setting.isEmpty())
        return {};
    return library::path_key(QDir::cleanPath(setting));
}

QString _chosen_dir(const library::Library *library) {
    if (!core::edition::TELEGRAM() || !library || !library->settings)
        return {};
    const core::jsonvalue::Value v = library->settings->get(QStringLiteral("tg_download_dir"));
    return _chosen_dir_of(v.is_string() ? v.to_string() : QString());
}

// Builds a tuple that is compared field by field, the greater one being the better copy to keep.
// Being in the DJ collection outweighs playlists, then play count, quality, a place outside the
// download folders and a name without a copy mark. The time and path length are negated so that
// the older file and the shorter path win: of two copies equal up to there, mtime 100 beats mtime
// 200, since -100 > -200.
KeepOrder _keep_order(const Copy &c, const QStringList &downloads, bool prefer_quality, const QString &chosen) {
    const QString p = library::path_key(c.path);
    bool downloaded =
        std::any_of(downloads.begin(), downloads.end(), [&](const QString &d) { return p.startsWith(d); });
    // The chosen folder counts only as the direct parent of the file; a song in a subfolder of it
    // is not taken as downloaded by this test.
    if (!downloaded && !chosen.isEmpty()) {
        const qsizetype slash = p.lastIndexOf(u'/');
        downloaded = slash >= 0 && p.left(slash) == chosen;
    }
    return {c.in_dj,     !c.playlists.isEmpty(),           c.playcount, prefer_quality ? c.quality : 0,
            !downloaded, !_has_copy_mark(stem_of(c.path)), -c.mtime,    -qint64(code_points(c.path))};
}

// ---- search ----------------------------------------------------------------------------------

Source source_of(const library::Library &library) {
    // Gathers all that the search needs from the library, so find itself works on the Source
    // alone. Without a snapshot the track list stays empty and the search finds no groups.
    Source s;
    if (const library::SnapshotPtr snap = library.snapshot())
        s.tracks = snap->tracks;
    s.nml = library.nml();
    s.playlists = library.playlists();
    s.chosen = _chosen_dir(&library);
    return s;
}

// Tells whether a cluster would merely repeat an exact set. Copies are compared by pointer, which
// works because every pass shares the same Copy objects. One copy from outside the set is enough
// for false.
bool _all_one_exact_set(const std::vector<CopyPtr> &cluster, const std::vector<std::vector<CopyPtr>> &exact_sets) {
    for (const auto &set : exact_sets) {
        const bool all = std::all_of(cluster.begin(), cluster.end(), [&](const CopyPtr &c) {
            return std::find(set.begin(), set.end(), c) != set.end();
        });
        if (all)
            return true;
    }
    return false;
}

namespace {

// A map that keeps its keys in the order of first insertion.
template <typename K> struct Buckets {
    // QHash has no dependable iteration order, so the keys are listed here as well; walking this
    // list keeps progress and groups in the order of the tracks.
    std::vector<K> order;
    QHash<K, std::vector<CopyPtr>> items;
    void add(const K &key, const CopyPtr &c) {
        auto it = items.find(key);
        if (it == items.end()) {
            order.push_back(key);
            items.insert(key, {c});
        } else {
            it->push_back(c);
        }
    }
};

// Each key is computed once per copy and not at each comparison, as it involves path keys and a
// pattern match. Copies with equal keys keep their earlier order.
void sort_keep(std::vector<CopyPtr> &copies, const QStringList &downloads, bool prefer, const QString &chosen) {
    std::vector<std::pair<KeepOrder, CopyPtr>> keyed;
    keyed.reserve(copies.size());
    for (const CopyPtr &c : copies)
        keyed.emplace_back(_keep_order(*c, downloads, prefer, chosen), c);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        copies[i] = keyed[i].second;
}

int in_dj_count(const std::vector<CopyPtr> &copies) {
    return int(std::count_if(copies.begin(), copies.end(), [](const CopyPtr &c) { return c->in_dj; }));
}

int kind_order(const QString &kind) {
    if (kind == QLatin1String("exact"))
        return 0;
    if (kind == QLatin1String("suspect"))
        return 1;
    return 2;
}

} // namespace

// Runs on the calling thread and calls progress from there. A stop at any checked point returns an
// empty list, the same value as when nothing was found, so the caller has to remember that it
// asked for the stop.
std::vector<Group> find(const Source &source, const Progress &progress, const Stop &stop) {
    const auto report = [&](int done, int total, const char *phase) {
        if (progress)
            progress(done, total, QString::fromLatin1(phase));
    };
    const auto stopped = [&] { return stop && stop(); };

    // A. Preparation.
    QStringList gdrive;
    for (const QString &root : library::google_drive_roots())
        gdrive << library::path_key(root);
    const library::TrackMap empty_nml;
    const library::NameMap empty_lists;
    const library::TrackMap &nml = source.nml ? *source.nml : empty_nml;
    const library::NameMap &lists = source.playlists ? *source.playlists : empty_lists;
    std::vector<library::TrackPtr> tracks;
    for (const library::TrackPtr &t : source.tracks)
        if (t && t->source == library::Source::Local)
            tracks.push_back(t);
    const int n = int(tracks.size());
    // The slashes on both sides make only a whole folder name match, so copies already under a
    // review folder are not offered again.
    const QString review_part = QLatin1Char('/') + REVIEW_DIR_NAME + QLatin1Char('/');

    // B. Phase "list": one status per track; links to one file make one copy.
    std::vector<CopyPtr> copies;
    std::map<std::pair<quint64, quint64>, CopyPtr> by_identity;
    for (int i = 0; i < n; ++i) {
        if (stopped())
            return {};
        if (i % 200 == 0)
            report(i, n, "list");
        const library::Track &t = *tracks[std::size_t(i)];
        const QString key = library::path_key(t.path);
        // Tested before file_status, so files under a Google Drive root are skipped without asking
        // the disk about them.
        if (std::any_of(gdrive.begin(), gdrive.end(), [&](const QString &g) { return key.startsWith(g); }))
            continue;
        if (t.path.contains(review_part))
            continue;
        const auto st = library::file_status(t.path);
        if (!st || st->is_dir)
            continue;
        if (library::is_cloud_only(t.path, *st) || st->size < 1024)
            continue;
        const bool in_dj = nml.contains(key);
        const QStringList *pl = lists.find(key);
        const auto identity = std::make_pair(st->device, st->inode);
        // An inode of 0 gives no usable identity; such files are listed separately, since
        // otherwise unrelated files could merge into one.
        if (st->inode != 0) {
            if (auto it = by_identity.find(identity); it != by_identity.end()) {
                // Another name of a file already listed (a hard or symbolic link): the same file,
                // never a copy of it. It keeps what any of its names is known for.
                Copy &first = *it->second;
                first.in_dj = first.in_dj || in_dj;
                if (first.playlists.isEmpty() && pl)
                    first.playlists = *pl;
                first.playcount = std::max(first.playcount, t.playcount);
                continue;
            }
        }
        auto c = std::make_shared<Copy>();
        c->path = t.path;
        c->size = st->size;
        c->display = t.display;
        c->in_dj = in_dj;
        if (pl)
            c->playlists = *pl;
        c->playcount = t.playcount;
        c->quality = t.quality;
        c->fmt = t.fmt();
        c->mtime = st->mtime;
        // Must come before the move below, which empties c; the map would otherwise hold a null
        // pointer.
        if (st->inode != 0)
            by_identity.emplace(identity, c);
        copies.push_back(std::move(c));
    }

    // C. Phase "compare": exact copies, reading only files whose sizes collide.
    Buckets<qint64> by_size;
    for (const CopyPtr &c : copies)
        by_size.add(c->size, c);
    // Counts only files that share their size with another: sizes 5, 5 and 7 give a total of 2.
    // The loop below skips by the same test, so its count ends at this total.
    int total = 0;
    for (qint64 size : by_size.order)
        if (by_size.items[size].size() >= 2)
            total += int(by_size.items[size].size());
    int count = 0;
    std::vector<std::vector<CopyPtr>> exact_sets;
    for (qint64 size : by_size.order) {
        const std::vector<CopyPtr> &group = by_size.items[size];
        if (group.size() < 2)
            continue;
        Buckets<QString> by_quick;
        for (const CopyPtr &c : group) {
            if (stopped())
                return {};
            report(++count, total, "compare");
            try {
                // A file that cannot be read drops out of the exact comparison only; it stays in
                // copies and can still become a suspect.
                by_quick.add(_quick_sig(c->path, c->size), c);
            } catch (const FileError &) {
            }
        }
        for (const QString &q : by_quick.order) {
            const std::vector<CopyPtr> &same = by_quick.items[q];
            if (same.size() < 2)
                continue;
            Buckets<QString> by_full;
            for (const CopyPtr &c : same) {
                try {
                    by_full.add(_full_sig(c->path, stop), c);
                } catch (const Interrupted &) {
                    return {};
                } catch (const FileError &) {
                }
            }
            for (const QString &f : by_full.order)
                if (by_full.items[f].size() >= 2)
                    exact_sets.push_back(by_full.items[f]);
        }
    }

    // D. Marking the exact sets.
    const QStringList downloads = _download_dirs();
    const QString &chosen = source.chosen;
    std::vector<Group> groups;
    for (auto &set : exact_sets) {
        sort_keep(set, downloads, false, chosen);
        // With two or more copies in the DJ collection the set is shown as "kept" and nothing in
        // it is marked.
        if (in_dj_count(set) >= 2) {
            groups.push_back({QStringLiteral("kept"), set.front()->display, set});
            continue;
        }
        // Starts at 1 so that the best copy is never marked. At most one copy here is in the DJ
        // collection, and the sort has put it in front.
        for (std::size_t i = 1; i < set.size(); ++i)
            set[i]->move = set[i]->movable();
        groups.push_back({QStringLiteral("exact"), set.front()->display, set});
    }

    // E. Phase "length": suspects.
    Buckets<QString> by_name;
    for (const CopyPtr &c : copies) {
        const QString key = _name_key(*c);
        // Keys under three characters are too weak to tie songs together: "ab" is dropped, "abc"
        // is used.
        if (code_points(key) >= 3)
            by_name.add(key, c);
    }
    total = 0;
    for (const QString &k : by_name.order)
        if (by_name.items[k].size() >= 2)
            total += int(by_name.items[k].size());
    count = 0;
    for (const QString &k : by_name.order) {
        const std::vector<CopyPtr> &named = by_name.items[k];
        if (named.size() < 2)
            continue;
        std::vector<CopyPtr> measured;
        for (const CopyPtr &c : named) {
            // A marked copy is already dealt with in its exact group; the unmarked front copy of
            // that set stands for it here.
            if (c->move)
                continue;
            if (stopped())
                return {};
            report(++count, total, "length");
            if (c->length == 0)
                c->length = _length(c->path);
            if (c->length > 0)
                measured.push_back(c);
        }
        std::stable_sort(measured.begin(), measured.end(),
                         [](const CopyPtr &a, const CopyPtr &b) { return a->length < b->length; });
        std::vector<CopyPtr> cluster;
        // Ends the current cluster and adds it as a group if it has at least two copies and tells
        // more than an exact set does. Quality counts in this sort, because suspects may differ in
        // content. No move flag is set for them here.
        const auto close = [&] {
            if (cluster.size() >= 2 && !_all_one_exact_set(cluster, exact_sets)) {
                sort_keep(cluster, downloads, true, chosen);
                groups.push_back({in_dj_count(cluster) >= 2 ? QStringLiteral("kept") : QStringLiteral("suspect"),
                                  cluster.front()->display, cluster});
            }
            cluster.clear();
        };
        for (const CopyPtr &c : measured) {
            // Measured from the first, shortest copy and not from the previous one, so a cluster
            // cannot drift. With a tolerance T and lengths 100, 100 + 0.8T and 100 + 1.6T, the
            // third starts a new cluster although it is close to the second.
            if (!cluster.empty() && c->length - cluster.front()->length <= LENGTH_TOLERANCE) {
                cluster.push_back(c);
                continue;
            }
            close();
            cluster.push_back(c);
        }
        // The last cluster has no longer copy after it to end it, so it is closed here.
        close();
    }

    // F. Order and summary.
    std::stable_sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        const int ka = kind_order(a.kind), kb = kind_order(b.kind);
        if (ka != kb)
            return ka < kb;
        return a.title.toLower() < b.title.toLower();
    });
    int exact = 0, suspect = 0, kept = 0;
    for (const Group &g : groups)
        (g.kind == QLatin1String("exact") ? exact : g.kind == QLatin1String("suspect") ? suspect : kept)++;
    qCInfo(lcDuplicates, "duplicates: %d exact groups, %d suspects, %d left alone (of %d files)", exact, suspect, kept,
           int(copies.size()));
    return groups;
}

std::vector<Group> find(const library::Library &library, const Progress &progress, const Stop &stop) {
    return find(source_of(library), progress, stop);
}

} // namespace velmora::dupes::duplicates
