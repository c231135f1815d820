// Safe tag writing: every write of a song's tags goes through write_song, which keeps a flushed
// byte copy and a journal (the song's path, kind, size, sound fingerprint and the names the
// write puts in) in the data folder while it writes, proves the sound unchanged afterwards, and
// otherwise puts the copy back. The start-up repair (recover) finishes or undoes what a crash cut
// off: a WAV song carries its names in two blocks (the ID3 chunk and the INFO list), written one
// after the other, and never stays with one block new and the other old.
#include "hebrew/hebtag_write.h"

#include "core/guard.h"
#include "hebrew/hebtag_p.h"
#include "hebrew/hebtag_riff.h"
#include "hebrew/hebtag_sig.h"

#include "core/fileio.h"
#include "library/tagreader.h"
#include "text/textutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::hebrew::hebtag {

namespace {

// ---- test seams

std::mutex g_hooks;
StepHook g_step_hook;
TagWriter g_tag_writer;

void step(WriteStep s, const QString &path) {
    StepHook hook;
    {
        std::lock_guard lock(g_hooks);
        hook = g_step_hook;
    }
    if (hook)
        hook(s, path);
}

// ---- the repair gate: writes wait while the start-up repair runs, and the repair waits for
// writes already under way.

std::mutex g_gate;
std::condition_variable g_gate_cv;
int g_repairs = 0;   // repairs announced or running
int g_announced = 0; // announced by repair_starting and not yet begun
int g_writes = 0;    // writes under way

struct WriteTicket {
    WriteTicket() {
        std::unique_lock lock(g_gate);
        g_gate_cv.wait(lock, [] { return g_repairs == 0; });
        ++g_writes;
    }
    ~WriteTicket() {
        std::lock_guard lock(g_gate);
        --g_writes;
        g_gate_cv.notify_all();
    }
};

bool is_kind(const QString &kind, std::initializer_list<const char *> kinds) {
    for (const char *k : kinds)
        if (kind == QLatin1String(k))
            return true;
    return false;
}

void copy_bytes(const QString &from, const QString &to, bool create) {
    QFile src(from);
    if (!src.open(QIODevice::ReadOnly))
        throw WriteError(detail::cannot("read", from, &src));
    QFile dst(to);
    // A safety copy is made anew, its owner's alone; a song put back keeps its own mode.
    if (!(create ? core::fileio::open_private(dst, QIODevice::WriteOnly | QIODevice::NewOnly)
                 : dst.open(QIODevice::WriteOnly | QIODevice::Truncate)))
        throw WriteError(detail::cannot("write", to, &dst));
    while (true) {
        const QByteArray piece = src.read(detail::PIECE);
        if (piece.isEmpty())
            break;
        if (dst.write(piece) != piece.size())
            throw WriteError(detail::cannot("write", to, &dst));
    }
    if (src.error() != QFileDevice::NoError)
        throw WriteError(detail::cannot("read", from, &src));
    if (!dst.flush())
        throw WriteError(detail::cannot("write", to, &dst));
    if (!detail::sync_file(dst.handle()))
        throw WriteError(detail::cannot("flush", to));
}

bool is_wav(const QString &kind) { return is_kind(kind, {".wav", ".wave"}); }

// The tag blocks of a WAV file as they lie in it: the ID3 chunk and every INFO list, each with
// its chunk id, in file order. Empty when the file is not RIFF/WAVE or cannot be read.
QList<QByteArray> wav_tag_blocks(const QString &path) {
    QList<QByteArray> blocks;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return blocks;
    const std::optional<QList<library::RiffChunk>> chunks = library::riff_chunks(f);
    if (!chunks)
        return blocks;
    for (const library::RiffChunk &c : *chunks) {
        const bool id3 = c.id == "id3 " || c.id == "ID3 " || c.id == "ID32";
        if (!id3 && c.id != "LIST")
            continue;
        if (!f.seek(c.offset))
            return {};
        const QByteArray data = f.read(c.size);
        if (id3 || data.startsWith("INFO"))
            blocks << c.id + data;
    }
    return blocks;
}

// A write that failed or was cut may have changed one of a WAV song's tag blocks and not the
// other: the song then differs from its copy in its tags while its sound is the same.
bool tags_touched(const QString &song, const QString &copy, const QString &kind) {
    return is_wav(kind) && wav_tag_blocks(song) != wav_tag_blocks(copy);
}

void sync_folder(const QString &folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// ---- TagLib

void refuse_extended_header(TagLib::ID3v2::Tag *tag) {
    // TagLib 1.13 can drop frames when it rewrites a tag that carries an extended header.
    if (tag && tag->header() && tag->header()->extendedHeader())
        throw WriteError("the song's ID3 tag has an extended header; it is left as it is");
}

void set_frames(TagLib::ID3v2::Tag *tag, const TagChange &change) {
    const std::pair<const char *, const QString *> rows[] = {
        {"TIT2", &change.names.title}, {"TPE1", &change.names.artist}, {"TALB", &change.names.album}};
    for (const auto &[id, value] : rows) {
        if (value->isEmpty() && !change.exact)
            continue;
        tag->removeFrames(TagLib::ByteVector(id, 4));
        if (value->isEmpty())
            continue;
        auto *frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id, 4), TagLib::String::UTF8);
        frame->setText(TagLib::String(value->toUtf8().constData(), TagLib::String::UTF8));
        tag->addFrame(frame);
    }
}

