#pragma once
// A small RAII layer over SQLite's C API: one connection, prepared statements, transactions.
// Every failure throws DbError with SQLite's message and result code.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::library {

class DbError : public std::runtime_error {
public:
    DbError(const QString &what, int code);
    int code() const { return m_code; }
    // The file is damaged or is not a database at all.
    bool damaged() const;
    // The file cannot serve as a database here: damaged, or it cannot be opened or written
    // (a folder in its place, no permission, a read-only file).
    bool unusable() const;

private:
    int m_code;
};

class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int i, const QString &v);
    Statement &bind(int i, double v);
    Statement &bind(int i, qint64 v);
    Statement &bind(int i, int v) { return bind(i, qint64(v)); }
    Statement &bind_null(int i);
    // Steps once: true while a row is ready.
    bool step();
    // Runs to the end and makes the statement ready for new values.
    void run();
    void reset();

    QString text(int col) const;
    // The text's UTF-8 bytes as SQLite holds them, until the next step.
    QByteArrayView text_utf8(int col) const;
    QByteArray blob(int col) const;
    // SQLite's storage class of the value (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, ...).
    int type(int col) const;
    double real(int col) const;
    qint64 integer(int col) const;
    bool is_null(int col) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<QByteArray> m_texts; // by parameter: the UTF-8 of the text bound there
};

class Db {
public:
    // Opens (creates when missing, its owner's alone) the file, or the SQLite URI when the path
    // begins with "file:"; statements meeting another connection's lock wait up to busy_ms before
    // they fail.
    explicit Db(const QString &path, int busy_ms = 10000);
    ~Db();
    // Opens another program's database read-only through a "file:" URI with mode=ro: nothing is
    // written. immutable tells SQLite that nobody writes the file meanwhile, so it makes no
    // shared-memory or log file beside it. Throws DbError (SQLITE_CANTOPEN for a path that is
    // not absolute).
    static std::unique_ptr<Db> open_read_only(const QString &path, int busy_ms, bool immutable = false);
    // A collation of that name comparing texts by code point (the order of their UTF-8 bytes).
    void add_ordinal_collation(const char *name);
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    void exec(const char *sql);
    sqlite3 *handle() const { return m_db; }

private:
    Db() = default;
    void open(const QByteArray &name, int flags, int busy_ms);
    sqlite3 *m_db = nullptr;
};

// BEGIN on construction; ROLLBACK on destruction unless commit() ran.
class Transaction {
public:
    explicit Transaction(Db &db);
    ~Transaction();
    void commit();

private:
    Db &m_db;
    bool m_done = false;
};

// Opens a file that only keeps what can be made again (a cache, a store refilled by a sync) and
// runs init on it (its tables). A damaged file is moved aside (name + ".damaged", replacing an
// older one), logged, and a new one made; other failures reach the caller.
std::unique_ptr<Db> open_rebuildable(const QString &path, int busy_ms, const std::function<void(Db &)> &init);

} // namespace velmora::library
