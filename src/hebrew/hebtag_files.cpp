/*
 * Reads and writes small JSON files, turning a failed save into an exception and a failed read
 * into an empty result.
 */
#include "hebrew/hebtag_files.h"

#include "core/fileio.h"
#include "core/paths.h"

#include <QFile>

#include <cerrno>

namespace velmora::hebrew::hebtag {

QString data_path(const QString &name) { return core::paths::data_dir() + QLatin1Char('/') + name; }

std::optional<core::jsonvalue::Value> load_json(const QString &path) {
    // A file that cannot be read ends here with no value, so callers see it just as they see a
    // missing one.
    const std::optional<QByteArray> text = core::fileio::read_own(path);
    if (!text)
        return std::nullopt;
    return core::jsonvalue::parse(*text);
}

QByteArray json_text(const core::jsonvalue::Value &data) {
    core::jsonvalue::WriteOptions layout;
    layout.indent = 0;
    layout.ascii = false;
    return core::jsonvalue::write(data, layout);
}

void save_json(const QString &path, const core::jsonvalue::Value &data) {
    // Every such file lies in the data folder: the owner's alone.
    errno = 0;
    // errno is cleared just before, so an error left by some earlier call is not reported as this
    // one's reason.
    const core::fileio::WriteResult r = core::fileio::write_file(path, json_text(data), core::fileio::OWNER_ONLY);
    if (!r.ok())
        throw WriteError("cannot save " + path.toStdString() + ": " + r.error.toStdString(), errno);
}

} // namespace velmora::hebrew::hebtag
