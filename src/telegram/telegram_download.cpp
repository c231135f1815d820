// Telegram downloads: two at once on the Telegram thread; the finished file is copied into the
// download folder as ".part", its Hebrew tags reversed when the DJ said so (asked before the
// download, or once the file shows Hebrew the post did not), and renamed into place, on a worker.
#include "telegram/telegram_p.h"

#include "core/fileio.h"
#include "core/in_time.h"
#include "core/guard.h"
#include "core/settings.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_song.h"
#include "hebrew/hebtag_text.h"
#include "kit/bidi.h"
#include "library/download_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace velmora::telegram::telegram_source {

namespace {

// Carries a post from a request to a saved song, its (chat, message) pair staying in `downloading`
// from download() until end_download(). On the Telegram thread a job moves from `queued` through
// the `starting` count into `active`, while start_downloads() asks TDLib for the message and then
// its file, and on_file() follows that file's state. finish_download() hands the completed file to
// a worker, which copies it and calls place(), or parks it in `held` until answer_hebrew().
// state_lock guards `downloading` and `held`; the queue, the count and `active` have no lock and
// belong to the Telegram thread.
constexpr int MAX_RUNNING = 2;
const QString GONE = QStringLiteral("ההודעה כבר לא קיימת בקבוצה.");
const QString FAILED = QStringLiteral("ההורדה נכשלה: ");
const QString LATE = QStringLiteral("late"); // the chosen folder's write test did not answer in time
const QString SILENT_FOLDER =
    QStringLiteral("תיקיית ההורדות שבחרת לא עונה, ולכן השירים נשמרים בינתיים בתיקייה האוטומטית.");

// The TDLib file object sits one level below the media object of the same name:
// content.audio.audio or content.document.document. For other kinds of message the result is
// empty, which start_downloads() takes to mean the song is gone.
Json file_of(const Json &message) {
    const Json content = message.value(QStringLiteral("content")).toObject();
    if (type_of(content) == QLatin1String("messageAudio"))
        return content.value(QStringLiteral("audio")).toObject().value(QStringLiteral("audio")).toObject();
    if (type_of(content) == QLatin1String("messageDocument"))
        return content.value(QStringLiteral("document")).toObject().value(QStringLiteral("document")).toObject();
    return {};
}

// A job counts in `starting` until its downloadFile request is answered, and in `active` after
// that. Counting both keeps the limit while answers are still awaited: one active and one starting
// already make 2, so a third job stays queued.
int running_count(const TelegramSource::Impl *impl) { return int(impl->active.size()) + impl->starting; }

} // namespace

bool TelegramSource::downloading(qint64 chat, qint64 message) const {
    QMutexLocker lock(&d->state_lock);
    return d->downloading.count({chat, message}) != 0;
}

// Returns a copy taken under the lock, so the caller can walk it while downloads start and end.
QSet<std::pair<qint64, qint64>> TelegramSource::downloading_now() const {
    QMutexLocker lock(&d->state_lock);
    QSet<std::pair<qint64, qint64>> out;
    for (const auto &pair : d->downloading)
        out.insert(pair);
    return out;
}

void TelegramSource::download(const library::TrackPtr &track, std::optional<bool> hebrew) {
    if (!track || track->source != library::Source::Telegram)
        return;
    {
        // Looking and inserting are one step under the lock, so two quick requests for the same
        // post cannot both get through. From here on, each way out has to reach end_download(), or
        // the post could not be requested again.
        QMutexLocker lock(&d->state_lock);
        if (!d->downloading.insert({track->tg_chat, track->tg_msg}).second)
            return; // on its way already: no second download, no signal
    }
    Download job;
    job.track = track;
    job.hebrew = hebrew;
    job.name = library::download_name(track->path);
    // The job is captured by value, and its shared track pointer keeps the record alive even if
    // the list it came from is unloaded meanwhile.
    d->on_thread([impl = d.get(), job] {
        // An empty name is refused on the Telegram thread through download_failed(), which also
        // releases the pair inserted above.
        if (job.name.isEmpty())
            return impl->download_failed(job, FAILED + QStringLiteral("הקובץ שפורסם אינו קובץ שמע"));
        impl->queued.push_back(job);
        impl->start_downloads();
    });
}

