/*
 * Turns the build's macros and the environment into one fixed set of edition flags, and picks the
 * address of an online service. The macros are gathered once into the build values; decide()
 * combines these with the environment, and the small accessors at the end read the cached result.
 * service_address() shares the build values but asks the environment again at each call, so only
 * the flags are frozen.
 */
#include "core/edition.h"

#include "edition_build.h"

#include <QUrl>

namespace velmora::core::edition {

namespace {

BuildValues make_build() {
    BuildValues b;
#if VELMORA_HAS_EDITION
    b.edition = QString::fromUtf8(VELMORA_BUILD_EDITION);
#endif
#if VELMORA_HAS_STORE
    b.store = VELMORA_BUILD_STORE;
#endif
#if VELMORA_HAS_STORE_APP_VERSION
    b.store_app_version = QString::fromUtf8(VELMORA_BUILD_STORE_APP_VERSION);
#endif
#if VELMORA_HAS_SERVER_URL
    b.server_url = QString::fromUtf8(VELMORA_BUILD_SERVER_URL);
#endif
#if VELMORA_HAS_TG_APP
    b.tg_app = std::pair(QString::fromUtf8(VELMORA_BUILD_TG_APP_ID), QString::fromUtf8(VELMORA_BUILD_TG_APP_HASH));
#endif
#if VELMORA_HAS_TG_SPARE
    b.tg_spare =
        std::pair(QString::fromUtf8(VELMORA_BUILD_TG_SPARE_ID), QString::fromUtf8(VELMORA_BUILD_TG_SPARE_HASH));
#endif
#if VELMORA_HAS_REPORT_TOKEN
    b.report_token = QString::fromUtf8(VELMORA_BUILD_REPORT_TOKEN);
#endif
#if VELMORA_HAS_REPORT_CHAT_ID
    b.report_chat_id = QString::fromUtf8(VELMORA_BUILD_REPORT_CHAT_ID);
#endif
// The test here is a plain if, not #if, so each name must be defined as a string even where its
// flag is 0.
#define VELMORA_TAKE(flag, name, field)                                                                                \
    if (flag)                                                                                                          \
        b.field = QString::fromUtf8(name);
    VELMORA_TAKE(VELMORA_HAS_BOT_API_URL, VELMORA_BUILD_BOT_API_URL, bot_api_url)
    VELMORA_TAKE(VELMORA_HAS_UPDATE_PUBLIC_KEY, VELMORA_BUILD_UPDATE_PUBLIC_KEY, update_public_key)
    VELMORA_TAKE(VELMORA_HAS_UPDATE_LABEL, VELMORA_BUILD_UPDATE_LABEL, update_label)
    VELMORA_TAKE(VELMORA_HAS_MAC_SIGNER, VELMORA_BUILD_MAC_SIGNER, mac_signer)
    VELMORA_TAKE(VELMORA_HAS_MAC_BUNDLE_ID, VELMORA_BUILD_MAC_BUNDLE_ID, mac_bundle_id)
#undef VELMORA_TAKE
    b.packaged = VELMORA_BUILD_PACKAGED;
    return b;
}

// The first call also builds the values through build(), so no caller has to prepare anything.
const Flags &flags() {
    static const Flags f = decide(build(), process_env);
    return f;
}

} // namespace

const BuildValues &build() {
    static const BuildValues b = make_build();
    return b;
}

// Asking first whether the variable is set keeps an empty value apart from a missing one, which
// qgetenv alone would not.
std::optional<QByteArray> process_env(const char *name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

Flags decide(const BuildValues &build, const EnvFn &env) {
    Flags f;
    if (build.edition)
        f.edition = *build.edition;
    else if (const std::optional<QByteArray> e = env("DJVELMORA_EDITION"))
        f.edition = QString::fromUtf8(*e); // exactly as set, an empty text included
    else
        f.edition = QStringLiteral("full");
    f.tester = f.edition == QLatin1String("tester");
    bool store = false;
    if (build.store)
        store = *build.store;
    else if (const std::optional<QByteArray> s = env("DJVELMORA_STORE"))
        store = *s == "1";
    // A store flag without the tester edition is dropped: edition "full" with DJVELMORA_STORE=1
    // gives store false and telegram true.
    f.store = store && f.tester;
    f.telegram = !f.store;
    f.full = !f.tester;
    f.data_name = f.tester ? QStringLiteral("DJVelmoraTest") : QStringLiteral("Velmora");
    return f;
}

QString service_address(const QString &shipped, const BuildValues &build, const EnvFn &env) {
    if (build.packaged)
        return shipped;
    const std::optional<QByteArray> value = env("DJVELMORA_SERVICES");
    if (!value)
        return shipped;
    const QUrl local(QString::fromUtf8(*value), QUrl::StrictMode);
    const QString host = local.host();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
    // The host is compared as text, so "localhost" is refused; port() is -1 when the address names
    // none, so a port is required.
    if (!local.isValid() || local.scheme() != QLatin1String("http") || !loopback || local.port() <= 0 ||
        !local.userInfo().isEmpty() || local.hasQuery() || local.hasFragment())
        return shipped;
    const QUrl service(shipped);
    QString base = local.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + service.host() + service.path();
}

QString service_address(const QString &shipped) { return service_address(shipped, build(), process_env); }

const QString &EDITION() { return flags().edition; }
bool TESTER() { return flags().tester; }
bool STORE() { return flags().store; }
bool TELEGRAM() { return flags().telegram; }
bool FULL() { return flags().full; }
const QString &DATA_NAME() { return flags().data_name; }

} // namespace velmora::core::edition
