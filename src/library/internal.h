#pragma once
// Shared inside the library area only.
#include "core/guard.h"
#include "library/db.h"

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

namespace velmora::library::detail {

// "type: message" of the failure being handled, for the log.
inline QString failure_text() { return core::guard::describe(std::current_exception()).text(); }

// A connection to the tag cache with its table in place (the "added" and "unread" columns
// added when missing). Throws DbError.
std::unique_ptr<Db> open_cache(const QString &path);

// White space as this system defines it, trimmed from both ends.
QString trim_spaces(const QString &s);

} // namespace velmora::library::detail