// Fills the free places from the front of the queue. Each path that gives a place back, whether by
// failure or by completion, calls this again, since nothing else wakes the waiting jobs.
void TelegramSource::Impl::start_downloads() {
    while (running_count(this) < MAX_RUNNING && !queued.empty() && !stopping) {
        Download job = queued.front();
        queued.pop_front();
        // Counted before the client is asked for, so the loop condition sees the place as taken
        // while the answers are pending. Each callback below takes the count down exactly once, on
        // failure or when the job enters `active`.
        ++starting;
        with_client([this, job](std::optional<Error> failure) {
            if (failure) {
                --starting;
                download_failed(job, FAILED + user_text(*failure));
                return start_downloads();
            }
            send(Json{{QStringLiteral("@type"), QStringLiteral("getMessage")},
                      {QStringLiteral("chat_id"), job.track->tg_chat},
                      {QStringLiteral("message_id"), job.track->tg_msg}},
                 [this, job](const Json &message) mutable {
                     const Json file = type_of(message) == QLatin1String("error") ? Json() : file_of(message);
                     if (file.isEmpty()) {
                         --starting;
                         // A message that arrived without an audio or document file counts as
                         // gone, just like error code 404 or a "not found" text. Other errors are
                         // shown with their own reason.
                         const bool gone =
                             type_of(message) != QLatin1String("error") ||
                             message.value(QStringLiteral("code")).toInt() == 404 ||
                             message.value(QStringLiteral("message")).toString().contains(QLatin1String("not found"));
                         download_failed(job, gone ? GONE : FAILED + user_text(to_error(message)));
                         return start_downloads();
                     }
                     job.file_id = file.value(QStringLiteral("id")).toInt();
                     // With synchronous false TDLib answers at once with the file's present state,
                     // and the later states come as updates to on_file(). Offset 0 with limit 0
                     // asks for the whole file.
                     send(Json{{QStringLiteral("@type"), QStringLiteral("downloadFile")},
                               {QStringLiteral("file_id"), job.file_id},
                               {QStringLiteral("priority"), 16},
                               {QStringLiteral("offset"), 0},
                               {QStringLiteral("limit"), 0},
                               {QStringLiteral("synchronous"), false}},
                          [this, job](const Json &answer) {
                              --starting;
                              if (type_of(answer) == QLatin1String("error")) {
                                  download_failed(job, FAILED + user_text(to_error(answer)));
                                  return start_downloads();
                              }
                              // The entry must exist before on_file() runs, because on_file()
                              // ignores ids that are not in `active`. A file TDLib already holds
                              // complete is finished by this very call.
                              active[job.file_id] = job;
                              on_file(answer); // it may be complete already
                          });
                 });
        });
    }
}

void TelegramSource::Impl::on_file(const Json &file) {
    const int id = file.value(QStringLiteral("id")).toInt();
    const auto it = active.find(id);
    if (it == active.end())
        return;
    const Json local = file.value(QStringLiteral("local")).toObject();
    if (local.value(QStringLiteral("is_downloading_completed")).toBool()) {
        // The job is copied out first because erasing the entry ends the life of what `it` points
        // to. Erasing before start_downloads() is what frees the place for the next job.
        Download job = it->second;
        active.erase(it);
        finish_download(job, local.value(QStringLiteral("path")).toString());
        return start_downloads();
    }
    // An idle file that can still be downloaded is left alone; the download fails only when TDLib
    // also says it cannot be downloaded. A missing can_be_downloaded reads as true, so its absence
    // does not end a download.
    if (!local.value(QStringLiteral("is_downloading_active")).toBool() &&
        !local.value(QStringLiteral("can_be_downloaded")).toBool(true)) {
        Download job = it->second;
        active.erase(it);
        download_failed(job, FAILED + QStringLiteral("טלגרם הפסיק את ההורדה"));
        return start_downloads();
    }
    // Until the exact size is known the expected size stands in, and with neither there is no
    // progress signal. 3,000,000 of 12,000,000 bytes gives 25; the clamp holds the result at 100
    // when the estimate was too low.
    qint64 size = file.value(QStringLiteral("size")).toInteger();
    if (size <= 0)
        size = file.value(QStringLiteral("expected_size")).toInteger();
    const qint64 done = local.value(QStringLiteral("downloaded_size")).toInteger();
    if (size > 0)
        emit q->progress(it->second.track->display, int(std::clamp<qint64>(done * 100 / size, 0, 100)));
}

