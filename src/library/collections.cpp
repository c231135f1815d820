// Traktor's libraries and the choice of the collection the system uses.
#include "library/collections.h"

#include "core/osflags.h"
#include "core/fileio.h"
#include "core/paths.h"
#include "library/filestatus.h"
#include "library/places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

namespace velmora::library {

namespace {

// Hooks are copied under the lock and called after it is released. The mutex is not recursive, so
// a hook that came back into this module would otherwise deadlock.
QMutex g_lock; // guards the module state below
std::function<QString()> g_choice;
std::function<std::optional<Version>()> g_version_source;
// An empty string is different from none: the file was read and gave nothing, and it is not read
// again.
std::optional<QString> g_last; // remembered collection; none until first read

QString memory_file() { return QDir(core::paths::data_dir()).filePath(QStringLiteral("traktor_collection.txt")); }

// Throws when the status cannot be read, for instance when the file vanished after it was listed.
// The exception passes through latest() and pick_collection() to the callers of find_collection()
// and choice_mismatch().
double mtime(const QString &path) {
    const std::optional<FileStatus> st = file_status(path);
    if (!st)
        throw std::runtime_error(("cannot read the status of " + path).toStdString());
    return st->mtime;
}

// The latest modified of the paths; on equal times the first.
QString latest(const QStringList &paths) {
    QString best;
    double best_time = 0;
    for (const QString &p : paths) {
        const double t = mtime(p);
        if (best.isEmpty() || t > best_time) {
            best = p;
            best_time = t;
        }
    }
    return best;
}

// An empty version, from a folder without a number, matches nothing; the tests also keep first()
// off an empty list. {4, 4, 2} and {4, 1} match.
bool same_major(const Version &a, const Version &b) { return !a.isEmpty() && !b.isEmpty() && a.first() == b.first(); }

} // namespace

QString documents_dir() {
    if (core::is_mac)
        return QDir(home_dir()).filePath(QStringLiteral("Documents"));
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir(home_dir()).filePath(QStringLiteral("Documents")) : docs;
}

QStringList collections() {
    QStringList out;
    const QDir ni(QDir(documents_dir()).filePath(QStringLiteral("Native Instruments")));
    if (!ni.exists())
        return out;
    // The order is whatever the file system gives, so callers that need one must sort. It also
    // decides which file latest() returns on equal times.
    const QStringList names = ni.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1String("Traktor")))
            continue;
        const QString file = ni.filePath(name) + QStringLiteral("/collection.nml");
        if (QFileInfo::exists(file))
            out << file;
    }
    return out;
}

QString folder_name(const QString &collection_path) {
    return collection_path.isEmpty() ? QString() : QFileInfo(QFileInfo(collection_path).path()).fileName();
}

Version folder_version(const QString &collection_path) {
    // Takes the dotted number at the end of the name, with any spaces after it: "Traktor 4.4.2"
    // gives {4, 4, 2}, while "Traktor 3 old" gives an empty version. The spaces are listed one by
    // one since \s, without the Unicode option, misses those such as U+2003.
    static const QRegularExpression re(QStringLiteral("(\\d+(?:\\.\\d+)*)[\\x{0009}-\\x{000D}\\x{001C}-\\x{0020}"
                                                      "\\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}"
                                                      "\\x{2029}\\x{202F}\\x{205F}\\x{3000}]*$"));
    Version v;
    const QRegularExpressionMatch m = re.match(folder_name(collection_path));
    if (!m.hasMatch())
        return v;
    for (const QString &part : m.captured(1).split(u'.'))
        v << part.toInt();
    return v;
}

std::optional<Version> running_traktor() {
    std::function<std::optional<Version>()> source;
    {
        QMutexLocker lock(&g_lock);
        source = g_version_source;
    }
    // A failing source is logged and counts as no running Traktor, so callers fall back to the
    // remembered or newest collection.
    try {
        if (!source)
            return std::nullopt;
        return source();
    } catch (const std::exception &e) {
        qCCritical(lcLibrary, "traktor version: %s", e.what());
    } catch (...) {
        qCCritical(lcLibrary, "traktor version: unknown failure");
    }
    return std::nullopt;
}

// Goes from the surest sign to the weakest: the folder of exactly the running version, the latest
// modified one of the same major version, the remembered one, the newest. With {4, 4, 2} running
// and folders 4.4.1, 4.1.0 and 3.11, the choice is between the first two by time.
QString pick_collection(const QStringList &files, const std::optional<Version> &running, const QString &last,
                        const QString &newest) {
    if (running && !running->isEmpty()) {
        for (const QString &f : files)
            if (folder_version(f) == *running)
                return f;
        QStringList major;
        for (const QString &f : files)
            if (same_major(folder_version(f), *running))
                major << f;
        if (!major.isEmpty())
            return latest(major);
    }
    // A remembered collection that is no longer on the disk is passed over.
    if (files.contains(last))
        return last;
    return newest;
}

