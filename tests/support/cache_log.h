#pragma once
// The transactions committed into an SQLite file's write-ahead log since the log last started
// again: the frames that end a commit (they carry the database's size after it) under the log's
// current salt. The log stays only while a connection to the file is open: keep one open meanwhile.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace velmora::test {

inline quint32 commits_in_log(const QString &db) {
    QFile f(db + QStringLiteral("-wal"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray log = f.readAll();
    if (log.size() < 32)
        return 0;
    const quint32 page = qFromBigEndian<quint32>(log.constData() + 8);
    const QByteArray salt = log.mid(16, 8);
    quint32 commits = 0;
    for (qsizetype at = 32; at + 24 + qsizetype(page) <= log.size(); at += 24 + page) {
        if (log.mid(at + 8, 8) != salt)
            break;
        if (qFromBigEndian<quint32>(log.constData() + at + 4) != 0)
            ++commits;
    }
    return commits;
}

} // namespace velmora::test
