/*
 * Requests enter through send(), which records them under one lock and then drops them, parks them
 * for the slow network or passes them to handle(). That method plays the account and pushes JSON
 * replies and updates onto a single queue, from which receive() hands out one per call. Sign-in
 * changes go through auth(), which also keeps the current state for later queries. Tests steer it
 * by changing the public fields, holding mutex() when another thread is using the object, or by
 * calling the driving methods, which lock for themselves and speak to the newest client. A client
 * hears nothing before its first request, since that is what starts it. At the end, run_step()
 * waits in a local event loop for the answer to one asynchronous step.
 */
#pragma once
// A scripted TDLib for the Telegram source's tests: it speaks TDLib's JSON, keeps a small
// account (sign-in state, chats, posts, files) and answers as TDLib does, without a network.
// Tests change the script (wrong codes, floods, a password, QR scans, lost posts) and read what
// the source asked for.
#include "telegram/td_json.h"
#include "telegram/telegram_source.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <functional>
#include <map>
#include <optional>

namespace velmora::test {

using Json = QJsonObject;

// The low five digits of id become the file id in the message: post 1234567 gets file 34567. Posts
// whose ids differ by a multiple of 100000 therefore share a file. A kind other than "audio" or
// "document" is sent as a text message and is not found by searches.
struct FakePost {
    qint64 id = 0;
    qint64 date = 0;
    QString kind = QStringLiteral("audio"); // "audio", "document" or "text"
    QString file_name;
    QString title, performer;
    qint64 size = 1000;
};

// The private methods that queue output or change state take no lock themselves; their callers
// already hold m_lock.
class FakeTd final : public telegram::tdjson::TdJson {
public:
    // ---- the script (guarded; any thread)
    QString code_type = QStringLiteral("authenticationCodeTypeTelegramMessage");
    // Goes out beside code_type in the code_info of the wait-for-code state, as the way a further
    // code would be sent.
    QString next_type = QStringLiteral("authenticationCodeTypeSms");
    QString code = QStringLiteral("12345");
    QString password;                              // non-empty: the account has a two-step password
    // The fake writes this too: ready() sets it and logOut clears it, while close leaves it alone.
    // A client started after a close is thus signed in as soon as it sends its parameters.
    bool signed_in = false;                        // the session is signed in from the start
    bool code_expired = false;                     // the code sent is no longer valid
    // Sent as it stands, with just the request's @extra and the client id added, so it must be a
    // whole object with its own @type.
    std::optional<Json> phone_error;               // the answer to setAuthenticationPhoneNumber
    bool answer_auth_requests = true;              // false: sign-in requests are left unanswered
    // Here type is the bare TDLib type name as a string; getChat wraps it in an object.
    std::vector<Json> chats;                       // in chat-list order: {id, title, type}
    // The order matters: searchChatMessages walks the vector once and uses the last id it took as
    // the mark for the next page.
    std::map<qint64, std::vector<FakePost>> posts; // newest first
    // Written to disk as it is. The sizes reported for a download are fixed at 1000 and do not
    // follow its length.
    QByteArray file_content = "ID3 fake audio";
    // When false, a download gets its first reply and then nothing more until release_files().
    bool files_complete_at_once = true;
    // Counted on arrival, so requests that are never answered are included.
    std::map<QString, int> asked; // requests per type
    // Counts pages, not chats, and both filters draw on it: with 2, two searches are answered and
    // the third fails with code 500, as do those after it until the test raises the number.
    int search_budget = -1;       // searches answered before the next ones fail (-1: all)
    // false: no network: TDLib tells it waits for one and leaves what needs Telegram's servers
    // unanswered (the sign-in state kept in its database still answers).
    bool network = true;
    // What TDLib tells without a network: "connectionStateWaitingForNetwork" when it was told
    // there is none, "connectionStateConnecting" (for ever) where Telegram is out of reach.
    QString offline_state = QStringLiteral("connectionStateWaitingForNetwork");
    // A slow network: the connection comes up this long after the client starts (TDLib says
    // "connectionStateConnecting" until then), and Telegram's servers answer this long after a
    // request is sent, at the earliest once connected.
    std::chrono::milliseconds connect_after{0}, server_delay{0};

    // The directory must already exist, because opening a file for writing does not create its
    // folder.
    explicit FakeTd(QString files_dir) : m_files(std::move(files_dir)) {}

