#include "server/mailbox.h"

#include "core/edition.h"
#include "net/http.h"
#include "server/report.h"
#include "server/server.h"

#include <QRegularExpression>
#include <QUuid>

#include <stdexcept>

namespace velmora::server::report {

namespace {

QString env_or_build(const std::optional<QString> &build, const char *env) {
    if (build)
        return *build;
    return qEnvironmentVariable(env);
}

QString description_of(const core::jsonvalue::Value &v) {
    return v.is_object() ? v.object()->value(QStringLiteral("description")).to_string() : QString();
}

} // namespace

Switches parse_switches(const QString &description) {
    Switches out;
    QString text = description;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    static const QRegularExpression ws(QStringLiteral(
        R"([\x{09}-\x{0D}\x{1C}-\x{1F}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]+)"));
    static const QRegularExpression trim_ws(QStringLiteral(
        R"(^[\x{09}-\x{0D}\x{1C}-\x{1F}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]+|[\x{09}-\x{0D}\x{1C}-\x{1F}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]+$)"));
    for (const QString &word : text.split(ws, Qt::SkipEmptyParts)) {
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        out.insert(word.left(eq).remove(trim_ws).toLower(), word.mid(eq + 1).remove(trim_ws));
    }
    return out;
}

QString report_file_name(const core::jsonvalue::Object &report) {
    const core::jsonvalue::Value *id = report.find(QStringLiteral("id"));
    const core::jsonvalue::Value *ended = report.find(QStringLiteral("ended"));
    if (!id || !id->is_string() || !ended || !ended->is_string())
        throw std::invalid_argument("report without its id or end");
    return QStringLiteral("report_") + id->to_string().left(8) + QLatin1Char('_') +
           ended->to_string().left(16).replace(QLatin1Char(':'), QLatin1Char('-')) + QStringLiteral(".json");
}

// ---- the maker's server ----

bool ServerMailbox::ready() const { return server::ready(); }

Switches ServerMailbox::owner_switches() {
    return parse_switches(description_of(server::call(QStringLiteral("/v1/switches"))));
}

void ServerMailbox::send(const core::jsonvalue::Object &report, const QString &caption) {
    const QString name = report_file_name(report);
    core::jsonvalue::Object body;
    body.insert(QStringLiteral("report"), report);
    body.insert(QStringLiteral("caption"), caption);
    body.insert(QStringLiteral("name"), name);
    server::call(QStringLiteral("/v1/report"), core::jsonvalue::Value(body), {}, 60);
}

// ---- the bot channel ----

QString REPORT_BOT_TOKEN() { return env_or_build(core::edition::build().report_token, "DJVELMORA_REPORT_TOKEN"); }
QString REPORT_CHAT_ID() { return env_or_build(core::edition::build().report_chat_id, "DJVELMORA_REPORT_CHAT"); }
QString BOT_API_URL() {
    return core::edition::build().bot_api_url.value_or(QStringLiteral("https://api.telegram.org"));
}

BotMailbox::BotMailbox(QString token, QString chat_id, QString api_base)
    : m_token(std::move(token)), m_chat(std::move(chat_id)), m_base(std::move(api_base)) {
    while (m_base.endsWith(QLatin1Char('/')))
        m_base.chop(1);
}

bool BotMailbox::ready() const { return !m_token.isEmpty() && !m_chat.isEmpty(); }

core::jsonvalue::Value BotMailbox::api(const QString &method, const Fields &data, const Files &files, int timeout_s) {
    net::Request request;
    request.method = "POST";
    request.url = QUrl(m_base + QStringLiteral("/bot") + m_token + QLatin1Char('/') + method);
    server::limit_call(request, timeout_s);
    if (files.empty()) {
        QByteArrayList form;
        for (const auto &[name, value] : data)
            form << QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        request.body = form.join('&');
        request.headers = {{"content-type", "application/x-www-form-urlencoded"}};
    } else {
        const QByteArray boundary = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
        QByteArray body;
        for (const auto &[name, value] : data)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n" +
                    value.toUtf8() + "\r\n";
        for (const auto &[name, file] : files)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() +
                    "\"; filename=\"" + file.first.toUtf8() + "\"\r\nContent-Type: application/json\r\n\r\n" +
                    file.second + "\r\n";
        body += "--" + boundary + "--\r\n";
        request.body = body;
        request.headers = {{"content-type", "multipart/form-data; boundary=" + boundary}};
    }
    const net::Reply reply = net::exchange(request);
    // The error texts name the method, never the address: the token is part of it.
    if (!reply.ok())
        throw std::runtime_error(QStringLiteral("bot %1: %2").arg(method, reply.error).toStdString());
    const std::optional<core::jsonvalue::Value> parsed = core::jsonvalue::parse(reply.body);
    if (!parsed || !parsed->is_object())
        throw std::runtime_error(QStringLiteral("bot %1: the reply is not JSON").arg(method).toStdString());
    const core::jsonvalue::Object &o = *parsed->object();
    if (!o.value(QStringLiteral("ok")).to_bool(false))
        throw std::runtime_error(o.value(QStringLiteral("description")).to_string().toStdString());
    const core::jsonvalue::Value *result = o.find(QStringLiteral("result"));
    if (!result)
        throw std::runtime_error(QStringLiteral("bot %1: no result").arg(method).toStdString());
    return *result;
}

Switches BotMailbox::owner_switches() {
    return parse_switches(description_of(api(QStringLiteral("getChat"), {{QStringLiteral("chat_id"), m_chat}})));
}

QByteArray BotMailbox::document(const core::jsonvalue::Object &report) {
    core::jsonvalue::WriteOptions layout;
    layout.indent = 1;
    layout.ascii = false;
    return core::jsonvalue::write(report, layout);
}

void BotMailbox::send(const core::jsonvalue::Object &report, const QString &caption) {
    const QString name = report_file_name(report);
    // The caption's first 1000 characters, never cutting a character in two.
    const QString cut = first_code_points(caption, 1000);
    api(QStringLiteral("sendDocument"), {{QStringLiteral("chat_id"), m_chat}, {QStringLiteral("caption"), cut}},
        {{QStringLiteral("document"), {name, document(report)}}}, 60);
}

std::unique_ptr<Mailbox> make_mailbox() {
    if (server::ready())
        return std::make_unique<ServerMailbox>();
    return std::make_unique<BotMailbox>(REPORT_BOT_TOKEN(), REPORT_CHAT_ID());
}

} // namespace velmora::server::report
