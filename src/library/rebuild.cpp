// Library::rebuild: the tag cache merged with the DJ programs' libraries, finalised, tagged and
// published as the next snapshot.
#include "core/fileio.h"
#include "library/filestatus.h"
#include "library/internal.h"
#include "library/library.h"
#include "library/places.h"
#include "library/reversed.h"
#include "text/textutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <malloc.h>

#include <deque>
#include <unordered_set>

namespace velmora::library {

namespace {

const QSet<QString> &junk_tags() {
    static const QSet<QString> set{"",
                                   "music",
                                   "apple music",
                                   "itunes",
                                   "traktor",
                                   "media",
                                   "audio",
                                   "mp3",
                                   "wav",
                                   "songs",
                                   "various",
                                   "other",
                                   "others",
                                   "misc",
                                   "unknown",
                                   "unknown album",
                                   "untitled",
                                   "abstract",
                                   "blues",
                                   "acapella",
                                   "download",
                                   "downloads",
                                   "documents",
                                   "desktop",
                                   "new folder",
                                   "my drive",
                                   "velmora - telegram",
                                   QStringLiteral("velmora - טלגרם"),
                                   QStringLiteral("הורדות"),
                                   QStringLiteral("הורדות למיין"),
                                   QStringLiteral("תיקייה חדשה")};
    return set;
}

using Merged = OrderedMap<std::shared_ptr<Track>, QByteArray>; // keyed like TrackMap

// Whether two tracks agree on every value the merge gives them: all but what finalize and the
// style tags derive from those.
bool same_merge(const Track &a, const Track &b) {
    static_assert(sizeof(Track) == 408, "a new member of Track: compare it here when the merge sets it");
    return a.path == b.path && a.title == b.title && a.artist == b.artist && a.album == b.album && a.bpm == b.bpm &&
           a.key == b.key && a.playcount == b.playcount && a.bitrate == b.bitrate && a.in_traktor == b.in_traktor &&
           a.in_rekordbox == b.in_rekordbox && a.in_serato == b.in_serato && a.in_virtualdj == b.in_virtualdj &&
           a.source == b.source && a.tg_msg == b.tg_msg && a.tg_chat == b.tg_chat && a.tg_group == b.tg_group &&
           a.size == b.size && a.added == b.added && a.genre == b.genre && a.tg_date == b.tg_date &&
           !a.sp.has_value() && !b.sp.has_value();
}

// A hash of what same_merge compares, but the Telegram values (a library song has none); never 0.
quint64 merge_print(const Track &t) {
    const size_t h = qHashMulti(0x5bd1e995, t.path, t.title, t.artist, t.album, t.bpm, t.key, t.playcount, t.bitrate,
                                (int(t.in_traktor) << 3) | (int(t.in_rekordbox) << 2) | (int(t.in_serato) << 1) |
                                    int(t.in_virtualdj),
                                t.size, t.added, t.genre);
    return h ? quint64(h) : 1;
}

// Whether the names the track is shown by may read differently once the learned vocabulary changes.
bool names_hold_hebrew(const Track &t) {
    return text::has_hebrew(t.title) || text::has_hebrew(t.artist) || text::has_hebrew(t.album) ||
           text::has_hebrew(t.filename());
}

// One DJ program's entry that the tag cache lacked: its path and its arrival time, or -1 when
// its status could not be read (the entry was left out).
struct Outside {
    QString path;
    double added;
    bool operator==(const Outside &) const = default;
};

// One copy of a text both sides hold (a file's path from the cache and from Traktor).
void share_text(QString &mine, const QString &theirs) {
    if (mine == theirs)
        mine = theirs;
}

// The program's title, artist, album, tempo and key wherever it has a value.
void take_names(Track &t, const SongEntry &src) {
    if (!src.title.isEmpty())
        t.title = src.title;
    if (!src.artist.isEmpty())
        t.artist = src.artist;
    if (!src.album.isEmpty())
        t.album = src.album;
    if (src.bpm != 0.0)
        t.bpm = src.bpm;
    if (!src.key.isEmpty())
        t.key = src.key;
}

double arrival_or_missing(const QString &path) {
    const std::optional<FileStatus> st = file_status(path);
    return st ? added_time(*st) : -1.0;
}

// The first `n` bytes of a file of the data folder, opened as every file there is: never through
// a link, never waiting on a pipe put in its place, never created. None when it cannot be opened.
std::optional<QByteArray> file_head(const QString &path, qint64 n) {
    QFile f(path);
    if (!core::fileio::open_private(f, QIODevice::ReadOnly))
        return std::nullopt;
    return f.read(n);
}

// What identifies the tag cache's content: SQLite's file change counter (bytes 24-27 of the
// header), the file's size and time, and the same of its write-ahead log, which a commit from any
// connection writes (its header changes when the log starts again).
QByteArray cache_file_stamp(const QString &path) {
    QByteArray out;
    if (const std::optional<QByteArray> head = file_head(path, 28))
        out = head->mid(24);
    if (const std::optional<FileStatus> st = file_status(path))
        out += QByteArray::number(st->size) + ':' + QByteArray::number(st->mtime, 'f', 9);
    const QString wal = path + QStringLiteral("-wal");
    if (const std::optional<QByteArray> head = file_head(wal, 32))
        out += '|' + *head;
    if (const std::optional<FileStatus> st = file_status(wal))
        out += QByteArray::number(st->size) + ':' + QByteArray::number(st->mtime, 'f', 9);
    return out;
}

} // namespace

struct Library::RebuildStamp {
    quint64 cache_gen = 0;
    QByteArray cache_file;
    std::vector<const void *> inputs; // the source maps and the registry, by identity
    QString home;
    std::vector<Outside> outside;
    // The merge_print of each published track, in the snapshot's order, and a digest of the texts
    // the vocabulary was learned from. A later rebuild with the same sources takes a track whose
    // merge gives the same values again as it is (once finalised, it would be the same), unless
    // the vocabulary changed and the track's names hold Hebrew.
    std::vector<quint64> prints;
    QByteArray vocab_digest;
};

namespace {

// The tags of the file's own folder, then of its parent. names, when given, keeps one copy of
// each folder name.
StyleTags folder_tags(const QString &path, const QString &home_name, QSet<QString> *names) {
    StyleTags tags;
    const qsizetype cut = path.lastIndexOf(u'/');
    QString folder = cut < 0 ? QString() : path.left(cut);
    if (cut == 0)
        folder = QStringLiteral("/");
    folder = folder.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(folder);
    const QStringList parts = folder.split(u'/');
    for (qsizetype i = parts.size() - 1; i >= 0 && i >= parts.size() - 2; --i) {
        const QString &part = parts[i];
        if (!junk_tags().contains(detail::trim_spaces(part).toLower()) && part != home_name)
            tags.append({tag_label_folder(), names ? *names->insert(part) : part});
    }
    return tags;
}

StyleTags style_tags_of(const Track &t, const NameMap &playlists, const QString &home_name) {
    StyleTags tags = folder_tags(t.path, home_name, nullptr);
    if (!playlists.empty())
        if (const QStringList *names = playlists.find(path_key(t.path)))
            for (const QString &n : *names)
                tags.append({tag_label_playlist(), n});
    if (!t.genre.isEmpty() && !junk_tags().contains(t.genre.toLower()))
        tags.append({tag_label_genre(), t.genre});
    return tags;
}

QString tag_hay_of(const StyleTags &tags) {
    if (tags.isEmpty())
        return QStringLiteral("  ");
    QStringList names;
    names.reserve(tags.size());
    for (const StyleTag &tag : tags)
        names << tag.second;
    return u' ' + text::normalize(names.join(u' ')) + u' ';
}

// What makes up a track's style tags: its folder's tags, its playlist names and its genre
// (empty when it gives no tag).
struct TagsKey {
    const StyleTags *folder;
    const QStringList *playlists;
    QString genre;
    bool operator==(const TagsKey &) const = default;
};
size_t qHash(const TagsKey &k, size_t seed = 0) { return qHashMulti(seed, k.folder, k.playlists, k.genre); }

// What the tracks of one rebuild share, worked out once: the folder tags of each folder, the
// verdict on each genre, and one copy of each distinct tag list with its search text.
class TagMemo {
public:
    TagMemo(const NameMap &playlists, const QString &home_name) : m_playlists(playlists), m_home_name(home_name) {}

