// Start-up and the reloads of the DJ programs' libraries: each reload compares a cheap stamp of
// its program's files with the one of its last load and reads the files only when it differs.
// They run on the library's worker; the GUI thread only asks for them.
#include "library/collections.h"
#include "library/filestatus.h"
#include "library/internal.h"
#include "library/library.h"
#include "library/rekordbox/rekordbox_xml.h"
#include "library/serato/serato_db.h"
#include "library/traktor/nml.h"
#include "library/virtualdj/virtualdj_db.h"

#include <malloc.h>

namespace velmora::library {

namespace {

// A failure of a reload, logged with what failed.
void log_failure(const QString &what) { qCCritical(lcLibrary).noquote() << what + u':' << detail::failure_text(); }

} // namespace

ForeignPtr make_reader(Program p) {
    switch (p) {
    case Program::Rekordbox: return std::make_shared<rekordbox_xml::RekordboxLibrary>();
    case Program::Serato: return std::make_shared<serato_db::SeratoLibrary>();
    case Program::VirtualDj: break;
    }
    return std::make_shared<virtualdj_db::VirtualDjLibrary>();
}

std::shared_ptr<const Library::Foreign> Library::foreign(Program p) const { return source(p).state.get(); }

void Library::set_reader(Program p, ForeignPtr reader) { source(p).reader.store(std::move(reader)); }

QList<HistorySet> Library::foreign_history() const {
    QList<HistorySet> all;
    for (Program p : PROGRAMS)
        all += foreign(p)->data.history;
    return all;
}

QStringList Library::se_dirs() const { return foreign(Program::Serato)->where.places; }

// ----- the worker

void Library::start() { ask(true); }

void Library::refresh() { ask(false); }

void Library::ask(bool scan_after) {
    std::lock_guard lock(m_work_lock);
    if (m_stopping)
        return;
    m_refresh_asked = true;
    m_work_pending = true;
    m_scan_after = m_scan_after || scan_after;
    if (!m_worker.joinable())
        m_worker = std::thread([this] { work(); });
    m_work_cv.notify_all();
}

void Library::wait_for_refresh() {
    std::unique_lock lock(m_work_lock);
    m_work_cv.wait(lock, [this] { return !m_work_pending && m_removals.empty() && !m_work_busy; });
}

void Library::work() {
    std::unique_lock lock(m_work_lock);
    for (;;) {
        m_work_cv.wait(lock, [this] { return m_work_pending || !m_removals.empty() || m_stopping; });
        // Songs asked to be taken out leave the cache even when the library goes.
        const std::vector<Removal> removals = std::exchange(m_removals, {});
        if (m_stopping) {
            lock.unlock();
            for (const Removal &r : removals)
                take_out(r);
            break;
        }
        // Asks that came while one ran are served by one more run.
        const bool refresh = std::exchange(m_work_pending, false);
        const bool scan_after = std::exchange(m_scan_after, false);
        m_work_busy = true;
        lock.unlock();
        for (const Removal &r : removals)
            take_out(r);
        try {
            // At start-up the cache's songs are published even when no program has any.
            if ((refresh && reload_all()) || scan_after || !removals.empty())
                rebuild();
        } catch (...) {
            log_failure(refresh ? QStringLiteral("library refresh") : QStringLiteral("library rebuild"));
        }
        if (scan_after && !m_stopping)
            rescan();
        if (refresh) {
            lock.lock();
            if (!m_work_pending)
                m_refresh_asked = false;
            lock.unlock();
            if (on_refresh_done)
                on_refresh_done();
        }
        lock.lock();
        m_work_busy = false;
        m_work_cv.notify_all();
    }
}

// ----- the reloads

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
        Collection read = load_collection(*path);
        const int count = int(read.tracks.size());
        m_nml.set(std::move(read.tracks));
        m_playlists.set(std::move(read.playlists));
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

bool Library::reload(Program p) {
    ProgramSource &src = source(p);
    const ForeignPtr reader = src.reader.load();
    const QString name = program_name(p);
    const std::shared_ptr<const Foreign> old = src.state.get();
    auto clear = [&] {
        if (old->where.empty() && old->data.tracks.empty() && old->data.playlists.empty() &&
            old->data.history.isEmpty())
            return false;
        src.state.set({});
        return true;
    };
    if (!reader || !use(program_key(p)))
        return clear();
    Location where;
    try {
        where = reader->locate(settings);
    } catch (...) {
        log_failure(name + QStringLiteral(" lookup"));
        if (!reader->lookup_failure_clears())
            return false;
        where = {};
    }
    if (where.empty())
        return clear();
    std::optional<Stamp> stamp;
    try {
        stamp = reader->stamp(where);
    } catch (...) {
        log_failure(name + QStringLiteral(" lookup"));
        return false;
    }
    if (!stamp)
        return false;
    if (old->where == where && old->stamp == stamp)
        return false;
    try {
        ReaderTriple triple = reader->load(where);
        src.state.set({where, stamp, std::move(triple)});
        ::malloc_trim(0);
        return true;
    } catch (...) {
        QStringList what = where.places;
        if (!where.database.isEmpty())
            what << where.database;
        log_failure(QStringLiteral("Failed reading %1 %2").arg(name, what.join(QStringLiteral(", "))));
        return false;
    }
}

bool Library::reload_all() {
    std::lock_guard lock(m_reload_lock);
    bool any = reload_nml();
    for (Program p : PROGRAMS)
        any = reload(p) || any;
    return any;
}

void Library::reload_nml_if_changed() {
    if (reload_all())
        rebuild();
}

} // namespace velmora::library
