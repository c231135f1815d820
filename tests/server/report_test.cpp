#include "server/report.h"

#include "test_env.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The user "dan" in every place the name is looked for.
struct UserDan {
    test::ScopedEnv user{"USER", "dan"};
    test::ScopedEnv username{"USERNAME", QByteArray()};
    test::ScopedEnv home{"HOME", "/home/dan"};
};

} // namespace

TEST(Scrub, PathsAndTheUsersName) {
    UserDan dan;
    const struct {
        const char *text;
        const char *result;
    } cases[] = {
        {"failed at /Users/dan/app/src/ui.cpp:812", "failed at ui.cpp:812"},
        {"in '/Users/dan/app/src/ui.cpp' line 3", "in 'ui.cpp' line 3"},
        {"C:\\Users\\dan\\app\\ui.cpp", "ui.cpp"},
        {"error in /Users/dan/a.cpp and /Users/dan/b.h", "error in b.h"}, // only the last source file survives
        {"3/4 done in /srv/app/ui.cpp", "3ui.cpp"},                       // an earlier slash starts the match
        {"/x/y/ui.cppm", "ui.cppm"},
        {"/x/y/ui.cpp:812", "ui.cpp:812"},
        {"C:\\ui.cpp", "<קובץ>"}, // straight under a drive root: a plain path
        {"/ui.cpp", "/ui.cpp"},
        {"open /Users/dan/Music/a b.mp3 failed", "open <קובץ>"},
        {"'/Users/dan/x.mp3' missing", "'<קובץ>' missing"},
        {"\"/home/dan/Music/x.mp3\" missing", "\"<קובץ>\" missing"},
        {"/Volumes/USB/set.m3u\nnext line", "<קובץ>\nnext line"},
        {"/home/dan/a.mp3\r\nnext", "<קובץ>\nnext"}, // the carriage return goes with the path
        {"D:\\Music\\שיר.mp3", "<קובץ>"},
        {"/tmp/x.log", "/tmp/x.log"},
        {"/users/dan/x", "/users/<user>/x"}, // other letter case: no path, but the name goes
        {"Dance", "<user>ce"},
        {"DAN", "<user>"},
        {"", ""},
        {"nothing to hide here", "nothing to hide here"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(server::report::scrub(QString::fromUtf8(c.text)), QString::fromUtf8(c.result)) << c.text;
}

TEST(Scrub, NamesFromEveryPlaceAndNeverShortOnes) {
    {
        test::ScopedEnv user("USER", "ab");
        test::ScopedEnv username("USERNAME", QByteArray());
        test::ScopedEnv home("HOME", "/");
        EXPECT_EQ(server::report::scrub("tab and cab"), QStringLiteral("tab and cab"));
    }
    {
        // Windows name, Unix name and the home folder's name all count; regular-expression
        // characters in a name are plain text.
        test::ScopedEnv user("USER", "d.j");
        test::ScopedEnv username("USERNAME", "Mixer");
        test::ScopedEnv home("HOME", "/srv/יוסי");
        EXPECT_EQ(server::report::scrub("d.j MIXER יוסי dxj"), QStringLiteral("<user> <user> <user> dxj"));
    }
}

TEST(Scrub, TokensAndAddressQueries) {
    UserDan dan;
    const struct {
        const char *text;
        const char *result;
    } cases[] = {
        {"GET https://srv.example/v1/download/0.9.27?p=mac-arm64 failed",
         "GET https://srv.example/v1/download/0.9.27?… failed"},
        {"see http://127.0.0.1:8080/x?token=abc&chat=1, then", "see http://127.0.0.1:8080/x?… then"},
        {"'https://a.example/?k=v' quoted", "'https://a.example/?…' quoted"},
        {"bot 123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0 said", "bot <token> said"},
        {"https://api.example/bot123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0/getChat",
         "https://api.example/bot<token>/getChat"},
        {"tg=12345:0123456789abcdef0123456789abcdef", "tg=<token>"},
        {"at 12:30:45 and ratio 3:2", "at 12:30:45 and ratio 3:2"}, // times are no tokens
        {"what? no address here?", "what? no address here?"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(server::report::scrub(QString::fromUtf8(c.text)), QString::fromUtf8(c.result)) << c.text;
}

TEST(Scrub, CountsCharactersNotUnits) {
    const QString music = QStringLiteral("🎧a🎧"); // five UTF-16 units, three characters
    EXPECT_EQ(server::report::first_code_points(music, 1), QStringLiteral("🎧"));
    EXPECT_EQ(server::report::last_code_points(music, 1), QStringLiteral("🎧"));
    EXPECT_EQ(server::report::last_code_points(music, 2), QStringLiteral("a🎧"));
    EXPECT_EQ(server::report::first_code_points(music, 9), music);
}
