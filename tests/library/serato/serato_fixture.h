#pragma once
// Serato's files as Serato writes them, for the tests: records, session entries, folders and a
// Serato 5 library database.
#include "library/db.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <map>

namespace velmora::library::testing {

inline QByteArray be32(quint64 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xff);
    return b;
}

// One record: tag, big-endian length, payload.
inline QByteArray rec(const char *tag, const QByteArray &payload) {
    return QByteArray(tag, 4) + be32(payload.size()) + payload;
}

inline QByteArray utf16(const QString &s) {
    QByteArray b;
    for (QChar c : s) {
        b += char(c.unicode() >> 8);
        b += char(c.unicode() & 0xff);
    }
    return b;
}

// A song of "database V2" or a crate: the fields as (tag, payload).
inline QByteArray otrk(const std::vector<std::pair<const char *, QByteArray>> &fields) {
    QByteArray p;
    for (const auto &[tag, value] : fields)
        p += rec(tag, value);
    return rec("otrk", p);
}

// One session entry: numbered fields, each id, length and value.
inline QByteArray entry(const std::map<quint32, QByteArray> &fields) {
    QByteArray adat;
    for (const auto &[id, value] : fields)
        adat += be32(id) + be32(value.size()) + value;
    return rec("oent", rec("adat", adat));
}

// A play as Serato logs it: the path, its start, its seconds and the played flag.
inline QByteArray play(const QString &path, quint32 start, quint32 seconds = 120, bool played = true) {
    return entry(
        {{2, utf16(path)}, {28, be32(start)}, {45, be32(seconds)}, {50, QByteArray(1, played ? '\x01' : '\0')}});
}

inline void write_bytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline void touch(const QString &path) { write_bytes(path, "ID3"); }

// Serato 5's library database with the tables and columns the reader uses, in WAL mode.
inline std::unique_ptr<Db> make_serato5(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    auto db = std::make_unique<Db>(path);
    for (const char *name : {"serato_asset_string_comparator", "serato_string_comparator", "serato_path_comparator"})
        db->add_ordinal_collation(name);
    db->exec("PRAGMA journal_mode=WAL");
    db->exec(
        "CREATE TABLE location (id INTEGER PRIMARY KEY, uuid BLOB);"
        "CREATE TABLE asset (id INTEGER PRIMARY KEY, location_id INTEGER, "
        "portable_id TEXT COLLATE serato_path_comparator, name TEXT COLLATE serato_asset_string_comparator, "
        "artist TEXT, album TEXT, genre TEXT, bpm REAL, key TEXT, file_bit_rate REAL, file_size INTEGER, "
        "dj_play_count INTEGER);"
        "CREATE INDEX asset_path ON asset (portable_id);"
        "CREATE TABLE container (id INTEGER PRIMARY KEY, name TEXT COLLATE serato_string_comparator, type INTEGER);"
        "CREATE TABLE location_container (id INTEGER PRIMARY KEY, container_id INTEGER);"
        "CREATE TABLE container_asset (id INTEGER PRIMARY KEY, location_container_id INTEGER, asset_id INTEGER);"
        "CREATE TABLE history_session (id INTEGER PRIMARY KEY, start_time INTEGER, end_time INTEGER);"
        "CREATE TABLE history_entry (id INTEGER PRIMARY KEY, session_id INTEGER, deck INTEGER, start_time INTEGER, "
        "end_time INTEGER, played INTEGER, location_id INTEGER, portable_id TEXT);"
        "INSERT INTO location (id, uuid) VALUES (2, x'0102');");
    return db;
}

} // namespace velmora::library::testing
