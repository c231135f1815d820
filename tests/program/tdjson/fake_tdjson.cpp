// A Telegram client library for the program's own tests: the scripted TDLib of the Telegram tests
// behind TDLib's C functions, loaded by the program in place of libtdjson (VELMORA_TDJSON). Its
// account comes from the JSON file named by VELMORA_FAKE_TD:
//   {"signed_in": true, "files": "<folder for downloads>", "content": "<file whose bytes every
//    download gets>", "chats": [{"id": -100, "title": "…", "type": "chatTypeSupergroup"}],
//    "posts": {"-100": [{"id": 3, "date": 1700000000, "file_name": "…", "title": "…",
//                        "performer": "…", "size": 1000}]}}
// Without the file the account is a new one, waiting for a phone number.
#include "fake_td.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <mutex>

namespace {

velmora::test::FakeTd &td() {
    static std::unique_ptr<velmora::test::FakeTd> fake;
    static std::once_flag made;
    std::call_once(made, [] {
        QFile f(qEnvironmentVariable("VELMORA_FAKE_TD"));
        const QJsonObject script =
            f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
        fake = std::make_unique<velmora::test::FakeTd>(script.value(QStringLiteral("files")).toString());
        fake->signed_in = script.value(QStringLiteral("signed_in")).toBool();
        for (const QJsonValue &c : script.value(QStringLiteral("chats")).toArray())
            fake->chats.push_back(c.toObject());
        const QJsonObject posts = script.value(QStringLiteral("posts")).toObject();
        for (auto it = posts.begin(); it != posts.end(); ++it)
            for (const QJsonValue &v : it.value().toArray()) {
                const QJsonObject p = v.toObject();
                velmora::test::FakePost post;
                post.id = p.value(QStringLiteral("id")).toInteger();
                post.date = p.value(QStringLiteral("date")).toInteger();
                post.file_name = p.value(QStringLiteral("file_name")).toString();
                post.title = p.value(QStringLiteral("title")).toString();
                post.performer = p.value(QStringLiteral("performer")).toString();
                post.size = p.value(QStringLiteral("size")).toInteger(1000);
                fake->posts[it.key().toLongLong()].push_back(post);
            }
        QFile content(script.value(QStringLiteral("content")).toString());
        if (content.open(QIODevice::ReadOnly))
            fake->file_content = content.readAll();
    });
    return *fake;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int td_create_client_id() { return td().create_client_id(); }

__attribute__((visibility("default"))) void td_send(int client_id, const char *request) {
    td().send(client_id, QByteArray(request));
}

// The answer stays valid until the next call, as TDLib's does.
__attribute__((visibility("default"))) const char *td_receive(double timeout) {
    static thread_local QByteArray answer;
    answer = td().receive(timeout);
    return answer.isEmpty() ? nullptr : answer.constData();
}

__attribute__((visibility("default"))) const char *td_execute(const char *request) {
    static thread_local QByteArray answer;
    answer = td().execute(QByteArray(request));
    return answer.constData();
}
}
