#pragma once
// The loader's logger ("velmora.ui", shared with the search window) and the failure record it writes.
#include <QLoggingCategory>
#include <QString>

#include <exception>

namespace velmora::loader {

Q_DECLARE_LOGGING_CATEGORY(lcLoader)

// Logs a caught failure at error level as `what` followed by the failure's type and message.
void log_failure(const char *what, std::exception_ptr e) noexcept;
// "CopyAction", "MoveAction", "LinkAction" or "IgnoreAction".
QString action_name(Qt::DropAction action);

} // namespace velmora::loader