    // The style tags of t, whose path has the key song_key, and their search text.
    std::pair<StyleTags, QString> tags(const Track &t, const QString &song_key) {
        const qsizetype cut = t.path.lastIndexOf(u'/');
        const QStringView dir = QStringView(t.path).left(cut + 1);
        auto index = m_folder_index.constFind(dir);
        if (index == m_folder_index.constEnd()) {
            m_folders.push_back(folder_tags(t.path, m_home_name, &m_folder_names));
            index = m_folder_index.insert(dir, m_folders.size() - 1);
        }
        const StyleTags &folder = m_folders[*index];
        const QStringList *names = m_playlists.empty() ? nullptr : m_playlists.find(song_key);
        QString genre;
        if (!t.genre.isEmpty()) {
            auto kept = m_genre_kept.constFind(t.genre);
            if (kept == m_genre_kept.constEnd())
                kept = m_genre_kept.insert(t.genre, !junk_tags().contains(t.genre.toLower()));
            if (*kept)
                genre = t.genre;
        }
        const TagsKey key{&folder, names, genre};
        if (auto known = m_by_key.constFind(key); known != m_by_key.constEnd())
            return *known;

        StyleTags tags = folder;
        if (names)
            for (const QString &n : *names)
                tags.append({tag_label_playlist(), n});
        if (!genre.isEmpty())
            tags.append({tag_label_genre(), genre});
        auto same = m_by_content.constFind(tags);
        if (same == m_by_content.constEnd()) {
            const QString hay = tag_hay_of(tags);
            same = m_by_content.insert(tags, hay);
        }
        return *m_by_key.insert(key, {same.key(), same.value()});
    }

private:
    const NameMap &m_playlists;
    const QString m_home_name;
    // The folder tags, each at its own lasting address, and their index by the path up to and
    // with its last "/" (a view into a track's path: the tracks outlive the memo).
    std::deque<StyleTags> m_folders;
    QHash<QStringView, std::size_t> m_folder_index;
    QSet<QString> m_folder_names;
    QHash<QString, bool> m_genre_kept;
    QHash<TagsKey, std::pair<StyleTags, QString>> m_by_key;
    QHash<StyleTags, QString> m_by_content;
};

} // namespace

StyleTags style_tags(const Track &t, const NameMap &playlists) {
    return style_tags_of(t, playlists, QFileInfo(home_dir()).fileName());
}

void Library::set_indexer(Indexer indexer) {
    m_indexer.store(indexer ? std::make_shared<const Indexer>(std::move(indexer)) : nullptr);
}

SnapshotIndexPtr Library::last_index(const std::vector<TrackPtr> &tracks) {
    const std::shared_ptr<const Indexer> indexer = m_indexer.load();
    if (indexer == m_last_indexer)
        return m_last_index;
    m_last_index.reset();
    m_last_indexer = indexer;
    if (indexer) {
        try {
            m_last_index = (*indexer)(tracks);
        } catch (...) {
            // The snapshot goes out without it; its readers make their own.
            qCCritical(lcLibrary).noquote() << "Indexing the library failed:" << detail::failure_text();
        }
    }
    return m_last_index;
}

void Library::publish(std::vector<TrackPtr> tracks, SnapshotIndexPtr index) {
    auto next = std::make_shared<Snapshot>();
    next->version = snapshot()->version + 1;
    next->tracks = std::move(tracks);
    next->index = std::move(index);
    m_last_tracks = std::shared_ptr<const std::vector<TrackPtr>>(next, &next->tracks);
    m_snapshot.store(std::move(next), std::memory_order_release);
}

void Library::rebuild() {
    {
        std::lock_guard lock(m_lock);

        const quint64 gen = m_cache_gen.load();
        const auto nml = m_nml.get();
        const auto playlists = m_playlists.get();
        std::vector<std::shared_ptr<const Foreign>> others;
        for (Program p : PROGRAMS)
            others.push_back(foreign(p));
        const auto registry = reversed_registry();

        auto stamp = std::make_shared<RebuildStamp>();
        stamp->cache_gen = gen;
        stamp->cache_file = cache_file_stamp(m_db_path);
        stamp->inputs = {nml.get(), playlists.get(), registry.get()};
        for (const auto &o : others)
            stamp->inputs.push_back(o.get());
        stamp->home = home_dir();

        // Nothing changed since the last rebuild: the same tracks again, only the status of the
        // DJ programs' songs outside the cache is looked at.
        bool reuse = m_last_stamp && m_last_stamp->cache_gen == gen && m_last_stamp->cache_file == stamp->cache_file &&
                     !stamp->cache_file.isEmpty() && m_last_stamp->inputs == stamp->inputs &&
                     m_last_stamp->home == stamp->home;
        if (reuse)
            for (const Outside &o : m_last_stamp->outside)
                if (arrival_or_missing(o.path) != o.added) {
                    reuse = false;
                    break;
                }
        if (reuse)
            publish(*m_last_tracks, last_index(*m_last_tracks));
        else {
            Merged merged;
            auto read_rows = [&] {
                merged = Merged();
                // Room for as many songs as the last rebuild found, at least: a growing map would
                // move every song again at each doubling.
                merged.reserve(std::max(nml->size(), m_last_tracks ? m_last_tracks->size() : std::size_t(0)));
                auto db = open_db();
                Statement q(db->handle(),
                            "SELECT path, title, artist, album, bpm, key, bitrate, size, added FROM files");
                while (q.step()) {
                    // A song Traktor knows takes the collection's copies of its path and key. The
                    // row's own copies die at once, so their memory serves the next row instead of
                    // leaving holes between the tracks that stay.
                    QString path = q.text(0);
                    QByteArray key = path_key_utf8(path);
                    if (const TrackMap::value_type *known = nml->find_item(key)) {
                        key = known->first;
                        if (known->second.path == path)
                            path = known->second.path;
                    }
                    auto t = std::make_shared<Track>(std::move(path));
                    t->title = q.text(1);
                    t->artist = q.text(2);
                    t->album = q.text(3);
                    t->bpm = q.real(4);
                    t->key = q.text(5);
                    t->bitrate = int(q.integer(6));
                    t->size = q.integer(7);
                    t->added = q.real(8);
                    merged.insert_or_assign(key, std::move(t));
                }
            };
            try {
                read_rows();
            } catch (const DbError &e) {
                if (!e.unusable())
                    throw;
                replace_damaged_db(e.what());
                stamp->cache_gen = m_cache_gen.load();
                stamp->cache_file = cache_file_stamp(m_db_path);
                read_rows();
            }

            // A song the cache lacks joins as a copy of the program's track, when its file's
            // status can be read. Every other track sits under the key of its own path.
            std::unordered_set<const Track *> copies;
            auto add_outside = [&](const QByteArray &key, const SongEntry &src) {
                const std::optional<FileStatus> st = file_status(src.path);
                stamp->outside.push_back({src.path, st ? added_time(*st) : -1.0});
                if (!st)
                    return;
                auto copy = std::make_shared<Track>(src.track());
                copy->added = added_time(*st);
                copies.insert(copy.get());
                merged.insert_or_assign(key, std::move(copy));
            };

            // The cache's track for a program's song; none when the song joined as a copy.
            auto matching = [&](const QByteArray &key, const SongEntry &src) -> Track * {
                std::shared_ptr<Track> *found = merged.find(key);
                if (!found) {
                    add_outside(key, src);
                    return nullptr;
                }
                share_text((*found)->path, src.path);
                return found->get();
            };

            for (const auto &[key, src] : *nml) {
                Track *found = matching(key, src);
                if (!found)
                    continue;
                Track &t = *found;
                t.in_traktor = true;
                t.playcount = src.playcount;
                take_names(t, src);
                t.genre = src.genre;
                if (t.bitrate == 0)
                    t.bitrate = src.bitrate;
            }

            auto merge_program = [&](const TrackMap &map, Program p) {
                for (const auto &[key, src] : map) {
                    Track *found = matching(key, src);
                    if (!found)
                        continue;
                    Track &t = *found;
                    const bool earlier = t.in_traktor || (p > Program::Rekordbox && t.in_rekordbox) ||
                                         (p > Program::Serato && t.in_serato);
                    (p == Program::Rekordbox ? t.in_rekordbox
                     : p == Program::Serato  ? t.in_serato
                                             : t.in_virtualdj) = true;
                    t.playcount = std::max(t.playcount, src.playcount);
                    if (!earlier)
                        take_names(t, src);
                    if (t.bpm == 0.0)
                        t.bpm = src.bpm;
                    if (t.key.isEmpty())
                        t.key = src.key;
                    if (t.genre.isEmpty())
                        t.genre = src.genre;
                    if (t.bitrate == 0)
                        t.bitrate = src.bitrate;
                }
            };
            for (std::size_t i = 0; i < others.size(); ++i)
                merge_program(others[i]->data.tracks, PROGRAMS[i]);

            // Playlists of every program for the style tags; Traktor's own map stays as it is.
            std::shared_ptr<const NameMap> tag_playlists = playlists;
            if (std::any_of(others.begin(), others.end(), [](const auto &o) { return !o->data.playlists.empty(); })) {
                auto all = std::make_shared<NameMap>(*playlists);
                for (const auto &o : others)
                    for (const auto &[key, names] : o->data.playlists)
                        (*all)[key].append(names);
                tag_playlists = std::move(all);
            }

            std::vector<std::shared_ptr<Track>> list;
            std::vector<const QByteArray *> keys;
            list.reserve(merged.size());
            keys.reserve(merged.size());
            for (auto &[key, t] : merged) {
                list.push_back(t);
                keys.push_back(&key);
            }

            // Only Hebrew texts teach the vocabulary; the others are not handed over at all.
            QStringList texts;
            QCryptographicHash digest(QCryptographicHash::Sha1);
            auto learn_from = [&](const QString &text) {
                if (!text::has_hebrew(text))
                    return;
                texts << text;
                const qsizetype size = text.size();
                digest.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
                digest.addData(QByteArrayView(reinterpret_cast<const char *>(text.constData()), size * 2));
            };
            for (const auto &t : list) {
                learn_from(t->title);
                learn_from(t->artist);
                learn_from(t->filename());
            }
            text::learn_vocab(texts);
            stamp->vocab_digest = digest.result();

            // The last rebuild's tracks by their prints, while the sources they were merged with
            // are the same.
            QHash<quint64, quint32> earlier;
            if (m_last_stamp && m_last_tracks && m_last_stamp->inputs == stamp->inputs &&
                m_last_stamp->home == stamp->home && m_last_stamp->prints.size() == m_last_tracks->size()) {
                const std::vector<quint64> &prints = m_last_stamp->prints;
                earlier.reserve(qsizetype(prints.size()));
                for (std::size_t i = 0; i < prints.size(); ++i)
                    earlier.insert(prints[i], quint32(i));
            }
            const bool same_vocab = m_last_stamp && m_last_stamp->vocab_digest == stamp->vocab_digest;

            const QString home_name = QFileInfo(stamp->home).fileName();
            TagMemo memo(*tag_playlists, home_name);
            std::vector<TrackPtr> out;
            out.reserve(list.size());
            stamp->prints.reserve(list.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::shared_ptr<Track> &t = list[i];
                const quint64 print = merge_print(*t);
                stamp->prints.push_back(print);
                if (const auto at = earlier.constFind(print); at != earlier.constEnd()) {
                    const TrackPtr &before = (*m_last_tracks)[*at];
                    if (same_merge(*t, *before) && (same_vocab || !names_hold_hebrew(*t))) {
                        out.push_back(before);
                        continue;
                    }
                }
                t->finalize();
                // Only the playlists need the key as text.
                const QString song_key = tag_playlists->empty()  ? QString()
                                         : copies.count(t.get()) ? path_key(t->path)
                                                                 : QString::fromUtf8(*keys[i]);
                std::tie(t->tags, t->tag_hay) = memo.tags(*t, song_key);
                out.push_back(t);
            }
            m_last_stamp = stamp;
            m_last_indexer.reset(); // new tracks: a new index
            m_last_index.reset();
            SnapshotIndexPtr index = last_index(out);
            publish(std::move(out), std::move(index));
        }
        // The previous tracks and this rebuild's working maps are freed. A rebuild in the middle
        // of a scan keeps the memory for the next one: giving it back and asking again costs the
        // scan more than its own work.
        if (!reuse && !scanning)
            ::malloc_trim(0);
    }
    changed();
}

} // namespace velmora::library
