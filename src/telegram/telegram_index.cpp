// The Telegram source's index and list: which posts are songs, the depth of each group, and the
// list held in memory.
#include "telegram/telegram_p.h"

#include "core/fileio.h"
#include "core/guard.h"
#include "core/settings.h"
#include "telegram/tg_ready.h"
#include "text/textutil.h"
#include "tools/consent.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

namespace velmora::telegram::telegram_source {

using library::Db;
using library::Statement;

namespace {

// Turns TDLib messages into index rows and rows into track records, and keeps the finished list in
// memory. open_index() has to run before anything that reads `db`, and index_lock guards that one
// connection. The chosen groups and depths live in the settings; a change there reaches the list
// through reload_if_held() and listeners through changed(). load() builds the list on a worker and
// unload() drops it, while readers take the current list from an atomic pointer that is swapped
// whole, so they need no lock.
QString extension_for(const QString &mime) {
    if (mime == QLatin1String("audio/mpeg") || mime == QLatin1String("audio/mp3"))
        return QStringLiteral(".mp3");
    if (mime == QLatin1String("audio/flac") || mime == QLatin1String("audio/x-flac"))
        return QStringLiteral(".flac");
    if (mime == QLatin1String("audio/mp4") || mime == QLatin1String("audio/x-m4a") ||
        mime == QLatin1String("audio/m4a"))
        return QStringLiteral(".m4a");
    if (mime == QLatin1String("audio/wav") || mime == QLatin1String("audio/x-wav"))
        return QStringLiteral(".wav");
    if (mime == QLatin1String("audio/ogg"))
        return QStringLiteral(".ogg");
    return {};
}

} // namespace

// Yields a post only for an audio message or document whose name ends in a known audio extension,
// and nullopt otherwise. The name is settled first, because both the extension test and the
// fallback title are derived from it.
std::optional<Post> song_of(const Json &message) {
    const Json content = message.value(QStringLiteral("content")).toObject();
    const QString kind = type_of(content);
    Post post;
    post.chat = message.value(QStringLiteral("chat_id")).toInteger();
    post.msg = message.value(QStringLiteral("id")).toInteger();
    post.date = message.value(QStringLiteral("date")).toInteger();
    Json file;
    if (kind == QLatin1String("messageAudio")) {
        const Json audio = content.value(QStringLiteral("audio")).toObject();
        post.name = audio.value(QStringLiteral("file_name")).toString();
        post.title = audio.value(QStringLiteral("title")).toString().trimmed();
        post.artist = audio.value(QStringLiteral("performer")).toString().trimmed();
        file = audio.value(QStringLiteral("audio")).toObject();
        if (post.name.isEmpty()) {
            // A voice-less audio post without a file name: named after its tags.
            const QString ext = extension_for(audio.value(QStringLiteral("mime_type")).toString());
            const QString base = post.artist.isEmpty() ? post.title : post.artist + QStringLiteral(" - ") + post.title;
            if (ext.isEmpty() || base.isEmpty())
                return std::nullopt;
            post.name = base + ext;
        }
    } else if (kind == QLatin1String("messageDocument")) {
        const Json doc = content.value(QStringLiteral("document")).toObject();
        post.name = doc.value(QStringLiteral("file_name")).toString();
        file = doc.value(QStringLiteral("document")).toObject();
    } else {
        return std::nullopt;
    }
    const qsizetype dot = post.name.lastIndexOf(u'.');
    // The extension is compared with its dot and in lower case, so "Set.MP3" is tested as ".mp3".
    // A name without a dot, or one whose only dot comes first, as in ".mp3", is refused.
    if (dot <= 0 || !library::AUDIO_EXT().contains(post.name.mid(dot).toLower()))
        return std::nullopt;
    // The expected size stands in while TDLib does not know the exact one.
    post.size = file.value(QStringLiteral("size")).toInteger();
    if (post.size == 0)
        post.size = file.value(QStringLiteral("expected_size")).toInteger();
    if (post.title.isEmpty()) {
        // No tags on the post: the file name, split once at " - " into artist and title.
        const QString stem = post.name.left(dot).trimmed();
        // The first " - " splits, so "A - B - C.mp3" becomes artist "A" and title "B - C"; the 3
        // skips the separator itself. When the post did name an artist, that one is kept and the
        // whole stem becomes the title.
        const qsizetype dash = stem.indexOf(QStringLiteral(" - "));
        if (dash > 0 && post.artist.isEmpty()) {
            post.artist = stem.left(dash).trimmed();
            post.title = stem.mid(dash + 3).trimmed();
        } else {
            post.title = stem;
        }
    }
    return post;
}

library::TrackPtr track_of(const Post &post, const QString &group) {
    auto t = std::make_shared<library::Track>(post.name);
    t->title = post.title;
    t->artist = post.artist;
    t->source = library::Source::Telegram;
    t->tg_chat = post.chat;
    t->tg_msg = post.msg;
    t->tg_group = group;
    t->size = post.size;
    t->added = double(post.date);
    t->tg_date = double(post.date);
    // Judged by spelling alone: what the DJ's library taught about word direction has no say in
    // how Telegram names read.
    const text::VocabScope by_spelling = text::without_vocab();
    // Called last, once the fields are filled in and while by_spelling is still in scope.
    t->finalize();
    return t;
}

void init_index(Db &db) {
    // The key (chat, msg) allows one row per post, even when both the music and the document
    // search find it. IF NOT EXISTS lets these statements run on an index that already has its
    // tables.
    db.exec("CREATE TABLE IF NOT EXISTS tg_files (chat INTEGER NOT NULL, msg INTEGER NOT NULL, date INTEGER NOT NULL,"
            " name TEXT NOT NULL, title TEXT NOT NULL, artist TEXT NOT NULL, size INTEGER NOT NULL,"
            " PRIMARY KEY (chat, msg))");
    db.exec("CREATE INDEX IF NOT EXISTS tg_files_date ON tg_files (chat, date)");
    db.exec("CREATE TABLE IF NOT EXISTS tg_state (key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS tg_backfill (chat INTEGER NOT NULL, filter TEXT NOT NULL,"
            " next_from INTEGER NOT NULL, finished INTEGER NOT NULL, below INTEGER NOT NULL DEFAULT 0,"
            " PRIMARY KEY (chat, filter))");
}

qint64 index_version(Db &db) {
    Statement s(db.handle(), "SELECT value FROM tg_state WHERE key = 'version'");
    return s.step() ? s.integer(0) : 0;
}

// The first call writes 1 and later ones add 1, so 0 from index_version() means nothing was
// counted yet. set_depth() calls it inside its transaction, so the rows and the counter change
// together.
void bump_version(Db &db) {
    db.exec("INSERT INTO tg_state (key, value) VALUES ('version', 1)"
            " ON CONFLICT (key) DO UPDATE SET value = value + 1");
}

// Group -100123 with the audio search gives "newest:-100123:searchMessagesFilterAudio".
// set_depth() deletes these keys by their "newest:<group>:" prefix, so the two formats must change
// together.
QString newest_key(qint64 chat, const QString &filter) { return QStringLiteral("newest:%1:%2").arg(chat).arg(filter); }

// A key that was never written reads as 0, the same as a stored 0.
qint64 state_value(Db &db, const QString &key) {
    Statement s(db.handle(), "SELECT value FROM tg_state WHERE key = ?");
    s.bind(1, key);
    return s.step() ? s.integer(0) : 0;
}

void set_state(Db &db, const QString &key, qint64 value) {
    Statement s(db.handle(), "INSERT OR REPLACE INTO tg_state (key, value) VALUES (?, ?)");
    s.bind(1, key).bind(2, value).run();
}

void TelegramSource::Impl::open_index() {
    QMutexLocker lock(&index_lock);
    // The folder has to exist before the database file can be opened in it.
    core::fileio::make_private_dir(data_dir);
    db = library::open_rebuildable(QDir(data_dir).filePath(QStringLiteral("telegram.db")), 10000, init_index);
}

// ---- groups ------------------------------------------------------------------------------------

Chats TelegramSource::Impl::chosen() const {
    // Each entry of tg_chats is an [id, title] array whose id may be a number or a string of
    // digits; empty entries are skipped and a missing title is left empty. The single-group keys
    // are consulted only when the list yields no group.
    Chats out;
    for (const core::jsonvalue::Value &v : settings.get(QStringLiteral("tg_chats")).to_array()) {
        const core::jsonvalue::Array pair = v.to_array();
        if (pair.empty())
            continue;
        const qint64 id = pair[0].is_string() ? pair[0].to_string().toLongLong() : pair[0].to_int();
        out.push_back(Chat{id, pair.size() > 1 ? pair[1].to_string() : QString()});
    }
    if (out.empty()) {
        const core::jsonvalue::Value old = settings.get(QStringLiteral("tg_chat_id"));
        if (!old.is_null())
            out.push_back(Chat{old.is_string() ? old.to_string().toLongLong() : old.to_int(),
                               settings.get(QStringLiteral("tg_chat_title")).to_string()});
    }
    return out;
}

Chats TelegramSource::chats() const { return d->chosen(); }

void TelegramSource::set_chats(const Chats &chats) {
    core::jsonvalue::Array list;
    for (const Chat &c : chats)
        list.push_back(core::jsonvalue::Array{c.id, c.title});
    d->settings.set(QStringLiteral("tg_chats"), list);
    // The single-group keys mirror the first group. Clearing them for an empty list matters:
    // chosen() falls back to them, and a leftover id would bring a removed group back. The list in
    // memory does not change until chat_changed() is called.
    d->settings.set(QStringLiteral("tg_chat_id"),
                    chats.empty() ? core::jsonvalue::Value() : core::jsonvalue::Value(chats.front().id));
    d->settings.set(QStringLiteral("tg_chat_title"), chats.empty() ? QString() : chats.front().title);
}

void TelegramSource::chat_changed() {
    // Groups already in the index show up at once from the rebuilt list; the sync then looks for
    // newer posts.
    d->reload_if_held();
    emit changed();
    sync(false);
}

int TelegramSource::chat_count() const { return int(d->chosen().size()); }

bool TelegramSource::configured() const {
    return telegram::tgkeys::keys(d->settings).has_value() && !d->chosen().empty();
}

// ---- depth and coverage ------------------------------------------------------------------------

QHash<qint64, std::pair<qint64, qint64>> TelegramSource::coverage() const {
    QHash<qint64, std::pair<qint64, qint64>> out;
    QMutexLocker lock(&d->index_lock);
    Statement s(d->db->handle(), "SELECT chat, COUNT(*), MIN(date) FROM tg_files GROUP BY chat");
    while (s.step())
        out.insert(s.integer(0), {s.integer(1), s.integer(2)});
    return out;
}

int TelegramSource::depth(qint64 chat) const {
    // The group's own number wins, even when it is 0, then the general setting, then 1095 days.
    const core::jsonvalue::Value own =
        d->settings.get(QStringLiteral("tg_days_back_chat")).to_object().value(QString::number(chat));
    if (own.is_number())
        return int(own.to_int());
    // 0 from the general setting means every message, as from a group's own choice.
    const core::jsonvalue::Value all = d->settings.get(QStringLiteral("tg_days_back"));
    return all.is_number() ? int(all.to_int()) : 1095;
}

void TelegramSource::set_depth(qint64 chat, int days) {
    days = std::max(0, days);
    // Read before the new value is stored, because depth() would otherwise return the new one.
    const int old = depth(chat);
    core::jsonvalue::Object map = d->settings.get(QStringLiteral("tg_days_back_chat")).to_object();
    map.insert(QString::number(chat), days);
    d->settings.set(QStringLiteral("tg_days_back_chat"), map);
    qCInfo(lcTelegram, "telegram depth of %lld: %d -> %d days", chat, old, days);
    // 0 days means no limit, so it is the deepest choice. 90 to 30 and 0 to 30 are shallower and
    // remove rows; 30 to 90, 30 to 0 and an unchanged value only start a sync.
    const bool shallower = days != 0 && (old == 0 || old > days);
    if (!shallower) {
        sync(false);
        return;
    }
    // For 30 days the cutoff lies 2,592,000 seconds back. The cast comes before the multiplication
    // because an int product would overflow from 24,856 days on.
    const qint64 cutoff = d->options.now() - qint64(days) * 86400;
    {
        QMutexLocker lock(&d->index_lock);
        library::Transaction t(*d->db);
        Statement del(d->db->handle(), "DELETE FROM tg_files WHERE chat = ? AND date < ?");
        del.bind(1, chat).bind(2, cutoff).run();
        // The older walk goes on from the oldest post kept when the depth grows again.
        Statement oldest(d->db->handle(), "SELECT MIN(msg) FROM tg_files WHERE chat = ?");
        oldest.bind(1, chat);
        // MIN over no rows still returns one row, holding NULL, so step() alone does not show that
        // the group is empty.
        const qint64 from = oldest.step() && !oldest.is_null(0) ? oldest.integer(0) : 0;
        Statement back(d->db->handle(), "UPDATE tg_backfill SET next_from = ?, finished = 0, below = 0 WHERE chat = ?");
        back.bind(1, from).bind(2, chat).run();
        // With no post left, the newest marks and the walk state are removed as well, so the group
        // counts as never walked. Were the marks kept, they would still vouch for posts that have
        // just been deleted.
        if (from == 0) {
            Statement forget(d->db->handle(), "DELETE FROM tg_state WHERE key LIKE ?");
            forget.bind(1, QStringLiteral("newest:%1:%").arg(chat)).run();
            Statement none(d->db->handle(), "DELETE FROM tg_backfill WHERE chat = ?");
            none.bind(1, chat).run();
        }
        bump_version(*d->db);
        t.commit();
    }
    // Outside the block on purpose: build_list() takes index_lock itself, and this mutex cannot be
    // locked twice by one thread.
    d->reload_if_held();
    emit changed();
}

// ---- the list ----------------------------------------------------------------------------------

std::shared_ptr<const std::vector<library::TrackPtr>> TelegramSource::tracks() const {
    // One empty list for every caller: readers tell lists apart by their address.
    static const std::shared_ptr<const TrackList> EMPTY = std::make_shared<const TrackList>();
    std::shared_ptr<const TrackList> list = d->tracks.load();
    return list ? list : EMPTY;
}

qsizetype TelegramSource::track_count() const {
    const std::shared_ptr<const TrackList> list = d->tracks.load();
    return list ? qsizetype(list->size()) : 0;
}

// True also for a loaded list without songs. tracks() and track_count() look the same in both
// cases, so this is how to tell empty from not loaded.
bool TelegramSource::in_memory() const { return d->tracks.load() != nullptr; }
bool TelegramSource::loading() const { return d->loading; }
bool TelegramSource::syncing() const { return d->syncing; }

void TelegramSource::Impl::build_list() {
    const Chats groups = chosen();
    std::shared_ptr<const TrackList> list;
    {
        QMutexLocker lock(&index_lock);
        list = telegram::tg_ready::prepared(*db, QDir(data_dir).filePath(QStringLiteral("telegram_ready.db")), groups);
    }
    // Readers that already hold the former list keep it unchanged until they let go of it.
    tracks.store(list);
}

void TelegramSource::load() {
    // The exchange lets one caller through when several ask at once. The list is tested first, so
    // the flag is not raised when there is nothing to load.
    if (d->tracks.load() || d->loading.exchange(true))
        return;
    d->workers.start([impl = d.get(), self = QPointer<TelegramSource>(this)] {
        core::guard::call([&] {
            int generation = -1;
            // Starting at -1 forces a first pass. The counter is noted before reading, so a
            // reload_if_held() during the build makes the two differ and the list is built again
            // from the newer settings and rows.
            while (generation != impl->list_generation && !impl->stopping) {
                generation = impl->list_generation;
                impl->build_list();
            }
            if (const std::shared_ptr<const TrackList> list = impl->tracks.load())
                qCInfo(lcTelegram, "telegram list in memory (%lld files)", qlonglong(list->size()));
        });
        impl->loading = false;
        // changed() is queued to the source's own thread rather than emitted from the worker.
        if (self)
            QMetaObject::invokeMethod(
                self, [self] { emit self->changed(); }, Qt::QueuedConnection);
    });
}

void TelegramSource::Impl::reload_if_held() {
    // Raised before the test, so a load in progress notices the change. If a list is held and no
    // load is running, it is rebuilt right here on the calling thread; if there is none, nothing
    // is read.
    ++list_generation; // a read under way reads again
    if (tracks.load() && !loading)
        build_list();
}

// Returns true when no list is held any more and false when something is still using it, so the
// caller can try again later. A song waiting for its Hebrew answer also counts as a running
// download here.
bool TelegramSource::unload() {
    const std::shared_ptr<const TrackList> list = d->tracks.load();
    if (!list && !d->loading)
        return true;
    if (d->loading)
        return false;
    {
        QMutexLocker busy(&d->state_lock);
        if (d->syncing || !d->downloading.empty())
            return false;
    }
    // Tries the lock instead of waiting, so a long index read makes this return false and does not
    // block the caller.
    if (!d->index_lock.tryLock())
        return false;
    d->tracks.store(nullptr);
    // Released before changed() is emitted, as a listener may call coverage(), which takes the
    // same lock. The local `list` still holds the songs for the log line, and the memory is freed
    // once the last holder lets go.
    d->index_lock.unlock();
    qCInfo(lcTelegram, "telegram list out of memory (%lld files), DJ software closed", qlonglong(list->size()));
    emit changed();
    return true;
}

} // namespace velmora::telegram::telegram_source