    // Ids run from 1 upwards, so m_clients is both the number of clients and the id of the newest
    // one.
    int create_client_id() override {
        std::lock_guard lock(m_lock);
        return ++m_clients;
    }

    void send(int client, const QByteArray &raw) override {
        const Json r = QJsonDocument::fromJson(raw).object();
        std::lock_guard lock(m_lock);
        const QString type = r.value(QStringLiteral("@type")).toString();
        ++asked[type];
        m_sent.push_back(r);
        // The first request of a client starts it. Both opening updates, the authorization state
        // and the connection state, are queued ahead of whatever that request itself brings.
        if (!m_started.count(client)) {
            m_started.insert({client, true});
            auth(client, QStringLiteral("authorizationStateWaitTdlibParameters"));
            if (connect_after.count() > 0)
                m_connect_at = Clock::now() + connect_after;
            // Has to follow the setting of m_connect_at, which it reads to choose between
            // connecting and ready.
            tell_connection(client);
        }
        // Dropped for good: the request stays in asked and m_sent, but it is not replayed when the
        // network returns, so the source must send it again.
        if (!network && NEEDS_SERVERS.contains(type))
            return;
        // While the connection is still coming up, a request is parked even with no server delay.
        // With connect_after 300 ms and server_delay 100 ms, a request sent at 50 ms is due at 150
        // ms but is answered at the first receive() from 300 ms on. Requests outside NEEDS_SERVERS
        // go straight to handle() and can overtake parked ones.
        if (NEEDS_SERVERS.contains(type) && (m_connect_at || server_delay.count() > 0)) {
            m_slow.push_back({Clock::now() + server_delay, client, type, r});
            return;
        }
        handle(client, type, r);
    }

    // The timeout is in seconds, as in TDLib, and is cut to whole milliseconds.
    QByteArray receive(double timeout) override {
        std::unique_lock lock(m_lock);
        auto wait = std::chrono::milliseconds(int(timeout * 1000));
        if (m_connect_at || !m_slow.empty()) {
            // Not longer than until the slow network's next event.
            arrive();
            // Nothing signals m_ready when a due time passes, so a long wait would sleep through
            // it. Waking within 20 ms lets the caller's next receive() run arrive() again; the
            // slow network moves on only while somebody keeps calling.
            wait = std::min(wait, std::chrono::milliseconds(20));
        }
        if (m_out.empty())
            m_ready.wait_for(lock, wait);
        // A timeout and a wake without a message look the same to the caller: an empty array,
        // meaning ask again.
        if (m_out.empty())
            return {};
        QByteArray next = m_out.front();
        m_out.pop_front();
        return next;
    }

    // Synchronous requests all get the same ok and leave no trace in asked or m_sent.
    QByteArray execute(const QByteArray &) override { return R"({"@type":"ok"})"; }

