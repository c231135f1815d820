#pragma once
// Where session reports go and where the maker's switches are read: the maker's server, or a
// private Telegram channel through a bot. A mailbox does its network work on the caller's thread
// (a worker), keeps nothing that changes, never retries, logs, stores or deletes: every failure
// goes to the caller as an exception.
#include "core/jsonvalue.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::server::report {

// The maker's switches: key (lower case) to value.
using Switches = QMap<QString, QString>;

// "key=value" words of a description text; "," counts as a space, a word without "=" is skipped,
// a later key wins.
Switches parse_switches(const QString &description);

// "report_" + id[0:8] + "_" + ended[0:16] with ":" → "-" + ".json". Throws when the report lacks
// its id or end text.
QString report_file_name(const core::jsonvalue::Object &report);

class Mailbox {
public:
    virtual ~Mailbox() = default;
    virtual bool ready() const = 0;
    virtual Switches owner_switches() = 0;
    virtual void send(const core::jsonvalue::Object &report, const QString &caption) = 0;
};

// Through the maker's server: GET /v1/switches, POST /v1/report.
class ServerMailbox : public Mailbox {
public:
    bool ready() const override;
    Switches owner_switches() override;
    void send(const core::jsonvalue::Object &report, const QString &caption) override;
};

// The report channel's values: the build's, else DJVELMORA_REPORT_TOKEN / DJVELMORA_REPORT_CHAT;
// empty when neither names them. The Bot API's base address is a build value too.
QString REPORT_BOT_TOKEN();
QString REPORT_CHAT_ID();
QString BOT_API_URL();

// Through the Telegram Bot API: the switches are the channel's description, each report a JSON
// document posted to it.
class BotMailbox : public Mailbox {
public:
    BotMailbox(QString token, QString chat_id, QString api_base = BOT_API_URL());
    bool ready() const override;
    Switches owner_switches() override;
    void send(const core::jsonvalue::Object &report, const QString &caption) override;

    using Fields = std::vector<std::pair<QString, QString>>;
    using Files = std::vector<std::pair<QString, std::pair<QString, QByteArray>>>; // field → (file name, bytes)
    // One Bot API call; the reply's "result". Throws on any failure (never naming the token).
    core::jsonvalue::Value api(const QString &method, const Fields &data = {}, const Files &files = {},
                               int timeout_s = 20);

    // The document a report goes out as: one space per level, non-ASCII as itself.
    static QByteArray document(const core::jsonvalue::Object &report);

private:
    QString m_token, m_chat, m_base;
};

// The mailbox a reporter uses: the server's when its address is known, else the bot channel's.
std::unique_ptr<Mailbox> make_mailbox();

} // namespace velmora::server::report
