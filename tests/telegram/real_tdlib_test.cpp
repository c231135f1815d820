// The real TDLib, offline (each test in a network namespace of its own): the prebuilt library
// loads, answers, and a client over a temporary encrypted folder reaches the state that asks for
// a phone number. Skipped, with the reason,
// where the library is not installed.
#include "core/settings.h"
#include "telegram/td_json.h"
#include "telegram/telegram_source.h"
#include "fake_td.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <functional>

using namespace velmora;

namespace {

const char *const MISSING =
    "libtdjson is not installed (./dev installs the pinned prebuilt from npm); real TDLib test skipped";

QJsonObject parse(const QByteArray &raw) { return QJsonDocument::fromJson(raw).object(); }

// A SOCKS5 proxy on 127.0.0.1 that agrees to every connection and swallows what it is sent, so
// that TDLib opens a real network session (its handshake) without leaving the machine.
class SinkProxy : public QTcpServer {
public:
    SinkProxy() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                auto stage = std::make_shared<int>(0);
                connect(s, &QTcpSocket::readyRead, s, [s, stage, this] {
                    const QByteArray in = s->readAll();
                    if (*stage == 0) {
                        s->write(QByteArray("\x05\x00", 2));
                    } else if (*stage == 1) {
                        s->write(QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10));
                    } else {
                        received += in.size();
                    }
                    ++*stage;
                });
            }
        });
    }
    qint64 received = 0;
};

// Settings with an application key, and the source's options over a data folder in dir.
struct KeyedSetup {
    explicit KeyedSetup(const QTemporaryDir &dir) : store(dir.filePath(QStringLiteral("settings.json"))) {
        store.set(QStringLiteral("tg_api_id"), QStringLiteral("12345"));
        store.set(QStringLiteral("tg_api_hash"), QStringLiteral("0123456789abcdef0123456789abcdef"));
        options.data_dir = dir.filePath(QStringLiteral("data"));
    }
    core::settings::Settings store;
    telegram::telegram_source::TelegramSource::Options options;
};

// TDLib reaches for Telegram's servers once it has its parameters. Each test that starts a client
// runs itself again inside a network namespace of its own, where only the loopback is up, so
// nothing it does leaves the machine (root makes the namespace; anyone else gets one with a user
// namespace). The copy's result is the test's; where no namespace is allowed, the test is skipped.
struct OwnNetwork {
    bool inside = false; // this is the copy: the test goes on
    QString refused;     // why no namespace could be made
    bool passed = false; // the copy's result
    QString output;
};
OwnNetwork in_own_network(const char *test) {
    OwnNetwork r;
    if (!qEnvironmentVariableIsEmpty("VELMORA_TEST_NO_NETWORK")) {
        r.inside = true;
        return r;
    }
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_TEST_NO_NETWORK"), QStringLiteral("1"));
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = geteuid() == 0 ? QStringList{QStringLiteral("--net")}
                                      : QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                                    QStringLiteral("--net")};
    args << QStringLiteral("--") << QStringLiteral("sh") << QStringLiteral("-c")
         << QStringLiteral("ip link set lo up 2>/dev/null; exec \"$0\" \"$@\"")
         << QCoreApplication::applicationFilePath()
         << QStringLiteral("--gtest_filter=RealTdlib.") + QString::fromLatin1(test);
    copy.start(QStringLiteral("unshare"), args);
    if (!copy.waitForStarted(10000)) {
        r.refused = QStringLiteral("unshare did not start");
        return r;
    }
    copy.waitForFinished(600000);
    r.output = QString::fromUtf8(copy.readAll());
    if (r.output.startsWith(QLatin1String("unshare:"))) {
        r.refused = r.output.trimmed();
        return r;
    }
    r.passed = copy.exitCode() == 0 && r.output.contains(QLatin1String("[  PASSED  ] 1 test"));
    return r;
}

