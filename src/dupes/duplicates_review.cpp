// Review folders, moving, the manifest, review runs, putting back and final deletion.
#include "dupes/duplicates.h"

#include "core/fileio.h"
#include "core/jsonvalue.h"
#include "library/filestatus.h"
#include "library/places.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::dupes::duplicates {

namespace {

std::mutex g_hook_lock;
std::function<void(const char *)> g_hook;
std::atomic<bool> g_force_copy{false};

void step(const char *name) {
    std::function<void(const char *)> hook;
    {
        std::lock_guard lock(g_hook_lock);
        hook = g_hook;
    }
    if (hook)
        hook(name);
}

QString os_error(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Something stands at path: a file, a folder or a link, even one whose target is gone.
bool lexists(const QString &path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString absolute(const QString &path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

QString parent_of(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString iso_now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

bool sync_fd(int fd) { return ::fsync(fd) == 0; }

// Run folders a move of this process is making now: never taken for leftovers.
std::mutex g_active_lock;
std::set<QString> g_active_runs;

struct ActiveRuns {
    std::vector<QString> runs;
    void add(const QString &run) {
        std::lock_guard lock(g_active_lock);
        g_active_runs.insert(run);
        runs.push_back(run);
    }
    ~ActiveRuns() {
        std::lock_guard lock(g_active_lock);
        for (const QString &r : runs)
            g_active_runs.erase(r);
    }
};

bool is_active(const QString &run) {
    std::lock_guard lock(g_active_lock);
    return g_active_runs.count(run) > 0;
}

// A name a move gives its run folders: the moment it began, with " (n)" when that was taken.
bool is_run_name(const QString &name) {
    static const QRegularExpression re(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2}( \\([0-9]+\\))?$"));
    return re.match(name).hasMatch();
}

// What a cut move or put-back of ours leaves: a copy's temporary part, a manifest's temporary.
bool is_own_temporary(const QString &name) {
    static const QRegularExpression part(QStringLiteral("^\\..+\\.part[0-9]+$"));
    return name == MANIFEST + QStringLiteral(".tmp") || part.match(name).hasMatch();
}

// Removes the temporary parts (".<name>.part<n>", the first free n) that copies to `dst` cut off
// before their rename left beside it.
void sweep_parts(const QString &dst) {
    const QString dir = parent_of(dst);
    const QString base = dst.mid(dst.lastIndexOf(u'/') + 1);
    for (int n = 1; n <= 16; ++n) {
        const QString part = QStringLiteral("%1/.%2.part%3").arg(dir, base).arg(n);
        struct stat st;
        const QByteArray name = QFile::encodeName(part);
        if (::lstat(name.constData(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(name.constData()) == 0)
            qCInfo(lcDuplicates, "duplicates: removed a cut copy's temporary %s", qUtf8Printable(part));
    }
}

// Empties and removes a run folder that holds nothing but folders and temporaries of ours;
// false (nothing removed) when anything else is inside.
bool remove_leftover_run(const QString &run) {
    QStringList temporaries, dirs;
    QDirIterator it(run, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isDir() && !fi.isSymLink())
            dirs << p;
        else if (is_own_temporary(fi.fileName()))
            temporaries << p;
        else
            return false;
    }
    for (const QString &t : std::as_const(temporaries))
        ::unlink(QFile::encodeName(t).constData());
    std::sort(dirs.begin(), dirs.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &d : std::as_const(dirs))
        QDir().rmdir(d);
    return QDir().rmdir(run);
}

// Copies src to a fresh temporary name beside dst (a counter makes it unique), synced, with the
// modification time and permission bits of src; a link is copied as a link. Returns the
// temporary name, or empty with err set.
QString copy_to_temp(const QString &src, const QString &dst, int &err) {
    const QByteArray s = QFile::encodeName(src);
    struct stat st;
    if (::lstat(s.constData(), &st) != 0) {
        err = errno;
        return {};
    }
    const QString dir = parent_of(dst);
    const QString base = dst.mid(dst.lastIndexOf(u'/') + 1);
    for (int n = 1; n < 10000; ++n) {
        const QString tmp = QStringLiteral("%1/.%2.part%3").arg(dir, base).arg(n);
        const QByteArray t = QFile::encodeName(tmp);
        if (S_ISLNK(st.st_mode)) {
            QByteArray target(PATH_MAX, '\0');
            const ssize_t len = ::readlink(s.constData(), target.data(), target.size());
            if (len < 0) {
                err = errno;
                return {};
            }
            target.truncate(len);
            if (::symlink(target.constData(), t.constData()) == 0)
                return tmp;
            if (errno == EEXIST)
                continue;
            err = errno;
            return {};
        }
        const int out = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
        if (out < 0) {
            if (errno == EEXIST)
                continue;
            err = errno;
            return {};
        }
        const int in = ::open(s.constData(), O_RDONLY | O_CLOEXEC);
        bool ok = in >= 0;
        err = ok ? 0 : errno;
        QByteArray buf(1 << 20, Qt::Uninitialized);
        while (ok) {
            const ssize_t got = ::read(in, buf.data(), size_t(buf.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                err = errno;
                ok = false;
                break;
            }
            if (got == 0)
                break;
            for (ssize_t off = 0; off < got;) {
                const ssize_t w = ::write(out, buf.constData() + off, size_t(got - off));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0) {
                    err = errno;
                    ok = false;
                    break;
                }
                off += w;
            }
        }
        if (ok) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(out, times);
            ::fchmod(out, st.st_mode & 07777);
            if (!sync_fd(out)) {
                err = errno;
                ok = false;
            }
        }
        if (in >= 0)
            ::close(in);
        if (::close(out) != 0 && ok) {
            err = errno;
            ok = false;
        }
        if (!ok) {
            ::unlink(t.constData());
            return {};
        }
        return tmp;
    }
    err = EEXIST;
    return {};
}

// Moves one file without ever replacing anything at dst. Within a drive a rename; across drives a
// copy to a temporary name, a rename into place, then the source is deleted (when that fails,
// the new copy goes again and the file stays where it was). Empty text on success.
QString move_file(const QString &src, const QString &dst) {
    int rc = g_force_copy ? EXDEV : core::fileio::rename_noreplace(src, dst);
    if (rc == 0) {
        step("renamed");
        return {};
    }
    if (rc == EEXIST)
        return QStringLiteral("File exists: ") + dst;
    if (rc != EXDEV)
        return os_error(rc);
    // A copy to the same place cut off earlier left its part: this one starts afresh.
    sweep_parts(dst);
    int err = 0;
    const QString tmp = copy_to_temp(src, dst, err);
    if (tmp.isEmpty())
        return os_error(err);
    step("copied");
    rc = core::fileio::rename_noreplace(tmp, dst);
    if (rc != 0) {
        QFile::remove(tmp);
        return rc == EEXIST ? QStringLiteral("File exists: ") + dst : os_error(rc);
    }
    step("renamed");
    if (::unlink(QFile::encodeName(src).constData()) != 0) {
        const int e = errno;
        ::unlink(QFile::encodeName(dst).constData());
        return os_error(e);
    }
    step("source-deleted");
    return {};
}

// Same bytes in two different files (not two names of one file).
bool identical_files(const QString &a, const QString &b) {
    const auto sa = library::file_status(a), sb = library::file_status(b);
    if (!sa || !sb || sa->is_dir || sb->is_dir || sa->size != sb->size)
        return false;
    if (sa->device == sb->device && sa->inode == sb->inode)
        return false;
    try {
        return _full_sig(a, {}) == _full_sig(b, {});
    } catch (const FileError &) {
        return false;
    }
}

void write_manifest(const QString &run, const std::vector<Record> &records) {
    const QString file = run + QLatin1Char('/') + MANIFEST;
    if (records.empty()) {
        if (lexists(file) && !QFile::remove(file))
            throw ManifestError(QStringLiteral("cannot remove %1").arg(file).toStdString());
        return;
    }
    const core::fileio::WriteResult r = core::fileio::write_file(file, manifest_text(records));
    if (!r.ok())
        throw ManifestError(r.error.toStdString());
    step("manifest");
}

} // namespace

void set_step_hook(std::function<void(const char *)> hook) {
    std::lock_guard lock(g_hook_lock);
    g_hook = std::move(hook);
}

void set_force_copy_for_test(bool on) { g_force_copy = on; }

// ---- manifest --------------------------------------------------------------------------------

QByteArray manifest_text(const std::vector<Record> &records) {
    core::jsonvalue::Array list;
    for (const Record &r : records) {
        core::jsonvalue::Object o;
        o.insert(QStringLiteral("from"), r.from);
        o.insert(QStringLiteral("to"), r.to);
        o.insert(QStringLiteral("at"), r.at);
        list.push_back(core::jsonvalue::Value(std::move(o)));
    }
    core::jsonvalue::WriteOptions opt;
    opt.indent = 1;
    opt.ascii = false;
    return core::jsonvalue::write(core::jsonvalue::Value(std::move(list)), opt);
}

std::optional<std::vector<Record>> read_manifest(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<core::jsonvalue::Value> doc = core::jsonvalue::parse(f.readAll());
    if (!doc || !doc->is_array())
        return std::nullopt;
    std::vector<Record> out;
    for (const core::jsonvalue::Value &item : doc->to_array()) {
        if (!item.is_object())
            return std::nullopt;
        const core::jsonvalue::Object &o = item.to_object();
        const core::jsonvalue::Value *from = o.find(QStringLiteral("from"));
        const core::jsonvalue::Value *to = o.find(QStringLiteral("to"));
        const core::jsonvalue::Value *at = o.find(QStringLiteral("at"));
        if (!from || !to || !from->is_string() || !to->is_string() || to->to_string().isEmpty())
            return std::nullopt;
        out.push_back({from->to_string(), to->to_string(), at && at->is_string() ? at->to_string() : QString()});
    }
    return out;
}

// ---- review folders --------------------------------------------------------------------------

QString desktop_dir() {
    // Qt gives the XDG desktop folder of user-dirs.dirs (whatever its name, "שולחן העבודה" on a
    // Hebrew system), else ~/Desktop; a folder that is not there is no desktop to link from.
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!d.isEmpty() && QFileInfo(d).isDir())
        return d;
    return {};
}

QString _volume_root(const QString &path) {
    const QString abs = absolute(path);
    for (const QString &base : library::volume_bases()) {
        const QString prefix = QDir::cleanPath(base) + QLatin1Char('/');
        if (!abs.startsWith(prefix))
            continue;
        const QString rest = abs.mid(prefix.size());
        const QString name = rest.section(u'/', 0, 0);
        if (name.isEmpty() || rest == name)
            continue; // the volume folder itself, or a file lying directly in the base folder
        const QString vol = prefix + name;
        if (QFileInfo(vol).canonicalFilePath() != QLatin1String("/"))
            return vol;
    }
    return library::home_dir();
}

QString review_root(const QString &path) {
    const QString root = path.isEmpty() ? library::home_dir() : _volume_root(path);
    return QDir(root).filePath(REVIEW_DIR_NAME);
}

QStringList review_roots() {
    QStringList candidates{library::home_dir()};
    candidates << library::mac_volumes();
    QStringList out;
    for (const QString &c : candidates) {
        const QString r = QDir(c).filePath(REVIEW_DIR_NAME);
        if (QFileInfo(r).isDir() && !out.contains(r))
            out << r;
    }
    return out;
}

QString _shortcut_path(const QString &root) {
    const QString desktop = desktop_dir();
    if (desktop.isEmpty())
        return {};
    const QString base = parent_of(QDir::cleanPath(root));
    QString suffix;
    if (base != QDir::cleanPath(library::home_dir()))
        suffix = QStringLiteral(" (") + base.mid(base.lastIndexOf(u'/') + 1) + QLatin1Char(')');
    return QDir(desktop).filePath(REVIEW_DIR_NAME + suffix);
}

void make_shortcut(const QString &root) {
    const QString link = _shortcut_path(root);
    if (link.isEmpty()) {
        qCInfo(lcDuplicates, "duplicates: no desktop folder; no shortcut to %s", qUtf8Printable(root));
        return;
    }
    if (lexists(link))
        return;
    if (::symlink(QFile::encodeName(root).constData(), QFile::encodeName(link).constData()) != 0)
        qCCritical(lcDuplicates, "duplicates: desktop shortcut\n%s",
                   qUtf8Printable(link + QStringLiteral(": ") + os_error(errno)));
}

void _remove_shortcut(const QString &root) {
    const QByteArray link = QFile::encodeName(_shortcut_path(root));
    if (link.isEmpty())
        return;
    struct stat st;
    if (::lstat(link.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(link.constData());
}

QString _relative(const QString &path) {
    const QString abs = absolute(path);
    const QString rel = QDir(_volume_root(abs)).relativeFilePath(abs);
    if (rel.startsWith(QLatin1String(".."))) {
        qsizetype i = 0;
        while (i < abs.size() && (abs[i] == u'/' || abs[i] == u'\\'))
            ++i;
        return abs.mid(i);
    }
    return rel;
}

// ---- moving ----------------------------------------------------------------------------------

MoveResult move(const QStringList &paths, const MoveProgress &progress) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const int n = int(paths.size());
    MoveResult result;
    ActiveRuns active;
    QHash<QString, QString> run_of;              // review folder -> this call's run folder
    QHash<QString, std::vector<Record>> records; // run folder -> its records
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress(i, n);
        const QString &path = paths[i];
        const QString review = review_root(path);
        if (!run_of.contains(review)) {
            // Never a folder of an earlier run: two runs in one second get names of their own.
            QString run = QDir(review).filePath(stamp);
            for (int k = 2; lexists(run); ++k)
                run = QDir(review).filePath(QStringLiteral("%1 (%2)").arg(stamp).arg(k));
            run_of.insert(review, run);
            active.add(run);
        }
        const QString run = run_of.value(review);
        const QString target = QDir(run).filePath(_relative(path));
        QString error;
        if (lexists(target))
            error = QStringLiteral("File exists: ") + target;
        else if (!QDir().mkpath(parent_of(target)))
            error = QStringLiteral("cannot create folder ") + parent_of(target);
        if (error.isEmpty()) {
            // The record goes into the manifest before the file moves: a crash between the two
            // leaves a record whose file is not there yet (skipped by every reader), never a file
            // that no record names.
            std::vector<Record> &list = records[run];
            list.push_back({path, absolute(target), iso_now()});
            write_manifest(run, list);
            error = move_file(path, target);
            if (!error.isEmpty()) {
                list.pop_back();
                write_manifest(run, list);
            }
        }
        if (!error.isEmpty()) {
            qCWarning(lcDuplicates, "duplicates: could not move %s: %s", qUtf8Printable(path), qUtf8Printable(error));
            result.failed.emplace_back(path, error);
            continue;
        }
        result.moved << path;
        if (!result.runs.contains(run))
            result.runs << run;
    }
    if (progress)
        progress(n, n);
    for (const QString &run : result.runs)
        make_shortcut(parent_of(run));
    QStringList quoted;
    for (const QString &r : result.runs)
        quoted << QLatin1Char('\'') + r + QLatin1Char('\'');
    qCInfo(lcDuplicates, "duplicates: moved %d, failed %d → [%s]", int(result.moved.size()), int(result.failed.size()),
           qUtf8Printable(quoted.join(QStringLiteral(", "))));
    return result;
}

// ---- review runs -----------------------------------------------------------------------------

std::vector<RunSummary> runs() {
    QStringList candidates;
    for (const QString &root : review_roots()) {
        const QDir dir(root);
        if (!dir.isReadable())
            continue;
        for (const QString &name :
             dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted))
            candidates << dir.filePath(name);
    }
    const auto last = [](const QString &p) { return p.mid(p.lastIndexOf(u'/') + 1); };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const QString &a, const QString &b) { return last(a) > last(b); });
    std::vector<RunSummary> out;
    for (const QString &c : candidates) {
        const QString file = c + QLatin1Char('/') + MANIFEST;
        const QFileInfo info(file);
        if (!info.isFile()) {
            // A run folder of ours that a cut move or put-back left without its manifest holds
            // nothing but folders and temporaries: it goes, since no list could show it.
            const QFileInfo run(c);
            if (run.isDir() && !run.isSymLink() && is_run_name(run.fileName()) && !is_active(c) &&
                remove_leftover_run(c)) {
                qCInfo(lcDuplicates, "duplicates: removed a run folder a cut left empty: %s", qUtf8Printable(c));
                _remove_empty_root(parent_of(c));
            }
            continue;
        }
        const auto records = read_manifest(file);
        if (!records) {
            qCWarning(lcDuplicates, "duplicates: unreadable manifest, run not listed: %s", qUtf8Printable(file));
            continue;
        }
        RunSummary s{c, 0, 0};
        for (const Record &r : *records) {
            const QFileInfo to(r.to);
            if (!to.exists())
                continue;
            ++s.files;
            s.bytes += to.size();
        }
        out.push_back(s);
    }
    return out;
}

