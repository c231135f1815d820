#include "server/server.h"

#include <gtest/gtest.h>

using namespace velmora::server;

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