void TelegramSource::Impl::download_failed(const Download &d, const QString &text) {
    qCWarning(lcTelegram, "telegram download of %lld/%lld failed: %s", d.track->tg_chat, d.track->tg_msg,
              qUtf8Printable(text));
    // The pair is released before the signal goes out, so a listener that reacts by calling
    // download() again is not turned away as a duplicate.
    end_download(d.track->tg_chat, d.track->tg_msg);
    emit q->failed(text, d.track->tg_chat, d.track->tg_msg);
}

void TelegramSource::Impl::end_download(qint64 chat, qint64 msg) {
    QMutexLocker lock(&state_lock);
    downloading.erase({chat, msg});
}

// Runs on a worker, as it may block for up to download_dir_wait. An empty `problem` means the
// chosen folder can be used; LATE or a problem text leads on to the automatic folder, which is
// created if needed.
QString TelegramSource::Impl::download_folder() {
    const QString chosen = settings.get(QStringLiteral("tg_download_dir")).to_string();
    if (!chosen.isEmpty()) {
        // A share that stopped answering must not hold the song: past the limit it goes to the
        // automatic folder, and the DJ hears of it once while the folder stays silent. The settings
        // window's write test of the same folder is joined, not run twice.
        const QString problem =
            core::in_time::wait(
                QStringLiteral("writable"), [](const QString &path) { return QVariant(folder_problem(path)); }, chosen,
                LATE, options.download_dir_wait)
                .toString();
        bool tell = false;
        {
            // silent_folder remembers which folder the DJ was told about. A second late answer
            // from the same folder stays quiet, while an answer in time clears the name, so a
            // later silence is told anew. The notice is emitted after the lock is released,
            // because a listener that asks downloading() would otherwise wait on the same mutex.
            QMutexLocker lock(&state_lock);
            if (problem != LATE) {
                silent_folder.clear();
            } else if (silent_folder != chosen) {
                silent_folder = chosen;
                tell = true;
            }
        }
        if (problem == LATE)
            qCWarning(lcTelegram, "downloads: the chosen folder did not answer in %lld ms; saved in the automatic one",
                      qlonglong(options.download_dir_wait.count()));
        if (tell)
            emit q->notice(SILENT_FOLDER);
        if (problem.isEmpty())
            return chosen;
    }
    const QString folder = options.download_dir.isEmpty() ? auto_dir() : options.download_dir;
    QDir().mkpath(folder);
    return folder;
}

