#include "hebrew/hebtag_files.h"

#include "core/fileio.h"
#include "core/paths.h"

#include <QFile>

namespace velmora::hebtag {

QString data_path(const QString &name) { return paths::data_dir() + QLatin1Char('/') + name; }

std::optional<jsonvalue::Value> load_json(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return jsonvalue::parse(f.readAll());
}

QByteArray json_text(const jsonvalue::Value &data) {
    jsonvalue::WriteOptions layout;
    layout.indent = 0;
    layout.ascii = false;
    return jsonvalue::write(data, layout);
}

void save_json(const QString &path, const jsonvalue::Value &data) {
    // Every such file lies in the data folder: the owner's alone.
    const fileio::WriteResult r = fileio::write_file(path, json_text(data), fileio::OWNER_ONLY);
    if (!r.ok())
        throw WriteError("cannot save " + path.toStdString() + ": " + r.error.toStdString());
}

} // namespace velmora::hebtag