std::optional<QString> find_collection() {
    const QStringList files = collections();
    if (files.isEmpty())
        return std::nullopt;
    const QString newest = latest(files);
    const std::optional<Version> running = running_traktor();

    QString last;
    {
        QMutexLocker lock(&g_lock);
        // The lock is held during the read, so two threads cannot both load the file. A failed
        // read is stored as an empty string, which matches no collection.
        if (!g_last) {
            g_last = QString::fromUtf8(core::fileio::read_own(memory_file()).value_or(QByteArray())).trimmed();
        }
        last = *g_last;
    }

    const QString path = pick_collection(files, running, last, newest);

    // Remembers a path only if its major version is the running one. If Traktor 4 runs and just a
    // Traktor 3 folder exists, the result is a fallback and must not replace the memory.
    if (running && !running->isEmpty() && path != last && same_major(folder_version(path), *running)) {
        {
            QMutexLocker lock(&g_lock);
            g_last = path;
        }
        // A failure is told once: the write is tried again only for another path.
        const QString dir = core::paths::data_dir();
        // With an empty data directory the file name would resolve against the working directory,
        // so nothing is written then.
        if (dir.isEmpty() || !core::fileio::write_private(memory_file(), path.toUtf8()))
            qCWarning(lcLibrary, "could not remember the Traktor collection");
    }

    // Comes after the remembering, so the user's choice decides the result but does not change
    // what is stored. A choice that names no present folder is ignored.
    const QString choice = collection_choice();
    if (!choice.isEmpty())
        for (const QString &f : files)
            if (folder_name(f) == choice)
                return f;
    return path;
}

QList<TraktorFolder> traktor_folders() {
    QStringList files = collections();
    // Comparing b with a puts the highest version first, number by number: 4.10 before 4.9, and
    // 4.4.2 before 4.4. Folders without a version come last, and equal ones keep their listed
    // order.
    std::stable_sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        const Version va = folder_version(a), vb = folder_version(b);
        return std::lexicographical_compare(vb.begin(), vb.end(), va.begin(), va.end());
    });
    static const QRegularExpression entries(QStringLiteral("<COLLECTION ENTRIES=\"(\\d+)\""));
    QList<TraktorFolder> out;
    for (const QString &f : files) {
        TraktorFolder entry{folder_name(f), std::nullopt};
        QFile file(f);
        if (file.open(QIODevice::ReadOnly)) {
            // The first 4000 characters; undecodable bytes replaced.
            QStringDecoder decode(QStringDecoder::Utf8);
            // A UTF-8 character takes at most 4 bytes, so 16000 bytes are enough for 4000
            // characters, and a large collection is not read whole.
            QString head = decode(file.read(4000 * 4));
            if (head.size() > 4000)
                head.truncate(4000);
            const QRegularExpressionMatch m = entries.match(head);
            if (m.hasMatch()) {
                bool ok = false;
                const int n = m.captured(1).toInt(&ok);
                // A count too large for an int leaves songs empty, as does a file that cannot be
                // opened or has no such entry; the folder is listed all the same.
                if (ok)
                    entry.songs = n;
            }
        }
        out << entry;
    }
    return out;
}

std::optional<ChoiceMismatch> choice_mismatch() {
    const QStringList files = collections();
    const std::optional<Version> running = running_traktor();
    const QString choice = collection_choice();
    if (!running || running->isEmpty())
        return std::nullopt;
    // Also covers the automatic setting: an empty choice equals no folder name, as every listed
    // one starts with "Traktor".
    if (std::none_of(files.begin(), files.end(), [&](const QString &f) { return folder_name(f) == choice; }))
        return std::nullopt;
    // With last and newest empty, a path comes back only through the running version. With
    // "Traktor 3.11" chosen, {4, 4, 2} running and a folder "Traktor 4.4.2" present, the two names
    // are returned as a mismatch; with no folder of the running major version the name is empty
    // and there is none.
    const QString path = pick_collection(files, running, QString(), QString());
    const QString name = folder_name(path);
    if (!name.isEmpty() && name != choice)
        return ChoiceMismatch{choice, name};
    return std::nullopt;
}

// A call already under way in another thread finishes with the copy of the old hook it took.
void set_collection_choice(std::function<QString()> hook) {
    QMutexLocker lock(&g_lock);
    g_choice = std::move(hook);
}

QString collection_choice() {
    std::function<QString()> hook;
    {
        QMutexLocker lock(&g_lock);
        hook = g_choice;
    }
    return hook ? hook() : QString();
}

void set_traktor_version_source(std::function<std::optional<Version>()> source) {
    QMutexLocker lock(&g_lock);
    g_version_source = std::move(source);
}

void forget_last_collection() {
    QMutexLocker lock(&g_lock);
    g_last.reset();
}

} // namespace velmora::library
