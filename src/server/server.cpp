/*
 * Exchanges JSON with the maker's server and reports each failed exchange as a ServerError. call
 * takes the address from base_url, sets the limits, and sorts the outcome into a parsed value, a
 * refusal or "offline". check builds on it: it sends version, platform and sign-in kind, then lets
 * newer decide whether the release in the reply is offered. The address is looked up anew for each
 * call, so a ScopedBase affects calls begun during its lifetime.
 */
#include "server/server.h"

#include "core/edition.h"
#include "core/osflags.h"
#include "core/paths.h"
#include "core/settings.h"
#include "net/http.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QSysInfo>

namespace velmora::server {

Q_LOGGING_CATEGORY(lcServer, "velmora.server")

namespace {

QMutex g_base_lock;
std::optional<QString> g_base; // a test's address, guarded by g_base_lock

// Tells whether a JSON value holds something: null, false, 0, 0.0, "", [] and {} do not. The
// string "0" does, as only its length counts.
bool truthy(const core::jsonvalue::Value &v) {
    switch (v.type()) {
    case core::jsonvalue::Value::Type::Null: return false;
    case core::jsonvalue::Value::Type::Bool: return v.to_bool();
    case core::jsonvalue::Value::Type::Int: return v.to_int() != 0;
    case core::jsonvalue::Value::Type::Double: return v.to_double() != 0.0;
    case core::jsonvalue::Value::Type::String: return !v.to_string().isEmpty();
    case core::jsonvalue::Value::Type::Array: return !v.array()->empty();
    case core::jsonvalue::Value::Type::Object: return !v.object()->empty();
    }
    return false;
}

} // namespace

QString server_url_from(const std::optional<QString> &build_value, const std::optional<QByteArray> &env_value) {
    // A build value that is present but empty still wins: the environment is then not consulted
    // and there is no server.
    if (build_value)
        return *build_value;
    if (env_value)
        return QString::fromUtf8(*env_value);
    return {};
}

const QString &SERVER_URL() {
    // Worked out on first use and then fixed, so a later change of the environment is not seen.
    static const QString url =
        server_url_from(core::edition::build().server_url, core::edition::process_env("DJVELMORA_SERVER"));
    return url;
}

QString base_url() {
    {
        QMutexLocker lock(&g_base_lock);
        // Returned as a copy made under the lock, because another thread may replace g_base right
        // after.
        if (g_base)
            return *g_base;
    }
    return SERVER_URL();
}

bool ready() { return !base_url().isEmpty(); }

ScopedBase::ScopedBase(const QString &url) {
    QMutexLocker lock(&g_base_lock);
    // The previous address is kept here, so scopes may nest, but they must end in reverse order:
    // with A outside and B inside, B's end brings A back.
    m_old = g_base;
    g_base = url;
}

ScopedBase::~ScopedBase() {
    QMutexLocker lock(&g_base_lock);
    g_base = m_old;
}

ServerError::ServerError(const QString &code_, int status_)
    : std::runtime_error(code_.toStdString()), code(code_), status(status_) {}

ServerError ServerError::offline() {
    ServerError e(QStringLiteral("offline"));
    e.kind = Kind::Offline;
    return e;
}

const QMap<QString, QString> &ERRORS() {
    static const QMap<QString, QString> table = {
        {QStringLiteral("too_many"),
         QStringLiteral("נשלחו היום הרבה דיווחים מהמחשב הזה. אפשר לשלוח שוב מחר, או לכתוב לנו בוואטסאפ.")},
        {QStringLiteral("offline"), QStringLiteral("אין חיבור לאינטרנט (או שהשרת לא עונה). בדוק את החיבור ונסה שוב.")},
    };
    return table;
}

void limit_call(net::Request &request, int timeout_s) {
    // With 20 s, one wait may last 20000 ms and the whole exchange 60000 ms.
    request.timeout_ms = timeout_s * 1000;
    request.deadline_ms = WAITS_PER_CALL * request.timeout_ms;
    request.max_bytes = MAX_REPLY_BYTES;
}

core::jsonvalue::Value call(const QString &path, const std::optional<core::jsonvalue::Value> &data,
                            const Headers &headers, int timeout_s, const std::atomic<bool> *stop) {
    QString base = base_url();
    // The path brings its own leading slash; a base ending in "/" would otherwise give
    // "//v1/check".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + path);
    // An empty base leaves just the path, which is a valid relative URL, hence the scheme test.
    // The exception is not a ServerError: callers ask ready() first, as check does.
    if (!url.isValid() || url.scheme().isEmpty())
        throw std::invalid_argument("server call without a server address");

    net::Request request;
    request.url = url;
    limit_call(request, timeout_s);
    request.cancel = stop;
    request.headers = net::Headers{{"content-type", "application/json"}} + headers;
    if (data) {
        core::jsonvalue::WriteOptions layout;
        layout.indent = -1;
        layout.ascii = false;
        request.body = core::jsonvalue::write(*data, layout);
        request.method = "POST";
    }
    const net::Reply reply = net::exchange(request);
    if (reply.failure == net::Failure::Status) {
        // A refusal: the server's error word, or "server".
        QString word = QStringLiteral("server");
        if (const std::optional<core::jsonvalue::Value> body = core::jsonvalue::parse(reply.body);
            body && body->is_object()) {
            const core::jsonvalue::Value e = body->object()->value(QStringLiteral("error"));
            if (truthy(e))
                word = e.is_string() ? e.to_string() : QString::fromUtf8(core::jsonvalue::write(e, {.indent = -1}));
        }
        throw ServerError(word, reply.status);
    }
    QString why = reply.error;
    if (reply.ok()) {
        if (std::optional<core::jsonvalue::Value> body = core::jsonvalue::parse(reply.body))
            return *body;
        why = QStringLiteral("the reply is not JSON");
    }
    // The reason goes only to the log; the caller learns no more than "offline", also when a reply
    // came but was not JSON.
    qCInfo(lcServer, "server unreachable: %s", qUtf8Printable(why));
    throw ServerError::offline();
}

QString platform_key() {
    if (core::is_win)
        return QStringLiteral("win");
    const QString machine = QSysInfo::currentCpuArchitecture();
    if (core::is_mac) {
        if (machine == QLatin1String("arm64"))
            return QStringLiteral("mac-arm64");
        // An Intel build under translation on Apple silicon gets the Apple-silicon build.
        QProcess sysctl;
        // A translated process sees an Intel processor, so the system itself is asked. Any answer
        // but "1", or none, means the Intel build.
        sysctl.start(QStringLiteral("/usr/sbin/sysctl"),
                     {QStringLiteral("-n"), QStringLiteral("sysctl.proc_translated")});
        if (sysctl.waitForStarted(5000) && sysctl.waitForFinished(5000) &&
            QString::fromUtf8(sysctl.readAllStandardOutput()).trimmed() == QLatin1String("1"))
            return QStringLiteral("mac-arm64");
        // A child that did not finish in time is ended before its QProcess goes out of scope.
        if (sysctl.state() != QProcess::NotRunning) {
            sysctl.kill();
            sysctl.waitForFinished(1000);
        }
        return QStringLiteral("mac-x86_64");
    }
    return QStringLiteral("linux-") + machine;
}

// ---- the update check ----

QString tg_state(const core::settings::Settings &settings) {
    // Empty tells the server nothing about the sign-in, while "none" below states that there is no
    // sign-in.
    if (!core::edition::TELEGRAM() || !settings.get(QStringLiteral("report_tech")).to_bool(true))
        return {};
    const QString login = settings.get(QStringLiteral("tg_login")).to_string();
    if (!login.isEmpty())
        return login;
    // The Telegram client keeps its session in the folder "telegram" of the data folder.
    if (QFileInfo(core::paths::data_file(QStringLiteral("telegram"))).isDir())
        return {}; // signed in once, but the kind was never recorded
    return QStringLiteral("none");
}

std::optional<QJsonObject> check(const core::settings::Settings &settings, const QString &version,
                                 const std::atomic<bool> *stop) {
    if (!ready())
        return std::nullopt;
    core::jsonvalue::Object body;
    body.insert(QStringLiteral("version"), version);
    body.insert(QStringLiteral("platform"), platform_key());
    body.insert(QStringLiteral("tg"), tg_state(settings));
    const core::jsonvalue::Value reply = call(QStringLiteral("/v1/check"), core::jsonvalue::Value(body), {}, 20, stop);
    // A reply that is not an object gives a null value here, which the next test turns into "no
    // update".
    const core::jsonvalue::Value latest =
        reply.is_object() ? reply.object()->value(QStringLiteral("latest")) : core::jsonvalue::Value();
    if (!truthy(latest) || !latest.is_object())
        return std::nullopt; // a non-empty value that is not a record offers nothing
    const core::jsonvalue::Value v = latest.object()->value(QStringLiteral("version"));
    if (!newer(v.is_string() ? v.to_string() : QString(), version))
        return std::nullopt;
    // Goes through text to turn the program's own JSON type into Qt's.
    return QJsonDocument::fromJson(core::jsonvalue::write(latest, {.indent = -1, .ascii = false})).object();
}

QList<qulonglong> version_parts(const QString &v) {
    QList<qulonglong> out;
    const QString head = v.section(QLatin1Char('-'), 0, 0);
    for (const QString &piece : head.split(QLatin1Char('.'))) {
        // Digits are tested by hand because toULongLong would also take a sign or surrounding
        // spaces. "0.9.26-beta" gives 0, 9, 26, 0; "1.x" gives 1, 0, 0, 0; a number too large for
        // the type counts as 0.
        bool digits = !piece.isEmpty();
        for (const QChar c : piece)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        bool ok = false;
        const qulonglong n = digits ? piece.toULongLong(&ok) : 0;
        out << (ok ? n : 0);
    }
    while (out.size() < 4)
        out << 0;
    return out;
}

// Compares number by number, so 0.10.0 is newer than 0.9.26. What follows a "-" plays no part:
// 0.9.26-beta and 0.9.26 are equal, and neither is newer.
bool newer(const QString &a, const QString &b) {
    const QList<qulonglong> pa = version_parts(a), pb = version_parts(b);
    for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i)
        if (pa[i] != pb[i])
            return pa[i] > pb[i];
    return pa.size() > pb.size();
}

} // namespace velmora::server
