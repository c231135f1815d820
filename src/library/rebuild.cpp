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

#include <cstring>
#include <any>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>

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

// A song's merged values before they make a track: its texts are the sources' own, pointed at, so
// that a song met again with the values of its last track is taken as it was without a copy of any.
struct MergeView {
    const QString *path = nullptr, *title = nullptr, *artist = nullptr, *album = nullptr, *key = nullptr,
                  *genre = nullptr;
    double bpm = 0.0, added = 0.0;
    int playcount = 0, bitrate = 0;
    qint64 size = 0;
    bool in_traktor = false, in_rekordbox = false, in_serato = false, in_virtualdj = false;
    // What a library song holds of Telegram's and the online lists' values: nothing.
    Source source = Source::Local;
    qint64 tg_msg = 0, tg_chat = 0;
    QString tg_group;
    std::optional<double> tg_date;
    std::any sp;

    Track track() const {
        Track t(*path);
        t.title = *title;
        t.artist = *artist;
        t.album = *album;
        t.key = *key;
        t.genre = *genre;
        t.bpm = bpm;
        t.added = added;
        t.playcount = playcount;
        t.bitrate = bitrate;
        t.size = size;
        t.in_traktor = in_traktor;
        t.in_rekordbox = in_rekordbox;
        t.in_serato = in_serato;
        t.in_virtualdj = in_virtualdj;
        return t;
    }
};

// A text field of a merge: a track's own, or a view's pointer.
const QString &text_of(const QString &field) { return field; }
const QString &text_of(const QString *field) { return *field; }
void put(QString &field, const QString &value) { field = value; }
void put(const QString *&field, const QString &value) { field = &value; }