// The tag library's save, with the system's reason when it fails (a full disk).
template <typename Save> void save(Save &&save_song) {
    errno = 0;
    if (!save_song())
        throw WriteError("the tag library could not save the song", errno);
}

} // namespace

namespace detail {

void mid_write(const QString &path) { step(WriteStep::MidWrite, path); }

bool sync_file(int fd) { return fd >= 0 && ::fsync(fd) == 0; }

WriteError cannot(const char *what, const QString &path, const QFileDevice *file) {
    const int err = errno;
    const QString why = file && file->error() != QFileDevice::NoError ? file->errorString()
                                                                      : QString::fromLocal8Bit(std::strerror(err));
    return WriteError(QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), path, why).toStdString(), err);
}

QString free_stamped_name(const QString &folder, const QString &prefix, const QString &suffix) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const QString base = folder + QLatin1Char('/') + prefix + QLatin1Char(' ') + stamp;
    QString name = base + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral(" (%1)").arg(n) + suffix;
    return name;
}

} // namespace detail

void set_step_hook_for_test(StepHook hook) {
    std::lock_guard lock(g_hooks);
    g_step_hook = std::move(hook);
}

void set_tag_writer_for_test(TagWriter writer) {
    std::lock_guard lock(g_hooks);
    g_tag_writer = std::move(writer);
}

void write_tags(const QString &path, const TagChange &change, const QString &kind_arg) {
    const QString kind = kind_arg.isEmpty() ? kind_of(path) : kind_arg;
    const QByteArray name = QFile::encodeName(path);
    if (is_wav(kind)) {
        TagLib::RIFF::WAV::File f(name.constData(), false);
        if (!f.isValid())
            throw WriteError("unsupported file");
        refuse_extended_header(f.hasID3v2Tag() ? f.ID3v2Tag() : nullptr);
        set_frames(f.ID3v2Tag(), change);
        detail::mid_write(path);
        save([&] { return f.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3); });
    } else if (is_kind(kind, {".aif", ".aiff"})) {
        TagLib::RIFF::AIFF::File f(name.constData(), false);
        if (!f.isValid())
            throw WriteError("unsupported file");
        refuse_extended_header(f.hasID3v2Tag() ? f.tag() : nullptr);
        set_frames(f.tag(), change);
        detail::mid_write(path);
        save([&] { return f.save(TagLib::ID3v2::v3); });
    } else if (kind == QLatin1String(".mp3")) {
        TagLib::MPEG::File f(name.constData(), false);
        if (!f.isValid())
            throw WriteError("unsupported file");
        refuse_extended_header(f.hasID3v2Tag() ? f.ID3v2Tag() : nullptr);
        set_frames(f.ID3v2Tag(true), change);
        detail::mid_write(path);
        // Only the ID3v2 tag is written: other tags stay, and none the file lacked is added.
        save([&] {
            return f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                          TagLib::File::DoNotDuplicate);
        });
    } else {
        TagLib::FileRef ref(name.constData(), false);
        if (ref.isNull() || !ref.file()->isValid() || !ref.tag())
            throw WriteError("unsupported file");
        // Only the three names change; every other field of the format's tag stays as it is.
        TagLib::Tag *tag = ref.tag();
        const auto text = [](const QString &v) { return TagLib::String(v.toUtf8().constData(), TagLib::String::UTF8); };
        if (!change.names.title.isEmpty() || change.exact)
            tag->setTitle(text(change.names.title));
        if (!change.names.artist.isEmpty() || change.exact)
            tag->setArtist(text(change.names.artist));
        if (!change.names.album.isEmpty() || change.exact)
            tag->setAlbum(text(change.names.album));
        detail::mid_write(path);
        save([&] { return ref.save(); });
    }
    if (kind.startsWith(QLatin1String(".wav")))
        write_riff_info(path, change.names, change.exact);
}

