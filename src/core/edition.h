#pragma once
// Which edition this copy is. The build may fix the edition and the store flag; a build that does
// not takes them from the environment (DJVELMORA_EDITION, DJVELMORA_STORE) and is the full edition
// unless told otherwise. Decided once, at the first question, and never changed.
//
// The values are functions so that they are safe to read from any static initialiser:
//   if (core::edition::TESTER()) ...;  const QString dir = core::edition::DATA_NAME();
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace velmora::core::edition {

const QString &EDITION();   // "full" or "tester"; any other text from the environment stands unchanged
bool TESTER();              // EDITION() is exactly "tester"
bool STORE();               // a store copy; never without TESTER()
bool TELEGRAM();            // not STORE(): the Telegram source exists
bool FULL();                // not TESTER()
const QString &DATA_NAME(); // "DJVelmoraTest" when TESTER(), else "Velmora"

// Values the build may carry; each is absent unless the build configuration sets it. A build
// without a secret is a build without the service that needs it.
struct BuildValues {
    std::optional<QString> edition;
    std::optional<bool> store;
    std::optional<QString> store_app_version;
    std::optional<QString> server_url;
    std::optional<std::pair<QString, QString>> tg_app;   // main Telegram application key: id, hash
    std::optional<std::pair<QString, QString>> tg_spare; // spare Telegram application key
    std::optional<QString> report_token;                 // bot token of the session-report channel
    std::optional<QString> report_chat_id;
    std::optional<QString> bot_api_url;       // the Telegram Bot API's base address
    std::optional<QString> update_public_key; // Ed25519, base64
    std::optional<QString> update_label;      // label of the signed update text
    std::optional<QString> mac_signer;        // code-signing authority of the macOS application
    std::optional<QString> mac_bundle_id;     // its bundle identifier
    bool packaged = false;                    // a build packaged for distribution
};
// This build's values.
const BuildValues &build();

struct Flags {
    QString edition;
    bool tester = false;
    bool store = false;
    bool telegram = true;
    bool full = true;
    QString data_name;
};
// The environment as the decision sees it: the variable's value, or nothing when it is not set.
using EnvFn = std::function<std::optional<QByteArray>(const char *name)>;
// The decision itself, from given build values and environment (this copy's is decide(build(), process env)).
Flags decide(const BuildValues &build, const EnvFn &env);
// The process environment for decide().
std::optional<QByteArray> process_env(const char *name);

// Where this copy reaches the online service whose shipped address is `shipped`
// ("https://api.deezer.com"): that address; or, when DJVELMORA_SERVICES names a stand-in on this
// computer ("http://127.0.0.1:<port>" or "http://[::1]:<port>") and the build is not packaged, the
// stand-in followed by the shipped host and path ("http://127.0.0.1:<port>/api.deezer.com"). Any
// other value is ignored, so the variable never sends a request off this computer, and a shipped
// build never follows it.
QString service_address(const QString &shipped);
// The rule itself, from given build values and environment.
QString service_address(const QString &shipped, const BuildValues &build, const EnvFn &env);

} // namespace velmora::core::edition
