// The Israeli-set store, its sets in memory, the neighbour look-up and the library index.
#include "online/djsets.h"

#include "core/edition.h"
#include "core/guard.h"
#include "library/db.h"
#include "text/soundalike.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <stdexcept>

// Answers which songs DJs played right before or after a given song, and finds such neighbours
// among the library's tracks. load() turns the stored tracklists and the shipped pairs into one
// immutable list held in m_index, which lookup() scans, merges by sound and ranks. Separately,
// index_library() builds a hash by title key into m_lib, and find_in_library() reads it and
// returns nothing until that has happened. Both caches are replaced whole through atomic shared
// pointers, so a reader that has taken its pointer keeps a consistent snapshot while another
// thread swaps in a new one.
Q_LOGGING_CATEGORY(lcDjsets, "velmora.djsets")

namespace velmora::online::djsets {

using library::Db;
using library::DbError;
using library::Statement;
using library::TrackPtr;

struct IsraeliSets::LibraryIndex {
    // Each entry pairs the artist key with its track, so songs sharing a title sit in one bucket
    // and only their artists remain to be compared.
    QHash<QString, std::vector<std::pair<QString, TrackPtr>>> by_title; // title key without spaces
    // The lists it was built from, not kept alive by it: one that is gone matches no other.
    std::vector<std::weak_ptr<const std::vector<TrackPtr>>> lists;
    // Lists are compared by address and position, not by content: the same lists in another order
    // count as different.
    bool made_from(const TrackLists &other) const {
        if (other.size() != lists.size())
            return false;
        for (std::size_t i = 0; i < lists.size(); ++i)
            if (lists[i].lock() != other[i])
                return false;
        return true;
    }
};

QUrl API() { return QUrl(core::edition::service_address(QStringLiteral("https://www.googleapis.com/youtube/v3"))); }

double IsraeliSets::now() const { return m_clock ? m_clock() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// Every caller opens its own connection and closes it when the pointer goes out of scope. The
// schema step has to tolerate a store that already has its tables.
std::unique_ptr<Db> IsraeliSets::open() {
    return library::open_rebuildable(m_db_path, 5000, [this](Db &db) {
        db.exec("CREATE TABLE IF NOT EXISTS videos (vid TEXT PRIMARY KEY, channel TEXT, dj TEXT, title TEXT, "
                "published TEXT, seconds INTEGER, tracks TEXT, src TEXT)");
        db.exec("CREATE TABLE IF NOT EXISTS meta (k TEXT PRIMARY KEY, v TEXT)");
        // A store without the read time gets it, and every row stored so far counts as read now.
        try {
            // A table just created lacks this column too and gets it here. When the column already
            // exists ALTER throws, which skips the UPDATE; otherwise each opening would reset
            // every row's read time.
            db.exec("ALTER TABLE videos ADD COLUMN fetched REAL");
            Statement(db.handle(), "UPDATE videos SET fetched = ?").bind(1, now()).run();
        } catch (const DbError &) {
        }
    });
}

// Entries that are not a pair of two strings, or whose channel id is empty, are skipped without
// failing the rest. An empty DJ name is let through.
QList<std::pair<QString, QString>> IsraeliSets::djs(const core::settings::Settings *settings) {
    QList<std::pair<QString, QString>> out;
    if (!settings)
        return out;
    const core::jsonvalue::Value value = settings->get(QStringLiteral("il_djs"));
    if (const core::jsonvalue::Array *list = value.array())
        for (const core::jsonvalue::Value &pair : *list)
            if (const core::jsonvalue::Array *p = pair.array();
                p && p->size() == 2 && (*p)[0].is_string() && (*p)[1].is_string() && !(*p)[0].to_string().isEmpty())
                out.append({(*p)[0].to_string(), (*p)[1].to_string()});
    return out;
}

// The "synced" row holds seconds since 1970 as text. With 7 days the limit is 604800 s: a sync at
// 1000000 is due again once the clock passes 1604800, not at that very second. Text that is not a
// number throws instead of counting as due.
bool IsraeliSets::needs_sync() {
    const auto db = open();
    Statement st(db->handle(), "SELECT v FROM meta WHERE k='synced'");
    if (!st.step())
        return true;
    bool ok = false;
    const double t = st.text(0).toDouble(&ok);
    if (!ok)
        throw std::runtime_error("the time of the last sync is not a number");
    return now() - t > SYNC_DAYS * 86400.0;
}

QList<IsraeliSets::Stat> IsraeliSets::stats() {
    const auto db = open();
    // A comparison yields 0 or 1 in SQLite, so each SUM counts the rows for which it holds. The
    // text '[]' marks a video stored without a tracklist.
    Statement st(db->handle(), "SELECT dj, COUNT(*), SUM(seconds >= ?), SUM(tracks != '[]') FROM videos GROUP BY dj");
    st.bind(1, MIN_SET_SECONDS);
    QList<Stat> out;
    while (st.step())
        out.append({st.text(0), st.integer(1), st.integer(2), st.integer(3)});
    return out;
}

// Virtual, so that lookup() works the same on the shipped pairs alone. A malformed row throws
// before m_index is set, so nothing partial is cached and the next call reads the store again.
std::shared_ptr<const SetRows> IsraeliSets::load() {
    if (auto cur = m_index.load())
        return cur;
    SetRows rows;
    {
        const auto db = open();
        // Newest first matters beyond this query: lookup() keeps the first spelling it meets, the
        // first three set titles, and this order between equal scores.
        Statement st(db->handle(), "SELECT title, dj, tracks FROM videos WHERE tracks != '[]' ORDER BY published DESC");
        while (st.step()) {
            const QJsonDocument doc = QJsonDocument::fromJson(st.text(2).toUtf8());
            if (!doc.isArray())
                throw std::runtime_error("a stored tracklist is not a list");
            SetRow row{st.text(0), st.text(1), {}, 1};
            for (const QJsonValue &v : doc.array()) {
                if (!v.isString())
                    throw std::runtime_error("a stored tracklist holds a value that is not text");
                row.songs.push_back(song_key(clean_line(v.toString()).s));
            }
            rows.push_back(std::move(row));
        }
    }
    // The pasted pairs go behind the stored sets, so a stored set's spelling and title are met
    // first.
    SetRows paste = bundled({QStringLiteral("paste")});
    std::move(paste.begin(), paste.end(), std::back_inserter(rows));
    auto out = std::make_shared<const SetRows>(std::move(rows));
    m_index.store(out);
    return out;
}

online::world::Rows IsraeliSets::lookup(const QString &artist, const QString &title) {
    const QString ra = text::soundalike::skeleton(artist), rt = text::soundalike::core(title);
    if (rt.isEmpty())
        return {};
    const std::shared_ptr<const SetRows> sets = load();
    using Key = std::pair<QString, QString>;
    std::vector<std::pair<Key, online::world::Row>> rows;
    // Maps a key to a position in rows, not to an address, because push_back may move the rows.
    QHash<Key, qsizetype> at;
    for (const SetRow &set : *sets) {
        const qsizetype n = qsizetype(set.songs.size());
        for (qsizetype i = 0; i < n; ++i) {
            const SongKey &here = set.songs[size_t(i)];
            if (!text::soundalike::same_song(ra, rt, here.artist, here.title))
                continue;
            // Both sides of every occurrence are visited, so a song played twice in a set
            // contributes both times. The first or last song of a set has one neighbour only.
            for (const auto &[j, after] : {std::pair{i + 1, true}, std::pair{i - 1, false}}) {
                if (j < 0 || j >= n)
                    continue;
                const SongKey &nb = set.songs[size_t(j)];
                // A song listed twice in a row is not its own neighbour, and a line without a
                // title key cannot be compared.
                if (text::soundalike::same_song(ra, rt, nb.artist, nb.title) || nb.title.isEmpty())
                    continue;
                // A neighbour whose artist part is only generic words names an intro, a jingle, a medley.
                if (!nb.artist.isEmpty() && text::soundalike::core(split_line(nb.text).first).isEmpty())
                    continue;
                const Key key{nb.artist, nb.title};
                auto found = at.constFind(key);
                if (found == at.constEnd()) {
                    found = at.insert(key, qsizetype(rows.size()));
                    online::world::Row row;
                    row.name = nb.text;
                    rows.push_back({key, row});
                }
                online::world::Row &row = rows[size_t(*found)].second;
                (after ? row.after : row.before) += set.weight;
                // count is the sum of after and before, in set weights, not the number of sets.
                row.count += set.weight;
                if (!row.djs.contains(set.dj))
                    row.djs << set.dj;
                if (!set.title.isEmpty() && row.sets.size() < 3)
                    row.sets << set.title;
            }
        }
    }
    // Neighbours that sound alike are one song: the group keeps its first key.
    std::vector<std::pair<Key, online::world::Row>> merged;
    for (auto &[key, row] : rows) {
        // A row is compared with the first key of each group only, so the order of rows can decide
        // which group it joins.
        auto into = std::find_if(merged.begin(), merged.end(), [&, &key = key](const auto &m) {
            return text::soundalike::same_song(m.first.first, m.first.second, key.first, key.second);
        });
        if (into == merged.end()) {
            merged.push_back({key, row});
            continue;
        }
        online::world::Row &m = into->second;
        m.count += row.count;
        m.after += row.after;
        m.before += row.before;
        for (const QString &dj : std::as_const(row.djs))
            if (!m.djs.contains(dj))
                m.djs << dj;
        m.sets = (m.sets + row.sets).mid(0, 3);
        // A Hebrew spelling replaces a name without Hebrew letters, but the group's key stays as
        // it was.
        if (text::soundalike::has_hebrew_block(row.name) && !text::soundalike::has_hebrew_block(m.name))
            m.name = row.name;
    }
    const auto score = [](const online::world::Row &r) {
        // Following the song counts more than preceding it, and every distinct DJ adds a little.
        // Played after twice and before once by two DJs gives 2 + 0.7 + 0.6 = 3.3, ahead of four
        // times before by one DJ, 2.8 + 0.3 = 3.1.
        return r.after + 0.7 * r.before + 0.3 * double(r.djs.size());
    };
    std::stable_sort(merged.begin(), merged.end(),
                     [&](const auto &a, const auto &b) { return score(a.second) > score(b.second); });
    online::world::Rows out;
    for (const auto &[key, row] : merged) {
        if (out.size() == 25)
            break;
        out << row;
    }
    return out;
}

void IsraeliSets::index_library(const TrackLists &lists, const SplitSong &split_song) {
    const std::shared_ptr<const LibraryIndex> cur = m_lib.load();
    if (cur && cur->made_from(lists))
        return;
    // Changed lists do not force a rebuild within 1800 s; the older index goes on answering. After
    // forget_library() there is no current index, so the next call builds at once.
    if (cur && now() - m_lib_built.load() < 1800)
        return;
    m_lib_built = now();
    auto index = std::make_shared<LibraryIndex>();
    index->lists.assign(lists.begin(), lists.end());
    for (const TrackList &list : lists) {
        if (!list)
            continue;
        for (const TrackPtr &t : *list) {
            if (!t)
                continue;
            std::pair<QString, QString> parts;
            try {
                parts = split_song(*t);
            } catch (...) {
                // A track whose name cannot be split is left out; the others are still indexed.
                continue;
            }
            QString key = text::soundalike::core(parts.second);
            // Dropping spaces lets titles divided into words differently share a bucket: "ab c"
            // and "a bc" both become "abc". find_in_library() must form its key the same way.
            key.remove(QLatin1Char(' '));
            if (key.size() >= 2)
                index->by_title[key].push_back({text::soundalike::skeleton(parts.first), t});
        }
    }
    m_lib.store(std::move(index));
}

void IsraeliSets::forget_library() {
    m_lib.store(nullptr);
    m_lib_built = 0.0;
}

void IsraeliSets::forget_library_unless(const TrackLists &lists) {
    if (const std::shared_ptr<const LibraryIndex> cur = m_lib.load(); cur && !cur->made_from(lists))
        forget_library();
}

std::vector<TrackPtr> IsraeliSets::find_in_library(const QString &name) {
    // The local pointer keeps the index alive through the search even if forget_library() runs
    // meanwhile.
    const std::shared_ptr<const LibraryIndex> index = m_lib.load();
    if (!index || index->by_title.isEmpty())
        return {};
    const auto [a, t] = split_line(name);
    const QString ra = text::soundalike::skeleton(a), rt = text::soundalike::core(t);
    QString key = rt;
    key.remove(QLatin1Char(' '));
    std::vector<TrackPtr> out;
    const auto bucket = index->by_title.constFind(key);
    if (bucket == index->by_title.constEnd())
        return out;
    // The bucket has already matched the title, so rt stands on both sides and the artist keys
    // decide.
    for (const auto &[ak, track] : *bucket)
        if (text::soundalike::same_song(ra, rt, ak, rt))
            out.push_back(track);
    return out;
}

// Needs no store, and takes both kinds of shipped pairs. An empty list is cached like any other,
// since its pointer is not null.
std::shared_ptr<const SetRows> BundledSets::load() {
    if (auto cur = m_index.load())
        return cur;
    auto out = std::make_shared<const SetRows>(bundled({QStringLiteral("yt"), QStringLiteral("paste")}));
    m_index.store(out);
    return out;
}

} // namespace velmora::online::djsets