void TelegramSource::Impl::finish_download(Download job, QString local) {
    if (stopping)
        return end_download(job.track->tg_chat, job.track->tg_msg);
    // File work leaves the Telegram thread: copying, the tag change and the rename run on a worker.
    workers.start([this, job, local] {
        core::guard::call([&] {
            const QString folder = download_folder();
            Saving saving{job, {}, {}, folder};
            // A free name, counting up on clashes with saved files and with downloads under way.
            for (int n = 1; n < 10000; ++n) {
                saving.final_path = QDir(folder).filePath(library::numbered_download_name(job.name, n));
                saving.part = saving.final_path + QStringLiteral(".part");
                // An existing ".part" reserves its name too: it may belong to a copy in progress
                // or to a song waiting for the Hebrew answer.
                if (QFileInfo::exists(saving.final_path) || QFileInfo::exists(saving.part)) {
                    saving.part.clear();
                    continue;
                }
                // QFile::copy refuses to overwrite, so of two workers choosing the same name one
                // fails here and goes on to the next number. A failure with the name still free,
                // such as a full disk, leaves `part` empty and ends the loop, as does running out
                // of numbers.
                if (!QFile::copy(local, saving.part)) {
                    // Another download may have taken this name between the look and the copy (and may even
                    // have renamed its part into place already).
                    const bool taken = QFileInfo::exists(saving.part) || QFileInfo::exists(saving.final_path);
                    saving.part.clear();
                    if (taken)
                        continue;
                }
                break;
            }
            if (saving.part.isEmpty())
                return download_failed(job, FAILED + QStringLiteral("אי אפשר לשמור בתיקייה ") + kit::path_text(folder));
            QFile::setPermissions(saving.part,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            // Posted back because `client` and send() belong to the Telegram thread. It comes
            // after the copy succeeded, as TDLib's file is the source until then.
            on_thread([this, id = job.file_id] {
                // TDLib's own copy is not kept: the song lives in the download folder now.
                if (client >= 0)
                    send(Json{{QStringLiteral("@type"), QStringLiteral("deleteFile")}, {QStringLiteral("file_id"), id}},
                         {});
            });
            if (job.hebrew)
                return place(saving, *job.hebrew);
            // Not asked before the download (nothing Hebrew showed in the post): the file itself
            // may hold Hebrew, and then the DJ is asked now, once; the file waits as ".part".
            if (hebrew::hebtag::needs_question(saving.part) && !hebrew::hebtag::was_reversed(saving.final_path)) {
                // The entry is stored before the question is emitted, so an immediate
                // answer_hebrew() finds it. The pair stays in `downloading` while the song waits,
                // so a repeated request is ignored and unload() refuses.
                const qint64 chat = job.track->tg_chat, msg = job.track->tg_msg;
                {
                    QMutexLocker lock(&state_lock);
                    held[{chat, msg}] = saving;
                }
                emit q->hebrew_question(QFileInfo(saving.final_path).fileName(), chat, msg);
                return;
            }
            place(saving, false);
        });
    });
}

void TelegramSource::Impl::place(Saving saving, bool reverse) {
    const qint64 chat = saving.job.track->tg_chat, msg = saving.job.track->tg_msg;
    if (stopping) {
        QFile::remove(saving.part);
        return end_download(chat, msg);
    }
    // A failed reversal is logged and does not stop the download: the song is still renamed into
    // place below.
    if (reverse) {
        try {
            hebrew::hebtag::invert_file(saving.part, true, saving.final_path);
        } catch (...) {
            qCWarning(lcTelegram, "telegram download: Hebrew tags not reversed\n%s",
                      qUtf8Printable(core::guard::describe(std::current_exception()).text()));
        }
    }
    // Into place without replacing a file that appeared meanwhile.
    int err = core::fileio::rename_noreplace(saving.part, saving.final_path);
    // Only a taken name is retried; other errors end the loop at once. With the first name taken
    // it tries n = 2, and if that file or its ".part" exists, n = 3. final_path follows the name
    // tried, so the signal below reports where the song really is.
    for (int n = 2; err == EEXIST && n < 10000; ++n) {
        const QString other = QDir(saving.folder).filePath(library::numbered_download_name(saving.job.name, n));
        if (QFileInfo::exists(other) || QFileInfo::exists(other + QStringLiteral(".part")))
            continue;
        saving.final_path = other;
        err = core::fileio::rename_noreplace(saving.part, saving.final_path);
    }
    if (err != 0) {
        // The part is removed on failure, since its existence would keep the name reserved for
        // later downloads.
        QFile::remove(saving.part);
        return download_failed(saving.job, FAILED + QString::fromLocal8Bit(strerror(err)));
    }
    qCInfo(lcTelegram, "telegram download saved: %s", qUtf8Printable(QFileInfo(saving.final_path).fileName()));
    end_download(chat, msg);
    emit q->downloaded(saving.final_path, chat, msg);
}

void TelegramSource::answer_hebrew(qint64 chat, qint64 message, bool reverse) {
    std::optional<Saving> saving;
    {
        // Finding and removing the entry under one lock makes the answer count once: a second
        // answer, or one for a post that is not waiting, returns without doing anything. The file
        // work then goes to a worker.
        QMutexLocker lock(&d->state_lock);
        const auto it = d->held.find({chat, message});
        if (it == d->held.end())
            return;
        saving = std::move(it->second);
        d->held.erase(it);
    }
    d->workers.start([impl = d.get(), saving = std::move(*saving), reverse] {
        core::guard::call([&] { impl->place(saving, reverse); });
    });
}

void TelegramSource::Impl::drop_held() {
    // The lock is held throughout, so an entry is either taken by answer_hebrew() or has its part
    // removed here, not both.
    QMutexLocker lock(&state_lock);
    for (const auto &[post, saving] : held)
        QFile::remove(saving.part);
    held.clear();
}

} // namespace velmora::telegram::telegram_source
