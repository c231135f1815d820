#pragma once
// The maker's server: its base address, the one JSON client (`call`), the platform word, the
// update check and the order of version texts.
//
// `call` blocks its thread for up to its time-out per wait, and at most WAITS_PER_CALL time-outs in
// all: it runs on worker threads only (the update check's, the reporter's, the bug report's).
// `ready` may be asked from any thread.
#include "core/jsonvalue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace velmora::core::settings {
class Settings;
}
namespace velmora::net {
struct Request;
}

namespace velmora::server {

// The base address: the build's own when it carries one, else the environment variable
// DJVELMORA_SERVER, else empty (this copy has no server).
const QString &SERVER_URL();
// The address the client uses: SERVER_URL(), or the one a test put in its place (ScopedBase).
QString base_url();
// A server address is set. Any thread; never fails.
bool ready();
// The rule behind SERVER_URL(), from given build value and environment value.
QString server_url_from(const std::optional<QString> &build_value, const std::optional<QByteArray> &env_value);

// Points the client at another base address for its lifetime (tests: the local server).
class ScopedBase {
public:
    explicit ScopedBase(const QString &url);
    ~ScopedBase();
    ScopedBase(const ScopedBase &) = delete;
    ScopedBase &operator=(const ScopedBase &) = delete;

private:
    std::optional<QString> m_old;
};

// Every failed call, of one of two kinds: Refused, the server answered with an error (`code` is
// its error word, "server" for a refusal that names none; `status` the HTTP status), or Offline,
// no usable reply came (`code` "offline", the key of its text in ERRORS; `status` 0).
class ServerError : public std::runtime_error {
public:
    enum class Kind { Refused, Offline };
    // A refusal.
    explicit ServerError(const QString &code, int status = 0);
    static ServerError offline();
    Kind kind = Kind::Refused;
    QString code;
    int status = 0;
};

// User messages for the error words the program knows; other words get the caller's own text.
const QMap<QString, QString> &ERRORS();

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Every answer of the server is a small JSON object: a longer reply (a refusal's too) is no
// answer of its, and the call ends "offline" as soon as the body passes this size.
inline constexpr qint64 MAX_REPLY_BYTES = 1 << 20;
// The whole exchange of a call, sending its body included, lasts at most this many of its
// time-outs; a server that trickles its answer ends the call "offline" then.
inline constexpr int WAITS_PER_CALL = 3;
// Gives a request to the server, or to the report channel, these limits, for a time-out per wait
// of timeout_s seconds.
void limit_call(net::Request &request, int timeout_s);

// One JSON request: POST with the body when data is given, else GET; headers "content-type"
// (application/json) and "user-agent" (DJVelmora), then the caller's; timeout per wait, in
// seconds, within the limits above. Returns the parsed reply; throws ServerError. Non-ASCII text
// goes out as UTF-8. Once the flag stop is set the exchange ends at its next wait ("offline").
core::jsonvalue::Value call(const QString &path, const std::optional<core::jsonvalue::Value> &data = std::nullopt,
                            const Headers &headers = {}, int timeout_s = 20, const std::atomic<bool> *stop = nullptr);

// The build this computer should be given: "win", "mac-arm64", "mac-x86_64"; on other systems
// "linux-" and the machine's hardware name. May wait up to 5 s for a child process.
QString platform_key();

// ---- the update check

// Asks the server for a release newer than version; the release record when there is one.
// Nothing is sent without a server address. Throws ServerError; stop as for `call`.
std::optional<QJsonObject> check(const core::settings::Settings &settings, const QString &version,
                                 const std::atomic<bool> *stop = nullptr);
// The kind of Telegram sign-in told with the check: "app", "own", "none" or empty.
QString tg_state(const core::settings::Settings &settings);
// The numbers of a version text: the part before the first "-", split at ".", each piece a number
// or 0, at least four.
QList<qulonglong> version_parts(const QString &v);
// a is a newer version than b.
bool newer(const QString &a, const QString &b);

} // namespace velmora::server
