// The Telegram source's sync: the walk through the chosen groups that fills telegram.db, new
// posts first, then older ones down to each group's depth.
#include "telegram/telegram_p.h"

#include "core/guard.h"
#include "core/settings.h"
#include "tools/consent.h"

namespace velmora::telegram::telegram_source {

using library::Db;
using library::Statement;

// ---- sync --------------------------------------------------------------------------------------

bool TelegramSource::sync_failed_shown() const { return d->sync_failed_shown; }
void TelegramSource::reset_sync_failed_shown() { d->sync_failed_shown = false; }

// Collects one walk per chosen chat and filter up front, so a choice changed while the sync runs
// does not alter its walks. The exchange with Telegram then happens on the source's thread, and
// sync_end closes the run.
void TelegramSource::sync(bool quiet) {
    if (*d->options.tester && !tools::consent::accepted(d->settings))
        return;
    // configured() is tested first because exchange(true) claims the running flag; claimed and
    // then abandoned, the flag would block every later sync.
    if (!configured() || d->syncing.exchange(true))
        return;
    emit changed();
    SyncJob job;
    job.quiet = quiet;
    for (const Chat &chat : d->chosen())
        for (const QString &filter : FILTERS)
            job.walks.emplace_back(chat, filter);
    d->on_thread([impl = d.get(), job] {
        impl->sync_job = job;
        impl->with_client([impl](std::optional<Error> failure) {
            if (failure)
                return impl->sync_end(failure);
            if (impl->auth != QLatin1String("authorizationStateReady"))
                return impl->sync_end(Error{Fault::Unauthorized, QStringLiteral("not signed in"), 0});
            impl->sync_next();
        });
    });
}

// Sends the request for one page of the current walk, or ends the sync when the source is stopping
// or no walk is left. sync_page handles the answer and calls back here, so the sync advances one
// request at a time.
void TelegramSource::Impl::sync_next() {
    if (!sync_job)
        return;
    // Stopping counts as an end without failure: pages already committed keep their rows and
    // resume point.
    if (stopping)
        return sync_end(std::nullopt);
    SyncJob &job = *sync_job;
    if (job.index >= job.walks.size())
        return sync_end(std::nullopt);
    const auto &[chat, filter] = job.walks[job.index];
    if (job.first_page_of_walk) {
        // A stored newest id means the posts above it come first (topping), starting at 0, the
        // latest post. Without one, the walk starts from the saved resume point, or from 0 when no
        // row exists.
        QMutexLocker lock(&index_lock);
        job.newest_known = state_value(*db, newest_key(chat.id, filter));
        job.newest_seen = job.newest_known;
        job.topping = job.newest_known != 0;
        job.from = 0;
        if (!job.topping) {
            // No post seen yet, or a walk of the older posts to go on with.
            Statement s(db->handle(), "SELECT next_from, finished FROM tg_backfill WHERE chat = ? AND filter = ?");
            s.bind(1, chat.id).bind(2, filter);
            if (s.step())
                job.from = s.integer(0);
        }
    }
    Json request{{QStringLiteral("@type"), QStringLiteral("searchChatMessages")},
                 {QStringLiteral("chat_id"), chat.id},
                 {QStringLiteral("query"), QString()},
                 {QStringLiteral("from_message_id"), job.from},
                 {QStringLiteral("offset"), 0},
                 {QStringLiteral("limit"), options.sync_page},
                 {QStringLiteral("filter"), Json{{QStringLiteral("@type"), filter}}}};
    send(request, [this](const Json &answer) {
        // The job may have ended while the request was under way.
        if (!sync_job)
            return;
        if (type_of(answer) == QLatin1String("error"))
            return sync_end(to_error(answer));
        core::guard::call([&] { sync_page(answer); });
    });
}

// Stores one page and decides what comes next: another page, the older walk of the same chat and
// filter, or the next walk. job, chat and filter refer into sync_job, which sync_end resets, so
// nothing may use them after sync_next is called.
void TelegramSource::Impl::sync_page(const Json &found) {
    SyncJob &job = *sync_job;
    const auto &[chat, filter] = job.walks[job.index];
    const int days = q->depth(chat.id);
    // The depth is asked for again on each page. 30 days give now - 2592000 seconds; 0 days give
    // cutoff 0, which switches the date test off.
    const qint64 cutoff = days > 0 ? options.now() - qint64(days) * 86400 : 0;
    const QJsonArray messages = found.value(QStringLiteral("messages")).toArray();
    const qint64 next_from = found.value(QStringLiteral("next_from_message_id")).toInteger();
    bool reached_known = false, reached_cutoff = false;
    qint64 below = 0; // the date of the first post older than the depth
    std::vector<Post> posts;
    qint64 last_taken = 0;
    for (const QJsonValue &v : messages) {
        const Json m = v.toObject();
        const qint64 id = m.value(QStringLiteral("id")).toInteger();
        // Posts come newest first, so the first known id means the rest of the page is known too.
        if (job.topping && id <= job.newest_known) {
            reached_known = true;
            break;
        }
        if (cutoff && m.value(QStringLiteral("date")).toInteger() < cutoff) {
            reached_cutoff = true;
            below = m.value(QStringLiteral("date")).toInteger();
            break;
        }
        // Counted before song_of, so posts that hold no song move the walk on as well.
        last_taken = id;
        job.newest_seen = std::max(job.newest_seen, id);
        if (std::optional<Post> p = song_of(m)) {
            p->chat = chat.id;
            posts.push_back(*p);
        }
    }
    const bool end = messages.isEmpty() || next_from == 0;
    {
        // Rows, resume point and newest id are committed together, so a resume point never runs
        // ahead of its rows. The block ends before sync_next, which takes index_lock itself.
        QMutexLocker lock(&index_lock);
        library::Transaction t(*db);
        Statement put(db->handle(), "INSERT OR REPLACE INTO tg_files (chat, msg, date, name, title, artist, size)"
                                    " VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const Post &p : posts)
            put.bind(1, p.chat)
                .bind(2, p.msg)
                .bind(3, p.date)
                .bind(4, p.name)
                .bind(5, p.title)
                .bind(6, p.artist)
                .bind(7, p.size)
                .run();
        if (!job.topping) {
            // The older walk resumes where this page stopped: at the first post it did not take.
            qint64 resume = next_from;
            // A walk stopped by the depth stays unfinished even on the last page, so a greater
            // depth can take it up again.
            bool finished = end && !reached_cutoff;
            // With ids 900, 800 and 700, where 700 is too old, the walk resumes from 800;
            // next_from would lie past 700 and lose it. If nothing was taken, the old starting
            // point stays.
            if (reached_cutoff)
                resume = last_taken ? last_taken : job.from;
            Statement back(db->handle(), "INSERT OR REPLACE INTO tg_backfill (chat, filter, next_from, finished, below)"
                                         " VALUES (?, ?, ?, ?, ?)");
            back.bind(1, chat.id).bind(2, filter).bind(3, resume).bind(4, finished ? 1 : 0).bind(5, below).run();
            // Once stored, the next sync tops up from this id before it continues the older walk.
            if (job.newest_seen)
                set_state(*db, newest_key(chat.id, filter), job.newest_seen);
        }
        if (!posts.empty())
            bump_version(*db);
        t.commit();
    }
    job.added += int(posts.size());
    if (job.topping && !(reached_known || reached_cutoff || end)) {
        job.from = next_from;
        return sync_next();
    }
    if (job.topping) {
        // The new posts are in: record the newest, then go on with the older walk if unfinished.
        bool finished = true;
        {
            QMutexLocker lock(&index_lock);
            // Stored only when topping is over: after a partial top-up the next sync would stop at
            // this id and miss the posts below it.
            set_state(*db, newest_key(chat.id, filter), job.newest_seen);
            Statement s(db->handle(),
                        "SELECT next_from, finished, below FROM tg_backfill WHERE chat = ? AND filter = ?");
            s.bind(1, chat.id).bind(2, filter);
            if (s.step()) {
                // A walk the depth stopped goes on only once the depth reaches below that post.
                const qint64 stopped_by = s.integer(2);
                // If the walk stopped at a post 40 days old, a depth of 30 still counts as
                // finished, while 60 or 0 lets it go on.
                finished = s.integer(1) != 0 || (stopped_by && cutoff && stopped_by < cutoff);
                job.from = s.integer(0);
            }
        }
        job.topping = false;
        // New posts that already reach the cutoff leave only older ones behind, so the older walk
        // has nothing to fetch.
        if (!finished && !reached_cutoff) {
            job.first_page_of_walk = false;
            return sync_next();
        }
    } else if (!(reached_cutoff || end)) {
        job.from = next_from;
        // Otherwise sync_next would find the newest id just stored and start topping instead of
        // going on from job.from.
        job.first_page_of_walk = false;
        return sync_next();
    }
    ++job.index;
    job.first_page_of_walk = true;
    sync_next();
}

// Ends the sync on every path, with or without a failure. The job's values are copied out first
// because reset() destroys them.
void TelegramSource::Impl::sync_end(const std::optional<Error> &failure) {
    const bool quiet = sync_job ? sync_job->quiet : true;
    const int added = sync_job ? sync_job->added : 0;
    sync_job.reset();
    if (failure) {
        qCWarning(lcTelegram, "telegram sync failed: %s %s", qUtf8Printable(failure->name()),
                  qUtf8Printable(failure->message));
        // A failure the DJ asked for is shown each time and leaves the flag alone; a quiet one is
        // shown only if the flag was still clear.
        if (!quiet || !sync_failed_shown.exchange(true))
            emit q->failed(user_text(*failure), 0, 0);
    } else {
        qCInfo(lcTelegram, "telegram sync done: %d new files", added);
    }
    if (added > 0)
        reload_if_held();
    // Cleared before changed is emitted, so a receiver can start the next sync.
    syncing = false;
    emit q->changed();
}

} // namespace velmora::telegram::telegram_source