UndoResult undo(const QString &run) {
    const QString file = run + QLatin1Char('/') + MANIFEST;
    const auto records = read_manifest(file);
    if (!records)
        throw ManifestError(QStringLiteral("unreadable manifest %1").arg(file).toStdString());
    UndoResult result;
    std::vector<Record> kept;
    for (const Record &r : *records) {
        const QString &src = r.to, &dest = r.from;
        // A move across drives cut off during its copy left a part beside the file's place here.
        sweep_parts(src);
        if (!lexists(src))
            continue;
        QString error;
        if (lexists(dest)) {
            // A move across drives cut off after the copy reached its place: the same bytes stand
            // at both ends, and the copy in the run folder is the spare one.
            if (identical_files(src, dest) && QFile::remove(src)) {
                result.restored << dest;
                continue;
            }
            error = QStringLiteral("File exists: ") + dest;
        } else if (!QDir().mkpath(parent_of(absolute(dest)))) {
            error = QStringLiteral("cannot create folder ") + parent_of(absolute(dest));
        } else {
            error = move_file(src, dest);
        }
        if (error.isEmpty()) {
            result.restored << dest;
        } else {
            result.failed.emplace_back(dest, error);
            kept.push_back(r);
        }
    }
    if (!kept.empty()) {
        write_manifest(run, kept);
    } else {
        QFile::remove(file);
        // Only empty folders go; anything a record does not name stays where it is.
        QDirIterator it(run, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        QStringList dirs;
        while (it.hasNext()) {
            const QString p = it.next();
            const QFileInfo fi = it.fileInfo();
            if (fi.isDir() && !fi.isSymLink())
                dirs << p;
            else if (fi.fileName() == MANIFEST + QStringLiteral(".tmp"))
                QFile::remove(p);
            else
                result.left << p;
        }
        std::sort(dirs.begin(), dirs.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &d : dirs)
            QDir().rmdir(d);
        if (QDir().rmdir(run))
            _remove_empty_root(parent_of(run));
        if (!result.left.isEmpty())
            qCWarning(lcDuplicates, "duplicates: %d entries no record names were left in %s", int(result.left.size()),
                      qUtf8Printable(run));
    }
    qCInfo(lcDuplicates, "duplicates: put back %d, failed %d (%s)", int(result.restored.size()),
           int(result.failed.size()), qUtf8Printable(run));
    return result;
}

bool delete_run(const QString &run, const std::function<bool(const QString &)> &trash) {
    const bool ok = trash(run);
    if (ok)
        _remove_empty_root(parent_of(run));
    qCInfo(lcDuplicates, "duplicates: review folder %s to trash: %s", qUtf8Printable(run), ok ? "True" : "False");
    return ok;
}

void _remove_empty_root(const QString &root) {
    if (QDir().rmdir(root))
        _remove_shortcut(root);
}

} // namespace velmora::dupes::duplicates
