#pragma once
// The maker's server: its base address, fixed once for the life of the process.
#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora::server {

// The base address: the build's own when it carries one, else the environment variable
// DJVELMORA_SERVER, else empty (this copy has no server).
const QString &SERVER_URL();
// A server address is set. Any thread; never fails.
bool ready();
// The rule behind SERVER_URL(), from given build value and environment value.
QString server_url_from(const std::optional<QString> &build_value, const std::optional<QByteArray> &env_value);

} // namespace velmora::server
