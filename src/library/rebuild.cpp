// Library::rebuild: the tag cache merged with the DJ programs' libraries, finalised, tagged and
// published as the next snapshot.
#include "library/filestatus.h"
#include "library/internal.h"
#include "library/library.h"
#include "library/places.h"
#include "library/reversed.h"
#include "text/textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <malloc.h>

#include <deque>
#include <unordered_set>

namespace velmora::library {

namespace {

const QSet<QString> &junkTags() {
    static const QSet<QString> set{
        "", "music", "apple music", "itunes", "traktor", "media", "audio", "mp3", "wav", "songs", "various",
        "other", "others", "misc", "unknown", "unknown album", "untitled", "abstract", "blues", "acapella",
        "download", "downloads", "documents", "desktop", "new folder", "my drive", "velmora - telegram",
        QStringLiteral("velmora - טלגרם"), QStringLiteral("הורדות"), QStringLiteral("הורדות למיין"),
        QStringLiteral("תיקייה חדשה")};
    return set;
}

using Merged = OrderedMap<std::shared_ptr<Track>>;

// One DJ program's entry that the tag cache lacked: its path and its arrival time, or -1 when
// its status could not be read (the entry was left out).
struct Outside {
    QString path;
    double added;
    bool operator==(const Outside &) const = default;
};

// One copy of a text both sides hold (a file's path from the cache and from Traktor).
void shareText(QString &mine, const QString &theirs) {
    if (mine == theirs)
        mine = theirs;
}

// The program's title, artist, album, tempo and key wherever it has a value.
void takeNames(Track &t, const Track &src) {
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

double arrivalOrMissing(const QString &path) {
    const std::optional<FileStatus> st = file_status(path);
    return st ? added_time(*st) : -1.0;
}

// What identifies the tag cache's content: SQLite's file change counter (bytes 24-27 of the
// header, raised by every committed write from any connection), the file's size and time.
QByteArray cacheFileStamp(const QString &path) {
    QByteArray out;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        out = f.read(28).mid(24);
    if (const std::optional<FileStatus> st = file_status(path))
        out += QByteArray::number(st->size) + ':' + QByteArray::number(st->mtime, 'f', 9);
    return out;
}

} // namespace

struct Library::RebuildStamp {
    quint64 cacheGen = 0;
    QByteArray cacheFile;
    std::vector<const void *> inputs; // the source maps and the registry, by identity
    QString home;
    std::vector<Outside> outside;
};

namespace {

// The tags of the file's own folder, then of its parent. names, when given, keeps one copy of
// each folder name.
StyleTags folderTags(const QString &path, const QString &homeName, QSet<QString> *names) {
    StyleTags tags;
    const qsizetype cut = path.lastIndexOf(u'/');
    QString folder = cut < 0 ? QString() : path.left(cut);
    if (cut == 0)
        folder = QStringLiteral("/");
    folder = folder.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(folder);
    const QStringList parts = folder.split(u'/');
    for (qsizetype i = parts.size() - 1; i >= 0 && i >= parts.size() - 2; --i) {
        const QString &part = parts[i];
        if (!junkTags().contains(detail::trim_spaces(part).toLower()) && part != homeName)
            tags.append({tagLabelFolder(), names ? *names->insert(part) : part});
    }
    return tags;
}

StyleTags styleTags(const Track &t, const NameMap &playlists, const QString &homeName) {
    StyleTags tags = folderTags(t.path, homeName, nullptr);
    if (!playlists.empty())
        if (const QStringList *names = playlists.find(path_key(t.path)))
            for (const QString &n : *names)
                tags.append({tagLabelPlaylist(), n});
    if (!t.genre.isEmpty() && !junkTags().contains(t.genre.toLower()))
        tags.append({tagLabelGenre(), t.genre});
    return tags;
}

QString tagHay(const StyleTags &tags) {
    if (tags.isEmpty())
        return QStringLiteral("  ");
    QStringList names;
    names.reserve(tags.size());
    for (const StyleTag &tag : tags)
        names << tag.second;
    return u' ' + textutil::normalize(names.join(u' ')) + u' ';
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
    TagMemo(const NameMap &playlists, const QString &homeName) : m_playlists(playlists), m_homeName(homeName) {}

    // The style tags of t, whose path has the key pathKey, and their search text.
    std::pair<StyleTags, QString> tags(const Track &t, const QString &pathKey) {
        const qsizetype cut = t.path.lastIndexOf(u'/');
        const QStringView dir = QStringView(t.path).left(cut + 1);
        auto index = m_folderIndex.constFind(dir);
        if (index == m_folderIndex.constEnd()) {
            m_folders.push_back(folderTags(t.path, m_homeName, &m_folderNames));
            index = m_folderIndex.insert(dir, m_folders.size() - 1);
        }
        const StyleTags &folder = m_folders[*index];
        const QStringList *names = m_playlists.empty() ? nullptr : m_playlists.find(pathKey);
        QString genre;
        if (!t.genre.isEmpty()) {
            auto kept = m_genreKept.constFind(t.genre);
            if (kept == m_genreKept.constEnd())
                kept = m_genreKept.insert(t.genre, !junkTags().contains(t.genre.toLower()));
            if (*kept)
                genre = t.genre;
        }
        const TagsKey key{&folder, names, genre};
        if (auto known = m_byKey.constFind(key); known != m_byKey.constEnd())
            return *known;

        StyleTags tags = folder;
        if (names)
            for (const QString &n : *names)
                tags.append({tagLabelPlaylist(), n});
        if (!genre.isEmpty())
            tags.append({tagLabelGenre(), genre});
        auto same = m_byContent.constFind(tags);
        if (same == m_byContent.constEnd()) {
            const QString hay = tagHay(tags);
            same = m_byContent.insert(tags, hay);
        }
        return *m_byKey.insert(key, {same.key(), same.value()});
    }

private:
    const NameMap &m_playlists;
    const QString m_homeName;
    // The folder tags, each at its own lasting address, and their index by the path up to and
    // with its last "/" (a view into a track's path: the tracks outlive the memo).
    std::deque<StyleTags> m_folders;
    QHash<QStringView, std::size_t> m_folderIndex;
    QSet<QString> m_folderNames;
    QHash<QString, bool> m_genreKept;
    QHash<TagsKey, std::pair<StyleTags, QString>> m_byKey;
    QHash<StyleTags, QString> m_byContent;
};

} // namespace

StyleTags style_tags(const Track &t, const NameMap &playlists) {
    return styleTags(t, playlists, QFileInfo(home_dir()).fileName());
}

void Library::publish(std::vector<TrackPtr> tracks) {
    auto next = std::make_shared<Snapshot>();
    next->version = snapshot()->version + 1;
    next->tracks = std::move(tracks);
    m_snapshot.store(std::move(next), std::memory_order_release);
}

void Library::rebuild() {
    {
        std::lock_guard lock(m_lock);

        const quint64 gen = m_cacheGen.load();
        const auto nml = m_nml.get();
        const auto playlists = m_playlists.get();
        const auto rb = m_rb.get(), se = m_se.get(), vd = m_vd.get();
        const auto rbPl = m_rbPlaylists.get(), seCr = m_seCrates.get(), vdPl = m_vdPlaylists.get();
        const auto registry = reversed_registry();

        auto stamp = std::make_shared<RebuildStamp>();
        stamp->cacheGen = gen;
        stamp->cacheFile = cacheFileStamp(m_dbPath);
        stamp->inputs = {nml.get(), playlists.get(), rb.get(), se.get(), vd.get(),
                         rbPl.get(), seCr.get(), vdPl.get(), registry.get()};
        stamp->home = home_dir();

        // Nothing changed since the last rebuild: the same tracks again, only the status of the
        // DJ programs' songs outside the cache is looked at.
        bool reuse = m_lastStamp && m_lastStamp->cacheGen == gen && m_lastStamp->cacheFile == stamp->cacheFile &&
                     !stamp->cacheFile.isEmpty() && m_lastStamp->inputs == stamp->inputs &&
                     m_lastStamp->home == stamp->home;
        if (reuse)
            for (const Outside &o : m_lastStamp->outside)
                if (arrivalOrMissing(o.path) != o.added) {
                    reuse = false;
                    break;
                }
        if (reuse)
            publish(m_lastTracks);
        else
        {
            Merged merged;
            auto readRows = [&] {
                merged = Merged();
                merged.reserve(nml->size());
                auto db = openDb();
                Statement q(db->handle(), "SELECT path, title, artist, album, bpm, key, bitrate, size, added FROM files");
                while (q.step()) {
                    // A song Traktor knows takes the collection's copies of its path and key. The
                    // row's own copies die at once, so their memory serves the next row instead of
                    // leaving holes between the tracks that stay.
                    QString path = q.text(0);
                    QString key = path_key(path);
                    if (const TrackMap::value_type *known = nml->find_item(key)) {
                        key = known->first;
                        if (known->second->path == path)
                            path = known->second->path;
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
                readRows();
            } catch (const DbError &e) {
                if (!e.unusable())
                    throw;
                replaceDamagedDb(e.what());
                stamp->cacheGen = m_cacheGen.load();
                stamp->cacheFile = cacheFileStamp(m_dbPath);
                readRows();
            }

            // A song the cache lacks joins as a copy of the program's track, when its file's
            // status can be read. Every other track sits under the key of its own path.
            std::unordered_set<const Track *> copies;
            auto addOutside = [&](const QString &key, const Track &src) {
                const std::optional<FileStatus> st = file_status(src.path);
                stamp->outside.push_back({src.path, st ? added_time(*st) : -1.0});
                if (!st)
                    return;
                auto copy = std::make_shared<Track>(src);
                copy->added = added_time(*st);
                copies.insert(copy.get());
                merged.insert_or_assign(key, std::move(copy));
            };

            // The cache's track for a program's song; none when the song joined as a copy.
            auto matching = [&](const QString &key, const Track &src) -> Track * {
                std::shared_ptr<Track> *found = merged.find(key);
                if (!found) {
                    addOutside(key, src);
                    return nullptr;
                }
                shareText((*found)->path, src.path);
                return found->get();
            };

            for (const auto &[key, src] : *nml) {
                Track *found = matching(key, *src);
                if (!found)
                    continue;
                Track &t = *found;
                t.in_traktor = true;
                t.playcount = src->playcount;
                takeNames(t, *src);
                t.genre = src->genre;
                if (t.bitrate == 0)
                    t.bitrate = src->bitrate;
            }

            enum Program { Rekordbox, Serato, VirtualDj };
            auto mergeProgram = [&](const TrackMap &map, Program p) {
                for (const auto &[key, src] : map) {
                    Track *found = matching(key, *src);
                    if (!found)
                        continue;
                    Track &t = *found;
                    const bool earlier = t.in_traktor || (p > Rekordbox && t.in_rekordbox) ||
                                         (p > Serato && t.in_serato);
                    (p == Rekordbox ? t.in_rekordbox : p == Serato ? t.in_serato : t.in_virtualdj) = true;
                    t.playcount = std::max(t.playcount, src->playcount);
                    if (!earlier)
                        takeNames(t, *src);
                    if (t.bpm == 0.0)
                        t.bpm = src->bpm;
                    if (t.key.isEmpty())
                        t.key = src->key;
                    if (t.genre.isEmpty())
                        t.genre = src->genre;
                    if (t.bitrate == 0)
                        t.bitrate = src->bitrate;
                }
            };
            mergeProgram(*rb, Rekordbox);
            mergeProgram(*se, Serato);
            mergeProgram(*vd, VirtualDj);

            // Playlists of every program for the style tags; Traktor's own map stays as it is.
            std::shared_ptr<const NameMap> tagPlaylists = playlists;
            if (!rbPl->empty() || !seCr->empty() || !vdPl->empty()) {
                auto all = std::make_shared<NameMap>(*playlists);
                for (const NameMap *m : {rbPl.get(), seCr.get(), vdPl.get()})
                    for (const auto &[key, names] : *m)
                        (*all)[key].append(names);
                tagPlaylists = std::move(all);
            }

            std::vector<std::shared_ptr<Track>> list;
            std::vector<const QString *> keys;
            list.reserve(merged.size());
            keys.reserve(merged.size());
            for (auto &[key, t] : merged) {
                list.push_back(t);
                keys.push_back(&key);
            }

            // Only Hebrew texts teach the vocabulary; the others are not handed over at all.
            QStringList texts;
            auto learnFrom = [&](const QString &text) {
                if (textutil::has_hebrew(text))
                    texts << text;
            };
            for (const auto &t : list) {
                learnFrom(t->title);
                learnFrom(t->artist);
                learnFrom(t->filename());
            }
            textutil::learn_vocab(texts);

            const QString homeName = QFileInfo(stamp->home).fileName();
            TagMemo memo(*tagPlaylists, homeName);
            std::vector<TrackPtr> out;
            out.reserve(list.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::shared_ptr<Track> &t = list[i];
                t->finalize();
                std::tie(t->tags, t->tag_hay) =
                    memo.tags(*t, copies.count(t.get()) ? path_key(t->path) : *keys[i]);
                out.push_back(t);
            }
            m_lastTracks = out;
            m_lastStamp = stamp;
            publish(std::move(out));
        }
        if (!reuse)
            ::malloc_trim(0); // the previous tracks and this rebuild's working maps are freed
    }
    changed();
}

} // namespace velmora::library
