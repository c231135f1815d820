/*
 * Wraps one SQLite connection, its prepared statements and its transactions in objects whose
 * destructors release them, and turns failing result codes into DbError. Db prepares the file and
 * opens the handle; a Statement compiles SQL against it, then goes through bind, step, column
 * reads and reset. SQLite refuses new values on a statement that was stepped and not yet reset.
 * Connections are opened without SQLite's own mutex, so two threads must not use one at once.
 */
#include "library/db.h"

#include "core/fileio.h"
#include "library/internal.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include <sqlite3.h>

namespace velmora::library {

namespace {
[[noreturn]] void fail(sqlite3 *db, int rc, const char *what) {
    const QString msg = QString::fromUtf8(what) + QStringLiteral(": ") +
                        QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    throw DbError(msg, rc);
}
} // namespace

DbError::DbError(const QString &what, int code) : std::runtime_error(what.toStdString()), m_code(code) {}

bool DbError::damaged() const {
    // Extended codes keep the primary code in their low byte: 779 (SQLITE_CORRUPT_INDEX) & 0xff is
    // 11, SQLITE_CORRUPT.
    const int primary = m_code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool DbError::unusable() const {
    const int primary = m_code & 0xff;
    return damaged() || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_READONLY;
}

Statement::Statement(sqlite3 *db, const char *sql) : m_db(db) {
    // Only the first statement in sql is compiled; a tail after it is ignored.
    const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc, "prepare");
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement &Statement::bind(int i, const QString &v) {
    // The text's UTF-8 stays with the statement while it is bound (SQLite makes no copy of its
    // own); the one bound there before goes once it no longer is.
    QByteArray utf8 = v.toUtf8();
    const int rc = sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind");
    if (std::size_t(i) >= m_texts.size())
        m_texts.resize(std::size_t(i) + 1);
    // Moving a QByteArray hands over its heap buffer, so the address given to SQLite stays valid
    // here and when the vector grows.
    m_texts[std::size_t(i)] = std::move(utf8);
    return *this;
}

Statement &Statement::bind(int i, double v) {
    const int rc = sqlite3_bind_double(m_stmt, i, v);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind");
    return *this;
}

Statement &Statement::bind(int i, qint64 v) {
    const int rc = sqlite3_bind_int64(m_stmt, i, v);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind");
    return *this;
}

Statement &Statement::bind_null(int i) {
    const int rc = sqlite3_bind_null(m_stmt, i);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Without the reset the statement could not be bound again after the throw. It keeps the
    // bindings and the failed step's error message, which fail reads next.
    sqlite3_reset(m_stmt);
    fail(m_db, rc, "step");
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QString Statement::text(int col) const {
    // The text call comes first because it may convert the value to UTF-8; the byte count is then
    // that of the converted text.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col)) : QString();
}

QByteArrayView Statement::text_utf8(int col) const {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    return p ? QByteArrayView(p, sqlite3_column_bytes(m_stmt, col)) : QByteArrayView();
}

double Statement::real(int col) const { return sqlite3_column_double(m_stmt, col); }
qint64 Statement::integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
bool Statement::is_null(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

QByteArray Statement::blob(int col) const {
    const void *p = sqlite3_column_blob(m_stmt, col);
    return p ? QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, col)) : QByteArray();
}

// Ask this before text() or blob(): once a read has converted the value, SQLite leaves the
// reported type undefined.
int Statement::type(int col) const { return sqlite3_column_type(m_stmt, col); }

Db::Db(const QString &path, int busy_ms) {
    // Every database the program writes is its own, in its data folder: its owner's alone, and
    // never reached through a link (one planted there is set aside, as are links, hard links and
    // pipes at the names of its journal and write-ahead files, which SQLite opens itself).
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    // An empty name and ":memory:" name no file on disk, and a "file:" URI is not a plain path
    // that a suffix could be added to.
    if (!path.isEmpty() && path != QLatin1String(":memory:") && !path.startsWith(QLatin1String("file:"))) {
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            core::fileio::set_aside_planted(path + QLatin1String(suffix));
        core::fileio::make_private_file(path);
        flags |= SQLITE_OPEN_NOFOLLOW;
    }
    open(path.toUtf8(), flags, busy_ms);
}

std::unique_ptr<Db> Db::open_read_only(const QString &path, int busy_ms, bool immutable) {
    if (!QFileInfo(path).isAbsolute())
        throw DbError(QStringLiteral("open: not an absolute path: ") + path, SQLITE_CANTOPEN);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded() + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
    std::unique_ptr<Db> db(new Db());
    db->open(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, busy_ms);
    return db;
}

namespace {
int ordinal(void *, int n1, const void *a, int n2, const void *b) {
    const int c = std::memcmp(a, b, std::size_t(std::min(n1, n2)));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}
} // namespace

// A collation belongs to one connection, so each connection whose SQL names it has to register it
// first.
void Db::add_ordinal_collation(const char *name) {
    const int rc = sqlite3_create_collation_v2(m_db, name, SQLITE_UTF8, nullptr, ordinal, nullptr);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "collation");
}

void Db::open(const QByteArray &name, int flags, int busy_ms) {
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and the message lives in it,
        // so it is copied before the close. Nulling m_db matters for open_read_only, where the
        // finished Db object is still destroyed and would close the handle twice.
        DbError e(QStringLiteral("open: ") + QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)), rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw e;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busy_ms);
}

// With statements still alive, close_v2 puts off the real close until the last one is finalized,
// so a Statement may be destroyed after its Db.
Db::~Db() { sqlite3_close_v2(m_db); }

void Db::exec(const char *sql) {
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DbError(msg, rc);
    }
}

Transaction::Transaction(Db &db) : m_db(db) { m_db.exec("BEGIN"); }

Transaction::~Transaction() {
    // Also reached when COMMIT threw, as m_done is set only after it succeeds. Db::exec is not
    // used because a throw during unwinding would end the program; a failed ROLLBACK is ignored.
    if (!m_done) {
        char *err = nullptr;
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, &err);
        sqlite3_free(err);
    }
}

void Transaction::commit() {
    m_db.exec("COMMIT");
    m_done = true;
}

std::unique_ptr<Db> open_rebuildable(const QString &path, int busy_ms, const std::function<void(Db &)> &init) {
    // SQLite reads the file lazily, so damage often shows only in init, which therefore runs
    // inside the attempt. It may run twice, each time on a new Db. A throw destroys the Db before
    // the handler starts, so the file is closed when it is moved.
    const auto attempt = [&] {
        auto db = std::make_unique<Db>(path, busy_ms);
        init(*db);
        return db;
    };
    try {
        return attempt();
    } catch (const DbError &e) {
        if (!e.damaged())
            throw;
        core::fileio::set_aside(path);
        // The rollback journal belongs to the file just moved and must not lie beside the new one
        // under the same name.
        QFile::remove(path + QStringLiteral("-journal"));
        qCWarning(lcLibrary, "%s was damaged (%s); moved it aside and started a new one",
                  qUtf8Printable(QFileInfo(path).fileName()), e.what());
        return attempt();
    }
}

} // namespace velmora::library
