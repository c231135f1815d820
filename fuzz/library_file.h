#pragma once
// The readers of the DJ programs take a file: each input is written to one file of a private
// folder, made once per run.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace velmora::fuzzing {

inline QString input_file(const char *name, const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace velmora::fuzzing
