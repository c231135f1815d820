/*
 * Builds the track list of the chosen Telegram groups, from a cache database when possible and
 * otherwise from the index. A stamp describing the index and the groups decides: if the stored one
 * equals the fresh one, the saved rows are turned straight into tracks. If not, the index rows are
 * filtered by group, made into tracks and written back together with the new stamp. Database
 * errors on the cache side are logged and cost only the shortcut, while errors reading the index
 * reach the caller.
 */
#include "telegram/tg_ready.h"

#include "telegram/telegram_p.h"

namespace velmora::telegram::tg_ready {

using library::Db;
using library::Statement;
using telegram::telegram_source::lcTelegram;

namespace {

// Bumped when the rows' layout or the way records are made changes.
constexpr int FORMAT = 2;

// Column order matters here: the INSERT in prepared() names no columns and fills them by position.
// The seq column holds each row's place in the list, since a table by itself promises no order.
void init(Db &db) {
    db.exec("CREATE TABLE IF NOT EXISTS info (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS ready (chat INTEGER NOT NULL, msg INTEGER NOT NULL, date INTEGER NOT NULL,"
            " path TEXT NOT NULL, title TEXT NOT NULL, artist TEXT NOT NULL, size INTEGER NOT NULL, grp TEXT NOT NULL,"
            " regular INTEGER NOT NULL, quality INTEGER NOT NULL, hay TEXT NOT NULL, display TEXT NOT NULL,"
            " name_key TEXT NOT NULL, junk INTEGER NOT NULL, seq INTEGER NOT NULL)");
}

// With index version 57 and one group -100 titled House, the stamp is "2|57|-100=House". Titles
// are part of it because every saved row carries its group's title, so a renamed group needs new
// rows. The order of groups counts too: the same groups in another order cost one rebuild.
QString stamp_of(Db &index, const telegram::telegram_source::Chats &groups) {
    QString stamp = QStringLiteral("%1|%2").arg(FORMAT).arg(telegram::telegram_source::index_version(index));
    for (const auto &g : groups)
        stamp += QStringLiteral("|%1=%2").arg(g.id).arg(g.title);
    return stamp;
}

std::shared_ptr<const TrackList> read_ready(Db &ready) {
    auto list = std::make_shared<TrackList>();
    Statement s(ready.handle(),
                "SELECT chat, msg, date, path, title, artist, size, grp, regular, quality, hay, display,"
                " name_key, junk FROM ready ORDER BY seq");
    // Columns are read by their position in the SELECT above, so both must change together.
    while (s.step()) {
        auto t = std::make_shared<library::Track>(s.text(3));
        t->source = library::Source::Telegram;
        t->tg_chat = s.integer(0);
        t->tg_msg = s.integer(1);
        t->added = double(s.integer(2));
        // The one stored date fills both added and tg_date.
        t->tg_date = double(s.integer(2));
        t->title = s.text(4);
        t->artist = s.text(5);
        t->size = s.integer(6);
        t->tg_group = s.text(7);
        t->regular = s.integer(8) != 0;
        t->quality = int(s.integer(9));
        t->hay = s.text(10);
        t->display = s.text(11);
        t->name_key = s.text(12);
        t->junk_tags = s.integer(13) != 0;
        list->push_back(std::move(t));
    }
    return list;
}

} // namespace

std::shared_ptr<const TrackList> prepared(Db &index, const QString &ready_path,
                                          const telegram::telegram_source::Chats &groups) {
    const QString stamp = stamp_of(index, groups);
    std::unique_ptr<Db> ready;
    try {
        ready = library::open_rebuildable(ready_path, 10000, init);
        Statement s(ready->handle(), "SELECT value FROM info WHERE key = 'stamp'");
        // A new cache has no stamp row and so counts as stale, just like one with a different
        // stamp.
        if (s.step() && s.text(0) == stamp)
            return read_ready(*ready);
    } catch (const library::DbError &e) {
        qCWarning(lcTelegram, "telegram prepared list unusable (%s); made from the index", e.what());
        // An error while opening, checking or reading lands here. Dropping the handle makes the
        // save below be skipped, and the list still comes from the index.
        ready.reset();
    }
    QHash<qint64, QString> titles;
    for (const auto &g : groups)
        titles.insert(g.id, g.title);
    auto list = std::make_shared<TrackList>();
    {
        // Posts sharing a date are ordered by message number, so the order does not vary between
        // them.
        Statement s(index.handle(),
                    "SELECT chat, msg, date, name, title, artist, size FROM tg_files ORDER BY date DESC, msg DESC");
        while (s.step()) {
            const qint64 chat = s.integer(0);
            // The index can hold chats that are not among the chosen groups; their rows are left
            // out.
            if (!titles.contains(chat))
                continue;
            telegram::telegram_source::Post p;
            p.chat = chat;
            p.msg = s.integer(1);
            p.date = s.integer(2);
            p.name = s.text(3);
            p.title = s.text(4);
            p.artist = s.text(5);
            p.size = s.integer(6);
            list->push_back(telegram::telegram_source::track_of(p, titles.value(chat)));
        }
    }
    if (ready) {
        try {
            // Old rows, new rows and stamp are replaced in one transaction. Committed separately,
            // a failure halfway could leave a stamp that vouches for an incomplete list.
            library::Transaction t(*ready);
            ready->exec("DELETE FROM ready");
            Statement put(ready->handle(), "INSERT INTO ready VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            qint64 seq = 0;
            for (const library::TrackPtr &t : *list)
                put.bind(1, t->tg_chat)
                    .bind(2, t->tg_msg)
                    .bind(3, qint64(t->tg_date.value_or(0)))
                    .bind(4, t->path)
                    .bind(5, t->title)
                    .bind(6, t->artist)
                    .bind(7, t->size)
                    .bind(8, t->tg_group)
                    .bind(9, t->regular ? 1 : 0)
                    .bind(10, t->quality)
                    .bind(11, t->hay)
                    .bind(12, t->display)
                    .bind(13, t->name_key.value_or(QString()))
                    .bind(14, t->junk_tags.value_or(false) ? 1 : 0)
                    .bind(15, seq++)
                    .run();
            Statement info(ready->handle(), "INSERT OR REPLACE INTO info (key, value) VALUES ('stamp', ?)");
            info.bind(1, stamp).run();
            t.commit();
        } catch (const library::DbError &e) {
            // A failed save is only logged: the list in memory is complete and is returned anyway.
            qCWarning(lcTelegram, "telegram prepared list not saved: %s", e.what());
        }
    }
    return list;
}

} // namespace velmora::telegram::tg_ready