    // ---- driving from the test
    std::recursive_mutex &mutex() { return m_lock; }
    // A new QR link, as TDLib renews it.
    void qr_refresh(const QString &link) {
        std::lock_guard lock(m_lock);
        auth(m_clients, QStringLiteral("authorizationStateWaitOtherDeviceConfirmation"),
             {{QStringLiteral("link"), link}});
    }
    // The network comes or goes, as TDLib tells it.
    void set_network(bool on) {
        // Assigning network directly changes what gets answered but sends no update; this does
        // both under one lock. Switched on while m_connect_at is still set, it reports connecting,
        // not ready.
        std::lock_guard lock(m_lock);
        network = on;
        tell_connection(m_clients);
    }
    // The DJ scanned the code on the phone.
    void qr_scanned() {
        // No request is being answered here, so the source learns of the scan from the state
        // update alone. A two-step password comes in between, just as after a correct code.
        std::lock_guard lock(m_lock);
        if (password.isEmpty())
            ready(m_clients);
        else
            auth(m_clients, QStringLiteral("authorizationStateWaitPassword"));
    }
    // Copies in order of arrival, including requests that were dropped or are still parked.
    QList<Json> sent(const QString &type) {
        std::lock_guard lock(m_lock);
        QList<Json> out;
        for (const Json &r : m_sent)
            if (r.value(QStringLiteral("@type")).toString() == type)
                out << r;
        return out;
    }
    // A type not seen yet gets an entry of 0 from operator[], so the answer is 0.
    int count(const QString &type) {
        std::lock_guard lock(m_lock);
        return asked[type];
    }
    // Name of the last authorization state sent to any client; empty until the first request.
    QString state() {
        std::lock_guard lock(m_lock);
        return m_state;
    }

private:
    // Takes the object by value so that it can add the client id. One queue serves all clients,
    // and @client_id is what tells their messages apart.
    void push(int client, Json o) {
        o.insert(QStringLiteral("@client_id"), client);
        m_out.push_back(QJsonDocument(o).toJson(QJsonDocument::Compact));
        m_ready.notify_all();
    }
    // These are dropped without a network and delayed on a slow one. Types not listed, such as
    // setTdlibParameters, getAuthorizationState and close, are handled at once in either case.
    inline static const QStringList NEEDS_SERVERS = {QStringLiteral("setAuthenticationPhoneNumber"),
                                                     QStringLiteral("checkAuthenticationCode"),
                                                     QStringLiteral("checkAuthenticationPassword"),
                                                     QStringLiteral("requestQrCodeAuthentication"),
                                                     QStringLiteral("loadChats"),
                                                     QStringLiteral("getChats"),
                                                     QStringLiteral("getChat"),
                                                     QStringLiteral("searchChatMessages"),
                                                     QStringLiteral("getMessage"),
                                                     QStringLiteral("downloadFile")};
    using Clock = std::chrono::steady_clock;
    // Keeps the whole request, so that handle() can later treat it as if it had just come in. The
    // script is read at that moment, not when the request was sent.
    struct Slow {
        Clock::time_point due;
        int client;
        QString type;
        Json request;
    };
    // The slow network's events that are due: the connection comes up, the servers answer.
    void arrive() {
        const Clock::time_point now = Clock::now();
        if (m_connect_at && now >= *m_connect_at) {
            // Cleared before the update goes out, otherwise tell_connection() would still say
            // connecting.
            m_connect_at.reset();
            tell_connection(m_clients);
        }
        // Until the connection is up nothing is answered, however long overdue.
        if (m_connect_at)
            return;
        // Only the front is tested, so answers keep the order of the requests: lowering
        // server_delay midway does not let a later request pass an earlier one.
        while (!m_slow.empty() && m_slow.front().due <= now) {
            // Copied, since pop_front() destroys the element before handle() uses it.
            const Slow next = m_slow.front();
            m_slow.pop_front();
            handle(next.client, next.type, next.request);
        }
    }
    void tell_connection(int client) {
        // Having no network outranks a pending connection: with network false and m_connect_at
        // set, offline_state is sent.
        const QString state = !network       ? offline_state
                              : m_connect_at ? QStringLiteral("connectionStateConnecting")
                                             : QStringLiteral("connectionStateReady");
        push(client, Json{{QStringLiteral("@type"), QStringLiteral("updateConnectionState")},
                          {QStringLiteral("state"), Json{{QStringLiteral("@type"), state}}}});
    }
    // @extra is returned unchanged, as TDLib does, because it is the caller's means of matching an
    // answer to its request.
    void reply(int client, const Json &r, Json answer) {
        if (r.contains(QStringLiteral("@extra")))
            answer.insert(QStringLiteral("@extra"), r.value(QStringLiteral("@extra")));
        push(client, answer);
    }
    void error(int client, const Json &r, int code, const QString &message) {
        reply(client, r,
              Json{{QStringLiteral("@type"), QStringLiteral("error")},
                   {QStringLiteral("code"), code},
                   {QStringLiteral("message"), message}});
    }
    void ok(int client, const Json &r) { reply(client, r, Json{{QStringLiteral("@type"), QStringLiteral("ok")}}); }
    // The state is stored without the update around it, since getAuthorizationState replies with
    // the bare object. The extra fields, such as the QR link, are kept with it.
    void auth(int client, const QString &state, Json fields = {}) {
        m_state = state;
        fields.insert(QStringLiteral("@type"), state);
        m_state_object = fields;
        push(client, Json{{QStringLiteral("@type"), QStringLiteral("updateAuthorizationState")},
                          {QStringLiteral("authorization_state"), fields}});
    }
    void ready(int client) {
        signed_in = true;
        auth(client, QStringLiteral("authorizationStateReady"));
    }
    Json message_json(qint64 chat, const FakePost &p) const {
        Json file{{QStringLiteral("@type"), QStringLiteral("file")},
                  {QStringLiteral("id"), int(p.id % 100000)},
                  {QStringLiteral("size"), p.size},
                  {QStringLiteral("expected_size"), p.size}};
        Json content;
        if (p.kind == QLatin1String("audio"))
            content = Json{{QStringLiteral("@type"), QStringLiteral("messageAudio")},
                           {QStringLiteral("audio"), Json{{QStringLiteral("@type"), QStringLiteral("audio")},
                                                          {QStringLiteral("file_name"), p.file_name},
                                                          {QStringLiteral("title"), p.title},
                                                          {QStringLiteral("performer"), p.performer},
                                                          {QStringLiteral("mime_type"), QStringLiteral("audio/mpeg")},
                                                          {QStringLiteral("audio"), file}}}};
        else if (p.kind == QLatin1String("document"))
            content = Json{{QStringLiteral("@type"), QStringLiteral("messageDocument")},
                           {QStringLiteral("document"), Json{{QStringLiteral("@type"), QStringLiteral("document")},
                                                             {QStringLiteral("file_name"), p.file_name},
                                                             {QStringLiteral("document"), file}}}};
        else
            content = Json{{QStringLiteral("@type"), QStringLiteral("messageText")}};
        return Json{{QStringLiteral("@type"), QStringLiteral("message")},
                    {QStringLiteral("id"), p.id},
                    {QStringLiteral("chat_id"), chat},
                    {QStringLiteral("date"), p.date},
                    {QStringLiteral("content"), content}};
    }
    // The pointer leads into posts, so it holds only while the lock is held and that chat's vector
    // is unchanged. Null for an unknown chat as well as an unknown post.
    const FakePost *find(qint64 chat, qint64 id) const {
        const auto it = posts.find(chat);
        if (it == posts.end())
            return nullptr;
        for (const FakePost &p : it->second)
            if (p.id == id)
                return &p;
        return nullptr;
    }

