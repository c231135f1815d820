/*
 * Checks how the program talks to its server, using replies that a local HTTP server is told to
 * give. In several tests a table routes a reply, runs the call and compares the returned value,
 * the ServerError or the log. ScopedBase or LocalServer sets the address that call() and check()
 * use, so one of them has to be alive first. The later tests cover what check() sends: the
 * version, the platform and the kind of login.
 */
#include "server/server.h"

#include "core/osflags.h"
#include "core/paths.h"
#include "core/settings.h"
#include "server_rig.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace velmora;
using namespace velmora::server;
using velmora::test::HttpReply;

// The address fixed in the build wins over the environment, which counts when the build has none.
// An empty variable gives the same empty address as a missing one.
TEST(Server, AddressFromTheBuildElseTheEnvironment) {
    const struct {
        std::optional<QString> build;
        std::optional<QByteArray> env;
        const char *url;
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, QByteArray("https://env.example"), "https://env.example"},
        {std::nullopt, QByteArray(""), ""},
        {QStringLiteral("https://build.example"), QByteArray("https://env.example"), "https://build.example"},
        {QStringLiteral("https://build.example"), std::nullopt, "https://build.example"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(server_url_from(c.build, c.env), QString::fromUtf8(c.url)) << c.url;
}

// One request as the server sees it: method, path, headers and the UTF-8 body.
TEST(ServerCall, SendsJsonWithItsHeadersToTheBaseAddress) {
    test::HttpServer http;
    ScopedBase base(http.url().toString() + QStringLiteral("///")); // trailing slashes fall away
    // The route takes any method, so one path records both GET and POST. The "error" field is
    // there on purpose: with a success status it is ordinary data and must not raise ServerError.
    http.route("*", "/v1/x", HttpReply::json(R"({"ok": 1, "error": "ignored on success"})"));

    core::jsonvalue::Object body;
    body.insert(QStringLiteral("text"), QStringLiteral("שלום"));
    const core::jsonvalue::Value reply =
        call(QStringLiteral("/v1/x"), core::jsonvalue::Value(body), {{"X-Extra", "1"}, {"Content-Type", "text/x"}});
    EXPECT_EQ(reply.object()->value(QStringLiteral("error")).to_string(), QStringLiteral("ignored on success"));
    // The method follows from the body: none at all makes a GET, while an empty object still
    // counts as a body and makes a POST with "{}".
    call(QStringLiteral("/v1/x"));
    call(QStringLiteral("/v1/x"), core::jsonvalue::Value(core::jsonvalue::Object{}));

    const QList<test::HttpRequest> got = http.requests();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/v1/x");
    // Compared byte for byte, with the one space after the colon, which Qt's compact JSON would
    // not write.
    EXPECT_EQ(got[0].body, QStringLiteral(R"({"text": "שלום"})").toUtf8()); // Hebrew as itself
    EXPECT_EQ(got[0].header("user-agent"), "DJVelmora");
    EXPECT_EQ(got[0].header("content-type"), "text/x"); // the caller's header wins
    EXPECT_EQ(got[0].header("x-extra"), "1");
    EXPECT_EQ(got[1].method, "GET");
    EXPECT_TRUE(got[1].body.isEmpty());
    EXPECT_EQ(got[1].header("content-type"), "application/json");
    EXPECT_EQ(got[2].method, "POST");
    EXPECT_EQ(got[2].body, "{}");
}

namespace {
HttpReply answer(const QByteArray &body, int status, const QByteArray &type = "application/json") {
    HttpReply r = HttpReply::bytes(body, type);
    r.status = status;
    return r;
}
} // namespace

// A reply with an error status is a refusal and keeps its HTTP status. A 200 without readable JSON
// counts as no answer and becomes "offline" with status 0.
TEST(ServerCall, RefusalsAndMissingAnswersBecomeErrorWords) {
    servertest::LogLines log;
    test::HttpServer http;
    ScopedBase base(http.url().toString());
    // A usable "error" text becomes the code; an empty or null one, a list or an HTML page gives
    // the general word "server". The slow reply is held back 2500 ms: longer than the 1 s limit
    // passed to the call, though still inside the 3 s that the next test names for a whole answer.
    const struct {
        const char *path;
        HttpReply reply;
        const char *code;
        int status;
        bool logged; // "server unreachable" is written for a missing answer only
    } cases[] = {
        {"/too-many", answer(R"({"error": "too_many"})", 429), "too_many", 429, false},
        {"/html-500", answer("<html>oops</html>", 500, "text/html"), "server", 500, false},
        {"/list-500", answer("[1]", 500), "server", 500, false},
        {"/empty-error", answer(R"({"error": ""})", 500), "server", 500, false},
        {"/null-error", answer(R"({"error": null})", 503), "server", 503, false},
        {"/empty-200", answer("", 200), "offline", 0, true},
        {"/html-200", answer("<html>hi</html>", 200, "text/html"), "offline", 0, true},
        {"/slow", answer("{}", 200).after(2500), "offline", 0, true},
    };
    for (const auto &c : cases) {
        http.route("GET", QString::fromLatin1(c.path), c.reply);
        const qsizetype before = log.matching(QStringLiteral("server unreachable")).size();
        try {
            call(QString::fromLatin1(c.path), std::nullopt, {}, 1);
            ADD_FAILURE() << c.path << " gave no error";
        } catch (const ServerError &e) {
            EXPECT_EQ(e.code, QString::fromLatin1(c.code)) << c.path;
            EXPECT_EQ(e.status, c.status) << c.path;
            EXPECT_EQ(e.kind == ServerError::Kind::Offline, c.logged) << c.path; // a missing answer
        }
        EXPECT_EQ(log.matching(QStringLiteral("server unreachable")).size() > before, c.logged) << c.path;
    }
    EXPECT_TRUE(ERRORS().value(QStringLiteral("too_many")).startsWith(QStringLiteral("נשלחו ")));
    EXPECT_FALSE(ERRORS().contains(QStringLiteral("server")));

    ScopedBase closed(QStringLiteral("http://127.0.0.1:1")); // nobody listens there
    try {
        call(QStringLiteral("/v1/check"));
        ADD_FAILURE() << "a closed port gave no error";
    } catch (const ServerError &e) {
        EXPECT_EQ(e.code, QStringLiteral("offline"));
        EXPECT_TRUE(e.kind == ServerError::Kind::Offline);
    }
    // With no address set, ready() is false and call() throws std::invalid_argument instead of
    // reporting "offline", so a missing address is not mistaken for a network failure.
    ScopedBase none{QString()};
    EXPECT_FALSE(ready());
    EXPECT_THROW(call(QStringLiteral("/v1/check")), std::invalid_argument);
}

// A server that trickles a valid answer one byte at a time, or sends a valid one far too large:
// each call ends "offline" at its deadline or at its size cap, long before the server is done,
// and the log tells which. Both answers parse, so a call without either limit would succeed.
TEST(ServerCall, EndsAtItsDeadlineOrItsSizeCapWhateverTheServerStillSends) {
    servertest::LogLines log;
    test::HttpServer http;
    ScopedBase base(http.url().toString());
    const QByteArray padding(32 << 20, ' '); // 32 MB of valid JSON
    HttpReply trickle = HttpReply::json(R"({"latest": null)" + QByteArray(50000, ' ') + "}");
    trickle.piece_bytes = 1;
    trickle.piece_interval_ms = 20; // 1000 s for the whole answer, never a second without data
    // Chunked transfer announces no total length, so the cap has to be noticed while data arrives.
    // The announced reply has the same body without chunking.
    HttpReply huge = HttpReply::json(R"({"latest": null)" + padding + "}");
    huge.chunked = true;
    huge.piece_bytes = 65536;
    huge.paced = true;
    HttpReply announced = HttpReply::json(R"({"latest": null)" + padding + "}");
    const struct {
        const char *path;
        HttpReply reply;
        const char *why;
    } cases[] = {
        {"/trickle", trickle, "no whole answer within 3 s"},
        {"/huge", huge, "reply larger than"},
        {"/announced", announced, "reply larger than"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(core::jsonvalue::parse(c.reply.body)) << c.path << ": the answer itself is no JSON";
        http.route("POST", QString::fromLatin1(c.path), c.reply);
        const QString line = QStringLiteral("server unreachable: ") + QLatin1String(c.why);
        const qsizetype before = log.matching(line).size();
        // Declared before the future, so it outlives the worker that reads it: a future from
        // std::async waits for its task when it is destroyed.
        std::atomic<bool> stop{false};
        // Runs on another thread so the test can stop waiting after 60 s; called directly, a
        // missing limit would block the loop.
        auto done = std::async(std::launch::async, [&] {
            call(QString::fromLatin1(c.path), core::jsonvalue::Value(core::jsonvalue::Object{}), {}, 1, &stop);
        });
        // Generous: the call ends after 3 s of trickle, or at the first megabyte.
        const bool ended = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        // Lets a call that is still reading give up. Otherwise get() below would block until the
        // server had sent everything.
        stop = true;
        EXPECT_TRUE(ended) << c.path << ": the call was still reading";
        try {
            done.get();
            ADD_FAILURE() << c.path << ": the whole answer was taken";
        } catch (const ServerError &e) {
            EXPECT_TRUE(e.kind == ServerError::Kind::Offline) << c.path;
            EXPECT_EQ(e.code, QStringLiteral("offline")) << c.path;
        }
        // A call that had to be stopped proves nothing about its own limits, so the logged reason
        // is compared when it ended by itself.
        if (ended) {
            EXPECT_EQ(log.matching(line).size(), before + 1) << c.path << "\n"
                                                             << log.lines().join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST(UpdateCheck, OrdersVersionTexts) {
    // Parts are compared as numbers, so 0.10 is newer than 0.9.2 because 10 exceeds 9. What
    // follows a dash does not count, missing parts equal zero, and a fifth part still counts.
    // Equal versions are not newer in either direction.
    const struct {
        const char *a, *b;
        bool newer;
    } cases[] = {
        {"0.9.2-beta", "0.9.1-beta", true},
        {"0.9.2-beta", "0.9.2", false},
        {"0.9.2", "0.9.2-beta", false},
        {"0.10", "0.9.2", true},
        {"0.9.2", "0.10", false},
        {"0.9.x", "0.9", false},
        {"0.9", "0.9.0.0", false},
        {"", "0.0.0.0", false},
        {"", "0.0.1", false},
        {"1.2.3.4.5", "1.2.3.4", true},
        {"1.2.3.4", "1.2.3.4.5", false},
        {"1.0", "0.99.99", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(newer(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.newer) << c.a << " vs " << c.b;
}

TEST(UpdateCheck, AsksWithVersionPlatformAndLoginKindAndKeepsOnlyANewerRelease) {
    test::TempHome home;
    core::settings::Settings store(home.data_home() + QStringLiteral("/s.json"));
    {
        ScopedBase none{QString()};
        EXPECT_FALSE(check(store, QStringLiteral("0.9.26"))); // no address: nothing leaves
    }
    servertest::LocalServer local;
    // The installed version is 0.9.26, so 0.9.27 is offered and an equal one is not. A plain
    // string gives no offer even though it names a higher number.
    const struct {
        const char *reply;
        bool offered;
    } cases[] = {
        {R"({"latest": {"version": "0.9.27", "sha256": "ab", "size": 3}})", true},
        {R"({"latest": {"version": "0.9.26"}})", false},
        {R"({"latest": {"notes": "no version"}})", false},
        {R"({"latest": null})", false},
        {R"({"latest": "0.9.30"})", false},
        {R"({})", false},
    };
    for (const auto &c : cases) {
        local.http.route("POST", "/v1/check", HttpReply::json(c.reply));
        const std::optional<QJsonObject> latest = check(store, QStringLiteral("0.9.26"));
        EXPECT_EQ(latest.has_value(), c.offered) << c.reply;
        if (latest) {
            EXPECT_EQ(latest->value(QStringLiteral("size")).toInt(), 3);
        }
    }
    const auto sent = QJsonDocument::fromJson(local.http.requests().front().body).object();
    // QJsonObject lists its keys alphabetically, so this shows which fields were sent but not
    // their order. The raw text below shows that the version comes first.
    EXPECT_EQ(sent.keys(), (QStringList{"platform", "tg", "version"}));
    EXPECT_EQ(sent.value(QStringLiteral("version")).toString(), QStringLiteral("0.9.26"));
    EXPECT_EQ(sent.value(QStringLiteral("platform")).toString(), platform_key());
    EXPECT_EQ(local.http.requests().front().body.left(12), QByteArray(R"({"version": )"));
}

// Three answers are kept apart: "none" without a session folder, an empty text when the kind is
// unknown or may not be told, and otherwise the recorded kind.
TEST(UpdateCheck, TellsOnlyTheKindOfTelegramLogin) {
    test::TempHome home;
    core::settings::Settings store(home.data_home() + QStringLiteral("/s.json"));
    EXPECT_EQ(tg_state(store), QStringLiteral("none")); // never signed in
    // The Telegram client's session is its folder "telegram" in the data folder.
    ASSERT_TRUE(QDir().mkpath(core::paths::data_dir() + QStringLiteral("/telegram")));
    EXPECT_EQ(tg_state(store), QString()); // signed in, kind never recorded
    store.set(QStringLiteral("tg_login"), QStringLiteral("own"));
    EXPECT_EQ(tg_state(store), QStringLiteral("own"));
    store.set(QStringLiteral("report_tech"), false);
    EXPECT_EQ(tg_state(store), QString()); // technical report off: nothing told
}

TEST(PlatformKey, NamesTheBuildForThisComputer) {
    {
        // The two flags are macOS and Windows in that order, as the expected keys show. Each
        // override has its own block so that it ends before the next begins.
        core::ScopedOs win(false, true);
        EXPECT_EQ(platform_key(), QStringLiteral("win"));
    }
    {
        // An Intel Mac: sysctl names no translation.
        core::ScopedOs mac(true, false);
        EXPECT_EQ(platform_key(), QStringLiteral("mac-x86_64"));
    }
    // With both overrides gone the real system answers, so this line ties the test to a Linux
    // computer.
    EXPECT_TRUE(platform_key().startsWith(QStringLiteral("linux-")));
}
