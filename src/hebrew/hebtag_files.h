#pragma once
// The Hebrew tags' small files in the data folder (the registry, the Traktor queue, the safety
// net's journals, the whole-library backups): JSON with an indent of 0 and non-ASCII as it is,
// written whole.
#include "core/jsonvalue.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::hebrew::hebtag {

// The failure of a tag write or of saving one of these files.
struct WriteError : std::runtime_error {
    // `error`: the system's reason (errno) where the system refused the step, else 0.
    explicit WriteError(const std::string &what, int error_ = 0) : std::runtime_error(what), error(error_) {}
    int error = 0;
};

QString data_path(const QString &name);
// The JSON value of a file; none when missing, unreadable or not JSON.
std::optional<core::jsonvalue::Value> load_json(const QString &path);
// JSON text with indent 0, members in the order they were added and non-ASCII as it is.
QByteArray json_text(const core::jsonvalue::Value &data);
// Written whole (temporary file, flushed and synced, atomic rename). Throws WriteError.
void save_json(const QString &path, const core::jsonvalue::Value &data);

} // namespace velmora::hebrew::hebtag