    // Runs under m_lock, from send() or arrive(). The order of the pushes in a branch is the order
    // in which the source sees them, and branches differ in whether the reply or the state update
    // comes first.
    void handle(int client, const QString &type, const Json &r) {
        if (type == QLatin1String("getOption")) {
            // The same string is returned whichever option is asked for.
            reply(client, r,
                  Json{{QStringLiteral("@type"), QStringLiteral("optionValueString")},
                       {QStringLiteral("value"), QStringLiteral("1.8.67")}});
        } else if (type == QLatin1String("setTdlibParameters")) {
            ok(client, r);
            if (signed_in)
                ready(client);
            else
                auth(client, QStringLiteral("authorizationStateWaitPhoneNumber"));
        } else if (type == QLatin1String("getAuthorizationState")) {
            reply(client, r, m_state_object);
        } else if (type == QLatin1String("setAuthenticationPhoneNumber")) {
            // The request has been recorded, but neither a reply nor a state change follows, so
            // the source is left to its own timeout.
            if (!answer_auth_requests)
                return;
            // reply() works on a copy, so the same error meets each new attempt until the test
            // resets phone_error.
            if (phone_error)
                return reply(client, r, *phone_error);
            // "email" is a marker of this script rather than a TDLib type name; it leads to the
            // e-mail code state, with no code_info.
            if (code_type == QLatin1String("email")) {
                auth(client, QStringLiteral("authorizationStateWaitEmailCode"));
                return ok(client, r);
            }
            auth(client, QStringLiteral("authorizationStateWaitCode"),
                 {{QStringLiteral("code_info"),
                   Json{{QStringLiteral("@type"), QStringLiteral("authenticationCodeInfo")},
                        {QStringLiteral("type"), Json{{QStringLiteral("@type"), code_type}}},
                        {QStringLiteral("next_type"), Json{{QStringLiteral("@type"), next_type}}}}}});
            ok(client, r);
        } else if (type == QLatin1String("checkAuthenticationCode")) {
            // Tested before the code itself, so even the right code is refused as expired.
            if (code_expired)
                return error(client, r, 400, QStringLiteral("PHONE_CODE_EXPIRED"));
            // A wrong code leaves the state as it was, so the source can try again at once.
            if (r.value(QStringLiteral("code")).toString() != code)
                return error(client, r, 400, QStringLiteral("PHONE_CODE_INVALID"));
            ok(client, r);
            if (password.isEmpty())
                ready(client);
            else
                auth(client, QStringLiteral("authorizationStateWaitPassword"));
        } else if (type == QLatin1String("checkAuthenticationPassword")) {
            if (r.value(QStringLiteral("password")).toString() != password)
                return error(client, r, 400, QStringLiteral("PASSWORD_HASH_INVALID"));
            ready(client);
            ok(client, r);
        } else if (type == QLatin1String("requestQrCodeAuthentication")) {
            // The link is the same for each request; qr_refresh() supplies a different one.
            auth(client, QStringLiteral("authorizationStateWaitOtherDeviceConfirmation"),
                 {{QStringLiteral("link"), QStringLiteral("tg://login?token=first")}});
            ok(client, r);
        } else if (type == QLatin1String("loadChats")) {
            // TDLib answers 404 when there are no more chats to load. The first call therefore
            // succeeds and later ones end the loop. The flag is not reset, so a second client of
            // this object gets 404 straight away.
            if (m_chats_loaded)
                return error(client, r, 404, QStringLiteral("Not Found"));
            m_chats_loaded = true;
            ok(client, r);
        } else if (type == QLatin1String("getChats")) {
            // The whole list is returned; a limit in the request is not looked at.
            QJsonArray ids;
            for (const Json &c : chats)
                ids.append(c.value(QStringLiteral("id")));
            reply(client, r,
                  Json{{QStringLiteral("@type"), QStringLiteral("chats")}, {QStringLiteral("chat_ids"), ids}});
        } else if (type == QLatin1String("getChat")) {
            for (const Json &c : chats)
                if (c.value(QStringLiteral("id")).toInteger() == r.value(QStringLiteral("chat_id")).toInteger())
                    return reply(client, r,
                                 Json{{QStringLiteral("@type"), QStringLiteral("chat")},
                                      {QStringLiteral("id"), c.value(QStringLiteral("id"))},
                                      {QStringLiteral("title"), c.value(QStringLiteral("title"))},
                                      {QStringLiteral("type"),
                                       Json{{QStringLiteral("@type"), c.value(QStringLiteral("type"))}}}});
            error(client, r, 400, QStringLiteral("Chat not found"));
        } else if (type == QLatin1String("searchChatMessages")) {
            // At 0 searches fail; a negative budget passes both tests and is never used up.
            if (search_budget == 0)
                return error(client, r, 500, QStringLiteral("Request aborted"));
            if (search_budget > 0)
                --search_budget;
            const qint64 chat = r.value(QStringLiteral("chat_id")).toInteger();
            const qint64 from = r.value(QStringLiteral("from_message_id")).toInteger();
            const int limit = r.value(QStringLiteral("limit")).toInt();
            const QString filter =
                r.value(QStringLiteral("filter")).toObject().value(QStringLiteral("@type")).toString();
            // A filter whose name does not end in "Audio", or no filter at all, searches for
            // documents.
            const QString kind =
                filter.endsWith(QLatin1String("Audio")) ? QStringLiteral("audio") : QStringLiteral("document");
            QJsonArray page;
            qint64 last = 0;
            bool more = false;
            // With audio posts 50, 40, 30, 20 and limit 2, a search from 0 returns 50 and 40, and
            // post 30 then sets more, so the next mark is 40. From 40, posts 50 and 40 are
            // skipped, 30 and 20 are returned and the mark is 0, the end. A chat without posts
            // gives an empty page, not an error.
            for (const FakePost &p : posts[chat]) {
                if (p.kind != kind || (from != 0 && p.id >= from))
                    continue;
                // Comes after the kind and id test, so more is set only when another matching post
                // exists. A page that exactly uses up the posts then ends the search without an
                // empty extra page.
                if (page.size() == limit) {
                    more = true;
                    break;
                }
                page.append(message_json(chat, p));
                last = p.id;
            }
            reply(client, r,
                  Json{{QStringLiteral("@type"), QStringLiteral("foundChatMessages")},
                       {QStringLiteral("messages"), page},
                       {QStringLiteral("next_from_message_id"), more ? last : 0}});
        } else if (type == QLatin1String("getMessage")) {
            const FakePost *p =
                find(r.value(QStringLiteral("chat_id")).toInteger(), r.value(QStringLiteral("message_id")).toInteger());
            // Removing a post from posts after it was listed is how a test makes it a lost one.
            if (!p)
                return error(client, r, 404, QStringLiteral("Not Found"));
            reply(client, r, message_json(r.value(QStringLiteral("chat_id")).toInteger(), *p));
        } else if (type == QLatin1String("downloadFile")) {
            const int id = r.value(QStringLiteral("file_id")).toInt();
            const QString path = QDir(m_files).filePath(QStringLiteral("file_%1.bin").arg(id));
            QFile f(path);
            // The content is written and the file closed before any update names its path, so a
            // reader that reacts to the update finds it complete. A repeated download overwrites
            // the same file.
            if (f.open(QIODevice::WriteOnly))
                f.write(file_content);
            f.close();
            // The path stays empty until the download is complete, so the source cannot pick up a
            // file early.
            auto file = [&](bool complete, qint64 done) {
                return Json{{QStringLiteral("@type"), QStringLiteral("file")},
                            {QStringLiteral("id"), id},
                            {QStringLiteral("size"), 1000},
                            {QStringLiteral("local"), Json{{QStringLiteral("path"), complete ? path : QString()},
                                                           {QStringLiteral("is_downloading_active"), !complete},
                                                           {QStringLiteral("is_downloading_completed"), complete},
                                                           {QStringLiteral("can_be_downloaded"), true},
                                                           {QStringLiteral("downloaded_size"), done}}}};
            };
            // The reply shows 0 bytes done, and the two updates then show 500 and 1000 of 1000,
            // which gives the source one step of progress before the end.
            reply(client, r, file(false, 0));
            if (files_complete_at_once) {
                push(client, Json{{QStringLiteral("@type"), QStringLiteral("updateFile")},
                                  {QStringLiteral("file"), file(false, 500)}});
                push(client, Json{{QStringLiteral("@type"), QStringLiteral("updateFile")},
                                  {QStringLiteral("file"), file(true, 1000)}});
            } else {
                // Just the final update is kept; a held download shows no halfway step.
                m_waiting_files.push_back(file(true, 1000));
            }
        } else if (type == QLatin1String("close") || type == QLatin1String("logOut")) {
            if (type == QLatin1String("logOut"))
                signed_in = false;
            // Neither request gets a reply of its own; the two state updates tell the source that
            // the client is closing and then closed.
            auth(client, QStringLiteral("authorizationStateClosing"));
            auth(client, QStringLiteral("authorizationStateClosed"));
        } else if (r.contains(QStringLiteral("@extra"))) {
            // Types without a branch of their own are simply acknowledged. Without @extra nobody
            // could match the reply, so none is sent.
            ok(client, r);
        }
    }

public:
    // Finishes the downloads held back (files_complete_at_once false).
    int release_files() {
        std::lock_guard lock(m_lock);
        const int n = int(m_waiting_files.size());
        // The updates go to the newest client, whichever client asked for the download.
        for (const Json &f : m_waiting_files)
            push(m_clients, Json{{QStringLiteral("@type"), QStringLiteral("updateFile")}, {QStringLiteral("file"), f}});
        // Emptied so that each held download finishes once; a second call returns 0 unless new
        // ones were held back.
        m_waiting_files.clear();
        return n;
    }

private:
    QString m_files;
    // Recursive, so that a test holding mutex() to change the script can still call count(),
    // sent() or the driving methods on the same thread.
    std::recursive_mutex m_lock;
    // The _any variant is needed to wait on a recursive mutex. A wait releases just one level, so
    // receive() must not be called by a thread that already holds mutex(), or no one else could
    // queue a message meanwhile.
    std::condition_variable_any m_ready;
    std::deque<QByteArray> m_out;
    std::vector<Json> m_sent;
    // Only the keys matter: a client is present once its first request has arrived.
    std::map<int, bool> m_started;
    std::optional<Clock::time_point> m_connect_at; // the slow network's connection comes up then
    std::deque<Slow> m_slow;                       // requests the slow network's servers answer later
    int m_clients = 0;
    QString m_state;
    // Filled by the time getAuthorizationState is handled, because the first send() sets a state
    // before it handles the request.
    Json m_state_object;
    bool m_chats_loaded = false;
    std::vector<Json> m_waiting_files;
};

// Runs one sign-in step of source and waits for its answer (at most ms).
inline std::optional<telegram::telegram_source::StepResult>
run_step(const std::function<telegram::telegram_source::StepId(QObject *, telegram::telegram_source::StepDone)> &step,
         int ms = 10000) {
    // The callback writes to these locals by reference. The context ends with this function, so an
    // answer that arrives after a timeout finds it gone and is not run.
    QObject context;
    std::optional<telegram::telegram_source::StepResult> result;
    QEventLoop loop;
    step(&context, [&](const telegram::telegram_source::StepResult &r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // If the step answered at once, quit() came before exec() and had no effect; entering the loop
    // then would wait out the full ms.
    if (!result)
        loop.exec();
    // Empty when the time ran out without an answer.
    return result;
}

} // namespace velmora::test
