#include "server/server.h"

#include "core/edition.h"

namespace velmora::server {

QString server_url_from(const std::optional<QString> &build_value, const std::optional<QByteArray> &env_value) {
    if (build_value)
        return *build_value;
    if (env_value)
        return QString::fromUtf8(*env_value);
    return {};
}

const QString &SERVER_URL() {
    static const QString url =
        server_url_from(edition::build().server_url, edition::process_env("DJVELMORA_SERVER"));
    return url;
}

bool ready() { return !SERVER_URL().isEmpty(); }

} // namespace velmora::server
