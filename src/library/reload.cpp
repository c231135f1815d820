// Start-up and the reloads of the DJ programs' libraries: each reload compares a cheap stamp of
// its program's files with the one of its last load and reads the files only when it differs.
#include "library/collections.h"
#include "library/filestatus.h"
#include "library/internal.h"
#include "library/library.h"
#include "library/nml.h"

#include <malloc.h>

namespace velmora::library {

namespace {

// A program's reader triple, stored field by field (each replaced whole).
void store(Shared<TrackMap> &tracks, Shared<NameMap> &lists, Shared<QList<HistorySet>> &history, ReaderTriple triple) {
    tracks.set(std::move(triple.tracks));
    lists.set(std::move(triple.playlists));
    history.set(std::move(triple.history));
}

// A failure of a reload, logged with what failed.
void log_failure(const QString &what) {
    qCCritical(lcLibrary).noquote() << what + u':' << detail::failure_text();
}

} // namespace

void Library::start() {
    reload_nml();
    reload_rb();
    reload_serato();
    reload_vdj();
    rebuild();
    rescan();
}

bool Library::reload_nml() {
    if (!use(QStringLiteral("traktor"))) {
        if (!m_nml.get()->empty() || !m_playlists.get()->empty()) {
            m_nml.set({});
            m_playlists.set({});
            m_nml_path.set(std::nullopt);
            m_nml_mtime.set(0.0);
            return true;
        }
        return false;
    }
    const std::optional<QString> path = find_collection();
    if (!path || path->isEmpty()) {
        qCWarning(lcLibrary, "Traktor collection.nml not found");
        return false;
    }
    // The file went away between the lookup and now: nothing changes, the next check looks again.
    const std::optional<FileStatus> st = file_status(*path);
    if (!st)
        return false;
    if (nml_path() == *path && nml_mtime() == st->mtime)
        return false;
    try {
        TrackMap tracks = load_nml(*path);
        NameMap lists;
        try {
            lists = load_playlists(*path);
        } catch (...) {
            log_failure(QStringLiteral("playlists"));
        }
        const int count = int(tracks.size());
        m_nml.set(std::move(tracks));
        m_playlists.set(std::move(lists));
        m_nml_path.set(*path);
        m_nml_mtime.set(st->mtime);
        qCInfo(lcLibrary, "Loaded %d Traktor entries from %s", count, qUtf8Printable(*path));
        // The parsed document (as big as the file) is gone: give its pages back to the system.
        ::malloc_trim(0);
        return true;
    } catch (...) {
        log_failure(QStringLiteral("Failed reading %1").arg(*path));
        return false;
    }
}

bool Library::reload_rb() {
    std::optional<QString> path;
    try {
        if (use(QStringLiteral("rekordbox")))
            path = readers.rekordbox->find_xml(settings);
    } catch (...) {
        log_failure(QStringLiteral("rekordbox xml lookup"));
        path.reset();
    }
    if (!path || path->isEmpty()) {
        if (!m_rb.get()->empty()) {
            store(m_rb, m_rb_playlists, m_rb_history, {});
            m_rb_path.set(std::nullopt);
            m_rb_mtime.set(0.0);
            return true;
        }
        return false;
    }
    const std::optional<FileStatus> st = file_status(*path);
    if (!st)
        return false;
    if (rb_path() == *path && *m_rb_mtime.get() == st->mtime)
        return false;
    try {
        ReaderTriple triple = readers.rekordbox->load(*path);
        store(m_rb, m_rb_playlists, m_rb_history, std::move(triple));
        m_rb_path.set(*path);
        m_rb_mtime.set(st->mtime);
        return true;
    } catch (...) {
        log_failure(QStringLiteral("Failed reading Rekordbox XML %1").arg(*path));
        return false;
    }
}

bool Library::reload_serato() {
    QStringList folders;
    std::optional<QString> database;
    Stamp stamp;
    try {
        const bool on = use(QStringLiteral("serato"));
        if (on) {
            folders = readers.serato->find_dirs(settings);
            database = readers.serato->find_sqlite();
        }
        stamp = readers.serato->stamp(folders);
        if (database)
            stamp += readers.serato->sqlite_stamp(*database);
    } catch (...) {
        log_failure(QStringLiteral("serato lookup"));
        return false;
    }
    if (folders.isEmpty() && !database) {
        if (!m_se.get()->empty()) {
            store(m_se, m_se_crates, m_se_history, {});
            m_se_dirs.set({});
            m_se_stamp.set(std::nullopt);
            return true;
        }
        return false;
    }
    if (folders == se_dirs() && *m_se_stamp.get() == std::optional<Stamp>(stamp))
        return false;
    try {
        ReaderTriple triple = readers.serato->load(folders, database);
        store(m_se, m_se_crates, m_se_history, std::move(triple));
        m_se_dirs.set(folders);
        m_se_stamp.set(stamp);
        return true;
    } catch (...) {
        log_failure(QStringLiteral("Failed reading Serato %1").arg(folders.join(QStringLiteral(", "))));
        return false;
    }
}

bool Library::reload_vdj() {
    std::optional<QString> home;
    std::optional<Stamp> stamp;
    try {
        if (use(QStringLiteral("virtualdj")))
            home = readers.virtualdj->find_home(settings);
        if (home)
            stamp = readers.virtualdj->stamp(*home);
    } catch (...) {
        log_failure(QStringLiteral("virtualdj lookup"));
        return false;
    }
    if (!home) {
        if (!m_vd.get()->empty()) {
            store(m_vd, m_vd_playlists, m_vd_history, {});
            m_vd_home.set(std::nullopt);
            m_vd_stamp.set(std::nullopt);
            return true;
        }
        return false;
    }
    if (vd_home() == home && *m_vd_stamp.get() == stamp)
        return false;
    try {
        ReaderTriple triple = readers.virtualdj->load(*home);
        store(m_vd, m_vd_playlists, m_vd_history, std::move(triple));
        m_vd_home.set(home);
        m_vd_stamp.set(stamp);
        return true;
    } catch (...) {
        log_failure(QStringLiteral("Failed reading VirtualDJ %1").arg(*home));
        return false;
    }
}

void Library::reload_nml_if_changed() {
    bool any = reload_nml();
    any = reload_rb() || any;
    any = reload_serato() || any;
    any = reload_vdj() || any;
    if (any)
        rebuild();
}

} // namespace velmora::library
