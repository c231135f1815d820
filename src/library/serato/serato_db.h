#pragma once
// Serato's library: the record format of its "_Serato_" folders ("database V2", crates, session
// files), Serato 5's library database "master.sqlite" (opened read-only), the library load that
// prefers the latter, and the songs on Serato's decks now. Nothing here writes Serato's files.
#include "library/foreign.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora::library {
class Db;
}

namespace velmora::library::serato_db {

inline constexpr int MIN_SECONDS = 30;
inline constexpr int LIVE_HOURS = 12;
inline constexpr const char *COLLATIONS[] = {"serato_asset_string_comparator", "serato_string_comparator",
                                             "serato_path_comparator"};

// A library file that ends inside a record while Serato may be writing it: the load fails so
// the library keeps what it had and reads again once Serato is done.
class CutShort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ----- the record layer

struct Record {
    QLatin1StringView tag; // four Latin-1 characters
    QByteArrayView payload;
};

// The records of one level of bytes, in order; stops quietly before a record cut off by the end
// (cut() then says so) or before a tail of fewer than 8 bytes.
class Records {
public:
    explicit Records(QByteArrayView bytes) : m_bytes(bytes) {}
    // The next record, or none at the end.
    std::optional<Record> next() {
        const qsizetype n = m_bytes.size();
        if (m_pos + 8 > n)
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.data()) + m_pos;
        const quint64 len = (quint64(p[4]) << 24) | (quint64(p[5]) << 16) | (quint64(p[6]) << 8) | quint64(p[7]);
        if (quint64(m_pos) + 8 + len > quint64(n)) {
            m_cut = true;
            return std::nullopt;
        }
        Record r{QLatin1StringView(m_bytes.data() + m_pos, 4), m_bytes.sliced(m_pos + 8, qsizetype(len))};
        m_pos += 8 + qsizetype(len);
        return r;
    }
    // Whether the walk ended at a record whose length runs past the end.
    bool cut() const { return m_cut; }
    // The bytes of the records walked so far.
    qsizetype read() const { return m_pos; }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    bool m_cut = false;
};

// Calls `each` with the payload of every record tagged `inner` inside a top-level record tagged
// `outer`, in order. Returns whether the top level ended at a record cut off by the end.
template <typename Each>
bool for_each_nested(QByteArrayView bytes, QLatin1StringView outer, QLatin1StringView inner, Each &&each) {
    Records top(bytes);
    while (const std::optional<Record> r = top.next()) {
        if (r->tag != outer)
            continue;
        Records nested(r->payload);
        while (const std::optional<Record> f = nested.next())
            if (f->tag == inner)
                each(f->payload);
    }
    return top.cut();
}

QString text(QByteArrayView payload);
double number(const QString &text);
// number of the payload's text.
double number_of(QByteArrayView payload);
quint64 uint_of(QByteArrayView payload);
QByteArray read_all(const QString &path);

// ----- folders, paths, stamp

QStringList find_dirs(const core::settings::Settings *settings);
Stamp stamp(const QStringList &dirs);
QString drive_root(const QString &serato_dir);
std::optional<QString> to_path(const QString &rel, const QString &root);

// ----- database V2, crates, sessions

// A file of the folder that ends inside a record: the records before it were read.
struct Cut {
    QString file;
    std::optional<FileStatus> before; // the file's status when its read began
    qsizetype read = 0, size = 0;     // the bytes of the records read whole, and of the file
    std::size_t songs = 0;            // the songs read before the cut
};
// Told of a cut; may throw to end the read.
using OnCut = std::function<void(const Cut &)>;

TrackMap read_database(const QString &serato_dir, const OnCut &on_cut = {});
NameMap read_crates(const QString &serato_dir, const OnCut &on_cut = {});

struct Play {
    quint64 start = 0;
    QString path;
};
QList<Play> read_session(const QString &path);
QList<HistorySet> read_history(const QString &serato_dir);

// ----- Serato 5's database

std::optional<QString> find_sqlite();
Stamp sqlite_stamp(const QString &db_path);
std::unique_ptr<Db> open_sql(const QString &db_path);
QString sql_root();
QStringList drive_roots();
std::map<qint64, QString> location_roots(Db &db);
// Forgets the roots found so far; for tests.
void clear_location_cache();
ReaderTriple load_sqlite(const QString &db_path);

// The whole library: Serato 5's database when given and readable, else the folders. A file cut
// short is read as far as it goes and logged; with damaged given, one that DamagedFiles says to
// keep makes the load throw CutShort instead, so the library keeps the songs it had.
ReaderTriple load(const QStringList &dirs, const QString &sqlite, DamagedFiles *damaged = nullptr);

// ----- Serato's decks now

using Decks = std::map<int, std::pair<double, QString>>; // deck -> (load time, full path)
Decks loaded_now_sqlite(const QString &db_path);
Decks loaded_now(const QString &session_path);
std::optional<QString> live_session(const QStringList &dirs);
Decks loaded_now_any(const QStringList &dirs);
std::optional<QString> on_air(const QStringList &dirs);

class SeratoLibrary : public ForeignLibrary {
public:
    Program program() const override { return Program::Serato; }
    Location locate(const core::settings::Settings *settings) override;
    std::optional<Stamp> stamp(const Location &where) override;
    ReaderTriple load(const Location &where) override;
    DamagedFiles damaged;
};

} // namespace velmora::library::serato_db