void write_song(const QString &path, const TagChange &change, const QString &ext) {
    const QString kind = ext.isEmpty() ? kind_of(path) : ext;
    WriteTicket ticket;
    detail::SongLock song(path);
    const QString folder = data_path(QStringLiteral("song safety copies"));
    if (!core::fileio::make_private_dir(folder))
        throw WriteError("cannot create the safety folder");
    const QString copy = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    const QString journal = copy + QStringLiteral(".json");
    const QString info_tmp = path + QStringLiteral(".vlmr-info.tmp");
    bool keep = false;
    auto cleanup = [&] {
        if (keep)
            return;
        QFile::remove(journal);
        QFile::remove(copy);
        QFile::remove(info_tmp);
    };
    try {
        copy_bytes(path, copy, true);
        const qint64 size = QFileInfo(path).size();
        if (QFileInfo(copy).size() != size)
            throw WriteError("safety copy incomplete");
        sync_folder(folder);
        step(WriteStep::CopyMade, path);
        std::optional<QByteArray> sig;
        try {
            sig = audio_sig(copy, kind);
        } catch (const std::exception &) {
            sig.reset();
        }
        // The names go into the journal too: a WAV write cut between its two tag blocks is
        // finished from them at the next start.
        save_json(journal, core::jsonvalue::Object{
                               {QStringLiteral("path"), path},
                               {QStringLiteral("title"), change.names.title},
                               {QStringLiteral("artist"), change.names.artist},
                               {QStringLiteral("album"), change.names.album},
                               {QStringLiteral("ext"), kind},
                               {QStringLiteral("size"), size},
                               {QStringLiteral("sig"),
                                sig ? core::jsonvalue::Value(QString::fromLatin1(*sig)) : core::jsonvalue::Value()},
                               {QStringLiteral("exact"), change.exact}});
        step(WriteStep::JournalWritten, path);

        std::exception_ptr error;
        try {
            TagWriter writer;
            {
                std::lock_guard lock(g_hooks);
                writer = g_tag_writer;
            }
            if (writer)
                writer(path, change, kind);
            else
                write_tags(path, change, kind);
        } catch (...) {
            error = std::current_exception();
        }
        step(WriteStep::TagsWritten, path);
        bool same = false;
        try {
            const std::optional<QByteArray> now = audio_sig(path, kind);
            same = sig && now && *now == *sig;
        } catch (const std::exception &) {
            same = false;
        }
        // A failed write is undone whole: a WAV song whose ID3 chunk took the new names before
        // its INFO list failed would otherwise keep half of them.
        if (!same || (error && tags_touched(path, copy, kind))) {
            try {
                copy_bytes(copy, path, false);
            } catch (...) {
                keep = true; // the next start's repair puts the song back
                qCCritical(lcHebtag, "hebrew tags: the song could not be put back from its safety copy: %s",
                           qUtf8Printable(QFileInfo(path).fileName()));
                throw;
            }
            qCCritical(lcHebtag, "hebrew tags: the song was put back from its safety copy: %s",
                       qUtf8Printable(QFileInfo(path).fileName()));
        }
        if (error)
            std::rethrow_exception(error);
        if (!same)
            throw WriteError("audio changed while writing tags");
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

QString failure_reason(std::exception_ptr failure) {
    int error = 0;
    try {
        std::rethrow_exception(failure);
    } catch (const WriteError &e) {
        error = e.error;
    } catch (...) {
    }
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("אין מקום פנוי בדיסק");
    case EROFS: return QStringLiteral("הדיסק מוגן מכתיבה");
    case EACCES:
    case EPERM: return QStringLiteral("אין הרשאה לשנות את הקובץ");
    case ENOENT: return QStringLiteral("הקובץ כבר לא נמצא במקום");
    default: return QStringLiteral("הכתיבה לקובץ נכשלה");
    }
}

void repair_starting() {
    std::lock_guard lock(g_gate);
    ++g_repairs;
    ++g_announced;
}

namespace {

// The song's bytes look like the kind the journal names.
bool looks_like(const QString &path, const QString &kind) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray h = f.read(12);
    if (kind == QLatin1String(".mp3"))
        return h.startsWith("ID3") || (h.size() >= 2 && uchar(h[0]) == 0xFF && (uchar(h[1]) & 0xE0) == 0xE0);
    if (is_wav(kind))
        return h.startsWith("RIFF") && h.mid(8, 4) == "WAVE";
    if (is_kind(kind, {".aif", ".aiff"}))
        return h.startsWith("FORM") && (h.mid(8, 4) == "AIFF" || h.mid(8, 4) == "AIFC");
    if (kind == QLatin1String(".flac"))
        return h.startsWith("fLaC") || h.startsWith("ID3");
    if (is_kind(kind, {".m4a", ".mp4", ".m4b"}))
        return h.mid(4, 4) == "ftyp";
    if (is_kind(kind, {".ogg", ".oga", ".opus"}))
        return h.startsWith("OggS");
    f.close();
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef ref(name.constData(), false);
    return !ref.isNull();
}

// The journal's path ends in its kind (a download may still carry ".part" after it).
bool named_as(const QString &path, const QString &kind) {
    if (kind.isEmpty())
        return false;
    const QString lower = path.toLower();
    return lower.endsWith(kind) || lower.endsWith(kind + QStringLiteral(".part"));
}

int recover_locked(const QString &folder) {
    int count = 0;
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::System);
    for (const QString &name : files) {
        if (!name.endsWith(QLatin1String(".json")))
            continue;
        const QString journal = dir.filePath(name);
        const QString copy = journal.left(journal.size() - 5);
        const std::optional<core::jsonvalue::Value> v = load_json(journal);
        if (!v || !v->is_object()) {
            // Written whole by an atomic rename, a journal never reads half: something else
            // damaged it. The copy may be the only good version of a song: both stay.
            qCWarning(lcHebtag, "song recovery: unreadable journal %s kept with its copy", qUtf8Printable(name));
            continue;
        }
        const core::jsonvalue::Object j = v->to_object();
        const QString path = j.value(QStringLiteral("path")).to_string();
        const QString kind = j.value(QStringLiteral("ext")).to_string();
        const qint64 size = qint64(j.value(QStringLiteral("size")).to_double(-1));
        const core::jsonvalue::Value sig_value = j.value(QStringLiteral("sig"));
        const std::optional<QByteArray> sig =
            sig_value.is_string() ? std::optional(sig_value.to_string().toLatin1()) : std::nullopt;
        try {
            if (path.isEmpty()) {
                QFile::remove(journal);
                QFile::remove(copy);
                continue;
            }
            if (!QFileInfo::exists(copy)) {
                QFile::remove(path + QStringLiteral(".vlmr-info.tmp"));
                QFile::remove(journal);
                continue;
            }
            if (!named_as(path, kind) || !looks_like(copy, kind)) {
                qCWarning(lcHebtag, "song recovery: journal %s does not name a song of its kind; kept",
                          qUtf8Printable(name));
                continue;
            }
            const QFileInfo song(path);
            if (!song.exists()) {
                if (!song.dir().exists())
                    continue; // a drive not mounted now: handled at a later start
                QFile::remove(journal);
                QFile::remove(copy);
                continue;
            }
            const auto sound_kept = [&] {
                try {
                    const std::optional<QByteArray> now = audio_sig(path, kind);
                    return sig && now && *now == *sig;
                } catch (const std::exception &) {
                    return false;
                }
            };
            // Puts the song back from its copy once the copy is proven to be what the journal
            // says it is; false (both kept) otherwise.
            const auto put_back = [&](const char *why) {
                std::optional<QByteArray> copy_sig;
                try {
                    copy_sig = audio_sig(copy, kind);
                } catch (const std::exception &) {
                    copy_sig.reset();
                }
                if (QFileInfo(copy).size() != size || (sig && copy_sig != sig)) {
                    qCCritical(lcHebtag, "song recovery: the safety copy of %s does not match its journal; kept at %s",
                               qUtf8Printable(song.fileName()), qUtf8Printable(copy));
                    return false;
                }
                copy_bytes(copy, path, false);
                ++count;
                qCCritical(lcHebtag, "hebrew tags: %s: %s", why, qUtf8Printable(song.fileName()));
                return true;
            };
            if (!sound_kept()) {
                if (!put_back("a song damaged by a cut was put back"))
                    continue;
            } else if (tags_touched(path, copy, kind)) {
                // The sound is whole but the tags may be half written (the ID3 chunk new, the
                // INFO list old): the write is done again from the journal, both blocks at
                // once, or undone when that cannot be.
                bool finished = false;
                if (j.contains(QStringLiteral("title"))) {
                    const TagChange change{{j.value(QStringLiteral("title")).to_string(),
                                            j.value(QStringLiteral("artist")).to_string(),
                                            j.value(QStringLiteral("album")).to_string()},
                                           j.value(QStringLiteral("exact")).to_bool()};
                    try {
                        write_tags(path, change, kind);
                        finished = sound_kept();
                    } catch (const std::exception &e) {
                        qCWarning(lcHebtag, "song recovery: the cut write of %s could not be finished: %s",
                                  qUtf8Printable(song.fileName()), e.what());
                    }
                }
                if (finished) {
                    ++count;
                    qCCritical(lcHebtag, "hebrew tags: a tag write cut halfway was finished: %s",
                               qUtf8Printable(song.fileName()));
                } else if (!put_back("a tag write cut halfway was undone")) {
                    continue;
                }
            }
            QFile::remove(path + QStringLiteral(".vlmr-info.tmp"));
            QFile::remove(journal);
            QFile::remove(copy);
        } catch (const std::exception &) {
            qCCritical(lcHebtag, "song recovery\n%s",
                       qUtf8Printable(core::guard::describe(std::current_exception()).text()));
        }
    }
    // Leftovers: copies without a journal and journal temporaries.
    for (const QString &name : dir.entryList(QDir::Files | QDir::System)) {
        if (name.endsWith(QLatin1String(".json")) || QFileInfo::exists(dir.filePath(name + QStringLiteral(".json"))))
            continue;
        QFile::remove(dir.filePath(name));
    }
    return count;
}

} // namespace

int recover() {
    {
        std::unique_lock lock(g_gate);
        if (g_announced > 0)
            --g_announced;
        else
            ++g_repairs;
        g_gate_cv.wait(lock, [] { return g_writes == 0; });
    }
    int count = 0;
    try {
        const QString folder = data_path(QStringLiteral("song safety copies"));
        if (QFileInfo(folder).isDir())
            count = recover_locked(folder);
    } catch (...) {
        std::lock_guard lock(g_gate);
        --g_repairs;
        g_gate_cv.notify_all();
        throw;
    }
    std::lock_guard lock(g_gate);
    --g_repairs;
    g_gate_cv.notify_all();
    return count;
}

} // namespace velmora::hebrew::hebtag
