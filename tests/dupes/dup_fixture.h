#pragma once
// Files, songs and tracks for the duplicate finder's tests: plain files of given bytes, short real
// audio made once per test program with sox and lame, and library rows over them.
#include "qt_print.h"
#include "library/track.h"
#include "test_env.h"
#include "dupes/duplicates.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velmora::duptest {

inline void write_file(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray read_file(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that differ from every other seed's: a repeating pattern of the seed.
inline QByteArray bytes_of(int seed, qint64 size) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2654435761u * quint32(seed + 1);
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = char(x >> 24);
    }
    return b;
}

inline library::TrackPtr track(const QString &path, const QString &display = {}, int playcount = 0, int quality = 320) {
    auto t = std::make_shared<library::Track>(path);
    t->display = display;
    t->playcount = playcount;
    t->quality = quality;
    t->bitrate = quality == library::LOSSLESS_QUALITY ? 0 : quality;
    return t;
}

inline dupes::duplicates::Source source(const std::vector<library::TrackPtr> &tracks,
                                        const QStringList &in_traktor = {},
                                        const QMap<QString, QStringList> &playlists = {}) {
    dupes::duplicates::Source s;
    s.tracks = tracks;
    library::TrackMap nml;
    for (const QString &p : in_traktor)
        nml.insert_or_assign(library::path_key(p), library::SongEntry(p));
    library::NameMap lists;
    for (auto it = playlists.begin(); it != playlists.end(); ++it)
        lists.insert_or_assign(library::path_key(it.key()), it.value());
    s.nml = std::make_shared<const library::TrackMap>(std::move(nml));
    s.playlists = std::make_shared<const library::NameMap>(std::move(lists));
    return s;
}

// Short audio made once per test program: a sine of the given seconds as WAV, and that WAV as
// MP3 at a bit rate. Returns the cached file.
inline QString audio_cache() {
    static QTemporaryDir dir;
    return dir.path();
}

inline bool run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline QString wav(double seconds, int freq) {
    const QString out = QStringLiteral("%1/sine-%2-%3.wav").arg(audio_cache()).arg(seconds).arg(freq);
    if (!QFileInfo::exists(out)) {
        EXPECT_TRUE(run(QStringLiteral("sox"),
                        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                         QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), out, QStringLiteral("synth"),
                         QString::number(seconds), QStringLiteral("sine"), QString::number(freq)}))
            << "sox";
    }
    return out;
}

inline QString mp3(double seconds, int freq, int kbps) {
    const QString out = QStringLiteral("%1/sine-%2-%3-%4.mp3").arg(audio_cache()).arg(seconds).arg(freq).arg(kbps);
    if (!QFileInfo::exists(out)) {
        EXPECT_TRUE(
            run(QStringLiteral("lame"), {QStringLiteral("--silent"), QStringLiteral("-b"), QString::number(kbps),
                                         QStringLiteral("--cbr"), wav(seconds, freq), out}))
            << "lame";
    }
    return out;
}

inline void put(const QString &from, const QString &to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

// Every file below root (links as links) with the SHA-1 of its bytes, by path relative to root.
inline QMap<QString, QByteArray> tree(const QString &root) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi = it.fileInfo();
        out.insert(QDir(root).relativeFilePath(p),
                   fi.isSymLink() ? "link:" + fi.symLinkTarget().toUtf8()
                                  : QCryptographicHash::hash(read_file(p), QCryptographicHash::Sha1).toHex());
    }
    return out;
}

inline QStringList paths_of(const dupes::duplicates::Group &g) {
    QStringList out;
    for (const auto &c : g.copies)
        out << c->path;
    return out;
}

} // namespace velmora::duptest