// Runs the test in a network namespace of its own (above); only the copy goes past this line.
#define WITHOUT_A_NETWORK(test)                                                                                        \
    do {                                                                                                               \
        const OwnNetwork own = in_own_network(test);                                                                   \
        if (!own.inside) {                                                                                             \
            if (!own.refused.isEmpty())                                                                                \
                GTEST_SKIP() << "no network namespace allowed here: " << qPrintable(own.refused);                      \
            std::fputs(qPrintable(own.output), stdout);                                                                \
            EXPECT_TRUE(own.passed) << "the run inside its own network did not pass";                                  \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

} // namespace

TEST(RealTdlib, LoadsAnswersAndWaitsForAPhoneNumber) {
    if (telegram::tdjson::library_path().isEmpty())
        GTEST_SKIP() << MISSING;
    WITHOUT_A_NETWORK("LoadsAnswersAndWaitsForAPhoneNumber");
    QString why;
    std::unique_ptr<telegram::tdjson::TdJson> td = telegram::tdjson::load(&why);
    ASSERT_TRUE(td) << qPrintable(why);
    const QJsonObject entities =
        parse(td->execute(R"({"@type":"getTextEntities","text":"@velmora https://telegram.org"})"));
    EXPECT_EQ(entities.value(QStringLiteral("@type")).toString(), QStringLiteral("textEntities"));
    EXPECT_EQ(entities.value(QStringLiteral("entities")).toArray().size(), 2);
    td.reset(); // the library stays loaded; the source loads it again

    QTemporaryDir dir;
    KeyedSetup setup(dir);
    core::settings::Settings &store = setup.store;
    const telegram::telegram_source::TelegramSource::Options &options = setup.options;
    {
        telegram::telegram_source::TelegramSource source(store, options);
        ASSERT_TRUE(source.available());
        const auto r = test::run_step(
            [&](QObject *c, telegram::telegram_source::StepDone d) {
                return source.is_authorized(c, std::move(d), 30);
            },
            40000);
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->ok()) << qPrintable(r->error->name()) << " " << qPrintable(r->error->message);
        EXPECT_FALSE(r->authorized);
        EXPECT_EQ(store.get(QStringLiteral("tg_login")).to_string(), QStringLiteral("none"));
    }
    // TDLib's folder exists, is the owner's alone, and its key is kept outside it.
    const QFileInfo session(QDir(options.data_dir).filePath(QStringLiteral("telegram")));
    ASSERT_TRUE(session.isDir());
    EXPECT_EQ(session.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    EXPECT_TRUE(QFileInfo::exists(QDir(options.data_dir).filePath(QStringLiteral("telegram.key"))));
    EXPECT_FALSE(QFileInfo::exists(session.filePath() + QStringLiteral("/telegram.key")));
    // The database does not open without its key: TDLib refuses another one.
    std::unique_ptr<telegram::tdjson::TdJson> raw = telegram::tdjson::load();
    const int client = raw->create_client_id();
    raw->send(client, R"({"@type":"getOption","name":"version"})");
    QString refused;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && refused.isEmpty()) {
        const QJsonObject m = parse(raw->receive(0.5));
        if (m.value(QStringLiteral("@type")) == QLatin1String("updateAuthorizationState") &&
            m.value(QStringLiteral("authorization_state")).toObject().value(QStringLiteral("@type")) ==
                QLatin1String("authorizationStateWaitTdlibParameters")) {
            QJsonObject p{
                {QStringLiteral("@type"), QStringLiteral("setTdlibParameters")},
                {QStringLiteral("database_directory"), session.filePath()},
                {QStringLiteral("database_encryption_key"), QStringLiteral("d3JvbmcgcGFzc3dvcmQgd3JvbmcgcGFzc3dvcmQ=")},
                {QStringLiteral("api_id"), 12345},
                {QStringLiteral("api_hash"), QStringLiteral("0123456789abcdef0123456789abcdef")},
                {QStringLiteral("system_language_code"), QStringLiteral("en")},
                {QStringLiteral("device_model"), QStringLiteral("test")},
                {QStringLiteral("application_version"), QStringLiteral("1")},
                {QStringLiteral("@extra"), 7}};
            raw->send(client, QJsonDocument(p).toJson(QJsonDocument::Compact));
        } else if (m.value(QStringLiteral("@extra")).toInt() == 7) {
            refused = m.value(QStringLiteral("@type")).toString() + QLatin1Char(' ') +
                      QString::number(m.value(QStringLiteral("code")).toInt());
        }
    }
    EXPECT_EQ(refused, QStringLiteral("error 401"));
    raw->send(client, R"({"@type":"close"})");
    clock.restart();
    while (clock.elapsed() < 10000) {
        const QJsonObject m = parse(raw->receive(0.5));
        if (m.value(QStringLiteral("authorization_state")).toObject().value(QStringLiteral("@type")) ==
            QLatin1String("authorizationStateClosed"))
            break;
    }
}

TEST(RealTdlib, FirstNetworkSessionDoesNotAbortInTheRandomGenerator) {
    // This process also carries the system's OpenSSL (Tesseract brings it); the prebuilt
    // library's own copy must stay the one its random generator runs on.
    if (telegram::tdjson::library_path().isEmpty())
        GTEST_SKIP() << MISSING;
    WITHOUT_A_NETWORK("FirstNetworkSessionDoesNotAbortInTheRandomGenerator");
    std::unique_ptr<telegram::tdjson::TdJson> td = telegram::tdjson::load();
    ASSERT_TRUE(td);
    SinkProxy proxy;
    ASSERT_TRUE(proxy.isListening());
    QTemporaryDir dir;
    const int client = td->create_client_id();
    td->send(client, R"({"@type":"getOption","name":"version"})");
    QElapsedTimer clock;
    clock.start();
    bool asked = false;
    while (clock.elapsed() < 8000 && proxy.received < 64) {
        QCoreApplication::processEvents();
        const QJsonObject m = parse(td->receive(0.05));
        const QString state =
            m.value(QStringLiteral("authorization_state")).toObject().value(QStringLiteral("@type")).toString();
        if (state == QLatin1String("authorizationStateWaitTdlibParameters")) {
            QJsonObject p{{QStringLiteral("@type"), QStringLiteral("setTdlibParameters")},
                          {QStringLiteral("database_directory"), dir.path()},
                          {QStringLiteral("database_encryption_key"),
                           QStringLiteral("a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=")},
                          {QStringLiteral("api_id"), 12345},
                          {QStringLiteral("api_hash"), QStringLiteral("0123456789abcdef0123456789abcdef")},
                          {QStringLiteral("system_language_code"), QStringLiteral("en")},
                          {QStringLiteral("device_model"), QStringLiteral("test")},
                          {QStringLiteral("application_version"), QStringLiteral("1")}};
            td->send(client, QJsonDocument(p).toJson(QJsonDocument::Compact));
        } else if (state == QLatin1String("authorizationStateWaitPhoneNumber") && !asked) {
            asked = true;
            QJsonObject proxy_request{
                {QStringLiteral("@type"), QStringLiteral("addProxy")},
                {QStringLiteral("proxy"),
                 QJsonObject{{QStringLiteral("@type"), QStringLiteral("proxy")},
                             {QStringLiteral("server"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("port"), proxy.serverPort()},
                             {QStringLiteral("type"),
                              QJsonObject{{QStringLiteral("@type"), QStringLiteral("proxyTypeSocks5")}}}}},
                {QStringLiteral("enable"), true}};
            td->send(client, QJsonDocument(proxy_request).toJson(QJsonDocument::Compact));
            td->send(client, R"({"@type":"requestQrCodeAuthentication"})");
        }
    }
    // The handshake went out through the proxy, and the process is still here.
    EXPECT_GE(proxy.received, 64);
    td->send(client, R"({"@type":"close"})");
    clock.restart();
    while (clock.elapsed() < 10000) {
        QCoreApplication::processEvents();
        const QJsonObject m = parse(td->receive(0.05));
        if (m.value(QStringLiteral("authorization_state")).toObject().value(QStringLiteral("@type")) ==
            QLatin1String("authorizationStateClosed"))
            break;
    }
}

// With no network at all the real TDLib says "connectionStateConnecting" and nothing more, for
// ever: a sign-in step, by code or by QR code, fails as no network once no connection came up, not
// at the end of its own time-out.
TEST(RealTdlib, WithoutANetworkASignInStepFailsAsNoNetwork) {
    if (telegram::tdjson::library_path().isEmpty())
        GTEST_SKIP() << MISSING;
    WITHOUT_A_NETWORK("WithoutANetworkASignInStepFailsAsNoNetwork");
    QTemporaryDir dir;
    KeyedSetup setup(dir);
    core::settings::Settings &store = setup.store;
    const telegram::telegram_source::TelegramSource::Options &options = setup.options;
    telegram::telegram_source::TelegramSource source(store, options);
    ASSERT_TRUE(source.available());
    using Start = std::function<telegram::telegram_source::StepId(QObject *, telegram::telegram_source::StepDone)>;
    const std::pair<const char *, Start> routes[] = {
        {"the code",
         [&](QObject *c, telegram::telegram_source::StepDone d) {
             return source.send_code(QStringLiteral("+972501234567"), c, std::move(d), 90);
         }},
        {"the QR code",
         [&](QObject *c, telegram::telegram_source::StepDone d) { return source.qr_start(c, std::move(d), 90); }},
    };
    for (const auto &[name, start] : routes) {
        SCOPED_TRACE(name);
        QElapsedTimer clock;
        clock.start();
        const auto r = test::run_step(start, 150000);
        ASSERT_TRUE(r) << "no answer at all";
        ASSERT_FALSE(r->ok());
        EXPECT_EQ(r->error->name(), QStringLiteral("NetworkError")) << qPrintable(r->error->message);
        EXPECT_EQ(telegram::telegram_source::user_text(*r->error),
                  QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה"));
        std::printf("%s: failed as %s after %lld ms\n", name, qPrintable(r->error->name()),
                    static_cast<long long>(clock.elapsed()));
    }
}