// Two texts alike; one text held twice (a song's path from the DJ program and from the last
// rebuild) is seen without reading it.
bool same_text(const QString &a, const QString &b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Whether a merge (a track or a view) gives every value of a track again: all but what finalize
// and the style tags derive from those.
template <typename T> bool same_merge(const T &a, const Track &b) {
    static_assert(sizeof(Track) == 408, "a new member of Track: compare it here when the merge sets it");
    return same_text(text_of(a.path), b.path) && same_text(text_of(a.title), b.title) &&
           same_text(text_of(a.artist), b.artist) && same_text(text_of(a.album), b.album) && a.bpm == b.bpm &&
           same_text(text_of(a.key), b.key) && a.playcount == b.playcount && a.bitrate == b.bitrate &&
           a.in_traktor == b.in_traktor && a.in_rekordbox == b.in_rekordbox && a.in_serato == b.in_serato &&
           a.in_virtualdj == b.in_virtualdj && a.source == b.source && a.tg_msg == b.tg_msg && a.tg_chat == b.tg_chat &&
           a.tg_group == b.tg_group && a.size == b.size && a.added == b.added && same_text(text_of(a.genre), b.genre) &&
           a.tg_date == b.tg_date && !a.sp.has_value() && !b.sp.has_value();
}

// A hash of what same_merge compares, but the Telegram values (a library song has none); never 0.
template <typename T> quint64 merge_print(const T &t) {
    const size_t h = qHashMulti(0x5bd1e995, text_of(t.path), text_of(t.title), text_of(t.artist), text_of(t.album),
                                t.bpm, text_of(t.key), t.playcount, t.bitrate,
                                (int(t.in_traktor) << 3) | (int(t.in_rekordbox) << 2) | (int(t.in_serato) << 1) |
                                    int(t.in_virtualdj),
                                t.size, t.added, text_of(t.genre));
    return h ? quint64(h) : 1;
}

// Whether the names the track is shown by may read differently once the learned vocabulary changes.
bool names_hold_hebrew(const Track &t) {
    return text::has_hebrew(t.title) || text::has_hebrew(t.artist) || text::has_hebrew(t.album) ||
           text::has_hebrew(t.filename());
}

// One DJ program's entry that the tag cache lacked: its path, and its file's arrival time and size
// (what its track takes of the file's status), or -1 for both when the status could not be read
// (the entry was left out).
struct Outside {
    QString path;
    double added = -1.0;
    qint64 size = -1;
    bool operator==(const Outside &) const = default;
};

Outside outside_of(const QString &path, const std::optional<FileStatus> &st) {
    return st ? Outside{path, added_time(*st), st->size} : Outside{path};
}

// The vocabulary learned from texts, unless the texts it was last learned from (by any library of
// the process) were these: learning takes a while, and would learn the same again.
void learn_vocab_once(const QStringList &texts, const QByteArray &digest) {
    static std::mutex lock;
    static QByteArray learned;
    std::lock_guard hold(lock);
    if (!learned.isNull() && learned == digest)
        return;
    learned.clear();
    text::learn_vocab(texts);
    learned = digest;
}

// One copy of a path both sides hold (a file's path from the cache and from Traktor).
template <typename T> void share_path(T &t, const QString &theirs) {
    if (same_text(text_of(t.path), theirs))
        put(t.path, theirs);
}

// The program's title, artist, album, tempo and key wherever it has a value.
template <typename T> void take_names(T &t, const SongEntry &src) {
    if (!src.title.isEmpty())
        put(t.title, src.title);
    if (!src.artist.isEmpty())
        put(t.artist, src.artist);
    if (!src.album.isEmpty())
        put(t.album, src.album);
    if (src.bpm != 0.0)
        t.bpm = src.bpm;
    if (!src.key.isEmpty())
        put(t.key, src.key);
}

// Traktor's values for a song of the cache.
template <typename T> void merge_traktor(T &t, const SongEntry &src) {
    t.in_traktor = true;
    t.playcount = src.playcount;
    take_names(t, src);
    put(t.genre, src.genre);
    if (t.bitrate == 0)
        t.bitrate = src.bitrate;
}

// Another program's values for a song of the cache or of an earlier program.
template <typename T> void merge_program(T &t, const SongEntry &src, Program p) {
    const bool earlier =
        t.in_traktor || (p > Program::Rekordbox && t.in_rekordbox) || (p > Program::Serato && t.in_serato);
    (p == Program::Rekordbox ? t.in_rekordbox : p == Program::Serato ? t.in_serato : t.in_virtualdj) = true;
    t.playcount = std::max(t.playcount, src.playcount);
    if (!earlier)
        take_names(t, src);
    if (t.bpm == 0.0)
        t.bpm = src.bpm;
    if (text_of(t.key).isEmpty())
        put(t.key, src.key);
    if (text_of(t.genre).isEmpty())
        put(t.genre, src.genre);
    if (t.bitrate == 0)
        t.bitrate = src.bitrate;
}

// Whether a text of ASCII holds exactly the bytes given.
bool same_ascii(const QString &text, QByteArrayView bytes) {
    if (text.size() != bytes.size())
        return false;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (p[i] != char16_t(uchar(bytes[i])))
            return false;
    return true;
}

// A row of the tag cache as the rebuild reads it, into buffers kept between rows: its path's
// bytes and key, and its values. A song Traktor knows under that very path takes the collection's
// copy of the path and its key, so that no text of the row's own is made for them.
struct RowRead {
    QByteArray utf8; // the path as the cache holds it
    // Its key: a path of ASCII, by far the most, has its capitals lowered in the buffer; any other
    // is made text at once, its key path_key_utf8.
    QByteArray key;
    QString text;
    bool ascii = true;
    QString title, artist, album, tone;
    double bpm = 0, added = 0;
    int bitrate = 0;
    qint64 size = 0;

    void read(const Statement &q) {
        const QByteArrayView path = q.text_utf8(0);
        utf8.resize(path.size());
        std::memcpy(utf8.data(), path.data(), std::size_t(path.size()));
        ascii = std::all_of(path.begin(), path.end(), [](char c) { return uchar(c) < 0x80; });
        if (ascii) {
            key.resize(path.size());
            char *k = key.data();
            for (const char c : path)
                *k++ = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            text.clear();
        } else {
            text = QString::fromUtf8(path);
            key = path_key_utf8(text);
        }
        title = q.text(1);
        artist = q.text(2);
        album = q.text(3);
        bpm = q.real(4);
        tone = q.text(5);
        bitrate = int(q.integer(6));
        size = q.integer(7);
        added = q.real(8);
    }
    // The path as text: Traktor's when it lists the song under the very same path.
    const QString &path(const TrackMap::value_type *known) {
        if (ascii) {
            if (known && same_ascii(known->second.path, utf8))
                return known->second.path;
            text = QString::fromLatin1(utf8);
        }
        return text;
    }
};

// The rows of the tag cache read on a thread of their own, a chunk at a time, each with its entry
// in Traktor's collection looked up, while the rebuild merges the chunk before: reading and
// looking up take as long as the merge of a big collection. The chunks' buffers are handed back
// and forth; a failure of the reading is thrown to the rebuild at its next chunk. The destructor
// stops the reading at its next row and joins the thread.
class RowFeed {
public:
    struct Row : RowRead {
        const TrackMap::value_type *known = nullptr;
    };
    RowFeed(std::function<std::unique_ptr<Db>()> open, const TrackMap &nml)
        : m_open(std::move(open)), m_nml(nml), m_thread([this] { run(); }) {}
    ~RowFeed() {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    RowFeed(const RowFeed &) = delete;
    RowFeed &operator=(const RowFeed &) = delete;

    // The next rows, none at the end; the ones handed out before go back to the reading.
    std::span<Row> next() {
        std::unique_lock lock(m_lock);
        if (m_given >= 0) {
            m_full[m_given] = false;
            m_changed.notify_all();
        }
        const int k = m_given = m_given < 0 ? 0 : 1 - m_given;
        m_changed.wait(lock, [&] { return m_full[k] || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        return std::span<Row>(m_chunks[k].data(), m_counts[k]);
    }

    static constexpr std::size_t CHUNK_ROWS = 512;

private:
    void run() {
        try {
            const std::unique_ptr<Db> db = m_open();
            Statement q(db->handle(), "SELECT path, title, artist, album, bpm, key, bitrate, size, added FROM files");
            for (int k = 0;; k = 1 - k) {
                {
                    std::unique_lock lock(m_lock);
                    m_changed.wait(lock, [&] { return !m_full[k] || m_quit; });
                    if (m_quit)
                        return;
                }
                std::vector<Row> &chunk = m_chunks[k];
                chunk.resize(CHUNK_ROWS);
                std::size_t n = 0;
                while (n < CHUNK_ROWS && q.step()) {
                    chunk[n].read(q);
                    chunk[n].known = m_nml.find_item(chunk[n].key);
                    ++n;
                }
                std::lock_guard lock(m_lock);
                m_counts[k] = n;
                m_full[k] = true;
                m_changed.notify_all();
                if (n < CHUNK_ROWS || m_quit)
                    return;
            }
        } catch (...) {
            std::lock_guard lock(m_lock);
            m_failure = std::current_exception();
            m_changed.notify_all();
        }
    }

    std::function<std::unique_ptr<Db>()> m_open;
    const TrackMap &m_nml;
    std::vector<Row> m_chunks[2];
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::size_t m_counts[2] = {0, 0}; // guarded by m_lock, with m_full
    bool m_full[2] = {false, false};  // guarded by m_lock: a chunk read and not yet handed back
    int m_given = -1;                 // the chunk handed out last
    bool m_quit = false;              // guarded by m_lock
    std::exception_ptr m_failure;     // guarded by m_lock
    std::thread m_thread;             // last: it starts once the rest is made
};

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

// The places of a list by the prints of its tracks: open addressing over the print (never 0) and
// the place; a later place takes an equal print's slot.
class PrintTable {
public:
    PrintTable() = default;
    explicit PrintTable(const std::vector<quint64> &prints) {
        std::size_t size = 16;
        while (size < prints.size() * 2)
            size *= 2;
        m_slots.assign(size, {0, 0});
        for (std::size_t i = 0; i < prints.size(); ++i)
            m_slots[slot(prints[i])] = {prints[i], quint32(i)};
    }
    std::optional<quint32> find(quint64 print) const {
        if (m_slots.empty())
            return std::nullopt;
        const std::pair<quint64, quint32> &at = m_slots[slot(print)];
        return at.first == print ? std::optional(at.second) : std::nullopt;
    }

private:
    // The print's slot, or the empty one where it would go.
    std::size_t slot(quint64 print) const {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t s = std::size_t((print * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (m_slots[s].first != 0 && m_slots[s].first != print)
            s = (s + 1) & mask;
        return s;
    }
    std::vector<std::pair<quint64, quint32>> m_slots;
};

} // namespace

struct Library::RebuildStamp {
    quint64 cache_gen = 0;
    QByteArray cache_file;
    std::vector<const void *> inputs; // the source maps and the registry, by identity
    QString home;
    std::vector<Outside> outside;
    // The merge_print of each published track, in the snapshot's order, and a digest of the texts
    // the vocabulary was learned from (in any order). A later rebuild with the same sources takes a
    // track whose merge gives the same values again as it is (once finalised, it would be the
    // same), unless the vocabulary changed and the track's names hold Hebrew.
    std::vector<quint64> prints;
    QByteArray vocab_digest;
    // For each entry of Traktor's collection, the place in the published list of the track it was
    // merged into (NONE: none): a later rebuild with the same sources compares a song Traktor lists
    // with that track first, without a print.
    static constexpr quint32 NONE = quint32(-1);
    std::vector<quint32> by_traktor;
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

SnapshotIndexPtr Library::next_index(const std::vector<TrackPtr> &tracks, const std::vector<quint32> *from) {
    if (from && m_last_index && m_indexer.load() == m_last_indexer) {
        bool moved = false;
        for (std::size_t i = 0; i < from->size() && !moved; ++i)
            moved = (*from)[i] != i;
        if (!moved)
            return m_last_index;
        if (SnapshotIndexPtr reordered = m_last_index->reordered(*from)) {
            m_last_index = std::move(reordered);
            return m_last_index;
        }
    }
    m_last_indexer.reset(); // new tracks: a new index
    m_last_index.reset();
    return last_index(tracks);
}

void Library::publish(std::vector<TrackPtr> tracks, SnapshotIndexPtr index) {
    auto next = std::make_shared<Snapshot>();
    next->version = snapshot()->version + 1;
    next->tracks = std::move(tracks);
    next->index = std::move(index);
    m_last_tracks = std::shared_ptr<const std::vector<TrackPtr>>(next, &next->tracks);
    m_snapshot.store(std::move(next), std::memory_order_release);
}

void Library::drop_forgotten(quint64 done, const std::vector<TrackPtr> &kept, std::optional<quint64> removal) {
    if (m_forgotten.get()->empty())
        return;
    std::lock_guard lock(m_forgotten_lock);
    std::vector<Forgotten> left = *m_forgotten.get();
    std::erase_if(left, [&](const Forgotten &f) { return f.alive.expired() || f.removal == removal; });
    // The rows read were the cache's after the removal `done`: a song taken out by then is not
    // among them, so a track of it that this snapshot holds comes from a DJ program that still
    // lists its file, as a rebuild right at the removal would have kept it.
    QSet<const Track *> settled;
    for (const Forgotten &f : left)
        if (f.removal <= done)
            settled.insert(f.track);
    if (!settled.isEmpty()) {
        QSet<const Track *> held;
        for (const TrackPtr &t : kept)
            if (settled.contains(t.get()))
                held.insert(t.get());
        std::erase_if(left, [&](const Forgotten &f) { return f.removal <= done && held.contains(f.track); });
    }
    m_forgotten.set(std::move(left));
}

void Library::rebuild() {
    {
        std::lock_guard lock(m_lock);

        const quint64 gen = m_cache_gen.load();
        const quint64 removed = m_removals_done.load();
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
                if (outside_of(o.path, file_status(o.path)) != o) {
                    reuse = false;
                    break;
                }
        if (reuse) {
            publish(*m_last_tracks, last_index(*m_last_tracks));
            drop_forgotten(removed, *m_last_tracks);
        } else {
            // The last rebuild's tracks by their prints, while the sources they were merged with
            // are the same: a song whose merge gives every value of the last one's track again
            // (found by the print, then compared whole) takes that track as it is.
            const bool same_sources = m_last_stamp && m_last_tracks && m_last_stamp->inputs == stamp->inputs &&
                                      m_last_stamp->home == stamp->home &&
                                      m_last_stamp->prints.size() == m_last_tracks->size();
            PrintTable earlier;
            if (same_sources)
                earlier = PrintTable(m_last_stamp->prints);
            const std::vector<quint32> *by_traktor =
                same_sources && m_last_stamp->by_traktor.size() == nml->size() ? &m_last_stamp->by_traktor : nullptr;

            // One entry per song, keyed like TrackMap, in the snapshot's order: the last rebuild's
            // track and its place in the last list, or the new track merged now. Each song is
            // merged with every source as it is met and compared at once, so that a rebuild that
            // meets the songs of the last one again holds no second copy of them.
            struct Song {
                TrackPtr kept;
                quint32 was = 0;
                std::shared_ptr<Track> made;
                quint64 print = 0;
                bool copy = false;                    // joined as a copy of a program's track: the cache lacks it
                quint32 traktor = RebuildStamp::NONE; // the entry of Traktor's collection merged into it
            };
            OrderedMap<Song, QByteArray> merged;
            // The sources after the cache, in merge order: Traktor's collection, then the others;
            // and which of their entries a song of the merge took (the others join as copies).
            std::vector<const TrackMap *> sources{nml.get()};
            for (const auto &o : others)
                sources.push_back(&o->data.tracks);
            std::vector<std::vector<bool>> taken;
            for (const TrackMap *map : sources)
                taken.emplace_back(map->size(), false);
            // Source i's entry under key, or null.
            auto lookup = [&](std::size_t i, const QByteArray &key) -> const TrackMap::value_type * {
                return i < sources.size() && !sources[i]->empty() ? sources[i]->find_item(key) : nullptr;
            };
            // The values of every source from `first` on that lists the song (the first one's entry
            // looked up already).
            auto merge_from = [&](auto &t, const QByteArray &key, std::size_t first,
                                  const TrackMap::value_type *first_entry) {
                for (std::size_t i = first; i < sources.size(); ++i) {
                    const TrackMap::value_type *entry = i == first ? first_entry : lookup(i, key);
                    if (!entry)
                        continue;
                    taken[i][std::size_t(entry - &*sources[i]->begin())] = true;
                    share_path(t, entry->second.path);
                    if (i == 0)
                        merge_traktor(t, entry->second);
                    else
                        merge_program(t, entry->second, PROGRAMS[i - 1]);
                }
            };
            // The song of a merge (a track, or a view of the sources): the last rebuild's track
            // when the merge gives its values again, else a new one. A song Traktor lists (its
            // entry's place in the collection given) is compared first with the track that entry
            // went into last time.
            auto settle = [&](const auto &t, bool copy, quint32 traktor) {
                Song song;
                song.copy = copy;
                song.traktor = traktor;
                if (by_traktor && traktor != RebuildStamp::NONE) {
                    if (const quint32 at = (*by_traktor)[traktor]; at != RebuildStamp::NONE) {
                        const TrackPtr &before = (*m_last_tracks)[at];
                        if (same_merge(t, *before)) {
                            song.kept = before;
                            song.was = at;
                            song.print = m_last_stamp->prints[at];
                            return song;
                        }
                    }
                }
                song.print = merge_print(t);
                if (const std::optional<quint32> at = earlier.find(song.print)) {
                    const TrackPtr &before = (*m_last_tracks)[*at];
                    if (same_merge(t, *before)) {
                        song.kept = before;
                        song.was = *at;
                        return song;
                    }
                }
                if constexpr (std::is_same_v<std::decay_t<decltype(t)>, MergeView>)
                    song.made = std::make_shared<Track>(t.track());
                else
                    song.made = std::make_shared<Track>(t);
                return song;
            };

            auto read_rows = [&] {
                merged = {};
                for (std::vector<bool> &t : taken)
                    std::fill(t.begin(), t.end(), false);
                // Room for as many songs as the last rebuild found, at least: a growing map would
                // move every song again at each doubling.
                merged.reserve(std::max(nml->size(), m_last_tracks ? m_last_tracks->size() : std::size_t(0)));
                static const QString none;
                RowFeed feed([this] { return open_db(); }, *nml);
                for (std::span<RowFeed::Row> rows = feed.next(); !rows.empty(); rows = feed.next()) {
                    for (RowFeed::Row &row : rows) {
                        const TrackMap::value_type *known = row.known;
                        MergeView v;
                        v.path = &row.path(known);
                        v.title = &row.title;
                        v.artist = &row.artist;
                        v.album = &row.album;
                        v.key = &row.tone;
                        v.genre = &none;
                        v.bpm = row.bpm;
                        v.bitrate = row.bitrate;
                        v.size = row.size;
                        v.added = row.added;
                        const QByteArray key = known ? known->first : row.key;
                        merge_from(v, key, 0, known);
                        merged.insert_or_assign(
                            key, settle(v, false, known ? quint32(known - &*nml->begin()) : RebuildStamp::NONE));
                    }
                    if (rows.size() < RowFeed::CHUNK_ROWS)
                        break;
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

            // A song the cache lacks joins as a copy of the first program's track that lists it,
            // when its file's status can be read; its size and arrival time are the file's, as a
            // scan would store them. The programs after it give it their values as above.
            for (std::size_t i = 0; i < sources.size(); ++i) {
                for (std::size_t at = 0; at < sources[i]->size(); ++at) {
                    if (taken[i][at])
                        continue;
                    const TrackMap::value_type &entry = *(sources[i]->begin() + qsizetype(at));
                    const SongEntry &src = entry.second;
                    const std::optional<FileStatus> st = file_status(src.path);
                    stamp->outside.push_back(outside_of(src.path, st));
                    if (!st)
                        continue;
                    Track copy = src.track();
                    copy.size = st->size;
                    copy.added = added_time(*st);
                    merge_from(copy, entry.first, i + 1, lookup(i + 1, entry.first));
                    merged.insert_or_assign(entry.first, settle(copy, true, i == 0 ? quint32(at) : RebuildStamp::NONE));
                }
            }

            // Playlists of every program for the style tags; Traktor's own map stays as it is.
            std::shared_ptr<const NameMap> tag_playlists = playlists;
            if (std::any_of(others.begin(), others.end(), [](const auto &o) { return !o->data.playlists.empty(); })) {
                auto all = std::make_shared<NameMap>(*playlists);
                for (const auto &o : others)
                    for (const auto &[key, names] : o->data.playlists)
                        (*all)[key].append(names);
                tag_playlists = std::move(all);
            }

            // Where each song's track stood in the last list, when the songs are the last ones,
            // each met again with the same values (perhaps in another order): the texts that teach
            // the vocabulary are the last ones then, and so is the index but for its order.
            std::vector<quint32> from;
            if (m_last_stamp && m_last_tracks && merged.size() == m_last_tracks->size()) {
                std::vector<bool> met(merged.size(), false);
                from.reserve(merged.size());
                for (const auto &[key, song] : merged) {
                    if (!song.kept || met[song.was]) {
                        from.clear();
                        break;
                    }
                    met[song.was] = true;
                    from.push_back(song.was);
                }
            }
            const bool all_kept = !merged.empty() && from.size() == merged.size();

            // Only Hebrew texts teach the vocabulary; the others are not handed over at all. What
            // it learns does not depend on the order of the texts, nor does their digest: the
            // songs of a first scan come in another order than the DJ program's.
            if (all_kept) {
                stamp->vocab_digest = m_last_stamp->vocab_digest;
            } else {
                QStringList texts;
                std::vector<std::pair<size_t, size_t>> text_hashes;
                auto learn_from = [&](const QString &text) {
                    if (!text::has_hebrew(text))
                        return;
                    texts << text;
                    text_hashes.emplace_back(qHash(text, 0x51ed270b), qHash(text, 0x2545f491));
                };
                for (const auto &[key, song] : merged) {
                    const Track &t = song.kept ? *song.kept : *song.made;
                    learn_from(t.title);
                    learn_from(t.artist);
                    if (text::has_hebrew(t.path))
                        learn_from(t.filename());
                }
                std::sort(text_hashes.begin(), text_hashes.end());
                stamp->vocab_digest =
                    QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(text_hashes.data()),
                                                            qsizetype(text_hashes.size() * sizeof(text_hashes[0]))),
                                             QCryptographicHash::Sha1);
                learn_vocab_once(texts, stamp->vocab_digest);
            }
            const bool same_vocab = m_last_stamp && m_last_stamp->vocab_digest == stamp->vocab_digest;

            const QString home_name = QFileInfo(stamp->home).fileName();
            TagMemo memo(*tag_playlists, home_name);
            std::vector<TrackPtr> out;
            out.reserve(merged.size());
            stamp->prints.reserve(merged.size());
            stamp->by_traktor.assign(nml->size(), RebuildStamp::NONE);
            for (auto &[key, song] : merged) {
                stamp->prints.push_back(song.print);
                if (song.traktor != RebuildStamp::NONE)
                    stamp->by_traktor[song.traktor] = quint32(out.size());
                if (song.kept) {
                    if (same_vocab || !names_hold_hebrew(*song.kept)) {
                        out.push_back(std::move(song.kept));
                        continue;
                    }
                    // Its names may read otherwise with what was learned: finalised again.
                    song.made = std::make_shared<Track>(*song.kept);
                    song.kept.reset();
                }
                const std::shared_ptr<Track> &t = song.made;
                t->finalize();
                // Only the playlists need the key as text.
                const QString song_key = tag_playlists->empty() ? QString()
                                         : song.copy            ? path_key(t->path)
                                                                : QString::fromUtf8(key);
                std::tie(t->tags, t->tag_hay) = memo.tags(*t, song_key);
                out.push_back(std::move(song.made));
            }
            // The working maps go before the index is made.
            merged = {};
            earlier = {};
            taken = {};
            m_last_stamp = stamp;
            SnapshotIndexPtr index = next_index(out, all_kept ? &from : nullptr);
            from = {};
            publish(std::move(out), std::move(index));
            drop_forgotten(removed, *m_last_tracks);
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
